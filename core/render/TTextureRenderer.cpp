/*
 * Publishes the current renderer through one atomic pointer, so that other code can find it and
 * hold its lock for a scope.
 */
#include "core/render/TTextureRenderer.h"

#include <atomic>

#include "core/foundation/TMutex.h"

namespace VO50 {

namespace {
std::atomic<TTextureRenderer*> gRenderer{nullptr};
}

TTextureRenderer* TTextureRenderer::Get() { return gRenderer.load(std::memory_order_acquire); }

void TTextureRenderer::Set(TTextureRenderer* renderer) { gRenderer.store(renderer, std::memory_order_release); }

TMutex* GetRendererLock() {
    TTextureRenderer* r = TTextureRenderer::Get();
    return r ? r->GetLock() : nullptr;
}

// The lock is looked up once and remembered, so the destructor unlocks the same one even if the
// registration changes meanwhile.
TRendererLockHold::TRendererLockHold() : mLock(GetRendererLock()) {
    if (mLock) mLock->Lock(-1);
}

TRendererLockHold::~TRendererLockHold() {
    if (mLock) mLock->Unlock();
}

}  // namespace VO50
