// The play window's frame: the state machine, input, pause, missed clicks.

#include <algorithm>

#include "core/foundation/Log.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/foundation/TPoint.h"
#include "core/platform/TGameState.h"
#include "core/script/lua/TMessage.h"
#include "core/script/lua/TScriptWatch.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayAreaTooltip.h"
#include "lib/adventure/GameplayAudio.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplaySound.h"
#include "lib/adventure/GameplayToolTip.h"
#include "lib/adventure/GameplayTutorialController.h"
#include "lib/audio/PlaylistController.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_MovePath.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ModelPortal.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/ProgressBar.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/ToolTip.h"

namespace zvlib {

using namespace VO50;

void Gameplay::PlayHandle(int32_t handle) {
    if (handle == 0) return;
    if (GameplayAudio* audio = GetGameplayAudio()) audio->Play(uint32_t(handle));
}

bool Gameplay::IsSettling() {
    if (stateWord != kConversation) return false;
    const auto conversation = GetConversationController();
    return conversation && conversation->GetState() == ConversationController::kInfoBox &&
           conversation->GetBox().IsGoing();
}

bool Gameplay::IsOnGoingBox(const TPoint& p) const {
    const auto conversation = GetConversationController();
    if (!conversation || conversation->GetState() != ConversationController::kInfoBox) return false;
    const ConversationBox& box = conversation->GetBox();
    // Its panel rests where it stood while it fades; once faded, only the
    // frame shrinking away is drawn, and a press there is for the scene.
    if (!box.IsGoing() || !box.IsPanelDrawn()) return false;
    const TRect r = box.GetRestingScreenRect();
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool Gameplay::KeepPress(const TPoint& p, KeptFor why) {
    // What it was made on, as the play step would find it there; a click
    // of an earlier update was looked at as it was made. A press on nothing
    // goes nowhere: only one heard as a box goes is answered (a missed
    // click) once the box has gone, as it would be without the box.
    std::string what = clickWhat;
    const KeptPress::Target target = why == KeptFor::kClick ? clickTarget : PressTargetAt(p, what);
    if (why != KeptFor::kBox && target.part == kOnNothing) return false;
    if (keptPress.IsKept()) {
        // Behind a press kept for an answer, on the same scene, a press made
        // while the screen still shows the place at rest goes in its turn.
        // One kept as a box goes is the box's alone.
        if (why == KeptFor::kBox || keptForBox || keptPressScene != currentScene) return false;
        if (why == KeptFor::kClick) {
            // The click of an earlier update goes before the presses kept
            // since it was made; one made after it means it was released.
            const bool pressedSince = keptPress.Count() > keptBeforeClick;
            return keptPress.KeepAt(keptBeforeClick, p, target, what, pressedSince || releaseSincePress);
        }
        if (!keptPress.Keep(p, target, what)) return false;
        TakePress();
        if (TWindowManager* manager = TWindowManager::Instance()) manager->HoldBackMouseEvent();
        return true;
    }
    if (!keptPress.Keep(p, target, what)) return false;
    keptForBox = why == KeptFor::kBox;
    keptPressDue = false;
    keptPressScene = currentScene;
    keptPressSceneName = currentScene ? currentScene->GetName() : str();
    // A click of an earlier update reached this window as it was made,
    // and its release too when that came.
    keptPressAwaitsTree = false;
    keptPressUntaken = true;
    if (why == KeptFor::kClick) {
        if (releaseSincePress) keptPress.NoteRelease();
        return true;
    }
    // Its further deliveries through the window tree are this press.
    TakePress();
    if (why == KeptFor::kBox) {
        // As the box goes, what is in front of the place (a button of the
        // HUD) answers the press at once: only one that reaches this window
        // through the tree is handed on.
        keptPressAwaitsTree = true;
        keptPressUntaken = false;
        return true;
    }
    // For an answer under way, every window waits with the place: a button
    // of the HUD (an arrow of the strip, a gem) would answer before what
    // that answer changes. The press goes nowhere else now and is handed on
    // whole, with its release.
    if (TWindowManager* manager = TWindowManager::Instance()) manager->HoldBackMouseEvent();
    return true;
}

bool Gameplay::EarlierPressAnswered() {
    if (GetState() != kOpen || paused || clickPending || !pendingEvent.IsEmpty() || IsSettling() ||
        IsLocationFinished() || hintInventoryRequest)
        return false;
    if (currentScene && currentScene->HasQueuedEvents()) return false;
    return stateWord != kWaiting && stateWord != kTransition && stateWord != kStart &&
           stateWord != kLoading && stateWord != kFadingIn;
}

void Gameplay::HandOnKeptPress() {
    if (keptPress.IsKept() && !keptForBox && EarlierPressAnswered()) keptPressDue = true;
    if (!keptPressDue) return;
    keptPressDue = false;
    // Dropped as the update ends: the window closed or paused, another
    // scene shows.
    if (GetState() != kOpen || paused || keptPressScene != currentScene) return;
    // A press that a window in front of this one took as it was made has
    // been answered there (without a window manager none is in front).
    if (TWindowManager::Instance() && !keptPressUntaken) return keptPress.Drop();
    // A box the earlier answer opened lies over what they were made on.
    if (!keptForBox && stateWord == kConversation) return keptPress.DropAll("a box opened over the place");
    using Now = KeptPress::Now;
    // One press a step: the next waits for this one's answer.
    bool given = false;
    keptPress.HandOn(
        [&](const KeptPress::Press& kept, std::string& why) {
            if (given || (kept.target.part == kInStrip && hudBusy)) return Now::kBusy;
            // The press goes to what it was made on, still there and nothing
            // else in front of it, or nowhere.
            std::string now;
            const KeptPress::Target found = PressTargetAt(kept.at, now);
            if (found == kept.target) {
                const bool button = found.part == kOnButton;
                return button && static_cast<const KTButton*>(found.thing)->IsDisabled() ? Now::kBusy
                                                                                         : Now::kFree;
            }
            why = found.part == kOnNothing ? "nothing lies there now" : now + " lies there now";
            return Now::kGone;
        },
        [&](const KeptPress::Press& kept) {
            given = true;
            GiveKeptPress(kept);
            return true;
        });
}

void Gameplay::GiveKeptPress(const KeptPress::Press& kept) {
    // The screen is at rest, its scene in play again, what it was made on
    // found under it as then: the press goes there, as a press made now
    // would, and its release follows it to the same place.
    const TPoint at = kept.at;
    keptPressAt = at;
    keptPressHandedOn = true;
    inputAllowed = true;
    TWindowManager* manager = TWindowManager::Instance();
    if (!manager) {
        OnMouseDown(at);
        if (kept.released) {
            releasePending = true;
            releasePendingAt = at;
        }
        return;
    }
    TPlatformEvent event;
    event.type = kEventMouseDown;
    event.x = at.x;
    event.y = at.y;
    manager->RouteHeldBackMouseEvent(event);
    if (kept.released) {
        event.type = kEventMouseUp;
        manager->RouteHeldBackMouseEvent(event);
    }
}

KeptPress::Target Gameplay::PressTargetAt(const TPoint& p, std::string& what) {
    const TVec2 point(float(p.x), float(p.y));
    auto named = [&](const char* kind, const str& name) {
        what = str::Format("the %s '%s'", kind, name.CStr()).CStr();
    };
    // The window under it, where another than this window's own lies there
    // (a scroll, the journal), so that one that comes over it since is not
    // what takes the press.
    const TWindow* over = this;
    if (TModalWindow* modal = GetParentModal()) {
        TPoint at = p;
        modal->FromScreen(at);
        over = modal->FindWindowAt(at, -1);
    }
    // A button takes it before the place (an arrow of the strip, a gem),
    // once it answers again if it does not now (a box going).
    if (KTButton* button = ButtonAt(this, p, false)) {
        named("button", button->GetName());
        return {button, kOnButton, over};
    }
    if (currentScene) {
        // The scene's own thing (a puzzle's stone or wand).
        if (const int target = currentScene->TargetAt(point); target >= 0) {
            what =
                str::Format("the thing %d of the scene '%s'", target, currentScene->GetName().CStr()).CStr();
            return {currentScene, target, over};
        }
        const auto& areas = currentScene->GetAreas();
        if (heldInventory) {
            // Where the held object is let go: an area that takes it, or
            // back home.
            heldInventory->FollowTo(point);
            for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
                GameplayArea* area = *it;
                const bool relevant = area->HasEventFor(heldInventory->GetName()) ||
                                      area->CanHold(*heldInventory) ||
                                      area->GetHeldInventory() == heldInventory;
                if (!area->HasFlag(GameplayEntity::kActive) || !relevant ||
                    area->IsHoldingCorrectInventory() || !area->OverlapsInventory(*heldInventory))
                    continue;
                named("area", area->GetName());
                what += str::Format(", '%s' held", heldInventory->GetName().CStr()).CStr();
                return {area, kAreaForHeld, over};
            }
            named("place, to let go", heldInventory->GetName());
            return {heldInventory, kLetGo, over};
        }
        if (GameplayInventory* inventory = hud ? hud->GetInventoryAt(point) : nullptr) {
            named("object of the strip", inventory->GetName());
            return {inventory, kInStrip, over};
        }
        std::vector<GameplayInventory*> placed;
        currentScene->PlacedInventoryAt(point, placed);
        for (GameplayInventory* inventory : placed) {
            GameplayArea* holder = currentScene->FindAreaHolding(inventory);
            if (holder && holder->IsHoldingCorrectInventory()) continue;
            named("object", inventory->GetName());
            return {inventory, kPlaced, over};
        }
        for (GameplayItem* item : currentScene->GetItems()) {
            if (!item->HasFlag(GameplayEntity::kActive) || item->HasFlag(GameplayEntity::kComplete) ||
                !item->HitTest(TDrawSpec(), point))
                continue;
            named("item", item->GetName());
            return {item, kItem, over};
        }
        for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
            GameplayArea* area = *it;
            if (!area->HasFlag(GameplayEntity::kActive) || area->IsHoldingCorrectInventory() ||
                !area->HitTest(point))
                continue;
            named("area", area->GetName());
            return {area, kArea, over};
        }
    }
    if (hud && hud->HitTest(point)) {
        what = "the HUD";
        return {hud.Get(), kOnHud, over};
    }
    what = "nothing";
    return {this, kOnNothing, over};
}

