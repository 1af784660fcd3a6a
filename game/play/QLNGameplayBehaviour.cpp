// The play screen while a location is played: the game's states (3 a
// tutorial, 10 the journal, 11 the crystal-cavern hold) beside the
// library's, the frame's additions, the input taken before the library, the
// HUD's tooltips, the journal hand-off, a new magic's road from the dialog
// to the HUD, magic use, the hint flight, the end of the location and pause.

#include <algorithm>
#include <cmath>

#include "core/foundation/Log.h"
#include "core/foundation/TStringTable.h"
#include "core/platform/TPlatform.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TModalWindow.h"
#include "game/base/ConversationLogFile.h"
#include "game/base/MagicType.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalGoalsTab.h"
#include "game/journal/JournalMagicTab.h"
#include "game/journal/JournalMapTab.h"
#include "game/play/GameplayHint.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNGameplayInventory.h"
#include "game/play/QLNMagicInventory.h"
#include "game/play/QLNPlayMetrics.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayAudio.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplayToolTip.h"
#include "lib/adventure/GameplayTutorialController.h"
#include "lib/adventure/GoalText.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/ToolTip.h"

namespace velmora {

using namespace VO50;
using zvlib::ConversationController;
using zvlib::GameplayArea;
using zvlib::GameplayEntity;
using zvlib::GameplayInventory;
using zvlib::GameplayItem;
using zvlib::KTButton;
using zvlib::TM_Alpha;
using zvlib::TM_Move;
using zvlib::TM_Rotate;
using zvlib::TM_Step;
using zvlib::TransformManager;

namespace {

constexpr int kTutorialState = 3;
constexpr int kHoldState = 11;
// The flag word a dropped magic is left with, and the held-highlight bit.
constexpr uint8_t kDroppedMagicFlags = 128;
constexpr uint8_t kHighlightFlag = 1u << 3;

QLNPlayerData* Player() {
    return QLNPlayerData::Instance();
}

bool Owns(uint32_t magic) {
    return Player() && (Player()->record.magicsOwned & (1u << magic)) != 0;
}

int Difficulty() {
    zvlib::Settings* settings = zvlib::Settings::Instance();
    return settings ? settings->GetDifficulty() : 1;
}

// A conversation box (floating text or info box) is up.
bool ConversationShows(const std::shared_ptr<ConversationController>& c) {
    return c && (c->GetState() == ConversationController::kFloating ||
                 c->GetState() == ConversationController::kInfoBox);
}

bool ConversationBusy(const std::shared_ptr<ConversationController>& c) {
    return c && c->GetState() != ConversationController::kIdle;
}

// Whether a press at the screen point reaches one of the HUD's buttons and
// the button answers it, as the window tree hands the press on (the play
// window hears every press first, as a listener).
bool HudButtonAnswers(TWindow* hud, const TPoint& screen) {
    return zvlib::ButtonAt(hud, screen) != nullptr;
}

uint32_t Elapsed() {
    zvlib::DeltaTime* clock = zvlib::DeltaTime::Instance();
    return clock && clock->delta > 0 ? uint32_t(clock->delta) : 0;
}

void Advance(zvlib::ParticleSystem* p, uint32_t ms) {
    if (!p) return;
    if (const auto system = p->GetSystem()) system->Update(int(std::min<uint32_t>(ms, 0x7fffffff)));
}

void Place(zvlib::ParticleSystem* p, float x, float y) {
    if (!p) return;
    p->SetVectorComponent("dLocus", 0, x);
    p->SetVectorComponent("dLocus", 1, y);
}

TVec2 CentreOf(const TRect& r) {
    return TVec2(float(r.left + r.right) * 0.5f, float(r.top + r.bottom) * 0.5f);
}

}  // namespace

// --- set-up and teardown ---------------------------------------------------------

void QLNGameplay::InitBehaviour() {
    activationSprite = TSprite::Create(0);
    activationTransform = std::make_unique<zvlib::TM_Transform2D>(&activationSprite->spec);
    activationTransform->SetAlpha(0.0f);
    hintEmitter = std::make_unique<zvlib::TM_Transform2D>(&hintEmitterSpec);
    journalClosedContinuation = {this,
                                 [](void* self, int) { static_cast<QLNGameplay*>(self)->OnJournalClosed(); }};
    activationDoneContinuation = {this,
                                  [](void* self, int) { static_cast<QLNGameplay*>(self)->OnRevealDone(); }};
    magicChargedContinuation = {this,
                                [](void* self, int) { static_cast<QLNGameplay*>(self)->OnMagicCharged(); }};
    activationStartContinuation = {
        this, [](void* self, int) { static_cast<QLNGameplay*>(self)->OnMagicDialogButton(); }};
    // The magic dialog's moments (its controller opens it first).
    magicDialogHooks.shown = [this](const str& magic) { BeginMagicGain(magic); };
    magicDialogHooks.button = [this] { OnMagicDialogButton(); };
    magicDialogHooks.magicStart = [this] { OnMagicDialogMagicStart(); };
    activationAtSpriteContinuation = {
        this, [](void* self, int) { static_cast<QLNGameplay*>(self)->OnMagicDialogMagicStart(); }};
}

void QLNGameplay::SetUpBehaviour() {
    const str scripts[4] = {particleHintShow, particleHintToDestination, str(), particleGeneric};
    for (size_t i = 0; i < playParticles.size(); ++i) {
        playParticles[i] = std::make_shared<zvlib::ParticleSystem>(scripts[i], nullptr, false);
        playParticles[i]->AddVector("dLocus", 2);
    }
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    JournalMagicTab* magicTab = journal ? journal->GetMagicTab() : nullptr;
    if (gameHud && magicTab) {
        magicTab->SetPentagramTarget(gameHud->GetStarTransform());
        gameHud->SetOverlayHook(*magicTab->FinaleDrawCallback(), journal.Get());
    }
}

void QLNGameplay::StopBehaviour() {
    // Tween callbacks point at this window: none may outlive it.
    if (TransformManager* tweens = TransformManager::Instance()) {
        if (activationTransform) tweens->RemoveTarget(activationTransform.get());
        if (hintEmitter) tweens->RemoveTarget(hintEmitter.get());
    }
    for (auto& p : playParticles) p.reset();
}

std::shared_ptr<GameplayInventory> QLNGameplay::CreateInventory(const TLuaTable& table, const TLuaTable&) {
    return std::make_shared<QLNGameplayInventory>(table);
}

// --- tutorials ---------------------------------------------------------------------

void QLNGameplay::SkipAllTutorials() {
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (gameHud) {
        gameHud->journalLocked = false;
        if (KTButton* button = gameHud->GetJournalButton()) button->Enable(true, true);
    }
    if (Player()) Player()->MarkAllTutorialsShown();
    auto* controller = dynamic_cast<QLNGameplayTutorialController*>(tutorials.get());
    const str current = controller ? controller->GetCurrentName() : str();
    if (current == "tutorial_hintselect" && hud) {
        hud->ArrangeInventory(nullptr, nullptr);
    } else if (current == "tutorial_itemtwo") {
        str sceneName;
        if (GameplayItem* item = FindItem("amberspire_2", sceneName))
            item->SetFlags(uint8_t(item->GetFlags() & ~GameplayEntity::kHighlighted));
        hintedItem = nullptr;
        SetParticlesActive(kHintShowParticles, false);
        itemTwoShown = false;
        if (hud) hud->ArrangeInventory(nullptr, nullptr);
    }
    if (controller) controller->Hide(nullptr, true);
}

void QLNGameplay::UpdateCrystalCavernHold() {
    if (!crystalCavernHold || !currentScene) return;
    if (currentScene->HasQueuedEvents() || currentScene->GetName() != "crystalcavern") return;
    if (ConversationShows(GetConversationController())) {
        if (stateWord == kPlay) {
            stateWord = kHoldState;
        } else if (stateWord == kHoldState && Player() && Player()->record.tutorialsShown == 255) {
            ReturnToWhatShows();
            crystalCavernHold = false;
        }
        return;
    }
    if (stateWord == kHoldState) ReturnToWhatShows();
    crystalCavernHold = false;
}

// --- the frame ---------------------------------------------------------------------

void QLNGameplay::SetParticlesActive(int which, bool on) {
    zvlib::ParticleSystem* p = playParticles[size_t(which)].get();
    if (!p) return;
    if (on) p->Build(true);
    p->SetScriptNumber("gActive", on ? 1.0 : 0.0);
}

void QLNGameplay::UpdateMissedClick() {
    if (!missedClick) return;
    missedClick = false;
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (!gameHud) return;
    if (gameHud->IsStarPulsing() && Owns(kMagicEarth)) {
        pendingInfo.Reset();
        pendingInfo.name = texts[kChargeYourMagic];
        // A label like the other texts; the box shows its line as written.
        pendingInfo.text = LookUpString(texts[kChargeYourMagicText]);
        pendingInfo.targetX = boxDialogX;
        pendingInfo.targetY = boxDialogY;
        pendingInfo.originX = lastPressPoint.x;
        pendingInfo.originY = lastPressPoint.y;
        clickPending = false;
        return;
    }
    if (!gameHud->IsAnyMagicButtonEnabled() || heldInventory) return;
    const TVec2 point(float(lastPressPoint.x), float(lastPressPoint.y));
    if (currentScene)
        for (GameplayArea* area : currentScene->GetAreas())
            if (area->HasFlag(GameplayEntity::kActive) && area->HitTest(point)) return;
    const uint8_t charged = gameHud->GetChargedMask();
    auto usable = [&](GameplayArea* area) {
        if (!area->HasFlag(GameplayEntity::kActive)) return false;
        for (QLNMagicInventory* magic : magics) {
            const uint8_t index = magic->GetMagicIndex();
            if (index >= kMagicCount || (charged & (1u << index)) == 0) continue;
            if (area->HasEventFor(magic->GetName()) && !area->IsEventUsed(magic->GetName())) return true;
        }
        return false;
    };
    GameplayArea* found = nullptr;
    if (currentScene)
        for (GameplayArea* area : currentScene->GetAreas())
            if (usable(area)) {
                found = area;
                break;
            }
    for (size_t s = 0; !found && s < scenes.size(); ++s)
        for (GameplayArea* area : scenes[s]->GetAreas())
            if (usable(area)) {
                found = area;
                break;
            }
    if (!found) return;
    str sentence;
    if (goalText) {
        std::vector<std::shared_ptr<GameplayInventory>> none;
        const std::shared_ptr<GameplayArea> viewed(std::shared_ptr<GameplayArea>(), found);
        std::vector<zvlib::JournalEntry> record;
        for (const auto& e : journalEntries) record.push_back({e.area, e.item, e.string});
        goalText->ComposeForArea(none, str(), sentence, viewed, record);
    }
    pendingInfo.Reset();
    pendingInfo.name = texts[kUseMagicOn];
    pendingInfo.goalText = sentence;
    pendingInfo.targetX = boxDialogX;
    pendingInfo.targetY = boxDialogY;
    pendingInfo.originX = lastPressPoint.x;
    pendingInfo.originY = lastPressPoint.y;
    clickPending = false;
}

void QLNGameplay::UpdateMagicButtons() {
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (!gameHud || activatingMagic) return;
    const uint8_t charged = gameHud->GetChargedMask();
    for (QLNMagicInventory* magic : magics) {
        const uint8_t index = magic->GetMagicIndex();
        bool usable = false;
        if (index < kMagicCount && (charged & (1u << index)) != 0)
            for (const auto& scene : scenes) {
                for (GameplayArea* area : scene->GetAreas())
                    if (area->HasFlag(GameplayEntity::kActive) && area->HasEventFor(magic->GetName())) {
                        usable = true;
                        break;
                    }
                if (usable) break;
            }
        if (usable)
            gameHud->ActivateMagicButton(magic->GetName());
        else
            gameHud->DeactivateMagicButton(magic->GetName());
    }
}

void QLNGameplay::NoticeLostJournal() {
    if (!journal.TakeLost()) return;
    WriteLog("QLNGameplay: the journal was destroyed; the location plays on without it");
    journalPending = false;
    // Its closing will never be heard of: the play screen leaves it here.
    if (stateWord == kJournalState) OnJournalClosed();
}

void QLNGameplay::PointAtButtons() {
    // A button under the pointer takes the click whoever chose the pointer
    // before it (a tutorial's, the magic dialog's, the puzzles' skip).
    const bool takesInput = stateWord == kPlay || stateWord == kConversation || stateWord == kTutorialState ||
                            stateWord == kHoldState;
    if (takesInput && !heldInventory && !hintTrailFlying && zvlib::FindButtonUnderPointer(this))
        SetCursorPointer();
}

void QLNGameplay::UpdateHudAnswers() {
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (!gameHud) return;
    // A tutorial reads its awaited press once its scroll is at rest, but not
    // while a line is there to read; the rest of the HUD waits for it to be
    // done.
    auto* controller = dynamic_cast<QLNGameplayTutorialController*>(tutorials.get());
    const bool tutorialReads =
        stateWord == kTutorialState && controller && !ConversationShows(GetConversationController());
    const str tutorial = tutorialReads ? controller->GetCurrentName() : str();
    // Elsewhere (a transition, a wait, the hint, a tutorial) a press on the
    // book would be put off or dropped.
    const bool book =
        !locationFinished && journal &&
        (stateWord == kPlay || stateWord == kConversation || tutorial == "tutorial_openjournal");
    if (KTButton* b = gameHud->GetJournalButton()) b->SetAnswers(book);
    for (int i = 0; i < int(kMagicCount); ++i)
        if (KTButton* gem = gameHud->GetMagicButton(i))
            gem->SetAnswers(!locationFinished &&
                            ((stateWord == kPlay && !heldInventory) ||
                             (i == int(kMagicEarth) && tutorial == "tutorial_pickupmagic")));
}

bool QLNGameplay::UpdatePlay() {
    NoticeLostJournal();
    // A reveal on a HUD that a script destroyed never reports: its wait is
    // answered here.
    if (activationWaiting && !activationFlying && !hud) OnRevealDone();
    // A press kept while a box went comes first, as one made between the
    // frames: a missed click is answered as any press's is (while a magic
    // is uncharged, the box that says so, and no way taken).
    HandOnKeptPress();
    UpdateMissedClick();
    const bool result = Gameplay::Update();
    UpdateHudAnswers();
    if (stateWord == kStart || stateWord == kLoading || stateWord == kFadingIn) return result;
    ShowWaitingMagicConversation();

    const uint32_t ms = Elapsed();
    const float ax = activationTransform ? activationTransform->GetX() : 0.0f;
    const float ay = activationTransform ? activationTransform->GetY() : 0.0f;
    for (int which : {kMagicToDestination, kMagicGeneric}) {
        Place(playParticles[size_t(which)].get(), ax, ay);
        Advance(playParticles[size_t(which)].get(), ms);
    }
    for (auto it = magics.rbegin(); it != magics.rend(); ++it) (*it)->UpdateParticles(ms);
    // A held magic is in no strip, so no strip moves it: its touch shape
    // follows the pointer here, or it could never reach an area.
    if (auto* held = dynamic_cast<QLNMagicInventory*>(heldInventory); held && held->CanBePlacedInHud())
        held->Update(ms);
    for (int which : {kHintShowParticles, kHintToDestination}) {
        Place(playParticles[size_t(which)].get(), hintEmitter->GetX(), hintEmitter->GetY());
        Advance(playParticles[size_t(which)].get(), ms);
    }
    if (stateWord == kConversation) {
        PointAtButtons();
        return result;
    }

    if (journalPending && stateWord == kPlay && !ConversationBusy(GetConversationController()) &&
        pendingEvent.IsEmpty()) {
        OpenJournal(journalTab, journalPage);
        return result;
    }
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (gameHud && gameHud->IsMagicButtonHovered()) SetCursorPointer();
    if (heldInventory && (heldInventory->GetFlags() & 0x04) != 0 &&
        std::find(magics.begin(), magics.end(), heldInventory) != magics.end())
        SetCursorPickup();

    if (stateWord == kJournalState && journal) {
        if (journal->GetActiveTab() == GameplayJournal::kMagicTab && Owns(kMagicEarth) && gameHud)
            gameHud->HideMagicButtons();
        str header;
        const TPoint p(int(Pointer().x), int(Pointer().y));
        if (journal->GetActiveTab() == GameplayJournal::kMapTab && journal->GetMapTab() &&
            journal->GetMapTab()->GetLocationHeaderAt(p, header)) {
            ShowTooltipAt(header, true, p.x, p.y);
            SetCursorPointer();
        } else {
            // The magic tab says when it is busy (tiles turning, the board
            // draining) and when a click on what is under the pointer does
            // something (a tile to turn, a colour, a gem).
            const JournalMagicTab* magic = journal->GetMagicTab();
            if (magic && magic->IsBusy())
                SetCursorDefaultBusy();
            else if ((magic && magic->visible && magic->hot) || zvlib::FindButtonUnderPointer(journal))
                SetCursorPointer();
            else
                SetCursorDefault();
            if (hintToolTip) {
                hintToolTip->currentText = str();
                hintToolTip->Hide(false);
            }
        }
    }

    if (stateWord == kHintShown && !itemTwoShown && hintEndPending) {
        hintEndPending = false;
        SetParticlesActive(kHintShowParticles, false);
        ReturnToWhatShows();
        if (hintedItem) {
            if (hintedItem->HitTest(TDrawSpec(), Pointer())) {
                ItemFound(hintedItem);
            } else if (hud) {
                hud->ArrangeInventory(nullptr, nullptr);
            }
            hintedItem->SetFlags(uint8_t(hintedItem->GetFlags() & ~GameplayEntity::kHighlighted));
            hintedItem = nullptr;
        }
        if (gameHud && stateWord != kConversation) gameHud->SetEnabled(true);
    }

    UpdateMagicButtons();
    if (hintTrailFlying) SetCursorDefaultBusy();
    PointAtButtons();
    MetricsAddFrameTime(ms);
    return result;
}

void QLNGameplay::PostDrawPlay() {
    Gameplay::PostDraw();
    // The location's post-draw ends its 2D pass; the play window's own
    // layer (particles, the flying magic, the HUD's tooltip, the magics)
    // draws in one of its own.
    VO50::TRenderer* renderer = VO50::TRenderer::Peek();
    const bool entered = renderer && !renderer->IsIn2d() && renderer->Begin2d();
    for (int which : {kMagicToDestination, kMagicGeneric})
        if (auto* p = playParticles[size_t(which)].get())
            if (const auto system = p->GetSystem()) system->Draw(TDrawSpec());
    if (activatingMagic && activationSprite && activationSprite->GetTexture())
        activationSprite->Draw(TDrawSpec(), -1);
    if (hintToolTip) hintToolTip->Draw();
    for (int which : {kHintShowParticles, kHintToDestination})
        if (auto* p = playParticles[size_t(which)].get())
            if (const auto system = p->GetSystem()) system->Draw(TDrawSpec());
    for (auto it = magics.rbegin(); it != magics.rend(); ++it) (*it)->Draw(TDrawSpec());
    if (entered && renderer->IsIn2d()) renderer->End2d();
}

// --- input -------------------------------------------------------------------------

bool QLNGameplay::MouseDownPlay(const TPoint& point) {
    if (GetState() != kOpen || hintTrailFlying || clickPending) return RefusePress(point);
    // The window tree hands this window the press it heard as a mouse
    // listener a second time: that press has had its answer.
    const bool heardAlready = !(inputAllowed || releaseSincePress);
    lastPressPoint = point;
    const TVec2 at(float(point.x), float(point.y));
    auto* controller = dynamic_cast<QLNGameplayTutorialController*>(tutorials.get());
    if (stateWord != kJournalState && controller && controller->IsOverDialog(point)) {
        // The press is the scroll's: the same press handed on again through
        // the window tree, with the scroll gone, must not reach the scene.
        TakePress();
        SkipAllTutorials();
        if (stateWord == kTutorialState || stateWord == kHoldState) ReturnToWhatShows();
        return true;
    }
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (gameHud && lastClickedArea && lastClickedArea->IsPortal()) {
        const TRect hudRect = gameHud->ScreenRect();
        const TRect bounds = lastClickedArea->GetBounds(TDrawSpec());
        const bool overlaps = bounds.left < hudRect.right && hudRect.left < bounds.right &&
                              bounds.top < hudRect.bottom && hudRect.top < bounds.bottom;
        const int below = point.y - hudRect.top;
        if (overlaps && below >= 0 && below < hudBackgroundOffset) {
            KTButton* book = gameHud->GetJournalButton();
            const bool onBook = book && book->GetButtonState() == KTButton::kRollover;
            if (onBook || gameHud->IsMouseOverStar() || gameHud->SecondHitTest(at)) return true;
        }
    }
    const bool taken = Gameplay::OnMouseDown(point);
    // A press that a HUD button answers (a gem, the book, an arrow) is the
    // button's alone: a hot spot drawn under the HUD there must not take
    // it too, or a gem picked up would walk the player through a portal.
    if (!taken && clickPending && stateWord == kPlay && HudButtonAnswers(hud.Get(), point))
        clickPending = false;
    if (clickPending && stateWord == kHintSelect) hintTarget = GetTooltipAnchor();
    if (!taken && !heardAlready) {
        // Presses go to the journal's tabs only when there is a journal.
        if (journal) {
            if (journal->GetGoalsTab()) journal->GetGoalsTab()->OnMouseDown(point);
            if (journal->GetMagicTab()) journal->GetMagicTab()->OnMouseDown(point);
            if (journal->GetMapTab()) journal->GetMapTab()->OnMouseDown(point);
        }
        // The hover over the pulsing star lets a press on it be taken; a
        // press made with the move that brought the pointer there (a slow
        // machine's frame, a quick hand) has had no update to hover, and is
        // judged at its own point as the play step's hover would judge it.
        // One that a HUD button answers there is the button's alone.
        if (gameHud && stateWord == kPlay && !crazyClickMode && !IsInputSuspended() &&
            gameHud->IsStarPulsing() && gameHud->IsOverStar(at) && !HudButtonAnswers(gameHud, point))
            gameHud->SetEnabledFlag(true);
        if (gameHud && gameHud->IsOverPulsingStar(at)) {
            OpenJournal(GameplayJournal::kMagicTab, journalPage);
            return true;
        }
        if (stateWord == kHintShown && !itemTwoShown) hintEndPending = true;
    }
    // A miss is a press the library took as a click for the hot spots
    // (click pending): not one the current scene took (a puzzle's piece),
    // nor one the library refused (a second delivery of the same press).
    if (!taken && clickPending && stateWord == kPlay && hud && hud->GetStrip().empty() && !hud->HitTest(at) &&
        !ConversationBusy(GetConversationController()))
        missedClick = true;
    return taken;
}

bool QLNGameplay::KeyDownPlay(unsigned char key, int modifiers) {
    if (stateWord == kJournalState && journal && journal->OnKeyDown(key, modifiers)) return true;
    // An info box answers its keys before the developer keys read Enter.
    if (OnInfoBoxKey(key)) return true;
    if (zvlib::IsCheatMode() && GetState() == kOpen) {
        const int code = int(static_cast<signed char>(key));
        auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
        if (code == 13) {
            if (gameHud) {
                gameHud->journalLocked = false;
                if (KTButton* button = gameHud->GetJournalButton()) button->Enable(true, true);
            }
            if (Player()) Player()->record.AddBoardCompleted();
        } else if (code == -122) {
            SkipAllTutorials();
        } else if (key == 'H' || key == 'h') {
            if (gameHud && gameHud->GetHintMeter()) gameHud->GetHintMeter()->SetCharged(true);
        }
    }
    return Gameplay::OnKeyDown(key, modifiers);
}

// --- tooltips ----------------------------------------------------------------------

void QLNGameplay::ShowTooltipAt(const str& label, bool immediate, int x, int y) {
    if (!hintToolTip) return;
    const str text = LookUpString(label);
    if (text != hintToolTip->currentText) {
        if (!hintToolTip->currentText.IsEmpty()) hintToolTip->Hide(true);
        hintToolTip->currentText = text;
    }
    if (inventoryTooltip) inventoryTooltip->Hide(false);
    if (basicTooltip) basicTooltip->Hide(false);
    const bool held = immediate && zvlib::Settings::Instance() && zvlib::Settings::Instance()->leftButtonDown;
    hintToolTip->Update(text, TVec2(float(x), float(y)), tooltipColor, held);
}

void QLNGameplay::HideTooltips(bool now) {
    Gameplay::HideTooltips(now);
    if (hintToolTip) {
        hintToolTip->currentText = str();
        hintToolTip->Hide(now);
    }
}

bool QLNGameplay::CanShowConversation() {
    QLNPlayerData* player = Player();
    return !player || player->GetFullCharacterDialogState();
}

bool QLNGameplay::IsHintReady() {
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    const GameplayHint* meter = gameHud ? gameHud->GetHintMeter() : nullptr;
    return meter && meter->IsCharged() && HasHintableInventory();
}

bool QLNGameplay::UpdateHudHover(bool handled, const TVec2& point, str& tooltip, str& cursorName,
                                 bool& forceTooltip) {
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (!gameHud) return Gameplay::UpdateHudHover(handled, point, tooltip, cursorName, forceTooltip);
    gameHud->hintableInventory = HasHintableInventory();
    const int x = int(point.x), y = int(point.y);
    GameplayHint* meter = gameHud->GetHintMeter();
    const bool overMeter = meter && gameHud->HintButtonHitTest(point, false);
    if (overMeter) {
        const bool charged = meter->IsCharged();
        if (!wasOverHintMeter && charged && gameHud->hintableInventory) PlayHandle(int32_t(soundHintHover));
        wasOverHintMeter = true;
        if (charged && gameHud->hintableInventory)
            ShowTooltipAt(texts[kHintCharged], false, x + tooltipOffsetX, y + tooltipOffsetY);
        else
            ShowTooltipAt(texts[charged ? kHintNoItem : kHintNotCharged], false, x, y);
        cursorName = cursorPointer;
        return true;
    }
    wasOverHintMeter = false;
    KTButton* book = gameHud->GetJournalButton();
    if (book && book->GetButtonState() == KTButton::kRollover) {
        ShowTooltipAt(texts[kJournalTooltip], false, x, y);
        if (!book->IsDisabled()) cursorName = cursorPointer;
        return true;
    }
    if (gameHud->IsMagicButtonHovered() &&
        (gameHud->GetChargedMask() & (1u << gameHud->GetHoveredMagicIndex())) != 0) {
        ShowTooltipAt(gameHud->GetHoveredMagicName(), false, x, y);
        cursorName = cursorPointer;
        return true;
    }
    if (gameHud->IsMouseOverStar()) {
        if (gameHud->IsStarPulsing()) {
            ShowTooltipAt(texts[kChargeMagic], false, x, y);
            gameHud->SetEnabledFlag(true);
        } else if (gameHud->HitTestMagicButtons(point)) {
            ShowTooltipAt(texts[kNotUsableInArea], true, x, y);
        } else {
            ShowTooltipAt(texts[gameHud->GetChargedMask() != 0 ? kUseMagic : kNotUsable], true, x, y);
        }
        cursorName = cursorPointer;
        return true;
    }
    // The info box, not the floating line: a line floats over the scene
    // while the player looks round it.
    if (auto c = GetConversationController(); c && c->GetState() == ConversationController::kInfoBox) {
        ShowTooltipAt(texts[kDialogTooltip], false, x, y);
        cursorName = cursorPointer;
        return true;
    }
    if (hintToolTip) {
        hintToolTip->currentText = str();
        hintToolTip->Hide(false);
    }
    return Gameplay::UpdateHudHover(handled, point, tooltip, cursorName, forceTooltip);
}

// --- the journal -------------------------------------------------------------------

void QLNGameplay::OpenJournal(int tab, uint8_t page) {
    if (locationFinished) return;
    HideTooltips(false);
    SetCursorDefaultBusy();
    if (stateWord == kPlay || stateWord == kConversation) {
        if (!journal || !journal->CanOpen()) {
            journalPending = false;
            return;
        }
        auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
        JournalMagicList charged;
        for (const auto& inventory : inventoryList) {
            auto* magic = dynamic_cast<QLNMagicInventory*>(inventory.get());
            if (magic && gameHud && magic->GetMagicIndex() < kMagicCount &&
                (gameHud->GetChargedMask() & (1u << magic->GetMagicIndex())) != 0)
                charged.push_back(inventory);
        }
        JournalAreaList areas;
        for (const auto& scene : scenes)
            for (GameplayArea* area : scene->GetAreas())
                if (area->HasFlag(GameplayEntity::kActive))
                    areas.push_back(std::shared_ptr<GameplayArea>(std::shared_ptr<GameplayArea>(), area));
        JournalGoalContext goals;
        for (const auto& e : journalEntries) goals.push_back({e.area, e.item, e.string});
        journalSceneName = currentScene ? currentScene->GetName() : str();
        stateWord = kJournalState;
        journalOpen = true;
        journal->Open(areas, charged, goals, page, tab, gameHud && gameHud->HasUnchargedMagic(),
                      &journalClosedContinuation, &magicChargedContinuation);
        if (hud) {
            hud->SetEnabled(false);
            if (KTButton* pause = hud->GetPauseButton()) pause->Enable(false, true);
            hud->Pause();
        }
        if (auto conversation = GetConversationController()) conversation->Pause();
        journalPending = false;
        journalTab = GameplayJournal::kGoalsTab;
        journalPage = kNoMagic;
        return;
    }
    if (stateWord == kTutorialState) {
        journalDeferredFromHold = true;
        return;
    }
    if (!journalPending) {
        journalPending = true;
        journalTab = tab;
        journalPage = page;
    }
}

void QLNGameplay::OnJournalClosed() {
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (hud) {
        hud->SetEnabled(true);
        if (KTButton* pause = hud->GetPauseButton()) pause->Enable(true, true);
    }
    if (gameHud) {
        if (journal && journal->GetActiveTab() == GameplayJournal::kMagicTab && Owns(kMagicEarth))
            gameHud->ShowMagicButtons(false);
        else
            gameHud->ShowMagicButtons(true);
    }
    if (!journalCloseEvent.IsEmpty()) {
        SetPendingEvent(journalCloseEvent, "the journal's close event");
        journalCloseEvent = str();
    }
    if (hud) hud->Resume();
    if (auto conversation = GetConversationController()) conversation->Resume();
    journalOpen = false;
    // Back to what it covered: a box or the gift's dialog that waits for its
    // button takes it in conversation alone. A scene change or a wait begun
    // under the journal hands the state back itself when it ends.
    if (stateWord == kJournalState) ReturnToWhatShows();
    if (stateWord == kConversation && hud) hud->SetEnabled(false);
    SaveState(false);
}

int QLNGameplay::StateOfWhatShows() const {
    if (journalOpen && journal) return kJournalState;
    return Gameplay::StateOfWhatShows();
}

void QLNGameplay::OnMagicCharged() {
    activatingMagic = false;
    if (auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get())) gameHud->ChargeOwnedMagic();
    if (journal) journal->DeactivateJournalEntry(texts[kChargeYourMagic]);
    MarkTutorialShown("tutorial_chargemagic");
}

