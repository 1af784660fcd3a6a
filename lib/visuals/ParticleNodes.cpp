/*
 * Computes the numbers that particle scripts ask for through named functions. GetResultSize says
 * how many floats a call leaves; Evaluate checks the arguments at the cursor, then pushes the
 * result on the cursor's stack or returns a refusal with its reason. The weighted choice and the
 * path own generators seeded from the library clock, and the closed cycle owns a counter, so their
 * results depend on earlier evaluations; the other nodes work from their arguments or stored
 * values alone.
 */
#include "lib/visuals/ParticleNodes.h"

#include <cmath>
#include <cstdlib>

#include "core/particles/TParticleFunction.h"
#include "lib/frame/DeltaTime.h"

namespace zvlib {

using namespace VO50;

namespace {

uint32_t ClockLastTime() {
    const DeltaTime* clock = DeltaTime::Instance();
    return clock ? clock->lastTime : 0u;
}

uint32_t ClockDelta() {
    const DeltaTime* clock = DeltaTime::Instance();
    return clock ? uint32_t(clock->delta) : 0u;
}

}  // namespace

// ------------------------------------------------------------------ sin

uint8_t ParticleSin::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

bool ParticleSin::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount != 1 || cursor.Size(0) != 1) return cursor.Refuse("fSin takes one number");
    const float v = std::sin(cursor.Arg(0)[0]);
    return cursor.stack->Push(cursor, &v, 1);
}

// ------------------------------------------------------------------ random

ParticleRandom::ParticleRandom() {
    mRandom.Seed(ClockLastTime());
}

uint8_t ParticleRandom::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return count > 0 && sizes ? sizes[0] : 0;
}

// Scales a unit draw by the sum of the weights, then walks the pairs until the running sum reaches
// it. For (a, 1, b, 3) the total is 4; a draw of 0.5 gives r = 2, the sum is 1 after a and 4 after
// b, so b is chosen. The weights need not add up to 1.
bool ParticleRandom::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    const int n = cursor.argumentCount;
    if (n == 0 || n % 2 != 0) return cursor.Refuse("fRandom takes pairs of a value and a weight");
    const int size = cursor.Size(0);
    float total = 0.0f;
    for (int k = 1; k < n; k += 2) {
        if (cursor.Size(k) < 1) return cursor.Refuse("a weight of fRandom is empty");
        total += cursor.Arg(k)[0];
    }
    const float u = TMersenneTwister::UnitFloat(mRandom.Next());
    const float r = u * total;
    int chosen = n - 2;  // weights that never reach r (negative ones): the last pair
    float running = 0.0f;
    for (int k = 0; k < n; k += 2) {
        running += cursor.Arg(k + 1)[0];
        if (running >= r) {
            chosen = k;
            break;
        }
    }
    // A longer value passes and is cut to the first one's size; a shorter one would make the push
    // read past its end.
    if (cursor.Size(chosen) < size) return cursor.Refuse("a value of fRandom is shorter than the first");
    return cursor.stack->Push(cursor, cursor.Arg(chosen), size);
}

// ------------------------------------------------------------------ normalize

uint8_t ParticleNormalize::GetResultSize(uint8_t, const uint8_t*) {
    return 2;
}

bool ParticleNormalize::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount != 1 || cursor.Size(0) != 2)
        return cursor.Refuse("fNormalize takes one 2D vector");
    float v[2] = {cursor.Arg(0)[0], cursor.Arg(0)[1]};
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    // A zero vector has no direction; skipping the division keeps NaN out of the result.
    if (length != 0.0f) {
        v[0] /= length;
        v[1] /= length;
    }
    return cursor.stack->Push(cursor, v, 2);
}

// ------------------------------------------------------------------ pick by index

uint8_t ParticleGetValueFromIndex::GetResultSize(uint8_t count, const uint8_t* sizes) {
    return count >= 2 && sizes ? sizes[1] : 0;
}

bool ParticleGetValueFromIndex::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    const int n = cursor.argumentCount;
    if (n < 2 || cursor.Size(0) != 1) return cursor.Refuse("GetValueFromIndex takes an index and values");
    const float index = cursor.Arg(0)[0];
    // The negated comparisons also refuse a NaN index, before the cast to int. With three values n
    // is 4, so anything from 1 to just under 4 passes, and the cast drops the fraction: 2.7 picks
    // the second value.
    if (!(index < float(n)) || !(index >= 1.0f)) return cursor.Refuse("the index is not one of the values");
    const int i = int(index);
    const int size = cursor.Size(1);
    if (cursor.Size(i) < size) return cursor.Refuse("the value is shorter than the first");
    return cursor.stack->Push(cursor, cursor.Arg(i), size);
}

// ------------------------------------------------------------------ closed cycle

