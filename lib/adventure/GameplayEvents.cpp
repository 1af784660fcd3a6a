#include "lib/adventure/Gameplay.h"

#include "core/script/lua/TScript.h"
#include "lib/adventure/GameplayHud.h"

namespace zvlib {

using namespace VO50;

// Events, callback waits, conversations and the end of a location.

void Gameplay::ActivateEvent(const str& name) {
    const str text = events[name];
    if (!text.IsEmpty() && locationScript) locationScript->DoLuaString(text);
}

const GameplayCallback* Gameplay::BeginCallbackWait() {
    ++outstandingCallbacks;
    stateWord = kWaiting;
    SetCursorDefaultBusy();
    return &reportCallback;
}

void Gameplay::ReportCallback() {
    if (outstandingCallbacks > 0) --outstandingCallbacks;
    if (outstandingCallbacks == 0 && stateWord == kWaiting) {
        stateWord = kPlay;
        SaveState(false);
    }
}

void Gameplay::GameplayStartAnimation() {
    ++outstandingCallbacks;
    stateWord = kWaiting;
    SetCursorDefault();
}

void Gameplay::GameplayEndAnimation() {
    ReportCallback();
}

void Gameplay::ShowConversation(str) {}

bool Gameplay::IsLocationFinished() {
    return locationComplete;
}

void Gameplay::FinishLocation() {
    locationComplete = true;
}

void Gameplay::OnConversationClosed() {
    if (stateWord == kConversation) stateWord = kPlay;
    if (hud) hud->SetEnabled(true);
}

void Gameplay::CheckGroupEvent(const str&) {}
void Gameplay::ShowInfoConversation(str, str) {}
void Gameplay::FirstFireDialog(str, bool) {}
void Gameplay::ShowPendingInfoConversation(bool) {}
void Gameplay::OnAreaCompleted() {
    ReportCallback();
}

}  // namespace zvlib
