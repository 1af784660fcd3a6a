#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/magic/MagicBoard.h"
#include "game/magic/MagicBoardGenerator.h"
#include "game/magic/MagicBoardLimits.h"
#include "game/magic/MagicSides.h"
#include "game/magic/MagicTile.h"

namespace velmora::test {

// Connections as a description gives them: the four side bits repeated.
constexpr int Repeated(int sides) {
    return sides * 0x111;
}

// The prototypes of the game's description: a box open top, a bar top and
// bottom, an elbow top and right, a T left, top and right.
inline MagicPrototypes StandardPrototypes(float splineLength = 30.0f) {
    return {std::make_shared<MagicTile>(MagicTile::kBox, Repeated(kSideTop), splineLength),
            std::make_shared<MagicTile>(MagicTile::kBar, Repeated(kSideTop | kSideBottom), splineLength),
            std::make_shared<MagicTile>(MagicTile::kElbow, Repeated(kSideTop | kSideRight), splineLength),
            std::make_shared<MagicTile>(MagicTile::kT, Repeated(kSideLeft | kSideTop | kSideRight),
                                        splineLength)};
}

inline MagicBoardLimits TestLimits() {
    MagicBoardLimits l;
    l.colMin = 3;
    l.colMax = 7;
    l.rowMin = 3;
    l.rowMax = 6;
    l.tileMin = 8;
    l.tileMax = 30;
    l.incrementValue = 3;
    l.forFunIncrement = 2;
    l.colourMax = 5;
    return l;
}

// A board as text, one line per row, cells apart by a space: the hex digit
// of the open sides (. for an empty cell) and the colour (0-4, - none).
// The type follows from the sides: one side a box, two opposite a bar, two
// adjacent an elbow, three a T.
inline std::string BoardText(const MagicBoard& board) {
    std::string text;
    for (int y = 0; y < board.Rows(); ++y) {
        for (int x = 0; x < board.Columns(); ++x) {
            if (x) text += ' ';
            const MagicTilePtr& tile = board.At({x, y});
            if (!tile) {
                text += "..";
                continue;
            }
            text += "0123456789abcdef"[tile->OpenSides()];
            text += tile->colour < kNoColour ? char('0' + tile->colour) : '-';
        }
        text += '\n';
    }
    return text;
}

inline int TypeOfSides(int sides) {
    switch (__builtin_popcount(unsigned(sides))) {
        case 1:
            return MagicTile::kBox;
        case 3:
            return MagicTile::kT;
        default:
            return sides == (kSideTop | kSideBottom) || sides == (kSideLeft | kSideRight) ? MagicTile::kBar
                                                                                          : MagicTile::kElbow;
    }
}

// The board of BoardText's notation, rows given top first; start and goal
// where the generator puts them. Tiles are copies of the prototypes turned
// to the given sides.
inline void BuildBoard(MagicBoard& board, const std::vector<std::string>& rows,
                       const MagicPrototypes& prototypes = StandardPrototypes()) {
    const int columns = int((rows.at(0).size() + 1) / 3);
    board.Reset(columns, int(rows.size()));
    for (int y = 0; y < int(rows.size()); ++y) {
        for (int x = 0; x < columns; ++x) {
            const char s = rows[size_t(y)][size_t(x * 3)];
            const char c = rows[size_t(y)][size_t(x * 3 + 1)];
            if (s == '.') continue;
            const int sides = std::stoi(std::string(1, s), nullptr, 16);
            MagicTilePtr tile = MagicTile::CopyOf(*prototypes[size_t(TypeOfSides(sides))]);
            for (int i = 0; i < 4 && tile->OpenSides() != sides; ++i) tile->RotateInstant();
            tile->colour = c == '-' ? kNoColour : std::uint8_t(c - '0');
            board.Put({x, y}, tile);
        }
    }
}

}  // namespace velmora::test
