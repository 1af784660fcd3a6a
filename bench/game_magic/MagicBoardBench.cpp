// Magic boards made and checked as an opening of the tab makes them, one
// fresh seed per board, on three descriptions: the tightest (five colours on
// 5 x 5 cells, about a hundred attempts a board), the game's largest (7 x 6
// cells, five colours, the whole tile budget) and a wide one (12 x 10).
// Reports the time and attempts per board, the share of a 60 Hz frame
// (goal: under 0.1), and the ratio to a reference measured in the same run:
// one flow check of the same boards, the work of one click.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "game/magic/MagicBoardGenerator.h"
#include "game/magic/MagicFlow.h"
#include "game/magic/MagicRandom.h"

namespace {

using namespace velmora;

constexpr double kFrameSeconds = 1.0 / 60.0;

int Repeated(int sides) {
    return sides * 0x111;
}

MagicPrototypes Prototypes() {
    return {std::make_shared<MagicTile>(MagicTile::kBox, Repeated(kSideTop), 30.0f),
            std::make_shared<MagicTile>(MagicTile::kBar, Repeated(kSideTop | kSideBottom), 30.0f),
            std::make_shared<MagicTile>(MagicTile::kElbow, Repeated(kSideTop | kSideRight), 30.0f),
            std::make_shared<MagicTile>(MagicTile::kT, Repeated(kSideLeft | kSideTop | kSideRight), 30.0f)};
}

struct Description {
    MagicBoardLimits limits;
    int location;
};

Description Pick(int which) {
    MagicBoardLimits l;
    l.colourMax = 5;
    l.incrementValue = 3;
    int location = 9;
    switch (which) {
        case 0:  // tight: 11 tiles and ten colour cells on 5 x 5
            l.colMin = l.rowMin = 3;
            l.colMax = 7;
            l.rowMax = 6;
            l.tileMin = 8;
            l.tileMax = 30;
            location = 0;
            break;
        case 1:  // the game's largest: 7 x 6, 30 tiles
            l.colMin = l.rowMin = 3;
            l.colMax = 7;
            l.rowMax = 6;
            l.tileMin = 8;
            l.tileMax = 30;
            break;
        default:  // wide: 12 x 10, 60 tiles
            l.colMin = l.rowMin = 5;
            l.colMax = 12;
            l.rowMax = 10;
            l.tileMin = 20;
            l.tileMax = 60;
            l.incrementValue = 10;
            break;
    }
    return {l, location};
}

void BM_MakeAndCheckBoard(benchmark::State& state) {
    const Description d = Pick(int(state.range(0)));
    const MagicPrototypes prototypes = Prototypes();
    MagicBoardGenerator::Request request;
    request.location = d.location;
    request.unlockedColours = 0x1f;

    double makeSeconds = 0.0;
    double checkSeconds = 0.0;
    long attempts = 0;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        SeededMagicRandom random(seed++);
        MagicBoardGenerator generator(d.limits, prototypes, random);
        MagicBoard board;
        const auto start = std::chrono::steady_clock::now();
        const MagicBoardGenerator::Outcome outcome = generator.GenerateBoard(board, request);
        const auto made = std::chrono::steady_clock::now();
        MagicFlow flow({});
        const bool solved = flow.CheckBoard(board, request.unlockedColours).solved;
        const auto checked = std::chrono::steady_clock::now();
        makeSeconds += std::chrono::duration<double>(made - start).count();
        checkSeconds += std::chrono::duration<double>(checked - made).count();
        attempts += generator.LastAttempts();
        if (outcome != MagicBoardGenerator::Outcome::kMade || !solved) {
            state.SkipWithError("a board was not made or not solved");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(checked - start).count());
    }
    const double boards = double(state.iterations());
    const double perBoard = (makeSeconds + checkSeconds) / boards;
    state.counters["ms_per_board"] = perBoard * 1000.0;
    state.counters["attempts_per_board"] = double(attempts) / boards;
    state.counters["frame_share"] = perBoard / kFrameSeconds;
    state.counters["check_ms"] = checkSeconds / boards * 1000.0;
    state.counters["ratio_to_check"] = perBoard / (checkSeconds / boards);
}
BENCHMARK(BM_MakeAndCheckBoard)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace
