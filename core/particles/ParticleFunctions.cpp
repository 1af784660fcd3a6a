#include "core/particles/ParticleFunctions.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/foundation/TColor.h"
#include "core/foundation/TMersenneTwister.h"
#include "core/particles/TLuaParticleSystem.h"

namespace VO50 {

namespace {

constexpr float kPi = 3.1415927f;

// The first float of argument k; false when the entry holds none.
bool Scalar(const TParticleCursor& c, int k, float* out) {
    if (c.Size(k) < 1) return false;
    *out = c.Arg(k)[0];
    return true;
}

// A key written as a number, truncated toward zero; far values are pinned
// so that the arithmetic on them cannot overflow.
int Truncated(float v) {
    if (!std::isfinite(v)) return v > 0 ? 1000000000 : -1000000000;
    return int(std::clamp(v, -1.0e9f, 1.0e9f));
}

uint8_t FirstSize(uint8_t count, const uint8_t* sizes) {
    return count > 0 && sizes ? sizes[0] : 0;
}

void Report(const str& message, int line) {
    TFailure::Current()->Report(message.CStr(), line, __FILE__);
}

}  // namespace

TMersenneTwister* GetParticleRandom() {
    return TLuaParticleSystem::GetRandom();
}

// ------------------------------------------------------------------- members

bool FGetParticleParam::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    const int index = GetIndex(), size = GetSize();
    if (index >= 0) {
        if (index + size > context.RecordFloats())
            return cursor.Refuse("the member lies past the particle's record");
        return cursor.stack->Push(cursor, context.data + index, size);
    }
    TParticleFunction* member = cursor.system ? cursor.system->GetDataMember(-index - 1) : nullptr;
    if (!member) return cursor.Refuse("there is no such data member");
    return member->Evaluate(context, cursor);
}

uint8_t FAssign::GetResultSize(uint8_t, const uint8_t*) {
    return 0;
}

bool FAssign::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    if (cursor.argumentCount != 3) return cursor.Refuse("an assignment takes a value, an offset and a size");
    float offset = 0;
    if (!Scalar(cursor, 1, &offset) || !(offset >= 0.0f))
        return cursor.Refuse("the offset is not a member's");
    const int at = Truncated(offset), n = cursor.Size(0);
    if (at + n > context.RecordFloats()) return cursor.Refuse("the value reaches past the particle's record");
    std::copy(cursor.Arg(0), cursor.Arg(0) + n, context.data + at);
    return true;
}

// ---------------------------------------------------------------- arithmetic

namespace {

template <typename Op>
bool Componentwise(TParticleCursor& cursor, Op op) {
    if (cursor.argumentCount != 2) return cursor.Refuse("it takes two values");
    const int n = cursor.Size(0);
    if (cursor.Size(1) < n) return cursor.Refuse("the second value is shorter than the first");
    float* a = cursor.Arg(0);
    const float* b = cursor.Arg(1);
    for (int i = 0; i < n; ++i) a[i] = op(a[i], b[i]);
    return cursor.stack->Push(cursor, a, n);
}

template <typename Op>
bool Scaled(TParticleCursor& cursor, Op op) {
    if (cursor.argumentCount != 2) return cursor.Refuse("it takes two values");
    if (cursor.Size(1) != 1) return cursor.Refuse("the second value is not a single number");
    const int n = cursor.Size(0);
    float* a = cursor.Arg(0);
    const float b = cursor.Arg(1)[0];
    for (int i = 0; i < n; ++i) a[i] = op(a[i], b);
    return cursor.stack->Push(cursor, a, n);
}

template <typename Op>
bool Compare(TParticleCursor& cursor, Op op) {
    if (cursor.argumentCount != 2) return cursor.Refuse("a comparison takes two values");
    float a = 0, b = 0;
    if (!Scalar(cursor, 0, &a) || !Scalar(cursor, 1, &b)) return cursor.Refuse("a compared value is empty");
    const float r = op(a, b) ? 1.0f : 0.0f;
    return cursor.stack->Push(cursor, &r, 1);
}

}  // namespace

uint8_t FAdd::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return FirstSize(count, sizes);
}
bool FAdd::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    return Componentwise(cursor, [](float a, float b) { return a + b; });
}

uint8_t FSub::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return FirstSize(count, sizes);
}
bool FSub::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    return Componentwise(cursor, [](float a, float b) { return a - b; });
}

