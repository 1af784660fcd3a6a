#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/TMersenneTwister.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/particles/TParticleFunction.h"

namespace zvlib {

using VO50::str;
using VO50::TParticleContext;
using VO50::TParticleCursor;
using VO50::TParticleFunction;
using VO50::TParticleFunctionCreator;
using VO50::TVec2;

// The library's particle expression nodes. Each is registered with a
// particle system under the names its scripts call (its creator, or one
// shared instance); a node that does not accept its arguments refuses the
// call with a reason, which stops the stream for that particle. Each says
// how it may run over batches of particles (GetBatching): those with a
// counter or a generator of their own keep it, so they run in particle order.

// sin(x), x in radians: one argument of one float.
class ParticleSin : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(ParticleSin)
public:
    VO50::TParticleBatching GetBatching() const override { return VO50::TParticleBatching::kPure; }
};

// A weighted choice (value1, weight1, value2, weight2, ...): each
// evaluation draws anew; weights are the first float of their argument.
// The result has the first value's size.
class ParticleRandom : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(ParticleRandom)
public:
    VO50::TParticleBatching GetBatching() const override { return VO50::TParticleBatching::kOwnState; }
    // Seeded from the library clock's last time.
    ParticleRandom();
    VO50::TMersenneTwister& GetGenerator() { return mRandom; }

private:
    VO50::TMersenneTwister mRandom;
};

// A 2D vector divided by its length; (0, 0) stays (0, 0).
class ParticleNormalize : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(ParticleNormalize)
public:
    VO50::TParticleBatching GetBatching() const override { return VO50::TParticleBatching::kPure; }
};

// (index, value1, value2, ...): value[index], 1 the first; the index must be
// 1 to the number of values.
class ParticleGetValueFromIndex : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(ParticleGetValueFromIndex)
public:
    VO50::TParticleBatching GetBatching() const override { return VO50::TParticleBatching::kPure; }
};

// (start, end, count): count evenly spaced values from start to end
// inclusive, one per evaluation, then again from start. The counter belongs
// to the instance, so every particle that uses one instance shares it.
class ParticleClosedCycle : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(ParticleClosedCycle)
public:
    VO50::TParticleBatching GetBatching() const override { return VO50::TParticleBatching::kOwnState; }
    uint32_t GetCounter() const { return mCounter; }

private:
    uint32_t mCounter = 0;
};

// A settable data value of 1 to 4 floats (a particle system's data member).
class ParticleVector : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(ParticleVector)
public:
    VO50::TParticleBatching GetBatching() const override { return VO50::TParticleBatching::kPure; }
    static constexpr int kMaxComponents = 4;
    void SetComponentCount(int count) { mCount = count; }
    int GetComponentCount() const { return mCount; }
    float values[kMaxComponents] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    int mCount = 1;
};

// A random point on a polyline, uniform along its length, plus an offset.
class ParticlePathRandom : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(ParticlePathRandom)
public:
    VO50::TParticleBatching GetBatching() const override { return VO50::TParticleBatching::kOwnState; }
    // "x1, y1, x2, y2, ...": numbers separated by commas; a token that is
    // no number reads as 0, a lone x at the end is dropped.
    void SetPath(const str& text);
    // Stores the points, reseeds from the library clock's last frame delta
    // and rebuilds the cumulative lengths.
    void SetPoints(const std::vector<TVec2>& points);
    void SetOffset(const TVec2& offset) { mOffset = offset; }

    const std::vector<TVec2>& GetPoints() const { return mPoints; }
    const std::vector<float>& GetLengths() const { return mLengths; }
    VO50::TMersenneTwister& GetGenerator() { return mRandom; }

private:
    std::vector<TVec2> mPoints;
    std::vector<float> mLengths;  // cumulative, 0 to 1
    TVec2 mOffset{0.0f, 0.0f};
    VO50::TMersenneTwister mRandom;
};

}  // namespace zvlib
