#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lib/frame/Singleton.h"
#include "lib/frame/TM_Instruction.h"

namespace zvlib {

class TM_Transform;

// A completion callback: function (owner, target, sequence id). A target's
// callback gets 0 for the id. Handed to the manager by pointer; the manager
// owns it from then on.
struct TM_CallBack {
    void* owner;
    void (*function)(void* owner, TM_Transform* target, int sequenceId);
};

// Runs every tween of the program: sequences of steps on targets, advanced
// once per heartbeat to the DeltaTime clock (lastTime, the same value for
// every sequence in one frame). Sequence ids start at 1 and are never
// handed out twice. When a sequence's last step ends its callback runs, then
// (same frame) the target's callback when that was the target's last
// sequence. Callbacks run inside Update and may call any operation here:
// a target or sequence they remove is never touched again.
//
// Time, not frames: a step begins where the step before it ended, and what
// a callback adds (or appends to its own sequence) begins where the
// sequence or target that called it ended; what begins before the clock is
// brought up to it in the same frame. So a chain of tweens takes the time
// its steps give it, however long the frames are. A step of no length is a
// frame's step (it ends with the frame that runs it, and what follows it
// begins with the next frame), and so is a step marked holdEnd, whose end
// is drawn however long the frame; a loop starts its next pass at the next
// frame, and a tween added outside a callback begins at its first update.
//
// The manager's heartbeat updater is on exactly while it has targets and is
// not paused as a whole. Main thread only.
class TransformManager : public Singleton<TransformManager> {
public:
    TransformManager();
    ~TransformManager() override;

    // A new sequence of the step on the target; either callback may be
    // null (a null target callback keeps the target's old one). Takes the
    // step and the callbacks. 0 (reported, step deleted) for a null target.
    int Add(TM_Transform* target, TM_Step* step, TM_CallBack* targetCallback = nullptr,
            TM_CallBack* sequenceCallback = nullptr);
    // Appends the step to a sequence; a callback replaces the sequence's.
    // The id, or 0 for an id no sequence has ("invalid param" is reported
    // and the step deleted). Takes the step and the callback either way.
    int AppendStep(int sequenceId, TM_Step* step, TM_CallBack* sequenceCallback = nullptr);

    // Delete without running any callback; unknown targets and ids do nothing.
    void RemoveTarget(TM_Transform* target);
    void RemoveSequence(int sequenceId);
    void SetLoop(int sequenceId);
    void SetTargetLoop(TM_Transform* target);
    // The running step's elapsed time does not advance while paused.
    void Pause(TM_Transform* target);
    void Resume(TM_Transform* target);
    void PauseAll();
    void ResumeAll();
    void Clear();

    void Update() override;

    bool IsAllPaused() const { return mAllPaused; }
    size_t GetTargetCount() const { return mTargets.size(); }
    // Sequences of the target, 0 without an entry.
    size_t GetSequenceCount(const TM_Transform* target) const;

    struct Sequence {
        int id = 0;
        int order = -1;
        TM_Transform* target = nullptr;
        std::unique_ptr<TM_CallBack> callback;
        std::vector<std::unique_ptr<TM_Step>> steps;
        uint32_t currentStep = 0;
        bool loop = false;
        bool paused = false;
        bool removed = false;       // removed during an update; freed when it ends
        uint32_t frameUpdated = 0;  // the manager's update that last advanced it
        uint32_t ended = 0;         // clock value at which its last step ended
    };
    struct Target {
        TM_Transform* target = nullptr;
        std::unique_ptr<TM_CallBack> callback;
        std::vector<std::unique_ptr<Sequence>> sequences;
        int order = -1;
        bool removed = false;
        uint32_t ended = 0;  // the latest end of its sequences
    };

private:
    // Callbacks run inside one: what they add counts from time at.
    class ChainedFrom {
    public:
        ChainedFrom(TransformManager& manager, uint32_t at)
            : mManager(manager), mWas(manager.mChaining), mWasAt(manager.mChainTime) {
            manager.mChaining = true;
            manager.mChainTime = at;
        }
        ~ChainedFrom() {
            mManager.mChaining = mWas;
            mManager.mChainTime = mWasAt;
        }
        ChainedFrom(const ChainedFrom&) = delete;
        ChainedFrom& operator=(const ChainedFrom&) = delete;

    private:
        TransformManager& mManager;
        bool mWas;
        uint32_t mWasAt;
    };
    // Rounds of one update that bring what callbacks added up to the clock.
    static constexpr int kChainRounds = 16;

    // True while the sequence is alive.
    bool UpdateSequence(Sequence& sequence, uint32_t now);
    // False when a callback ended the frame's update early.
    bool UpdateRound(uint32_t now);
    // When the step, run up to now, ended by its own length.
    static uint32_t EndOf(const TM_Step& step, uint32_t now);
    void PauseSequence(Sequence& sequence, uint32_t now);
    void ResumeSequence(Sequence& sequence, uint32_t now);
    void SetUpdaterPaused(bool paused);
    size_t FindTarget(const TM_Transform* target) const;
    // Index of the first entry (of the list) whose order is at least order.
    size_t FirstTargetFrom(int order) const;
    static size_t FirstSequenceFrom(const Target& target, int order);
    // Deletes at once, or at the end of the running update.
    void Discard(std::unique_ptr<Target> target);
    void Discard(std::unique_ptr<Sequence> sequence);
    uint32_t Now() const;

    std::vector<std::unique_ptr<Target>> mTargets;
    bool mTargetsChanged = false;
    bool mSequencesChanged = false;
    bool mAllPaused = false;
    bool mUpdating = false;
    uint32_t mFrames = 0;  // updates so far
    // Set while a callback runs inside the update.
    bool mChaining = false;
    uint32_t mChainTime = 0;
    bool mChainedAdded = false;
    // What callbacks removed during the update: freed when it ends, so the
    // update can still see that they are gone.
    std::vector<std::unique_ptr<Target>> mDeadTargets;
    std::vector<std::unique_ptr<Sequence>> mDeadSequences;
};

}  // namespace zvlib