bool Gameplay::Update() {
    // The pointer this update finds is the one chosen before a kept press
    // put the busy one up for the frame drawn.
    EndPressesTaken();
    // The presses of the frame gone by have all been routed.
    keptPressAwaitsTree = false;
    HandOnKeptPress();
    const bool pressHandedOn = keptPressHandedOn;
    keptPressHandedOn = false;
    // Nothing of this update is on the screen until the frame after it.
    keptPress.NoteUpdate();
    inputAllowed = true;
    if (releasePending) {
        // The scene lets its pressed hand go even when a quick click brought
        // the release in the frame of the press.
        releasePending = false;
        if (GetState() == kOpen && stateWord == kPlay && currentScene)
            currentScene->OnMouseUp(TVec2(float(releasePendingAt.x), float(releasePendingAt.y)));
    }
    if (hud.TakeLost()) {
        // Its strip, its log button and the conversation controller it held
        // went with it; nothing that waited for them will hear back.
        WriteLog(
            "The play window's HUD was destroyed; the location plays on without its strip and its "
            "conversations");
        hudBusy = false;
        if (stateWord == kHintSelect || stateWord == kConversation) ReturnToWhatShows();
    }
    if (stateWord == kStart) {
        // A dropped saved state leaves the window as built: start fresh.
        const bool restored = RestoreLocationState() && !savedStateDropped;
        const str name = currentScene ? currentScene->GetName() : str();
        SetCurrentScene(nullptr);
        if (!restored) {
            int total = 0;
            for (const auto& s : scenes) total += int(s->GetItems().size());
            if (hud) hud->SetProgressTotal(total);
            if (!pendingEvent.IsEmpty()) {
                const str event = pendingEvent, askedBy = pendingEventAskedBy;
                pendingEvent = str();
                RunEvent(event, askedBy);
            }
            if (hud) hud->AddNewInventory(false, nullptr);
        } else {
            OnLocationRestored();
        }
        ShowScene(name);
        // Frames are drawn again from here: the game's own loading cursor
        // takes over.
        EndBlockingLoad();
    } else if (stateWord == kLoading) {
        if (preloader.Progress() < 1.0f) {
            UpdateLoadingCursor();
        } else {
            if (currentScene) currentScene->LoadEntities();
            stateWord = kFadingIn;
            UpdateLoadingCursor();
        }
    } else if (stateWord == kFadingIn) {
        if (!currentScene || currentScene->PrepareStep()) {
            if (TransformManager* tweens = TransformManager::Instance()) {
                auto* step = new TM_Step();
                step->Add(new TM_Alpha(uint32_t(std::max(sceneTransitionTime, 0)), 0, 0.0f, 1.0f, 3));
                tweens->Add(fadeTransform.get(), step, nullptr,
                            new TM_CallBack{this, &Gameplay::OnFadeInDone});
            } else {
                fadeTransform->SetAlpha(0.0f);
            }
            if (currentScene) currentScene->OnShown();
            if (playlist && currentScene) playlist->SelectPlaylist(currentScene->GetPlaylistId());
            stateWord = kTransition;
            if (heldInventory)
                SetCursorPickup();
            else
                SetCursorDefaultBusy();
            if (!TransformManager::Instance()) FadeInFinished();
        } else {
            UpdateLoadingCursor();
        }
    } else if (GetState() != kOpen || paused) {
        clickDeferred = false;
        clickWaitFrames = 0;
        SetCursorDefaultBusy();
        clickPending = false;
        clickStepped = false;
    } else {
        const int32_t dt = DeltaTime::Instance() ? DeltaTime::Instance()->delta : 0;
        if (eventChainLinks > 0) eventChainMs += std::max(dt, 0);
        for (int32_t& age : recentMissedClicks) age += dt;
        recentMissedClicks.erase(
            std::remove_if(recentMissedClicks.begin(), recentMissedClicks.end(),
                           [&](int32_t age) { return age >= crazyClickTimeToRemoveClick; }),
            recentMissedClicks.end());
        for (const auto& sound : locationSounds) sound->Update(uint32_t(dt));
        RunDeferredAnimationChains();
        // The pictures held while the scenes were built come a few a frame
        // once the location plays.
        if (stateWord != kTransition) preloader.ReleaseHeld(kHeldPicturesPerFrame);
        str tooltip;
        str cursorName = cursorDefault;
        bool forceTooltip = false;
        GameplayInventory* hovered = nullptr;
        // While the strip shows the hint's choices or comes back from them,
        // an object arriving would join the choices and go with them: it
        // waits for the strip.
        if (hud && !hud->GetWaitingList().empty() && !hud->IsHintMode() && !hud->IsRestoring())
            hud->AddNewInventory(true, BeginCallbackWait("the strip taking in what has come"));
        if (currentScene) cursorName = currentScene->GetCursorName();
        const auto talk = GetConversationController();
        if (!pendingConversation.IsEmpty() && !(talk && (talk->IsBoxOnShow() || talk->IsLogOnShow()))) {
            const str name = pendingConversation;
            pendingConversation = str();
            ShowConversation(name);
        }
        OnFrame();
        // A click is read where it was pressed, not where the pointer has
        // gone since: in a long frame the hand has moved on before the
        // update that takes the press.
        const TVec2 point = pressHandedOn  ? TVec2(float(keptPressAt.x), float(keptPressAt.y))
                            : clickPending ? TVec2(float(clickAt.x), float(clickAt.y))
                                           : Pointer();
        // What is held is carried to the point before anything asks what it
        // is over: where the last frame left it is a whole frame behind a
        // quick hand's press.
        if (heldInventory) heldInventory->FollowTo(point);
        // The conversation's, the game's and the hint's steps take the click
        // they find, as the pointer's does.
        if (stateWord == kConversation || stateWord == 3 || stateWord == kHintSelect)
            clickStepped = clickStepped || clickPending;
        switch (stateWord) {
            case kPlay:
                PlayStep(point, tooltip, cursorName, forceTooltip, hovered);
                break;
            case kConversation:
                ConversationStep(point, tooltip, cursorName);
                // Nothing else picks the pointer here: one left from before
                // (the hand of the box's button) would promise a click.
                if (!heldInventory && !crazyClickMode) ShowCursorByName(cursorName);
                break;
            case 3:
                UpdateGameState(point, tooltip);
                break;
            case kHintSelect:
                UpdateHintSelect(point, tooltip);
                break;
            default:
                break;
        }
        for (const auto& scene : scenes)
            scene->Update(uint32_t(dt), scene.get() == currentScene, stateWord == kPlay);
        UpdateTooltips(hovered, forceTooltip, tooltip, point, tooltipColor);
        for (auto* effect :
             {&hintShowItem, &soundInventoryEquip, &soundInventoryHint, &itemClickHit, &itemMiss})
            if (*effect) (*effect)->Update(dt);
        if (tutorials) tutorials->Update();
        if (heldInventory && !heldInventory->CanBePlacedInHud() && heldInventory->GetHomeScene().IsEmpty())
            heldInventory->Update(uint32_t(dt));
        AddPlayTime(dt);
        // The log's button answers only where a press reaches the log.
        if (hud) hud->SetLogAnswers(stateWord == kPlay || stateWord == kConversation);
        if (auto conversation = GetConversationController()) {
            // A line floating while the scene is not drawn keeps its time
            // for when it can be read.
            conversation->HoldFloatingText(!IsSceneDrawn());
            conversation->Update(stateWord == kPlay || stateWord == kConversation, TDrawSpec());
        }
        portalCursors->PlayCurrent();
        clickDeferred = clickWaits && clickPending && ++clickWaitFrames <= kClickWaitFrames;
        clickWaits = false;
        if (!clickDeferred) {
            // A click the play step never got to: an earlier press's event
            // ran in its place and began a wait that no frame had shown when
            // the click was made on the place at rest. It goes once the wait
            // has ended, as the press made then would.
            if (clickPending && !clickStepped && stateWord == kWaiting && clickMadeAtRest)
                KeepPress(clickAt, KeptFor::kClick);
            clickPending = false;
            clickStepped = false;
            clickWaitFrames = 0;
        }
        // A conversation that has ended (its lines read out, its box or the
        // log closed) is a step of its own.
        if (const auto conversation = GetConversationController()) {
            const int32_t seen = conversation->GetState();
            if (seen != conversationStateSeen && seen == ConversationController::kIdle) savePending = true;
            conversationStateSeen = seen;
        }
        // The open log holds the scene, and what it waits for, still.
        if (!hudHiddenByConversation) BoundWaits(dt);
        if (savePending && IsStateSettled()) SaveState(false);
    }
    if (keptPress.IsKept()) {
        if (GetState() != kOpen)
            keptPress.DropAll("the play window closed");
        else if (paused)
            keptPress.DropAll("the game was paused");
        else if (keptPressScene != currentScene)
            keptPress.DropAll(str::Format("the scene '%s' was left", keptPressSceneName.CStr()).CStr());
        else if ((InBoundedWait() || keptPress.Age(uint32_t(std::max(
                                         DeltaTime::Instance() ? DeltaTime::Instance()->delta : 0, 0)))) &&
                 keptForBox && !IsSettling())
            keptPressDue = true;
    }
    return GameWindow::Update();
}

