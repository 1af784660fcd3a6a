/*
 * Runs a repeat-the-sequence game: the constructor builds stones and patterns from the script's
 * tables, Update moves the game on frame by frame, and TakePress judges the player's clicks. A
 * HornPattern plays its steps and checks answers, reaching the stones through the PatternLights
 * methods this class implements, while the circle of lights holds the pattern back for as long as
 * it runs. mWaiting, mRound and mComplete decide together what may happen. Code that ends the game
 * must call Finish, then EndSkipTimer, then fire the completion event. Stones are numbered from 1,
 * but circle positions, rounds and the stone vector count from 0, so conversions between them add
 * or take 1.
 */
#include "game/puzzles/FiveHornsScene.h"

#include <algorithm>

#include "core/foundation/Log.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TScript.h"
#include "game/puzzles/PuzzleParts.h"
#include "game/puzzles/PuzzleTweens.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/Numbers.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using namespace zvlib;
using VO50::TLuaTable;

namespace {

constexpr const char* kSource = "fivehornsscene";
// More steps than a round could ever want; a larger count is a broken table.
constexpr int kMaxSteps = 99;

}  // namespace

// A missing table is reported and ends the construction there, so whatever would be read after it
// keeps its default. The other methods therefore have to cope with fewer stones than five and with
// patterns that were never filled.
FiveHornsScene::FiveHornsScene(const str& name, GameplayFactory& factory, const TLuaTable& sceneTable,
                               const TLuaTable& entityInfo, const TLuaTable* playlistTable,
                               const TLuaTable* sceneInfo, VO50::TScript& script)
    : PuzzleScene(name, factory, sceneTable, entityInfo, playlistTable, sceneInfo, script) {
    mCircle.Configure(TruncateFiniteToInt32(script.GetGlobalNumber("timebetweenflashes")),
                      TruncateFiniteToInt32(script.GetGlobalNumber("numberofrounds")));
    // This spec is never drawn. The tween over its alpha only serves as the clock that ends a
    // burst of particles.
    mBurstSpec.alpha = 0.0f;
    mBurstTimer = std::make_unique<TM_Transform2D>(&mBurstSpec);

    std::unique_ptr<TLuaTable> puzzle(script.GetGlobalTable("fivehornspuzzle"));
    if (!puzzle) {
        ReportMissing("Cannot find 'fivehornspuzzle' table for FiveHornsScene!", kSource, __LINE__);
        return;
    }
    mHoverSound = MakeSoundEffect(*puzzle, "sound");

    std::unique_ptr<TLuaTable> stones(puzzle->GetTable("stones"));
    if (!stones) {
        ReportMissing("No stones table for FiveHornsScene!", kSource, __LINE__);
        return;
    }
    std::unique_ptr<TLuaTable> info(puzzle->GetTable("stoneinfo"));
    if (!info) {
        ReportMissing("No stoneinfo table for FiveHornsScene!", kSource, __LINE__);
        return;
    }
    // The tables count from 0 and the game from 1: "stone00" is the stone a pattern step calls 1,
    // and GetStone(1) returns it.
    for (int i = 0; i < CrystalPattern::kCrystals; ++i) {
        std::unique_ptr<TLuaTable> entry(stones->GetTable(str::Format("stone%02d", i)));
        if (!entry) {
            ReportMissing("No stone table!", kSource, __LINE__);
            return;
        }
        mStones.push_back(std::make_unique<HornStone>(*entry, *info));
        AddPreloadAnimation(mStones.back()->GetImageName());
        AddPreloadImage(mStones.back()->GetShellName());
    }

    std::unique_ptr<TLuaTable> patterns(puzzle->GetTable("patterns"));
    if (!patterns) {
        ReportMissing("No pattern table for FiveHornsScene!", kSource, __LINE__);
        return;
    }
    // The first round has its own timings in "patterninfofirst"; the later rounds share those of
    // "patterninfo", shortened below.
    std::unique_ptr<TLuaTable> first(puzzle->GetTable("patterninfofirst"));
    if (!first) {
        ReportMissing("No patterninfo table for FiveHornsScene!", kSource, __LINE__);
        return;
    }
    std::unique_ptr<TLuaTable> pattern(patterns->GetTable("pattern01"));
    if (!pattern) {
        ReportMissing("No pattern index table for FiveHornsScene!", kSource, __LINE__);
        return;
    }
    ReadPattern(0, *first, *pattern);

    mBurstSystem = MakeParticles(puzzle->GetString("particles", str()), false);
    SetLocus(mBurstSystem.get(), float(puzzle->GetNumber("particlesx", 0.0)),
             float(puzzle->GetNumber("particlesy", 0.0)));

    std::unique_ptr<TLuaTable> later(puzzle->GetTable("patterninfo"));
    if (!later) {
        ReportMissing("No patterninfo table for FiveHornsScene!", kSource, __LINE__);
        return;
    }
    // Each round shows its stones a little faster.
    float factor = 0.9f;
    // A missing later pattern is reported but does not stop the loop, and the factor still falls,
    // so the rounds after it keep their own speed.
    for (int k = 2; k <= kRounds; ++k) {
        std::unique_ptr<TLuaTable> entry(patterns->GetTable(str::Format("pattern%02d", k)));
        if (!entry) {
            ReportMissing("No pattern index table for FiveHornsScene!", kSource, __LINE__);
        } else {
            ReadPattern(k - 1, *later, *entry);
            HornPattern& p = mPatterns[size_t(k - 1)];
            // With a sequencetimermax of 1000, rounds 2 to 5 get about 900, 800, 700 and 600.
            // ReadPattern has to run first, since it sets the full value that is scaled here.
            p.SetSequenceTimerMax(int32_t(float(p.GetSequenceTimerMax()) * factor));
        }
        factor -= 0.1f;
    }

    // The circle begins on the stone that opens the first pattern. A first step of 3 gives
    // position 2, which FlashAtCircle turns back into stone 3.
    const std::vector<int>& opening = mPatterns[0].GetSteps();
    mCircle.SetStart(opening.empty() ? 0 : opening.front() - 1, false);
}

