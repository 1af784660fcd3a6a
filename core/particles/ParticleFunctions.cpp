/*
 * Implements the operations that particle expressions are made of, from record access and
 * arithmetic to cycles, random choices and 2D helpers. Evaluate handles one particle: it takes
 * arguments from a cursor and pushes a result, if it has one, on the cursor's stack. The batch
 * pair handles many particles held as columns: DescribeBatch accepts or declines a shape, and
 * EvaluateBatch relies on whatever was tested there. Both paths must agree in arithmetic and
 * order, so a change to one has to be made in the other. Effects last beyond a call through the
 * particle's record and alive flag, the cycles' counters and the random generator.
 */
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
    // On false the target keeps the value the caller gave it.
    if (c.Size(k) < 1) return false;
    *out = c.Arg(k)[0];
    return true;
}

// A key written as a number, truncated toward zero; far values are pinned
// so that the arithmetic on them cannot overflow.
int Truncated(float v) {
    // A NaN fails v > 0 and so becomes the large negative value, which the range tests of the
    // callers refuse. Finite values lose their fraction: 2.9 gives 2 and -0.5 gives 0.
    if (!std::isfinite(v)) return v > 0 ? 1000000000 : -1000000000;
    return int(std::clamp(v, -1.0e9f, 1.0e9f));
}

// For nodes whose result is as long as their first argument. The count of 0 with null sizes, as
// used when asking a data member, gives 0.
uint8_t FirstSize(uint8_t count, const uint8_t* sizes) {
    return count > 0 && sizes ? sizes[0] : 0;
}

void Report(const str& message, int line) {
    TFailure::Current()->Report(message.CStr(), line, __FILE__);
}

// FIndex's line for a key outside a record member: logged now, or (in a
// batch) in the particle's turn.
void ReportKeyOutsideRecord(int key, TParticleBatch* batch = nullptr, int p = 0,
                            const TParticleBatchStep* step = nullptr) {
    const str message = str::Format("Out of range parameter index [%d]", key);
    // Taken once, so that both ways of reporting name the same line.
    const int line = __LINE__;
    if (batch)
        batch->Report(p, *step, message, line, __FILE__);
    else
        Report(message, line);
}

}  // namespace

TMersenneTwister* GetParticleRandom() {
    // May be null; the random nodes test for that and refuse.
    return TLuaParticleSystem::GetRandom();
}

// ------------------------------------------------------------------- members

bool FGetParticleParam::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    // The sign of the index picks the source. From 0 up it is a place in the particle's record;
    // below 0 it names a data member of the system, -1 being member 0 and -2 member 1.
    const int index = GetIndex(), size = GetSize();
    if (index >= 0) {
        // The whole member has to fit, not just its first float: index 6 with size 4 needs a
        // record of 10 floats.
        if (index + size > context.RecordFloats())
            return cursor.Refuse("the member lies past the particle's record");
        return cursor.stack->Push(cursor, context.data + index, size);
    }
    TParticleFunction* member = cursor.system ? cursor.system->GetDataMember(-index - 1) : nullptr;
    if (!member) return cursor.Refuse("there is no such data member");
    // The member works on this same cursor, so what it pushes stands as this node's result.
    return member->Evaluate(context, cursor);
}

uint8_t FAssign::GetResultSize(uint8_t, const uint8_t*) {
    return 0;
}

bool FAssign::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    // The arguments are the value, its place in the record and a size. The number of floats
    // written comes from the value itself: a value of 3 floats at offset 4 fills places 4 to 6.
    if (cursor.argumentCount != 3) return cursor.Refuse("an assignment takes a value, an offset and a size");
    float offset = 0;
    // Written as a negated >= so that a NaN is refused too; offset < 0 would let it through.
    if (!Scalar(cursor, 1, &offset) || !(offset >= 0.0f))
        return cursor.Refuse("the offset is not a member's");
    // Truncated pins a far offset, so the sum below cannot overflow before it is compared.
    const int at = Truncated(offset), n = cursor.Size(0);
    if (at + n > context.RecordFloats()) return cursor.Refuse("the value reaches past the particle's record");
    std::copy(cursor.Arg(0), cursor.Arg(0) + n, context.data + at);
    // Succeeds without a push, in line with the result size of 0.
    return true;
}

// ---------------------------------------------------------------- arithmetic

