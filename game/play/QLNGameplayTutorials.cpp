// The play screen's tutorials: which pop-up is due each frame and the one
// action each waits for in state 3.

#include "core/foundation/TRect.h"
#include "core/script/windows/TButton.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNMagicInventory.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "game/screens/QLNGameplayTutorial.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using namespace VO50;

namespace {

// The first location's tutorials, in the order they are considered.
const char* const kFirstLocationTutorials[] = {
    "tutorial_portal",     "tutorial_openjournal", "tutorial_item",      "tutorial_hint",
    "tutorial_hintselect", "tutorial_itemtwo",     "tutorial_inventory", "tutorial_solve"};

// Gives null both for a missing controller and for one of another class, so callers test this one
// result for both cases.
QLNGameplayTutorialController* GameController(zvlib::GameplayTutorialController* controller) {
    return dynamic_cast<QLNGameplayTutorialController*>(controller);
}

int TutorialDifficulty() {
    zvlib::Settings* settings = zvlib::Settings::Instance();
    return settings ? settings->GetDifficulty() : 1;
}

// The pointer that Settings keeps lies in the window's screen rectangle.
bool PointerIn(TWindow* window) {
    const zvlib::Settings* settings = zvlib::Settings::Instance();
    return window && settings && window->ScreenRect().Contains(settings->mouseX, settings->mouseY);
}

}  // namespace

bool QLNGameplay::IsTutorialNew(const str& name) const {
    const QLNPlayerData* player = QLNPlayerData::Instance();
    // Without a player there is no record to mark, so no tutorial counts as new and none comes
    // due.
    if (!player) return false;
    const QLNGameplayTutorialController* controller = GameController(tutorials.get());
    const int index = controller ? controller->GetTutorialIndex(name) : -1;
    return (player->record.tutorialsShown & TutorialBit(index)) == 0;
}

void QLNGameplay::MarkTutorialShown(const str& name) {
    QLNPlayerData* player = QLNPlayerData::Instance();
    if (!player) return;
    const QLNGameplayTutorialController* controller = GameController(tutorials.get());
    player->record.tutorialsShown |= TutorialBit(controller ? controller->GetTutorialIndex(name) : -1);
}

void QLNGameplay::ForgetTutorialShown(const str& name) {
    QLNPlayerData* player = QLNPlayerData::Instance();
    if (!player) return;
    const QLNGameplayTutorialController* controller = GameController(tutorials.get());
    // Clearing the bit makes IsTutorialNew true again, so the tutorial can come due once more.
    player->record.tutorialsShown &= ~TutorialBit(controller ? controller->GetTutorialIndex(name) : -1);
}

// --- which tutorial is due ----------------------------------------------------