void Gameplay::PlayStep(const TVec2& point, str& tooltip, str& cursorName, bool& forceTooltip,
                        GameplayInventory*& hovered) {
    if (crazyClickMode || IsInputSuspended()) return;
    if (IsLocationFinished()) return FinishLocation();
    if (hintInventoryRequest) return HintInventory(inventoryToHint, hintInventoryArgument);
    // An event runs in this update instead of the pointer's step: a click
    // made meanwhile (a scene's arrival, a rollover's event, a long frame)
    // is the next update's.
    if (!pendingEvent.IsEmpty()) {
        const str event = pendingEvent, askedBy = pendingEventAskedBy;
        pendingEvent = str();
        clickWaits = clickPending;
        if (StopsEventChain(event, askedBy)) return;
        return RunEvent(event, askedBy);
    }
    if (currentScene && currentScene->HasQueuedEvents()) {
        clickWaits = clickPending;
        const str event = currentScene->PopQueuedEvent(), askedBy = "the queue of " + DescribeCurrentScene();
        if (StopsEventChain(event, askedBy)) return;
        return RunEvent(event, askedBy);
    }
    // The pointer's step: a chain of events has given the player a turn.
    eventChainLinks = 0;
    eventChainMs = 0;
    clickedEvent = false;
    // The pointer's step answers the click, whatever it finds under it.
    clickStepped = clickStepped || clickPending;
    HandlePointer(point, tooltip, cursorName, forceTooltip, hovered);
    // The event of a click runs in the update of its click, as the step's
    // one event: the next frame drawn shows its answer, however long the
    // frames (a step later, a frame of seconds showed nothing of it).
    if (!clickedEvent || pendingEvent.IsEmpty()) return;
    clickedEvent = false;
    const str event = pendingEvent, askedBy = pendingEventAskedBy;
    pendingEvent = str();
    if (StopsEventChain(event, askedBy)) return;
    RunEvent(event, askedBy);
}

