/*
 * Turns a magic board into a block of bytes and back. Save appends a header and one fixed-size
 * record for each cell the limits allow, so the length depends on the limits and not on the board.
 * Load finds the cells by the same arithmetic, so it needs the limits the state was saved with. It
 * checks the whole block before it touches the board, and a rejected state leaves the board as it
 * was.
 */
#include "game/magic/MagicBoardState.h"

#include "core/foundation/Log.h"

namespace velmora {

namespace {

// MagicBoardLimits::StateSize() spells out the same 6 and 5, so they must change together.
constexpr std::size_t kHeader = 6;
constexpr std::size_t kCell = 5;

}  // namespace

void MagicBoardState::Save(const MagicBoard& board, const MagicBoardLimits& limits,
                           std::vector<std::uint8_t>& out) {
    out.push_back(std::uint8_t(board.Columns()));
    out.push_back(std::uint8_t(board.Rows()));
    out.push_back(std::uint8_t(board.startCell.x));
    out.push_back(std::uint8_t(board.startCell.y));
    out.push_back(std::uint8_t(board.goalCell.x));
    out.push_back(std::uint8_t(board.goalCell.y));
    // Columns outside, rows inside: the index x * rowMax + y in Load depends on this order.
    for (int x = 0; x < limits.colMax; ++x) {
        for (int y = 0; y < limits.rowMax; ++y) {
            const MagicTilePtr& tile = board.At({x, y});
            if (!tile) {
                out.insert(out.end(), kCell, 0);
                continue;
            }
            out.push_back(1);
            out.push_back(std::uint8_t(tile->tileType));
            out.push_back(tile->flag ? 1 : 0);
            out.push_back(tile->colour);
            // An appearance can leave up to six turns: the same sides as
            // their remainder.
            out.push_back(std::uint8_t(tile->rotation & 3));
        }
    }
}

MagicBoardState::LoadResult MagicBoardState::Load(const std::uint8_t* bytes, std::size_t size,
                                                  const MagicBoardLimits& limits,
                                                  const MagicPrototypes& prototypes, MagicBoard& board) {
    const auto reject = [](const VO50::str& why) {
        VO50::WriteLog(
            VO50::str::Format("The saved magic board is damaged (%s): a new board is made.", why.CStr()));
        return LoadResult::kRejected;
    };
    // Tested before StateSize() is used, since two negative limits would multiply to a positive
    // size.
    if (limits.colMax < 1 || limits.rowMax < 1) return reject("the board limits hold no cell");
    const std::size_t needed = std::size_t(limits.StateSize());
    if (!bytes || size < needed)
        return reject(VO50::str::Format("%zu of %zu bytes", bytes ? size : 0, needed));

    const int columns = bytes[0];
    const int rows = bytes[1];
    const MagicCell start{bytes[2], bytes[3]};
    const MagicCell goal{bytes[4], bytes[5]};
    const std::uint8_t* cells = bytes + kHeader;
    // With rowMax 4, cell (2, 1) is record 9 and starts 45 bytes after the header.
    const auto cell = [&](int x, int y) { return cells + kCell * std::size_t(x * limits.rowMax + y); };

    bool anyTile = false;
    for (int x = 0; x < limits.colMax && !anyTile; ++x)
        for (int y = 0; y < limits.rowMax && !anyTile; ++y) anyTile = cell(x, y)[0] != 0;
    // A 0 x 0 header over empty cells is a board not made yet and isn't logged; 0 x 0 with a tile
    // goes on to be rejected below.
    if (columns == 0 && rows == 0 && !anyTile) return LoadResult::kNoBoard;

    if (columns < 1 || columns > limits.colMax || rows < 1 || rows > limits.rowMax)
        return reject(
            VO50::str::Format("%d x %d cells, at most %d x %d", columns, rows, limits.colMax, limits.rowMax));
    // Upper bounds are enough: the coordinates come from unsigned bytes or from loops that start
    // at 0.
    const auto inside = [&](MagicCell c) { return c.x < columns && c.y < rows; };
    if (!inside(start) || !inside(goal))
        return reject(VO50::str::Format("start (%d, %d) or goal (%d, %d) off the %d x %d grid", start.x,
                                        start.y, goal.x, goal.y, columns, rows));
    for (int x = 0; x < limits.colMax; ++x) {
        for (int y = 0; y < limits.rowMax; ++y) {
            const std::uint8_t* c = cell(x, y);
            if (c[0] == 0) continue;
            if (!inside({x, y}))
                return reject(VO50::str::Format("a tile at (%d, %d) outside the grid", x, y));
            // The range test comes first because the type byte then indexes the prototypes.
            if (c[1] >= MagicTile::kTypes || !prototypes[c[1]])
                return reject(VO50::str::Format("tile type %d at (%d, %d)", c[1], x, y));
            if (c[3] > kNoColour) return reject(VO50::str::Format("colour %d at (%d, %d)", c[3], x, y));
        }
    }
    if (cell(start.x, start.y)[0] == 0 || cell(goal.x, goal.y)[0] == 0)
        return reject("no tile in the start or goal cell");

    // No check follows this point, so a rejected state can't leave a half-filled board.
    board.Reset(columns, rows);
    board.startCell = start;
    board.goalCell = goal;
    for (int x = 0; x < columns; ++x) {
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* c = cell(x, y);
            if (c[0] == 0) continue;
            MagicTilePtr tile = MagicTile::CopyOf(*prototypes[c[1]]);
            tile->LoadCellState(c);
            board.Put({x, y}, tile);
        }
    }
    board.present = true;
    return LoadResult::kRestored;
}

}  // namespace velmora
