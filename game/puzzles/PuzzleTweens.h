#pragma once

#include <cstdint>

#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"

namespace velmora {

// The few tween shapes the puzzle scenes use, over the library's transform
// manager. Without a manager nothing runs and the step and callback are
// dropped.

// A step of one alpha tween.
zvlib::TM_Step* AlphaStep(uint32_t duration, float end, float start = zvlib::kCurrentValue, int easing = 3,
                          uint32_t delay = 0);

// The step's end is drawn however long the frame (a light at the top or
// the bottom of its turn), and what follows it begins with the next frame:
// a flash whose rise and fall both fit in one frame is not lost. Returns
// step.
zvlib::TM_Step* DrawnAtEnd(zvlib::TM_Step* step);

// A new sequence of the step on the target; its callback (may be null) runs
// when the sequence has ended. Started while a press is answered (the
// library's PressAnswer), it counts from the frame on the screen. The
// sequence id, 0 when nothing runs.
int StartTween(zvlib::TM_Transform* target, zvlib::TM_Step* step, zvlib::TM_CallBack* done = nullptr);
// A further step of the sequence; the callback (may be null) replaces the
// sequence's.
void AppendTween(int sequence, zvlib::TM_Step* step, zvlib::TM_CallBack* done = nullptr);
void StopTweens(zvlib::TM_Transform* target);
// Whether a sequence still runs (or waits, paused) on the target.
bool HasTweens(const zvlib::TM_Transform* target);
void PauseTweens(zvlib::TM_Transform* target);
void ResumeTweens(zvlib::TM_Transform* target);

}  // namespace velmora
