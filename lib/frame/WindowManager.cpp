/*
 * Drives the library once per heartbeat: clock, window textures, modal windows and registered
 * updaters, in that order. The platform's task list owns the manager and calls Animate; its reset
 * list runs the listener, which does no graphics work itself but raises mRefreshPending. Animate
 * turns that flag into a spider pass over the screen, and a window that fails raises it again.
 * Manager and listener point at each other, so whichever is destroyed first clears the other's
 * pointer.
 */
#include "lib/frame/WindowManager.h"

#include "core/platform/TPlatform.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TScreen.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"

namespace zvlib {

using namespace VO50;

namespace {

// "HasFocus": bound as a plain function, so the global never points at an
// object that may go before the Lua state.
bool LuaHasFocus() {
    return HasGameFocus();
}

// In milliseconds, which caps the heartbeat at about 62 runs a second (1000 / 16 = 62.5).
constexpr int kHeartbeatInterval = 16;

}  // namespace

WindowManager::WindowManager() : TAnimTask(), mListener(new TextureRefreshListener(this)) {
    Register(this);
    Stop();
    SetInterval(kHeartbeatInterval, 1);
    if (TWindowManager* engine = TWindowManager::Instance())
        if (TWindowScript* script = engine->GetScript())
            if (lua_State* L = script->GetState()) LuaBinding::Register(L, "HasFocus", &LuaHasFocus);
    if (TPlatform* platform = TPlatform::Instance()) {
        platform->AddResetTask(mListener);
        mListenerListed = true;
    }
}

WindowManager::~WindowManager() {
    mUpdaters.clear();
    if (mListener) {
        // Without a successful removal the list still owns the listener, so it is merely cut off
        // from this object: its Run then marks nothing.
        TPlatform* platform = TPlatform::Instance();
        // Listed: the reset list owns it until it lets go of it here.
        if (!mListenerListed || (platform && platform->RemoveResetTask(mListener))) {
            mListener->mOwner = nullptr;
            delete mListener;
        } else {
            mListener->mOwner = nullptr;
        }
        mListener = nullptr;
    }
    // The platform's list may still hold this task when the game deletes it.
    if (TPlatform* platform = TPlatform::Instance()) platform->RemoveTask(this);
}

WindowManager::TextureRefreshListener::~TextureRefreshListener() {
    // Keeps the manager's destructor from deleting the listener a second time when the list let go
    // of it first.
    if (mOwner) mOwner->mListener = nullptr;
}

bool WindowManager::TextureRefreshListener::Run() {
    if (mOwner) mOwner->mRefreshPending = true;
    return true;
}

bool WindowManager::WindowUpdate::Process(TWindow* window) {
    window->Update();
    window->ApplySpider(*this, false);
    return true;
}

bool WindowManager::CreateTextures::Process(TWindow* window) {
    if (auto* recreator = dynamic_cast<TextureRecreator*>(window))
        if (!recreator->RecreateTextures()) mOwner->mRefreshPending = true;
    window->ApplySpider(*this, false);
    return true;
}

void WindowManager::AddUpdater(SingletonBase* updater, bool paused) {
    // Duplicates are not checked: an updater added twice is updated twice a run, while pausing
    // reaches its first entry alone.
    mUpdaters.push_back(std::make_unique<UpdaterEntry>(UpdaterEntry{paused, updater}));
}

void WindowManager::SetUpdaterPaused(SingletonBase* updater, bool paused) {
    for (auto& entry : mUpdaters)
        if (entry->updater == updater) {
            entry->paused = paused;
            return;
        }
}

bool WindowManager::IsUpdaterPaused(const SingletonBase* updater) const {
    for (const auto& entry : mUpdaters)
        if (entry->updater == updater) return entry->paused;
    return false;
}

bool WindowManager::Animate() {
    if (DeltaTime* clock = DeltaTime::Instance()) clock->Advance(uint32_t(GetTime()));
    if (!HasGameFocus()) return true;

    TWindowManager* engine = TWindowManager::Instance();
    if (mRefreshPending) {
        // Cleared before the pass because CreateTextures::Process sets it again on failure;
        // clearing afterwards would lose the retry.
        mRefreshPending = false;
        if (engine && engine->GetScreen()) {
            CreateTextures pass(this);
            engine->GetScreen()->ApplySpider(pass, false);
        }
    }
    // Also reached on runs that had no texture pass; after a pass with a failure it is skipped
    // until a later one succeeds.
    if (!mRefreshPending && engine) engine->MarkRedraw();

    if (engine)
        if (TModalWindow* top = engine->GetTopModal()) {
            WindowUpdate update;
            top->ApplySpider(update, false);
        }

    // By index: an updater may register another.
    for (size_t i = 0; i < mUpdaters.size(); ++i)
        if (!mUpdaters[i]->paused) mUpdaters[i]->updater->Update();
    return true;
}

}  // namespace zvlib