void QLNGameplay::UpdateTutorials() {
    UpdateCrystalCavernHold();
    // A call starts at most one pop-up. State 3 means that one is already up and OnTutorialInput
    // is waiting for its action, so nothing else may come due until that state is left. Further
    // down, the first location's list is tried first; when the conditions of its candidate do not
    // hold, control falls through to the magic tutorials.
    if (stateWord == kConversation || stateWord == kTransition || stateWord == 3 || stateWord == kWaiting)
        return;
    if (stateWord == 11) {
        SetCursorDefaultBusy();
        return;
    }
    QLNGameplayTutorialController* controller = GameController(tutorials.get());
    const QLNPlayerData* player = QLNPlayerData::Instance();
    if (!controller || !player) return;
    const str scene = currentScene ? currentScene->GetName() : str();
    // Showing a pop-up and entering state 3 belong together: the state is what stops the next
    // frame from choosing again.
    auto show = [&](const char* name) {
        controller->Show(name, TVec2(0.0f, 0.0f));
        stateWord = 3;
    };
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    // The library's keep-tutorials flag: set while a step that waits for
    // the player shows, so that leaving keeps it marked.
    bool& keepTutorialsOnExit = itemArrived;

    if (player->record.currentLocation == 0 && TutorialDifficulty() == 1) {
        // What the story queued runs first (a scene's opening event, an
        // event to follow): a pop-up shown now would hold it back for as
        // long as pop-ups follow one another, and the steps they teach may
        // need what it does (the cavern's items, its conversation).
        if (stateWord == kPlay &&
            (!pendingEvent.IsEmpty() || (currentScene && currentScene->HasQueuedEvents())))
            return;
        // This has to come before a candidate is chosen. The "tutorial_solve" branch below asks
        // for something in hand, so with the hand empty it could not bring the step back. The test
        // on the current name limits this to a pop-up that was already shown and whose step is not
        // yet marked.
        if (!heldInventory && controller->GetCurrentName() == "tutorial_solve" &&
            IsTutorialNew("tutorial_solve")) {
            // The spire was dropped before it was set on the plinth.
            if (stateWord == kPlay) stateWord = 3;
            EquipInventory("amberspire");
            return;
        }
        // The first unmarked name in table order is the sole candidate, and later ones wait for it
        // even if their own conditions hold. With the portal and journal steps marked, for
        // example, "tutorial_item" is considered and "tutorial_hint" is not until the item step is
        // marked too.
        const char* candidate = nullptr;
        for (const char* name : kFirstLocationTutorials)
            if (IsTutorialNew(name)) {
                candidate = name;
                break;
            }
        const str c(candidate ? candidate : "");
        // A step that can no longer be taken (its half found, its plinth
        // set: a place saved by an older version) is done: its pop-up would
        // take every press.
        if (candidate && (stateWord == kPlay || (stateWord == kHintShown && c == "tutorial_itemtwo")) &&
            !IsTutorialStepThere(c)) {
            // Marking is enough to move on: the next frame's search starts at the name after this
            // one. A run of steps that are already done is thus cleared one per frame, with no
            // pop-up shown.
            MarkTutorialShown(c);
            return;
        }
        auto conversationShowing = [&] {
            auto conversation = GetConversationController();
            const int s = conversation ? conversation->GetState() : 0;
            return s == zvlib::ConversationController::kFloating ||
                   s == zvlib::ConversationController::kInfoBox;
        };
        if (c == "tutorial_portal") {
            if (stateWord == kPlay && !conversationShowing() && !pendingInfo.IsSet()) {
                if (scene == "greengrotto") {
                    SetCursorDefault();
                    show(candidate);
                } else if (scene == "crystalcavern") {
                    // Came in some other way: nothing left to teach here.
                    MarkTutorialShown(c);
                }
                // Returning even when neither scene matched keeps the magic tutorials from
                // starting while the portal step is still open and the place is in play.
                return;
            }
        } else if (c == "tutorial_openjournal") {
            if (stateWord == kPlay && scene == "crystalcavern") {
                SetCursorDefault();
                keepTutorialsOnExit = true;
                // The step asks for a press on the journal button, so the button is unlocked and
                // enabled before the pop-up appears. Without this the player would be told to
                // press something that does not answer.
                if (gameHud) {
                    gameHud->journalLocked = false;
                    if (zvlib::KTButton* book = gameHud->GetJournalButton()) book->Enable(true, true);
                }
                return show(candidate);
            }
        } else if (c == "tutorial_item") {
            if (stateWord == kPlay && scene == "crystalcavern") {
                show(candidate);
                SetCursorDefault();
                return;
            }
        } else if (c == "tutorial_hint") {
            if (stateWord == kPlay) {
                SetCursorDefault();
                keepTutorialsOnExit = true;
                return show(candidate);
            }
        } else if (c == "tutorial_hintselect") {
            // hudBusy is tested here as well as in OnTutorialInput, which ignores the pointer
            // while it is set; the pop-up therefore appears when a choice can be made.
            if (stateWord == kHintSelect && !hudBusy) {
                SetCursorHint();
                return show(candidate);
            }
        } else if (c == "tutorial_itemtwo") {
            if (stateWord == kHintShown) {
                // While this flag is set IsStateSettled is false, so the location is not saved as
                // a finished step between the hint and the finding of the second half.
                // OnTutorialInput clears it when the item is found.
                itemTwoShown = true;
                SetCursorDefault();
                return show(candidate);
            }
        } else if (c == "tutorial_inventory") {
            if (stateWord == kPlay && scene == "crystalpuzzle") {
                // With something already in hand the lesson is learned: the step is marked without
                // a pop-up, and "tutorial_solve" becomes the candidate on the next frame.
                if (heldInventory) {
                    MarkTutorialShown(c);
                    return;
                }
                SetCursorDefault();
                keepTutorialsOnExit = true;
                return show(candidate);
            }
        } else if (c == "tutorial_solve") {
            if (stateWord == kPlay && heldInventory && scene == "crystalpuzzle") {
                SetCursorPickup();
                keepTutorialsOnExit = true;
                return show(candidate);
            }
        }
    }

    // The magic tutorials, in every location.
    const bool earthOwned = (player->record.magicsOwned & 1u) != 0;
    // While this tutorial is new it returns whether or not it could be shown now, so the pick-up
    // and use steps wait until charging has been taught.
    if (earthOwned && IsTutorialNew("tutorial_chargemagic")) {
        if (stateWord == kPlay && !pendingInfo.IsSet() && pendingEvent.IsEmpty()) {
            SetCursorDefault();
            show("tutorial_chargemagic");
        }
        return;
    }
    // Bit 0 stands for earth in the charged mask as it does in magicsOwned. The two steps left
    // need the magic both owned and charged, and the one scene where it is used.
    if (!earthOwned || !gameHud || (gameHud->GetChargedMask() & 1u) == 0 || scene != "rockyoutcropping")
        return;
    if (IsTutorialNew("tutorial_pickupmagic")) {
        MarkTutorialShown("tutorial_chargemagic");
        // Something is already in hand, so picking up needs no lesson. The step is marked at once,
        // and the keep flag is dropped because no pop-up is waiting for the player.
        if (heldInventory) {
            keepTutorialsOnExit = false;
            MarkTutorialShown("tutorial_pickupmagic");
            return;
        }
        if (stateWord != kPlay) return;
        SetCursorDefault();
        keepTutorialsOnExit = true;
        show("tutorial_pickupmagic");
    } else if (IsTutorialNew("tutorial_usemagic") && stateWord == kPlay && !magics.empty() && heldInventory &&
               heldInventory == static_cast<zvlib::GameplayInventory*>(magics.front())) {
        // Reached only with the first magic in hand. Any other held inventory leaves the step
        // unmarked, to be tried again on a later frame.
        SetCursorPickup();
        show("tutorial_usemagic");
    }
}