FiveHornsScene::~FiveHornsScene() = default;

void FiveHornsScene::ReadPattern(int round, const TLuaTable& info, const TLuaTable& table) {
    const int32_t idleMax = TruncateFiniteToInt32(info.GetNumber("idletimermax", 0.0));
    const int32_t sequenceMax = TruncateFiniteToInt32(info.GetNumber("sequencetimermax", 0.0));
    int32_t count = TruncateFiniteToInt32(table.GetNumber("numsteps", 0.0));
    // The count is brought into 0 to 99 before the loop, so -3 reads no steps and 150 reads the
    // first 99.
    if (count < 0 || count > kMaxSteps) {
        VO50::WriteLog(str::Format("FiveHornsScene %s: pattern%02d has %d steps; %d are read at most",
                                   mName.CStr(), round + 1, int(count), kMaxSteps));
        count = std::clamp(count, 0, kMaxSteps);
    }
    std::vector<int> steps;
    for (int s = 1; s <= count; ++s) {
        // A step that is not in the table reads as 0 and so is left out too. The steps after it
        // close up: 3, 9, 1 becomes 3, 1.
        const int32_t stone = TruncateFiniteToInt32(table.GetNumber(str::Format("step%02d", s).CStr(), 0.0));
        // A step names one of the five stones; anything else would point
        // past them.
        if (stone < 1 || stone > CrystalPattern::kCrystals) {
            VO50::WriteLog(
                str::Format("FiveHornsScene %s: pattern%02d step%02d is %d, not a stone 1 to 5; "
                            "left out",
                            mName.CStr(), round + 1, s, int(stone)));
            continue;
        }
        steps.push_back(stone);
    }
    if (steps.empty())
        VO50::WriteLog(str::Format("FiveHornsScene %s: pattern%02d has no steps; the round passes at once",
                                   mName.CStr(), round + 1));
    mPatterns[size_t(round)].SetSteps(steps, idleMax, sequenceMax);
}