// --- a new magic: dialog, bob, flight, reveal ----------------------------------------

void QLNGameplay::BeginMagicGain(const str& magic) {
    stateWord = kConversation;
    pendingActivation = magic;
    if (auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get())) {
        gameHud->SetEnabled(false);
        gameHud->DischargeAllMagic();
        gameHud->StartStarPulse();
    }
    saveOnExit = false;
    ActivateChargeGoal();
}

// One charge on the board charges every magic and takes the goal away once,
// so the goal is listed once however many magics wait for it.
void QLNGameplay::ActivateChargeGoal() {
    if (journal && !journal->HasJournalEntry(texts[kChargeYourMagic]))
        journal->ActivateJournalEntry(texts[kChargeYourMagic]);
}

void QLNGameplay::OnMagicDialogButton() {
    if (!pendingActivation.IsEmpty()) StartActivationBob();
}

void QLNGameplay::OnMagicDialogMagicStart() {
    ActivateMagic(pendingActivation, int(std::trunc(activationTransform->GetX())),
                  int(std::trunc(activationTransform->GetY())));
}

void QLNGameplay::StartActivationBob() {
    activatingMagic = true;
    const int index = MagicNameToIndex(pendingActivation);
    activationMagic = uint8_t(index);
    activationImage = "images/map/" + pendingActivation;
    // A name of no magic has no picture to look for.
    activationSprite->SetTexture(index < kMagicCount ? TTexture::Get(activationImage) : nullptr);
    activationTransform->SetX(float(magicActivationX));
    activationTransform->SetY(float(magicActivationY));
    if (index < kMagicCount) {
        if (auto& p = playParticles[kMagicToDestination]) {
            p = std::make_shared<zvlib::ParticleSystem>(magicParticleScripts[size_t(index)], nullptr, false);
            p->AddVector("dLocus", 2);
        }
        SetParticlesActive(kMagicToDestination, true);
    }
    SetParticlesActive(kMagicGeneric, true);
    if (TransformManager* tweens = TransformManager::Instance()) {
        tweens->RemoveTarget(activationTransform.get());
        const uint32_t t = uint32_t(std::max(magicActivationBobTime, 0));
        auto* up = new TM_Step();
        up->Add(new TM_Move(t, false, TVec2(0, 0), TVec2(0, -magicActivationBob), 0, 3));
        auto* down = new TM_Step();
        down->Add(new TM_Move(t, false, TVec2(0, 0), TVec2(0, magicActivationBob), 0, 3));
        const int bob = tweens->Add(activationTransform.get(), up);
        tweens->AppendStep(bob, down);
        tweens->SetLoop(bob);
        auto* fade = new TM_Step();
        fade->Add(new TM_Alpha(t, 0, 1.0f, 0.0f, 3));
        tweens->Add(activationTransform.get(), fade);
    } else {
        activationTransform->SetAlpha(1.0f);
    }
    PlayHandle(int32_t(soundMagicGet));
}

