/*
 * Stores the puzzle grid as one flat vector and keeps each tile's own column and row in step with
 * the slot it is put in. Reset sizes the vector before Put can store anything, and Layout works
 * from the cells recorded in the tiles, so it belongs after the board is filled.
 */
#include "game/magic/MagicBoard.h"

namespace velmora {

const MagicTilePtr MagicBoard::kNoTile;

void MagicBoard::Reset(int columns, int rows) {
    mCells.assign(size_t(columns) * size_t(rows), nullptr);
    mColumns = columns;
    mRows = rows;
    startCell = {(columns - 1) / 2, rows - 1};
    goalCell = {(columns - 1) / 2, 0};
}

void MagicBoard::Clear() {
    mCells.clear();
    mColumns = 0;
    mRows = 0;
}

void MagicBoard::Put(MagicCell cell, MagicTilePtr tile) {
    if (!OnBoard(cell)) return;
    if (tile) {
        tile->column = cell.x;
        tile->row = cell.y;
    }
    mCells[size_t(cell.x * mRows + cell.y)] = std::move(tile);
}

std::vector<MagicTilePtr> MagicBoard::Tiles() const {
    std::vector<MagicTilePtr> tiles;
    for (const MagicTilePtr& tile : mCells)
        if (tile) tiles.push_back(tile);
    return tiles;
}

int MagicBoard::TileCount() const {
    int n = 0;
    for (const MagicTilePtr& tile : mCells) n += tile ? 1 : 0;
    return n;
}

void MagicBoard::Layout(int tileWidth, int tileHeight) {
    mTileWidth = tileWidth;
    mTileHeight = tileHeight;
    // With tiles 60 wide and start column 2 the origin is -120, so column 2 lands at x 0 and
    // column 0 at -120.
    mOriginX = -(tileWidth * startCell.x);
    mOriginY = -int(unsigned(mRows * tileHeight) / 2u);
    for (const MagicTilePtr& tile : Tiles()) {
        tile->place = CellPlace({tile->column, tile->row});
        tile->CreateSplines();
        if (tile->tileType == MagicTile::kBox) tile->flag = true;
    }
}

VO50::TVec2 MagicBoard::CellPlace(MagicCell cell) const {
    return VO50::TVec2(float(cell.x * mTileWidth + mOriginX), float(cell.y * mTileHeight + mOriginY));
}

}  // namespace velmora
