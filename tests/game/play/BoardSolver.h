#pragma once

#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "game/journal/JournalMagicTab.h"
#include "game/magic/JournalMagicColor.h"
#include "game/magic/MagicFlow.h"

namespace velmora::test {

// The magic tab's board solved from the tab's own model: a search over the
// clickable tiles' turns for a closed network, then, for each unlocked
// colour, the tiles between its first box and another box of its colour
// painted that colour; the tab's flow check has the last word. A click
// paints a tile with the selected colour and turns it a quarter turn, so a
// tile in place but of the wrong colour takes four clicks.
class BoardSolver {
public:
    using Cell = std::pair<int, int>;
    // Per clickable tile, keyed by (column, row): the quarter turns still to
    // give and the colour it must end in (kAnyColour: any).
    static constexpr int kAnyColour = -1;
    struct Target {
        int turns = 0;
        int colour = kAnyColour;
        // Clicks still needed: the turns, or a whole turn to repaint a tile
        // in place.
        int Clicks(int shown) const {
            if (turns == 0 && colour != kAnyColour && colour != shown) return 4;
            return turns;
        }
    };
    struct Click {
        Cell cell;
        // The colour to select before the click (kAnyColour: the one
        // selected does).
        int colour = kAnyColour;
    };

    // Every clickable tile's target; empty when nothing solves the board.
    static std::map<Cell, Target> Solve(const JournalMagicTab& tab) {
        const MagicBoard& live = tab.Board();
        MagicBoard board;
        board.Reset(live.Columns(), live.Rows());
        board.startCell = live.startCell;
        board.goalCell = live.goalCell;
        std::vector<MagicTilePtr> free;
        std::vector<int> start;
        for (const MagicTilePtr& t : live.Tiles()) {
            MagicTilePtr copy = MagicTile::CopyOf(*t);
            copy->rotation = t->rotation % 4;
            copy->colour = t->colour;
            copy->flag = t->flag;
            board.Put(MagicCell{t->column, t->row}, copy);
            if (!t->flag && t->tileType != MagicTile::kBox) {
                free.push_back(copy);
                start.push_back(t->rotation);
            }
        }
        std::vector<int> unlocked;
        for (const auto& c : tab.Colours())
            if (!c->locked) unlocked.push_back(int(c->index));
        MagicFlow flow{MagicFlow::Settings()};
        std::map<MagicTile*, int> paint;
        std::map<Cell, Target> targets;
        if (!Search(board, free, 0, flow, unlocked, paint)) return targets;
        for (size_t i = 0; i < free.size(); ++i) {
            Target& t = targets[{free[i]->column, free[i]->row}];
            t.turns = ((free[i]->rotation - start[i]) % 4 + 4) % 4;
            const auto p = paint.find(free[i].get());
            if (p != paint.end()) t.colour = p->second;
        }
        return targets;
    }

    // Turns still to give each clickable tile, keyed by (column, row);
    // empty when no turning solves the board. A tile to repaint in place
    // counts a whole turn.
    static std::map<Cell, int> Turns(const JournalMagicTab& tab) {
        std::map<Cell, int> turns;
        for (const auto& [cell, target] : Solve(tab)) {
            const MagicTilePtr& tile = tab.Board().At(MagicCell{cell.first, cell.second});
            turns[cell] = tile ? target.Clicks(tile->colour) : target.turns;
        }
        return turns;
    }

    // Clicks the solution still needs; 0 when the board is solved as it
    // stands or cannot be.
    static int ClicksLeft(const JournalMagicTab& tab) {
        int n = 0;
        for (const auto& turn : Turns(tab)) n += turn.second;
        return n;
    }

