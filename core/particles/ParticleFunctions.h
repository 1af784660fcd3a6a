#pragma once

#include <cstdint>

#include "core/foundation/TVec.h"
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
    int GetIndex() const { return int16_t(mPayload & 0xFFFFu); }
    int GetSize() const { return int(mPayload >> 16); }

private:
    uint32_t mPayload;
};

class FAssign : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FAssign)
};
class FAdd : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FAdd)
};
class FSub : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FSub)
};
class FMul : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FMul)
};
class FDiv : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FDiv)
};
class FUnm : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FUnm)
};
class FLt : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FLt)
};
class FLe : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FLe)
};
class FIndex : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FIndex)
};
class FVIndex : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FVIndex)
};
class FNewIndex : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FNewIndex)
};
class FTimeScale : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FTimeScale)
};
class FAge : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FAge)
};
class FExpire : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FExpire)
};
class FVec : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FVec)
};
class FHSL : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FHSL)
};
class FDistance : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FDistance)
};
class FDebug : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FDebug)
};
class FAlpha : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FAlpha)
};
class FRange : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FRange)
};
class FPick : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FPick)
};
class FSelect : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FSelect)
};
class FFade : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FFade)
};
class F2dRadius : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(F2dRadius)
};
class F2dRotation : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(F2dRotation)
};

// The cycles keep their step in the node, so the instruction (not the
// particle) owns the cycle.
class FOpenCycle : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FOpenCycle)
    uint32_t GetCounter() const { return mCounter; }

private:
    uint32_t mCounter = 0;
};
class FClosedCycle : public TParticleFunction {
    ZV_PARTICLE_FUNCTION(FClosedCycle)
    uint32_t GetCounter() const { return mCounter; }

private:
    uint32_t mCounter = 0;
};

// The random numbers of every particle system: one generator for the
// process, made by the first live system and deleted with the last.
class TMersenneTwister;
TMersenneTwister* GetParticleRandom();

}  // namespace VO50