void QLNGameplay::FinishActivationNow() {
    if (!activationWaiting) return;
    // The flight in the air lands at once, then its reveal ends at once:
    // its wait is answered before another begins.
    if (activationFlying) {
        if (TransformManager* tweens = TransformManager::Instance())
            tweens->RemoveTarget(activationTransform.get());
        OnActivationDone();
    }
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (activationWaiting && gameHud && gameHud->IsRevealRunning()) gameHud->FinishReveal();
    if (activationWaiting) OnRevealDone();
}

void QLNGameplay::ActivateMagic(str name, int x, int y) {
    FinishActivationNow();
    activatingMagic = true;
    const int index = MagicNameToIndex(name);
    activationMagic = uint8_t(index);
    // Signed: a start left of or above the screen stays there.
    activationTransform->SetX(float(x));
    activationTransform->SetY(float(y));
    activationImage = "images/map/" + name;
    activationSprite->SetTexture(index < kMagicCount ? TTexture::Get(activationImage) : nullptr);
    TransformManager* tweens = TransformManager::Instance();
    if (tweens) tweens->RemoveTarget(activationTransform.get());
    BeginReportedWait(str::Format("the magic '%s' given", name.CStr()));
    activationWaiting = true;
    activationFlying = true;
    if (index >= kMagicCount) {
        // No such magic: nothing flies, but the wait just begun is still
        // answered, so the location does not stay in state 6.
        if (!WasSaidWhenBuilt("magic:" + name))
            repeatedLines.Say("names that name nothing",
                              str::Format("QLNGameplay: ActivateMagic: '%s' is no magic; nothing flies",
                                          zvlib::RepeatedLines::Shown(name).CStr()));
        OnActivationDone();
        return;
    }
    if (!tweens) {
        OnActivationDone();
        return;
    }
    const TVec2 target = flyToPositions[size_t(index)];
    const uint32_t t = uint32_t(std::max(particleTimeMove, 0));
    auto* step = new TM_Step();
    step->Add(new TM_Move(t, false, TVec2(0, 0), TVec2(target.x - float(x), target.y - float(y)), 0, 3));
    step->Add(new TM_Move(t / 2, false, TVec2(0, 0), TVec2(0, -particlesArcAmount), 0, 1));
    step->Add(new TM_Move(t, false, TVec2(0, 0), TVec2(0, particlesArcAmount), 0, 1));
    step->Add(new TM_Rotate(t / 2, false, 1.0f, 0.0f, 0, 3));
    step->Add(new TM_Alpha(2 * t, 2 * t, 0.0f, 1.0f, 3));
    tweens->Add(activationTransform.get(), step,
                new zvlib::TM_CallBack{this, [](void* self, zvlib::TM_Transform*, int) {
                                           static_cast<QLNGameplay*>(self)->OnActivationDone();
                                       }});
}

