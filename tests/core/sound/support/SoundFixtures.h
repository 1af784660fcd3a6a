#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VO50::soundtest {

using Bytes = std::vector<uint8_t>;

// A tone of frames frames per channel (channel c a little higher than c - 1),
// 16-bit interleaved.
std::vector<int16_t> Tone(int rate, int channels, int frames, float hz = 440.0f, float amplitude = 12000.0f);

// Ogg Vorbis of pcm (interleaved), encoded with the library's encoder, as a
// stream of the given serial number (the links of a chained file need
// serial numbers of their own).
Bytes EncodeVorbis(const std::vector<int16_t>& pcm, int rate, int channels, int serial = 1234);

struct SpeexOptions {
    int rate = 8000;  // 8,000 narrowband, 16,000 wideband, 32,000 ultra-wideband
    int channels = 1;
    int framesPerPacket = 1;
    // Written into the header as given (the encoder runs on the real values).
    int headerRate = -1;      // -1: rate
    int headerChannels = -1;  // -1: channels
    // "WAVESIZE:" followed by this text as the one extra header; empty: none.
    std::string waveSize;
    // The header's extra-header count; -1: 1 with a wave size, else 0.
    int headerExtraHeaders = -1;
};

// Speex in Ogg of pcm (interleaved), encoded with the library's encoder.
Bytes EncodeSpeex(const std::vector<int16_t>& pcm, const SpeexOptions& options);

// The little-endian bytes of samples.
Bytes PcmBytes(const std::vector<int16_t>& samples);

}  // namespace VO50::soundtest
