/*
 * Forwards sound calls to the installed GameplayAudio, by default an adapter over the library's
 * audio manager. The free functions at the end read the installed pointer on each call and drop
 * handle 0 before it reaches an implementation. The adapter looks the manager up anew each time,
 * so a call made while there is none does nothing.
 */
#include "lib/adventure/GameplayAudio.h"

#include "lib/audio/AudioManager.h"

namespace zvlib {

namespace {

// The library's audio manager, which scenes play through unless a test
// installs its own.
class ManagerAudio final : public GameplayAudio {
public:
    uint32_t Load(const str& name) override {
        AudioManager* m = AudioManager::Instance();
        // The manager's handle is signed here: zero and negative results both become 0. A plain
        // cast would turn -1 into 4294967295, which AudioPlay would pass on as a real handle.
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

}  // namespace zvlib
