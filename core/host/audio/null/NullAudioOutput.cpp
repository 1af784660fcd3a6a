/*
 * Wraps the inherited mixer for use by hand: each call sizes a vector, has Mix fill it and returns
 * it.
 */
#include "core/host/audio/null/NullAudioOutput.h"

namespace VO50::audio {

NullAudioOutput::NullAudioOutput(bool present, int rate, uint32_t writeLeadFrames)
    : AudioMixer(present, rate, writeLeadFrames) {}

std::string NullAudioOutput::GetDescription() const {
    return CheckDevice() == Result::Ok ? "null audio output" : "no sound device";
}

std::vector<int16_t> NullAudioOutput::MixFrames(uint32_t frames) {
    // Two samples a frame: 512 frames take 1,024 values.
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    Mix(out.data(), frames);
    return out;
}

}  // namespace VO50::audio