void QLNGameplay::OnActivationDone() {
    activationFlying = false;
    saveOnExit = true;
    SetParticlesActive(kMagicToDestination, false);
    SetParticlesActive(kMagicGeneric, false);
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (gameHud && activationMagic < kMagicCount)
        gameHud->RevealMagic(activationMagic, activationDoneContinuation);
    else
        OnRevealDone();
}

void QLNGameplay::OnRevealDone() {
    if (hud) hud->SetEnabled(true);
    const bool firstLocationUntaught =
        Player() && Player()->record.currentLocation == 0 && IsTutorialNew("tutorial_chargemagic");
    // Without a magic (a name of none) the journal still opens on the
    // magic tab, on no magic's page.
    journalPage = activationMagic;
    journalTab = GameplayJournal::kMagicTab;
    if (!firstLocationUntaught) journalPending = true;
    // Each wait begun is answered once.
    if (activationWaiting) {
        activationWaiting = false;
        ReportCallback();
    }
    activatingMagic = false;
    activationMagic = kNoMagic;
}

// --- the Lua functions of the location script ------------------------------------

void QLNGameplay::HudJournalPressed() {
    if (Player() && Player()->record.currentLocation == 0 && Owns(kMagicEarth) &&
        IsTutorialNew("tutorial_chargemagic")) {
        MarkTutorialShown("tutorial_chargemagic");
        OpenJournal(GameplayJournal::kMagicTab, kMagicEarth);
        return;
    }
    OpenJournal(GameplayJournal::kGoalsTab, journalPage);
}