bool Gameplay::StopsEventChain(const str& event, const str& askedBy) {
    // Each link of a chain is a short run that no run limit reaches, and the
    // pointer's step waits for the chain's end: a chain that goes on past
    // twice what a scene can queue, for longer than a run may, is stopped as
    // a run that never ends would be.
    ++eventChainLinks;
    const double limit = TScriptWatch::GetRunLimit();
    if (eventChainLinks <= kMostChainedEvents || limit <= 0.0 || double(eventChainMs) < limit * 1000.0)
        return false;
    const str scene = DescribeCurrentScene();
    WriteLog(
        str::Format("%s: events.%s, asked for by %s, failed in %s: %s: events asked for one another %d "
                    "times in a row over %.1f s of play, no click taken between them (the limit is %g s); "
                    "it does not run, what was asked for next is dropped, and the place goes on",
                    locationFile.CStr(), event.CStr(), askedBy.IsEmpty() ? "the location" : askedBy.CStr(),
                    scene.IsEmpty() ? "no scene" : scene.CStr(), TScriptWatch::kStoppedText, eventChainLinks,
                    double(eventChainMs) / 1000.0, limit));
    pendingEvent = str();
    if (currentScene) currentScene->ClearQueuedEvents();
    eventChainLinks = 0;
    eventChainMs = 0;
    return true;
}