namespace {

// Combines two values float by float, writing over the first argument. The first sets the length:
// sizes 2 and 4 use two floats of the second, while 4 and 2 are refused.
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

// Applies one number to every float of the first argument, so {2, 4, 6} times 0.5 gives {1, 2, 3}.
// The order matters: a single number followed by a vector is refused.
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

// Looks at the first float of each argument only and pushes 1 or 0. With a NaN on either side,
// both < and <= give 0.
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
    // A divisor of 0 is not refused; it follows float arithmetic and gives an infinity, or a NaN
    // for 0 / 0.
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

// Reads one float of a member by a key that counts from 1. The first argument is the member's
// place, with its sign read as in FGetParticleParam: for 5 and key 2 the result is record float 6,
// while -3 stands for data member 2.
bool FIndex::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    if (cursor.argumentCount != 2) return cursor.Refuse("an index takes a member and a key");
    float a = 0, b = 0;
    if (!Scalar(cursor, 0, &a) || !Scalar(cursor, 1, &b) || std::isnan(a))
        return cursor.Refuse("the member or the key is not a number");
    const int k = Truncated(b) - 1;
    if (a >= 0.0f) {
        // Only the low 8 bits give the place, so 261 reads from 5.
        const int base = Truncated(a) & 0xFF;
        if (k < 0 || base + k >= context.RecordFloats()) {
            ReportKeyOutsideRecord(k + 1);
            // Returns without Refuse because the line has already been reported.
            return false;
        }
        const float v = context.data[base + k];
        return cursor.stack->Push(cursor, &v, 1);
    }
    const int n = Truncated(-a - 1.0f);
    TParticleFunction* member = cursor.system ? cursor.system->GetDataMember(n) : nullptr;
    if (!member) return cursor.Refuse("there is no such data member");
    // Settled from the promised size before the member runs, so a bad key does not evaluate it.
    if (k < 0 || k >= member->GetResultSize(0, nullptr)) {
        Report(str::Format("Out of range parameter index [%d] when indexing %s", k + 1,
                           member->GetName().CStr()),
               __LINE__);
        return false;
    }
    // Remembers the entry where the member will push, both to find its result and to rewind to it
    // afterwards.
    const uint8_t at = cursor.depth;
    // Remains 0 if the member refuses; this node then succeeds with 0 instead of refusing as well.
    float v = 0.0f;
    cursor.argumentCount = 0;  // data members take no arguments
    if (member->Evaluate(context, cursor)) {
        // The member's own push is the entry at `at`; it may hold fewer
        // floats than it promised.
        if (cursor.depth != at + 1 || k >= cursor.stack->sizes[at])
            return cursor.Refuse("the data member gave fewer values than it promised");
        // Copied to a local, since the member's entry is given up before the push below.
        v = cursor.stack->data[cursor.stack->offsets[at] + k];
    }
    // Rewinds over the member's entry so that one float takes its place: a member that gives {7,
    // 8, 9} with key 2 leaves just 8.
    cursor.depth = at;
    cursor.top = at;
    return cursor.stack->Push(cursor, &v, 1);
}

uint8_t FVIndex::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

// Picks one float out of a value on the stack, not out of the record: {10, 20, 30} with key 3
// gives 30. The key counts from 1.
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

// Writes one float into the particle's record and also pushes it, so that the assignment has a
// value. Nothing is written until all tests have passed.
bool FNewIndex::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    if (cursor.argumentCount != 3 || cursor.Size(0) != 1 || cursor.Size(1) != 1 || cursor.Size(2) != 1)
        return cursor.Refuse("it takes a member, a key and a number");
    const float a = cursor.Arg(0)[0], b = cursor.Arg(1)[0], c = cursor.Arg(2)[0];
    if (!(a >= 0.0f)) return cursor.Refuse("the member is not a record member");
    // The same place that FIndex reads: member 5 with key 2 is record float 6.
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

// Turns an amount per second into the amount for the elapsed milliseconds: 120 over 16 ms gives
// 1.92.
bool FTimeScale::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    if (cursor.argumentCount != 1) return cursor.Refuse("it takes one value");
    const int n = cursor.Size(0);
    float* a = cursor.Arg(0);
    const float ms = float(context.elapsed);
    // The product comes before the division, as in the batch form; another order could round
    // differently and make the two paths drift apart.
    for (int i = 0; i < n; ++i) a[i] = a[i] * ms / 1000.0f;
    return cursor.stack->Push(cursor, a, n);
}

uint8_t FAge::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

bool FAge::Evaluate(TParticleContext& context, TParticleCursor& cursor) {
    if (cursor.argumentCount != 0) return cursor.Refuse("it takes no value");
    // The elapsed time as it stands, in the milliseconds that FTimeScale divides by 1000.
    const float ms = float(context.elapsed);
    return cursor.stack->Push(cursor, &ms, 1);
}

uint8_t FExpire::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

// Clears the alive flag for any number but 0 and pushes 1 or 0 to tell which case it was. It still
// succeeds, so it does not itself end the particle's evaluation, and it does not set the flag back
// for 0.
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
    // The arguments lie side by side on the stack, so the floats from the first one on can be read
    // as one vector: the numbers 1, 2 and 3 become {1, 2, 3}. The test makes sure that n floats
    // are there to be read.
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
    // All four floats are needed, the last one being passed to the conversion along with the other
    // three.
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

// The first point sets the number of dimensions, and further floats of the second are ignored. (0,
// 0) and (3, 4) give 5.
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

// Replaces or adds the fourth float of a colour: {1, 0.5, 0, 1} with 0.25 gives {1, 0.5, 0, 0.25},
// and so does the three-float {1, 0.5, 0}. Arguments after the second are accepted and not read.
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

// Gives the next step from a start to an end and moves the counter on. For 0, 10 and a count of 5,
// the open form divides by 5 and gives 0, 2, 4, 6, 8; the closed form divides by 4 and gives 0,
// 2.5, 5, 7.5, 10. Both then start over.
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
    // The counter belongs to the node, not to a particle, so particles evaluated one after another
    // receive successive steps.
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

// Writes each argument as a bracketed list, such as (1.000000,2.000000) (3.000000), and pushes
// nothing.
bool FDebug::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    std::string text;
    // Large enough for the longest float that %f writes: 39 digits before the point, 6 after it, a
    // sign and the comma.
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

