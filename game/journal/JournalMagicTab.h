#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TPoint.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "game/base/JournalCallback.h"
#include "game/base/PlayerDataRecord.h"
#include "game/journal/JournalTab.h"
#include "game/magic/JournalMagicBall.h"
#include "game/magic/JournalMagicTile.h"
#include "game/magic/JournalMagicTileSpline.h"
#include "game/magic/MagicBoard.h"
#include "game/magic/MagicBoardGenerator.h"
#include "game/magic/MagicBoardLimits.h"
#include "game/magic/MagicCallbackRecords.h"
#include "game/magic/MagicFlow.h"
#include "game/magic/MagicRandom.h"
#include "game/magic/QLNParticleExplodeController.h"
#include "game/magic/QLNParticleSplineController.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/adventure/GameplayCallback.h"
#include "lib/frame/KeptPress.h"
#include "lib/frame/RepeatedLines.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
class TSprite;
class TTexture;
}  // namespace VO50

namespace zvlib {
class ParticleSystem;
class SoundEffect;
class TextObject;
class ToolTip;
class TM_Transform;
class TM_Transform2D;
}  // namespace zvlib

namespace velmora {

class JournalMagicColor;
class JournalMagicPentagramGem;
class JournalMagicTopGem;
class QLNParticleAssignVelocity;

// The journal's magic page: a tile-turning puzzle. The player picks an
// unlocked colour and clicks tiles, each click painting the tile and turning
// it a quarter turn; once every tile is reached from the bottom entry, every
// open side meets a tile opening back and every colour joins its boxes, the
// magic drains through the tiles into the exit and the pentagram, the
// pentagram flies home and the journal closes, charging a magic.
//
// The rules live in game/magic (board, generator, flow, saved board); this
// tab owns the drawn pieces, the state machine, input, the tutorials and
// the finale. Built from the journal's "magictab" table (keys in
// docs/content-journal.md). Registers "JournalMagicTabReplay" and
// "JournalMagicTabClose" in the window script while it lives. Main thread
// only.
class JournalMagicTab : public JournalTab {
public:
    // The state word.
    enum State : int {
        kIdle = 0,
        kBusy = 1,      // tiles turning or appearing
        kSolved = 3,    // the flow drains
        kFinale = 4,    // the pentagram flies home
        kClosing = 5,   // the journal closes
        kTutorial = 6,  // a tutorial of this tab is up
        kNew = 7,       // made, or after a flight
    };
    static constexpr int kNoColourIndex = -1;

    using BallCallback = MagicBallCallback<JournalMagicTab>;
    using SplineCallback = MagicSplineCallback<JournalMagicTab>;

    // random: where board draws come from (null: the library's Random and
    // the C runtime's rand()); not owned.
    JournalMagicTab(const VO50::TLuaTable& table, JournalCallback* disableButtons,
                    JournalCallback* enableButtons, MagicRandom* random = nullptr);
    ~JournalMagicTab() override;

    void Update() override;
    void Draw(bool intoTarget) override;
    void PostDraw() override;
    void OnJournalClosing() override;
    void Skip() override;
    bool OnMouseDown(const VO50::TPoint& point) override;
    bool OnKeyDown(int key, int modifiers) override;
    void Open(const JournalAreaList& entityList, const JournalMagicList& magicList, int reason,
              bool unchargedMagic, JournalCallback* done) override;
    void Pause() override;
    void Resume() override;
    void OnShown() override;
    void FadeIn(JournalCallback* callback) override;
    void SaveState(std::vector<uint8_t>& bytes) override;
    void LoadState(const uint8_t* bytes) override;
    int GetStateSize() override;
    // Lets every texture go (the end of the closing flight).
    virtual void Release();