// Tells whether the thing a step acts on can still be acted on. An item or area that is not found
// counts the same as one already complete: once "amberspire_2" is complete, "tutorial_itemtwo"
// gives false. UpdateTutorials then marks the step unseen, and OnTutorialInput closes its pop-up
// if it is up. The scene name that the searches fill in is not used here.
bool QLNGameplay::IsTutorialStepThere(const str& name) {
    str sceneName;
    auto item = [&](const char* itemName) {
        const zvlib::GameplayItem* i = FindItem(itemName, sceneName);
        return i && !i->HasFlag(zvlib::GameplayEntity::kComplete);
    };
    auto area = [&](const char* areaName) {
        const zvlib::GameplayArea* a = FindArea(areaName, sceneName);
        return a && !a->HasFlag(zvlib::GameplayEntity::kComplete);
    };
    if (name == "tutorial_portal") return area("cavernenter");
    if (name == "tutorial_item") return item("amberspire_1");
    if (name == "tutorial_itemtwo") return item("amberspire_2");
    if (name == "tutorial_hint") return HasHintableInventory();
    if (name == "tutorial_inventory") return hud && (heldInventory || !hud->GetStrip().empty());
    if (name == "tutorial_solve") return area("plinth");
    if (name == "tutorial_pickupmagic" || name == "tutorial_usemagic") return area("brokenpath");
    // Names without a test of their own count as possible, so a new tutorial is not skipped for
    // want of a line here.
    return true;
}