uint8_t FMul::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return FirstSize(count, sizes);
}
bool FMul::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    return Scaled(cursor, [](float a, float b) { return a * b; });
}

uint8_t FDiv::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return FirstSize(count, sizes);
}
bool FDiv::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    return Scaled(cursor, [](float a, float b) { return a / b; });
}

uint8_t FUnm::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return FirstSize(count, sizes);
}
bool FUnm::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount != 1) return cursor.Refuse("it takes one value");
    const int n = cursor.Size(0);
    float* a = cursor.Arg(0);
    for (int i = 0; i < n; ++i) a[i] = -a[i];
    return cursor.stack->Push(cursor, a, n);
}

uint8_t FLt::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}
bool FLt::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    return Compare(cursor, [](float a, float b) { return a < b; });
}

uint8_t FLe::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}
bool FLe::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    return Compare(cursor, [](float a, float b) { return a <= b; });
}

// ------------------------------------------------------------------ indexing

uint8_t FIndex::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

bool FIndex::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    if (cursor.argumentCount != 2) return cursor.Refuse("an index takes a member and a key");
    float a = 0, b = 0;
    if (!Scalar(cursor, 0, &a) || !Scalar(cursor, 1, &b) || std::isnan(a))
        return cursor.Refuse("the member or the key is not a number");
    const int k = Truncated(b) - 1;
    if (a >= 0.0f) {
        const int base = Truncated(a) & 0xFF;
        if (k < 0 || base + k >= context.RecordFloats()) {
            Report(str::Format("Out of range parameter index [%d]", k + 1), __LINE__);
            return false;
        }
        const float v = context.data[base + k];
        return cursor.stack->Push(cursor, &v, 1);
    }
    const int n = Truncated(-a - 1.0f);
    TParticleFunction* member = cursor.system ? cursor.system->GetDataMember(n) : nullptr;
    if (!member) return cursor.Refuse("there is no such data member");
    if (k < 0 || k >= member->GetResultSize(0, nullptr)) {
        Report(str::Format("Out of range parameter index [%d] when indexing %s", k + 1,
                           member->GetName().CStr()),
               __LINE__);
        return false;
    }
    const uint8_t at = cursor.depth;
    float v = 0.0f;
    cursor.argumentCount = 0;  // data members take no arguments
    if (member->Evaluate(context, cursor)) {
        // The member's own push is the entry at `at`; it may hold fewer
        // floats than it promised.
        if (cursor.depth != at + 1 || k >= cursor.stack->sizes[at])
            return cursor.Refuse("the data member gave fewer values than it promised");
        v = cursor.stack->data[cursor.stack->offsets[at] + k];
    }
    cursor.depth = at;
    cursor.top = at;
    return cursor.stack->Push(cursor, &v, 1);
}

uint8_t FVIndex::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

bool FVIndex::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount != 2) return cursor.Refuse("an index takes a value and a key");
    float b = 0;
    if (!Scalar(cursor, 1, &b)) return cursor.Refuse("the key is empty");
    const int k = Truncated(b) - 1;
    if (k < 0 || k >= cursor.Size(0)) return cursor.Refuse("the key is outside the value");
    const float v = cursor.Arg(0)[k];
    return cursor.stack->Push(cursor, &v, 1);
}

uint8_t FNewIndex::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

bool FNewIndex::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    if (cursor.argumentCount != 3 || cursor.Size(0) != 1 || cursor.Size(1) != 1 || cursor.Size(2) != 1)
        return cursor.Refuse("it takes a member, a key and a number");
    const float a = cursor.Arg(0)[0], b = cursor.Arg(1)[0], c = cursor.Arg(2)[0];
    if (!(a >= 0.0f)) return cursor.Refuse("the member is not a record member");
    const int at = (Truncated(a) & 0xFF) + Truncated(b) - 1;
    if (at < 0 || at >= context.RecordFloats())
        return cursor.Refuse("the key lies outside the particle's record");
    context.data[at] = c;
    return cursor.stack->Push(cursor, &c, 1);
}

// ----------------------------------------------------------------------- time

uint8_t FTimeScale::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return FirstSize(count, sizes);
}

bool FTimeScale::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    if (cursor.argumentCount != 1) return cursor.Refuse("it takes one value");
    const int n = cursor.Size(0);
    float* a = cursor.Arg(0);
    const float ms = float(context.elapsed);
    for (int i = 0; i < n; ++i) a[i] = a[i] * ms / 1000.0f;
    return cursor.stack->Push(cursor, a, n);
}

