#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/TPoint.h"
#include "core/foundation/TVec.h"
#include "core/render/TDrawSpec.h"
#include "core/script/windows/TWindowRef.h"
#include "game/base/JournalCallback.h"
#include "game/base/PlayerDataRecord.h"
#include "lib/adventure/Gameplay.h"

namespace VO50 {
class TSprite;
}
namespace zvlib {
class KTButton;
class ParticleSystem;
class TM_Transform2D;
class ToolTip;
}  // namespace zvlib

namespace velmora {

class GameplayJournal;
class JournalMagicTab;
class QLNConversationController;
class QLNMagicInventory;

// The play screen of one location: the library's play window with the
// game's five magics, the journal, the hint flight and the puzzle scenes.
// Its description keys are read once by PostChildrenInit; a description
// error is reported and leaves the window failed, after which its update,
// drawing and input do nothing. The main-script functions it registers go
// with it only while they are still bound to it. Main thread only.
// The keys the game's areas and items read beyond the library's: an area's
// "outlinepath", an item's picture, place and depth under 1, 2, 3 (one per
// difficulty).
void AddGamePlaceKeys(zvlib::PlaceTables& tables);

class QLNGameplay : public zvlib::Gameplay {
public:
    // A location holds at most five magics (one per magic type).
    static constexpr int kMagicCount = 5;
    static constexpr uint8_t kNoMagic = 5;

