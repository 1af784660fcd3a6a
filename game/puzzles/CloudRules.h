#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/str.h"

namespace velmora {

using VO50::str;

// The rules of the cloud gathering: each cloud has a solution of four stone
// rotations (0..3 quarter turns); the stones' rotations must equal the
// current cloud's solution. A match starts the solving (the flight and the
// flashes), during which the stones take no clicks; its end gathers the
// cloud and makes the next one current, and the last cloud completes the
// puzzle. A plain rule set: the scene turns the stones, shows the flight and
// asks here.
class CloudRules {
public:
    static constexpr size_t kSolutionSize = 4;

    // Every position of rotations against solution; mismatched[i] is set
    // where they differ. Lists of different lengths never match (and mark
    // nothing).
    static bool MatchesSolution(const std::vector<int>& rotations, const std::vector<int>& solution,
                                std::vector<bool>& mismatched);
    // The event name of a gathered cloud: format with its one integer
    // placeholder (%d, %i or %u, flags and width allowed) filled with
    // cloudNumber. A format with any other conversion, or more than one, is
    // taken as plain text (logged): the name is content, never a format
    // that reads what is not there.
    static str CloudEventName(const str& format, int cloudNumber);

    void AddCloud(const std::vector<int>& solution) { mSolutions.push_back(solution); }
    size_t GetCloudCount() const { return mSolutions.size(); }
    size_t GetCurrent() const { return mCurrent; }
    bool IsSolving() const { return mSolving; }
    bool IsComplete() const { return mComplete; }
    // The current cloud's solution; empty once every cloud is gathered.
    const std::vector<int>& CurrentSolution() const;

    // Stones may turn: not complete, not solving, no cloud fading and no
    // flight under way.
    bool MayTurnStones(bool cloudFading, bool flying) const {
        return !mComplete && !mSolving && !cloudFading && !flying;
    }
    // Starts solving the current cloud; false while it is solved already.
    bool BeginSolving();
    // The current cloud is gathered; the next one becomes current. True
    // when the puzzle is now complete: after the last cloud, or at once
    // with skip.
    bool FinishCloud(bool skip);
    // The cheat key.
    void Complete() { mComplete = true; }

    // The saved byte: the current cloud's index.
    uint8_t GetSavedIndex() const;
    // A saved index, clamped to the cloud count; true when it lies past the
    // last cloud (the puzzle was complete).
    bool Restore(uint8_t index);

private:
    std::vector<std::vector<int>> mSolutions;
    size_t mCurrent = 0;
    bool mSolving = false;
    bool mComplete = false;
};

}  // namespace velmora