uint8_t FAge::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

bool FAge::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    if (cursor.argumentCount != 0) return cursor.Refuse("it takes no value");
    const float ms = float(context.elapsed);
    return cursor.stack->Push(cursor, &ms, 1);
}

uint8_t FExpire::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

bool FExpire::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    float a = 0;
    if (cursor.argumentCount != 1 || !Scalar(cursor, 0, &a)) return cursor.Refuse("it takes one number");
    float r = 0.0f;
    if (a != 0.0f) {  // a NaN counts as not 0
        context.alive = 0;
        r = 1.0f;
    }
    return cursor.stack->Push(cursor, &r, 1);
}

// ----------------------------------------------------------------- vectors

uint8_t FVec::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

bool FVec::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    const int n = cursor.argumentCount;
    if (n < 1 || n > 4) return cursor.Refuse("a vector takes one to four numbers");
    if (cursor.FloatsFrom(0) < n) return cursor.Refuse("its numbers are missing");
    return cursor.stack->Push(cursor, cursor.Arg(0), n);
}

uint8_t FHSL::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return FirstSize(count, sizes);
}

bool FHSL::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount != 1) {
        Report(str::Format("fHsl: Wrong number of parameters. Expecting 1, found %d", cursor.argumentCount),
               __LINE__);
        return false;
    }
    if (cursor.Size(0) != 4) {
        Report("fHsl: Parameter not a Color() value", __LINE__);
        return false;
    }
    const float* a = cursor.Arg(0);
    const TColor c = TColor::FromHSL(a[0], a[1], a[2], a[3]);
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    return cursor.stack->Push(cursor, rgba, 4);
}

uint8_t FDistance::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

bool FDistance::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount != 2) return cursor.Refuse("a distance takes two points");
    const int n = cursor.Size(0);
    if (cursor.Size(1) < n) return cursor.Refuse("the second point is shorter than the first");
    const float *a = cursor.Arg(0), *b = cursor.Arg(1);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    const float d = std::sqrt(sum);
    return cursor.stack->Push(cursor, &d, 1);
}

uint8_t FAlpha::GetResultSize(uint8_t, const uint8_t*) {
    return 4;
}

bool FAlpha::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount < 2) return cursor.Refuse("it takes a colour and an alpha");
    float alpha = 0;
    if (cursor.Size(0) < 3 || !Scalar(cursor, 1, &alpha))
        return cursor.Refuse("the colour or the alpha is short");
    const float* a = cursor.Arg(0);
    const float rgba[4] = {a[0], a[1], a[2], alpha};
    return cursor.stack->Push(cursor, rgba, 4);
}

// ------------------------------------------------------------------ cycles

namespace {

bool Cycle(TParticleCursor& cursor, uint32_t& counter, bool closed) {
    float a = 0, b = 0, n = 0;
    if (cursor.argumentCount != 3 || !Scalar(cursor, 0, &a) || !Scalar(cursor, 1, &b) ||
        !Scalar(cursor, 2, &n))
        return cursor.Refuse("a cycle takes a start, an end and a count");
    const float t = float(counter) / (closed ? n - 1.0f : n);
    const float v = a + (b - a) * t;
    // Kept in floats: a count that is no number starts over at once.
    counter = float(counter) + 1.0f < n ? counter + 1 : 0;
    return cursor.stack->Push(cursor, &v, 1);
}

}  // namespace

uint8_t FOpenCycle::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}
bool FOpenCycle::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    return Cycle(cursor, mCounter, false);
}

uint8_t FClosedCycle::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}
bool FClosedCycle::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    return Cycle(cursor, mCounter, true);
}

// ------------------------------------------------------------------ debugging

uint8_t FDebug::GetResultSize(uint8_t, const uint8_t*) {
    return 0;
}

bool FDebug::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    std::string text;
    char number[64];
    for (int k = 0; k < cursor.argumentCount; ++k) {
        text += "(";
        const float* a = cursor.Arg(k);
        for (int i = 0; i < cursor.Size(k); ++i) {
            snprintf(number, sizeof number, i ? ",%f" : "%f", double(a[i]));
            text += number;
        }
        text += ") ";
    }
    TFailure::Current()->ReportText(str::Format("Particle Values: %s", text.c_str()).CStr());
    return true;
}

