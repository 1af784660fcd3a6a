/*
 * Runs a scripted particle system inside a window. PostChildrenInit builds the system from the
 * style and plays it ahead, Update advances it by the clock time since the previous call, and Draw
 * renders it when it has particles. Without a style no system is made, and Update and Draw then
 * have nothing to do.
 */
#include "core/engine/TParticleWindow.h"

#include <algorithm>

#include "core/foundation/Log.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TDrawSpec.h"
#include "core/script/windows/TWindowAnim.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowRenderer.h"
#include "core/script/windows/TWindowStyle.h"

namespace VO50 {

namespace {

// A long stall (a load, a paused window) is not played back all at once.
constexpr int kLongestStep = 100;

}  // namespace

TParticleWindow::TParticleWindow() = default;

// Defined here because the header only declares TLuaParticleSystem, and the unique_ptr needs the
// full type to delete it.
TParticleWindow::~TParticleWindow() = default;

TWindow* TParticleWindow::Create() {
    return new TParticleWindow();
}

void TParticleWindow::PostChildrenInit(TWindowStyle* style) {
    if (style) {
        const str script = style->GetString("script", str());
        const int ahead = int(style->GetNumber("initialstarttime", 0.0));
        mSystem = std::make_unique<TLuaParticleSystem>();
        if (!mSystem->LoadScript(script))
            WriteLog(str::Format("ParticleWindow %s: the particle script %s did not load", GetName().CStr(),
                                 script.CStr()));
        // Runs ahead in steps of at most kLongestStep: 250 ms becomes 100, 100 and 50. Zero or a
        // negative time runs no step.
        for (int left = std::max(ahead, 0); left > 0; left -= kLongestStep)
            mSystem->Update(std::min(left, kLongestStep));
    }
    TWindow::PostChildrenInit(style);
    StartAnim(0, 0);
}

bool TParticleWindow::Update() {
    if (!mSystem) return true;
    TWindowAnim* anim = GetAnimTask();
    const int now = anim ? anim->GetTime() : 0;
    // The first call has no earlier time and advances by 0. Afterwards a clock going from 1000 to
    // 1250 advances by 100 and the other 150 ms are dropped, while a clock that went back gives 0.
    const int elapsed = mLastTime < 0 ? 0 : std::clamp(now - mLastTime, 0, kLongestStep);
    mLastTime = now;
    mSystem->Update(elapsed);
    return true;
}

void TParticleWindow::Draw() {
    if (!mSystem || mSystem->GetParticleCount() == 0) return;
    TWindowManager* manager = TWindowManager::Instance();
    TWindowRenderer* renderer = manager ? manager->GetRenderer() : nullptr;
    if (!renderer || !renderer->Begin2d()) return;
    mSystem->Draw(TDrawSpec(TVec2(0.0f, 0.0f), 1.0f, 1.0f, 0));
    renderer->End2d();
}

}  // namespace VO50