void Gameplay::HandlePointer(const TVec2& point, str& tooltip, str& cursorName, bool& forceTooltip,
                             GameplayInventory*& hovered) {
    ShowPendingInfoConversation(false);
    // A box that opens now (a missed press's) takes this step as it takes
    // the next: the scene's hover is left as it stands under the box, as
    // under one an event opened.
    if (stateWord == kConversation) {
        ConversationStep(point, tooltip, cursorName);
        if (!heldInventory && !crazyClickMode) ShowCursorByName(cursorName);
        return;
    }
    bool handled = false;
    GameplayArea* hoveredArea = nullptr;
    bool tooltipShown = false;
    if (!heldInventory) {
        GameplayInventory* stripInventory = (!hudBusy && hud) ? hud->GetInventoryAt(point) : nullptr;
        if (stripInventory) {
            // Handled here, the step ends before the cursor by name: the
            // pointing hand is shown at once.
            handled = true;
            if (stripInventory->HitTestProgressBar(point)) {
                tooltip = stripInventory->GetProgressBarTooltip();
                SetCursorPointer();
            } else if (stripInventory->GetPartsCounted() < stripInventory->GetPartCount()) {
                // Not whole, it cannot be taken up: a press only brings its
                // tooltip of the parts found, and without one the pointer
                // promises nothing.
                hovered = stripInventory;
                if (inventoryTooltip)
                    SetCursorPointer();
                else
                    SetCursorDefault();
                forceTooltip = clickPending;
            } else if (clickPending) {
                EquipInventory(stripInventory->GetName());
                SetCursorPickup();
            } else {
                if (!stripInventory->IsGlowRaised()) PlayHandle(soundInventoryHover);
                stripInventory->RequestHover();
                tooltip = stripInventory->GetActualName();
                SetCursorPointer();
            }
        } else if (currentScene) {
            if (!hudBusy) {
                for (GameplayAreaTooltip* t : currentScene->GetAreaTooltips()) {
                    if (!t->HasFlag(GameplayEntity::kActive) ||
                        !t->GetMask().HitTest(int(point.x), int(point.y), t->GetSpec(), 255, -1))
                        continue;
                    cursorName = cursorPointer;
                    if (hoverTooltip || clickPending) {
                        tooltip = t->GetName();
                        forceTooltip = true;
                        tooltipShown = true;
                    }
                    break;
                }
                hoverTooltip = tooltipShown;
            }
            std::vector<GameplayInventory*> placed;
            currentScene->PlacedInventoryAt(point, placed);
            for (GameplayInventory* inventory : placed) {
                GameplayArea* holder = currentScene->FindAreaHolding(inventory);
                if (holder && holder->IsHoldingCorrectInventory()) continue;
                handled = true;
                if (clickPending) {
                    EquipInventory(inventory->GetName());
                    SetCursorPickup();
                } else {
                    if (!inventory->IsGlowRaised()) PlayHandle(soundInventoryHover);
                    inventory->RequestHover();
                    SetCursorPointer();
                }
                break;
            }
            // Items are looked for only by a press: the pointer passing over
            // one gives nothing away, and the area under it hovers as ever.
            if (!handled && clickPending && !itemFlying) {
                for (GameplayItem* item : currentScene->GetItems()) {
                    if (!item->HasFlag(GameplayEntity::kActive) || item->HasFlag(GameplayEntity::kComplete))
                        continue;
                    if (!item->HitTest(TDrawSpec(), point)) continue;
                    ItemFound(item);
                    handled = true;
                    break;
                }
            }
        }
    }
    const bool overHud = UpdateHudHover(handled, point, tooltip, cursorName, forceTooltip);
    if (currentScene) {
        const auto& areas = currentScene->GetAreas();
        for (auto it = areas.rbegin(); it != areas.rend() && !handled; ++it) {
            GameplayArea* area = *it;
            if (!area->HasFlag(GameplayEntity::kActive)) continue;
            if (heldInventory) {
                const bool relevant = area->HasEventFor(heldInventory->GetName()) ||
                                      area->CanHold(*heldInventory) ||
                                      area->GetHeldInventory() == heldInventory;
                if (!relevant || area->IsHoldingCorrectInventory()) continue;
                if (!area->OverlapsInventory(*heldInventory)) continue;
                if (clickPending) {
                    // Shows the busy cursor itself: with an inventory held the step ends
                    // before the cursor by name.
                    ClickAreaWithInventory(area);
                    return;
                }
                hoveredArea = area;
            } else {
                if (area->IsHoldingCorrectInventory() || !area->HitTest(point)) continue;
                if (clickPending) {
                    if (area->HasEventFor("default")) {
                        SetPendingEvent(area->GetEventFor("default"),
                                        str::Format("%s, area '%s', events.default",
                                                    DescribeCurrentScene().CStr(), area->GetName().CStr()));
                        lastClickedArea = area;
                        clickedEvent = true;
                        SetCursorDefault();
                    }
                    return;
                }
                if (!hoveredArea) hoveredArea = area;
                break;
            }
        }
        for (GameplayArea* area : areas)
            if (area != hoveredArea || overHud) area->HideHilite(false);
        if (hoveredArea && !overHud) {
            if (hoveredArea->StartRollover() && !heldInventory && !hoveredArea->IsRolloverFired()) {
                SetPendingEvent(hoveredArea->GetRolloverEvent(),
                                str::Format("%s, area '%s', rolloverevent", DescribeCurrentScene().CStr(),
                                            hoveredArea->GetName().CStr()));
                hoveredArea->SetRolloverFired(true);
                SaveState(false);
            }
            tooltip = hoveredArea->GetActualName();
            if (!heldInventory) {
                handled = true;
                SetAreaCursor(hoveredArea);
            }
        }
    }
    if (!heldInventory) {
        if (handled) return;
        SetCursorDefault();
    } else if (handled) {
        return;
    }
    if (clickPending) {
        if (heldInventory) {
            if (currentScene && heldInventory->GetHomeScene() == currentScene->GetName()) SetCursorDefault();
            DropHeldInventory(false);
            PlayHandle(soundInventoryUnequip);
            return;
        }
        if (hud && hud->HitTest(point)) {
            if (hud->HintButtonHitTest(point, true)) {
                if (HasHintableInventory()) {
                    hud->HintButtonPress();
                    BeginHint();
                    PlayHandle(soundInventoryHover);
                    return;
                }
                tooltip = tooltipHintNoValidTarget;
                forceTooltip = true;
            }
        } else if (!hoverTooltip && !overHud) {
            AddMissedClick();
            if (itemMiss) itemMiss->Start(nullptr);
            if (gameState) gameState->SetStateInt("++NumInvalidClicks", 1);
            recentMissedClicks.push_back(0);
            if (crazyClickCountToActivate > 0 &&
                int32_t(recentMissedClicks.size()) >= crazyClickCountToActivate)
                StartCrazyClick();
            return;
        }
    }
    if (currentScene && currentScene->IsShowAreasPending()) currentScene->ShowAreas();
    if (crazyClickMode || heldInventory) return;
    ShowCursorByName(cursorName);
}