// Any number outside the stones that were built gives null, which the PatternLights methods below
// rely on when a stone is missing.
HornStone* FiveHornsScene::GetStone(int n) const {
    return n >= 1 && size_t(n) <= mStones.size() ? mStones[size_t(n - 1)].get() : nullptr;
}

// Null once mRound has reached 5, which is how Update sees that the last round is over.
HornPattern* FiveHornsScene::CurrentPattern() {
    return mRound < kRounds ? &mPatterns[size_t(mRound)] : nullptr;
}

bool FiveHornsScene::IsLit(int number) const {
    const HornStone* s = GetStone(number);
    return s && s->IsLit();
}

void FiveHornsScene::LightForPlayback(int number, bool on) {
    if (HornStone* s = GetStone(number)) s->SetLit(on, false, true);
}

// A missing stone counts as dark, in keeping with IsLit, which calls it unlit.
bool FiveHornsScene::IsDark(int number) const {
    const HornStone* s = GetStone(number);
    return !s || s->IsDark();
}

bool FiveHornsScene::IsShown(int number) const {
    const HornStone* s = GetStone(number);
    return s && s->IsGlowUp();
}

bool FiveHornsScene::IsRisen(int number) const {
    const auto* light = GetStone(number);
    return light && light->IsGlowRisen();
}

uint32_t FiveHornsScene::RiseTime(int number) const {
    const auto* light = GetStone(number);
    return light ? light->GetRiseTime() : 0;
}

void FiveHornsScene::AllOff() {
    for (const auto& s : mStones)
        if (s->IsLit()) s->SetLit(false, false, false);
}

bool FiveHornsScene::IsFlashing(int number) const {
    const HornStone* s = GetStone(number);
    return s && s->IsFlashing();
}

void FiveHornsScene::FlashAtCircle() {
    if (HornStone* s = GetStone(mCircle.Position() + 1)) s->Flash(false);
}

// When the circle finishes, the hold on the current pattern is lifted; when it reaches a new
// position, the stone there flashes.
void FiveHornsScene::StepCircle(uint32_t ms) {
    const CircleOfLights::Step step = mCircle.Advance(ms);
    if (step == CircleOfLights::kFinished) {
        if (HornPattern* pattern = CurrentPattern()) pattern->SetHold(false);
    } else if (step == CircleOfLights::kFlash) {
        FlashAtCircle();
    }
}

void FiveHornsScene::StartBurst() {
    EnsureBuilt(mBurstSystem.get());
    SetEmitting(mBurstSystem.get(), true);
    // An earlier burst's tween must not live on, or its callback would switch off the new burst
    // too early.
    StopTweens(mBurstTimer.get());
    mBurstSpec.alpha = 0.0f;
    // If the tween cannot start, no callback will come, so the emission is switched off at once
    // instead of running on.
    if (!StartTween(mBurstTimer.get(), AlphaStep(800, 1.0f, 0.0f),
                    new TM_CallBack{this, &FiveHornsScene::OnBurstDone}))
        OnBurstDone(this, nullptr, 0);
}

void FiveHornsScene::OnBurstDone(void* self, TM_Transform*, int) {
    SetEmitting(static_cast<FiveHornsScene*>(self)->mBurstSystem.get(), false);
}

// Only marks the end. Both callers, Update and OnKeyDown, must still end the skip timer and fire
// the completion event.
void FiveHornsScene::Finish() {
    ReportPuzzleScreenExit();
    mComplete = true;
}