// Draws one random number for each float, so a range from {0, 0} to {10, 10} covers the whole
// square and not just its diagonal.
bool FRange::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount != 2) return cursor.Refuse("a range takes two values");
    const int n = cursor.Size(0);
    if (cursor.Size(1) < n) return cursor.Refuse("the second value is shorter than the first");
    TMersenneTwister* random = GetParticleRandom();
    if (!random) return cursor.Refuse("there is no random generator");
    float* a = cursor.Arg(0);
    const float* b = cursor.Arg(1);
    // Draws follow the order of the floats; the batch form hands out its random words in that
    // order too.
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
    // With four values a draw of 0.8 gives 3.2 and so the last one. The minimum keeps the index in
    // range should the product reach n.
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
    // Refuses a NaN, and also -0.5, which truncation alone would turn into 0.
    if (!(selector >= 0.0f)) return cursor.Refuse("the selector is below the first value");
    // Selectors count from 0 and argument 0 is the selector itself, so 0 takes argument 1 and 1.7
    // takes argument 2.
    const int k = 1 + Truncated(selector);
    if (k >= cursor.argumentCount) return cursor.Refuse("the selector is past the last value");
    return cursor.stack->Push(cursor, cursor.Arg(k), cursor.Size(k));
}

uint8_t FFade::GetResultSize(uint8_t count, const uint8_t* sizes) {
    // Argument 0 is the time, so the start value in argument 1 sets the size.
    return count > 1 && sizes ? sizes[1] : 0;
}

// Follows a chain of values over time. The arguments are the time, the start value and then pairs
// of a duration and the value reached after it. For 3, 0, 2, 10, 4, 30 the first 2 units are used
// up, 1 of the next 4 remains, and the result is 10 + 20 * 1/4 = 15.
bool FFade::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    const int count = cursor.argumentCount;
    float t = 0;
    if (count < 2 || !Scalar(cursor, 0, &t)) return cursor.Refuse("a fade takes a time and a start value");
    if ((count - 2) % 2 != 0) return cursor.Refuse("a fade needs a value after every duration");
    const int m = cursor.Size(1);
    const int pairs = (count - 2) / 2;
    // All pairs are tested up front, even those that the time does not reach, so a malformed fade
    // is refused whatever the time.
    for (int s = 1; s <= pairs; ++s)
        if (cursor.Size(2 * s) < 1 || cursor.Size(2 * s + 1) < m)
            return cursor.Refuse("a fade's durations or values are short");
    // A negative time and a NaN both count as the start.
    if (!(t > 0.0f)) t = 0.0f;
    int j = 0;  // the segment starts at value x(j), argument 1 + 2j
    for (int s = 1; s <= pairs; ++s) {
        const float d = cursor.Arg(2 * s)[0];
        // Since t is not negative, a duration of 0 always counts as over and is never used as a
        // divisor below.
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
    // Reached when every duration is over or there are none: the last value holds, or the start
    // value if it is the only one.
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
    // The angle is drawn over the full circle and the radius is kept, so the point lies on the
    // circle and not inside it. Radius 2 with a draw of 0.25 gives about (0, 2).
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
    // The unit vector for an angle in radians; 0 gives (1, 0).
    const float xy[2] = {std::cos(a), std::sin(a)};
    return cursor.stack->Push(cursor, xy, 2);
}

// ------------------------------------------------------------------ batches
//
// Each node over a batch: the same checks as Evaluate, worked out once where
// they depend only on the stream (a refusal every particle would meet keeps
// the stream one particle at a time, where it is reported as before), the
// same arithmetic in the same order per particle.

