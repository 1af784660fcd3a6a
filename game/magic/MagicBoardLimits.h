#pragma once

namespace velmora {

// The magic tab's description values that size boards and their tile
// budget ("colmin", "colmax", "rowmin", "rowmax", "tilemin", "tilemax",
// "increamentvalue", "forfunincreament") and the number of colour buttons
// ("colormax").
struct MagicBoardLimits {
    // The saved state keeps sizes and cells in single bytes.
    static constexpr int kMaxSide = 255;

    int colMin = 0;
    int colMax = 0;
    int rowMin = 0;
    int rowMax = 0;
    int tileMin = 0;
    int tileMax = 0;
    int incrementValue = 0;
    int forFunIncrement = 0;
    int colourMax = 0;

    // The limits a board can be made with: sides from 1 to kMaxSide with
    // min <= max, and at most five colours. Each value changed is logged
    // with its key.
    MagicBoardLimits Checked() const;

    // Bytes of the saved board: colMax x rowMax cells of five bytes after a
    // six-byte header.
    int StateSize() const { return colMax * rowMax * 5 + 6; }
};

}  // namespace velmora
