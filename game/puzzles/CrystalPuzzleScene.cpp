/*
 * Runs a repeat-the-pattern game in which each round adds one crystal to the last. The constructor
 * builds the rounds from one starting crystal; Update then waits for the five daises, runs a
 * circle of flashes, lets the current pattern play through this scene's own light methods, and
 * moves mRound on once the input is complete. Presses arrive through TakePress, and a wrong one
 * leads back to the circle and the playback. mWaiting, the pattern's hold and mFinale decide which
 * stage is running; once mFinale is set, Update no longer advances the rounds.
 */
#include "game/puzzles/CrystalPuzzleScene.h"

#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TScript.h"
#include "game/puzzles/PuzzleParts.h"
#include "game/puzzles/PuzzleTweens.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/Random.h"
#include "lib/frame/TM_MovePath.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using namespace zvlib;
using VO50::TLuaTable;

namespace {

constexpr const char* kCrystalSource = "crystalpuzzlescene";

// A key that is absent reads as 0, which for the idle time means that the playback starts without
// a wait.
void ReadTimers(const TLuaTable& info, int32_t& idleMax, int32_t& sequenceMax) {
    idleMax = TruncateFiniteToInt32(info.GetNumber("idletimermax", 0.0));
    sequenceMax = TruncateFiniteToInt32(info.GetNumber("sequencetimermax", 0.0));
}

// A round's crystal points from "particletable" (none: (0, 0)).
TVec2 PointOf(const TLuaTable* table, int crystal) {
    // The entries are keyed by colour, not by number: crystal 2 is looked up as "white".
    std::unique_ptr<TLuaTable> entry(table ? table->GetTable(CrystalPattern::ColourName(crystal)) : nullptr);
    return entry ? TVec2(float(entry->GetNumber("x", 0.0)), float(entry->GetNumber("y", 0.0))) : TVec2(0, 0);
}

}  // namespace