namespace {

bool SameSizes(const TParticleBatchShape& shape, int from, int size) {
    for (int k = from; k < shape.argumentCount; ++k)
        if (shape.sizes[k] != size) return false;
    return true;
}

// Marks the constant arguments among `which` as read only as constants.
void ReadConstants(TParticleBatchShape& shape, std::initializer_list<int> which) {
    // Bit k stands for argument k, so marking 0 and 2 when both are constant sets binary 101. An
    // argument marked here has to be read through step.Constant in EvaluateBatch, not through its
    // column.
    for (int k : which)
        if (k < shape.argumentCount && shape.constants[k]) shape.constantOnly |= 1u << k;
}

// Argument k's first float for particle p: its constant, or its column.
struct Operand {
    // Null for a constant argument; this is how operator[] and ScaledBatch tell the two cases
    // apart.
    const float* column;
    float constant;
    Operand(const TParticleBatch& batch, const TParticleBatchStep& step, int k)
        : column(step.Constant(k) ? nullptr : batch.Column(step.At(k))),
          constant(step.Constant(k) ? step.Constant(k)[0] : 0.0f) {}
    float operator[](int p) const { return column ? column[p] : constant; }
};

bool DescribeComponentwise(TParticleBatchShape& shape) {
    // Nothing is marked with ReadConstants, because ComponentwiseBatch reads both arguments
    // through their columns even when they are constant.
    if (shape.argumentCount != 2 || shape.sizes[1] < shape.sizes[0]) return false;
    shape.resultSize = shape.sizes[0];
    return true;
}

template <typename Op>
void ComponentwiseBatch(TParticleBatch& batch, const TParticleBatchStep& step, Op op) {
    // The first argument's columns become the result's columns, so no copy is needed. Stopped
    // particles are computed along with the rest, as this touches columns only and not their
    // records.
    for (int c = 0; c < step.sizes[0]; ++c) {
        float* a = batch.Column(step.At(0, c));
        const float* b = batch.Column(step.At(1, c));
        for (int p = 0; p < batch.count; ++p) a[p] = op(a[p], b[p]);
    }
}

bool DescribeScaled(TParticleBatchShape& shape) {
    if (shape.argumentCount != 2 || shape.sizes[1] != 1) return false;
    shape.resultSize = shape.sizes[0];
    // Only the second argument may skip its column; the first is overwritten in place and so needs
    // one.
    ReadConstants(shape, {1});
    return true;
}

template <typename Op>
void ScaledBatch(TParticleBatch& batch, const TParticleBatchStep& step, Op op) {
    const Operand b(batch, step, 1);
    for (int c = 0; c < step.sizes[0]; ++c) {
        float* a = batch.Column(step.At(0, c));
        // The kind of operand is settled once per column, which leaves the inner loops without a
        // branch.
        if (!b.column) {
            for (int p = 0; p < batch.count; ++p) a[p] = op(a[p], b.constant);
        } else {
            for (int p = 0; p < batch.count; ++p) a[p] = op(a[p], b.column[p]);
        }
    }
}

bool DescribeCompare(TParticleBatchShape& shape) {
    if (shape.argumentCount != 2 || shape.sizes[0] < 1 || shape.sizes[1] < 1) return false;
    shape.resultSize = 1;
    ReadConstants(shape, {0, 1});
    return true;
}

template <typename Op>
void CompareBatch(TParticleBatch& batch, const TParticleBatchStep& step, Op op) {
    const Operand a(batch, step, 0), b(batch, step, 1);
    float* out = batch.Column(step.resultAt);
    // Both operands of a particle are read before its result is stored, so the result may share a
    // column with one of them.
    for (int p = 0; p < batch.count; ++p) out[p] = op(a[p], b[p]) ? 1.0f : 0.0f;
}

// Argument k's columns copied over the result's for particle p.
void CopyArgument(TParticleBatch& batch, const TParticleBatchStep& step, int k, int p) {
    // Goes upwards through the floats, so that an argument lying just after the result's first
    // column is read before it is written over.
    for (int c = 0; c < step.resultSize; ++c)
        batch.Column(step.resultAt + c)[p] = batch.Column(step.At(k, c))[p];
}

}  // namespace

bool FGetParticleParam::DescribeBatch(TParticleBatchShape& shape) {
    const int index = GetIndex(), size = GetSize();
    if (index >= 0) {
        // With this settled for the whole batch, reading the record cannot fail for a single
        // particle and mayStop stays unset.
        if (index + size > shape.recordFloats) return false;
        shape.resultSize = size;
        return true;
    }
    TParticleFunction* member = shape.system ? shape.system->GetDataMember(-index - 1) : nullptr;
    // A member that cannot take part in a batch keeps this node out of it too.
    if (!member || member->GetBatching() == TParticleBatching::kNone) return false;
    shape.resultSize = member->GetResultSize(0, nullptr);
    // The member may refuse for some particles and not for others, which can only be found out
    // while it runs.
    shape.mayStop = true;
    shape.ownState = member->GetBatching() == TParticleBatching::kOwnState;
    shape.member = member;
    shape.memberSize = shape.resultSize;
    return true;
}

void FGetParticleParam::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    const int index = GetIndex();
    if (index < 0) {
        // The data member evaluates where this node would have.
        if (TParticleFunction* member = batch.system->GetDataMember(-index - 1))
            batch.EvaluateEach(step, *member);
        return;
    }
    // Turns records into columns: column c receives float index + c of each particle's record.
    for (int c = 0; c < step.resultSize; ++c) {
        float* out = batch.Column(step.resultAt + c);
        for (int p = 0; p < batch.count; ++p) out[p] = batch.records[p][index + c];
    }
}

bool FAssign::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 3 || shape.sizes[1] < 1) return false;
    // Tells the batch that this node leaves no value behind, as Evaluate returns without a push.
    shape.pushes = false;
    shape.resultSize = 0;
    // A constant offset is tested once here, and EvaluateBatch then writes without testing it. A
    // varying one can fail for single particles, hence mayStop.
    if (const float* offset = shape.constants[1]) {
        if (!(offset[0] >= 0.0f) || Truncated(offset[0]) + shape.sizes[0] > shape.recordFloats) return false;
    } else {
        shape.mayStop = true;
    }
    // The size argument is never read.
    ReadConstants(shape, {1, 2});
    return true;
}

