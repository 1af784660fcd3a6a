#pragma once

#include <cstdint>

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
// owner once that answer has ended: one press, where it was made, with its
// release when that came. While the screen shows them busy (an answer
// drawn under way) a press is refused, as ever: so at 60 frames a second,
// where every answer is drawn a frame after its press, nothing changes.
//
// The owner of the press ends it: it gives it back or drops it when what
// it was made on has gone (a journal closed, a scene left). Backstop: a
// press kept for more than kMostUpdates updates is dropped with a line, for
// an answer that never comes to rest. One press at a time. Main thread only.
class KeptPress {
public:
    static constexpr int32_t kMostUpdates = 300;

    // An update begins: until a frame is drawn after it, nothing of it is
    // on the screen.
    void NoteUpdate() { mShownAtRest = false; }
    // A frame draws the owner's things; atRest: they take presses as drawn.
    void NoteDrawn(bool atRest) { mShownAtRest = atRest; }
    // The frame on the screen, drawn after the last update, shows them at
    // rest.
    bool ShownAtRest() const { return mShownAtRest; }

    // Keeps the press at the point when none is kept yet; true when kept.
    bool Keep(const VO50::TPoint& at);
    // Keeps it only when the screen shows the things at rest.
    bool KeepIfShownAtRest(const VO50::TPoint& at) { return mShownAtRest && Keep(at); }
    // The release of the kept press has come.
    void NoteRelease() {
        if (mKept) mReleased = true;
    }
    bool IsKept() const { return mKept; }
    bool IsReleased() const { return mReleased; }
    const VO50::TPoint& At() const { return mAt; }
    // An update has passed with the press kept: false, the press dropped,
    // once it has waited past the bound.
    bool Age();
    // Gives the kept press back, once: where it was made and whether its
    // release came. False when none is kept.
    bool Take(VO50::TPoint& at, bool& released);
    void Drop();

private:
    bool mShownAtRest = false;
    bool mKept = false;
    bool mReleased = false;
    VO50::TPoint mAt;
    int32_t mUpdates = 0;
};

// The step counts its time from the frame on the screen now, not from its
// first update: the answer a press begins between two frames has gone on
// by the time the next frame is drawn, however long that frame took (a
// step added by a tween's callback still counts from where that callback's
// tween ended). Returns step.
TM_Step* FromTheFrameShown(TM_Step* step);

}  // namespace zvlib