CrystalPuzzleScene::CrystalPuzzleScene(const str& name, GameplayFactory& factory, const TLuaTable& sceneTable,
                                       const TLuaTable& entityInfo, const TLuaTable* playlistTable,
                                       const TLuaTable* sceneInfo, VO50::TScript& script)
    : PuzzleScene(name, factory, sceneTable, entityInfo, playlistTable, sceneInfo, script) {
    mCircle.Configure(TruncateFiniteToInt32(script.GetGlobalNumber("timebetweenflashes")),
                      TruncateFiniteToInt32(script.GetGlobalNumber("numberofrounds")));
    mMinBlinkTime = TruncateFiniteToInt32(script.GetGlobalNumber("minblinktime"));
    // The timers start full, so a crystal flashes in the first update that finds it present
    // instead of after a whole pause.
    mBlinkTimers.fill(mMinBlinkTime);
    mTrail = std::make_unique<TM_Transform2D>(&mTrailSpec);

    std::unique_ptr<TLuaTable> puzzle(script.GetGlobalTable("crystalpuzzle"));
    if (!puzzle) {
        // A missing table ends the set-up early and leaves rounds without steps. UpdatePlayback
        // counts such a round as entered, so once the wait and the circle are over the scene
        // passes through them to the finale instead of standing still.
        ReportMissing("Cannot find 'crystalpuzzle' table for CrystalPuzzleScene!", kCrystalSource, __LINE__);
        return;
    }
    mHoverSound = MakeSoundEffect(*puzzle, "sound");
    mFinaleSystem = MakeParticles(puzzle->GetString("particles", str()), false);
    const str path = puzzle->GetString("path", str());
    if (path.IsNotEmpty()) {
        auto* step = new TM_Step();
        step->Add(new TM_MovePath(500, path, TVec2(kCurrentValue, kCurrentValue), true, 0, 3));
        // The trail moves from construction on, long before it is seen: the finale only reads its
        // position, to place the particles.
        if (StartTween(mTrail.get(), step))
            if (TransformManager* manager = TransformManager::Instance())
                manager->SetTargetLoop(mTrail.get());
    }

    std::unique_ptr<TLuaTable> crystals(puzzle->GetTable("crystals"));
    if (!crystals) {
        ReportMissing("No crystal table for RitualPuzzleScene!", kCrystalSource, __LINE__);
        return;
    }
    std::unique_ptr<TLuaTable> info(puzzle->GetTable("crystalinfo"));
    if (!info) {
        ReportMissing("No crystalinfo table for RitualPuzzleScene!", kCrystalSource, __LINE__);
        return;
    }
    for (int i = 0; i < CrystalPattern::kCrystals; ++i) {
        // The table counts from crystal00 to crystal04 while the rules count from 1 to 5, so
        // crystal n is read from entry n - 1 and stored at that index.
        std::unique_ptr<TLuaTable> entry(crystals->GetTable(str::Format("crystal%02d", i)));
        if (!entry) {
            ReportMissing("No crystal table!", kCrystalSource, __LINE__);
            return;
        }
        mCrystals.push_back(std::make_unique<PuzzleCrystal>(*entry, *info));
        AddPreloadAnimation(mCrystals.back()->GetImageName());
    }

    std::unique_ptr<TLuaTable> first(puzzle->GetTable("patterninfofirst"));
    if (!first) {
        ReportMissing("No patterninfo table for RitualPuzzleScene!", kCrystalSource, __LINE__);
        return;
    }
    std::unique_ptr<TLuaTable> points(puzzle->GetTable("particletable"));
    if (!points) ReportMissing("No pattern index table for RitualPuzzleScene!", kCrystalSource, __LINE__);
    for (int n = 1; n <= CrystalPattern::kCrystals; ++n) mPoints[size_t(n)] = PointOf(points.get(), n);
    int32_t idleMax = 0, sequenceMax = 0;
    ReadTimers(*first, idleMax, sequenceMax);
    const int start = Random::Instance() ? Random::Instance()->NextInt(1, CrystalPattern::kCrystals) : 1;
    // The first round is the starting crystal alone. The later rounds and the saved place both
    // rest on this number.
    mPatterns[0].SetSteps(CrystalPattern::NextSteps({}, start), idleMax, sequenceMax);
    mPatterns[0].newestPoint = mPoints[size_t(start)];
    // The circle counts its positions from 0, hence the - 1 here and the + 1 wherever a position
    // is turned back into a crystal.
    mCircle.SetStart(start - 1, true);

    std::unique_ptr<TLuaTable> later(puzzle->GetTable("patterninfo"));
    if (!later) {
        ReportMissing("No patterninfo table for RitualPuzzleScene!", kCrystalSource, __LINE__);
        return;
    }
    ReadTimers(*later, idleMax, sequenceMax);
    // Each round shows its crystals a little faster.
    float factor = 0.9f;
    // Must run upwards, as each round extends the one before: a start of 3 gives 3, then 3 1, then
    // 3 1 4.
    for (int k = 1; k < kRounds; ++k) {
        const std::vector<int>& previous = mPatterns[size_t(k - 1)].GetSteps();
        CrystalPattern& pattern = mPatterns[size_t(k)];
        pattern.SetSteps(CrystalPattern::NextSteps(previous, start), idleMax, sequenceMax);
        pattern.newestPoint = mPoints[size_t(pattern.GetSteps().back())];
        pattern.previousPoint = mPoints[size_t(previous.back())];
        // Set after SetSteps, which would overwrite it with the full time. The second round gets
        // about 0.9 of sequencetimermax, the third about 0.8; the first keeps the time from its
        // own table.
        pattern.SetSequenceTimerMax(int32_t(float(sequenceMax) * factor));
        factor -= 0.1f;
    }
}

CrystalPuzzleScene::~CrystalPuzzleScene() = default;

// Takes the 1-based number of the rules. Null for a number out of range or a crystal that the
// set-up never reached, so callers that take numbers from outside check it.
PuzzleCrystal* CrystalPuzzleScene::GetCrystal(int n) const {
    return n >= 1 && size_t(n) <= mCrystals.size() ? mCrystals[size_t(n - 1)].get() : nullptr;
}