void Gameplay::ShowCursorByName(const str& name) {
    if (!name.IsEmpty()) {
        if (name == cursorDefault) return SetCursorDefault();
        if (name == cursorPickup) return SetCursorPickup();
        if (name == cursorHint) return SetCursorHint();
        if (name == cursorPointer) return SetCursorPointer();
        if (name == cursorDefaultBusy) return SetCursorDefaultBusy();
    }
    // A scene's own pointer, or none: no kind of ours is shown now, so the
    // next kind asked for is shown again, not taken as already there.
    if (cursorKind == kCursorPortal) portalCursors->ResetState();
    cursorKind = kCursorNamed;
    SetOverlayFlags(!name.IsEmpty());
    if (!name.IsEmpty() && cursorOverlay) cursorOverlay->SetCurrent(name);
}

void Gameplay::SetOverlayFlags(bool on) {
    if (!cursorOverlay) return;
    cursorOverlay->overlayMode = on;
    const bool os = Settings::Instance() && Settings::Instance()->IsUsingOSCursor();
    cursorOverlay->active = on && !os;
}

// The info box's bar, where its last draw put it.
static bool HitTestInfoProgressBar(ConversationController& conversation, const TVec2& point) {
    const auto& bar = conversation.GetBox().progressBar;
    if (!bar || bar->hidden) return false;
    const TRect& r = bar->background;
    return float(r.left) <= point.x && point.x < float(r.right) && float(r.top) <= point.y &&
           point.y < float(r.bottom);
}

void Gameplay::ConversationStep(const TVec2& point, str& tooltip, str& cursorName) {
    auto conversation = GetConversationController();
    if (!conversation) {
        cursorName = cursorDefault;
        return;
    }
    if (conversation->GetState() == ConversationController::kInfoBox &&
        HitTestInfoProgressBar(*conversation, point)) {
        tooltip = tooltipAreaProgressBar;
        cursorName = cursorPointer;
    } else if (conversation->GetState() == ConversationController::kAnimating) {
        cursorName = cursorDefaultBusy;
    } else if (conversation->IsInLogArea(point) || conversation->IsOverSlider(point, TDrawSpec())) {
        cursorName = cursorPointer;
    } else {
        cursorName = cursorDefault;
    }
}

bool Gameplay::UpdateHudHover(bool handled, const TVec2& point, str& tooltip, str& cursorName,
                              bool& forceTooltip) {
    if (!hud) return false;
    if (!handled) {
        const bool bar = hud->HitTestProgressBar(point);
        if (bar || hud->HitTestInventoryProgressBars(point)) {
            tooltip = bar ? tooltipProgressBar : tooltipItemProgressBar;
            cursorName = cursorPointer;
            forceTooltip = clickPending;
            return true;
        }
    }
    // A button of the HUD (the log's, the strip's arrows) takes the click.
    if (FindButtonUnderPointer(hud.Get())) cursorName = cursorPointer;
    return hud->HitTest(point);
}

void Gameplay::UpdateTooltips(GameplayInventory* hovered, bool forceTooltip, const str& tooltip,
                              const TVec2& point, const TColor& colour) {
    if (stateWord == kHintSelect && !hudBusy) {
        if (hintTooltip)
            hintTooltip->Update(LookUpString(tooltipHintSelect),
                                TVec2(float(hintTooltipX), float(hintTooltipY)), colour, false);
        if (inventoryTooltip) inventoryTooltip->Hide(false);
        if (basicTooltip) basicTooltip->Hide(false);
        return;
    }
    if (hovered && inventoryTooltip) {
        std::vector<GameplayItem*> items;
        for (const auto& scene : scenes)
            for (GameplayItem* item : scene->GetItems())
                if (item->GetInventory() == hovered->GetName() && !item->HasFlag(GameplayEntity::kComplete))
                    items.push_back(item);
        inventoryTooltip->Update(TColor32::FromColor(colour).value, forceTooltip, hovered, items);
        if (basicTooltip) basicTooltip->Hide(false);
    } else {
        if (inventoryTooltip) inventoryTooltip->Hide(false);
        if (basicTooltip) {
            if (!tooltip.IsEmpty())
                basicTooltip->Update(LookUpString(tooltip), point, colour, forceTooltip);
            else
                basicTooltip->Hide(false);
        }
    }
    if (hintTooltip) hintTooltip->Hide(false);
}

