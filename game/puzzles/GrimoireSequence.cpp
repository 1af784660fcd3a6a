#include "game/puzzles/GrimoireSequence.h"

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
    while (mEntries > 0) {
        --mEntries;
        click.turnBack.push_back(mPattern[mEntries]);
    }
    return click;
}

void GrimoireSequence::PagePlace(int count, int k, bool& right, int& row) {
    const int half = count / 2;
    right = k > half;
    row = right ? k - half : k;
}

}  // namespace velmora