TVec2 CrystalPuzzleScene::GetTrailPosition() const {
    return TVec2(mTrail->GetX(), mTrail->GetY());
}

bool CrystalPuzzleScene::IsLit(int number) const {
    const PuzzleCrystal* c = GetCrystal(number);
    return c && c->IsLit();
}

void CrystalPuzzleScene::LightForPlayback(int number, bool on) {
    if (PuzzleCrystal* c = GetCrystal(number)) c->SetLit(on, false);
}

// A crystal that does not exist counts as dark, since the playback waits for darkness before it
// shows a repeated stone.
bool CrystalPuzzleScene::IsDark(int number) const {
    const PuzzleCrystal* c = GetCrystal(number);
    return !c || c->IsDark();
}

// Here a missing crystal counts as not shown, the opposite of IsDark.
bool CrystalPuzzleScene::IsShown(int number) const {
    const PuzzleCrystal* c = GetCrystal(number);
    return c && c->IsGlowUp();
}

bool CrystalPuzzleScene::IsRisen(int number) const {
    const auto* light = GetCrystal(number);
    return light && light->IsGlowRisen();
}

uint32_t CrystalPuzzleScene::RiseTime(int number) const {
    const auto* light = GetCrystal(number);
    return light ? light->GetRiseTime() : 0;
}

bool CrystalPuzzleScene::IsFlashing(int number) const {
    // The crystals are updated before the pattern: a flash that went out in
    // this update was still on the frame before.
    const auto* light = GetCrystal(number);
    return light && light->IsFlashOnScreen();
}

void CrystalPuzzleScene::AllOff() {
    for (const auto& c : mCrystals)
        if (c->IsLit()) c->SetLit(false, false);
}

// Null once mRound has reached kRounds, that is after the last round; each caller has to allow for
// it.
CrystalPattern* CrystalPuzzleScene::CurrentPattern() {
    return mRound < kRounds ? &mPatterns[size_t(mRound)] : nullptr;
}

// Bit i stands for crystal i + 1, in the order of CrystalPattern::ColourName: with the white and
// red daises complete, bits 1 and 3 are set. Bits are added here and never taken away, so a
// crystal once present stays so.
void CrystalPuzzleScene::UpdatePresentMask() {
    static const char* const kDaises[] = {"crystaldaisgreen", "crystaldaiswhite", "crystaldaisblue",
                                          "crystaldaisred", "crystaldaisyellow"};
    for (int i = 0; i < CrystalPattern::kCrystals; ++i)
        if (GameplayArea* dais = FindArea(kDaises[i]))
            if (dais->HasFlag(GameplayEntity::kComplete)) mPresentMask |= uint8_t(1u << i);
}

// Returns whether the crystal is present, not whether it flashed: Update counts the results to
// learn when all five are there.
bool CrystalPuzzleScene::BlinkIfPresent(int index) {
    if (!(mPresentMask & (1u << index))) return false;
    PuzzleCrystal* crystal = GetCrystal(index + 1);
    if (!crystal || crystal->IsFlashing()) return true;
    // Reached only between flashes, so minblinktime is the pause from the end of one flash to the
    // start of the next, not the time from start to start.
    mBlinkTimers[size_t(index)] += DeltaTime::Instance() ? DeltaTime::Instance()->delta : 0;
    if (mBlinkTimers[size_t(index)] >= mMinBlinkTime) {
        crystal->Flash(false);
        mBlinkTimers[size_t(index)] = 0;
    }
    return true;
}

void CrystalPuzzleScene::StartCircle() {
    mCircle.Start();
    // The hold keeps the playback back until the circle is over, even if the pattern is already
    // marked as playing, as it is after a wrong press.
    if (CrystalPattern* pattern = CurrentPattern()) pattern->SetHold(true);
    if (PuzzleCrystal* crystal = GetCrystal(mCircle.Position() + 1)) crystal->Flash(true);
}