void QLNGameplay::NamesNothing(const char* function, const char* kind, const str& name) {
    // One bound with the library's names that name nothing.
    SayNoObject(function, kind, name);
}

void QLNGameplay::ActivateJournalEntry(str name) {
    if (!journal) return;
    // An entry is a text of the string table; one it lacks is still added
    // (the goals page shows the table's missing-text form) and said once.
    TStringTable* strings = TPlatform::Instance() ? TPlatform::Instance()->GetStringTable() : nullptr;
    if (strings && !strings->Find(name)) NamesNothing("ActivateJournalEntry", "text", name);
    journal->ActivateJournalEntry(name);
}

void QLNGameplay::DeactivateJournalEntry(str name) {
    if (!journal) return;
    if (!journal->HasJournalEntry(name)) return NamesNothing("DeactivateJournalEntry", "journal entry", name);
    journal->DeactivateJournalEntry(name);
}

void QLNGameplay::AmberSpireComplete() {
    for (const char* name : {"tutorial_item", "tutorial_hint", "tutorial_hintselect", "tutorial_itemtwo",
                             "tutorial_portal", "tutorial_inventory", "tutorial_solve"})
        MarkTutorialShown(name);
    // The spire's steps are settled: leaving now forgets none of them.
    itemArrived = false;
}

