/*
 * Holds the behaviour entities share: switching flags, saving the flags byte and answering the
 * callbacks that came with each change. A change only stores its callback; the waiters fire later,
 * either from Update when mDeferredPending is set or from a tween made with NewOwnTweenCallback.
 * Both ways meet in FireDeferredCallback.
 */
#include "lib/adventure/GameplayEntity.h"

#include <algorithm>
#include <cmath>

#include "core/script/lua/TLuaTable.h"
#include "lib/frame/TransformManager.h"

namespace zvlib {

namespace {

// The number truncated toward zero, as a 32-bit pattern: -1 becomes
// 4294967295. Values beyond 32 bits are clamped first.
uint32_t DepthPattern(double v) {
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (!std::isfinite(v)) return 0;
    const double t = std::clamp(std::trunc(v), -2147483648.0, 4294967295.0);
    // Goes through int64_t because converting a negative double straight to uint32_t is undefined.
    // So -1.5 truncates to -1 and becomes 4294967295, while 2.9 becomes 2.
    return uint32_t(int64_t(t));
}

}  // namespace

GameplayEntity::GameplayEntity(const VO50::TLuaTable& table, int32_t kind)
    : mDepth(DepthPattern(table.GetNumber("depth", 0.0))),
      mName(table.GetString("name", str())),
      mOwnCallback{this, &GameplayEntity::FireDeferredCallback},
      mKind(kind) {}

GameplayEntity::~GameplayEntity() = default;

void GameplayEntity::FireDeferredCallback(void* entity, int) {
    GameplayEntity* self = static_cast<GameplayEntity*>(entity);
    // Cleared before the callbacks run: one of them may start another deferred change on this
    // entity, and clearing afterwards would lose that request.
    self->mDeferredPending = false;
    self->FireCallbacks();
}

void GameplayEntity::FireCallbacks() {
    std::vector<const GameplayCallback*> due;
    due.swap(mCallbacks);
    for (const GameplayCallback* cb : due) cb->Fire(0);
}

void GameplayEntity::RunDeferred() {
    if (mDeferredPending) FireDeferredCallback(this, 0);
}

void GameplayEntity::Update(uint32_t) {
    RunDeferred();
}

TM_CallBack* GameplayEntity::NewOwnTweenCallback() {
    return new TM_CallBack{this, [](void* owner, TM_Transform*, int) { FireDeferredCallback(owner, 0); }};
}

void GameplayEntity::SaveState(std::vector<uint8_t>& blob) {
    blob.push_back(mFlags);
}

void GameplayEntity::LoadState(const uint8_t* bytes) {
    mFlags = bytes[0];
}

uint32_t GameplayEntity::GetStateSize() {
    return 1;
}

uint32_t GameplayEntity::MeasureState(const uint8_t*, size_t available) {
    const uint32_t size = GetStateSize();
    return available >= size ? size : 0u;
}

void GameplayEntity::Activate(bool, const GameplayCallback* cb) {
    mFlags |= kActive;
    // The base sets no mDeferredPending, so the callback waits until a subclass or a caller
    // arranges the firing.
    RememberIfSet(cb);
}

void GameplayEntity::Deactivate(bool, const GameplayCallback* cb) {
    mFlags &= uint8_t(~kActive);
    RememberIfSet(cb);
}

void GameplayEntity::Enable(bool, const GameplayCallback* cb) {
    mFlags |= kEnabled;
    RememberIfSet(cb);
}

void GameplayEntity::Disable(bool, const GameplayCallback* cb) {
    mFlags &= uint8_t(~kEnabled);
    RememberIfSet(cb);
}

void GameplayEntity::GetImageNames(std::vector<str>& out) {
    out.clear();
}

void GameplayEntity::GetAnimationNames(std::vector<str>& out) {
    out.clear();
}

}  // namespace zvlib