// --- the action a tutorial waits for -------------------------------------------

void QLNGameplay::CompleteTutorial() {
    QLNGameplayTutorialController* controller = GameController(tutorials.get());
    if (!controller) return;
    // The name is read and marked before Hide, while the pop-up is still the current one.
    // stateWord is left alone here, so a caller whose next action needs another state calls
    // ReturnToWhatShows itself.
    MarkTutorialShown(controller->GetCurrentName());
    controller->Hide(nullptr, false);
}

void QLNGameplay::CompleteTutorialAndWait() {
    QLNGameplayTutorialController* controller = GameController(tutorials.get());
    if (!controller) return;
    MarkTutorialShown(controller->GetCurrentName());
    // The wait is begun before Hide because Hide must be given the record that will end it. The
    // name is likewise read while the tutorial is still current.
    const zvlib::GameplayCallback* done =
        BeginCallbackWait(str::Format("the tutorial '%s' going", controller->GetCurrentName().CStr()));
    controller->Hide(done, false);
    // A pop-up whose description was refused never hides, so it never
    // reports: the wait ends here instead of holding state 6 for good.
    if (const zvlib::GameplayTutorial* current = controller->GetCurrent(); !current || !current->IsValid())
        if (done) done->Fire(0);
}

// Unlike CompleteTutorialAndWait this marks nothing, so the tutorial stays as new or as shown as
// it was. The wait begins even without a controller; the last test then fires the record at once,
// since no pop-up will ever report.
void QLNGameplay::HideTutorialAndWait() {
    QLNGameplayTutorialController* controller = GameController(tutorials.get());
    const zvlib::GameplayCallback* done = BeginCallbackWait(
        str::Format("the tutorial '%s' going", controller ? controller->GetCurrentName().CStr() : ""));
    if (controller) controller->Hide(done, true);
    const zvlib::GameplayTutorial* current = controller ? controller->GetCurrent() : nullptr;
    if ((!current || !current->IsValid()) && done) done->Fire(0);
}

void QLNGameplay::TutorialOpenJournal(int tab, uint8_t page) {
    OpenJournal(tab, page);
}

void QLNGameplay::TutorialHoverInventory(zvlib::GameplayInventory* inventory, str& rolloverText) {
    // The glow is tested before the hover is requested, so that the sound marks the pointer's
    // arrival and is not repeated while the glow is up.
    if (!inventory->IsGlowRaised()) PlayHandle(soundInventoryHover);
    inventory->RequestHover();
    rolloverText = inventory->GetActualName();
}

void QLNGameplay::TutorialUseOnArea(const char* areaName, str& rolloverText, bool keepAfterUse) {
    str sceneName;
    zvlib::GameplayArea* area = FindArea(areaName, sceneName);
    if (!area) {
        SetCursorPickup();
        return;
    }
    // What counts is the held inventory overlapping the area, not the bare pointer. An empty hand
    // is treated like a miss: the highlight goes and the step keeps waiting.
    if (heldInventory && area->OverlapsInventory(*heldInventory)) {
        if (clickPending) {
            area->HideHilite(true);
            UseInventoryOnArea(heldInventory, area);
            lastClickedArea = area;
            SetCursorDefault();
            CompleteTutorial();
            // Set last, after the use and the completion, so the caller's choice is the value that
            // stands: false for the plinth, true for the broken path.
            itemArrived = keepAfterUse;
        } else {
            area->StartRollover();
            rolloverText = area->GetActualName();
            SetCursorPickup();
        }
    } else {
        area->HideHilite(true);
        SetCursorPickup();
    }
}

