// The whole game's cost as a player meets it: the scripted walks of the
// locations (the walk tests' own steps), frames back to back with no frame
// cap. For each walk: each frame's CPU time on this thread as a share of a
// 60 Hz frame, median and 99th percentile; the time each opening of the
// location takes to reach play (a new game's, then the restore's after a
// leave to the menu); the process's peak resident memory. The reference,
// measured in the same run, is an empty frame of the same window system
// (the main script waiting, no location open).
//
// Each walk is played drawn, as the program plays it (update, draw,
// present; bench/game_play/TimedWalk.h says what its times take in), and
// with the update alone, which keeps the rasteriser out entirely.
//
// They play on the offscreen GL device, not the null device: an area takes
// clicks through a mask that the GPU draws and reads back, and the null
// device draws nothing, so no area of a scene could ever be clicked there.
//
// The openings alone (BM_Location01Openings, BM_Location02Openings): a new
// game, a leave to the menu once it is in play and the restore of what it
// saved, without the walk between, drawn; a few seconds each, where a walk
// takes minutes.
//
// Run one walk per process, so that the peak memory is the walk's own:
//   env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
//     build/bench_game_play --benchmark_filter='^BM_Location01Walk/'
// and the same with BM_Location01WalkUpdateOnly, BM_Location02Walk,
// BM_Location02WalkUpdateOnly, BM_Location01Openings and
// BM_Location02Openings.

#include <benchmark/benchmark.h>

#include "bench/game_play/TimedWalk.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::bench {
namespace {

// The first location's walk test, step by step, with its save and restore
// half way.
class Location01TimedWalk : public TimedWalk<test::Location01Walk> {
public:
    using TimedWalk::TimedWalk;

private:
    using Self = Location01TimedWalk;
    void Play() override {
        auto open = [&] { return OpenFirstLocation() != nullptr; };
        const bool firstHalf = Open(open) && Steps<Self>({&Self::HearTheWelcome, &Self::EnterTheCavern,
                                                          &Self::OpenAndCloseTheJournal,
                                                          &Self::TakeTheFirstHalf, &Self::LeaveToMenu});
        if (!firstHalf || !Open(open)) return;
        Frames(60);  // as the walk test looks at the restored strip
        Steps<Self>({&Self::FindTheSecondHalfByHint, &Self::SetTheSpireOnThePlinth,
                     &Self::AwaitTheMagicDialog, &Self::TakeTheGift, &Self::OpenTheMagicTab,
                     &Self::StartTheBoard, &Self::SolveTheBoard, &Self::WalkToTheOutcropping,
                     &Self::MendThePathAndFinish});
    }
};

// The second location's walk test, step by step to the location's end,
// with its leave to the menu after the horns.
class Location02TimedWalk : public TimedWalk<test::Location02Walk> {
public:
    using TimedWalk::TimedWalk;

private:
    using Self = Location02TimedWalk;
    void Play() override {
        auto open = [&] { return OpenSecondLocation() != nullptr; };
        const bool firstHalf =
            Open(open) && Steps<Self>({&Self::TakeTheCrescent, &Self::TakeTheShaftOnTheRidge,
                                       &Self::PlayTheHorns, &Self::LeaveToMenu});
        if (!firstHalf || !Open(open)) return;
        Steps<Self>({&Self::TakeTheAirStone, &Self::ChargeTheNewMagic, &Self::GatherTheClouds,
                     &Self::TakeTheKeyBitAndTheWaterStone, &Self::ChargeTheNewMagic, &Self::OpenTheTowerDoor,
                     &Self::WakeTheCrystals, &Self::LightTheFireAltar, &Self::ChargeTheNewMagic,
                     &Self::TurnTheOrrery, &Self::OpenTheGrimoire, &Self::HealTheGlade,
                     &Self::ChargeTheNewMagic, &Self::WalkTheWayOfMagic});
    }
};

// A location's two openings: a new game, left for the menu once in play,
// then opened again from what it saved.
template <class Walk>
class TimedOpenings : public TimedWalk<Walk> {
public:
    using TimedWalk<Walk>::TimedWalk;

protected:
    virtual bool OpenIt() = 0;

private:
    void Play() override {
        auto open = [&] { return OpenIt(); };
        if (!this->Open(open)) return;
        this->LeaveToMenu();
        if (!this->HasFatalFailure()) this->Open(open);
    }
};
class Location01TimedOpenings : public TimedOpenings<test::Location01Walk> {
public:
    using TimedOpenings::TimedOpenings;

private:
    bool OpenIt() override { return OpenFirstLocation() != nullptr; }
};
class Location02TimedOpenings : public TimedOpenings<test::Location02Walk> {
public:
    using TimedOpenings::TimedOpenings;

private:
    bool OpenIt() override { return OpenSecondLocation() != nullptr; }
};

void BM_Location01Walk(benchmark::State& state) {
    ReportWalk<Location01TimedWalk>(state, true);
}
void BM_Location01WalkUpdateOnly(benchmark::State& state) {
    ReportWalk<Location01TimedWalk>(state, false);
}
void BM_Location02Walk(benchmark::State& state) {
    ReportWalk<Location02TimedWalk>(state, true);
}
void BM_Location02WalkUpdateOnly(benchmark::State& state) {
    ReportWalk<Location02TimedWalk>(state, false);
}
void BM_Location01Openings(benchmark::State& state) {
    ReportWalk<Location01TimedOpenings>(state, true);
}
void BM_Location02Openings(benchmark::State& state) {
    ReportWalk<Location02TimedOpenings>(state, true);
}
BENCHMARK(BM_Location01Walk)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Location01WalkUpdateOnly)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Location02Walk)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Location02WalkUpdateOnly)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Location01Openings)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Location02Openings)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmora::bench
