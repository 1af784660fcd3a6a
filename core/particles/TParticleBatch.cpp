/*
 * Runs one step of a compiled particle stream over a batch by calling a node's Evaluate on each
 * running particle in turn. A particle's arguments are gathered from the columns into a scratch
 * stack, the node runs there, and its result is scattered back into the columns. Refusals and
 * reports queue up as events until EmitEvents writes them in particle order.
 */
#include "core/particles/TParticleBatch.h"

#include <algorithm>

#include "core/foundation/Log.h"

namespace VO50 {

void TParticleBatch::Stop(int p, const TParticleBatchStep& step, const char* why) {
    if (!running[p]) return;
    running[p] = 0;
    mStopped = true;
    // A null reason stops the particle without a log line. The event keeps the step's address, so
    // the step has to live until EmitEvents.
    if (why) mEvents.push_back(Event{p, step.index, &step, why, str(), 0, nullptr});
}

void TParticleBatch::Report(int p, const TParticleBatchStep& step, const str& message, int line,
                            const char* file) {
    mEvents.push_back(Event{p, step.index, &step, nullptr, message, line, file});
}

bool TParticleBatch::EvaluateOne(int p, const TParticleBatchStep& step, TParticleFunction& node,
                                 int argumentCount, int* depth, const char** fault) {
    TParticleStack& stack = mStack;
    stack.offsets[0] = 0;
    for (int k = 0; k < argumentCount; ++k) {
        const int n = step.sizes[k];
        stack.sizes[k] = uint8_t(n);
        stack.offsets[k + 1] = stack.offsets[k] + n;
        float* to = stack.data + stack.offsets[k];
        for (int c = 0; c < n; ++c) to[c] = Column(step.At(k, c))[p];
    }
    stack.count = argumentCount;
    // The room left above the step's place on the real stack.
    stack.capacity = TParticleStack::kMaxEntries - step.entry;
    // With resultAt 1000 the node gets 20 floats, so a push too big for the real stack is refused
    // here too, although these offsets start at 0.
    stack.dataCapacity = TParticleStack::kMaxFloats - step.resultAt;

    TParticleCursor cursor;
    cursor.system = system;
    cursor.stack = &stack;
    cursor.depth = 0;
    cursor.top = uint8_t(argumentCount);
    cursor.argumentCount = uint8_t(argumentCount);
    mContext.data = records[p];
    mContext.alive = alive[p];
    mContext.elapsed = elapsed;
    const bool accepted = node.Evaluate(mContext, cursor);
    // Copied back even after a refusal, as the node may have cleared it before refusing.
    alive[p] = mContext.alive;
    *depth = cursor.depth;
    *fault = cursor.fault;
    return accepted;
}

void TParticleBatch::EvaluateEach(const TParticleBatchStep& step, TParticleFunction& node) {
    for (int p = 0; p < count; ++p) {
        if (!running[p]) continue;
        int depth = 0;
        const char* fault = nullptr;
        if (!EvaluateOne(p, step, node, step.argumentCount, &depth, &fault)) {
            Stop(p, step, fault);
            continue;
        }
        if (!step.pushes) {
            if (depth != 0) Stop(p, step, "it left a value it did not declare");
            continue;
        }
        // Depth is tested first because without a push sizes[0] may still hold the first
        // argument's size. Columns are fixed places, so a longer result would spill into the next
        // value's column.
        if (depth != 1 || ResultSize() != step.resultSize) {
            Stop(p, step, "its result is not the size it declared");
            continue;
        }
        for (int c = 0; c < step.resultSize; ++c) Column(step.resultAt + c)[p] = mStack.data[c];
    }
}

void TParticleBatch::EmitEvents() {
    if (mEvents.empty()) return;
    // One particle at a time logs a particle's lines before the next one's.
    std::stable_sort(mEvents.begin(), mEvents.end(), [](const Event& a, const Event& b) {
        // Particle 0 stopping at step 2 is logged before particle 5 stopping at step 1. Events
        // equal in both keep their queued order, as the sort is stable.
        return a.particle != b.particle ? a.particle < b.particle : a.step < b.step;
    });
    for (const Event& e : mEvents) {
        if (!e.fault) {
            TFailure::Current()->Report(e.message.CStr(), e.line, e.file);
            continue;
        }
        TParticleInstruction* instruction = e.at->instruction;
        // The flag sits on the instruction, so it also holds for later batches and for
        // RunParticleStream over the same instruction.
        if (instruction->faultReported) continue;
        instruction->faultReported = true;
        const char* name = instruction->function ? instruction->function->GetClassName() : "?";
        WriteLog(str::Format("Particle stream stopped at %s: %s", name, e.fault));
    }
    mEvents.clear();
}

// ------------------------------------------------------ nodes by default

bool TParticleFunction::DescribeBatch(TParticleBatchShape& shape) {
    const TParticleBatching kind = GetBatching();
    if (kind == TParticleBatching::kNone) return false;
    shape.resultSize = GetResultSize(shape.argumentCount, shape.sizes);
    // Evaluate can refuse any particle, so the default answer has to allow for stops.
    shape.mayStop = true;
    shape.ownState = kind == TParticleBatching::kOwnState;
    return true;
}

void TParticleFunction::EvaluateBatch(TParticleBatch& batch, const TParticleBatchStep& step) {
    batch.EvaluateEach(step, *this);
}

}  // namespace VO50
