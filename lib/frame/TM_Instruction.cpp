/*
 * Changes one property of a target over time, driven by a step that holds several such changes.
 * TM_Step::Update turns the clock into time since the step's start, moves instructions from
 * waiting to running once their delay has passed, and drops each when its Update returns false. An
 * instruction turns that time into eased progress and writes start plus delta times progress to
 * the target. Start must come before the first Update, as it stores the target and fixes the start
 * value. Prepare rewinds an instruction without reading the target again.
 */
#include "lib/frame/TM_Instruction.h"

#include <algorithm>
#include <cmath>

#include "core/render/TDrawSpec.h"
#include "lib/frame/TM_Transform.h"

namespace zvlib {

namespace {

// The logistic curve 1 / (1 + exp(-12 (x - c))), each step in float.
float Logistic(float x, float c) {
    const float arg = -12.0f * (x - c);
    const float e = std::exp(arg);
    const float s = 1.0f / (1.0f + e);
    return s;
}

// S(0) and 1 / (S(1) - S(0)) of one curve, worked out once.
struct Curve {
    // The raw logistic curve does not pass through 0 and 1 at its ends, so Apply shifts by s0 and
    // scales by inverse to make it start at 0 and end at 1 (but for rounding). Members are
    // initialised in declared order, and inverse needs s0 already set.
    float center, s0, inverse;
    explicit Curve(float c) : center(c), s0(Logistic(0.0f, c)), inverse(1.0f / (Logistic(1.0f, c) - s0)) {}
    float Apply(float t) const { return (Logistic(t, center) - s0) * inverse; }
};

// The centre is where the curve is steepest. At t 0.5 slow start has come only about 0.05 of the
// way and slow both exactly half; slow end, steepest at its very start, is already about 0.9 of
// the way at t 0.25.
const Curve kSlowStart(0.75f);
const Curve kSlowEnd(0.0f);
const Curve kSlowBoth(0.5f);

// Takes the change, not the end value, so a relative tween can pass the property's current value
// as start and a slice of progress as p.
TVec3 Lerp(const TVec3& start, const TVec3& delta, float p) {
    return TVec3(start.x + delta.x * p, start.y + delta.y * p, start.z + delta.z * p);
}

bool IsCurrentMark(const TVec3& v) {
    return v == TVec3(kCurrentValue, kCurrentValue, kCurrentValue);
}

}  // namespace

float EaseProgress(int easing, float t) {
    switch (easing) {
        case 0:
            return t;
        case 1:
            return kSlowStart.Apply(t);
        case 2:
            return kSlowEnd.Apply(t);
        default:
            return kSlowBoth.Apply(t);
    }
}

// --- TM_Instruction -----------------------------------------------------------

TM_Instruction::TM_Instruction(uint32_t duration_, uint32_t delay_, int easing_, bool absolute_)
    : absolute(absolute_), duration(duration_), delay(delay_), endTime(delay_ + duration_), easing(easing_) {}

// The target is stored first because Prepare may be overridden and comes after whatever Start
// reads.
void TM_Instruction::Start(TM_Transform* t) {
    target = t;
    Prepare();
}

float TM_Instruction::UpdateProgress(uint32_t elapsed) {
    // Unsigned, so elapsed must not be less than delay or the difference wraps to a huge number.
    // TM_Step keeps to this by running an instruction only once its delay has passed. With delay
    // 200 and duration 1000, elapsed 700 gives t 0.5 before easing.
    const uint32_t a = elapsed - delay;
    // A change of no length has nothing in between: it is at its end.
    const float t = duration ? float(a) / float(duration) : 1.0f;
    progress = EaseProgress(easing, t);
    return progress;
}

// --- TM_Alpha -------------------------------------------------------------------

TM_Alpha::TM_Alpha(uint32_t duration, uint32_t delay, float endAlpha, float startAlpha, int easing)
    : TM_Instruction(duration, delay, easing, true), start(startAlpha), end(endAlpha) {}

void TM_Alpha::Start(TM_Transform* t) {
    target = t;
    // The mark is replaced for good by the value read here, so after TM_Step::Reset the fade runs
    // again from this same alpha, not from the one it ended on.
    if (start == kCurrentValue && t) start = t->GetAlpha();
    Prepare();
}

void TM_Alpha::Prepare() {
    delta = end - start;
    progress = 0.0f;
}

bool TM_Alpha::Update(uint32_t elapsed) {
    if (!target) return false;
    if (elapsed < endTime) {
        target->SetAlpha(start + delta * UpdateProgress(elapsed));
        return true;
    }
    // Written from end itself rather than computed, so rounding in the curve leaves no trace in
    // the final value.
    target->SetAlpha(end);
    return false;
}

// --- vector instructions --------------------------------------------------------

TM_VectorInstruction::TM_VectorInstruction(uint32_t duration, uint32_t delay, int easing, bool absolute,
                                           const TVec3& start_, const TVec3& end_)
    : TM_Instruction(duration, delay, easing, absolute), start(start_), end(end_) {}

void TM_VectorInstruction::Start(TM_Transform* t) {
    target = t;
    if (IsCurrentMark(start) && t) start = Read();
    Prepare();
}

void TM_VectorInstruction::Prepare() {
    delta = TVec3(end.x - start.x, end.y - start.y, end.z - start.z);
    progress = 0.0f;
}

bool TM_VectorInstruction::Update(uint32_t elapsed) {
    if (!target) return false;
    if (absolute) {
        if (elapsed < endTime) {
            Write(Lerp(start, delta, UpdateProgress(elapsed)));
            return true;
        }
        Write(end);
        return false;
    }
    // Read before UpdateProgress overwrites it: the difference between the two is this update's
    // share. With a delta of 10, going from progress 0.25 to 0.4 adds 1.5 to whatever the property
    // holds now. The last update takes 1.0, so the shares add up to the whole delta.
    const float p0 = progress;
    const bool running = elapsed < endTime;
    const float p = running ? UpdateProgress(elapsed) : 1.0f;
    Write(Lerp(Read(), delta, p - p0));
    return running;
}

// The current-value mark is widened to all three components because IsCurrentMark tests all three;
// with z 1.0 it would be taken for a real point.
TM_Move::TM_Move(uint32_t duration, bool absolute, const TVec2& start, const TVec2& end, uint32_t delay,
                 int easing)
    : TM_VectorInstruction(duration, delay, easing, absolute,
                           start == TVec2(kCurrentValue, kCurrentValue)
                               ? TVec3(kCurrentValue, kCurrentValue, kCurrentValue)
                               : TVec3(start, 1.0f),
                           TVec3(end, 1.0f)) {}

// The end comes before the start here, the reverse of the 2D form's order.
TM_Move::TM_Move(uint32_t duration, bool absolute, const TVec3& end, const TVec3& start)
    : TM_VectorInstruction(duration, 0, 3, absolute, start, end) {}

TVec3 TM_Move::Read() const {
    return target->GetPosition();
}

void TM_Move::Write(const TVec3& v) {
    target->SetPosition(v);
}

// One number fills all three components, so the default start becomes the full current-value mark.
TM_Rotate::TM_Rotate(uint32_t duration, bool absolute, float end, float start, uint32_t delay, int easing)
    : TM_VectorInstruction(duration, delay, easing, absolute, TVec3(start, start, start),
                           TVec3(end, end, end)) {}

TM_Rotate::TM_Rotate(uint32_t duration, bool absolute, const TVec3& end, const TVec3& start)
    : TM_VectorInstruction(duration, 0, 3, absolute, start, end) {}

TVec3 TM_Rotate::Read() const {
    return target->GetRotation();
}

void TM_Rotate::Write(const TVec3& v) {
    target->SetRotation(v);
}

TM_Scale::TM_Scale(uint32_t duration, float end, float start, uint32_t delay, int easing)
    : TM_VectorInstruction(duration, delay, easing, true, TVec3(start, start, start), TVec3(end, end, end)) {}

TVec3 TM_Scale::Read() const {
    return target->GetScale();
}

void TM_Scale::Write(const TVec3& v) {
    target->SetScale(v);
}

// --- TM_FadeColor ---------------------------------------------------------------

TM_FadeColor::TM_FadeColor(uint32_t duration, const TColor& end_)
    : TM_Instruction(duration, 0, 3, true),
      start(kCurrentValue, kCurrentValue, kCurrentValue, kCurrentValue),
      end(end_) {}

// Looked up again at each use, so a draw spec replaced during the fade is followed. Null when the
// target is not 2D or has no spec; Update then ends the instruction.
TColor* TM_FadeColor::Color() const {
    auto* bound = dynamic_cast<TM_Transform2D*>(target);
    return bound && bound->spec ? &bound->spec->color : nullptr;
}

void TM_FadeColor::Start(TM_Transform* t) {
    target = t;
    if (start == TColor(kCurrentValue, kCurrentValue, kCurrentValue, kCurrentValue))
        if (TColor* color = Color()) start = *color;
    Prepare();
}

void TM_FadeColor::Prepare() {
    delta = TColor(end.r - start.r, end.g - start.g, end.b - start.b, end.a - start.a);
    progress = 0.0f;
}

bool TM_FadeColor::Update(uint32_t elapsed) {
    TColor* color = Color();
    if (!color) return false;
    if (elapsed < endTime) {
        const float p = UpdateProgress(elapsed);
        *color = TColor(start.r + delta.r * p, start.g + delta.g * p, start.b + delta.b * p,
                        start.a + delta.a * p);
        return true;
    }
    *color = end;
    return false;
}

// --- TM_Step ------------------------------------------------------------------------

void TM_Step::Add(TM_Instruction* instruction) {
    // The step's unique_ptr now owns it; waiting and running only borrow the pointer.
    if (instruction) instructions.emplace_back(instruction);
}

void TM_Step::Start(TM_Transform* t) {
    for (auto& instruction : instructions) instruction->Start(t);
    waiting.clear();
    for (auto& instruction : instructions) waiting.push_back(instruction.get());
    target = t;
}

void TM_Step::Reset() {
    // Calls Prepare and not Start, so targets and start values already read are kept for the next
    // run.
    for (auto& instruction : instructions) instruction->Prepare();
    waiting.clear();
    for (auto& instruction : instructions) waiting.push_back(instruction.get());
    running.clear();
    startTime = 0;
}

uint32_t TM_Step::Length() const {
    uint32_t length = 0;
    for (const auto& instruction : instructions) length = std::max(length, instruction->endTime);
    return length;
}

bool TM_Step::Update(uint32_t now) {
    // 0 means not started, so the first update sets the start and sees elapsed 0, unless BeginAt
    // gave an earlier time.
    if (startTime == 0) startTime = now;
    const uint32_t elapsed = now - startTime;
    // Done before the running loop, so an instruction that falls due is also updated in this same
    // call. One that is already over writes its end value at once: begun at 1000 with delay 200
    // and duration 100, an update at 1500 sees elapsed 500, past endTime 300.
    for (auto it = waiting.begin(); it != waiting.end();) {
        if ((*it)->delay <= elapsed) {
            running.push_back(*it);
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
    // Goes in the order the instructions fell due, so when two absolute ones write the same
    // property, the later one wins.
    for (auto it = running.begin(); it != running.end();) {
        if ((*it)->Update(elapsed))
            ++it;
        else
            it = running.erase(it);
    }
    return !waiting.empty() || !running.empty();
}

}  // namespace zvlib