// Only changes the state; the "puzzlefinale" event is sent by Update or by the cheat key. mRound
// may still lie before the end, which is why SaveProgress looks at mFinale.
void CrystalPuzzleScene::StartFinale() {
    ReportPuzzleScreenExit();
    EnsureBuilt(mFinaleSystem.get());
    SetEmitting(mFinaleSystem.get(), true);
    mFinale = true;
    mComplete = true;
}

// Rebuilds every round on another starting crystal, from the first upwards, since each reads the
// new steps of the one before.
void CrystalPuzzleScene::FollowStarFrom(int first) {
    for (int k = 0; k < kRounds; ++k) {
        CrystalPattern& pattern = mPatterns[size_t(k)];
        const std::vector<int> previous = k ? mPatterns[size_t(k - 1)].GetSteps() : std::vector<int>{};
        // The round's own timings are handed back to it, as SetSteps would otherwise lose the
        // shortened step times worked out by the constructor.
        pattern.SetSteps(CrystalPattern::NextSteps(previous, first), pattern.GetIdleTimerMax(),
                         pattern.GetSequenceTimerMax());
        pattern.newestPoint = mPoints[size_t(pattern.GetSteps().back())];
        pattern.previousPoint = previous.empty() ? TVec2(0, 0) : mPoints[size_t(previous.back())];
    }
    mCircle.SetStart(first - 1, true);
}

// Two bytes: the starting crystal, from which all rounds can be rebuilt, and the round. Presses
// made within a round are not kept. Without steps nothing is written.
void CrystalPuzzleScene::SaveProgress(std::vector<uint8_t>& out) const {
    const std::vector<int>& first = mPatterns[0].GetSteps();
    if (first.empty()) return;
    out.push_back(uint8_t(first.front()));
    // Finished, however it was finished, it comes back finished.
    out.push_back(uint8_t(mFinale ? kRounds : mRound));
}

void CrystalPuzzleScene::LoadProgress(const uint8_t* bytes, size_t size) {
    // The first byte is used as an index into the points and the star, so anything outside 1..5 is
    // turned down before use and the scene stays as the constructor built it.
    if (size < 2 || bytes[0] < 1 || bytes[0] > CrystalPattern::kCrystals) return;
    if (mPatterns[0].GetSteps().empty()) return;
    // The constructor drew its own starting crystal, which seldom has to be the saved one; without
    // this the player would meet another pattern than before.
    if (bytes[0] != mPatterns[0].GetSteps().front()) FollowStarFrom(bytes[0]);
    mRound = std::min<int>(bytes[1], kRounds);
    if (mRound < kRounds) return;
    // Finished before the place was saved: its finale's event leads on
    // again while it is shown; nothing is reported again and no trail runs.
    mWaiting = false;
    mFinale = true;
    mComplete = true;
}

