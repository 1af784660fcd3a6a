#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"

namespace velmora {

using VO50::str;
using VO50::TVec2;

// What a pattern lights while it is shown: the scene's five crystals or
// horn stones, numbered 1 to 5.
class PatternLights {
public:
    virtual ~PatternLights() = default;
    virtual bool IsLit(int number) const = 0;
    // The playback lights a stone (on) and darkens it again (off).
    virtual void LightForPlayback(int number, bool on) = 0;
    // Every lit stone fades off and is marked unlit.
    virtual void AllOff() = 0;
    // The stone flashes as the frame before this update drew it (its flash
    // may have gone out in this update).
    virtual bool IsFlashing(int) const { return false; }
    // The stone shows no light at all now: unlit, and its glow faded right
    // out.
    virtual bool IsDark(int number) const { return !IsLit(number); }
    // The stone lit for the playback has its glow up in full: the frame
    // before this update drew it so.
    virtual bool IsShown(int number) const { return IsLit(number); }
    // The stone lit for the playback has its glow at least half up: the
    // frame before this update drew it lit.
    virtual bool IsRisen(int number) const { return IsShown(number); }
    // The time a stone's glow takes to come up once lit, in ms.
    virtual uint32_t RiseTime(int) const { return 0; }
};

// One round of a repeat-the-pattern puzzle: the stones to show, in order,
// the playback that shows them one after another, and the player's input
// checked against them. A plain rule set over PatternLights; the crystal
// puzzle builds its rounds along the star, the five horns read theirs.
class CrystalPattern {
public:
    static constexpr int kCrystals = 5;
    static constexpr int kDarkFrames = 3;

    virtual ~CrystalPattern() = default;

    // The crystal that follows n along the star (1, 4, 2, 5, 3, 1 ...); 0
    // outside 1..5.
    static int StarSuccessor(int n);
    // "green", "white", "blue", "red", "yellow" for 1..5; "" otherwise.
    static const char* ColourName(int n);
    // The round after one whose steps are previous: one more crystal, the
    // star successor of the last unless that was shown already, then the
    // first again. first: the crystal of a first round (previous empty).
    static std::vector<int> NextSteps(const std::vector<int>& previous, int first);

    // Takes the steps (1..5 each) and the round's timings; the expected
    // input is a copy of the steps; hold cleared.
    void SetSteps(const std::vector<int>& steps, int idleTimerMax, int sequenceTimerMax);

    // The player clicked stone n: true when it was the one expected next
    // (the input completes with the last); a wrong stone restarts the input
    // and asks for the whole pattern to be shown again. False while the
    // pattern plays.
    bool CheckInput(int n);
    // Shows the pattern: after idleTimerMax ms, counted from the first frame
    // drawn with no stone flashing, each stone is lit in turn for
    // sequenceTimerMax ms, counted from the frame that first draws it lit
    // (the updates after the one that lit it), and never goes out before a
    // frame has drawn its glow up: one frame longer than the step and its
    // glow would not show at all. Until a frame has drawn its glow half up
    // its time takes at most the glow's rise or the frame before it was lit:
    // a stall that still showed it dark is not its time. A stone shown
    // twice running
    // fades right out between its two steps and stays dark for half a step
    // and at least kDarkFrames updates, so that the dark is drawn whatever
    // the frame rate.
    // A pattern without steps has nothing to show or enter: it counts as
    // entered at once.
    void UpdatePlayback(uint32_t ms, PatternLights& lights);
    // The playback starts again from the first stone.
    void StartPlayback();
    // Darkens every lit stone and rewinds playback and input.
    void Reset(PatternLights& lights);
    // The story event of the line between the last two stones of the
    // pattern: "puzzlegreen" (1-3), "puzzlered" (1-4), "puzzlewhite" (2-4),
    // "puzzleyellow" (2-5), "puzzleblue" (3-5); "" for any other pair.
    str BeamEventName() const;

    const std::vector<int>& GetSteps() const { return mSteps; }
    int GetInputPosition() const { return mInputPosition; }
    int GetPlaybackPosition() const { return mPlaybackPosition; }
    bool IsPlaying() const { return mPlaying; }
    bool IsInputComplete() const { return mInputComplete; }
    bool IsHeld() const { return mHold; }
    void SetHold(bool hold) { mHold = hold; }
    int GetSequenceTimerMax() const { return mSequenceTimerMax; }
    void SetSequenceTimerMax(int ms) { mSequenceTimerMax = ms; }
    int GetIdleTimerMax() const { return mIdleTimerMax; }

    // The points of the round's newest crystal and of the one before it.
    TVec2 newestPoint{0.0f, 0.0f};
    TVec2 previousPoint{0.0f, 0.0f};

protected:
    // Whether the playback may go on this update; may count the idle time.
    virtual bool MayPlay(uint32_t ms, PatternLights& lights);

    std::vector<int> mSteps;
    std::vector<int> mExpected;
    int mInputPosition = 0;
    int mPlaybackPosition = 0;
    bool mPlaying = false;
    bool mInputComplete = false;
    bool mHold = false;
    uint32_t mShowTimer = 0;
    // The time of the update that lit the stone shown: how long a frame took
    // just before.
    uint32_t mLitAfterMs = 0;
    // The stone just shown that is shown again once it has been dark long
    // enough (0: none), the updates that found it dark and the time since
    // the first of them.
    int mDarkStone = 0;
    int mDarkFrames = 0;
    uint32_t mDarkTime = 0;
    int mSequenceTimerMax = 0;
    uint32_t mIdleTimer = 0;
    int mIdleTimerMax = 0;
};

// A round of the five horns: shown like a crystal round, but its idle time
// waits only on stone 1's flash, and runs on while the round is held; once
// it is up, the song still waits for the frame before to have drawn every
// flash out.
class HornPattern : public CrystalPattern {
protected:
    bool MayPlay(uint32_t ms, PatternLights& lights) override;
};

}  // namespace velmora