bool Gameplay::RefusePress(const TPoint& p) {
    // The press just kept, handed on to this window by the window tree
    // after the mouse listeners: nothing in front of it took it.
    if (keptPressAwaitsTree) {
        keptPressUntaken = true;
        keptPressAwaitsTree = false;
        return false;
    }
    // A new press while the click of this frame waits for its update: made
    // on the place drawn at rest, it is taken once that click's answer (and
    // what follows from it) has ended.
    if (GetState() == kOpen && clickPending && (inputAllowed || releaseSincePress) && !crazyClickMode &&
        !paused && keptPress.ShownAtRest())
        KeepPress(p, KeptFor::kAnswer);
    return false;
}

bool Gameplay::OnMouseDown(const TPoint& p) {
    // A press after a release in the same frame (a long frame, a quick
    // hand) is a press of its own.
    if (GetState() != kOpen || clickPending || !(inputAllowed || releaseSincePress)) return RefusePress(p);
    keptPressAwaitsTree = false;
    if (stateWord == kWaiting) {
        // A wait that no frame has shown yet (it began with an earlier
        // press of this frame): the place drawn at rest takes the press once
        // the wait has ended. A wait drawn takes nothing.
        if (!crazyClickMode && !paused && keptPress.ShownAtRest()) KeepPress(p, KeptFor::kAnswer);
        return true;
    }
    TakePress();
    if (!crazyClickMode && !paused && IsSettling()) {
        // A press on the going box's panel is the box's (a second click on
        // its button): it is not the scene's once the box has gone.
        if (IsOnGoingBox(p)) return true;
        KeepPress(p, KeptFor::kBox);
        return true;
    }
    if (crazyClickMode) return true;
    // The skip button takes no press before its bar has filled, nor one on
    // its clear corners: handed on, the press would reach the scene under it.
    if (IsOnSkipButton(p)) return true;
    const TVec2 point(float(p.x), float(p.y));
    if (stateWord == kPlay || stateWord == kConversation) {
        auto conversation = GetConversationController();
        if (conversation && conversation->OnMouseDown(point, TDrawSpec())) {
            stateWord = kConversation;
            HideTooltips(false);
            // The open log covers the location; the press on the log button that
            // closes it must give the scene and the HUD back.
            if (!conversation->IsLogHidden()) {
                if (!hudHiddenByConversation) {
                    if (currentScene) currentScene->Pause(false);
                    if (hud) hud->Pause();
                    hudHiddenByConversation = true;
                }
            } else if (hudHiddenByConversation) {
                if (currentScene) currentScene->Resume(false);
                if (hud) hud->Resume();
                hudHiddenByConversation = false;
            }
            return true;
        }
    }
    if (stateWord == kPlay && currentScene && currentScene->OnMouseDown(point)) return true;
    if (stateWord == kPlay || stateWord == 3 || stateWord == kHintSelect) {
        clickPending = true;
        keptBeforeClick = keptPress.Count();
        clickAt = p;
        clickMadeAtRest = keptPress.ShownAtRest();
        // Should a wait keep it from its step, it goes to what it was made on.
        if (clickMadeAtRest) clickTarget = PressTargetAt(p, clickWhat);
    }
    return false;
}

bool Gameplay::IsOnSkipButton(const TPoint& point) const {
    const KTButton* skip = currentScene ? currentScene->GetSkipButton() : nullptr;
    if (!skip || !skip->IsShownInTree()) return false;
    TRect r;
    skip->GetScreenRect(r);
    TPoint at = point;
    ToScreen(at);
    return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
}

bool Gameplay::OnMouseButton(const TPoint&, int code) {
    if (GetState() != kOpen || paused || stateWord != kConversation) return false;
    if (code != VO50::kButtonWheelForward && code != VO50::kButtonWheelBackward) return false;
    const auto conversation = GetConversationController();
    return conversation && conversation->OnMouseWheel(code == VO50::kButtonWheelForward);
}

bool Gameplay::OnInfoBoxKey(unsigned char key) {
    if (GetState() != kOpen || paused) return false;
    const auto conversation = GetConversationController();
    return conversation && conversation->OnKeyDown(int(static_cast<signed char>(key)));
}

bool Gameplay::OnMouseUp(const TPoint& p) {
    releaseSincePress = true;
    if (keptPress.IsKept() && !keptForBox && !keptPress.IsReleased()) {
        // The release of a press kept for an answer under way goes with it,
        // to nothing before it.
        keptPress.NoteRelease();
        if (TWindowManager* manager = TWindowManager::Instance()) manager->HoldBackMouseEvent();
        return false;
    }
    keptPress.NoteRelease();
    if (GetState() == kOpen && !inputAllowed) {
        releasePending = true;
        releasePendingAt = p;
    }
    if (GetState() != kOpen || !inputAllowed) return false;
    inputAllowed = false;
    if (stateWord != kPlay) return true;
    return currentScene ? currentScene->OnMouseUp(TVec2(float(p.x), float(p.y))) : false;
}

bool Gameplay::OnKeyDown(unsigned char key, int modifiers) {
    if (OnInfoBoxKey(key)) return true;
    if (!IsCheatMode() || GetState() != kOpen) return false;
    const int code = int(static_cast<signed char>(key));
    if (code == 13) {
        if (!locationComplete) FinishLocation();
        return true;
    }
    if (code == -122) {
        if (stateWord == 3) OnCheatSkip();
        itemArrived = true;
    }
    return currentScene ? currentScene->OnKeyDown(code, modifiers) : false;
}

bool Gameplay::OnMessage(TMessage* message) {
    if (!message) return false;
    if (message->GetType() == 1001) {
        if (!paused) RunMainScript("ShowPauseDialog();");
        return true;
    }
    if (message->GetType() == 1002) {
        if (paused) Pause();
        return true;
    }
    return false;
}

