#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "core/foundation/TPoint.h"

namespace zvlib {

class TM_Step;

// A press is judged by what the screen showed when it was made, and goes
// to what it was made on. The owner of pressable things (the play screen,
// the magic board, a puzzle scene) notes as each update begins that its
// next frame is not drawn yet, and as that frame draws them whether they
// were shown at rest. A press it cannot take at once because an answer
// runs that no frame has drawn yet (a turn, a wait, the click of the same
// frame) is kept when the screen shows its things at rest, with its target:
// what the owner's own hit test found under the point as the press was
// made (an item, an area, a tile, a button). Presses made while the screen
// still shows the things at rest are kept behind it, in order.
//
// Each goes to its own target (HandOn): as soon as that target is free,
// and never before the presses kept ahead of it; one whose target has gone,
// is hidden, has moved away or was answered by something else since is
// dropped with a line saying so. A press on nothing has no target: it is
// never kept, so it holds nothing behind it. While the screen shows the
// things busy (an answer drawn under way) a press is refused, as ever: so
// at 60 frames a second, where every answer is drawn a frame after its
// press, nothing changes. While any owner holds a kept press, the play
// screen shows that it was taken (AnyKept: the busy pointer).
//
// Bounds, the same for every owner: at most kMostPresses wait, and the
// presses made past them are dropped with one line for the run. The first
// kept press waits at most kMostWaitUpdates updates and kMostWaitMs of
// play, both: an answer a press starts in this game lasts a second or two,
// so at 60 frames a second ten seconds is well past any, and on frames of
// seconds ten updates are an answer's few frames and more; past both the
// answer is taken never to end, and the presses go, with a line. The owner
// ages them only while the answer under way has no bound of its own: a
// place's wait (a 20 s fade an author asked for) is ended in its own time
// by the play screen's backstop, and the presses behind it wait for it.
// The owner ends them when what they were made on goes (a scene left, a
// box, the journal closed): DropAll, with a line naming that.
// Main thread only.
class KeptPress {
public:
    static constexpr size_t kMostPresses = 8;
    static constexpr int32_t kMostWaitUpdates = 10;
    static constexpr uint32_t kMostWaitMs = 10000;

    // What a press was made on, as its owner found it under the point then:
    // one of the owner's things, a part or kind of it, and the window that
    // lay over it there (or null). Only compared here. An empty target
    // (no thing) is a press on nothing.
    struct Target {
        const void* thing = nullptr;
        int part = 0;
        const void* where = nullptr;
        explicit operator bool() const { return thing != nullptr; }
        bool operator==(const Target& other) const {
            return thing == other.thing && part == other.part && where == other.where;
        }
        bool operator!=(const Target& other) const { return !(*this == other); }
    };
    struct Press {
        VO50::TPoint at;
        Target target;
        // The target in words, for the log ("the item 'key'").
        std::string what;
        bool released = false;
    };
    // What the owner finds of a kept press's target now.
    enum class Now : uint8_t { kFree, kBusy, kGone };

    // owner: named at the head of every line this writes ("The magic board").
    explicit KeptPress(std::string owner);
    ~KeptPress();
    KeptPress(const KeptPress&) = delete;
    KeptPress& operator=(const KeptPress&) = delete;

    // An update begins: until a frame is drawn after it, nothing of it is
    // on the screen.
    void NoteUpdate() { mShownAtRest = false; }
    // A frame draws the owner's things; atRest: they take presses as drawn.
    void NoteDrawn(bool atRest) { mShownAtRest = atRest; }
    // The frame on the screen, drawn after the last update, shows them at
    // rest.
    bool ShownAtRest() const { return mShownAtRest; }