void FAssign::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    const int n = step.sizes[0];
    if (const float* offset = step.Constant(1)) {
        const int at = Truncated(offset[0]);
        for (int c = 0; c < n; ++c) {
            const float* v = batch.Column(step.At(0, c));
            // The test for each particle is needed only after one has stopped. A stopped
            // particle's record must stay as it was, since evaluated alone it would not have got
            // this far.
            if (batch.AllRunning()) {
                for (int p = 0; p < batch.count; ++p) batch.records[p][at + c] = v[p];
                continue;
            }
            for (int p = 0; p < batch.count; ++p)
                if (batch.running[p]) batch.records[p][at + c] = v[p];
        }
        return;
    }
    // The offset varies, so each particle gets the two tests that Evaluate makes, with the same
    // texts. A failure stops that particle and the others go on.
    const float* offsets = batch.Column(step.At(1));
    for (int p = 0; p < batch.count; ++p) {
        if (!batch.running[p]) continue;
        if (!(offsets[p] >= 0.0f)) {
            batch.Stop(p, step, "the offset is not a member's");
            continue;
        }
        const int at = Truncated(offsets[p]);
        if (at + n > batch.RecordFloats()) {
            batch.Stop(p, step, "the value reaches past the particle's record");
            continue;
        }
        for (int c = 0; c < n; ++c) batch.records[p][at + c] = batch.Column(step.At(0, c))[p];
    }
}

bool FAdd::DescribeBatch(TParticleBatchShape& shape) {
    return DescribeComponentwise(shape);
}
void FAdd::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    ComponentwiseBatch(batch, step, [](float a, float b) { return a + b; });
}

bool FSub::DescribeBatch(TParticleBatchShape& shape) {
    return DescribeComponentwise(shape);
}
void FSub::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    ComponentwiseBatch(batch, step, [](float a, float b) { return a - b; });
}

bool FMul::DescribeBatch(TParticleBatchShape& shape) {
    return DescribeScaled(shape);
}
void FMul::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    ScaledBatch(batch, step, [](float a, float b) { return a * b; });
}

bool FDiv::DescribeBatch(TParticleBatchShape& shape) {
    return DescribeScaled(shape);
}
void FDiv::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    ScaledBatch(batch, step, [](float a, float b) { return a / b; });
}

bool FUnm::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 1) return false;
    shape.resultSize = shape.sizes[0];
    return true;
}
void FUnm::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    for (int c = 0; c < step.sizes[0]; ++c) {
        float* a = batch.Column(step.At(0, c));
        for (int p = 0; p < batch.count; ++p) a[p] = -a[p];
    }
}

bool FLt::DescribeBatch(TParticleBatchShape& shape) {
    return DescribeCompare(shape);
}
void FLt::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    CompareBatch(batch, step, [](float a, float b) { return a < b; });
}

bool FLe::DescribeBatch(TParticleBatchShape& shape) {
    return DescribeCompare(shape);
}
void FLe::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    CompareBatch(batch, step, [](float a, float b) { return a <= b; });
}

// The member is a constant (its place); a record member's key may vary, a
// data member's must not.
bool FIndex::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 2 || shape.sizes[0] < 1 || shape.sizes[1] < 1) return false;
    const float* a = shape.constants[0];
    const float* b = shape.constants[1];
    // The place decides between the record and a data member for the whole batch, so it has to be
    // one known number.
    if (!a || std::isnan(a[0])) return false;
    shape.resultSize = 1;
    ReadConstants(shape, {0, 1});
    if (a[0] >= 0.0f) {
        const int base = Truncated(a[0]) & 0xFF;
        // A varying key can be out of range for some particles only, so the test moves to
        // EvaluateBatch.
        if (!b) {
            shape.mayStop = true;
            return true;
        }
        const int k = Truncated(b[0]) - 1;
        return k >= 0 && base + k < shape.recordFloats;
    }
    TParticleFunction* member = shape.system ? shape.system->GetDataMember(Truncated(-a[0] - 1.0f)) : nullptr;
    if (!member || !b || member->GetBatching() == TParticleBatching::kNone) return false;
    const int k = Truncated(b[0]) - 1;
    const int size = member->GetResultSize(0, nullptr);
    // Tested against the promised size, as in Evaluate; the member may still give fewer floats,
    // which EvaluateBatch tests for each particle.
    if (k < 0 || k >= size) return false;
    shape.mayStop = true;
    shape.ownState = member->GetBatching() == TParticleBatching::kOwnState;
    shape.member = member;
    shape.memberSize = size;
    return true;
}

void FIndex::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    const float a = step.Constant(0)[0];
    float* out = batch.Column(step.resultAt);
    if (a >= 0.0f) {
        const int base = Truncated(a) & 0xFF;
        if (const float* b = step.Constant(1)) {
            // DescribeBatch has shown this place to be inside the record, so it is read for every
            // particle without a test.
            const int at = base + Truncated(b[0]) - 1;
            for (int p = 0; p < batch.count; ++p) out[p] = batch.records[p][at];
            return;
        }
        const float* keys = batch.Column(step.At(1));
        for (int p = 0; p < batch.count; ++p) {
            if (!batch.running[p]) continue;
            const int k = Truncated(keys[p]) - 1;
            if (k < 0 || base + k >= batch.RecordFloats()) {
                ReportKeyOutsideRecord(k + 1, &batch, p, &step);
                // No text goes along, because the line above has already given the batch its
                // message.
                batch.Stop(p, step, nullptr);
                continue;
            }
            out[p] = batch.records[p][base + k];
        }
        return;
    }
    TParticleFunction* member = batch.system->GetDataMember(Truncated(-a - 1.0f));
    if (!member) return;
    const int k = Truncated(step.Constant(1)[0]) - 1;
    for (int p = 0; p < batch.count; ++p) {
        // A stopped particle must not run the member, which could otherwise change the member's
        // own state on its behalf.
        if (!batch.running[p]) continue;
        int depth = 0;
        const char* fault = nullptr;
        float v = 0.0f;
        // A member that refuses reads as 0, as one particle at a time.
        if (batch.EvaluateOne(p, step, *member, 0, &depth, &fault)) {
            // Exactly one entry has to be pushed, and it has to reach as far as the key.
            if (depth != 1 || k >= batch.ResultSize()) {
                batch.Stop(p, step, "the data member gave fewer values than it promised");
                continue;
            }
            v = batch.Result()[k];
        }
        out[p] = v;
    }
}

