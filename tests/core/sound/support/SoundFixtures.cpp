/*
 * Makes test sounds in memory: sine tones as interleaved 16-bit samples, and complete Ogg streams
 * of such samples encoded with the Vorbis and Speex libraries. Both encoders hand their packets to
 * an ogg_stream_state, and AppendPages copies the finished pages to the output. The headers are
 * flushed before the first sound packet, so the sound starts on a page of its own. The Speex side
 * can also write header values that disagree with the sound. Nothing is kept between calls.
 */
#include "tests/core/sound/support/SoundFixtures.h"

#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace VO50::soundtest {

namespace {

// Without flush, libogg gives out a page only once enough data has gathered; with flush, it gives
// out whatever is left. The page points into the stream's own memory, which a later call may
// reuse, so the bytes are copied at once.
void AppendPages(ogg_stream_state& stream, Bytes& out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

}  // namespace

// Channel c sounds at hz * (1 + 0.25 * c): 440 Hz on the first channel means 550 Hz on the second.
// The amplitude must stay within 32,767 to fit a sample.
std::vector<int16_t> Tone(int rate, int channels, int frames, float hz, float amplitude) {
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(
                std::lrint(amplitude * std::sin(2.0 * M_PI * hz * (1.0 + 0.25 * c) * i / rate)));
    return pcm;
}

// The low byte comes first on any host: -2, or 0xFFFE, becomes FE FF.
Bytes PcmBytes(const std::vector<int16_t>& samples) {
    Bytes out(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>((static_cast<uint16_t>(samples[i]) >> 8) & 0xFF);
    }
    return out;
}

Bytes EncodeVorbis(const std::vector<int16_t>& pcm, int rate, int channels, int serial) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) std::abort();
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    Bytes out;
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    AppendPages(stream, out, true);

    const int frames = static_cast<int>(pcm.size() / channels);
    const int chunk = 1024;
    // The pass that finds no samples left ends the stream. 2,500 frames go in as 1,024, 1,024 and
    // 452, and the fourth pass, with n = -572, leaves the loop after draining the encoder.
    for (int start = 0;; start += chunk) {
        const int n = std::min(chunk, frames - start);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = pcm[static_cast<size_t>(start + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, n);
        } else {
            // Zero samples tell the encoder that the input is over, so it codes what it still
            // holds and marks the last packet as the end.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                AppendPages(stream, out, false);
            }
        }
        if (n <= 0) break;
    }
    AppendPages(stream, out, true);
    // The block and the DSP state refer to info, so info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

Bytes EncodeSpeex(const std::vector<int16_t>& pcm, const SpeexOptions& options) {
    // The rate picks the mode and so the frame size: 160 samples at 8,000 Hz, 320 at 16,000 and
    // 640 at 32,000.
    const SpeexMode* mode = options.rate >= 32000   ? speex_lib_get_mode(SPEEX_MODEID_UWB)
                            : options.rate >= 16000 ? speex_lib_get_mode(SPEEX_MODEID_WB)
                                                    : speex_lib_get_mode(SPEEX_MODEID_NB);
    void* encoder = speex_encoder_init(mode);
    int frameSize = 0;
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    int quality = 8;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);

    SpeexHeader header;
    speex_init_header(&header, options.rate, 1, mode);
    header.frames_per_packet = options.framesPerPacket;
    header.nb_channels = options.channels;
    // -1 means no override, so that 0 can be written as a bad value.
    if (options.headerRate != -1) header.rate = options.headerRate;
    if (options.headerChannels != -1) header.nb_channels = options.headerChannels;
    header.extra_headers = options.headerExtraHeaders != -1 ? options.headerExtraHeaders
                           : options.waveSize.empty()       ? 0
                                                            : 1;

    ogg_stream_state stream;
    ogg_stream_init(&stream, 77);
    Bytes out;
    int64_t packetNo = 0;
    // libogg copies the bytes in ogg_stream_packetin, so the header packet can be freed and the
    // encoded buffer reused straight after put.
    auto put = [&](const uint8_t* data, long bytes, bool bos, bool eos, int64_t granule) {
        ogg_packet packet{};
        packet.packet = const_cast<uint8_t*>(data);
        packet.bytes = bytes;
        packet.b_o_s = bos;
        packet.e_o_s = eos;
        packet.granulepos = granule;
        packet.packetno = packetNo++;
        ogg_stream_packetin(&stream, &packet);
    };

    int headerBytes = 0;
    char* headerPacket = speex_header_to_packet(&header, &headerBytes);
    put(reinterpret_cast<uint8_t*>(headerPacket), headerBytes, true, false, 0);
    speex_header_free(headerPacket);
    AppendPages(stream, out, true);
    const char vendor[] = "test";
    // A comment packet: the vendor length 4 in little-endian, "test", and a count of 0 comments.
    Bytes comments = {4, 0, 0, 0};
    comments.insert(comments.end(), vendor, vendor + 4);
    comments.insert(comments.end(), {0, 0, 0, 0});
    put(comments.data(), static_cast<long>(comments.size()), false, false, 0);
    if (!options.waveSize.empty()) {
        const std::string text = "WAVESIZE:" + options.waveSize;
        put(reinterpret_cast<const uint8_t*>(text.data()), static_cast<long>(text.size()), false, false, 0);
    }
    AppendPages(stream, out, true);

    SpeexBits bits;
    speex_bits_init(&bits);
    const int channels = options.channels;
    const size_t frames = pcm.size() / channels;
    const size_t perPacket = static_cast<size_t>(frameSize) * options.framesPerPacket;
    // Rounded up: 1,600 samples make 10 packets of 160, and 1,601 would make 11, the last one
    // filled up with silence.
    const size_t packets = (frames + perPacket - 1) / perPacket;
    std::vector<int16_t> frame(static_cast<size_t>(frameSize) * channels);
    char encoded[2000];
    for (size_t p = 0; p < packets; ++p) {
        speex_bits_reset(&bits);
        for (int f = 0; f < options.framesPerPacket; ++f) {
            std::fill(frame.begin(), frame.end(), int16_t(0));
            const size_t first = p * perPacket + static_cast<size_t>(f) * frameSize;
            for (int i = 0; i < frameSize; ++i)
                for (int c = 0; c < channels; ++c)
                    if (first + i < frames)
                        frame[static_cast<size_t>(i) * channels + c] = pcm[(first + i) * channels + c];
            // Writes the stereo information into bits and mixes the frame down to mono in place,
            // so it must come before speex_encode_int, which reads one channel.
            if (channels == 2) speex_encode_stereo_int(frame.data(), frameSize, &bits);
            speex_encode_int(encoder, frame.data(), &bits);
        }
        const int bytes = speex_bits_write(&bits, encoded, sizeof encoded);
        const bool last = p + 1 == packets;
        // The granule position counts samples per channel up to the end of this packet, padding
        // included: with one narrowband frame in each packet, 160 after the first and 8,000 after
        // the fiftieth.
        put(reinterpret_cast<uint8_t*>(encoded), bytes, false, last,
            static_cast<int64_t>((p + 1) * perPacket));
        AppendPages(stream, out, false);
    }
    AppendPages(stream, out, true);
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    ogg_stream_clear(&stream);
    return out;
}

}  // namespace VO50::soundtest