void FiveHornsScene::Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) {
    PuzzleScene::Update(dtMs, isCurrent, inputAllowed);
    // The wait ends only while input is allowed, but the scene need not be the current one.
    if (mWaiting && inputAllowed) {
        GameplayArea* area = FindArea("fivehorns");
        if (area && area->HasFlag(GameplayEntity::kComplete)) {
            mCircle.Start();
            if (HornPattern* pattern = CurrentPattern()) pattern->SetHold(true);
            FlashAtCircle();
            mWaiting = false;
            if (isCurrent) BeginSkipTimer();
        }
    }
    // Stands before the return below, so the circle runs on while input is blocked or another
    // scene is shown.
    StepCircle(dtMs);

    if (!inputAllowed || mComplete || !isCurrent || mWaiting) {
        // Leaving the scene in the middle of a round resets its pattern and asks for a new
        // playback on return. A mere block on input keeps the pattern as it is.
        if (mRound < kRounds && !isCurrent && !mComplete) {
            mStartPlayback = true;
            mPatterns[size_t(mRound)].Reset(*this);
        }
        return;
    }
    // Woken while another scene was shown, the puzzle gets its skip timer
    // on its first playable update here.
    BeginSkipTimer();
    HornPattern* pattern = CurrentPattern();
    if (pattern) pattern->SetHold(mCircle.IsRunning());
    UpdateSound(mHoverSound, dtMs);
    if (mStartPlayback) {
        mStartPlayback = false;
        if (pattern) pattern->StartPlayback();
    }

    mHover = false;
    const Settings* settings = Settings::Instance();
    const TVec2 pointer = settings ? TVec2(float(settings->mouseX), float(settings->mouseY)) : TVec2(-1, -1);
    for (const auto& stone : mStones)
        if (stone->HitTest(pointer)) mHover = true;
    // The sound plays once per hover. Playback clears the flag, so a pointer still resting on a
    // stone when playback ends sounds it again.
    if (mHover && pattern && !pattern->IsPlaying()) {
        if (!mHoverSoundPlayed) TriggerSound(mHoverSound);
        mHoverSoundPlayed = true;
    } else {
        mHoverSoundPlayed = false;
    }

    bool anyLit = false;
    for (const auto& stone : mStones) anyLit = anyLit || stone->IsLit();
    // A round ends only after every stone has gone out, so the glow of the last answer is seen; a
    // skip waits for this as well.
    if (pattern && (pattern->IsInputComplete() || mSkipPressed) && !anyLit) {
        // After the fifth round mRound goes from 4 to 5, the pattern is null and the puzzle
        // finishes. A skip finishes it with mRound raised by just one, so mComplete, not mRound,
        // tells whether the puzzle is over.
        ++mRound;
        StartBurst();
        pattern = CurrentPattern();
        if (pattern && !mSkipPressed)
            pattern->StartPlayback();
        else
            Finish();
    }
    UpdateParticles(mBurstSystem.get(), dtMs);
    // Reached once at most: from the next update on, the check of mComplete above returns first.
    if (mComplete) {
        EndSkipTimer();
        ActivateGameplayEvent("fivehornspuzzlecomplete");
    }
    if (pattern) pattern->UpdatePlayback(dtMs, *this);
    for (const auto& stone : mStones) stone->Update(dtMs);
}

// Gives the same stone numbers that TakePress reports, and -1 for no stone.
int FiveHornsScene::TargetAt(const TVec2& point) {
    if (mWaiting) return -1;
    for (int n = 1; n <= int(mStones.size()); ++n)
        if (GetStone(n)->HitTest(point)) return n;
    return -1;
}

