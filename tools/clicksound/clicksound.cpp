// Makes the menu button's click: a short decaying two-tone knock, encoded
// to Ogg Vorbis (mono, 44,100 Hz). An optional pitch factor (default 1)
// scales both tones, for other short sounds of the same kind.
//   clicksound assets/sounds/click.ogg [pitch]
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// At 44,100 Hz, 0.09 s comes to 3,969 samples.
constexpr int kRate = 44100;
constexpr double kSeconds = 0.09;

// Evaluates both tones and the noise sample by sample. By the last sample the tone envelope
// exp(-60 t) is about exp(-5.4) = 0.0045, so the sound ends close to silence and needs no separate
// fade-out.
std::vector<float> Synthesize(double pitch) {
    const int frames = static_cast<int>(kRate * kSeconds);
    std::vector<float> pcm(frames);
    // A fixed seed: the same file every time.
    unsigned noise = 12345;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double body = std::exp(-t * 60.0) * (0.55 * std::sin(2 * M_PI * 1400 * pitch * t) +
                                                   0.3 * std::sin(2 * M_PI * 2300 * pitch * t));
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on.
        noise = noise * 1103515245u + 12345u;
        // The shift binds before the mask, so this takes bits 8 to 23 and leaves out the lowest
        // bits, which repeat quickly in such a generator. 0..65535 becomes -1 to just under 1. The
        // envelope has dropped to about 0.011 after 5 ms, so the noise only colours the start.
        const double tick = std::exp(-t * 900.0) * ((noise >> 8 & 0xFFFF) / 32768.0 - 1.0) * 0.35;
        // A 2 ms rise so the start does not snap.
        const double rise = std::min(1.0, t / 0.002);
        pcm[i] = static_cast<float>((body + tick) * rise);
    }
    return pcm;
}

// Moves finished pages from the stream to the file. With flush set, a partly filled page is forced
// out too; otherwise packets wait until libogg has enough for a page.
void WritePages(ogg_stream_state& stream, FILE* out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        fwrite(page.header, 1, page.header_len, out);
        fwrite(page.body, 1, page.body_len, out);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double pitch = argc == 3 ? std::atof(argv[2]) : 1.0;
    // Written as a negated range so that NaN is refused as well. atof gives 0 for text that is no
    // number, which also lands here.
    if ((argc != 2 && argc != 3) || !(pitch > 0.05 && pitch < 10.0)) {
        std::fprintf(stderr, "usage: clicksound <out.ogg> [pitch 0.05..10]\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const std::vector<float> pcm = Synthesize(pitch);
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, kRate, 0.5f) != 0) return 1;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The serial number is a constant, so it adds no difference between two runs.
    ogg_stream_init(&stream, 4242);
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    // The Vorbis mapping wants the audio to begin on a fresh page, so the three header packets are
    // flushed out first.
    WritePages(stream, out, true);

    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(pcm.size()));
    for (size_t i = 0; i < pcm.size(); ++i) buffer[0][i] = pcm[i];
    vorbis_analysis_wrote(&dsp, static_cast<int>(pcm.size()));
    // Writing zero samples marks the end of the input. Without it the encoder would keep waiting
    // for more and the last blocks would not come out.
    vorbis_analysis_wrote(&dsp, 0);
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
            ogg_stream_packetin(&stream, &packet);
            WritePages(stream, out, false);
        }
    }
    WritePages(stream, out, true);
    // The info goes last, because the encoder state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Buffered data may reach the disk only at the close, so a full disk can show up here.
    return std::fclose(out) == 0 ? 0 : 1;
}
