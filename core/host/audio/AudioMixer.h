#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/host/audio/AudioOutput.h"

namespace VO50::audio {

struct MixerCore;

// The software mixer behind every output: it keeps the buffers it made and
// mixes the playing ones into 44,100 Hz (or the given rate) 16-bit stereo.
// The back ends only move the mixed frames to a device, or to the caller.
//
// Buffers share the mixer's core, so a buffer may outlive the output.
class AudioMixer : public AudioOutput {
public:
    // present: whether this output stands for a device (false: NoDevice).
    // writeLeadFrames: output frames the device takes ahead of playing them
    // (one callback period); it places every buffer's write cursor.
    AudioMixer(bool present, int rate, uint32_t writeLeadFrames);
    ~AudioMixer() override;

    Result CheckDevice() const override;
    int GetRate() const override;
    int GetChannels() const override { return 2; }
    Result CreateBuffer(const BufferFormat& format, uint32_t bytes,
                        std::unique_ptr<AudioBuffer>& out) override;

    // Mixes frames output frames (interleaved stereo) into out and advances
    // every playing buffer. Takes only the mixer's lock, for the whole mix.
    void Mix(int16_t* out, uint32_t frames);

    uint32_t GetWriteLeadFrames() const;

    // Linear amplitude of a volume in hundredths of a decibel; 0 at -10,000.
    static float GainOf(int32_t hundredthsDb);

protected:
    void SetWriteLeadFrames(uint32_t frames);
    // Set before any buffer is made (back ends that open late).
    void SetPresent(bool present) { mPresent = present; }

private:
    std::shared_ptr<MixerCore> mCore;
    bool mPresent;
};

}  // namespace VO50::audio
