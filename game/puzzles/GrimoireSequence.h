#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/str.h"

namespace velmora {

using VO50::str;

// The grimoire's symbol sequence: the area names to click, in order, and
// how many have been entered. A right click turns its symbol; a wrong one
// turns back every symbol entered so far, last first, and the entry starts
// over. Once the whole sequence is in, clicks are ignored. A plain rule
// set: the scene fires the events it names.
class GrimoireSequence {
public:
    // Lists are counted in a byte: longer ones are refused.
    static constexpr size_t kMaxEntries = 255;

    // What a click asks for: the symbol to turn (empty when none), or the
    // symbols to turn back, in the order they are to turn.
    struct Click {
        str turn;
        std::vector<str> turnBack;
    };

    // False (nothing changed) for a sequence longer than kMaxEntries.
    bool SetPattern(const std::vector<str>& pattern);
    Click OnClick(const str& area);
    // A restored book shows the symbols turned: when they are the first of
    // the pattern the entry goes on after them; otherwise it starts over
    // and the answer holds the turned symbols to turn back, last first.
    std::vector<str> Resume(const std::vector<str>& turned);

    const std::vector<str>& GetPattern() const { return mPattern; }
    uint8_t GetEntries() const { return mEntries; }
    bool IsEntered() const { return mEntries >= mPattern.size(); }

    // Where page text k (1..count) goes: the left page holds the first
    // count / 2, the right page the rest (the extra one of an odd count);
    // row counts from 1 on each page.
    static void PagePlace(int count, int k, bool& right, int& row);

private:
    std::vector<str> mPattern;
    uint8_t mEntries = 0;
};

}  // namespace velmora
