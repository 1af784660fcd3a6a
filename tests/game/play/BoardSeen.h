#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/journal/JournalMagicTab.h"

namespace velmora::test {

// The magic tab's board as the player has it, in one line: every cell as
// the saved place holds it (in hex), then " drawn=" and each tile's shown
// quarter turns, column by column. Two equal lines: the same board, its
// tiles drawn alike.
inline std::string BoardSeen(JournalMagicTab& tab) {
    std::vector<uint8_t> bytes;
    tab.SaveState(bytes);
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    // Each quarter turn is drawn as -0.25 of a whole turn.
    std::map<std::pair<int, int>, int> drawn;
    for (const auto& tile : tab.Tiles())
        drawn[{tile->model->column, tile->model->row}] =
            (int(std::lround(tile->GetTurn() / -0.25f)) % 4 + 4) % 4;
    out += " drawn=";
    for (const auto& d : drawn) out += char('0' + d.second);
    return out;
}

}  // namespace velmora::test