// ------------------------------------------------------------------- choices

uint8_t FRange::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return FirstSize(count, sizes);
}

bool FRange::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount != 2) return cursor.Refuse("a range takes two values");
    const int n = cursor.Size(0);
    if (cursor.Size(1) < n) return cursor.Refuse("the second value is shorter than the first");
    TMersenneTwister* random = GetParticleRandom();
    if (!random) return cursor.Refuse("there is no random generator");
    float* a = cursor.Arg(0);
    const float* b = cursor.Arg(1);
    for (int i = 0; i < n; ++i) a[i] = a[i] + (b[i] - a[i]) * random->NextFloat();
    return cursor.stack->Push(cursor, a, n);
}

uint8_t FPick::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return FirstSize(count, sizes);
}

bool FPick::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    const int n = cursor.argumentCount;
    if (n < 1) return cursor.Refuse("a pick takes one or more values");
    TMersenneTwister* random = GetParticleRandom();
    if (!random) return cursor.Refuse("there is no random generator");
    const int k = std::min(int(random->NextDouble() * n), n - 1);
    return cursor.stack->Push(cursor, cursor.Arg(k), cursor.Size(k));
}

uint8_t FSelect::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return FirstSize(count, sizes);
}

bool FSelect::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    float selector = 0;
    if (cursor.argumentCount < 2 || !Scalar(cursor, 0, &selector))
        return cursor.Refuse("a select takes a selector and values");
    if (!(selector >= 0.0f)) return cursor.Refuse("the selector is below the first value");
    const int k = 1 + Truncated(selector);
    if (k >= cursor.argumentCount) return cursor.Refuse("the selector is past the last value");
    return cursor.stack->Push(cursor, cursor.Arg(k), cursor.Size(k));
}

uint8_t FFade::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return count > 1 && sizes ? sizes[1] : 0;
}

bool FFade::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    const int count = cursor.argumentCount;
    float t = 0;
    if (count < 2 || !Scalar(cursor, 0, &t)) return cursor.Refuse("a fade takes a time and a start value");
    if ((count - 2) % 2 != 0) return cursor.Refuse("a fade needs a value after every duration");
    const int m = cursor.Size(1);
    const int pairs = (count - 2) / 2;
    for (int s = 1; s <= pairs; ++s)
        if (cursor.Size(2 * s) < 1 || cursor.Size(2 * s + 1) < m)
            return cursor.Refuse("a fade's durations or values are short");
    if (!(t > 0.0f)) t = 0.0f;
    int j = 0;  // the segment starts at value x(j), argument 1 + 2j
    for (int s = 1; s <= pairs; ++s) {
        const float d = cursor.Arg(2 * s)[0];
        if (d <= t) {
            t -= d;
            j = s;
            continue;
        }
        const float *x0 = cursor.Arg(1 + 2 * j), *x1 = cursor.Arg(1 + 2 * s);
        float out[256];
        for (int i = 0; i < m; ++i) out[i] = x0[i] + (x1[i] - x0[i]) * (t / d);
        return cursor.stack->Push(cursor, out, m);
    }
    return cursor.stack->Push(cursor, cursor.Arg(1 + 2 * j), cursor.Size(1 + 2 * j));
}

// -------------------------------------------------------------------- 2D

uint8_t F2dRadius::GetResultSize(uint8_t, const uint8_t*) {
    return 2;
}

bool F2dRadius::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    const int n = cursor.argumentCount;
    if ((n != 1 && n != 2) || cursor.Size(0) != 1 || (n == 2 && cursor.Size(1) != 2))
        return cursor.Refuse("it takes a radius and an optional point");
    TMersenneTwister* random = GetParticleRandom();
    if (!random) return cursor.Refuse("there is no random generator");
    const float r = cursor.Arg(0)[0];
    const float theta = 2.0f * kPi * random->NextFloat();
    const float xy[2] = {r * std::cos(theta), r * std::sin(theta)};
    return cursor.stack->Push(cursor, xy, 2);
}

uint8_t F2dRotation::GetResultSize(uint8_t, const uint8_t*) {
    return 2;
}

bool F2dRotation::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount != 1 || cursor.Size(0) != 1) return cursor.Refuse("it takes one angle");
    const float a = cursor.Arg(0)[0];
    const float xy[2] = {std::cos(a), std::sin(a)};
    return cursor.stack->Push(cursor, xy, 2);
}

}  // namespace VO50