    QLNGameplay();
    ~QLNGameplay() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &QLNGameplay::Create; }
    const char* GetClassName() const override { return "QLNGameplay"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || Gameplay::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    void PostDraw() override;
    bool Update() override;
    bool OnMouseDown(const VO50::TPoint& point) override;
    bool OnMouseUp(const VO50::TPoint& point) override;
    bool OnKeyDown(unsigned char key, int modifiers) override;

    // The game's part of the saved state, after the library's: the journal
    // tabs' states, then the journal request (QLNJournalRequestRecord).
    void SaveGameState(std::vector<uint8_t>& out) override;
    void LoadGameState(const uint8_t* bytes, size_t size) override;
    bool CheckGameState(const uint8_t* bytes, size_t size) override;
    std::shared_ptr<zvlib::GameplayFactory> CreateFactory() override;
    std::shared_ptr<zvlib::GameplayTutorialController> CreateTutorialController() override;

    // --- scene creation and the saved location (QLNGameplayScenes.cpp) ---
    // A puzzle scene for the location's puzzle kinds (CreatePuzzleScene),
    // else the library's.
    std::shared_ptr<zvlib::GameplayScene> CreateScene(const VO50::str& name, const VO50::TLuaTable& table,
                                                      zvlib::GameplayFactory& factory,
                                                      const VO50::TLuaTable& entityInfo,
                                                      const VO50::TLuaTable* playlist,
                                                      const VO50::TLuaTable* sceneInfo,
                                                      const VO50::str& minigame) override;
    bool RestoreLocationState() override { return LoadSavedState(); }
    // The current user's "gamedata" restored into the location; false (the
    // location starts fresh) when there is none or it does not fit.
    bool LoadSavedState();
    // As the window ends: until the location is finished, the last settled
    // step as the current user's "gamedata" with the play time since, and
    // the player's record saved with it.
    void RefreshSavedState() override;
    // The library's save; each settled step it keeps is written to the
    // profile at once, with the player's record of the same moment, so that
    // a kill loses at most the step under way.
    void SaveState(bool playTimeOnly) override;
    // Not while a new magic is given (its dialog, bob, flight and reveal),
    // a hint is shown (its trail, the half it points at) or the journal is
    // open (its visit is saved as it closes): the state before stands, and
    // the gift is offered again.
    bool IsStateSettled() const override;
    // The journal open over the scene keeps the screen in its state.
    int StateOfWhatShows() const override;

    // --- the Lua functions (main script first, then the location's) ---
    void CreateMagic(VO50::str name);
    void HudJournalPressed();
    void MinigameSkipButtonPressed();
    void ActivateMagic(VO50::str name, int x, int y);
    void ActivateJournalEntry(VO50::str name);
    void DeactivateJournalEntry(VO50::str name);
    void AmberSpireComplete();
    bool IsMagicCharged();
    void ShowJournalMagicPage(VO50::str name);
    void Cleanup();
    void ShowMagicConversation(VO50::str name, VO50::str second);
    // The magic dialog that waited for a box opens once that box has closed.
    void ShowWaitingMagicConversation();
    void OnJournalCloseEvent(VO50::str name);
    // The area first, then the text (the library window's function takes
    // them the other way round).
    void LuaShowInfoConversationGame(VO50::str area, VO50::str text);
    // The game's ShowInfoConversation takes (area, text).
    int InfoBoxNameArgument() const override { return 1; }
    // The game's areas read an outline, its items a picture and a place per
    // difficulty (their tables 1, 2, 3).
    void ExtendPlaceTables(zvlib::PlaceTables& tables) override;
    // ShowMagicConversation's conversation, ActivateMagic's magic, the
    // journal's entries: checked as the place is built.
    void AddNamingCalls(std::vector<zvlib::NamingCall>& calls) const override;
    bool IsNamed(const std::string& kind, const VO50::str& name, VO50::str& why) const override;
    void OnNameSaid(const std::string& kind, const VO50::str& name) override;
    // An area's events may be keyed by a magic too (they are in the strip).
    const char* AreaEventKeyOthers() const override;

    // --- read access for the behaviour and tests ---
    bool IsFailed() const { return failed; }
    const std::vector<QLNMagicInventory*>& GetMagics() const { return magics; }
    GameplayJournal* GetJournal() const { return journal; }
    int GetLocationNumber() const { return locationNumber; }
    int GetHudBackgroundOffset() const { return hudBackgroundOffset; }
    int GetParticleTimeMove() const { return particleTimeMove; }
    int GetParticleHintMoveTime() const { return particleHintMoveTime; }
    float GetParticlesArcAmount() const { return particlesArcAmount; }
    const std::array<VO50::TVec2, kMagicCount>& GetFlyToPositions() const { return flyToPositions; }
    const std::array<VO50::str, kMagicCount>& GetMagicParticleScripts() const { return magicParticleScripts; }
    bool IsJournalPending() const { return journalPending; }
    int GetJournalTab() const { return journalTab; }
    uint8_t GetJournalPage() const { return journalPage; }
    const VO50::str& GetJournalCloseEvent() const { return journalCloseEvent; }
    const VO50::str& GetPendingActivation() const { return pendingActivation; }
    bool IsFirstMagicPickupPending() const { return firstMagicPickupPending; }
    zvlib::ToolTip* GetHintToolTip() const { return hintToolTip.get(); }

    // --- play metrics (QLNGameplayMetrics.cpp) ---
    // Scene changes, found items, inventory use, hints, completed areas and
    // the frame time reach the game-state store as the metrics keys.
    void SetCurrentScene(zvlib::GameplayScene* scene) override;
    void OnItemReachedHud() override;
    // These three carry the metrics write after (a hint: before) the
    // library's work (QLNGameplayBehaviour.cpp).
    void UseInventoryOnArea(zvlib::GameplayInventory* inventory, zvlib::GameplayArea* area) override;
    void CompleteArea(VO50::str name) override;
    void HintItem(zvlib::GameplayItem* item) override;
    // The counters in ms: since the last progressing click and since the
    // current scene became current.
    uint32_t GetTimeSinceLast() const { return timeSinceLast; }
    uint32_t GetScreenTime() const { return screenTime; }

protected:
    // The hooks the play screen's operations call, one line each.
    void MetricsAddFrameTime(uint32_t ms);
    void MetricsProgressingClick(const char* clickName);
    void MetricsAreaCompleted(const VO50::str& name);
    void MetricsHint();
    void MetricsPlayEnded();
    // The current scene's active items (none without a scene).
    int CountActiveItems() const;

public:
    // --- end of play metrics ---

    // The tooltip and message texts, in description order.
    enum Text : int {
        kHintNoItem,
        kHintNotCharged,
        kHintCharged,
        kJournalTooltip,
        kChargeMagic,
        kNotUsableInArea,
        kUseMagic,
        kNotUsable,
        kDialogTooltip,
        kChargeYourMagic,
        kChargeYourMagicText,
        kUseMagicOn,
        kTextCount
    };
    const VO50::str& GetText(Text which) const { return texts[which]; }

    // --- play behaviour: per frame, input, journal, magics, hints (QLNGameplayBehaviour.cpp) ---
public:
    // Opens the journal now when the state allows, else keeps the request.
    void OpenJournal(int tab, uint8_t page);
    void OnJournalClosed();
    void OnMagicCharged();
    // The play screen's side of a magic conversation, once the magic dialog
    // shows: state 1, the HUD off, every magic discharged, the star pulsing.
    void BeginMagicGain(const VO50::str& magic);
    // The journal's goal to charge the magic, listed once.
    void ActivateChargeGoal();
    // The magic dialog's two callbacks: its button starts the image's bob,
    // its magic start flies the image to the HUD.
    void OnMagicDialogButton();
    void OnMagicDialogMagicStart();
    void StartActivationBob();
    void OnActivationDone();
    void OnRevealDone();
    // The hold while the opening conversation of "crystalcavern" shows
    // (called every frame by the tutorial update).
    void UpdateCrystalCavernHold();
    void SkipAllTutorials();
    void ShowTooltipAt(const VO50::str& label, bool immediate, int x, int y);

    void HideTooltips(bool now) override;
    bool CanShowConversation() override;
    void BeginHint() override;
    void HintInventory(zvlib::GameplayInventory* inventory, bool argument) override;
    void EndHint() override;
    bool UpdateHudHover(bool handled, const VO50::TVec2& point, VO50::str& tooltip, VO50::str& cursorName,
                        bool& forceTooltip) override;
    // A press on the hint meter gives a hint now: it is charged and the
    // strip holds something still to be found.
    bool IsHintReady();
    void FinishLocation() override;
    // The player's record moves on past the location: its conversation
    // lines kept, its play time added, the next location current, its state
    // emptied.
    void RecordLocationDone();
    void DropHeldInventory(bool immediate) override;
    void Pause() override;
    void Resume() override;
    void ActivateArea(VO50::str name) override;
    void ShowInfoConversation(VO50::str text, VO50::str area) override;
    std::shared_ptr<zvlib::GameplayInventory> CreateInventory(const VO50::TLuaTable& table,
                                                              const VO50::TLuaTable& inventoryInfo) override;

    bool IsActivatingMagic() const { return activatingMagic; }
    uint8_t GetActivationMagic() const { return activationMagic; }
    zvlib::TM_Transform2D* GetActivationTransform() const { return activationTransform.get(); }
    const VO50::str& GetActivationImage() const { return activationImage; }
    bool IsActivationFlying() const { return activationFlying; }
    bool IsHintTrailFlying() const { return hintTrailFlying; }
    int GetHintTrailStage() const { return hintTrailStage; }
    bool IsCrystalCavernHold() const { return crystalCavernHold; }
    bool IsHintEndPending() const { return hintEndPending; }
    bool IsMissedClick() const { return missedClick; }
    const VO50::str& GetJournalSceneName() const { return journalSceneName; }
    zvlib::ParticleSystem* GetPlayParticles(int which) const { return playParticles[size_t(which)].get(); }
    enum PlayParticles : int { kHintShowParticles, kHintToDestination, kMagicToDestination, kMagicGeneric };

protected:
    // Parts of the window's life that the play behaviour owns.
    void InitBehaviour();
    void SetUpBehaviour();
    void StopBehaviour();
    bool UpdatePlay();
    // The pointing hand over a button of the play screen, in the states that take input.
    void PointAtButtons();
    // The HUD's book and gems light and take a press only while their
    // press does what they promise at once (the journal opens, the magic
    // is taken up).
    void UpdateHudAnswers();
    void PostDrawPlay();
    bool MouseDownPlay(const VO50::TPoint& point);
    bool KeyDownPlay(unsigned char key, int modifiers);
    void UpdateMissedClick();
    void UpdateMagicButtons();
    void NoticeLostJournal();
    // A script's name that names nothing here: said as the library's
    // names that name nothing are (Gameplay::SayNoObject).
    void NamesNothing(const char* function, const char* kind, const VO50::str& name);
    // An activation under way ends now (a new one supersedes it).
    void FinishActivationNow();
    void StartHintFlight(const VO50::TVec2& from, const VO50::TVec2& to);
    void OnHintFlightDone();
    void SetParticlesActive(int which, bool on);

    bool itemTwoShown = false;
    bool hintTrailFlying = false;
    bool crystalCavernHold = true;
    // From the journal's opening until the play screen hears it has closed.
    bool journalOpen = false;
    // The place under an open journal is saved as its close would leave it
    // (SaveUnderJournal).
    bool savingUnderJournal = false;
    // The play screen's state while the journal is open.
    static constexpr int kJournalState = 10;
    int hintTrailStage = 0;
    bool missedClick = false;
    bool hintEndPending = false;
    VO50::TPoint lastPressPoint;
    VO50::TVec2 hintTarget;
    VO50::str activationImage;
    std::shared_ptr<VO50::TSprite> activationSprite;
    VO50::TDrawSpec activationSpec;
    std::unique_ptr<zvlib::TM_Transform2D> activationTransform;
    VO50::TDrawSpec hintEmitterSpec;
    std::unique_ptr<zvlib::TM_Transform2D> hintEmitter;
    std::array<std::shared_ptr<zvlib::ParticleSystem>, 4> playParticles;
    // Journal closed, activation done, magic charged, pending activation
    // start, pending activation at the sprite.
    JournalCallback journalClosedContinuation, activationDoneContinuation, magicChargedContinuation,
        activationStartContinuation, activationAtSpriteContinuation;
    bool wasOverHintMeter = false;
    // --- end of play behaviour ---

public:
    // --- the magic dialog (QLNGameplayMagicDialog.cpp) ---
    // What the play screen does around a magic dialog, set by its magic
    // gain; an unset hook does nothing. For one showing they run in this
    // order: shown (with the magic's key, as the dialog starts to open),
    // button (its button pressed), magicStart ("magicstartmagicdelay"
    // after the press), closed (the box has shrunk away; the library's
    // conversation-closed routine has already put the window back in
    // play).
    struct MagicDialogHooks {
        std::function<void(const VO50::str& magic)> shown;
        std::function<void()> button;
        std::function<void()> magicStart;
        std::function<void()> closed;
    };
    MagicDialogHooks magicDialogHooks;
    std::shared_ptr<zvlib::ConversationController> CreateConversationController(
        const VO50::TLuaTable& windowTable, const VO50::TLuaTable& conversations,
        const VO50::TLuaTable& characterInfo, const zvlib::GameplayCallback* closed) override;
    // The game's controller, null before the library set-up made it.
    QLNConversationController* GetMagicConversations() const;
    // --- end of the magic dialog ---

    // --- tutorials (QLNGameplayTutorials.cpp) ---
    // The library's three game hooks: every frame past the start-up, the
    // input of state 3, and its developer skip in state 3.
    // The tutorials (below), then the save of a change to the player's
    // record (QLNGameplayScenes.cpp).
    void OnFrame() override;
    void UpdateGameState(const VO50::TVec2& point, VO50::str& rolloverText) override {
        OnTutorialInput(point, rolloverText);
    }
    void OnCheatSkip() override { HideTutorialAndWait(); }
    // Also while a tutorial's scroll still moves: a press for its awaited
    // action is kept until the scroll is at rest.
    bool IsSettling() override;
    // Picks the one tutorial due this frame and shows it (state 3).
    void UpdateTutorials();
    // State 3: the action the current pop-up waits for.
    void OnTutorialInput(const VO50::TVec2& point, VO50::str& rolloverText);
    void HideTutorialAndWait();
    // Its bit in the player's tutorialsShown is clear (a name without an
    // entry uses bit 31).
    bool IsTutorialNew(const VO50::str& name) const;
    void MarkTutorialShown(const VO50::str& name);
    // The thing the tutorial's step is taken on is still there to take it
    // (its half not found, its area not complete, something to hint).
    bool IsTutorialStepThere(const VO50::str& name);
    void ForgetTutorialShown(const VO50::str& name);
    bool IsItemTwoShown() const { return itemTwoShown; }
    const VO50::TVec2& GetHintTarget() const { return hintTarget; }

protected:
    void CompleteTutorial();
    void CompleteTutorialAndWait();
    // The journal a completed tutorial opens (tab, page).
    virtual void TutorialOpenJournal(int tab, uint8_t page);
    // The area's hover or click, shared by the steps that wait on one.
    void TutorialUseOnArea(const char* areaName, VO50::str& rolloverText, bool keepAfterUse);
    void TutorialHoverInventory(zvlib::GameplayInventory* inventory, VO50::str& rolloverText);
    bool hintHovered = false;
    // --- end of tutorials ---

protected:
    // Reports a description error and marks the window failed.
    void Fail(const char* message, int line);
    void ReadMagics(const VO50::TLuaTable& magicInfo);
    // The magic names written in the events' ShowMagicConversation and
    // ShowJournalMagicPage calls, the events their OnJournalCloseEvent calls
    // name, and the magic conversations' lines, checked as the location is
    // built.
    void CheckMagicNames();
    void RegisterGameFunctions();
    // The bytes the journal's tabs save (only the magic tab saves any).
    size_t JournalStateSize() const;

    bool failed = false;
    std::vector<QLNMagicInventory*> magics;
    int locationNumber = 0;
    bool activatingMagic = false;
    // A wait begun by ActivateMagic not answered yet, and its flight still
    // in the air (its reveal follows).
    bool activationWaiting = false;
    bool activationFlying = false;
    uint8_t activationMagic = kNoMagic;
    // A child window a script may destroy: the location then plays on
    // without it.
    VO50::TWindowHandle<GameplayJournal> journal;
    bool journalPending = false;
    int journalTab = 0;
    uint8_t journalPage = kNoMagic;
    VO50::str journalCloseEvent;
    // The location state last written to the profile, and the player's
    // record written with it: one moment of play, which a quit or a kill
    // brings back whole.
    std::vector<uint8_t> committedState;
    PlayerDataRecord committedRecord;
    // The magic board's bytes in committedState.
    std::vector<uint8_t> committedBoard;
    // Writes the stream as "gamedata" and the player's record as it is now
    // in one commit.
    void CommitSavedState();
    // The stream and record now stand as committed.
    void NoteCommitted();
    // With the journal open: the place as closing the journal leaves it,
    // the board as it stands, committed once the place has settled; a
    // place mid-step keeps its last settled state, with the game's part
    // (the board at rest, the journal request) as it stands now.
    void SaveUnderJournal();
    // The board at rest differs from the committed one, or its tutorials
    // as closing leaves them from the committed record's.
    bool BoardNotCommitted(JournalMagicTab& tab);
    // On destruction: the record in memory goes back to the one saved with
    // the place.
    void KeepCommittedRecord();
    VO50::str pendingActivation;
    // A magic dialog asked for while a box owned the screen: it opens once
    // that box has closed (name and magic).
    VO50::str waitingMagicConversation, waitingMagic;
    VO50::str journalSceneName;
    bool journalDeferredFromHold = false;
    bool firstMagicPickupPending = false;
    uint32_t timeSinceLast = 0, screenTime = 0;
    uint32_t soundHintTrail = 0, soundHintHover = 0, soundMagicGet = 0;
    std::shared_ptr<zvlib::ToolTip> hintToolTip;
    std::array<VO50::str, kTextCount> texts;
    int tooltipOffsetX = 0, tooltipOffsetY = 0;
    int hudBackgroundOffset = 0;
    std::array<VO50::TVec2, kMagicCount> flyToPositions{};
    std::array<VO50::str, kMagicCount> magicParticleScripts;
    VO50::str particleHintShow, particleHintToDestination, particleGeneric;
    int particleTimeMove = 0, particleHintMoveTime = 0;
    float particlesArcAmount = 0.0f;
    int magicActivationX = 0, magicActivationY = 0;
    float magicActivationBob = 0.0f;
    int magicActivationBobTime = 0;
};

// The main-script names the play screen registers, in order.
extern const char* const kQLNGameplayMainFunctions[3];

}  // namespace velmora
