#include "lib/frame/TransformManager.h"

#include <algorithm>

#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/WindowManager.h"

namespace zvlib {

namespace {

// Ids are never reused while the program runs, whichever manager made them.
int gSequenceCounter = 0;

void MarkRemoved(TransformManager::Target& target) {
    target.removed = true;
    for (auto& sequence : target.sequences) sequence->removed = true;
}

}  // namespace

TransformManager::TransformManager() {
    Register(this);
}

TransformManager::~TransformManager() {
    Clear();
    mDeadSequences.clear();
    mDeadTargets.clear();
}

uint32_t TransformManager::Now() const {
    DeltaTime* clock = DeltaTime::Instance();
    return clock ? clock->lastTime : 0u;
}

void TransformManager::SetUpdaterPaused(bool paused) {
    if (WindowManager* heartbeat = WindowManager::Instance()) heartbeat->SetUpdaterPaused(this, paused);
}

size_t TransformManager::FindTarget(const TM_Transform* target) const {
    for (size_t i = 0; i < mTargets.size(); ++i)
        if (mTargets[i]->target == target) return i;
    return mTargets.size();
}

size_t TransformManager::FirstTargetFrom(int order) const {
    for (size_t i = 0; i < mTargets.size(); ++i)
        if (mTargets[i]->order >= order) return i;
    return mTargets.size();
}

size_t TransformManager::FirstSequenceFrom(const Target& target, int order) {
    for (size_t i = 0; i < target.sequences.size(); ++i)
        if (target.sequences[i]->order >= order) return i;
    return target.sequences.size();
}

size_t TransformManager::GetSequenceCount(const TM_Transform* target) const {
    const size_t at = FindTarget(target);
    return at < mTargets.size() ? mTargets[at]->sequences.size() : 0;
}

void TransformManager::Discard(std::unique_ptr<Target> target) {
    MarkRemoved(*target);
    if (mUpdating) mDeadTargets.push_back(std::move(target));
}

void TransformManager::Discard(std::unique_ptr<Sequence> sequence) {
    sequence->removed = true;
    if (mUpdating) mDeadSequences.push_back(std::move(sequence));
}

int TransformManager::Add(TM_Transform* target, TM_Step* step, TM_CallBack* targetCallback,
                          TM_CallBack* sequenceCallback) {
    std::unique_ptr<TM_Step> ownedStep(step);
    std::unique_ptr<TM_CallBack> ownedTargetCallback(targetCallback);
    std::unique_ptr<TM_CallBack> ownedSequenceCallback(sequenceCallback);
    if (!target) {
        ReportError("invalid param", "transformmanager", 0, false);
        return 0;
    }
    auto sequence = std::make_unique<Sequence>();
    sequence->id = ++gSequenceCounter;
    sequence->target = target;
    sequence->callback = std::move(ownedSequenceCallback);
    if (ownedStep) {
        ownedStep->Start(target);
        // Added by a callback: it counts from the end that called it, and
        // is brought up to the clock in this frame when that end is past.
        // One that begins now waits for the next frame, as any new tween.
        if (mChaining) {
            ownedStep->BeginAt(mChainTime);
            if (mChainTime != Now())
                mChainedAdded = true;
            else
                sequence->frameUpdated = mFrames;
        }
        sequence->steps.push_back(std::move(ownedStep));
    }
    const int id = sequence->id;

    const size_t at = FindTarget(target);
    if (at < mTargets.size()) {
        Target& entry = *mTargets[at];
        entry.sequences.push_back(std::move(sequence));
        mSequencesChanged = true;
        if (ownedTargetCallback) entry.callback = std::move(ownedTargetCallback);
        return id;
    }
    auto entry = std::make_unique<Target>();
    entry->target = target;
    entry->callback = std::move(ownedTargetCallback);
    entry->sequences.push_back(std::move(sequence));
    mTargets.push_back(std::move(entry));
    mTargetsChanged = true;
    if (!mAllPaused && mTargets.size() == 1) SetUpdaterPaused(false);
    return id;
}

int TransformManager::AppendStep(int sequenceId, TM_Step* step, TM_CallBack* sequenceCallback) {
    std::unique_ptr<TM_Step> ownedStep(step);
    std::unique_ptr<TM_CallBack> ownedCallback(sequenceCallback);
    for (auto& entry : mTargets)
        for (auto& sequence : entry->sequences) {
            if (sequence->id != sequenceId) continue;
            if (ownedStep) {
                ownedStep->Start(sequence->target);
                // The step a callback appends to a sequence that has run all
                // of its steps comes next at once: it counts from that end.
                if (mChaining && sequence->currentStep == sequence->steps.size())
                    ownedStep->BeginAt(mChainTime);
                sequence->steps.push_back(std::move(ownedStep));
            }
            if (ownedCallback) sequence->callback = std::move(ownedCallback);
            return sequenceId;
        }
    // The step is not taken: it goes with the refusal instead of leaking.
    ReportError("invalid param", "transformmanager", 49, false);
    return 0;
}

void TransformManager::RemoveTarget(TM_Transform* target) {
    const size_t at = FindTarget(target);
    if (at >= mTargets.size()) return;
    std::unique_ptr<Target> entry = std::move(mTargets[at]);
    mTargets.erase(mTargets.begin() + ptrdiff_t(at));
    Discard(std::move(entry));
    mTargetsChanged = true;
    if (mTargets.empty()) SetUpdaterPaused(true);
}

void TransformManager::RemoveSequence(int sequenceId) {
    for (size_t t = 0; t < mTargets.size(); ++t) {
        Target& entry = *mTargets[t];
        for (size_t s = 0; s < entry.sequences.size(); ++s) {
            if (entry.sequences[s]->id != sequenceId) continue;
            std::unique_ptr<Sequence> sequence = std::move(entry.sequences[s]);
            entry.sequences.erase(entry.sequences.begin() + ptrdiff_t(s));
            Discard(std::move(sequence));
            if (!entry.sequences.empty()) {
                mSequencesChanged = true;
                return;
            }
            // The target's callback does not run for a removal.
            std::unique_ptr<Target> gone = std::move(mTargets[t]);
            mTargets.erase(mTargets.begin() + ptrdiff_t(t));
            Discard(std::move(gone));
            mTargetsChanged = true;
            if (mTargets.empty()) SetUpdaterPaused(true);
            return;
        }
    }
}

void TransformManager::SetLoop(int sequenceId) {
    for (auto& entry : mTargets)
        for (auto& sequence : entry->sequences)
            if (sequence->id == sequenceId) {
                sequence->loop = true;
                return;
            }
}

void TransformManager::SetTargetLoop(TM_Transform* target) {
    const size_t at = FindTarget(target);
    if (at >= mTargets.size()) return;
    for (auto& sequence : mTargets[at]->sequences) sequence->loop = true;
}

void TransformManager::PauseSequence(Sequence& sequence, uint32_t now) {
    if (sequence.paused) return;
    sequence.paused = true;
    if (sequence.currentStep < sequence.steps.size()) {
        TM_Step& step = *sequence.steps[sequence.currentStep];
        if (step.startTime != 0) step.pauseTime = now;
    }
}

void TransformManager::ResumeSequence(Sequence& sequence, uint32_t now) {
    if (!sequence.paused) return;
    sequence.paused = false;
    if (sequence.currentStep < sequence.steps.size()) {
        TM_Step& step = *sequence.steps[sequence.currentStep];
        if (step.startTime != 0) step.startTime += now - step.pauseTime;
    }
}

void TransformManager::Pause(TM_Transform* target) {
    const size_t at = FindTarget(target);
    if (at >= mTargets.size()) return;
    const uint32_t now = Now();
    for (auto& sequence : mTargets[at]->sequences) PauseSequence(*sequence, now);
}

void TransformManager::Resume(TM_Transform* target) {
    const size_t at = FindTarget(target);
    if (at >= mTargets.size()) return;
    const uint32_t now = Now();
    for (auto& sequence : mTargets[at]->sequences) ResumeSequence(*sequence, now);
}

void TransformManager::PauseAll() {
    if (mAllPaused) return;
    mAllPaused = true;
    SetUpdaterPaused(true);
    const uint32_t now = Now();
    for (auto& entry : mTargets)
        for (auto& sequence : entry->sequences) PauseSequence(*sequence, now);
}

void TransformManager::ResumeAll() {
    if (!mAllPaused) return;
    mAllPaused = false;
    const uint32_t now = Now();
    for (auto& entry : mTargets)
        for (auto& sequence : entry->sequences) ResumeSequence(*sequence, now);
    if (!mTargets.empty()) SetUpdaterPaused(false);
}

void TransformManager::Clear() {
    std::vector<std::unique_ptr<Target>> targets;
    targets.swap(mTargets);
    for (auto& entry : targets) Discard(std::move(entry));
    SetUpdaterPaused(true);
    mTargetsChanged = true;
}

uint32_t TransformManager::EndOf(const TM_Step& step, uint32_t now) {
    const uint32_t length = step.Length();
    // A step of no length is a frame's step: it ends with the frame that ran
    // it; so does one whose end is to be drawn.
    if (length == 0 || step.holdEnd) return now;
    return now - step.startTime >= length ? step.startTime + length : now;
}

bool TransformManager::UpdateSequence(Sequence& sequence, uint32_t now) {
    sequence.frameUpdated = mFrames;
    sequence.ended = now;
    if (sequence.steps.empty()) return false;
    // Counted in time, not in frames: a step begins where the one before it
    // ended, and every step whose time has come runs in this frame, so a
    // sequence takes the time its steps give it however long the frames.
    for (;;) {
        if (sequence.paused) return true;
        TM_Step& step = *sequence.steps[sequence.currentStep];
        if (step.Update(now)) return true;
        const uint32_t ended = EndOf(step, now);
        sequence.ended = ended;
        ++sequence.currentStep;
        if (sequence.currentStep < sequence.steps.size()) {
            sequence.steps[sequence.currentStep]->BeginAt(ended);
            // One that begins now has its first update in the next frame.
            if (ended == now) return true;
            continue;
        }
        if (sequence.callback) {
            // Copied first: the callback may delete its own record.
            const TM_CallBack callback = *sequence.callback;
            {
                const ChainedFrom chained(*this, ended);
                callback.function(callback.owner, sequence.target, sequence.id);
            }
            // A sequence the callback removed is read no more.
            if (sequence.removed) return false;
            // Steps it appended go on from the same end (AppendStep).
            if (sequence.currentStep < sequence.steps.size()) {
                if (ended == now) return true;
                continue;
            }
        }
        if (!sequence.loop) return false;
        // A loop starts its next pass at the next frame.
        for (auto& each : sequence.steps) each->Reset();
        sequence.currentStep = 0;
        return true;
    }
}

void TransformManager::Update() {
    if (mAllPaused || mTargets.empty()) {
        SetUpdaterPaused(true);
        return;
    }
    // A callback that runs the update again gets nothing.
    if (mUpdating) return;
    mUpdating = true;
    ++mFrames;
    const uint32_t now = Now();
    // What the callbacks add counts from the end that called them (Add) and
    // is brought up to now in this frame, in a few more rounds at most: a
    // chain of tweens linked by callbacks does not wait a frame at each link.
    for (int round = 0; round < kChainRounds; ++round) {
        mChainedAdded = false;
        // A round that a callback ended early ends the frame's update.
        if (!UpdateRound(now) || !mChainedAdded || mAllPaused || mTargets.empty()) break;
    }
    mUpdating = false;
    mDeadSequences.clear();
    mDeadTargets.clear();
}

bool TransformManager::UpdateRound(uint32_t now) {
    for (size_t i = 0; i < mTargets.size(); ++i) {
        mTargets[i]->order = int(i);
        for (size_t j = 0; j < mTargets[i]->sequences.size(); ++j) mTargets[i]->sequences[j]->order = int(j);
    }
    mTargetsChanged = false;
    mSequencesChanged = false;

    size_t t = 0;
    bool endFrame = false;
    while (!endFrame && t < mTargets.size()) {
        Target* entry = mTargets[t].get();
        if (entry->order == -1) break;  // added during this round
        const int i = entry->order;
        bool moved = false;  // this entry has gone; go on with the one at t

        size_t s = 0;
        while (s < entry->sequences.size()) {
            Sequence* sequence = entry->sequences[s].get();
            if (sequence->order == -1) break;
            const int j = sequence->order;
            // A later round updates only what the one before it added.
            const bool alive = sequence->frameUpdated == mFrames || UpdateSequence(*sequence, now);
            if (mTargetsChanged) {
                t = FirstTargetFrom(i);
                mTargetsChanged = false;
                mSequencesChanged = false;
                if (t >= mTargets.size()) {
                    endFrame = true;
                    break;
                }
                if (mTargets[t]->order != i) {
                    moved = true;
                    break;
                }
                entry = mTargets[t].get();
                s = FirstSequenceFrom(*entry, j);
            } else if (mSequencesChanged) {
                s = FirstSequenceFrom(*entry, j);
                mSequencesChanged = false;
            }
            if (s >= entry->sequences.size()) break;
            if (entry->sequences[s]->order != j) continue;  // this sequence has gone
            if (!alive) {
                entry->ended = std::max(entry->ended, sequence->ended);
                entry->sequences.erase(entry->sequences.begin() + ptrdiff_t(s));
            } else {
                ++s;
            }
        }
        if (endFrame) return false;
        if (moved) continue;
        if (!entry->sequences.empty()) {
            ++t;
            continue;
        }
        if (entry->callback) {
            const TM_CallBack callback = *entry->callback;
            {
                const ChainedFrom chained(*this, entry->ended != 0 ? entry->ended : now);
                callback.function(callback.owner, entry->target, 0);
            }
            if (mTargetsChanged) {
                t = FirstTargetFrom(i);
                if (t >= mTargets.size() || mTargets[t]->order != i)
                    return false;  // the callback removed this target
                mTargetsChanged = false;
                mSequencesChanged = false;
                entry = mTargets[t].get();
            }
            if (!entry->sequences.empty()) continue;  // new sequences: the next round or frame
        }
        mTargets.erase(mTargets.begin() + ptrdiff_t(t));
    }
    return true;
}

}  // namespace zvlib