bool FVIndex::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 2 || shape.sizes[1] < 1) return false;
    shape.resultSize = 1;
    if (const float* b = shape.constants[1]) {
        const int k = Truncated(b[0]) - 1;
        if (k < 0 || k >= shape.sizes[0]) return false;
        ReadConstants(shape, {1});
    } else {
        shape.mayStop = true;
    }
    return true;
}

void FVIndex::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    float* out = batch.Column(step.resultAt);
    if (const float* b = step.Constant(1)) {
        const int k = Truncated(b[0]) - 1;
        // For key 1 the wanted float is already in the result's column, so there is nothing to
        // copy.
        if (k > 0) std::copy_n(batch.Column(step.At(0, k)), batch.count, out);
        return;
    }
    const float* keys = batch.Column(step.At(1));
    for (int p = 0; p < batch.count; ++p) {
        if (!batch.running[p]) continue;
        const int k = Truncated(keys[p]) - 1;
        if (k < 0 || k >= step.sizes[0]) {
            batch.Stop(p, step, "the key is outside the value");
            continue;
        }
        // The key chooses a column for each particle separately, so this cannot become a copy of
        // one whole column.
        out[p] = batch.Column(step.At(0, k))[p];
    }
}

bool FNewIndex::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 3 || shape.sizes[0] != 1 || shape.sizes[1] != 1 || shape.sizes[2] != 1)
        return false;
    shape.resultSize = 1;
    const float *a = shape.constants[0], *b = shape.constants[1];
    if (a && b) {
        if (!(a[0] >= 0.0f)) return false;
        const int at = (Truncated(a[0]) & 0xFF) + Truncated(b[0]) - 1;
        if (at < 0 || at >= shape.recordFloats) return false;
        // Marked only when both are constant: if either one varies, EvaluateBatch reads both
        // through their columns.
        ReadConstants(shape, {0, 1});
    } else {
        shape.mayStop = true;
    }
    return true;
}

void FNewIndex::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    const float* values = batch.Column(step.At(2));
    float* out = batch.Column(step.resultAt);
    const float *a = step.Constant(0), *b = step.Constant(1);
    if (a && b) {
        const int at = (Truncated(a[0]) & 0xFF) + Truncated(b[0]) - 1;
        for (int p = 0; p < batch.count; ++p) {
            // The record is written for running particles only, while the result column may be
            // filled for all.
            if (batch.running[p]) batch.records[p][at] = values[p];
            out[p] = values[p];
        }
        return;
    }
    const float* members = batch.Column(step.At(0));
    const float* keys = batch.Column(step.At(1));
    for (int p = 0; p < batch.count; ++p) {
        if (!batch.running[p]) continue;
        if (!(members[p] >= 0.0f)) {
            batch.Stop(p, step, "the member is not a record member");
            continue;
        }
        const int at = (Truncated(members[p]) & 0xFF) + Truncated(keys[p]) - 1;
        if (at < 0 || at >= batch.RecordFloats()) {
            batch.Stop(p, step, "the key lies outside the particle's record");
            continue;
        }
        const float c = values[p];
        batch.records[p][at] = c;
        out[p] = c;
    }
}

bool FTimeScale::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 1) return false;
    shape.resultSize = shape.sizes[0];
    return true;
}
void FTimeScale::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    const float ms = float(batch.elapsed);
    for (int c = 0; c < step.sizes[0]; ++c) {
        float* a = batch.Column(step.At(0, c));
        for (int p = 0; p < batch.count; ++p) a[p] = a[p] * ms / 1000.0f;
    }
}

bool FAge::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 0) return false;
    shape.resultSize = 1;
    return true;
}
void FAge::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    // The elapsed time belongs to the batch, so every particle gets the same number.
    std::fill_n(batch.Column(step.resultAt), batch.count, float(batch.elapsed));
}

bool FExpire::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 1 || shape.sizes[0] < 1) return false;
    shape.resultSize = 1;
    return true;
}
void FExpire::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    float* a = batch.Column(step.At(0));
    for (int p = 0; p < batch.count; ++p) {
        float r = 0.0f;
        if (a[p] != 0.0f) {  // a NaN counts as not 0
            // A particle that has stopped keeps its alive flag, as it would not have reached this
            // node on its own. The column is still filled for it.
            if (batch.running[p]) batch.alive[p] = 0;
            r = 1.0f;
        }
        a[p] = r;
    }
}

// Its numbers already lie side by side where its result goes.
bool FVec::DescribeBatch(TParticleBatchShape& shape) {
    const int n = shape.argumentCount;
    if (n < 1 || n > 4) return false;
    int floats = 0;
    // Counts floats and not arguments, the same measure as FloatsFrom in Evaluate.
    for (int k = 0; k < n; ++k) floats += shape.sizes[k];
    if (floats < n) return false;
    shape.resultSize = n;
    return true;
}
void FVec::EvaluateBatch(TParticleBatch&, const TParticleBatchStep&) {}