bool QLNGameplay::IsSettling() {
    if (Gameplay::IsSettling()) return true;
    QLNGameplayTutorialController* controller = GameController(tutorials.get());
    // Matches the test in OnTutorialInput, which ignores input while the controller is busy: for
    // that time the screen reports itself as still settling.
    return stateWord == 3 && controller && controller->IsBusy();
}

void QLNGameplay::OnTutorialInput(const TVec2& point, str& rolloverText) {
    QLNGameplayTutorialController* controller = GameController(tutorials.get());
    if (!controller) return;
    const str name = controller->GetCurrentName();
    // Input during the controller's own animation is dropped, so a press cannot complete a pop-up
    // that is still coming or going. The tests that follow run in order: a line being read, then a
    // step that is gone, then the one action that belongs to the current name.
    if (name.IsEmpty() || controller->IsBusy()) return;
    if (auto conversation = GetConversationController()) {
        const int s = conversation->GetState();
        // The action waits while the player reads the line: the pointer
        // promises no click meanwhile.
        if (s == zvlib::ConversationController::kFloating || s == zvlib::ConversationController::kInfoBox) {
            SetCursorDefault();
            return;
        }
    }
    // Its step gone from under it: the pop-up is done and the place plays.
    if (!IsTutorialStepThere(name)) {
        CompleteTutorial();
        // The state is restored only if it is still the tutorial's own; a state set by something
        // else in the meantime is left as it is.
        if (stateWord == 3) ReturnToWhatShows();
        return;
    }
    const bool click = clickPending;
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    bool& keepTutorialsOnExit = itemArrived;
    str sceneName;

    if (name == "tutorial_item") {
        // The item is looked up only on a click, so hovering gives no sign. A press anywhere else
        // changes nothing and the pop-up stays.
        zvlib::GameplayItem* item = click ? FindItem("amberspire_1", sceneName) : nullptr;
        if (item && item->HitTest(TDrawSpec(), point)) {
            ItemFound(item);
            CompleteTutorial();
            keepTutorialsOnExit = false;
        }
    } else if (name == "tutorial_hint") {
        if (!gameHud) return;
        const bool over = gameHud->HintButtonHitTest(point, click);
        // The hand over the meter while a press there gives the hint, read
        // every frame: the meter fills and the pointer leaves it under the
        // pop-up.
        const bool ready = over && IsHintReady();
        // hintHovered still holds the previous frame's answer, so the sound plays on the change
        // from not ready to ready and not on each frame after it.
        if (ready && !hintHovered) PlayHandle(int32_t(soundHintHover));
        hintHovered = ready;
        if (ready)
            SetCursorPointer();
        else
            SetCursorDefault();
        if (over && gameHud->hintClicked) {
            // The click is consumed before the test for something to hint at, so a press that
            // cannot start a hint is not acted on in a later frame.
            gameHud->hintClicked = false;
            if (HasHintableInventory()) {
                BeginHint();
                SetCursorHint();
                CompleteTutorial();
                keepTutorialsOnExit = false;
            }
        }
    } else if (name == "tutorial_hintselect") {
        if (hudBusy) return;
        zvlib::GameplayInventory* choice = hud ? hud->GetInventoryAt(point) : nullptr;
        if (!choice) return;
        if (click) {
            hintTarget = GetTooltipAnchor();
            HintInventory(choice, true);
            CompleteTutorial();
        } else {
            TutorialHoverInventory(choice, rolloverText);
        }
    } else if (name == "tutorial_itemtwo") {
        zvlib::GameplayItem* item = click ? FindItem("amberspire_2", sceneName) : nullptr;
        if (item && item->HitTest(TDrawSpec(), point)) {
            // This flag and hintedItem below each keep IsStateSettled false. Both must be cleared
            // once the item is found, or the location would go on counting as unsettled and the
            // step would not be saved.
            itemTwoShown = false;
            ItemFound(item);
            ReturnToWhatShows();
            item->SetFlags(uint8_t(item->GetFlags() & ~zvlib::GameplayEntity::kHighlighted));
            hintedItem = nullptr;
            SetParticlesActive(kHintShowParticles, false);
            CompleteTutorial();
        }
    } else if (name == "tutorial_portal") {
        zvlib::GameplayArea* area = FindArea("cavernenter", sceneName);
        if (!area) return;
        if (area->HitTest(point)) {
            if (click) {
                // The event is only queued here, along with words that say where it was written.
                // The pop-up then goes away under a callback wait instead of being hidden at once.
                SetPendingEvent(
                    area->GetEventFor("default"),
                    str::Format("scene '%s', area 'cavernenter', events.default", sceneName.CStr()));
                SetCursorPointer();
                CompleteTutorialAndWait();
            } else {
                area->StartRollover();
                rolloverText = area->GetActualName();
                SetAreaCursor(area);
            }
        } else {
            area->HideHilite(true);
            SetCursorDefault();
        }
    } else if (name == "tutorial_inventory") {
        if (hudBusy) return;
        zvlib::GameplayInventory* choice = hud ? hud->GetInventoryAt(point) : nullptr;
        if (!choice) {
            SetCursorDefault();
        } else if (click) {
            // Equipping supplies what the next step needs: "tutorial_solve" comes due only with
            // something in hand.
            EquipInventory(choice->GetName());
            SetCursorPickup();
            CompleteTutorialAndWait();
            keepTutorialsOnExit = false;
        } else {
            TutorialHoverInventory(choice, rolloverText);
            SetCursorPointer();
        }
    } else if (name == "tutorial_solve") {
        TutorialUseOnArea("plinth", rolloverText, false);
    } else if (name == "tutorial_openjournal") {
        // The journal button's press arrives as a journal request in
        // state 3; it counts only while the pointer is still on the book.
        if (!journalDeferredFromHold) return;
        // The request is used up even when the pointer has left the book, so a stale press cannot
        // open the journal later when the pointer happens to return.
        journalDeferredFromHold = false;
        if (gameHud && PointerIn(gameHud->FindChild("book", -1))) {
            CompleteTutorial();
            // State 3 is left before the journal opens, so the journal starts from the state that
            // lies under the pop-up.
            ReturnToWhatShows();
            TutorialOpenJournal(GameplayJournal::kGoalsTab, kNoMagic);
        }
    } else if (name == "tutorial_chargemagic") {
        if (gameHud && gameHud->IsMouseOverStar()) {
            if (click) {
                // Here the pop-up is hidden first and the step marked last, by its literal name,
                // once the journal has been asked to open on the magic tab.
                controller->Hide(nullptr, false);
                ReturnToWhatShows();
                TutorialOpenJournal(GameplayJournal::kMagicTab, 0);
                SetCursorDefault();
                MarkTutorialShown("tutorial_chargemagic");
            } else {
                SetCursorPointer();
            }
        } else {
            SetCursorDefault();
        }
    } else if (name == "tutorial_pickupmagic") {
        if (!firstMagicPickupPending) return;
        // As with the journal request, the press is spent whether or not the pointer is still on
        // the button.
        firstMagicPickupPending = false;
        TWindow* button = gameHud ? gameHud->FindChild("magic_earth", -1) : nullptr;
        if (PointerIn(button)) {
            CompleteTutorial();
            ReturnToWhatShows();
            // Its action picks the magic up, now that the state is play.
            if (auto* press = WindowCast<TButton>(button)) press->Press();
            keepTutorialsOnExit = false;
        }
    } else if (name == "tutorial_usemagic") {
        TutorialUseOnArea("brokenpath", rolloverText, true);
    }
}

}  // namespace velmora
