#pragma once

#include <map>
#include <utility>
#include <vector>

#include "game/journal/JournalMagicTab.h"
#include "game/magic/JournalMagicColor.h"
#include "game/magic/MagicFlow.h"

namespace velmora::test {

// The magic tab's board solved by turns computed from the tab's own model:
// for each clickable tile the quarter turns that put it in place, found by
// a search over the tiles' turns that the tab's flow check accepts.
class BoardSolver {
public:
    // Turns still to give each clickable tile, keyed by (column, row);
    // empty when no turning solves the board.
    static std::map<std::pair<int, int>, int> Turns(const JournalMagicTab& tab) {
        const MagicBoard& live = tab.Board();
        MagicBoard board;
        board.Reset(live.Columns(), live.Rows());
        board.startCell = live.startCell;
        board.goalCell = live.goalCell;
        std::vector<MagicTilePtr> free;
        std::vector<int> start;
        for (const MagicTilePtr& t : live.Tiles()) {
            MagicTilePtr copy = MagicTile::CopyOf(*t);
            copy->rotation = t->rotation;
            copy->colour = t->colour;
            copy->flag = t->flag;
            board.Put(MagicCell{t->column, t->row}, copy);
            if (!t->flag && t->tileType != MagicTile::kBox) {
                free.push_back(copy);
                start.push_back(t->rotation);
            }
        }
        unsigned unlocked = 0;
        for (const auto& c : tab.Colours())
            if (!c->locked) unlocked |= 1u << c->index;
        MagicFlow flow{MagicFlow::Settings()};
        std::map<std::pair<int, int>, int> turns;
        if (!Search(board, free, 0, flow, unlocked)) return turns;
        for (size_t i = 0; i < free.size(); ++i)
            turns[{free[i]->column, free[i]->row}] = (free[i]->rotation - start[i] + 4) % 4;
        return turns;
    }

private:
    // Whether the tile's open sides agree with every neighbour already
    // placed (index below i) and with the board's edges.
    static bool Fits(const MagicBoard& board, const MagicTile& tile, const std::vector<MagicTilePtr>& free,
                     size_t placed) {
        const MagicCell cell{tile.column, tile.row};
        for (int side : kSidesTopFirst) {
            const bool open = tile.Opens(side);
            MagicCell next = cell;
            if (side == kSideLeft) --next.x;
            if (side == kSideRight) ++next.x;
            if (side == kSideTop) --next.y;
            if (side == kSideBottom) ++next.y;
            const bool entry =
                side == kSideBottom && cell.x == board.startCell.x && cell.y == board.startCell.y;
            const bool exit = side == kSideTop && cell.x == board.goalCell.x && cell.y == board.goalCell.y;
            if (entry || exit) {
                if (!open) return false;
                continue;
            }
            const MagicTilePtr& other = board.At(next);
            if (!other) {
                if (open) return false;
                continue;
            }
            // A neighbour still to be turned decides later.
            bool settled = true;
            for (size_t j = placed; j < free.size(); ++j)
                if (free[j].get() == other.get()) settled = false;
            if (settled && open != other->Opens(OppositeSide(side))) return false;
        }
        return true;
    }
    static bool Search(MagicBoard& board, std::vector<MagicTilePtr>& free, size_t i, MagicFlow& flow,
                       unsigned unlocked) {
        if (i == free.size()) {
            for (const MagicTilePtr& t : board.Tiles())
                if (!Fits(board, *t, free, free.size())) return false;
            return flow.CheckBoard(board, unlocked).solved;
        }
        const int first = free[i]->rotation;
        for (int k = 0; k < 4; ++k) {
            free[i]->rotation = (first + k) % 4;
            if (Fits(board, *free[i], free, i + 1) && Search(board, free, i + 1, flow, unlocked)) return true;
        }
        free[i]->rotation = first;
        return false;
    }
};

}  // namespace velmora::test
