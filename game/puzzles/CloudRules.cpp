/*
 * Keeps the progress of the cloud gathering as an index into the list of solutions, with no
 * drawing or timing of its own. BeginSolving closes the stones to turning; FinishCloud lifts that
 * and moves the index on. The completed flag is only ever set, by the index reaching the end, by a
 * skip or by the cheat, and Restore does not clear it.
 */
#include "game/puzzles/CloudRules.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/foundation/Log.h"

namespace velmora {

bool CloudRules::MatchesSolution(const std::vector<int>& rotations, const std::vector<int>& solution,
                                 std::vector<bool>& mismatched) {
    mismatched.assign(rotations.size(), false);
    if (rotations.size() != solution.size()) return false;
    bool match = true;
    for (size_t i = 0; i < rotations.size(); ++i)
        if (rotations[i] != solution[i]) {
            mismatched[i] = true;
            match = false;
        }
    return match;
}

str CloudRules::CloudEventName(const str& format, int cloudNumber) {
    const std::string text(format.CStr(), size_t(format.ByteLength()));
    std::string out;
    int conversions = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[flags][width]conversion
        size_t j = i + 1;
        // Only flags and width are copied, and the conversion is always written as 'd' to fit the
        // int argument: "cloud%02u" with 3 gives "cloud03".
        std::string spec = "%";
        while (j < text.size() && std::strchr("-+ 0#", text[j])) spec += text[j++];
        while (j < text.size() && text[j] >= '0' && text[j] <= '9' && spec.size() < 8) spec += text[j++];
        // Digits left over once spec holds eight characters end here too, as a digit is no
        // conversion letter.
        if (j >= text.size() || !std::strchr("diu", text[j]) || ++conversions > 1) {
            VO50::WriteLog(str::Format(
                "CloudGatheringScene: oncompleteevent \"%s\" is not a name with one number in it; "
                "it is used as it stands",
                format.CStr()));
            return format;
        }
        spec += 'd';
        char number[48];
        snprintf(number, sizeof number, spec.c_str(), cloudNumber);
        out += number;
        i = j;
    }
    return str(out.c_str());
}

const std::vector<int>& CloudRules::CurrentSolution() const {
    static const std::vector<int> kNone;
    return mCurrent < mSolutions.size() ? mSolutions[mCurrent] : kNone;
}

bool CloudRules::BeginSolving() {
    if (mSolving) return false;
    mSolving = true;
    return true;
}

bool CloudRules::FinishCloud(bool skip) {
    mSolving = false;
    // The index stops at the list's size, where CurrentSolution returns the empty list.
    if (mCurrent < mSolutions.size()) ++mCurrent;
    if (mCurrent >= mSolutions.size() || skip) mComplete = true;
    return mComplete;
}

uint8_t CloudRules::GetSavedIndex() const {
    return uint8_t(std::min<size_t>(mCurrent, 255));
}

bool CloudRules::Restore(uint8_t index) {
    // The count itself is a valid index and means that every cloud is gathered: with 3 clouds, a
    // saved 7 becomes 3 and completes the puzzle.
    mCurrent = std::min<size_t>(index, mSolutions.size());
    mSolving = false;
    if (mCurrent >= mSolutions.size()) mComplete = true;
    return mComplete;
}

}  // namespace velmora
