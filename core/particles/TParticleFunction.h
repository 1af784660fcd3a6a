#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

class TLuaParticleSystem;
class TParticleBatch;
class TParticleFunction;
struct TParticleBatchShape;
struct TParticleBatchStep;
struct TParticleCursor;

// How a node that the engine does not know runs when its stream is evaluated
// a step at a time over a batch of particles (TParticleProgram): each
// running particle in turn through Evaluate, at that step.
enum class TParticleBatching : uint8_t {
    // Nothing is known of it: a stream that holds it runs one particle at a
    // time, as written.
    kNone,
    // Its result depends only on its arguments, the particle's record and the
    // step's time. It pushes exactly GetResultSize floats or refuses, and
    // writes, draws and logs nothing else.
    kPure,
    // As kPure, but it keeps state of its own (a counter, a generator of its
    // own) that every evaluation advances. Its evaluations keep particle
    // order, so a stream that names the same node at two steps runs one
    // particle at a time.
    kOwnState,
};

// A class's identity: its creator, which makes one node of the class (the
// same function is registered under the class's command names).
// TParticleFunction::ClassId makes nothing.
using TParticleFunctionCreator = TParticleFunction* (*)();

// A stack of values, each an entry of a few floats laid side by side:
// entry i holds sizes[i] floats from data[offsets[i]]. The evaluation stack
// lives on the call stack of one batch of particles; a particle's record is
// seen through the same layout (its members are the entries).
struct TParticleStack {
    static constexpr int kMaxEntries = 255;
    static constexpr int kMaxFloats = 1020;

    float* data = nullptr;
    uint8_t* sizes = nullptr;
    int32_t offsets[kMaxEntries + 1] = {};
    int32_t count = 0;
    int32_t capacity = 0;      // entries
    int32_t dataCapacity = 0;  // floats

    // Writes one entry of n floats at the cursor's depth (the source may
    // overlap it) and moves the cursor past it. False, and nothing written,
    // when the entry or its floats would not fit.
    bool Push(TParticleCursor& cursor, const float* values, int n);
    // count = index + n; sizes from the index on, offsets recomputed.
    // False when that reaches past the stack.
    bool SetSizes(int index, const uint8_t* newSizes, int n);

    // Floats from the start of entry `from` up to the start of entry `to`.
    int FloatsBetween(int from, int to) const { return offsets[to] - offsets[from]; }
};

// The particle being evaluated: its record as a stack of members.
struct TParticleContext : TParticleStack {
    uint32_t elapsed = 0;  // ms of this step; 0 while the init stream runs
    uint8_t alive = 1;     // FExpire clears it

    // Floats of the record that the members cover.
    int RecordFloats() const { return offsets[count]; }
};

// Where the running node finds its arguments and puts its result.
struct TParticleCursor {
    TLuaParticleSystem* system = nullptr;
    TParticleStack* stack = nullptr;
    uint8_t depth = 0;  // first argument; where the result goes
    uint8_t top = 0;    // entries in use
    int32_t capacity = TParticleStack::kMaxEntries;
    uint8_t argumentCount = 0;
    // Why the running node refused, for the stream's log line (static text).
    const char* fault = nullptr;

    // Argument k (0-based) of the running node.
    float* Arg(int k) const { return stack->data + stack->offsets[depth + k]; }
    int Size(int k) const { return stack->sizes[depth + k]; }
    // Floats from argument k to the top of the stack.
    int FloatsFrom(int k) const { return stack->offsets[top] - stack->offsets[depth + k]; }
    // Refuses the node's call with a reason; answers false for `return`.
    bool Refuse(const char* why) {
        fault = why;
        return false;
    }
};

// One node of a compiled particle expression. Nodes evaluate on one
// particle at a time: they read their arguments in place from the cursor's
// depth, push at most one result (TParticleStack::Push) and answer false to
// stop the rest of the stream for that particle. Main thread only.
class TParticleFunction {
public:
    TParticleFunction() = default;
    TParticleFunction(const TParticleFunction&) = delete;
    TParticleFunction& operator=(const TParticleFunction&) = delete;

    static TParticleFunction* ClassId() { return nullptr; }

