/*
 * Drives one sound effect through the entity interface. Activation restarts the effect and sets
 * the active bit; the effect's end callback or a deactivation clears it again. Callbacks handed in
 * are remembered and marked pending, to be answered from Update after the effect has taken its
 * step.
 */
#include "lib/adventure/GameplaySound.h"

#include <algorithm>

#include "lib/audio/SoundEffect.h"
#include "lib/frame/CreateShared.h"

namespace zvlib {

void GameplaySound::SoundCallBack::OnSoundEvent(std::shared_ptr<VO50::TSoundInstance>, bool) {
    mSound->mFlags &= uint8_t(~kActive);
}

GameplaySound::GameplaySound(const VO50::TLuaTable& table)
    : GameplayEntity(table, kSoundKind),
      mSoundCallBack(std::make_shared<SoundCallBack>(this)),
      mEffect(CreateShared<SoundEffect>(table)) {}

GameplaySound::~GameplaySound() = default;

bool GameplaySound::HasPlayedThrough() const {
    return mEffect->GetCountdown() < 0 && mEffect->GetPlaybackCount() == 0;
}

void GameplaySound::Update(uint32_t dtMs) {
    // The effect takes a signed step, so the time is capped at the largest int; a larger value
    // would turn negative in the cast.
    mEffect->Update(int(std::min<uint32_t>(dtMs, 0x7fffffffu)));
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
        mEffect->Start(mSoundCallBack.get());
        mFlags |= kActive;
        mDeferredPending = true;
        RememberIfSet(cb);
    } else {
        mDeferredPending = true;
        // Without a callback the active bit keeps its value and nothing new is remembered.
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
