#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "lib/adventure/GameplayCallback.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;

class AnimatedBitmap;

// One named animation of the level's "animations" list: a frame animation
// plus any of six motion tracks (move, rotate, flicker alpha, fade, path,
// scale) that it starts on a layer's AnimatedBitmap, with the sounds to
// start and stop and the animations to chain (which the play window reads).
// Each normal start counts the tracks it started and fires its callback
// once, when the last of them has ended; a start with no counted track
// answers at the tween manager's next update. Held by the play window;
// main thread only.
class GameplayAnimation {
public:
    enum State : int32_t { kIdle = 1, kRunning = 2 };

    // The completion counter of one start.
    struct animCallbacks {
        animCallbacks(const GameplayCallback* cb, std::vector<std::shared_ptr<animCallbacks>>* list,
                      int32_t* state);
        animCallbacks(const animCallbacks&) = delete;
        animCallbacks& operator=(const animCallbacks&) = delete;

        // One record per track started under this counter; the bitmap calls
        // each once.
        std::vector<std::unique_ptr<TM_CallBack>> trackCallbacks;
        int32_t finishedCount = 0;
        // A track of this start was stopped or replaced before its end.
        bool cut = false;
        const GameplayCallback* callback = nullptr;
        std::vector<std::shared_ptr<animCallbacks>>* siblings;
        int32_t* animationState;
        // The picture of the start this counter serves (compared, never
        // dereferenced): another start there replaces it.
        const AnimatedBitmap* bitmap = nullptr;
        // The tween target through which a start without tracks is answered.
        VO50::TDrawSpec answerSpec;
        TM_Transform2D answerTarget{&answerSpec};
        // That answer is still to come.
        bool answerPending = false;
    };

    GameplayAnimation(const VO50::TLuaTable& table, uint8_t index);
    ~GameplayAnimation();
    GameplayAnimation(const GameplayAnimation&) = delete;
    GameplayAnimation& operator=(const GameplayAnimation&) = delete;

    // Starts the animation on the bitmap. Immediate: its end state at once
    // (a restored or skipped state), nothing reported. Otherwise the frames
    // and tracks run and the callback (may be null) fires once, when all of
    // them have ended; it is given AnimatedBitmap::kTrackStopped when one of
    // them was cut short (stopped, or replaced by another start), so that
    // the start never ran to its end.
    void Start(const GameplayCallback* callback, bool immediate,
               const std::shared_ptr<AnimatedBitmap>& bitmap);

    // The longest a normal start on bitmap can take to report (its tracks'
    // delays and durations, its frames played once), in ms; a sum, so never
    // less. Each time read as the bitmap reads it, so no value overflows.
    int64_t GetMostMs(AnimatedBitmap* bitmap) const;

    const std::vector<str>& GetActivateSounds() const { return mActivateSounds; }
    const std::vector<str>& GetDeactivateSounds() const { return mDeactivateSounds; }
    const str& GetName() const { return mName; }
    const str& GetLayer() const { return mLayer; }
    uint8_t GetIndex() const { return mIndex; }
    uint32_t GetInitialFrame() const { return mInitialFrame; }
    uint32_t GetFrameSpeed() const { return mFrameSpeed; }
    bool GetCrossfade() const { return mCrossfade; }
    const str& GetAnimation() const { return mAnimation; }
    bool GetClearPrevious() const { return mClearPrevious; }
    bool IsStarted() const { return mStarted; }
    bool GetWaitForCallback() const { return mWaitForCallback; }
    int32_t GetState() const { return mState; }
    const std::vector<str>& GetNextAnimations() const { return mNextAnimations; }
    const std::vector<std::shared_ptr<animCallbacks>>& GetCompletionRecords() const {
        return mCompletionRecords;
    }

private:
    animCallbacks& ChooseCounter(const GameplayCallback* callback);
    static TM_CallBack* MakeTrackCallback(animCallbacks& counter);
    static void TrackFinished(void* counter, TM_Transform* target, int value);
    static void AnswerArrived(void* counter, TM_Transform* target, int value);
    // Answers at once the starts without tracks on bitmap whose answer is
    // still to come: the start made there now replaces them. A start on
    // another picture is left to its own answer.
    void AnswerPendingStarts(const AnimatedBitmap* bitmap);

    std::vector<str> mActivateSounds;
    std::vector<str> mDeactivateSounds;
    str mName;
    str mLayer;
    uint8_t mIndex;
    uint32_t mInitialFrame = 0;
    uint32_t mFrameSpeed = 0;
    bool mCrossfade = false;
    str mAnimation;
    bool mClearPrevious = false;
    bool mStarted = false;
    bool mWaitForCallback = false;
    int32_t mState = kIdle;
    std::unique_ptr<VO50::TLuaTable> mMove, mRotate, mAlpha, mFade, mPath, mScale;
    std::vector<str> mNextAnimations;
    std::vector<std::shared_ptr<animCallbacks>> mCompletionRecords;
};

}  // namespace zvlib
