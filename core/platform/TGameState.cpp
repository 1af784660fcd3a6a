/*
 * Keeps the game's keys and values in one map and passes writes, reads and questions through a
 * list of handlers. A write is stored first, then offered down the list until one handler consumes
 * it; a read starts from the stored text and lets each handler replace it. The list and the volume
 * control live outside the store object, so they can be set up before Instance makes it.
 */
#include "core/platform/TGameState.h"

#include <vector>

#include "core/platform/TPlatform.h"

namespace VO50 {

namespace {

TGameState* gInstance = nullptr;
TMasterVolumeControl* gVolume = nullptr;
TGameState::Registrar gRegistrar = nullptr;

// Kept apart from the store: handlers are added before it exists.
std::vector<TGameStateHandler*>& Handlers() {
    // Allocated once and not deleted, so the list outlasts static destruction at exit and late
    // calls still find it.
    static auto* handlers = new std::vector<TGameStateHandler*>;
    return *handlers;
}

void ReleaseHandlers() {
    // Taken out first, so a handler that reads the store while shutting
    // down sees an empty chain rather than a half-deleted one.
    std::vector<TGameStateHandler*> handlers;
    handlers.swap(Handlers());
    for (TGameStateHandler* handler : handlers) {
        handler->Shutdown();
        delete handler;
    }
}

bool IsNonZero(const str& value) {
    return value.ToInt() != 0;
}

}  // namespace

TGameState* TGameState::Instance() {
    if (!TPlatform::Instance()) return nullptr;
    if (!gInstance) {
        // gInstance is set before the registrar runs, so a registrar that calls Instance gets this
        // store and does not start a second one.
        gInstance = new TGameState();
        if (gRegistrar) gRegistrar(gInstance);
    }
    return gInstance;
}

void TGameState::DeleteInstance() {
    TGameState* state = gInstance;
    gInstance = nullptr;
    if (state)
        delete state;
    else
        ReleaseHandlers();
}

void TGameState::AddHandler(TGameStateHandler* handler) {
    if (handler) Handlers().push_back(handler);
}

void TGameState::SetVolumeControl(TMasterVolumeControl* control) {
    gVolume = control;
}

TMasterVolumeControl* TGameState::GetVolumeControl() {
    return gVolume;
}

void TGameState::SetScriptRegistrar(Registrar registrar) {
    gRegistrar = registrar;
}

TGameState::~TGameState() {
    ReleaseHandlers();
}

void TGameState::SetState(const str& key, const str& value) {
    str name = key;
    str newValue = value;
    // With "4" stored under "deaths" and no handler rewriting it, "++deaths" stores "5", and the
    // handlers are offered "deaths" and "5"; the value passed in is dropped. The old count is read
    // through the handlers, so a rewritten one changes the sum.
    if (key.CharAt(0) == '+' && key.CharAt(1) == '+') {
        name = key.Substring(2);
        newValue = str::Format("%d", GetState(name).ToInt() + 1);
    }

    const auto previous = mStates.find(name);
    const bool wasMuted = name == str("mute") && previous != mStates.end() && IsNonZero(previous->second);
    mStates[name] = newValue;

    // Handlers may add to the store while they run; the chain itself is
    // fixed after start-up, so indices stay valid.
    auto& handlers = Handlers();
    for (size_t i = 0; i < handlers.size(); ++i)
        if (handlers[i]->SetState(name.CStr(), newValue.CStr())) return;

    if (!(name == str("mute"))) return;
    const bool nowMuted = IsNonZero(newValue);
    // Only a change between zero and non-zero acts. At volume 0.8, "1" saves 0.8 and silences, a
    // following "2" does nothing, and "0" restores 0.8; acting on the "2" as well would save the
    // silent 0.
    if (nowMuted && !wasMuted) {
        if (gVolume) {
            mSavedVolume = gVolume->GetMasterVolume();
            gVolume->SetMasterVolume(0.0f);
        }
    } else if (wasMuted && !nowMuted) {
        if (gVolume) gVolume->SetMasterVolume(mSavedVolume);
        mSavedVolume = 0.0f;
    }
}

void TGameState::SetStateInt(const str& key, int value) {
    SetState(key, str::Format("%d", value));
}

str TGameState::GetState(const str& key) {
    str result = mStates[key];
    auto& handlers = Handlers();
    for (size_t i = 0; i < handlers.size(); ++i) {
        // The handler may return the very pointer it was given, so result has to stay unchanged
        // until the copy is made.
        const char* answer = handlers[i]->GetState(key.CStr(), result.CStr());
        // Copied before the next call can overwrite the handler's buffer.
        result = str(answer);
    }
    return result;
}

bool TGameState::QueryMuteGame() {
    for (TGameStateHandler* handler : Handlers())
        if (handler->QueryMuteGame()) return true;
    return IsNonZero(GetState("mute"));
}

bool TGameState::QueryRestartMode() {
    for (TGameStateHandler* handler : Handlers())
        if (handler->QueryRestartMode()) return true;
    return false;
}

bool TGameState::QueryJumpToMenu() {
    for (TGameStateHandler* handler : Handlers())
        if (handler->QueryJumpToMenu()) return true;
    return false;
}

}  // namespace VO50
