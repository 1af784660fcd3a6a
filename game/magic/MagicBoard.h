#pragma once

#include <vector>

#include "core/foundation/TVec.h"
#include "game/magic/MagicSides.h"
#include "game/magic/MagicTile.h"

namespace velmora {

// The magic puzzle's grid: Columns() x Rows() cells, each empty or holding
// a tile, addressed (column, row) with row 0 on top; the bottom entry below
// startCell, the top exit above goalCell. Cells outside the grid read as
// off the board.
class MagicBoard {
public:
    int Columns() const { return mColumns; }
    int Rows() const { return mRows; }

    // An empty grid; start and goal at the bottom-centre and top-centre
    // cells ((columns - 1) / 2).
    void Reset(int columns, int rows);
    // No cells at all.
    void Clear();

    bool OnBoard(MagicCell cell) const {
        return cell.x >= 0 && cell.y >= 0 && cell.x < mColumns && cell.y < mRows;
    }
    // The tile in the cell; null when empty or off the board.
    const MagicTilePtr& At(MagicCell cell) const {
        return OnBoard(cell) ? mCells[size_t(cell.x * mRows + cell.y)] : kNoTile;
    }
    bool IsEmptyCell(MagicCell cell) const { return OnBoard(cell) && !At(cell); }
    // Puts the tile in the cell (null empties it) and gives it the cell.
    void Put(MagicCell cell, MagicTilePtr tile);

    // Every tile, column by column, top to bottom.
    std::vector<MagicTilePtr> Tiles() const;
    int TileCount() const;

    // Places every tile (its centre, relative to the grid's position), makes
    // its stretches and marks box tiles unclickable: x from the start
    // column's centre, y from half the grid's height above the centre.
    void Layout(int tileWidth, int tileHeight);
    // A cell's centre under the last layout.
    VO50::TVec2 CellPlace(MagicCell cell) const;

    MagicCell startCell;
    MagicCell goalCell;
    // A board made or restored stays for the next opening while this is set.
    bool present = false;

private:
    static const MagicTilePtr kNoTile;

    // Column by column: cell (x, y) at x * rows + y.
    std::vector<MagicTilePtr> mCells;
    int mColumns = 0;
    int mRows = 0;
    int mTileWidth = 0;
    int mTileHeight = 0;
    int mOriginX = 0;
    int mOriginY = 0;
};

}  // namespace velmora
