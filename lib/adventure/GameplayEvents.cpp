#include <algorithm>
#include <string>
#include <vector>

#include "core/foundation/Log.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaUtil.h"

#include "core/script/lua/TScript.h"
#include "core/script/lua/TScriptWatch.h"
#include "lib/adventure/ConversationText.h"
#include "lib/adventure/ScriptTextCalls.h"
#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayAnimation.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GoalText.h"
#include "lib/audio/PlaylistController.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"

namespace zvlib {

using namespace VO50;

// Events, callback waits, conversations and the end of a location.

void Gameplay::InitEventCallbacks() {
    areaCompletedCallback = {this, [](void* self, int) { static_cast<Gameplay*>(self)->OnAreaCompleted(); }};
    shownCompleteCallback = {this, [](void* self, int) { static_cast<Gameplay*>(self)->OnShownComplete(); }};
    pendingInfo.Reset();
}

namespace {

// Where an event name was found: the event, who names it, and where the
// place's source writes it.
struct EventReference {
    str event;
    str namedBy;
    PlaceSpot spot;
};

// The literal first arguments of the event functions called in a text:
// NextEvent('a'), ActivateEvent("b"), AddEventToScene('c', ...). A name
// built at run time is not seen.
void EventNamesCalledIn(const str& eventName, const str& text, const PlaceSpot& spot,
                        std::vector<EventReference>& out) {
    for (const char* call : {"NextEvent", "ActivateEvent", "AddEventToScene"})
        for (const std::string& name : LiteralArguments(text.CStr(), call, 0))
            out.push_back({str(name.c_str()), str::Format("events.%s, %s", eventName.CStr(), call), spot});
}

}  // namespace

str Gameplay::DescribeCurrentScene() const {
    return currentScene ? str::Format("scene '%s'", currentScene->GetName().CStr()) : str();
}

void Gameplay::ReportNameOnce(const str& message, const char* source) {
    const str asker = runningEvent.IsEmpty() ? str("the location") : "events." + runningEvent;
    repeatedLines.Say(
        "names that name nothing",
        str::Format("%s; asked for by %s of %s", message.CStr(), asker.CStr(), locationFile.CStr()),
        message.CStr(), [source](const str& line) { ReportError(line, source, 0, false); });
}

void Gameplay::SayNoObject(const char* function, const char* kind, const str& name) {
    // A name written out in an event's text was said as the place was built.
    if (WasSaidWhenBuilt(str::Format("%s:%s", kind, name.CStr()))) return;
    const str said = str::Format("%s: no %s '%s'", function, kind, RepeatedLines::Shown(name).CStr());
    // Said once per name, whichever event asks; the line names the first.
    repeatedLines.Say("names that name nothing",
                      str::Format("%s: %s%s%s", locationFile.CStr(), runningEvent.IsEmpty() ? "" : "events.",
                                  runningEvent.IsEmpty() ? "" : (runningEvent + ", ").CStr(), said.CStr()),
                      said.CStr());
}

void Gameplay::SayNoChainedAnimation(const GameplayAnimation& animation, const str& name) {
    // The animation's table was checked as the place was built.
    if (WasSaidWhenBuilt("animation:" + name)) return;
    repeatedLines.Say("names that name nothing",
                      str::Format("Animation %s: no animation '%s' to chain", animation.GetName().CStr(),
                                  RepeatedLines::Shown(name).CStr()));
}

bool Gameplay::IsKnownEvent(const str& name, const str& askedBy, const PlaceSpot& spot) {
    if (name.IsEmpty() || events.find(name) != events.end()) return true;
    // Said once per name, whoever asks.
    repeatedLines.Say(
        "event names that name no event",
        str::Format("%s: %s names the event '%s', which is not among gameplayinstructions.events; nothing "
                    "runs for it",
                    Where(spot).CStr(), askedBy.IsEmpty() ? "the location" : askedBy.CStr(),
                    RepeatedLines::Shown(name).CStr()),
        name.CStr());
    return false;
}

void Gameplay::ActivateEvent(const str& name) {
    // Called from an event's text: that event asks.
    const str scene = DescribeCurrentScene();
    RunEvent(name, runningEvent.IsEmpty()
                       ? str::Format("ActivateEvent%s%s", scene.IsEmpty() ? "" : " in ", scene.CStr())
                       : str::Format("events.%s (ActivateEvent%s%s)", runningEvent.CStr(),
                                     scene.IsEmpty() ? "" : " in ", scene.CStr()));
}

void Gameplay::RunEvent(const str& name, const str& askedBy) {
    IsKnownEvent(name, askedBy);
    // An unknown name is looked up as an empty text: nothing runs. The copy
    // stays valid while the text makes other events run. A text that does
    // not parse was said when the location was built.
    // Looked up without adding: a loop over unknown names keeps nothing.
    const auto found = events.find(name);
    const str text = found != events.end() ? found->second : str();
    if (text.IsEmpty() || !locationScript || unparsedEvents.count(name)) return;
    const str outer = runningEvent;
    runningEvent = name;
    // Named after the event, so that Lua's message says which one failed
    // (and not its text cut short); the line below says who asked for it
    // and where. A run that never ends is stopped by the script host
    // (TScriptWatch) and said the same way; the place goes on.
    str error;
    // A stop is said once: an event run inside another leaves it to the
    // outer one when said already.
    if (locationScript->DoLuaString(text, "events." + name, &error) != 0) {
        const bool stopped = TScriptWatch::WasStopped();
        const str scene = DescribeCurrentScene();
        const str line = str::Format("%s: events.%s, asked for by %s, failed in %s: %s", locationFile.CStr(),
                                     name.CStr(), askedBy.IsEmpty() ? "the location" : askedBy.CStr(),
                                     scene.IsEmpty() ? "no scene" : scene.CStr(),
                                     error.IsEmpty() ? "(no message)" : error.CStr());
        // A stop is said by its own rule, once per run; an event that fails
        // at once can be asked for in a loop.
        if (stopped) {
            if (TScriptWatch::ClaimStopLine()) WriteLog(line);
        } else {
            repeatedLines.Say("events that failed", line);
        }
    }
    runningEvent = outer;
    // What the event changed is a step of its own, saved once it settles.
    savePending = true;
}

void Gameplay::OnLocationRestored() {
    if (!restoreEvent.IsEmpty()) RunEvent(restoreEvent, "restore_event");
}

void Gameplay::NextEvent(str name) {
    const str scene = DescribeCurrentScene();
    SetPendingEvent(name, runningEvent.IsEmpty()
                              ? str::Format("NextEvent%s%s", scene.IsEmpty() ? "" : " in ", scene.CStr())
                              : str::Format("events.%s (NextEvent%s%s)", runningEvent.CStr(),
                                            scene.IsEmpty() ? "" : " in ", scene.CStr()));
}

void Gameplay::SetPendingEvent(const str& name, const str& askedBy) {
    pendingEvent = name;
    pendingEventAskedBy = askedBy;
}

void Gameplay::CheckEventNames() {
    std::vector<EventReference> names;
    names.push_back({pendingEvent, str("initial_event"), SpotOf("gameplayinstructions", "initial_event")});
    names.push_back({restoreEvent, str("restore_event"), SpotOf("gameplayinstructions", "restore_event")});
    for (const auto& scene : scenes) {
        const str s = str::Format("scene '%s'", scene->GetName().CStr());
        for (const str& queued : scene->GetEventQueue())
            names.push_back({queued, s + ", initialevent", SpotOf(s, "initialevent")});
        for (GameplayArea* area : scene->GetAreas()) {
            const str a = str::Format("%s, area '%s'", s.CStr(), area->GetName().CStr());
            for (const auto& e : area->GetEvents())
                names.push_back({e->event, str::Format("%s, events.%s", a.CStr(), e->key.CStr()),
                                 SpotOf(a + ", events", e->key)});
            names.push_back({area->GetRolloverEvent(), a + ", rolloverevent", SpotOf(a, "rolloverevent")});
        }
        std::vector<GameplayScene::OwnEvent> own;
        scene->GetOwnEvents(own);
        for (const auto& e : own) names.push_back({e.event, s + ", " + e.namedBy, PlaceSpot()});
    }
    for (const auto& [group, event] : groupEvents)
        names.push_back({event, "groupevents." + group, SpotOf("gameplayinstructions.groupevents", group)});
    for (const auto& inventory : inventoryList) {
        const str i = str::Format("inventory '%s'", inventory->GetName().CStr());
        names.push_back({inventory->GetEvent(), i + ", event", SpotOf(i, "event")});
    }
    for (const auto& [name, text] : events) EventNamesCalledIn(name, text, EventSpot(name), names);
    for (const EventReference& r : names) IsKnownEvent(r.event, r.namedBy, r.spot);

    lua_State* L = locationScript ? locationScript->GetState() : nullptr;
    if (!L) return;
    for (const auto& [name, text] : events) {
        const str chunk = "=events." + name;
        const int top = lua_gettop(L);
        if (luaL_loadbuffer(L, text.CStr(), size_t(text.ByteLength()), chunk.CStr()) == 0) {
            lua_settop(L, top);
            continue;
        }
        const str message = ToStr(L, -1);
        lua_settop(L, top);
        unparsedEvents.insert(name);
        str asker;
        for (const EventReference& r : names)
            if (r.event == name) {
                asker = r.namedBy;
                break;
            }
        SayPlaceMistake(str::Format("events.%s does not parse (%s)%s%s; it never runs", name.CStr(),
                                    message.CStr(), asker.IsEmpty() ? "" : ", asked for by ", asker.CStr()),
                        str(), EventSpot(name));
    }
}

Gameplay::WaitRecord& Gameplay::EnterCallbackWait(const str& what, int64_t mostMs, WaitRecord::Ender ender) {
    // A wait begun while a scene is being started, loaded or faded goes
    // back to that step when it ends: play then would skip the rest of the
    // scene change, which goes on by its own callbacks meanwhile.
    if (stateWord != kWaiting) {
        const bool sceneChange = stateWord == kTransition || stateWord == kStart || stateWord == kLoading ||
                                 stateWord == kFadingIn;
        stateAfterWait = sceneChange ? stateWord : int(kPlay);
    }
    ++outstandingCallbacks;
    stateWord = kWaiting;
    WaitRecord* record = nullptr;
    for (const auto& r : waitRecords)
        if (r->state == WaitRecord::kFree) {
            record = r.get();
            break;
        }
    if (!record) {
        waitRecords.push_back(std::make_unique<WaitRecord>());
        record = waitRecords.back().get();
        record->owner = this;
        record->callback = {record, [](void* r, int) {
                                auto* fired = static_cast<WaitRecord*>(r);
                                fired->owner->OnWaitRecordFired(*fired);
                            }};
    }
    record->state = WaitRecord::kOpen;
    record->ender = ender;
    record->serial = ++waitSerial;
    record->what = what;
    record->event = runningEvent;
    record->mostMs = mostMs;
    record->playedMs = 0;
    record->framesPast = 0;
    return *record;
}

const GameplayCallback* Gameplay::BeginCallbackWait(const str& what, int64_t mostMs) {
    WaitRecord& record = EnterCallbackWait(what, mostMs, WaitRecord::kItsRecord);
    SetCursorDefaultBusy();
    return &record.callback;
}

void Gameplay::BeginReportedWait(const str& what, int64_t mostMs) {
    EnterCallbackWait(what, mostMs, WaitRecord::kAReport);
    SetCursorDefaultBusy();
}

Gameplay::WaitRecord* Gameplay::OldestOpenWait(WaitRecord::Ender ender, bool anyEnder) {
    WaitRecord *mine = nullptr, *any = nullptr;
    for (const auto& r : waitRecords) {
        if (r->state != WaitRecord::kOpen) continue;
        if (r->ender == ender && (!mine || r->serial < mine->serial)) mine = r.get();
        if (!any || r->serial < any->serial) any = r.get();
    }
    return mine ? mine : anyEnder ? any : nullptr;
}

bool Gameplay::TakeOwedReport(WaitRecord::Ender ender) {
    WaitRecord* owed = nullptr;
    for (const auto& r : waitRecords)
        if (r->state == WaitRecord::kSetAside && r->reportOwed && r->ender == ender &&
            (!owed || r->serial < owed->serial))
            owed = r.get();
    if (!owed) return false;
    // No owner holds such a record: it serves the next wait.
    owed->reportOwed = false;
    owed->state = WaitRecord::kFree;
    return true;
}

void Gameplay::OnWaitRecordFired(WaitRecord& record) {
    switch (record.state) {
        case WaitRecord::kOpen:
            // The location's waits ended with it; answers still to come are
            // late.
            if (!locationFinished) EndWait(record, false);
            return;
        case WaitRecord::kSetAside:
            // Its wait was ended already, and said.
            return;
        case WaitRecord::kFree:
            // Fired again after its wait ended: a report with no record, as
            // ever.
            ReportCallback();
            return;
    }
}

void Gameplay::ReportCallback() {
    // The location's waits ended with it; answers still to come are late.
    if (locationFinished) return;
    // Its owner's own wait first; then one the backstop ended, whose owner
    // reports late; then any, as a report with no record always did.
    if (WaitRecord* record = OldestOpenWait(WaitRecord::kAReport, false)) return EndWait(*record, false);
    if (TakeOwedReport(WaitRecord::kAReport)) return;
    if (WaitRecord* record = OldestOpenWait(WaitRecord::kAReport, true)) return EndWait(*record, false);
    repeatedLines.Say("calls out of turn", "Too many callbacks reported", std::string(),
                      [](const str& line) { ReportError(line, "gameplay", 3000, false); });
    if (outstandingCallbacks != 0) return;
    LeaveCallbackWait();
    SaveState(false);
}

void Gameplay::EndWait(WaitRecord& record, bool setAside) {
    record.state = setAside ? WaitRecord::kSetAside : WaitRecord::kFree;
    record.reportOwed = setAside && record.ender != WaitRecord::kItsRecord;
    if (outstandingCallbacks > 0) --outstandingCallbacks;
    if (outstandingCallbacks != 0) return;
    LeaveCallbackWait();
    SaveState(false);
}

void Gameplay::LeaveCallbackWait() {
    if (stateWord == kWaiting) {
        SetCursorDefault();
        // A wait begun in play, or over a box, ends in what shows now: the
        // box may have come or gone meanwhile.
        if (stateAfterWait == kPlay)
            ReturnToWhatShows();
        else
            stateWord = stateAfterWait;
    }
    stateAfterWait = kPlay;
}

void Gameplay::BoundWaits(int32_t dtMs) {
    if (locationFinished || outstandingCallbacks == 0) return;
    std::vector<WaitRecord*> overdue;
    for (const auto& r : waitRecords) {
        if (r->state != WaitRecord::kOpen) continue;
        r->playedMs += std::max(dtMs, 0);
        const int64_t most = r->mostMs == kUnstatedWait ? kUnstatedWaitMs : r->mostMs;
        if (r->playedMs <= most) continue;
        ++r->framesPast;
        if (r->playedMs - most > kWaitMarginMs && r->framesPast > kWaitMarginFrames)
            overdue.push_back(r.get());
    }
    // Oldest first, each said before it ends: the last end saves.
    std::sort(overdue.begin(), overdue.end(),
              [](const WaitRecord* a, const WaitRecord* b) { return a->serial < b->serial; });
    for (WaitRecord* r : overdue) {
        const str most = r->mostMs == kUnstatedWait
                             ? str::Format("whose time its owner does not state (%.0f s allowed)",
                                           double(kUnstatedWaitMs) / 1000.0)
                             : str::Format("which takes at most %.1f s", double(r->mostMs) / 1000.0);
        const str line = str::Format(
            "%s: %s%sa wait for %s, %s, was still open after %.1f s of play and %d frames past its time; it "
            "is ended and the place takes clicks again",
            locationFile.CStr(), r->event.IsEmpty() ? "" : "events.",
            r->event.IsEmpty() ? "" : (RepeatedLines::Shown(r->event) + " began ").CStr(),
            RepeatedLines::Shown(r->what).CStr(), most.CStr(), double(r->playedMs) / 1000.0, r->framesPast);
        repeatedLines.Say("waits that outlived what they waited for", line,
                          std::string((r->event + "|" + r->what).CStr()));
        EndWait(*r, true);
    }
}

void Gameplay::GameplayStartAnimation() {
    EnterCallbackWait("a window script's animation (GameplayStartAnimation)", kUnstatedWait,
                      WaitRecord::kTheScript);
    SetCursorDefault();
}

void Gameplay::GameplayEndAnimation() {
    if (locationFinished) return;
    // Another wait is its owner's to end: taken here, the location would
    // play on while that one still runs.
    WaitRecord* record = OldestOpenWait(WaitRecord::kTheScript, false);
    if (!record && TakeOwedReport(WaitRecord::kTheScript)) return;
    if (!record) {
        repeatedLines.Say(
            "calls out of turn",
            "GameplayEndAnimation: no wait begun by GameplayStartAnimation is open; nothing ends");
        return;
    }
    EndWait(*record, false);
}

void Gameplay::CheckGroupEvent(const str& group) {
    for (const auto& scene : scenes)
        for (GameplayArea* area : scene->GetAreas())
            if (area->GetGroupId() == group && !area->HasFlag(GameplayEntity::kComplete) &&
                !area->IsHoldingCorrectInventory())
                return;
    const auto it = groupEvents.find(group);
    if (it == groupEvents.end() || it->second.IsEmpty()) {
        ReportError(str::Format("Cannot find event for group '%s'", group.CStr()), "gameplay", 2648, false);
        return;
    }
    const str event = it->second;
    RunEvent(event, "groupevents." + group);
}

void Gameplay::OnAreaCompleted() {
    str group;
    if (lastClickedArea) {
        group = lastClickedArea->GetGroupId();
        lastClickedArea = nullptr;
    }
    if (!group.IsEmpty()) CheckGroupEvent(group);
    ReportCallback();
    if (stateWord != kConversation && hud) hud->SetEnabled(true);
}

void Gameplay::OnShownComplete() {
    ReportCallback();
    if (stateWord != kConversation && hud) hud->SetEnabled(true);
}

// --- conversations -------------------------------------------------------------

void Gameplay::ShowConversation(str name) {
    auto conversation = GetConversationController();
    if (!conversation) return;
    // Said as the place was built: not said again each time it is asked for.
    if (!conversation->FindConversation(name) && WasSaidWhenBuilt("conversation:" + name)) return;
    conversation->AddToLog(name);
    if (!CanShowConversation()) return;
    // Over a box the line would take the screen from its button, and over
    // the open log the log's state, whose close gives the scene back: it
    // waits as the pending conversation and floats once they have closed.
    if (conversation->IsBoxOnShow() || conversation->IsLogOnShow()) {
        pendingConversation = name;
        return;
    }
    conversation->ShowConversation(name);
}

void Gameplay::OnConversationClosed() {
    if (stateWord == kConversation) ReturnToWhatShows();
    if (hud && stateWord != kConversation) hud->SetEnabled(true);
}

void Gameplay::CloseShownConversation() {
    auto conversation = GetConversationController();
    if (!conversation) return;
    // Only for a box that can be shown: an unknown name leaves the screen as it is.
    if (!conversation->FindConversation(pendingInfo.name)) return;
    if (conversation->GetState() == ConversationController::kInfoBox)
        conversation->GetBox().Close();
    else if (conversation->GetState() == ConversationController::kFloating)
        conversation->GetFloatingText().DismissSilently();
}

void Gameplay::ShowInfoConversation(str text, str areaName) {
    str sceneName;
    GameplayArea* area = FindArea(areaName, sceneName);
    if (!area) {
        if (!WasSaidWhenBuilt("infobox:" + areaName))
            repeatedLines.Say(
                "names that name nothing",
                str::Format("Cannot find area '%s' for the info box", RepeatedLines::Shown(areaName).CStr()),
                std::string(), [](const str& line) { ReportError(line, "gameplay", 0, false); });
        return;
    }
    const TVec2 centre = area->GetCenter();
    // Used click events over "numberofeventsneededtosolve" (over 1 below 2).
    const int32_t needed = area->GetEventsNeededToSolve();
    const float progress = float(area->CountUsedEvents()) / float(needed < 2 ? 1 : needed);
    str sentence;
    if (goalText) {
        std::vector<std::shared_ptr<GameplayInventory>> strip;
        if (hud)
            for (GameplayInventory* inventory : hud->GetStrip())
                for (const auto& owned : inventoryList)
                    if (owned.get() == inventory) strip.push_back(owned);
        std::vector<zvlib::JournalEntry> journal;
        for (const auto& e : journalEntries) journal.push_back({e.area, e.item, e.string});
        // The scene owns the area; the composer only reads it.
        const std::shared_ptr<GameplayArea> viewed(std::shared_ptr<GameplayArea>(), area);
        goalText->ComposeForArea(strip, str(), sentence, viewed, journal);
    }
    if (area->GetClickSound() != 0) area->PlayClickSound();
    pendingInfo.Reset();
    pendingInfo.name = text;
    pendingInfo.targetX = boxDialogX;
    pendingInfo.targetY = boxDialogY;
    pendingInfo.originX = int32_t(centre.x);
    pendingInfo.originY = int32_t(centre.y);
    pendingInfo.progress = progress;
    pendingInfo.goalText = sentence;
    pendingInfo.showProgress = true;
    if (auto conversation = GetConversationController()) {
        const int32_t s = conversation->GetState();
        if (s == ConversationController::kFloating || s == ConversationController::kInfoBox)
            CloseShownConversation();
    }
    ShowPendingInfoConversation(true);
}

void Gameplay::FirstFireDialog(str dialog, bool interrupt) {
    pendingInfo.Reset();
    pendingInfo.name = dialog;
    pendingInfo.targetX = pendingInfo.originX = boxDialogX;
    pendingInfo.targetY = pendingInfo.originY = boxDialogY;
    pendingInfo.showProgress = false;
    pendingInfo.showAvatars = true;
    pendingInfo.addToLog = true;
    if (interrupt)
        if (auto conversation = GetConversationController())
            if (conversation->GetState() == ConversationController::kFloating) CloseShownConversation();
    ShowPendingInfoConversation(true);
}

void Gameplay::ShowPendingInfoConversation(bool force) {
    if (!pendingInfo.IsSet()) return;
    auto conversation = GetConversationController();
    if (!conversation) return;
    if (!force && conversation->GetState() != ConversationController::kIdle) return;
    // An info box replaces an info box; a box of the game's own keeps the
    // screen until its button closes it, and this one waits for the idle
    // controller.
    if (conversation->IsBoxOnShow() && conversation->GetState() != ConversationController::kInfoBox) return;
    const ConversationController::ShowInfoParam param = pendingInfo;
    pendingInfo.Reset();
    // Said as the place was built: not said again each time it is asked for.
    if (!conversation->FindConversation(param.name) && WasSaidWhenBuilt("conversation:" + param.name)) return;
    // A box that cannot open (reported by the controller) would leave the
    // location waiting for a close that never comes.
    if (!conversation->ShowInfoConversation(param)) return;
    stateWord = kConversation;
    if (hud) hud->SetEnabled(false);
}

// --- the end of the location -------------------------------------------------------

bool Gameplay::IsLocationFinished() {
    if (!locationComplete) return false;
    auto conversation = GetConversationController();
    return !conversation || conversation->GetState() == ConversationController::kIdle;
}

void Gameplay::FinishLocation() {
    locationComplete = true;
    // The play step asks again every frame until the game closes the window.
    if (locationFinished) return;
    // The stream holds the end as it is told, before the other scenes go.
    if (outstandingCallbacks == 0) WriteStateStream();
    locationFinished = true;
    KeptPress::DropEverywhere("the place was completed");
    scenes.erase(
        std::remove_if(scenes.begin(), scenes.end(),
                       [&](const std::shared_ptr<GameplayScene>& s) { return s.get() != currentScene; }),
        scenes.end());
    // The waits end with the location: those of the scenes that went would
    // never be answered.
    for (const auto& r : waitRecords)
        if (r->state == WaitRecord::kOpen) r->state = WaitRecord::kSetAside;
    outstandingCallbacks = 0;
    LeaveCallbackWait();
    // Nothing may point into the scenes that went.
    auto gone = [&](const GameplayLayer* layer) {
        return !currentScene || std::find(currentScene->GetLayers().begin(), currentScene->GetLayers().end(),
                                          layer) == currentScene->GetLayers().end();
    };
    deferredChains.erase(std::remove_if(deferredChains.begin(), deferredChains.end(),
                                        [&](const AnimationChain* c) { return gone(c->layer); }),
                         deferredChains.end());
    animationChains.remove_if([&](const std::unique_ptr<AnimationChain>& c) { return gone(c->layer); });
    if (currentScene) {
        const auto& areas = currentScene->GetAreas();
        if (lastClickedArea && std::find(areas.begin(), areas.end(), lastClickedArea) == areas.end())
            lastClickedArea = nullptr;
        const auto& items = currentScene->GetItems();
        if (hintedItem && std::find(items.begin(), items.end(), hintedItem) == items.end())
            hintedItem = nullptr;
    } else {
        lastClickedArea = nullptr;
        hintedItem = nullptr;
    }
    RunMainScript("LocationComplete();");
    if (playlist) playlist->FadeOut();
}

}  // namespace zvlib
