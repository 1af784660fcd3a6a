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

bool TransformManager::UpdateSequence(Sequence& sequence, uint32_t now) {
    if (sequence.steps.empty()) return false;
    if (sequence.paused) return true;
    if (sequence.steps[sequence.currentStep]->Update(now)) return true;
    ++sequence.currentStep;
    if (sequence.currentStep < sequence.steps.size()) return true;
    if (sequence.callback) {
        // Copied first: the callback may delete its own record.
        const TM_CallBack callback = *sequence.callback;
        callback.function(callback.owner, sequence.target, sequence.id);
        // A sequence the callback removed is read no more.
        if (sequence.removed) return false;
        if (sequence.currentStep < sequence.steps.size()) return true;
    }
    if (!sequence.loop) return false;
    for (auto& step : sequence.steps) step->Reset();
    sequence.currentStep = 0;
    return true;
}

void TransformManager::Update() {
    if (mAllPaused || mTargets.empty()) {
        SetUpdaterPaused(true);
        return;
    }
    // A callback that runs the update again gets nothing.
    if (mUpdating) return;
    mUpdating = true;
    const uint32_t now = Now();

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
        if (entry->order == -1) break;  // added during this update
        const int i = entry->order;
        bool moved = false;  // this entry has gone; go on with the one at t

        size_t s = 0;
        while (s < entry->sequences.size()) {
            Sequence* sequence = entry->sequences[s].get();
            if (sequence->order == -1) break;
            const int j = sequence->order;
            const bool alive = UpdateSequence(*sequence, now);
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
            if (!alive)
                entry->sequences.erase(entry->sequences.begin() + ptrdiff_t(s));
            else
                ++s;
        }
        if (endFrame) break;
        if (moved) continue;
        if (!entry->sequences.empty()) {
            ++t;
            continue;
        }
        if (entry->callback) {
            const TM_CallBack callback = *entry->callback;
            callback.function(callback.owner, entry->target, 0);
            if (mTargetsChanged) {
                t = FirstTargetFrom(i);
                if (t >= mTargets.size() || mTargets[t]->order != i)
                    break;  // the callback removed this target
                mTargetsChanged = false;
                mSequencesChanged = false;
                entry = mTargets[t].get();
            }
            if (!entry->sequences.empty()) continue;  // new sequences start next frame
        }
        mTargets.erase(mTargets.begin() + ptrdiff_t(t));
    }

    mUpdating = false;
    mDeadSequences.clear();
    mDeadTargets.clear();
}

}  // namespace zvlib
