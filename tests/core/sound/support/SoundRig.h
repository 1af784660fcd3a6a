#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host/audio/null/NullAudioOutput.h"
#include "tests/core/foundation/support/TestFoundationServices.h"
#include "core/sound/TSound.h"
#include "core/sound/TSoundDataSource.h"
#include "core/sound/TSoundInstance.h"
#include "core/sound/TSoundManager.h"
#include "tests/core/sound/support/SoundFiles.h"

namespace VO50::soundtest {

// PCM held as given: the samples that reach the output can be compared one
// for one (44,100 Hz stereo plays through the mixer unchanged).
struct PcmSound {
    std::vector<int16_t> samples;
    int rate = 44100;
    int channels = 2;
    // A source that claims this length but delivers nothing (-1: honest).
    int64_t claimedLength = -1;
};

class PcmSource : public TSoundDataSource {
public:
    explicit PcmSource(PcmSound sound) : mSound(std::move(sound)), mBytes(PcmBytes(mSound.samples)) {}
    uint32_t Read(uint8_t* buffer, uint32_t position, uint32_t bytes) override {
        if (mSound.claimedLength >= 0 || position >= mBytes.size()) return 0;
        const uint32_t n = std::min<uint32_t>(bytes, uint32_t(mBytes.size()) - position);
        std::memcpy(buffer, mBytes.data() + position, n);
        return n;
    }
    int64_t GetLength() override {
        return mSound.claimedLength >= 0 ? mSound.claimedLength : int64_t(mBytes.size());
    }
    int GetRate() override { return mSound.rate; }
    int GetChannels() override { return mSound.channels; }
    double GetDuration() override { return double(GetLength()) / 2.0 / mSound.channels / mSound.rate; }

private:
    PcmSound mSound;
    Bytes mBytes;
};

// The builder of the ".pcm" files the tests make.
class PcmLibrary : public TSoundDataSourceBuilder {
public:
    std::shared_ptr<TSoundDataSource> Create(const str& name, bool) override {
        auto it = sounds.find(name.CStr());
        return it == sounds.end() ? nullptr : std::make_shared<PcmSource>(it->second);
    }
    std::map<std::string, PcmSound> sounds;
};

// A constant signal: every sample value.
inline std::vector<int16_t> Level(int frames, int16_t value, int channels = 2) {
    return std::vector<int16_t>(size_t(frames) * channels, value);
}

// The sound manager on a null output that moves only when the test mixes,
// over a platform clock that moves only when the test advances it. No sound
// thread: Run services the instances every 30 ms of mixed time, as the
// thread would.
class SoundRig {
public:
    static constexpr int kStepMs = 30;
    static constexpr uint32_t kStepFrames = 1323;  // 30 ms at 44,100 Hz

    // With thread the manager's own sound thread services the instances
    // (then mix with output->MixFrames, not Run). rate: the output's.
    explicit SoundRig(bool device = true, bool thread = false, int rate = 44100)
        : stepFrames(uint32_t(rate) * kStepMs / 1000) {
        RegisterSoundDataSource(str("pcm"), &library);
        auto out = std::make_unique<audio::NullAudioOutput>(device, rate);
        // Without a device the manager lets the output go: nothing to mix.
        if (device) output = out.get();
        manager = std::make_unique<TSoundManager>(std::move(out), thread);
    }
    ~SoundRig() {
        manager.reset();
        RegisterSoundDataSource(str("pcm"), nullptr);
    }

    // A sound file "name" (which should end in ".pcm") with this PCM.
    str Add(const std::string& name, PcmSound sound) {
        library.sounds[name] = std::move(sound);
        return files.Add(name, {0});
    }

    // ms of play (a multiple of 30): each step services the instances, mixes
    // 30 ms and moves the clock on. Answers the mixed samples (stereo).
    std::vector<int16_t> Run(int ms) {
        std::vector<int16_t> out;
        for (int t = 0; t < ms; t += kStepMs) {
            manager->ServiceInstances();
            std::vector<int16_t> mixed =
                output ? output->MixFrames(stepFrames) : std::vector<int16_t>(stepFrames * 2, 0);
            out.insert(out.end(), mixed.begin(), mixed.end());
            platform.Advance(kStepMs);
        }
        return out;
    }

    const uint32_t stepFrames;  // 30 ms at the output's rate
    SoundFiles files;
    TestFoundationServices platform;
    PcmLibrary library;
    audio::NullAudioOutput* output = nullptr;
    std::unique_ptr<TSoundManager> manager;
};

// Largest absolute sample of out[from, to) (stereo frames).
inline int Peak(const std::vector<int16_t>& out, size_t fromFrame, size_t toFrame) {
    int peak = 0;
    for (size_t i = fromFrame * 2; i < std::min(out.size(), toFrame * 2); ++i)
        peak = std::max(peak, std::abs(int(out[i])));
    return peak;
}

}  // namespace VO50::soundtest