void CrystalPuzzleScene::Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) {
    PuzzleScene::Update(dtMs, isCurrent, inputAllowed);
    if (mFinale) {
        // Repeated in each update of the finale, since the state can also be entered from a saved
        // place, without StartFinale.
        EndSkipTimer();
        if (mFinaleSystem && mFinaleSystem->GetSystem()) {
            SetLocus(mFinaleSystem.get(), mTrail->GetX(), mTrail->GetY());
            UpdateParticles(mFinaleSystem.get(), dtMs);
        }
        // The finale's event leaves the scene or starts its animation; until
        // then it is asked for again.
        if (inputAllowed) {
            if (isCurrent) ActivateGameplayEvent("puzzlefinale");
            return;
        }
    }
    if (!inputAllowed || !isCurrent || mFinale) {
        // Leaving the scene in the middle of a round gives up its input: the lights go out and the
        // pattern is shown from its first stone on return. While the scene is current but input is
        // barred, the round merely stands still.
        if (!isCurrent && !mFinale && mRound < kRounds) {
            mStartPlayback = true;
            mPatterns[size_t(mRound)].Reset(*this);
        }
        return;
    }

    if (mWaiting) {
        UpdatePresentMask();
        int present = 0;
        // No early exit: the call also makes the crystal blink, so every one has to be visited
        // even when another is missing.
        for (int i = CrystalPattern::kCrystals - 1; i >= 0; --i) present += BlinkIfPresent(i) ? 1 : 0;
        if (present == CrystalPattern::kCrystals) {
            mWaiting = false;
            StartCircle();
            BeginSkipTimer();
            // Taken up at a later round, the lines drawn so far stand as
            // the place kept them.
            if (mRound == 0)
                for (const char* layer :
                     {"crystal_redbeam", "crystal_greenbeam", "crystal_bluebeam", "crystal_yellowbeam",
                      "crystal_whitebeam", "crystal_glowred", "crystal_glowgreen", "crystal_glowblue",
                      "crystal_glowyellow", "crystal_glowwhite"})
                    if (GameplayLayer* l = FindLayer(layer)) l->Deactivate(false, nullptr);
        }
    }
    if (mCircle.IsRunning() && !mWaiting) {
        const CircleOfLights::Step step = mCircle.Advance(dtMs);
        if (step == CircleOfLights::kFinished) {
            // This update ends here, so the playback goes on with the next one, when the circle no
            // longer runs.
            if (CrystalPattern* pattern = CurrentPattern()) pattern->SetHold(false);
            return;
        }
        if (step == CircleOfLights::kFlash)
            if (PuzzleCrystal* crystal = GetCrystal(mCircle.Position() + 1)) crystal->Flash(true);
    }
    for (const auto& crystal : mCrystals) crystal->Update(dtMs);
    if (mWaiting) return;

    CrystalPattern* pattern = CurrentPattern();
    // Worked out anew in each update, so a pattern that became current by another way than
    // StartCircle cannot keep an outdated hold.
    if (pattern) pattern->SetHold(mCircle.IsRunning());
    UpdateSound(mHoverSound, dtMs);
    // Asked for by an update in which the scene was not current. It may be done while the circle
    // runs, as the hold set just above delays the playback.
    if (mStartPlayback) {
        mStartPlayback = false;
        if (pattern) pattern->StartPlayback();
    }

    mHover = false;
    const Settings* settings = Settings::Instance();
    const TVec2 pointer = settings ? TVec2(float(settings->mouseX), float(settings->mouseY)) : TVec2(-1, -1);
    for (const auto& crystal : mCrystals)
        if (crystal->HitTest(pointer)) mHover = true;
    // The sound plays once each time the pointer comes onto a crystal. A playback clears the flag
    // too, so a pointer left resting there sounds again when the playback ends.
    if (mHover && pattern && !pattern->IsPlaying()) {
        if (!mHoverSoundPlayed) TriggerSound(mHoverSound);
        mHoverSoundPlayed = true;
    } else {
        mHoverSoundPlayed = false;
    }

    bool anyLit = false;
    for (const auto& crystal : mCrystals) anyLit = anyLit || crystal->IsLit();
    // Waits until no crystal is lit, so that the last one pressed is seen before the round
    // changes. A skip waits for the same and then leads to the finale from whichever round it was.
    if (pattern && (pattern->IsInputComplete() || mSkipPressed) && !anyLit) {
        // Keeps hold of the round just ended, because pattern is moved to the next one before the
        // beam event is named from the old steps.
        const CrystalPattern& finished = *pattern;
        ++mRound;
        pattern = CurrentPattern();
        if (pattern) pattern->SetHold(false);
        // A round of one crystal has no pair to draw a line between, so the first round sends no
        // event.
        if (finished.GetSteps().size() > 1) ActivateGameplayEvent(finished.BeamEventName());
        if (pattern && !mSkipPressed)
            pattern->StartPlayback();
        else
            StartFinale();
    }
    if (pattern) pattern->UpdatePlayback(dtMs, *this);
}