void Gameplay::PauseOrResumeAll(bool pause) {
    for (const auto& inventory : inventoryList) pause ? inventory->Pause() : inventory->Resume();
    for (const auto& scene : scenes) {
        const bool current = scene.get() == currentScene;
        pause ? scene->Pause(current) : scene->Resume(current);
    }
    for (const auto& sound : locationSounds) pause ? sound->Pause() : sound->Resume();
    paused = pause;
    if (hud) pause ? hud->Pause() : hud->Resume();
    if (auto conversation = GetConversationController())
        pause ? conversation->Pause() : conversation->Resume();
    if (TransformManager* tweens = TransformManager::Instance()) {
        for (TM_Transform* t : {static_cast<TM_Transform*>(fadeTransform.get()),
                                static_cast<TM_Transform*>(transitionTransform.get())})
            pause ? tweens->Pause(t) : tweens->Resume(t);
    }
    if (playlist) pause ? playlist->Pause() : playlist->Resume();
    auto effect = [&](const std::shared_ptr<SoundEffect>& e) {
        if (e) pause ? e->Pause() : e->Resume();
    };
    auto handle = [&](int32_t h) {
        GameplayAudio* audio = GetGameplayAudio();
        if (h == 0 || !audio) return;
        pause ? audio->Pause(uint32_t(h)) : audio->Resume(uint32_t(h));
    };
    effect(soundInventoryEquip);
    effect(soundInventoryHint);
    handle(soundInventoryAppear);
    handle(soundInventoryHover);
    handle(soundInventoryUnequip);
    effect(hintShowItem);
    handle(soundHint);
    effect(itemClickHit);
    effect(itemMiss);
}

void Gameplay::Pause() {
    // What the presses kept were made on is covered, by the play window's
    // own things or the board or a puzzle under it.
    KeptPress::DropEverywhere("the game was paused");
    SaveState(false);
    DropHeldInventory(true);
    PauseOrResumeAll(true);
    SetCursorDefault();
    if (TransformManager* tweens = TransformManager::Instance())
        if (crazyClickTransform) tweens->Pause(crazyClickTransform.get());
    if (tutorials) tutorials->Pause();
    if (crazyClickMode) SetOverlayFlags(true);
    if (TWindowManager* manager = TWindowManager::Instance()) manager->RemoveMouseListener(this);
}

void Gameplay::Resume() {
    PauseOrResumeAll(false);
    if (TransformManager* tweens = TransformManager::Instance())
        if (crazyClickTransform) tweens->Resume(crazyClickTransform.get());
    if (tutorials) tutorials->Resume();
    if (crazyClickMode) {
        SetOverlayFlags(false);
    } else if (stateWord == kPlay) {
        if (heldInventory)
            SetCursorPickup();
        else if (hud)
            hud->SetEnabled(true);
    }
    if (hudHiddenByConversation) {
        if (currentScene) currentScene->Pause(false);
        if (hud) hud->Pause();
    }
    if (TWindowManager* manager = TWindowManager::Instance()) manager->AddMouseListener(this);
}

void Gameplay::AddMissedClick() {
    auto mark = std::make_shared<MissedClick>();
    mark->position = Pointer();
    mark->transform = std::make_unique<TM_Transform2D>(&mark->spec);
    mark->transform->SetAlpha(0.0f);
    missedClicks.push_back(mark);
    if (TransformManager* tweens = TransformManager::Instance()) {
        auto* in = new TM_Step();
        in->Add(new TM_Alpha(uint32_t(std::max(missedFadeInTime, 0)), uint32_t(std::max(missedDelayIn, 0)),
                             missedFadeInAlpha, kCurrentValue, 3));
        auto* out = new TM_Step();
        out->Add(new TM_Alpha(uint32_t(std::max(missedFadeOutTime, 0)), uint32_t(std::max(missedDelayOut, 0)),
                              missedFadeOutAlpha, kCurrentValue, 3));
        const int id = tweens->Add(mark->transform.get(), in);
        tweens->Add(mark->transform.get(), out, nullptr, new TM_CallBack{this, &Gameplay::OnMissedClickDone});
        (void)id;
    }
}

void Gameplay::OnMissedClickDone(void* self, TM_Transform*, int) {
    auto* g = static_cast<Gameplay*>(self);
    if (!g->missedClicks.empty()) g->missedClicks.pop_front();
}

void Gameplay::StartCrazyClick() {
    if (!crazyClickOverlay) return;
    if (TransformManager* tweens = TransformManager::Instance()) {
        auto* step = new TM_Step();
        step->Add(new TM_MovePath(uint32_t(std::max(crazyClickPathDuration, 0)), crazyClickPath, TVec2(0, 0),
                                  false, 0, 3));
        tweens->Add(crazyClickTransform.get(), step, nullptr,
                    new TM_CallBack{this, &Gameplay::OnCrazyClickDone});
    }
    recentMissedClicks.clear();
    crazyClickMode = true;
    SetOverlayFlags(false);
    if (hud) {
        hud->SetEnabled(false);
        if (KTButton* pause = hud->GetPauseButton()) pause->Enable(false, true);
    }
    PlayHandle(crazyClickSound);
}

void Gameplay::OnCrazyClickDone(void* self, TM_Transform*, int) {
    static_cast<Gameplay*>(self)->OnCrazyClickEnded();
}

void Gameplay::OnCrazyClickEnded() {
    crazyClickMode = false;
    SetOverlayFlags(true);
    if (hud) {
        hud->SetEnabled(true);
        if (KTButton* pause = hud->GetPauseButton()) pause->Enable(true, true);
    }
}

}  // namespace zvlib