uint8_t ParticleClosedCycle::GetResultSize(uint8_t, const uint8_t*) {
    return 1;
}

bool ParticleClosedCycle::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount != 3 || cursor.Size(0) != cursor.Size(1) || cursor.Size(2) < 1)
        return cursor.Refuse("ClosedCycle takes a start, an end of the same size and a count");
    const float count = cursor.Arg(2)[0];
    if (count == 1.0f) {
        // The second float of the arguments: the end when both are numbers.
        const float v = cursor.Arg(0)[1];
        return cursor.stack->Push(cursor, &v, 1);
    }
    const float start = cursor.Arg(0)[0], end = cursor.Arg(1)[0];
    // Dividing by count - 1 lands the last step on the end: from 10 to 20 with a count of 3, t is
    // 0, 0.5 and 1 and the values are 10, 15 and 20. A count of 1, which would divide by zero, has
    // already returned.
    const float t = float(mCounter) / (count - 1.0f);
    const float v = start + (end - start) * t;
    mCounter = float(mCounter + 1) >= count ? 0u : mCounter + 1;
    return cursor.stack->Push(cursor, &v, 1);
}

// ------------------------------------------------------------------ data vector

uint8_t ParticleVector::GetResultSize(uint8_t, const uint8_t*) {
    return mCount >= 1 && mCount <= kMaxComponents ? uint8_t(mCount) : 0;
}

bool ParticleVector::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (mCount < 1 || mCount > kMaxComponents) return cursor.Refuse("a data vector holds 1 to 4 numbers");
    return cursor.stack->Push(cursor, values, mCount);
}

// ------------------------------------------------------------------ path

void ParticlePathRandom::SetPath(const str& text) {
    std::vector<float> numbers;
    const char* p = text.CStr();
    const char* end = p + text.ByteLength();
    while (p < end) {
        const char* comma = p;
        while (comma < end && *comma != ',') ++comma;
        const std::string token(p, comma);
        numbers.push_back(std::strtof(token.c_str(), nullptr));
        p = comma < end ? comma + 1 : end;
    }
    std::vector<TVec2> points;
    for (size_t i = 0; i + 1 < numbers.size(); i += 2) points.emplace_back(numbers[i], numbers[i + 1]);
    SetPoints(points);
}

// Builds the table that Evaluate searches: the share of the whole length reached at each point.
// Points (0, 0), (3, 4), (3, 9) lie 0, 5 and 10 along the path, so the table is 0, 0.5, 1.
void ParticlePathRandom::SetPoints(const std::vector<TVec2>& points) {
    mPoints = points;
    mRandom.Seed(ClockDelta());
    mLengths.assign(mPoints.size(), 0.0f);
    for (size_t i = 1; i < mPoints.size(); ++i) {
        const float dx = mPoints[i].x - mPoints[i - 1].x, dy = mPoints[i].y - mPoints[i - 1].y;
        mLengths[i] = mLengths[i - 1] + std::sqrt(dx * dx + dy * dy);
    }
    const float total = mLengths.empty() ? 0.0f : mLengths.back();
    // A path of no length (or not finite) has every point at its start.
    if (total > 0.0f && std::isfinite(total))
        for (float& c : mLengths) c /= total;
    else
        mLengths.assign(mLengths.size(), 1.0f);
    // The branch for a path without length sets this entry to 1 too, but the table has to begin at
    // 0.
    if (!mLengths.empty()) mLengths.front() = 0.0f;
}

uint8_t ParticlePathRandom::GetResultSize(uint8_t, const uint8_t*) {
    return 2;
}

// Finds the first table entry not below the draw and interpolates from the point before it. With
// the table 0, 0.5, 1 of (0, 0), (3, 4), (3, 9), a draw of 0.75 stops at the third point, t is
// 0.25 / 0.5 = 0.5, and the point is (3, 6.5) before the offset.
bool ParticlePathRandom::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (mPoints.empty()) return cursor.Refuse("the path has no points");
    const float u = TMersenneTwister::UnitFloat(mRandom.Next());
    size_t i = 0;
    while (i + 1 < mLengths.size() && mLengths[i] < u) ++i;
    TVec2 p = mPoints[i];
    // An exact hit needs no interpolation, and the first point has none before it, as on a path of
    // one point.
    if (mLengths[i] != u && i > 0) {
        const float span = mLengths[i] - mLengths[i - 1];
        const float t = span > 0.0f ? (u - mLengths[i - 1]) / span : 0.0f;
        p = TVec2(mPoints[i - 1].x + (mPoints[i].x - mPoints[i - 1].x) * t,
                  mPoints[i - 1].y + (mPoints[i].y - mPoints[i - 1].y) * t);
    }
    const float xy[2] = {p.x + mOffset.x, p.y + mOffset.y};
    return cursor.stack->Push(cursor, xy, 2);
}

}  // namespace zvlib
