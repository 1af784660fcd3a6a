#pragma once

#include <algorithm>
#include <cstdint>

#include "core/foundation/TVec.h"
#include "core/particles/TParticleBatch.h"
#include "core/particles/TParticleFunction.h"

namespace VO50 {

// The engine's particle nodes. a, b and c are a node's first three
// arguments; every node checks what it reads against the stack, so a
// malformed stream stops for the particle instead of reading stray floats.

// A constant: a float or a 2, 3 or 4 float vector. Answers as the base class.
template <typename T>
class FPush : public TParticleFunction {
public:
    explicit FPush(const T& value) : mValue(value) {}
    uint8_t GetResultSize(uint8_t, const uint8_t*) override { return uint8_t(sizeof(T) / sizeof(float)); }
    bool Evaluate(TParticleContext&, TParticleCursor& cursor) override {
        return cursor.stack->Push(cursor, reinterpret_cast<const float*>(&mValue),
                                  int(sizeof(T) / sizeof(float)));
    }
    bool DescribeBatch(TParticleBatchShape& shape) override {
        shape.resultSize = int(sizeof(T) / sizeof(float));
        shape.constant = reinterpret_cast<const float*>(&mValue);
        return true;
    }
    void EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) override {
        const float* v = reinterpret_cast<const float*>(&mValue);
        for (size_t c = 0; c < sizeof(T) / sizeof(float); ++c)
            std::fill_n(batch.Column(step.resultAt + int(c)), batch.count, v[c]);
    }
    const T& GetValue() const { return mValue; }

private:
    T mValue;
};

// A member: a record member (index >= 0, its float offset) or a data member
// (index -n). The payload: low 16 bits the signed index, high 16 bits the
// size in floats. Answers as the base class.
class FGetParticleParam : public TParticleFunction {
public:
    explicit FGetParticleParam(uint32_t payload) : mPayload(payload) {}
    uint8_t GetResultSize(uint8_t, const uint8_t*) override { return uint8_t(mPayload >> 16); }
    bool Evaluate(TParticleContext& context, TParticleCursor& cursor) override;
    bool DescribeBatch(TParticleBatchShape& shape) override;
    void EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) override;
    int GetIndex() const { return int16_t(mPayload & 0xFFFFu); }
    int GetSize() const { return int(mPayload >> 16); }

private:
    uint32_t mPayload;
};

class FAssign : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FAssign)
    ZV_PARTICLE_COLUMNS
};
class FAdd : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FAdd)
    ZV_PARTICLE_COLUMNS
};
class FSub : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FSub)
    ZV_PARTICLE_COLUMNS
};
class FMul : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FMul)
    ZV_PARTICLE_COLUMNS
};
class FDiv : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FDiv)
    ZV_PARTICLE_COLUMNS
};
class FUnm : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FUnm)
    ZV_PARTICLE_COLUMNS
};
class FLt : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FLt)
    ZV_PARTICLE_COLUMNS
};
class FLe : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FLe)
    ZV_PARTICLE_COLUMNS
};
class FIndex : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FIndex)
    ZV_PARTICLE_COLUMNS
};
class FVIndex : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FVIndex)
    ZV_PARTICLE_COLUMNS
};
class FNewIndex : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FNewIndex)
    ZV_PARTICLE_COLUMNS
};
class FTimeScale : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FTimeScale)
    ZV_PARTICLE_COLUMNS
};
class FAge : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FAge)
    ZV_PARTICLE_COLUMNS
};
class FExpire : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FExpire)
    ZV_PARTICLE_COLUMNS
};
class FVec : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FVec)
    ZV_PARTICLE_COLUMNS
};
class FHSL : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FHSL)
    ZV_PARTICLE_COLUMNS
};
class FDistance : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FDistance)
    ZV_PARTICLE_COLUMNS
};
// Logs each particle's values: a stream that holds it runs one particle at a
// time, so that its lines keep their order.
class FDebug : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FDebug)
};
class FAlpha : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FAlpha)
    ZV_PARTICLE_COLUMNS
};
class FRange : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FRange)
    ZV_PARTICLE_COLUMNS
};
class FPick : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FPick)
    ZV_PARTICLE_COLUMNS
};
class FSelect : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FSelect)
    ZV_PARTICLE_COLUMNS
};
class FFade : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FFade)
    ZV_PARTICLE_COLUMNS
};
class F2dRadius : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(F2dRadius)
    ZV_PARTICLE_COLUMNS
};
class F2dRotation : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(F2dRotation)
    ZV_PARTICLE_COLUMNS
};

// The cycles keep their step in the node, so the instruction (not the
// particle) owns the cycle.
class FOpenCycle : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FOpenCycle)
    ZV_PARTICLE_COLUMNS
    uint32_t GetCounter() const { return mCounter; }

private:
    uint32_t mCounter = 0;
};
class FClosedCycle : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FClosedCycle)
    ZV_PARTICLE_COLUMNS
    uint32_t GetCounter() const { return mCounter; }

private:
    uint32_t mCounter = 0;
};

// The random numbers of every particle system: one generator for the
// process, made by the first live system and deleted with the last.
class TMersenneTwister;
TMersenneTwister* GetParticleRandom();

}  // namespace VO50