bool QLNGameplay::IsMagicCharged() {
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    return gameHud && (gameHud->GetChargedMask() & 0x1F) != 0;
}

void QLNGameplay::ShowJournalMagicPage(str name) {
    // An unknown name opens the magic tab on no magic's page.
    if (MagicNameToIndex(name) >= kMagicCount) NamesNothing("ShowJournalMagicPage", "magic", name);
    journalPending = false;
    journalTab = GameplayJournal::kMagicTab;
    journalPage = uint8_t(MagicNameToIndex(name));
}

void QLNGameplay::Cleanup() {
    journalPending = false;
    journalTab = GameplayJournal::kGoalsTab;
    journalPage = kNoMagic;
    pendingInfo.Reset();
}

void QLNGameplay::OnJournalCloseEvent(str name) {
    // An empty name clears it. An unknown one is kept as the saved record
    // keeps it, and runs nothing when the journal closes.
    if (!name.IsEmpty() && events.find(name) == events.end())
        NamesNothing("OnJournalCloseEvent", "event", name);
    journalCloseEvent = name;
}

// --- magic use ---------------------------------------------------------------------

void QLNGameplay::CreateMagic(str name) {
    if (std::none_of(magics.begin(), magics.end(),
                     [&](QLNMagicInventory* m) { return m->GetName() == name; }))
        NamesNothing("CreateMagic", "magic", name);
    if (locationFinished) return;
    // Under a tutorial the press only counts as the awaited pick-up; which
    // gem it was is asked of the pointer when the tutorial reads it.
    if (stateWord == kTutorialState) {
        firstMagicPickupPending = true;
        return;
    }
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (stateWord != kPlay || heldInventory || !gameHud || !gameHud->IsMagicButtonHovered()) return;
    for (QLNMagicInventory* magic : magics) {
        if (magic->GetName() != name) continue;
        magic->SetFlags(uint8_t(magic->GetFlags() | kHighlightFlag));
        // Its touch shape: what tells which area it is over.
        magic->LoadImages();
        EquipInventory(name);
        SetCursorPickup();
        return;
    }
}

