#pragma once

#include <cstdint>

namespace velmora {

// The lights that run round the five stones of a pattern puzzle before a
// round is shown (at the start, and again after a wrong click): one stone
// flashes every timeBetweenFlashes ms, going round from the start stone
// until it has passed the start numberOfRounds times. A plain rule set: the
// scene flashes the stone it is told and holds its pattern while the circle
// runs.
class CircleOfLights {
public:
    static constexpr int kStones = 5;
    enum Step { kNothing, kFlash, kFinished };

    void Configure(int timeBetweenFlashes, int numberOfRounds) {
        mBetween = timeBetweenFlashes;
        mRounds = numberOfRounds;
    }
    // The start stone (index 0..4, anything else taken as 0); the position
    // goes there too when moveTo is set.
    void SetStart(int index, bool moveTo);
    // The circle runs from where it stands. Its time counts from the frame
    // that first draws the stone flashed as it starts: the first Advance
    // after Start, made for that frame, counts nothing.
    void Start() {
        mRunning = true;
        mStarting = true;
    }
    // Advances by ms. kFlash: the stone at Position() is to flash;
    // kFinished: the circle has gone round, stopped and stands at the start
    // again.
    Step Advance(uint32_t ms);

    bool IsRunning() const { return mRunning; }
    int Position() const { return mPosition; }
    int StartIndex() const { return mStart; }
    int Count() const { return mCount; }

private:
    bool mRunning = false;
    bool mStarting = false;
    int mPosition = 0;
    int mStart = 0;
    uint32_t mTimer = 0;
    int mBetween = 0;
    int mRounds = 0;
    int mCount = 0;
};

}  // namespace velmora
