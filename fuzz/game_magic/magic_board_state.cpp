// The magic board inside a saved location comes from the player's profile:
// any bytes are refused, or give a board inside the limits that saves to
// bytes which load back to the same board. The first two bytes pick the
// grid's largest size (1 to 8 each side); the rest is the saved board.
#include <cstdint>
#include <vector>

#include "game/magic/MagicBoardState.h"
#include "tests/game/magic/MagicTestSupport.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    MagicBoardLimits limits = test::TestLimits();
    limits.colMax = 1 + data[0] % 8;
    limits.rowMax = 1 + data[1] % 8;
    limits.colMin = limits.rowMin = 1;
    static const MagicPrototypes prototypes = test::StandardPrototypes();
    // The state in a buffer of its own, so a read past it is caught.
    const std::vector<uint8_t> bytes(data + 2, data + size);
    MagicBoard board;
    const MagicBoardState::LoadResult result =
        MagicBoardState::Load(bytes.data(), bytes.size(), limits, prototypes, board);
    if (result != MagicBoardState::LoadResult::kRestored) {
        if (board.present) __builtin_trap();
        return 0;
    }
    if (!board.present || board.Columns() < 1 || board.Columns() > limits.colMax || board.Rows() < 1 ||
        board.Rows() > limits.rowMax)
        __builtin_trap();
    std::vector<uint8_t> saved;
    MagicBoardState::Save(board, limits, saved);
    if (int(saved.size()) != limits.StateSize()) __builtin_trap();
    MagicBoard again;
    if (MagicBoardState::Load(saved.data(), saved.size(), limits, prototypes, again) !=
        MagicBoardState::LoadResult::kRestored)
        __builtin_trap();
    std::vector<uint8_t> twice;
    MagicBoardState::Save(again, limits, twice);
    if (twice != saved) __builtin_trap();
    return 0;
}