void QLNGameplay::ActivateArea(str name) {
    Gameplay::ActivateArea(name);
    str sceneName;
    GameplayArea* area = FindArea(name, sceneName);
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (!area || !gameHud) return;
    for (QLNMagicInventory* magic : magics)
        if (area->HasEventFor(magic->GetName())) gameHud->QueueMagic(magic->GetMagicIndex());
}

void QLNGameplay::UseInventoryOnArea(GameplayInventory* inventory, GameplayArea* area) {
    auto* magic = dynamic_cast<QLNMagicInventory*>(inventory);
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    if (magic && gameHud) {
        gameHud->UseMagic(magic->GetName());
        // The use flies from the magic's button.
        const TPoint start = gameHud->GetMagicButtonPosition(magic->GetName());
        magic->SetStripPosition(TVec2(float(start.x), float(start.y)));
        if (Player() && Player()->record.currentLocation == 0 && IsTutorialNew("tutorial_pickupmagic")) {
            MarkTutorialShown("tutorial_pickupmagic");
            MarkTutorialShown("tutorial_usemagic");
            // Both steps are done: leaving keeps them marked.
            itemArrived = true;
        }
    }
    Gameplay::UseInventoryOnArea(inventory, area);
    MetricsProgressingClick(QLNPlayMetrics::kInventoryUsed);
}

void QLNGameplay::DropHeldInventory(bool immediate) {
    for (auto it = magics.rbegin(); it != magics.rend(); ++it) {
        if (heldInventory != *it) continue;
        (*it)->Unequip(nullptr, immediate);
        (*it)->SetFlags(kDroppedMagicFlags);
        heldInventory = nullptr;
        if (hud) hud->SetEnabled(true);
        break;
    }
    Gameplay::DropHeldInventory(immediate);
}

// --- hints -------------------------------------------------------------------------

void QLNGameplay::BeginHint() {
    Gameplay::BeginHint();
    if (hud) hud->SetEnabled(false);
}

void QLNGameplay::HintInventory(GameplayInventory* inventory, bool argument) {
    Gameplay::HintInventory(inventory, argument);
}

void QLNGameplay::StartHintFlight(const TVec2& from, const TVec2& to) {
    hintTrailFlying = true;
    hintEmitter->SetX(from.x);
    hintEmitter->SetY(from.y);
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        hintEmitter->SetX(to.x);
        hintEmitter->SetY(to.y);
        return OnHintFlightDone();
    }
    tweens->RemoveTarget(hintEmitter.get());
    const uint32_t t = uint32_t(std::max(particleHintMoveTime, 0));
    auto* step = new TM_Step();
    step->Add(new TM_Move(t, false, TVec2(0, 0), TVec2(to.x - from.x, to.y - from.y), 0, 3));
    step->Add(new TM_Move(t / 2, false, TVec2(0, 0), TVec2(0, -particlesArcAmount), 0, 1));
    step->Add(new TM_Move(t, false, TVec2(0, 0), TVec2(0, particlesArcAmount), 0, 1));
    tweens->Add(hintEmitter.get(), step,
                new zvlib::TM_CallBack{this, [](void* self, zvlib::TM_Transform*, int) {
                                           static_cast<QLNGameplay*>(self)->OnHintFlightDone();
                                       }});
}