// Gives the crystal's number, or -1 for none. Where crystals overlap the lowest number wins, as in
// TakePress.
int CrystalPuzzleScene::TargetAt(const TVec2& point) {
    if (mWaiting) return -1;
    for (int n = 1; n <= int(mCrystals.size()); ++n)
        if (GetCrystal(n)->HitTest(point)) return n;
    return -1;
}

PuzzleScene::Press CrystalPuzzleScene::TakePress(const TVec2& point) {
    if (mWaiting) return Press::Refused();
    // Held on a crystal where the press is, not where the last frame saw
    // the pointer: a move and its press can come in one frame.
    if (TargetAt(point) >= 0) mPressed = true;
    CrystalPattern* pattern = CurrentPattern();
    // Input that is complete is refused as well: the round changes only once the lights are out,
    // and a press in between would count as a wrong one.
    if (!pattern || pattern->IsPlaying() || pattern->IsInputComplete()) return Press::Refused();
    for (int n = 1; n <= int(mCrystals.size()); ++n) {
        PuzzleCrystal* crystal = GetCrystal(n);
        if (!crystal->HitTest(point)) continue;
        // Pressed again before a frame drew its glow: it glows again once
        // this glow has gone out.
        if (crystal->IsLit() && MayKeepFor(n)) return Press::Kept(n);
        // Lit before the check, so that after a wrong press AllOff darkens this crystal together
        // with the others.
        crystal->SetLit(true, true);
        if (pattern->CheckInput(n)) return Press::Taken(n);
        AllOff();
        // CheckInput has already rewound the input and marked the pattern as playing; the circle
        // now holds it back until its flashes are over. A wrong press still counts as taken.
        StartCircle();
        return Press::Taken(n);
    }
    return Press::Refused();
}

bool CrystalPuzzleScene::OnMouseUp(const TVec2&) {
    mPressed = false;
    return false;
}

// Goes straight to the finale from any round and sends the event at once rather than in the next
// update. Ignored while crystals are still missing.
bool CrystalPuzzleScene::OnKeyDown(int key, int) {
    if (!IsCheatKey(key) || mFinale || mWaiting) return false;
    StartFinale();
    ActivateGameplayEvent("puzzlefinale");
    return true;
}

const str& CrystalPuzzleScene::GetCursorName() const {
    if (mFinale || mWaiting) return DefaultCursor();
    // The busy cursor comes before the hover ones, matching TakePress, which refuses presses while
    // the pattern plays.
    if (mRound < kRounds && mPatterns[size_t(mRound)].IsPlaying()) return mCursorBusy;
    if (mHover) return mPressed ? mCursorPressed : mCursorPointer;
    return DefaultCursor();
}

void CrystalPuzzleScene::Draw(const VO50::TDrawSpec& spec) {
    GameplayScene::Draw(spec);
    // Drawn from the highest number down, so the lowest lies on top and is also the one that a
    // press finds first. During the wait only the crystals already present are drawn.
    for (int i = int(mCrystals.size()) - 1; i >= 0; --i)
        if (!mWaiting || (mPresentMask & (1u << i))) mCrystals[size_t(i)]->Draw(VO50::TDrawSpec());
    DrawParticles(mFinaleSystem.get());
}

void CrystalPuzzleScene::Pause(bool withSounds) {
    for (const auto& crystal : mCrystals) crystal->Pause();
    PauseSound(mHoverSound);
    GameplayScene::Pause(withSounds);
}

void CrystalPuzzleScene::Resume(bool withSounds) {
    for (const auto& crystal : mCrystals) crystal->Resume();
    ResumeSound(mHoverSound);
    GameplayScene::Resume(withSounds);
}

void CrystalPuzzleScene::LoadEntities() {
    for (const auto& crystal : mCrystals) crystal->LoadTextures();
    GameplayScene::LoadEntities();
}

// Has to cover the same crystals as LoadEntities, so that none keeps its textures after the
// scene's entities are unloaded.
void CrystalPuzzleScene::UnloadEntities() {
    for (const auto& crystal : mCrystals) crystal->UnloadTextures();
    GameplayScene::UnloadEntities();
}

}  // namespace velmora
