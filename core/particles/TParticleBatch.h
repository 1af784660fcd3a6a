#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/str.h"
#include "core/particles/TParticleFunction.h"

namespace VO50 {

// What the stream compiler tells a node of the arguments one of its steps
// will find, and what the node answers (TParticleFunction::DescribeBatch).
// Argument sizes are the floats the stream really leaves, worked out step by
// step, not what the Lua compiler expected.
struct TParticleBatchShape {
    // In.
    uint8_t argumentCount = 0;
    const uint8_t* sizes = nullptr;           // floats of each argument
    const float* const* constants = nullptr;  // an argument's floats when a constant pushed it, else null
    int recordFloats = 0;
    TLuaParticleSystem* system = nullptr;

    // Out.
    int resultSize = -1;              // floats of the entry it pushes; -1 when it cannot run in batches
    bool pushes = true;               // false: it leaves no entry (an assignment)
    const float* constant = nullptr;  // its result, when it is the same for every particle
    int randomWords = 0;              // outputs of the particle generator each particle draws, in order
    bool mayStop = false;             // it may refuse a particle for that particle's values
    bool ownState = false;            // it keeps state that each evaluation advances
    uint32_t constantOnly = 0;        // bit k: argument k, a constant, is read only from `constants`
    // A data member it evaluates, and the size it has now: a change of size
    // compiles the stream again.
    TParticleFunction* member = nullptr;
    int memberSize = 0;
};

// One step of a stream compiled for batches, as its node sees it. Every
// value stack float of the stream has a fixed place for all particles: the
// float at offset f of particle p lives in TParticleBatch::Column(f)[p].
struct TParticleBatchStep {
    TParticleInstruction* instruction = nullptr;
    TParticleFunction* function = nullptr;
    int index = 0;  // in the stream
    uint8_t argumentCount = 0;
    const uint8_t* sizes = nullptr;           // floats of each argument
    const int32_t* argumentAt = nullptr;      // first float of each argument
    const float* const* constants = nullptr;  // as in the shape
    int32_t entry = 0;                        // value stack entry of its first argument (its result's)
    int32_t resultAt = 0;                     // first float of its result (its first argument's)
    int resultSize = 0;
    bool pushes = true;
    int randomAt = 0;  // its first word among each particle's drawn words
    bool skipped = false;

    int At(int k, int component = 0) const { return argumentAt[k] + component; }
    const float* Constant(int k) const { return constants[k]; }
};

// Up to kSize particles evaluated a step at a time. A node's step reads its
// arguments' columns and writes its result's; pure arithmetic may run over
// every particle, but anything a particle could see afterwards (its record,
// its life, a node's own state, a report) only for running ones.
class TParticleBatch {
public:
    static constexpr int kSize = 256;

    TLuaParticleSystem* system = nullptr;
    int count = 0;
    float* const* records = nullptr;
    uint8_t* running = nullptr;  // 0 once a step refused the particle
    uint8_t* alive = nullptr;    // FExpire clears
    uint32_t elapsed = 0;        // ms of this step; 0 for the init stream

    float* Column(int at) const { return mColumns + size_t(at) * size_t(kSize); }
    // Floats of a particle's record.
    int RecordFloats() const { return mContext.RecordFloats(); }
    // The words the particle generator gave particle p for the step, in the
    // order one particle at a time would have drawn them.
    const uint32_t* Words(int p, const TParticleBatchStep& step) const {
        return mWords + size_t(p) * size_t(mWordsPerParticle) + size_t(step.randomAt);
    }

    // Whether no particle has stopped yet in this run.
    bool AllRunning() const { return !mStopped; }
    // Particle p refuses at the step: the rest of its stream does not run.
    // A reason is logged once per instruction, as one particle at a time.
    void Stop(int p, const TParticleBatchStep& step, const char* why);
    // A line a node reports for particle p at the step (TFailure), logged in
    // the order one particle at a time would have logged it.
    void Report(int p, const TParticleBatchStep& step, const str& message, int line, const char* file);

    // Runs the node on particle p as one particle at a time would: the step's
    // first `argumentCount` arguments on a value stack of the same room.
    // Answers whether it accepted; `depth` the entries it left (1 after a
    // push), `fault` its reason otherwise. The pushed entry is Result().
    bool EvaluateOne(int p, const TParticleBatchStep& step, TParticleFunction& node, int argumentCount,
                     int* depth, const char** fault);
    const float* Result() const { return mStack.data; }
    int ResultSize() const { return mStack.sizes[0]; }
    // EvaluateOne on every running particle; its result goes to the step's
    // columns, and a result of another size than the step's stops the particle.
    void EvaluateEach(const TParticleBatchStep& step, TParticleFunction& node);

private:
    friend class TParticleProgram;

    struct Event {
        int particle;
        int step;
        const TParticleBatchStep* at;
        const char* fault;  // a refusal's reason, or null for a report
        str message;
        int line;
        const char* file;
    };

    void EmitEvents();

    float* mColumns = nullptr;
    bool mStopped = false;
    const uint32_t* mWords = nullptr;
    int mWordsPerParticle = 0;
    TParticleStack mStack;
    std::vector<float> mStackData;
    std::vector<uint8_t> mStackSizes;
    TParticleContext mContext;
    std::vector<Event> mEvents;
};

}  // namespace VO50
