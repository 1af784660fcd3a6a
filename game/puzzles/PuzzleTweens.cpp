/*
 * Thin helpers that build alpha steps and hand them, with their callbacks, to the shared transform
 * manager. StartTween opens a sequence and returns its id, and AppendTween uses that id to add
 * what follows. Both take over the step and the callback even when nothing can run, so a caller
 * must not use or delete either one afterwards.
 */
#include "game/puzzles/PuzzleTweens.h"

#include "lib/frame/KeptPress.h"

namespace velmora {

using zvlib::TransformManager;

zvlib::TM_Step* AlphaStep(uint32_t duration, float end, float start, int easing, uint32_t delay) {
    auto* step = new zvlib::TM_Step();
    step->Add(new zvlib::TM_Alpha(duration, delay, end, start, easing));
    return step;
}

zvlib::TM_Step* DrawnAtEnd(zvlib::TM_Step* step) {
    if (step) step->holdEnd = true;
    return step;
}

int StartTween(zvlib::TM_Transform* target, zvlib::TM_Step* step, zvlib::TM_CallBack* done) {
    TransformManager* manager = TransformManager::Instance();
    if (!manager || !target) {
        delete step;
        delete done;
        return 0;
    }
    // Only a step whose startTime is still 0 is moved, so a start time the caller has set is kept.
    if (zvlib::PressAnswer::Active() && step && step->startTime == 0) zvlib::FromTheFrameShown(step);
    return manager->Add(target, step, nullptr, done);
}

void AppendTween(int sequence, zvlib::TM_Step* step, zvlib::TM_CallBack* done) {
    TransformManager* manager = TransformManager::Instance();
    // Sequence 0 is what StartTween returns when nothing runs, so the later steps of such a chain
    // are freed here.
    if (!manager || sequence == 0) {
        delete step;
        delete done;
        return;
    }
    manager->AppendStep(sequence, step, done);
}

void StopTweens(zvlib::TM_Transform* target) {
    if (TransformManager* manager = TransformManager::Instance()) manager->RemoveTarget(target);
}

bool HasTweens(const zvlib::TM_Transform* target) {
    TransformManager* manager = TransformManager::Instance();
    return manager && manager->GetSequenceCount(target) > 0;
}

void PauseTweens(zvlib::TM_Transform* target) {
    if (TransformManager* manager = TransformManager::Instance()) manager->Pause(target);
}

void ResumeTweens(zvlib::TM_Transform* target) {
    if (TransformManager* manager = TransformManager::Instance()) manager->Resume(target);
}

}  // namespace velmora