    // The journal shows the tab again within the same opening.
    void OnReturned();
    // The play screen hands its pentagram once; only its rotation is read.
    void SetPentagramTarget(std::shared_ptr<zvlib::TM_Transform> target) {
        pentagramTarget = std::move(target);
    }
    // The play screen's busy flag: visible and neither idle nor tutorial.
    bool IsBusy() const { return visible && state != kIdle && state != kTutorial; }
    // Its closing flight (or its finale's) is under way: it reports done
    // when the flight ends, and that ends the journal.
    bool IsClosing() const { return state == kClosing; }
    // A solved board drains, flies home or waits on its play-again dialog:
    // its charge (or its end) comes only as the journal closes.
    bool IsSolveUnderWay() const {
        return state == kSolved || state == kFinale || (state == kClosing && puzzleSolved);
    }
    // The tab's two tutorials in record as closing the journal leaves them:
    // each shown to the player so far, and the one on the board now, count
    // as shown.
    void KeepTutorialsAsClosing(PlayerDataRecord& record);
    // The board dealt and at rest: no tile growing in, waiting to or
    // turning, and no solve under way; every turn made is in its saved
    // state.
    bool IsBoardAtRest() const;
    // The record the play screen calls to draw the finale's particles in a
    // full-screen pass of its own.
    JournalCallback* FinaleDrawCallback() { return &finaleDrawRecord; }

    // Script answers to the play-again dialog.
    void Replay();
    // The play-again question's two answers as Lua gives them: taken only
    // while the question is open (a for-fun board solved, the dialog
    // asked), logged and ignored otherwise.
    void AnswerReplay();
    void AnswerClose();
    // The bound its out-of-turn answers are said through (the journal's,
    // the play window's in play); its own without one (null).
    void SetRepeatedLines(zvlib::RepeatedLines* lines) { repeatedLines = lines ? lines : &ownLines; }
    void StartFinaleFlight();

    // The flow's steps (public for the callback records).
    // The board checked after a change; a press kept while a turn ran
    // undrawn is given back here once the board takes presses again.
    void OnBoardChanged();
    void OnBallMoveDone(JournalMagicBall* ball);
    void OnSplineDone(const MagicTilePtr& tile, const MagicSplinePtr& spline);
    void SpawnBall(MagicCell cell, int side);
    void DrawFinaleSystems(bool ownPass);

    // The board and what the player sees of it.
    const MagicBoard& Board() const { return board; }
    // The drawn tile over a cell, or null.
    JournalTilePtr TileAt(MagicCell cell) const;
    const std::vector<JournalTilePtr>& Tiles() const { return tiles; }
    // Where the grid's origin is drawn (composed with the tab's state).
    VO50::TDrawSpec GridSpec() const;
    VO50::TDrawSpec ColourSpec() const;
    // Where a bracket is drawn (composed with the tab's state); the top gems
    // sit under the bottom one.
    VO50::TDrawSpec BracketSpec(bool bottom) const;
    // The screen point of a cell's centre.
    VO50::TVec2 CellScreenPoint(MagicCell cell) const;
    const MagicFlow& Flow() const { return flow; }
    const std::vector<std::shared_ptr<JournalMagicColor>>& Colours() const { return colours; }
    const std::vector<std::shared_ptr<JournalMagicPentagramGem>>& PentagramGems() const {
        return pentagramGems;
    }
    const std::vector<std::shared_ptr<JournalMagicTopGem>>& TopGems() const { return topGems; }
    int SelectedColour() const { return selectedColour; }
    int ChargeColour() const { return chargeColour; }
    const MagicBoardLimits& Limits() const { return limits; }
    float PentagramX() const;
    float PentagramY() const;
    int PendingSplineCallbacks() const { return int(splineCallbacks.size()); }
    size_t BallCount() const { return balls.size(); }
    QLNGameplayTutorialController& Tutorials() { return tutorialController; }
    // A press made while the frame on the screen showed the board at rest,
    // kept until the turn that ran undrawn has ended.
    const zvlib::KeptPress& KeptPressOnBoard() const { return keptPress; }
    // The text the tooltip shows for what is under the pointer.
    const VO50::str& TooltipText() const { return tooltipText; }
    const zvlib::ToolTip* Tooltip() const { return tooltip.get(); }
    const std::vector<std::shared_ptr<zvlib::ParticleSystem>>& FinaleSystems() const { return finaleSystems; }
    const std::vector<std::shared_ptr<zvlib::ParticleSystem>>& ManaPotSystems() const {
        return manaPotSystems;
    }