bool FHSL::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 1 || shape.sizes[0] != 4) return false;
    shape.resultSize = 4;
    return true;
}
void FHSL::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    float* c[4];
    for (int i = 0; i < 4; ++i) c[i] = batch.Column(step.At(0, i));
    for (int p = 0; p < batch.count; ++p) {
        // The conversion returns a separate colour, so the four columns can be overwritten with it
        // at once.
        const TColor rgba = TColor::FromHSL(c[0][p], c[1][p], c[2][p], c[3][p]);
        c[0][p] = rgba.r;
        c[1][p] = rgba.g;
        c[2][p] = rgba.b;
        c[3][p] = rgba.a;
    }
}

bool FDistance::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 2 || shape.sizes[1] < shape.sizes[0]) return false;
    shape.resultSize = 1;
    return true;
}
void FDistance::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    const int n = step.sizes[0];
    float* out = batch.Column(step.resultAt);
    for (int p = 0; p < batch.count; ++p) {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float d = batch.Column(step.At(0, i))[p] - batch.Column(step.At(1, i))[p];
            sum += d * d;
        }
        // Stored after the whole sum is done, since the result may share a column with the first
        // point's first float.
        out[p] = std::sqrt(sum);
    }
}

bool FAlpha::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount < 2 || shape.sizes[0] < 3 || shape.sizes[1] < 1) return false;
    shape.resultSize = 4;
    ReadConstants(shape, {1});
    return true;
}
void FAlpha::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    // The colour's three floats are already in place, so only the fourth column needs filling. It
    // is counted from the start of argument 0, whether the colour holds three floats or four.
    float* alpha = batch.Column(step.At(0, 3));
    if (const float* b = step.Constant(1)) {
        std::fill_n(alpha, batch.count, b[0]);
        return;
    }
    const float* from = batch.Column(step.At(1));
    // After a three-float colour the alpha argument can already be in that column, and then there
    // is nothing to move.
    if (from != alpha) std::copy_n(from, batch.count, alpha);
}

namespace {

bool DescribeCycle(TParticleBatchShape& shape) {
    if (shape.argumentCount != 3 || shape.sizes[0] < 1 || shape.sizes[1] < 1 || shape.sizes[2] < 1)
        return false;
    shape.resultSize = 1;
    // The counter carries over from one particle to the next, so the result depends on the order
    // in which the batch is run.
    shape.ownState = true;
    ReadConstants(shape, {0, 1, 2});
    return true;
}

void CycleBatch(TParticleBatch& batch, const TParticleBatchStep& step, uint32_t& counter, bool closed) {
    const Operand a(batch, step, 0), b(batch, step, 1), n(batch, step, 2);
    float* out = batch.Column(step.resultAt);
    for (int p = 0; p < batch.count; ++p) {
        // Stopped particles are passed over before the counter moves. Otherwise they would use up
        // a step, and the particles after them would get other values than when evaluated singly.
        if (!batch.running[p]) continue;
        const float t = float(counter) / (closed ? n[p] - 1.0f : n[p]);
        const float v = a[p] + (b[p] - a[p]) * t;
        counter = float(counter) + 1.0f < n[p] ? counter + 1 : 0;
        out[p] = v;
    }
}

}  // namespace

bool FOpenCycle::DescribeBatch(TParticleBatchShape& shape) {
    return DescribeCycle(shape);
}
void FOpenCycle::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    CycleBatch(batch, step, mCounter, false);
}

bool FClosedCycle::DescribeBatch(TParticleBatchShape& shape) {
    return DescribeCycle(shape);
}
void FClosedCycle::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    CycleBatch(batch, step, mCounter, true);
}

bool FRange::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 2 || shape.sizes[1] < shape.sizes[0]) return false;
    shape.resultSize = shape.sizes[0];
    // One random word for each float of the result, to match the one draw per float in Evaluate.
    shape.randomWords = shape.sizes[0];
    return true;
}
void FRange::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    for (int c = 0; c < step.sizes[0]; ++c) {
        float* a = batch.Column(step.At(0, c));
        const float* b = batch.Column(step.At(1, c));
        // Words are looked up by particle and float, so going through the columns first does not
        // change which word a particle gets.
        for (int p = 0; p < batch.count; ++p)
            a[p] = a[p] + (b[p] - a[p]) * TMersenneTwister::UnitFloat(batch.Words(p, step)[c]);
    }
}

// Values of one size only: the result's size may not depend on the pick.
bool FPick::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount < 1 || !SameSizes(shape, 0, shape.sizes[0])) return false;
    shape.resultSize = shape.sizes[0];
    // The double that chooses the value is made from two words.
    shape.randomWords = 2;
    return true;
}
void FPick::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    const int n = step.argumentCount;
    for (int p = 0; p < batch.count; ++p) {
        const uint32_t* w = batch.Words(p, step);
        const int k = std::min(int(TMersenneTwister::UnitDouble(w[0], w[1]) * n), n - 1);
        // Value 0 already lies where the result goes.
        if (k > 0) CopyArgument(batch, step, k, p);
    }
}

