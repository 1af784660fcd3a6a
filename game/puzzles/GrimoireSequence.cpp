/*
 * Checks clicked names against a fixed order, keeping just a count of matches that both a click
 * and a restored book set; the caller fires the events from the names returned.
 */
#include "game/puzzles/GrimoireSequence.h"

#include <algorithm>

namespace velmora {

bool GrimoireSequence::SetPattern(const std::vector<str>& pattern) {
    if (pattern.size() > kMaxEntries) return false;
    mPattern = pattern;
    mEntries = 0;
    return true;
}

GrimoireSequence::Click GrimoireSequence::OnClick(const str& area) {
    Click click;
    // Past the last symbol there is nothing to compare with.
    if (IsEntered()) return click;
    if (area == mPattern[mEntries]) {
        click.turn = area;
        ++mEntries;
        return click;
    }
    // With three entered, a wrong click returns the third, second and first. A wrong click on the
    // first symbol isn't counted as a new start.
    while (mEntries > 0) {
        --mEntries;
        click.turnBack.push_back(mPattern[mEntries]);
    }
    return click;
}

std::vector<str> GrimoireSequence::Resume(const std::vector<str>& turned) {
    mEntries = 0;
    std::vector<str> entered;
    // The order of turned doesn't matter: b, a resumes a pattern a, b, c at 2.
    for (const str& symbol : mPattern) {
        if (entered.size() == turned.size()) break;
        if (std::find(turned.begin(), turned.end(), symbol) == turned.end() ||
            std::find(entered.begin(), entered.end(), symbol) != entered.end())
            break;
        entered.push_back(symbol);
    }
    if (entered.size() == turned.size()) {
        mEntries = uint8_t(entered.size());
        return {};
    }
    return std::vector<str>(turned.rbegin(), turned.rend());
}

void GrimoireSequence::PagePlace(int count, int k, bool& right, int& row) {
    // Five texts give half 2, so text 3 opens the right page at row 1.
    const int half = count / 2;
    right = k > half;
    row = right ? k - half : k;
}

}  // namespace velmora
