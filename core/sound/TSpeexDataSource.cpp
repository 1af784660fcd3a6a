/*
 * Turns Speex packets in an Ogg file into 16-bit PCM on demand. Read copies from a buffer holding
 * one decoded packet; when that is used up, DecodeNext takes the next packet, and ReadPage feeds
 * file bytes to the Ogg layer as needed. The count of packets so far decides how a packet is
 * treated: header, comments, extra headers, then audio. Open must succeed before Read, because the
 * header creates the decoder and sizes the buffer. Rewind runs the same sequence again from the
 * file's start.
 */
#include "core/sound/TSpeexDataSource.h"

#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_callbacks.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/TFile.h"
#include "core/sound/TMemDataSource.h"

namespace VO50 {

// The library objects in here are set up and released by the source's constructor and destructor;
// this struct does neither itself.
struct TSpeexDataSource::State {
    SpeexStereoState* stereo = nullptr;
    SpeexBits bits;
    ogg_sync_state sync;
    ogg_stream_state stream;
    void* decoder = nullptr;
    TFile file;
};

namespace {

constexpr int kPageReadBytes = 200;
// A header asking for more frames than this per packet is not a real file.
constexpr int kMaxFramesPerPacket = 64;
constexpr double kMemoryDuration = 2.0;

TSpeexDataSourceBuilder gSpeexBuilder;

void Refuse(const str& name, const str& why) {
    WriteLog(str::Format("Speex file could not be opened (%s): %s", PrintableText(name).CStr(), why.CStr()));
}

}  // namespace

TSpeexDataSource::TSpeexDataSource() : mState(std::make_unique<State>()) {
    speex_bits_init(&mState->bits);
    ogg_sync_init(&mState->sync);
    // Only zeroed here: ogg_stream_init needs a serial number, which ReadPage learns from the
    // first page.
    std::memset(&mState->stream, 0, sizeof(mState->stream));
    mState->stereo = speex_stereo_state_init();
}

TSpeexDataSource::~TSpeexDataSource() {
    DestroyDecoder();
    if (mStreamStarted) ogg_stream_clear(&mState->stream);
    ogg_sync_clear(&mState->sync);
    speex_bits_destroy(&mState->bits);
    if (mState->stereo) speex_stereo_state_destroy(mState->stereo);
}

void TSpeexDataSource::DestroyDecoder() {
    if (mState->decoder) speex_decoder_destroy(mState->decoder);
    mState->decoder = nullptr;
}

// The length is in bytes and a sample takes two, hence the 0.5: 176,400 bytes in stereo at 44,100
// Hz give 1 second. A length not given yields a very long duration, about 12,174 seconds in that
// format.
double TSpeexDataSource::GetDuration() {
    if (mChannels <= 0 || mRate <= 0) return 0.0;
    return static_cast<double>(mLength) * 0.5 / mChannels / mRate;
}

bool TSpeexDataSource::Open(const str& name) {
    if (!mState->file.Open(name, kFileRead)) return false;
    // The first packet of the Speex stream is its header. A header the
    // decoder cannot take was logged with its reason.
    while (mPackets == 0) {
        // Packets of other streams succeed without being counted, so the loop passes over them
        // until the header arrives or the file ends.
        if (!DecodeNext()) {
            Refuse(name, mSerial == -1 ? "it holds no Speex header" : "its Speex header cannot be used");
            return false;
        }
    }
    if (!mState->decoder) {
        Refuse(name, "its Speex header cannot be used");
        return false;
    }
    // In 64 bits: the header's count may be as large as an int goes.
    while (mExtraHeaders > 0 && mLength == kLengthNotGiven &&
           int64_t(mPackets) < int64_t(mExtraHeaders) + 2) {
        // The 2 stands for the header and the comments: with 3 extra headers the loop runs until
        // mPackets is 5. A length found earlier ends it, and the remaining extra headers are then
        // consumed during Read.
        if (!DecodeNext()) {
            Refuse(name, str::Format("it ends inside its %d extra headers", mExtraHeaders));
            return false;
        }
    }
    return true;
}

// Appends small reads to the sync layer until it yields a whole page, then passes that page to the
// stream. A read that brings nothing returns false, even with part of a page buffered.
bool TSpeexDataSource::ReadPage() {
    ogg_page page;
    for (;;) {
        // One page at a time, so no page replaces the stream before its
        // packets were taken.
        if (ogg_sync_pageout(&mState->sync, &page) == 1) {
            const int serial = ogg_page_serialno(&page);
            if (!mStreamStarted) {
                ogg_stream_init(&mState->stream, serial);
                mStreamStarted = true;
            } else if (serial != mState->stream.serialno) {
                // ogg_stream_pagein rejects a page whose serial differs from the stream's, so the
                // stream is switched over first; this drops packet data left from the previous
                // serial.
                ogg_stream_reset_serialno(&mState->stream, serial);
            }
            ogg_stream_pagein(&mState->stream, &page);
            mPagePending = true;
            return true;
        }
        char* buffer = ogg_sync_buffer(&mState->sync, kPageReadBytes);
        if (!buffer) return false;
        const size_t got = mState->file.Read(buffer, kPageReadBytes);
        ogg_sync_wrote(&mState->sync, static_cast<long>(got));
        if (got == 0) return false;
    }
}

// Consumes one packet. True does not mean that samples are ready, since headers, comments and
// packets of other streams return true as well; callers check mOutputFilled or mPackets. False
// means the end, an unusable header or a decoding failure.
bool TSpeexDataSource::DecodeNext() {
    if (mEndOfStream) return false;
    ogg_packet packet;
    // mPagePending is false until a page was taken in, which keeps packetout off a stream not yet
    // initialised.
    bool got = mPagePending && ogg_stream_packetout(&mState->stream, &packet) == 1;
    // A page may end without finishing a packet: further pages are read until
    // one completes, or the file ends.
    while (!got) {
        mPagePending = false;
        if (!ReadPage()) return false;
        got = ogg_stream_packetout(&mState->stream, &packet) == 1;
    }

    // A packet beginning with "Speex" makes its stream the one to decode, by serial number.
    // Packets of any other stream are skipped uncounted.
    if (packet.bytes >= 5 && std::memcmp(packet.packet, "Speex", 5) == 0) mSerial = mState->stream.serialno;
    if (mSerial == -1 || mSerial != mState->stream.serialno) return true;

    if (mPackets == 0) {
        HandleHeader(packet.packet, packet.bytes);
        // HandleHeader returns nothing; a missing decoder is its sign of failure.
        if (!mState->decoder) return false;
        if (mFramesPerPacket == 0) mFramesPerPacket = 1;
    } else if (mPackets == 1) {
        // Comments.
    } else if (int64_t(mPackets) <= int64_t(mExtraHeaders) + 1) {
        // Counting from 0, the extra headers are packets 2 to mExtraHeaders + 1; with none, audio
        // starts at packet 2.
        static const char kWaveSize[] = "WAVESIZE:";
        const long prefix = sizeof(kWaveSize) - 1;
        if (packet.bytes > prefix && std::memcmp(packet.packet, kWaveSize, prefix) == 0) {
            // Packet data has no terminating zero, which strtoll needs, so at most 20 bytes are
            // copied to a string. "WAVESIZE:88200" sets the length to 88,200.
            const std::string digits(reinterpret_cast<const char*>(packet.packet) + prefix,
                                     static_cast<size_t>(std::min<long>(packet.bytes - prefix, 20)));
            errno = 0;
            char* end = nullptr;
            const long long value = std::strtoll(digits.c_str(), &end, 10);
            // A byte count, capped at the "not given" value; no number, or a
            // negative one, leaves the length not given.
            if (end != digits.c_str() && value >= 0)
                mLength = errno == ERANGE
                              ? kLengthNotGiven
                              : static_cast<uint32_t>(std::min<long long>(value, kLengthNotGiven));
        }
    } else {
        // The last packet is still decoded and its samples delivered; the next call then stops at
        // the top.
        if (packet.e_o_s) mEndOfStream = true;
        if (!DecodePacket(packet.packet, packet.bytes, packet.e_o_s != 0)) return false;
    }
    ++mPackets;
    return true;
}

// Creates the decoder and takes over the format, or leaves the decoder null on a refusal. Once
// speex_packet_to_header has returned a header, each way out must free it.
void TSpeexDataSource::HandleHeader(const uint8_t* packet, long bytes) {
    if (bytes <= 0 || bytes > 0x7FFFFFFF) return;
    SpeexHeader* header = speex_packet_to_header(const_cast<char*>(reinterpret_cast<const char*>(packet)),
                                                 static_cast<int>(bytes));
    if (!header) return;
    const int modeId = header->mode;
    const int channels = header->nb_channels;
    const int rate = header->rate;
    const int frames = header->frames_per_packet;
    // The mode range is checked before speex_lib_get_mode, whose result is used without a null
    // check.
    if (modeId < 0 || modeId >= SPEEX_NB_MODES || header->speex_version_id > 1) {
        speex_header_free(header);
        return;
    }
    // Values no encoder writes: refused before they size anything.
    if (rate < 1 || rate > kMaxSoundRate || channels < 1 || channels > 2 || frames < 0 ||
        frames > kMaxFramesPerPacket) {
        WriteLog("Speex header refused: bad rate, channel count or frames per packet.");
        speex_header_free(header);
        return;
    }
    const SpeexMode* mode = speex_lib_get_mode(modeId);
    if (mode->bitstream_version < header->mode_bitstream_version) {
        WriteLog(
            "The file was encoded with a newer version of Speex. You need to upgrade in order to play it.");
    } else if (mode->bitstream_version > header->mode_bitstream_version) {
        WriteLog(
            "The file was encoded with an older version of Speex. You need to upgrade your encoder before it "
            "will "
            "work with Velmora.");
    } else {
        // Reached only when the bitstream versions are equal.
        DestroyDecoder();
        mState->decoder = speex_decoder_init(mode);
        if (!mState->decoder) {
            WriteLog("Decoder initialization failed.");
        } else {
            int enhance = 1;
            speex_decoder_ctl(mState->decoder, SPEEX_SET_ENH, &enhance);
            speex_decoder_ctl(mState->decoder, SPEEX_GET_FRAME_SIZE, &mFrameSize);
            mFramesPerPacket = frames == 0 ? 1 : frames;
            mRate = rate;
            mChannels = channels;
            if (mChannels == 2) {
                // Speex carries stereo as in-band messages beside a mono signal. The handler
                // stores them in mState->stereo, which DecodePacket applies to each frame.
                SpeexCallback callback{};
                callback.callback_id = SPEEX_INBAND_STEREO;
                callback.func = speex_std_stereo_request_handler;
                callback.data = mState->stereo;
                speex_decoder_ctl(mState->decoder, SPEEX_SET_HANDLER, &callback);
            }
            // Room for one whole packet: frames of 160 samples, 2 channels and 2 frames per packet
            // make 640 samples, or 1,280 bytes.
            mOutput.assign(static_cast<size_t>(mFrameSize) * mChannels * mFramesPerPacket, 0);
            mOutputBytes = static_cast<int>(mOutput.size() * 2);
            mExtraHeaders = std::max(0, header->extra_headers);
        }
    }
    speex_header_free(header);
}

bool TSpeexDataSource::DecodePacket(const uint8_t* packet, long bytes, bool) {
    if (!mState->decoder || bytes < 0 || bytes > 0x7FFFFFFF) return false;
    speex_bits_read_from(&mState->bits, const_cast<char*>(reinterpret_cast<const char*>(packet)),
                         static_cast<int>(bytes));
    // Frames a packet lacks play as silence.
    std::fill(mOutput.begin(), mOutput.end(), int16_t(0));
    for (int j = 0; j < mFramesPerPacket; ++j) {
        // Each frame has its fixed place: with 160 samples in stereo, frame 1 starts at sample
        // 320.
        int16_t* out = mOutput.data() + static_cast<size_t>(j) * mFrameSize * mChannels;
        const int result = speex_decode_int(mState->decoder, &mState->bits, out);
        if (result == -1) {
            // The decoder met the end of the stream. The buffer still counts as filled, so frames
            // decoded before this are played and the rest is silence.
            mEndOfStream = true;
            break;
        }
        if (result == -2) {
            WriteLog("Decoding error: corrupted stream?");
            return false;
        }
        // A negative count means the decoder read past the packet's end.
        if (speex_bits_remaining(&mState->bits) < 0) {
            WriteLog("Decoding overflow: corrupted stream?");
            return false;
        }
        // The decoder wrote mono samples at the start of the frame's space; this spreads them in
        // place into left and right pairs.
        if (mChannels == 2) speex_decode_stereo_int(out, mFrameSize, mState->stereo);
    }
    mOutputFilled = true;
    return true;
}

void TSpeexDataSource::Rewind() {
    mPagePending = false;
    mEndOfStream = false;
    // The decoder must go: DecodeNext judges the repeated header by whether a decoder exists, and
    // an old one would hide a refusal.
    DestroyDecoder();
    if (mState->stereo) speex_stereo_state_reset(mState->stereo);
    // Drops bytes buffered from the old position, which would otherwise run into those read after
    // the seek.
    ogg_sync_reset(&mState->sync);
    if (mStreamStarted) ogg_stream_reset(&mState->stream);
    mState->file.Seek(0, kSeekStart);
    mPackets = 0;
    mDelivered = 0;
    mOutputFilled = false;
    mConsumed = 0;
    mSerial = -1;
}

uint32_t TSpeexDataSource::Read(uint8_t* buffer, uint32_t position, uint32_t bytes) {
    // A first read at position 0 continues from where Open stopped, so the headers are not decoded
    // twice.
    if (position == 0 && mDelivered > 0) Rewind();
    mDelivered += bytes;
    uint32_t copied = 0;
    while (copied < bytes) {
        if (!mOutputFilled) {
            mConsumed = 0;
            // A short count tells the caller that the stream ended or failed; the bytes before it
            // are valid.
            if (!DecodeNext()) return copied;
            continue;
        }
        const uint32_t available = static_cast<uint32_t>(mOutputBytes - mConsumed);
        // With 1,280-byte packets, a request for 2,000 bytes takes one whole packet and 720 bytes
        // of the next; the other 560 wait for the next call.
        const uint32_t n = std::min(available, bytes - copied);
        std::memcpy(buffer + copied, reinterpret_cast<const uint8_t*>(mOutput.data()) + mConsumed, n);
        copied += n;
        mConsumed += static_cast<int>(n);
        if (mConsumed >= mOutputBytes) mOutputFilled = false;
    }
    return copied;
}

std::shared_ptr<TSoundDataSource> TSpeexDataSourceBuilder::Create(const str& name, bool stream) {
    auto source = std::make_shared<TSpeexDataSource>();
    if (!source->Open(name)) return nullptr;
    // Exactly 2 seconds stays on the file: 88,200 bytes in mono at 22,050 Hz are not copied.
    if (!stream && source->GetDuration() < kMemoryDuration) return MakeMemoryCopy(source);
    return source;
}

void RegisterSpeexSource() {
    // The registry gets the address of a builder with static storage, not a new object.
    RegisterSoundDataSource(str("spx"), &gSpeexBuilder);
}

}  // namespace VO50
