#include "lib/adventure/GameplayAudio.h"

#include <utility>

#include "lib/AudioChannel.h"
#include "lib/AudioManager.h"

namespace zvlib {

namespace {

// The end report of one tracked playback. The channel does not own it, so it
// deletes itself on the channel's last use: after firing, or when the channel
// goes without firing (stopped, detached, released, or the play refused),
// which reports nothing.
class TrackedEnd final : public AM_CallBack {
public:
    explicit TrackedEnd(std::function<void()> ended) : mEnded(std::move(ended)) {}
    void OnSoundEvent(std::shared_ptr<VO50::TSoundInstance>, bool) override {
        std::function<void()> ended = std::move(mEnded);
        delete this;
        if (ended) ended();
    }
    void OnChannelGone(AudioChannel*) override { delete this; }

private:
    std::function<void()> mEnded;
};

// The library's audio manager, which scenes play through unless a test
// installs its own.
class ManagerAudio final : public GameplayAudio {
public:
    uint32_t Load(const str& name) override {
        AudioManager* m = AudioManager::Instance();
        const int handle = m ? m->Load(name) : 0;
        return handle > 0 ? static_cast<uint32_t>(handle) : 0u;
    }
    void Play(uint32_t handle) override {
        if (AudioManager* m = AudioManager::Instance()) m->Play(static_cast<int>(handle));
    }
    void Pause(uint32_t handle) override {
        if (AudioManager* m = AudioManager::Instance()) m->Pause(static_cast<int>(handle));
    }
    void Resume(uint32_t handle) override {
        if (AudioManager* m = AudioManager::Instance()) m->Resume(static_cast<int>(handle));
    }
    void Release(uint32_t handle) override {
        if (AudioManager* m = AudioManager::Instance()) m->Release(static_cast<int>(handle));
    }
    // One playback on a channel of its own (no loop, lead 0): the end callback
    // fires as the sound ends.
    void PlayTracked(uint32_t handle, std::function<void()> ended) override {
        AudioManager* m = AudioManager::Instance();
        if (!m) return;
        m->Play(new AudioChannel(false, new TrackedEnd(std::move(ended)), 0), static_cast<int>(handle));
    }
    void Stop(uint32_t handle) override {
        if (AudioManager* m = AudioManager::Instance()) m->Stop(static_cast<int>(handle));
    }
};

ManagerAudio gManagerAudio;
GameplayAudio* gAudio = &gManagerAudio;

}  // namespace

void SetGameplayAudio(GameplayAudio* audio) {
    gAudio = audio ? audio : &gManagerAudio;
}

GameplayAudio* GetGameplayAudio() {
    return gAudio;
}

uint32_t AudioLoad(const str& name) {
    return gAudio ? gAudio->Load(name) : 0u;
}

void AudioPlay(uint32_t handle) {
    if (gAudio && handle) gAudio->Play(handle);
}

void AudioPause(uint32_t handle) {
    if (gAudio && handle) gAudio->Pause(handle);
}

void AudioResume(uint32_t handle) {
    if (gAudio && handle) gAudio->Resume(handle);
}

void AudioRelease(uint32_t handle) {
    if (gAudio && handle) gAudio->Release(handle);
}

void AudioPlayTracked(uint32_t handle, std::function<void()> ended) {
    if (gAudio && handle) gAudio->PlayTracked(handle, std::move(ended));
}

void AudioStop(uint32_t handle) {
    if (gAudio && handle) gAudio->Stop(handle);
}

}  // namespace zvlib
