#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/host/audio/AudioMixer.h"

namespace VO50::audio {

// An output with no device behind it. Nothing advances by itself: the owner
// drives the mixer by hand with MixFrames, so every buffer's cursors move
// exactly as far as the frames mixed. Made with present false, it stands for
// a machine without a sound card (CheckDevice and CreateBuffer answer
// NoDevice).
class NullAudioOutput final : public AudioMixer {
public:
    static constexpr uint32_t kDefaultWriteLeadFrames = 1024;

    explicit NullAudioOutput(bool present = true, int rate = 44100,
                             uint32_t writeLeadFrames = kDefaultWriteLeadFrames);

    std::string GetDescription() const override;

    // Mixes frames output frames and answers them, interleaved stereo.
    std::vector<int16_t> MixFrames(uint32_t frames);

    using AudioMixer::SetWriteLeadFrames;
};

}  // namespace VO50::audio