    // Keeps the press at the point, made on target (what names it), behind
    // those kept; true when kept. A press on nothing is not kept.
    bool Keep(const VO50::TPoint& at, const Target& target, std::string what) {
        return KeepAt(mPresses.size(), at, target, std::move(what), false);
    }
    // Keeps a press made before the last `Count() - index` kept ones, at
    // its place among them (past the end: behind them all).
    bool KeepAt(size_t index, const VO50::TPoint& at, const Target& target, std::string what, bool released);
    // Keeps it only when the screen shows the things at rest.
    bool KeepIfShownAtRest(const VO50::TPoint& at, const Target& target, std::string what) {
        return mShownAtRest && Keep(at, target, std::move(what));
    }
    // The release of the last press kept has come.
    void NoteRelease() {
        if (!mPresses.empty()) mPresses.back().released = true;
    }
    bool IsKept() const { return !mPresses.empty(); }
    // Whether the release of the last press kept has come.
    bool IsReleased() const { return !mPresses.empty() && mPresses.back().released; }
    size_t Count() const { return mPresses.size(); }

    // What the owner finds of the press's target now; with kGone, why says
    // how, for the log ("the area 'exit' lies there now").
    using Check = std::function<Now(const Press&, std::string& why)>;
    // Hands the press to its target; false when the target turned out to be
    // busy still: the press stays first and waits.
    using Give = std::function<bool(const Press&)>;
    // Hands the kept presses on, in order: each goes as soon as its target
    // is free; one whose target has gone is dropped with a line and the next
    // is looked at; the first whose target is busy waits, and those behind
    // it with it. While a press is given, IsHandingOn. Returns the number
    // given.
    size_t HandOn(const Check& check, const Give& give);
    bool IsHandingOn() const { return mHandingOn; }

    // An update of dtMs has passed with presses kept, behind an answer with
    // no bound of its own: false, every press dropped with a line, once the
    // first has waited past the bound.
    bool Age(uint32_t dtMs);
    // What the presses were made on went (why: "the scene 'x' was left"):
    // every kept press goes, with one line saying so.
    void DropAll(const std::string& why);
    // Drops them without a word: they have had their answer elsewhere (a
    // window in front of the owner took the press).
    void Drop();

    // Whether any owner holds a kept press now: the screen shows that the
    // press was taken.
    static bool AnyKept();
    // Every owner's kept presses go (DropAll), each owner's with its line:
    // what they were all made on went (the game paused, the place ended).
    static void DropEverywhere(const std::string& why);

private:
    // The presses behind the first wait from now.
    void Restart() {
        mWaitUpdates = 0;
        mWaitMs = 0;
    }
    void Say(const std::string& line) const;

    std::string mOwner;
    bool mShownAtRest = false;
    bool mHandingOn = false;
    // Presses are being dropped past kMostPresses: said once, at the first.
    bool mDroppingRun = false;
    std::deque<Press> mPresses;
    // What the first press has waited.
    int32_t mWaitUpdates = 0;
    uint32_t mWaitMs = 0;
};

// The clock's time of the frame on the screen: between two frames (a press
// heard) the last heartbeat's; within an update (a kept press handed on)
// the one before it.
uint32_t FrameOnScreen(bool inUpdate);

// While one lives, a press is being answered: FromTheFrameShown counts from
// the frame on the screen then (the clock time given). They nest; the
// innermost holds. Main thread only.
class PressAnswer {
public:
    explicit PressAnswer(uint32_t frameOnScreen);
    ~PressAnswer();
    PressAnswer(const PressAnswer&) = delete;
    PressAnswer& operator=(const PressAnswer&) = delete;
    // Whether a press is being answered now.
    static bool Active();

private:
    const PressAnswer* mOuter;
    uint32_t mFrameOnScreen;
    friend TM_Step* FromTheFrameShown(TM_Step* step);
};

// The step counts its time from the frame on the screen now, not from its
// first update: the answer a press begins between two frames has gone on
// by the time the next frame is drawn, however long that frame took (a
// step added by a tween's callback still counts from where that callback's
// tween ended). Returns step.
TM_Step* FromTheFrameShown(TM_Step* step);

}  // namespace zvlib