    virtual const char* GetClassName() const { return "TParticleFunction"; }
    virtual bool IsKindOf(TParticleFunctionCreator id) const { return id == &ClassId; }
    virtual bool IsA(TParticleFunctionCreator id) const { return IsKindOf(id); }
    virtual ~TParticleFunction() = default;
    virtual void Hook() {}
    // Floats of the result for that many arguments of those sizes; worked
    // out when the stream is compiled.
    virtual uint8_t GetResultSize(uint8_t argumentCount, const uint8_t* argumentSizes) = 0;
    virtual bool Evaluate(TParticleContext& context, TParticleCursor& cursor) = 0;

    // For a node the engine does not know: see TParticleBatching.
    virtual TParticleBatching GetBatching() const { return TParticleBatching::kNone; }
    // Answers, for the arguments the shape describes, how the node runs over
    // a batch (the shape's out fields); false when its stream must run one
    // particle at a time. By default from GetBatching and GetResultSize.
    virtual bool DescribeBatch(TParticleBatchShape& shape);
    // The step over every running particle of the batch, with the results
    // Evaluate would give one particle at a time. By default each running
    // particle in turn through Evaluate.
    virtual void EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step);

    const str& GetName() const { return mName; }
    void SetName(const str& name) { mName = name; }

private:
    str mName;
};

// Declares the creator, the identity, the class name and the evaluation of a
// node class (the engine's nodes and the library's alike).
#define ZV_PARTICLE_FUNCTION(Name)                                                       \
public:                                                                                  \
    static ::VO50::TParticleFunction* Create() {                                         \
        return new Name();                                                               \
    }                                                                                    \
    static ::VO50::TParticleFunctionCreator Identity() {                                 \
        return &Name::Create;                                                            \
    }                                                                                    \
    const char* GetClassName() const override {                                          \
        return #Name;                                                                    \
    }                                                                                    \
    bool IsKindOf(::VO50::TParticleFunctionCreator id) const override {                  \
        return id == &Name::Create || ::VO50::TParticleFunction::IsKindOf(id);           \
    }                                                                                    \
    bool IsA(::VO50::TParticleFunctionCreator id) const override {                       \
        return IsKindOf(id);                                                             \
    }                                                                                    \
    uint8_t GetResultSize(uint8_t argumentCount, const uint8_t* argumentSizes) override; \
    bool Evaluate(::VO50::TParticleContext& context, ::VO50::TParticleCursor& cursor) override;

// Declares a node class's own evaluation over batches (DescribeBatch and
// EvaluateBatch), after ZV_PARTICLE_FUNCTION.
#define ZV_PARTICLE_COLUMNS                                          \
    bool DescribeBatch(::VO50::TParticleBatchShape& shape) override; \
    void EvaluateBatch(::VO50::TParticleBatch& batch, const ::VO50::TParticleBatchStep& step) override;

// One compiled step of a stream.
struct TParticleInstruction {
    std::shared_ptr<TParticleFunction> function;
    const uint8_t* argumentSizes = nullptr;  // the inline bytes or the system's pool
    uint8_t inlineSizes[3] = {0, 0, 0};
    uint8_t argumentCount = 0;
    bool faultReported = false;  // its refusals are logged once

    TParticleInstruction() = default;
    TParticleInstruction(const TParticleInstruction& o) { *this = o; }
    TParticleInstruction& operator=(const TParticleInstruction& o);
};

// Runs the instructions on one particle (cursor at depth 0, top 0); false
// when an instruction stopped the stream. A refusal with a reason is logged
// once per instruction.
bool RunParticleStream(TParticleInstruction* begin, TParticleInstruction* end, TParticleContext& context,
                       TParticleCursor& cursor);

// The particle engine's failure sink: where nodes report why they refused.
class TFailure {
public:
    virtual ~TFailure() = default;
    // "%s(%d): %s" with the file, the line and the message.
    virtual void Report(const char* message, int line, const char* file);
    virtual void ReportText(const char* message);

    // The sink in use (a static one unless a test installs its own).
    static TFailure* Current();
    // Null restores the static one.
    static void SetCurrent(TFailure* sink);
};

}  // namespace VO50