    int state = kNew;
    bool pentagramAnimating = false;
    bool puzzleSolved = false;
    bool forFun = false;
    // "ShowMinigamePlayAgainDialog();" ran and no answer came yet.
    bool playAgainAsked = false;
    bool hot = false;
    bool tutorialPending = false;
    int ownedCount = 0;

    // Description values (ms, pixels).
    int ballTimeMax = 0;
    int ballTimer = 0;
    int timeTileAppearDelayMax = 0;
    int pendingAppear = 0;
    int journalCloseDelay = 0;
    int pentagramMoveTimeNonCelebration = 0;
    int pentagramMoveTime = 0;
    int pentagramFadeTime = 0;
    int pentagramFlyDelay = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    float gemSplineLengthModifier = 0.0f;
    float arcAmount = 0.0f;
    float pentagramStartScale = 1.0f;
    float pentagramEndScale = 1.0f;
    float explosionVelocity[2] = {0, 0};
    float explosionMinLife[2] = {0, 0};
    float explosionMaxLife[2] = {0, 0};
    float gridX = 0.0f, gridY = 0.0f;
    VO50::TVec2 pentagramStart, pentagramEnd, pentagramOffset;
    VO50::TColor tooltipBackgroundColour;

private:
    zvlib::RepeatedLines ownLines{"JournalMagicTab"};
    zvlib::RepeatedLines* repeatedLines = &ownLines;
    static void CallOnBoardChanged(void* self, int);
    static void CallOnColourUnlocked(void* self, int);
    static void CallOnTutorialClosed(void* self, int);
    static void CallOnTileAppeared(void* self, int);
    static void CallOnTileScaled(void* self, int);
    static void CallDrawFinale(void* self, int);

    bool Construct(const VO50::TLuaTable& table);
    void MakeParticleSystems(const VO50::TLuaTable& table);
    unsigned UnlockedMask() const;
    bool ColourOwned(int index) const;
    void NewBoard();
    // A restored board whose pipes and colours are all joined.
    static bool IsSolvedAsSaved(MagicBoard& saved);
    void WrapTiles();
    void BuildParticleSystems();
    void SetupSplines();
    void UpdateManaPots();
    void ManaPotsOff();
    void StartPentagramIntro();
    void OnPentagramIntroDone();
    void OnColourUnlocked();
    void StartAppear();
    int PickWrongColour(int colour);
    void StartClosingFlight();
    void OnClosingFlightDone();
    void OnFinaleFlightDone();
    void CloseJournal();
    void FinaleParticlesOn();
    void FinaleParticlesOff();
    void OnSolved();
    void StartCelebration();
    void RunDrains(const std::vector<MagicFlow::Drain>& drains);
    JournalSplinePtr ViewOf(const MagicTilePtr& tile, const MagicSplinePtr& spline);
    void AddExplosions(const std::vector<MagicFlow::Explosion>& explosions);
    void SetExplosionSet(int set);
    void ShowTutorial();
    // Where the named tutorial's arrow rests so that it points at what the
    // tutorial asks to click; (0, 0) keeps its own place.
    VO50::TVec2 TutorialArrowPoint(const char* name);
    void EndTutorial(const zvlib::GameplayCallback* callback, bool fade);
    State SettledState() const;
    void SetTutorialBit(const char* name);
    bool TutorialBitSet(const char* name);
    void PentagramAt(VO50::TVec2 place, float scale, float alpha);
    bool PentagramAtStart() const;
    void RemovePentagramTweens();
    void ResetColour(JournalMagicColor& colour);
    float TargetRotation() const;
    int ElapsedMs() const;
    void PlaySound(uint32_t handle);
    bool HitStartTile(const VO50::TPoint& point);
    void FollowSpline(const JournalBallPtr& ball, const MagicTilePtr& tile, const MagicSplinePtr& spline);

