#include "lib/adventure/GameplayAudio.h"

namespace zvlib {

namespace {
GameplayAudio* gAudio = nullptr;
}

void SetGameplayAudio(GameplayAudio* audio) {
    gAudio = audio;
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
