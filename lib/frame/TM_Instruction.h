#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TVec.h"

namespace zvlib {

using VO50::TColor;
using VO50::TVec2;
using VO50::TVec3;

class TM_Transform;

// A start value of kCurrentValue (in every component) means "the target's
// value when the step is added".
constexpr float kCurrentValue = 1e8f;

// Easing kinds: 0 linear, 1 slow start, 2 slow end, 3 (and any other
// value) slow start and end.
float EaseProgress(int easing, float t);

// One property of a target changing over time: from start to end, after a
// delay from the step's start, along an easing curve. Absolute: the
// property is start + delta x progress. Relative: each update adds the
// change of progress x delta to the property's current value, so several
// relative tweens on one property add up. The end value is always written
// exactly at the end. Owned by its step.
class TM_Instruction {
public:
    TM_Instruction(uint32_t duration, uint32_t delay, int easing, bool absolute);
    virtual ~TM_Instruction() = default;
    TM_Instruction(const TM_Instruction&) = delete;
    TM_Instruction& operator=(const TM_Instruction&) = delete;

    // Stores the target, reads current-value starts from it, then Prepare.
    virtual void Start(TM_Transform* target);
    // delta = end - start; progress 0.
    virtual void Prepare() { progress = 0.0f; }
    // elapsed: ms since the step began. Writes the property; true while
    // the change is under way, false once the end value is written.
    virtual bool Update(uint32_t elapsed) = 0;

    // Stores and returns the eased progress at elapsed.
    float UpdateProgress(uint32_t elapsed);

    TM_Transform* target = nullptr;
    bool absolute;
    uint32_t duration;
    uint32_t delay;
    uint32_t endTime;
    float progress = 0.0f;
    int easing;
};

// Alpha, always absolute.
class TM_Alpha : public TM_Instruction {
public:
    TM_Alpha(uint32_t duration, uint32_t delay, float endAlpha, float startAlpha = kCurrentValue,
             int easing = 3);
    void Start(TM_Transform* target) override;
    void Prepare() override;
    bool Update(uint32_t elapsed) override;

    float start, end, delta = 0.0f;
};

// The operations a vector tween reads and writes its property with.
class TM_VectorInstruction : public TM_Instruction {
public:
    TM_VectorInstruction(uint32_t duration, uint32_t delay, int easing, bool absolute, const TVec3& start,
                         const TVec3& end);
    void Start(TM_Transform* target) override;
    void Prepare() override;
    bool Update(uint32_t elapsed) override;

    TVec3 start, end, delta;

protected:
    virtual TVec3 Read() const = 0;
    virtual void Write(const TVec3& v) = 0;
};

// Position. The 2D form takes points with z 1.0 (a drawable spec's third
// element); a start of (1e8, 1e8) is the current position.
class TM_Move : public TM_VectorInstruction {
public:
    TM_Move(uint32_t duration, bool absolute, const TVec2& start, const TVec2& end, uint32_t delay = 0,
            int easing = 3);
    TM_Move(uint32_t duration, bool absolute, const TVec3& end, const TVec3& start);

protected:
    TVec3 Read() const override;
    void Write(const TVec3& v) override;
};

// Rotation in the target's units (turns for a 2D target).
class TM_Rotate : public TM_VectorInstruction {
public:
    TM_Rotate(uint32_t duration, bool absolute, float end, float start = kCurrentValue, uint32_t delay = 0,
              int easing = 3);
    TM_Rotate(uint32_t duration, bool absolute, const TVec3& end, const TVec3& start);

protected:
    TVec3 Read() const override;
    void Write(const TVec3& v) override;
};

// Scale, always absolute.
class TM_Scale : public TM_VectorInstruction {
public:
    TM_Scale(uint32_t duration, float end, float start = kCurrentValue, uint32_t delay = 0, int easing = 3);

protected:
    TVec3 Read() const override;
    void Write(const TVec3& v) override;
};

// The tint of a 2D target's draw spec, always absolute; on another kind of
// target it changes nothing.
class TM_FadeColor : public TM_Instruction {
public:
    TM_FadeColor(uint32_t duration, const TColor& end);
    void Start(TM_Transform* target) override;
    void Prepare() override;
    bool Update(uint32_t elapsed) override;

    TColor start, end, delta;

private:
    TColor* Color() const;
};

// Instructions that run side by side, each from its own delay; the step
// ends when the last of them has ended. Owns its instructions.
class TM_Step {
public:
    TM_Step() = default;
    TM_Step(const TM_Step&) = delete;
    TM_Step& operator=(const TM_Step&) = delete;

    // Takes ownership; null is ignored.
    void Add(TM_Instruction* instruction);

    // Start on every instruction in order; all of them wait.
    void Start(TM_Transform* target);
    // Prepare on every instruction; all wait again; not started.
    void Reset();
    // Advances to clock value now (ms); true while any instruction waits
    // or runs.
    bool Update(uint32_t now);
    // Time from the step's start to the end of its last instruction (ms).
    uint32_t Length() const;
    // Counts from clock value at rather than from its first update: a step
    // that follows another begins where that one ended.
    void BeginAt(uint32_t at) { startTime = at; }

    // Its end is a picture the player must see (a flash at its brightest):
    // a chain brought up to the clock in one long frame stops there for that
    // frame, and what follows begins with the next frame, as after a step of
    // no length. A chain that turns back within a frame would draw nothing.
    bool holdEnd = false;

    std::vector<std::unique_ptr<TM_Instruction>> instructions;
    std::vector<TM_Instruction*> waiting;
    std::vector<TM_Instruction*> running;
    TM_Transform* target = nullptr;
    uint32_t startTime = 0;  // 0: not started
    uint32_t pauseTime = 0;
};

}  // namespace zvlib