PuzzleScene::Press FiveHornsScene::TakePress(const TVec2& point) {
    // Held on a stone where the press is, not where the last frame saw the
    // pointer: a move and its press can come in one frame.
    if (std::any_of(mStones.begin(), mStones.end(), [&](const auto& s) { return s->HitTest(point); }))
        mPressed = true;
    HornPattern* pattern = CurrentPattern();
    // Finished, by the last round, the skip button or the key, the stones
    // take no more answers.
    if (mComplete || !pattern || pattern->IsPlaying() || pattern->IsInputComplete() || mWaiting)
        return Press::Refused();
    for (int n = 1; n <= int(mStones.size()); ++n) {
        HornStone* stone = GetStone(n);
        if (!stone->HitTest(point)) continue;
        // Pressed again before a frame drew its glow: it glows again once
        // this glow has gone out.
        if (stone->IsLit() && MayKeepFor(n)) return Press::Kept(n);
        // The stone lights before the answer is judged, so a wrong one lights too until AllOff
        // puts it out.
        stone->SetLit(true, true, false);
        if (pattern->CheckInput(n)) return Press::Taken(n);
        // A wrong answer leaves mRound alone: the same round stays current, held until the circle
        // has run again. The press still counts as taken.
        AllOff();
        mCircle.Start();
        pattern->SetHold(true);
        FlashAtCircle();
        return Press::Taken(n);
    }
    return Press::Refused();
}

bool FiveHornsScene::OnMouseUp(const TVec2&) {
    mPressed = false;
    return false;
}

bool FiveHornsScene::OnKeyDown(int key, int) {
    // Refusing the key once complete keeps the completion event from firing a second time.
    if (!IsCheatKey(key) || mComplete || mWaiting) return false;
    Finish();
    EndSkipTimer();
    ActivateGameplayEvent("fivehornspuzzlecomplete");
    return true;
}

const str& FiveHornsScene::GetCursorName() const {
    if (mComplete || mWaiting) return DefaultCursor();
    // The busy cursor comes before the hover test, as TakePress refuses clicks during playback.
    if (mRound < kRounds && mPatterns[size_t(mRound)].IsPlaying()) return mCursorBusy;
    if (mHover) return mPressed ? mCursorPressed : mCursorPointer;
    return DefaultCursor();
}

void FiveHornsScene::Draw(const VO50::TDrawSpec& spec) {
    GameplayScene::Draw(spec);
    if (!mWaiting)
        for (const auto& stone : mStones) stone->Draw(VO50::TDrawSpec());
    DrawParticles(mBurstSystem.get());
}

void FiveHornsScene::Pause(bool withSounds) {
    for (const auto& stone : mStones) stone->Pause();
    PauseSound(mHoverSound);
    // The burst's clock stops with the scene; otherwise the emission could end during the pause.
    PauseTweens(mBurstTimer.get());
    GameplayScene::Pause(withSounds);
}

void FiveHornsScene::Resume(bool withSounds) {
    for (const auto& stone : mStones) stone->Resume();
    ResumeSound(mHoverSound);
    ResumeTweens(mBurstTimer.get());
    GameplayScene::Resume(withSounds);
}

void FiveHornsScene::LoadEntities() {
    for (const auto& stone : mStones) stone->LoadTextures();
    GameplayScene::LoadEntities();
}

void FiveHornsScene::UnloadEntities() {
    for (const auto& stone : mStones) stone->UnloadTextures();
    GameplayScene::UnloadEntities();
}

void FiveHornsScene::SaveOwnState(std::vector<uint8_t>& blob) {
    // A puzzle skipped or finished by the key ends before its fifth round:
    // saved as that round it would come back unfinished and play again.
    blob.push_back(uint8_t(mComplete ? kRounds : std::clamp(mRound, 0, kRounds)));
}

void FiveHornsScene::LoadOwnState(const uint8_t* bytes) {
    // A byte above 5 is read as 5, a finished puzzle. A lower one, say 2, resumes at the start of
    // the third round, and as mWaiting is still set, the circle runs first.
    mRound = std::min<int>(bytes[0], kRounds);
    if (mRound < kRounds) return;
    // Every round was played before the location was saved: nothing is left
    // to show, and the finished puzzle's event is not fired again.
    mComplete = true;
    // Without this the scene would go on waiting, start the circle again, and leave the stones
    // undrawn.
    mWaiting = false;
}

}  // namespace velmora
