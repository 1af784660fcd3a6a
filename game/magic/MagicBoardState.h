#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/magic/MagicBoard.h"
#include "game/magic/MagicBoardGenerator.h"
#include "game/magic/MagicBoardLimits.h"

namespace velmora {

// The magic board inside a saved location: colMax x rowMax x 5 + 6 bytes.
// Six header bytes (columns, rows, start column and row, goal column and
// row), then five bytes per cell, column by column over colMax x rowMax:
// {1, type, flag, colour, quarter turns} for a tile, five zeros for an empty
// cell or one outside the board. No version mark or checksum.
class MagicBoardState {
public:
    static void Save(const MagicBoard& board, const MagicBoardLimits& limits, std::vector<std::uint8_t>& out);

    enum class LoadResult {
        kRestored,  // a board is on the grid and marked present
        kNoBoard,   // the state holds no board (never made): nothing changed
        kRejected,  // damaged: logged, nothing changed; make a new board
    };
    // Reads a saved board back into board. The bytes come from the player's
    // profile, so every count and index is checked first: too few bytes, a
    // size of 0 or past colMax x rowMax, a start or goal cell off the grid
    // or empty, a tile type past 3, a colour past 5 or a tile outside the
    // saved size reject the whole board.
    static LoadResult Load(const std::uint8_t* bytes, std::size_t size, const MagicBoardLimits& limits,
                           const MagicPrototypes& prototypes, MagicBoard& board);
};

}  // namespace velmora