    MagicBoardLimits limits;
    MagicBoard board;
    std::unique_ptr<LibraryMagicRandom> ownRandom;
    MagicRandom* random = nullptr;
    std::unique_ptr<MagicBoardGenerator> generator;
    MagicFlow flow;
    bool tilesStale = true;
    std::vector<JournalTilePtr> tiles;
    std::array<JournalTilePtr, MagicTile::kTypes> prototypes;
    MagicPrototypes prototypeModels{};
    std::map<const MagicTileSpline*, JournalSplinePtr> ownSplines;

    std::vector<std::shared_ptr<JournalMagicColor>> colours;
    int selectedColour = kNoColourIndex;
    int chargeColour = kNoColourIndex;
    std::vector<VO50::TVec2> lockHomes;
    std::vector<VO50::str> lockedTexts, unlockedTexts, nameTexts, manaPoolTexts;
    std::vector<std::shared_ptr<JournalMagicPentagramGem>> pentagramGems;
    std::vector<std::shared_ptr<JournalMagicTopGem>> topGems;
    std::shared_ptr<JournalMagicBall> ballPrototype;
    std::vector<JournalBallPtr> balls;
    std::list<std::shared_ptr<BallCallback>> ballCallbacks;
    std::list<std::shared_ptr<SplineCallback>> splineCallbacks;

    VO50::TDrawSpec gridState;
    std::unique_ptr<zvlib::TM_Transform2D> gridTransform;
    VO50::TDrawSpec colourState;
    std::unique_ptr<zvlib::TM_Transform2D> colourTransform;
    std::shared_ptr<VO50::TSprite> pentagramSprite;
    std::unique_ptr<zvlib::TM_Transform2D> pentagramTransform;
    std::shared_ptr<VO50::TSprite> backgroundSprite, bracketTopSprite, bracketBottomSprite;
    std::shared_ptr<VO50::TAnimatedSprite> gemHolderSprite;
    std::shared_ptr<zvlib::TextObject> headerText, footerText;
    std::shared_ptr<VO50::TTexture> highlightTexture;
    std::shared_ptr<VO50::TSprite> highlightSprite;
    VO50::str highlightName;
    std::shared_ptr<zvlib::ToolTip> tooltip;
    VO50::str tooltipText;
    VO50::TDrawSpec closeTimerState;
    std::unique_ptr<zvlib::TM_Transform2D> closeTimerTransform;
    std::vector<std::unique_ptr<DeferredLoad>> deferredLoads;

    std::vector<std::shared_ptr<zvlib::ParticleSystem>> finaleSystems, manaPotSystems;
    uint32_t finaleEmitting = 0;  // the finale systems switched on, a bit each
    std::vector<std::shared_ptr<QLNParticleAssignVelocity>> manaPotTargets;
    std::shared_ptr<zvlib::ParticleSystem> splineSystem, explodeSystem, celebrationSystem;
    QLNParticleSplineController splineController;
    QLNParticleExplodeController explodeController;

    uint32_t soundUnlockMagic = 0, soundMagicSelect = 0, soundMagicBookGameWin = 0, soundChargedMagic = 0;
    std::shared_ptr<zvlib::SoundEffect> rotateSounds, drainSounds;

    QLNGameplayTutorialController tutorialController;
    std::shared_ptr<zvlib::TM_Transform> pentagramTarget;

    // Presses on the board drawn at rest while a turn it did not show yet
    // runs, each handed on as the turn before it ends (see zvlib::KeptPress).
    zvlib::KeptPress keptPress{"The magic board"};
    // What a kept press was made on: a rune or a colour (KeptPress::Target's
    // part).
    enum { kRuneTarget = 1, kColourTarget = 2 };
    zvlib::KeptPress::Target PressTargetAt(const VO50::TPoint& point, std::string& what);
    // The press goes to the rune (a turn) or the colour (chosen); true for a
    // rune.
    bool TakePressOn(const zvlib::KeptPress::Target& target);
    // The kept presses go, in order, while the board is at rest: each to
    // what it was made on.
    void HandOnKeptPresses();
    JournalCallback tileTurnedRecord, colourUnlockedRecord, tileAppearedRecord, tileScaledRecord,
        finaleDrawRecord;
    zvlib::GameplayCallback tutorialClosedRecord;
    bool constructed = false;
};

}  // namespace velmora