bool FSelect::DescribeBatch(TParticleBatchShape& shape) {
    const int n = shape.argumentCount;
    if (n < 2 || shape.sizes[0] < 1 || !SameSizes(shape, 1, shape.sizes[1])) return false;
    shape.resultSize = shape.sizes[1];
    if (const float* selector = shape.constants[0]) {
        // Settles a constant selector for the whole batch; EvaluateBatch then copies without a
        // range test.
        if (!(selector[0] >= 0.0f) || 1 + Truncated(selector[0]) >= n) return false;
        ReadConstants(shape, {0});
    } else {
        shape.mayStop = true;
    }
    return true;
}
void FSelect::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    if (const float* selector = step.Constant(0)) {
        const int k = 1 + Truncated(selector[0]);
        // Even the first value has to move, because the selector lies in front of it. Going
        // upwards reads each column before it can be overwritten: with values of 3 floats, column
        // 1 goes to 0, then 2 to 1, then 3 to 2.
        for (int c = 0; c < step.resultSize; ++c)
            std::copy_n(batch.Column(step.At(k, c)), batch.count, batch.Column(step.resultAt + c));
        return;
    }
    const float* selectors = batch.Column(step.At(0));
    for (int p = 0; p < batch.count; ++p) {
        if (!batch.running[p]) continue;
        if (!(selectors[p] >= 0.0f)) {
            batch.Stop(p, step, "the selector is below the first value");
            continue;
        }
        const int k = 1 + Truncated(selectors[p]);
        if (k >= step.argumentCount) {
            batch.Stop(p, step, "the selector is past the last value");
            continue;
        }
        CopyArgument(batch, step, k, p);
    }
}

// Values of one size only, as for a pick.
bool FFade::DescribeBatch(TParticleBatchShape& shape) {
    const int count = shape.argumentCount;
    // Together with the sizes tested below, this covers everything that Evaluate could refuse, so
    // no particle can stop in a fade and mayStop stays unset.
    if (count < 2 || shape.sizes[0] < 1 || (count - 2) % 2 != 0) return false;
    const int m = shape.sizes[1];
    for (int k = 2; k < count; k += 2)
        if (shape.sizes[k] < 1 || shape.sizes[k + 1] != m) return false;
    shape.resultSize = m;
    return true;
}
void FFade::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    const int pairs = (step.argumentCount - 2) / 2;
    const int m = step.resultSize;
    const float* times = batch.Column(step.At(0));
    float out[256];
    for (int p = 0; p < batch.count; ++p) {
        float t = times[p];
        if (!(t > 0.0f)) t = 0.0f;
        int j = 0;  // the segment starts at value x(j), argument 1 + 2j
        // Stays at -1 when the time has passed every duration, which selects the plain copy of the
        // last value below.
        int from = -1, to = -1;
        float f = 0.0f;
        for (int s = 1; s <= pairs; ++s) {
            const float d = batch.Column(step.At(2 * s))[p];
            if (d <= t) {
                t -= d;
                j = s;
                continue;
            }
            from = 1 + 2 * j;
            to = 1 + 2 * s;
            // Reached only when d is not <= t; as t is never negative, a duration of 0 does not
            // get here.
            f = t / d;
            break;
        }
        if (from < 0) {
            CopyArgument(batch, step, 1 + 2 * j, p);
            continue;
        }
        for (int i = 0; i < m; ++i) {
            const float x0 = batch.Column(step.At(from, i))[p], x1 = batch.Column(step.At(to, i))[p];
            out[i] = x0 + (x1 - x0) * f;
        }
        // Written only after all the floats have been worked out, because the result's columns
        // overlap those of the time and the values.
        for (int i = 0; i < m; ++i) batch.Column(step.resultAt + i)[p] = out[i];
    }
}

bool F2dRadius::DescribeBatch(TParticleBatchShape& shape) {
    const int n = shape.argumentCount;
    if ((n != 1 && n != 2) || shape.sizes[0] != 1 || (n == 2 && shape.sizes[1] != 2)) return false;
    shape.resultSize = 2;
    // One word for the angle; the radius is not random.
    shape.randomWords = 1;
    return true;
}
void F2dRadius::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    float* x = batch.Column(step.resultAt);
    float* y = batch.Column(step.resultAt + 1);
    for (int p = 0; p < batch.count; ++p) {
        // The radius lies in the column that receives x, so it has to be saved before x is
        // written.
        const float r = x[p];
        const float theta = 2.0f * kPi * TMersenneTwister::UnitFloat(batch.Words(p, step)[0]);
        x[p] = r * std::cos(theta);
        y[p] = r * std::sin(theta);
    }
}

bool F2dRotation::DescribeBatch(TParticleBatchShape& shape) {
    if (shape.argumentCount != 1 || shape.sizes[0] != 1) return false;
    shape.resultSize = 2;
    return true;
}
void F2dRotation::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    float* x = batch.Column(step.resultAt);
    float* y = batch.Column(step.resultAt + 1);
    for (int p = 0; p < batch.count; ++p) {
        // Saved first because the cosine goes into the angle's own column and the sine still needs
        // the angle.
        const float a = x[p];
        x[p] = std::cos(a);
        y[p] = std::sin(a);
    }
}

}  // namespace VO50
