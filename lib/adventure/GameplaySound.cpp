#include "lib/adventure/GameplaySound.h"

#include "lib/adventure/GameplaySoundEffect.h"

namespace zvlib {

GameplaySound::GameplaySound(const VO50::TLuaTable& table)
    : GameplayEntity(table, kSoundKind), mEffect(std::make_unique<GameplaySoundEffect>(table)) {}

GameplaySound::~GameplaySound() = default;

void GameplaySound::Update(uint32_t dtMs) {
    mEffect->Update(dtMs);
    RunDeferred();
}

void GameplaySound::Pause() {
    mEffect->Pause();
}

void GameplaySound::Resume() {
    mEffect->Resume();
}

void GameplaySound::Activate(bool play, const GameplayCallback* cb) {
    if (play || mEffect->IsLooping()) {
        mEffect->Stop();
        // The effect's end of a one-shot: the sound is no longer active.
        mEffect->Start([this] { mFlags &= uint8_t(~kActive); });
        mFlags |= kActive;
        mDeferredPending = true;
        RememberIfSet(cb);
    } else {
        mDeferredPending = true;
        if (cb) {
            mFlags &= uint8_t(~kActive);
            Remember(cb);
        }
    }
}

void GameplaySound::Deactivate(bool, const GameplayCallback* cb) {
    mEffect->Stop();
    mFlags &= uint8_t(~kActive);
    mDeferredPending = true;
    RememberIfSet(cb);
}

void GameplaySound::Reload() {
    mEffect->Load();
}

void GameplaySound::Unload() {
    mEffect->Unload();
}

}  // namespace zvlib
