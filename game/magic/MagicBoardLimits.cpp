/*
 * Returns a copy of the board limits with the sides and the colour count forced into range,
 * logging each change; the tile budget values are copied as they stand.
 */
#include "game/magic/MagicBoardLimits.h"

#include "core/foundation/Log.h"
#include "game/magic/MagicSides.h"

namespace velmora {

namespace {

void Fix(int& value, int usable, const char* key, const char* why) {
    if (value == usable) return;
    VO50::WriteLog(VO50::str::Format("Magic board: \"%s\" %d %s; taken as %d.", key, value, why, usable));
    value = usable;
}

}  // namespace

MagicBoardLimits MagicBoardLimits::Checked() const {
    MagicBoardLimits c = *this;
    if (c.colMin < 1) Fix(c.colMin, 1, "colmin", "is below 1");
    if (c.rowMin < 1) Fix(c.rowMin, 1, "rowmin", "is below 1");
    if (c.colMin > kMaxSide) Fix(c.colMin, kMaxSide, "colmin", "is above 255");
    if (c.rowMin > kMaxSide) Fix(c.rowMin, kMaxSide, "rowmin", "is above 255");
    // The minimums are in range by now, so raising a maximum to its minimum and then capping it
    // keeps min <= max: colmin 300 with colmax 0 ends as 255 and 255.
    if (c.colMax < c.colMin) Fix(c.colMax, c.colMin, "colmax", "is below colmin");
    if (c.rowMax < c.rowMin) Fix(c.rowMax, c.rowMin, "rowmax", "is below rowmin");
    if (c.colMax > kMaxSide) Fix(c.colMax, kMaxSide, "colmax", "is above 255");
    if (c.rowMax > kMaxSide) Fix(c.rowMax, kMaxSide, "rowmax", "is above 255");
    if (c.colourMax > kMagicColours) Fix(c.colourMax, kMagicColours, "colormax", "is above 5");
    if (c.colourMax < 0) Fix(c.colourMax, 0, "colormax", "is below 0");
    return c;
}

}  // namespace velmora
