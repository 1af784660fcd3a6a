/*
 * Connects the sound manager to the layers above it: window sounds, the master volume and the
 * system pause reach the sound layer through the adapters and the hook set up here. Creation makes
 * the manager before it publishes them, and deletion withdraws them before the manager goes. The
 * volume adapter, the pause hook and the update look the manager up at each call, so without one
 * they fall back to a default or do nothing.
 */
#include "core/engine/EngineSound.h"

#include <memory>

#include "core/engine/WindowProc.h"
#include "core/platform/TGameState.h"
#include "core/platform/TMasterVolumeControl.h"
#include "core/script/windows/TSoundPlayer.h"
#include "core/sound/TOggDataSource.h"
#include "core/sound/TSound.h"
#include "core/sound/TSoundManager.h"

namespace VO50 {

namespace {

// The window system's sounds are the engine's sound assets.
class EngineSoundPlayer : public TSoundPlayer {
public:
    struct Handle : Sound {
        explicit Handle(std::shared_ptr<TSound> s) : sound(std::move(s)) {}
        std::shared_ptr<TSound> sound;
    };

    std::shared_ptr<Sound> GetSound(const str& name, bool immediateLoad) override {
        std::shared_ptr<TSound> sound = VO50::GetSound(name, immediateLoad);
        // A sound that was not found stays null instead of becoming an empty handle, so the caller
        // can tell.
        return sound ? std::make_shared<Handle>(std::move(sound)) : nullptr;
    }

    void Play(const std::shared_ptr<Sound>& sound, int fadeInMs) override {
        auto* handle = dynamic_cast<Handle*>(sound.get());
        // Fade time goes from milliseconds to seconds, so 250 becomes 0.25. A null sound, or one
        // that is not a Handle, fails the cast and is ignored.
        if (handle && handle->sound) handle->sound->Play(false, float(fadeInMs) / 1000.0f);
    }
};

class EngineMasterVolume : public TMasterVolumeControl {
public:
    float GetMasterVolume() override {
        TSoundManager* manager = TSoundManager::Instance();
        return manager ? manager->GetVolume(-1) : 1.0f;
    }
    void SetMasterVolume(float volume) override {
        if (TSoundManager* manager = TSoundManager::Instance()) manager->SetVolume(volume);
    }
};

TSoundManager* gManager = nullptr;
EngineSoundPlayer gPlayer;
EngineMasterVolume gMasterVolume;

}  // namespace

void CreateSoundManager() {
    // A second call keeps the existing manager and its wiring.
    if (gManager) return;
    gManager = new TSoundManager();
    TSoundPlayer::SetInstance(&gPlayer);
    TGameState::SetVolumeControl(&gMasterVolume);
    SetSoundPauseHook([](bool paused) {
        if (TSoundManager* manager = TSoundManager::Instance()) manager->PauseAll(paused);
    });
}

void DeleteSoundManager() {
    SetSoundPauseHook(nullptr);
    TGameState::SetVolumeControl(nullptr);
    TSoundPlayer::SetInstance(nullptr);
    delete gManager;
    gManager = nullptr;
}

void UpdateSoundManager() {
    if (TSoundManager* manager = TSoundManager::Instance()) manager->Update();
}

void RegisterSoundSources() {
    RegisterOggSource();
    RegisterSoundAssetLoaders();
}

}  // namespace VO50
