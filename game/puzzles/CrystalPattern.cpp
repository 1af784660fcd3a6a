#include "game/puzzles/CrystalPattern.h"

#include <algorithm>

namespace velmora {

int CrystalPattern::StarSuccessor(int n) {
    static const int kNext[] = {0, 4, 5, 1, 2, 3};
    return n >= 1 && n <= kCrystals ? kNext[n] : 0;
}

const char* CrystalPattern::ColourName(int n) {
    static const char* const kNames[] = {"", "green", "white", "blue", "red", "yellow"};
    return n >= 1 && n <= kCrystals ? kNames[n] : "";
}

std::vector<int> CrystalPattern::NextSteps(const std::vector<int>& previous, int first) {
    std::vector<int> steps = previous;
    if (previous.empty()) {
        steps.push_back(first);
        return steps;
    }
    const int next = StarSuccessor(previous.back());
    const bool shown = std::find(previous.begin(), previous.end(), next) != previous.end();
    steps.push_back(shown ? previous.front() : next);
    return steps;
}

void CrystalPattern::SetSteps(const std::vector<int>& steps, int idleTimerMax, int sequenceTimerMax) {
    mSteps = steps;
    mExpected = steps;
    mIdleTimerMax = idleTimerMax;
    mSequenceTimerMax = sequenceTimerMax;
    mHold = false;
}

bool CrystalPattern::CheckInput(int n) {
    if (mPlaying || mExpected.empty()) return false;
    if (mInputPosition >= int(mExpected.size()) || n != mExpected[size_t(mInputPosition)]) {
        mInputPosition = 0;
        mPlaybackPosition = 0;
        mDarkStone = 0;
        mPlaying = true;
        return false;
    }
    mInputPosition = std::min(mInputPosition + 1, int(mSteps.size()));
    if (mInputPosition == int(mSteps.size())) mInputComplete = true;
    return true;
}

void CrystalPattern::StartPlayback() {
    mPlaybackPosition = 0;
    mDarkStone = 0;
    mPlaying = true;
}

bool CrystalPattern::MayPlay(uint32_t ms, PatternLights& lights) {
    if (!mPlaying || mHold) return false;
    // The circle of lights ends on the round's first stone: the wait counts
    // only frames drawn with every flash out, or on slow frames its last
    // flash would read as the first note.
    for (int n = 1; n <= kCrystals; ++n)
        if (lights.IsFlashing(n)) return false;
    if (mIdleTimer < uint32_t(std::max(mIdleTimerMax, 0))) {
        mIdleTimer += ms;
        return false;
    }
    return true;
}

bool HornPattern::MayPlay(uint32_t ms, PatternLights& lights) {
    if (!mPlaying || lights.IsFlashing(1)) return false;
    if (mIdleTimer < uint32_t(std::max(mIdleTimerMax, 0)) || mHold) {
        mIdleTimer += ms;
        return false;
    }
    // Its time is up, but the song begins only once the frame before has
    // drawn the circle's last flash out: on slow frames its last flashes
    // would be drawn with the first note and read as it.
    for (int n = 1; n <= kCrystals; ++n)
        if (lights.IsFlashing(n)) return false;
    return true;
}

void CrystalPattern::UpdatePlayback(uint32_t ms, PatternLights& lights) {
    if (mSteps.empty()) {
        // Nothing to show or to repeat: the round is passed over.
        mPlaying = false;
        mInputComplete = true;
        return;
    }
    if (!MayPlay(ms, lights)) return;
    if (mDarkStone != 0) {
        // The dark is counted once the stone has faded right out: its frames
        // as well as its time, as one long frame would otherwise take it all.
        if (!lights.IsDark(mDarkStone)) return;
        if (mDarkFrames > 0) mDarkTime += ms;
        const uint32_t least = uint32_t(std::max(mSequenceTimerMax, 0)) / 2;
        if (mDarkFrames < kDarkFrames || mDarkTime < least) {
            ++mDarkFrames;
            return;
        }
        // Lit again from this update on: the time it took was the dark's,
        // not the step's.
        lights.LightForPlayback(mDarkStone, true);
        mLitAfterMs = ms;
        mDarkStone = 0;
        return;
    }
    const int stone = mSteps[size_t(mPlaybackPosition)];
    if (!lights.IsLit(stone)) {
        // Its time counts from the frame that first draws it: this update's
        // went by before, and a long frame would take the step with it.
        lights.LightForPlayback(stone, true);
        mLitAfterMs = ms;
        return;
    }
    // A stall that the screen spent on the stone just lit, still dark,
    // would take its whole step: before it is drawn lit, its time runs only
    // as long as its glow takes to rise or as the frame before it was lit.
    if (lights.IsRisen(stone))
        mShowTimer += ms;
    else
        mShowTimer =
            std::min(mShowTimer + ms, std::max(mShowTimer, std::max(lights.RiseTime(stone), mLitAfterMs)));
    if (mShowTimer <= uint32_t(std::max(mSequenceTimerMax, 0))) return;
    // Its time is up, but a long frame may have taken all of it before the
    // glow came up: it goes out only once a frame has drawn it lit.
    if (!lights.IsShown(stone)) return;
    mShowTimer = 0;
    lights.LightForPlayback(stone, false);
    ++mPlaybackPosition;
    if (mPlaybackPosition >= int(mSteps.size())) {
        mIdleTimer = 0;
        mPlaying = false;
        return;
    }
    const int next = mSteps[size_t(mPlaybackPosition)];
    // The same stone again: lit at once it would stay lit and show one
    // step where the player must enter two, so it goes dark first.
    if (next == stone) {
        mDarkStone = stone;
        mDarkFrames = 0;
        mDarkTime = 0;
        return;
    }
    if (!lights.IsLit(next)) lights.LightForPlayback(next, true);
    mLitAfterMs = ms;
}

void CrystalPattern::Reset(PatternLights& lights) {
    lights.AllOff();
    mPlaybackPosition = 0;
    mIdleTimer = 0;
    mShowTimer = 0;
    mDarkStone = 0;
    mInputPosition = 0;
    mPlaying = false;
}

str CrystalPattern::BeamEventName() const {
    if (mSteps.size() < 2) return str();
    const int a = std::min(mSteps[mSteps.size() - 2], mSteps.back());
    const int b = std::max(mSteps[mSteps.size() - 2], mSteps.back());
    if (a == 1 && b == 3) return "puzzlegreen";
    if (a == 1 && b == 4) return "puzzlered";
    if (a == 2 && b == 4) return "puzzlewhite";
    if (a == 2 && b == 5) return "puzzleyellow";
    if (a == 3 && b == 5) return "puzzleblue";
    return str();
}

}  // namespace velmora
