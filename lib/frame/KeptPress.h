#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "core/foundation/TPoint.h"

namespace zvlib {

class TM_Step;

// A press is judged by what the screen showed when it was made. The owner
// of pressable things (the play screen, the magic board) notes as each
// update begins that its next frame is not drawn yet, and as that frame
// draws them whether they were shown at rest: taking presses, no answer
// under way. A press the owner cannot take at once because an answer runs
// that no frame has drawn yet (a turn, a wait, the click of the same frame)
// is kept when the screen shows its things at rest, and given back to the
// owner once that answer has ended: where it was made, with its release
// when that came. Presses made while the screen still shows the things at
// rest are kept behind it, in order, each given back once the answer
// before it has ended, as slower presses would have been taken. While the
// screen shows them busy (an answer drawn under way) a press is refused, as
// ever: so at 60 frames a second, where every answer is drawn a frame after
// its press, nothing changes.
//
// The owner of the presses ends them: it gives them back or drops them
// when what they were made on has gone (a journal closed, a scene left).
// Bounds: at most kMostPresses wait, one more is dropped with a line; and
// when the first has waited more than kMostUpdates updates (an answer that
// never comes to rest), it is dropped with those behind it, with a line.
// Main thread only.
class KeptPress {
public:
    static constexpr int32_t kMostUpdates = 300;
    static constexpr size_t kMostPresses = 8;

    // An update begins: until a frame is drawn after it, nothing of it is
    // on the screen.
    void NoteUpdate() { mShownAtRest = false; }
    // A frame draws the owner's things; atRest: they take presses as drawn.
    void NoteDrawn(bool atRest) { mShownAtRest = atRest; }
    // The frame on the screen, drawn after the last update, shows them at
    // rest.
    bool ShownAtRest() const { return mShownAtRest; }

    // Keeps the press at the point behind those kept; true when kept.
    bool Keep(const VO50::TPoint& at) { return KeepAt(mPresses.size(), at, false); }
    // Keeps a press made before the last `Count() - index` kept ones, at
    // its place among them (past the end: behind them all).
    bool KeepAt(size_t index, const VO50::TPoint& at, bool released);
    // Keeps it only when the screen shows the things at rest.
    bool KeepIfShownAtRest(const VO50::TPoint& at) { return mShownAtRest && Keep(at); }
    // The release of the last press kept has come.
    void NoteRelease() {
        if (!mPresses.empty()) mPresses.back().released = true;
    }
    bool IsKept() const { return !mPresses.empty(); }
    // Whether the release of the last press kept has come.
    bool IsReleased() const { return !mPresses.empty() && mPresses.back().released; }
    size_t Count() const { return mPresses.size(); }
    // An update has passed with presses kept: false, every press dropped,
    // once the first has waited past the bound.
    bool Age();
    // Gives the first kept press back, once: where it was made and whether
    // its release came. False when none is kept.
    bool Take(VO50::TPoint& at, bool& released);
    void Drop();

private:
    struct Press {
        VO50::TPoint at;
        bool released = false;
    };
    bool mShownAtRest = false;
    std::deque<Press> mPresses;
    // Updates the first press has waited.
    int32_t mUpdates = 0;
};

// The step counts its time from the frame on the screen now, not from its
// first update: the answer a press begins between two frames has gone on
// by the time the next frame is drawn, however long that frame took (a
// step added by a tween's callback still counts from where that callback's
// tween ended). Returns step.
TM_Step* FromTheFrameShown(TM_Step* step);

}  // namespace zvlib