    // The next click toward the solution, computed afresh: a tile the
    // selected colour serves first; none when the board is solved as it
    // stands or cannot be (Solve then finds no targets).
    static std::optional<Click> NextClick(const JournalMagicTab& tab) {
        const std::map<Cell, Target> targets = Solve(tab);
        std::optional<Click> other;
        for (const auto& [cell, target] : targets) {
            const MagicTilePtr& tile = tab.Board().At(MagicCell{cell.first, cell.second});
            if (!tile || target.Clicks(tile->colour) == 0) continue;
            if (target.colour == kAnyColour || target.colour == tab.SelectedColour())
                return Click{cell, kAnyColour};
            if (!other) other = Click{cell, target.colour};
        }
        return other;
    }

private:
    static MagicCell Next(MagicCell cell, int side) {
        if (side == kSideLeft) --cell.x;
        if (side == kSideRight) ++cell.x;
        if (side == kSideTop) --cell.y;
        if (side == kSideBottom) ++cell.y;
        return cell;
    }
    // Whether the tile's open sides agree with every neighbour already
    // placed (index below i) and with the board's edges.
    static bool Fits(const MagicBoard& board, const MagicTile& tile, const std::vector<MagicTilePtr>& free,
                     size_t placed) {
        const MagicCell cell{tile.column, tile.row};
        for (int side : kSidesTopFirst) {
            const bool open = tile.Opens(side);
            const bool entry =
                side == kSideBottom && cell.x == board.startCell.x && cell.y == board.startCell.y;
            const bool exit = side == kSideTop && cell.x == board.goalCell.x && cell.y == board.goalCell.y;
            if (entry || exit) {
                if (!open) return false;
                continue;
            }
            const MagicTilePtr& other = board.At(Next(cell, side));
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
    // With the network closed: each unlocked colour's first box joined to
    // the nearest other box of its colour along the network, the tiles
    // between painted its colour; false when two colours need one tile or a
    // colour has no pair of boxes.
    static bool PaintColours(MagicBoard& board, const std::vector<int>& unlocked,
                             std::map<MagicTile*, int>& paint) {
        paint.clear();
        for (int colour : unlocked) {
            const MagicTilePtr first = MagicFlow::FindBox(board, colour, nullptr);
            if (!first) return false;
            std::map<MagicTile*, MagicTile*> from;
            std::deque<MagicTile*> queue{first.get()};
            from[first.get()] = nullptr;
            MagicTile* found = nullptr;
            while (!queue.empty() && !found) {
                MagicTile* t = queue.front();
                queue.pop_front();
                for (int side : kSidesTopFirst) {
                    if (!t->Opens(side)) continue;
                    const MagicTilePtr& n = board.At(Next(MagicCell{t->column, t->row}, side));
                    if (!n || !n->Opens(OppositeSide(side)) || from.count(n.get())) continue;
                    from[n.get()] = t;
                    if (n->tileType == MagicTile::kBox) {
                        if (int(n->colour) == colour) found = n.get();
                        continue;
                    }
                    // A tile another colour needs, or a fixed tile of another
                    // colour, blocks the way.
                    const auto p = paint.find(n.get());
                    if (p != paint.end() && p->second != colour) continue;
                    if (n->flag && int(n->colour) != colour) continue;
                    queue.push_back(n.get());
                }
            }
            if (!found) return false;
            for (MagicTile* t = from[found]; t && t != first.get(); t = from[t]) paint[t] = colour;
        }
        return true;
    }
    static bool Solved(MagicBoard& board, MagicFlow& flow, const std::vector<int>& unlocked,
                       std::map<MagicTile*, int>& paint) {
        if (!PaintColours(board, unlocked, paint)) return false;
        std::map<MagicTile*, uint8_t> shown;
        for (const auto& [tile, colour] : paint) {
            shown[tile] = tile->colour;
            tile->colour = uint8_t(colour);
        }
        unsigned mask = 0;
        for (int c : unlocked) mask |= 1u << c;
        const bool solved = flow.CheckBoard(board, mask).solved;
        for (const auto& [tile, colour] : shown) tile->colour = colour;
        return solved;
    }
    static bool Search(MagicBoard& board, std::vector<MagicTilePtr>& free, size_t i, MagicFlow& flow,
                       const std::vector<int>& unlocked, std::map<MagicTile*, int>& paint) {
        if (i == free.size()) {
            for (const MagicTilePtr& t : board.Tiles())
                if (!Fits(board, *t, free, free.size())) return false;
            return Solved(board, flow, unlocked, paint);
        }
        const int first = free[i]->rotation;
        for (int k = 0; k < 4; ++k) {
            free[i]->rotation = (first + k) % 4;
            if (Fits(board, *free[i], free, i + 1) && Search(board, free, i + 1, flow, unlocked, paint))
                return true;
        }
        free[i]->rotation = first;
        return false;
    }
};

}  // namespace velmora::test