void QLNGameplay::HintItem(GameplayItem* item) {
    MetricsHint();
    PlayHandle(int32_t(soundHintTrail));
    const TVec2 origin = hud ? hud->GetHintButtonPosition() : TVec2(0, 0);
    SetParticlesActive(kHintToDestination, true);
    hintTrailStage = 0;
    Gameplay::HintItem(item);
    StartHintFlight(origin, hintTarget);
    if (hud) hud->SetEnabled(false);
}

void QLNGameplay::OnHintFlightDone() {
    if (hintTrailStage == 0) {
        hintTrailStage = 1;
        const TVec2 at(hintEmitter->GetX(), hintEmitter->GetY());
        const TVec2 to = hintedItem ? CentreOf(hintedItem->GetBounds(TDrawSpec())) : at;
        StartHintFlight(at, to);
        return;
    }
    SetParticlesActive(kHintToDestination, false);
    SetParticlesActive(kHintShowParticles, true);
    hintTrailFlying = false;
    SetCursorDefault();
}

void QLNGameplay::EndHint() {
    Gameplay::EndHint();
    SetParticlesActive(kHintShowParticles, false);
    if (hud) hud->SetEnabled(true);
}

// --- the end of the location, pause ---------------------------------------------------

void QLNGameplay::FinishLocation() {
    if (locationFinished) return Gameplay::FinishLocation();
    QLNPlayerData* player = Player();
    if (player && zvlib::IsCheatMode()) {
        static const int kGranted[7] = {-1,         kMagicEarth, kMagicAir,   kMagicWater,
                                        kMagicFire, -1,          kMagicAether};
        if (locationNumber >= 0 && locationNumber < 7 && kGranted[locationNumber] >= 0)
            player->record.magicsOwned |= 1u << kGranted[locationNumber];
    }
    RecordLocationDone();
    Gameplay::FinishLocation();
}

void QLNGameplay::RecordLocationDone() {
    QLNPlayerData* player = Player();
    if (player) {
        ConversationLogBlock block;
        if (auto conversation = GetConversationController()) {
            std::vector<std::pair<int32_t, str>> lines;
            conversation->CollectCharacters(lines);
            for (const auto& line : lines) block.push_back({uint32_t(line.first), line.second});
        }
        const str file = player->GetCurrentUserDialogText();
        if (!file.IsEmpty()) {
            if (player->record.currentLocation == 0) ConversationLogFile::Create(file);
            ConversationLogFile::AppendBlock(file, block);
        }
        player->record.AddPlayTime(uint32_t(std::max(playTime, 0)));
        ++player->record.currentLocation;
        // Not in a place any more: the next one is reached by the map first,
        // even when the player leaves before the map has opened.
        player->record.gameState = 1;
        // The next location and the emptied state in one commit: a kill
        // between two would lose the finished location's progress.
        player->SaveProfileAndGameData(nullptr, 0);
    }
}

void QLNGameplay::Pause() {
    if (TransformManager* tweens = TransformManager::Instance()) {
        if (activationTransform) tweens->Pause(activationTransform.get());
        if (hintEmitter) tweens->Pause(hintEmitter.get());
    }
    if (zvlib::GameplayAudio* audio = zvlib::GetGameplayAudio())
        for (uint32_t h : {soundHintTrail, soundMagicGet})
            if (h != 0) audio->Pause(h);
    if (journal) journal->Pause();
    Gameplay::Pause();
}

void QLNGameplay::Resume() {
    if (TransformManager* tweens = TransformManager::Instance()) {
        if (activationTransform) tweens->Resume(activationTransform.get());
        if (hintEmitter) tweens->Resume(hintEmitter.get());
    }
    if (zvlib::GameplayAudio* audio = zvlib::GetGameplayAudio())
        for (uint32_t h : {soundHintTrail, soundMagicGet})
            if (h != 0) audio->Resume(h);
    if (journal) journal->Resume();
    Gameplay::Resume();
    auto conversation = GetConversationController();
    if (conversation && conversation->GetState() == ConversationController::kInfoBox && hud)
        hud->SetEnabled(false);
    if (stateWord == kJournalState) {
        if (conversation) conversation->Pause();
        if (hud) {
            hud->SetEnabled(false);
            hud->Pause();
            if (KTButton* pause = hud->GetPauseButton()) pause->Enable(false, false);
        }
    }
}

// --- areas and info boxes ---------------------------------------------------------------

void QLNGameplay::CompleteArea(str name) {
    Gameplay::CompleteArea(name);
    MetricsAreaCompleted(name);
}

void QLNGameplay::ShowInfoConversation(str text, str areaName) {
    str sceneName;
    GameplayArea* area = FindArea(areaName, sceneName);
    if (!area) {
        // An unknown name, or an entity of another kind: nothing to anchor
        // the box to.
        if (!WasSaidWhenBuilt("infobox:" + areaName))
            repeatedLines.Say(
                "names that name nothing",
                str::Format(
                    "QLNGameplay: ShowInfoConversation: '%s' is no area of this location; no info box",
                    zvlib::RepeatedLines::Shown(areaName).CStr()));
        return;
    }
    const TVec2 centre = area->GetCenter();
    const int32_t needed = std::max(area->GetEventsNeededToSolve(), 1);
    const float progress = float(area->CountUsedEvents()) / float(needed);
    if (area->GetClickSound() != 0) area->PlayClickSound();
    pendingInfo.Reset();
    pendingInfo.name = text;
    pendingInfo.progress = progress;
    pendingInfo.targetX = boxDialogX;
    pendingInfo.targetY = boxDialogY;
    pendingInfo.originX = int32_t(centre.x);
    pendingInfo.originY = int32_t(centre.y);
    pendingInfo.showProgress = true;
    if (Difficulty() == 1 && goalText) {
        std::vector<std::shared_ptr<GameplayInventory>> strip;
        if (hud)
            for (GameplayInventory* inventory : hud->GetStrip())
                for (const auto& owned : inventoryList)
                    if (owned.get() == inventory) strip.push_back(owned);
        std::vector<zvlib::JournalEntry> record;
        for (const auto& e : journalEntries) record.push_back({e.area, e.item, e.string});
        const std::shared_ptr<GameplayArea> viewed(std::shared_ptr<GameplayArea>(), area);
        str sentence;
        goalText->ComposeForArea(strip, str(), sentence, viewed, record);
        pendingInfo.goalText = sentence;
    }
    auto conversation = GetConversationController();
    if (ConversationShows(conversation)) CloseShownConversation();
    ShowPendingInfoConversation(true);
}

}  // namespace velmora
