/*
 * Turns a particle instruction stream into a list of steps that run over a batch of particles, and
 * runs them. Compile walks the stream once with a simulated value stack, which fixes where each
 * step finds its arguments, puts its result and takes its random words; a second pass hands out
 * pointers into the shared pools. Run then fills the random words and evaluates the steps in
 * stream order over the same columns. Fits tells whether a layout still matches the compiled one,
 * so it belongs before Run whenever the records or members may have changed.
 */
#include "core/particles/TParticleProgram.h"

#include <algorithm>
#include <set>

#include "core/foundation/TMersenneTwister.h"
#include "core/particles/TLuaParticleSystem.h"

namespace VO50 {

void TParticleProgram::Clear() {
    mSteps.clear();
    mSizes.clear();
    mArgumentAt.clear();
    mConstants.clear();
    mMembers.clear();
    mWordsPerParticle = 0;
    mRecordFloats = -1;
    mMemberCount = -1;
    mBatch.mContext.sizes = nullptr;
}

bool TParticleProgram::Compile(std::vector<TParticleInstruction>& stream, TLuaParticleSystem* system,
                               const TParticleContext& layout) {
    Clear();
    mRecordFloats = layout.RecordFloats();
    mMemberCount = layout.count;
    mBatch.mContext.sizes = layout.sizes;
    struct Entry {
        int32_t at;
        uint8_t size;
        // Null when the value is not known at compile time.
        const float* constant;
        int producer;  // the step that pushed it
    };
    std::vector<Entry> stack;
    std::set<const TParticleFunction*> ownState;
    std::vector<uint32_t> constantOnly;
    int firstStop = -1, lastRandom = -1, maxFloats = 1, words = 0;
    const int recordFloats = layout.RecordFloats();

    for (size_t i = 0; i < stream.size(); ++i) {
        TParticleInstruction& instruction = stream[i];
        const int count = instruction.argumentCount;
        if (!instruction.function || int(stack.size()) < count) return false;
        const int depth = int(stack.size()) - count;
        // A result starts where the step's first argument did. With entries of 2 floats at 0 and 1
        // float at 2, a step taking one argument has depth 1 and base 0 + 2 = 2.
        const int32_t base = depth > 0 ? stack[size_t(depth - 1)].at + stack[size_t(depth - 1)].size : 0;

        TParticleBatchStep step;
        step.instruction = &instruction;
        step.function = instruction.function.get();
        step.index = int(i);
        step.argumentCount = uint8_t(count);
        step.entry = depth;
        step.resultAt = base;
        // The pools become the step's pointers once they stop growing.
        for (int k = 0; k < count; ++k) {
            const Entry& e = stack[size_t(depth + k)];
            mSizes.push_back(e.size);
            mArgumentAt.push_back(e.at);
            mConstants.push_back(e.constant);
        }

        TParticleBatchShape shape;
        shape.argumentCount = uint8_t(count);
        // These pointers serve this call only: the next step's push_back may move the pools.
        shape.sizes = mSizes.data() + (mSizes.size() - size_t(count));
        shape.constants = mConstants.data() + (mConstants.size() - size_t(count));
        shape.recordFloats = recordFloats;
        shape.system = system;
        // The result size must fit the uint8_t of Entry and of the size pool, hence the limit of
        // 255.
        if (!step.function->DescribeBatch(shape) || shape.resultSize < 0 || shape.resultSize > 255)
            return false;
        // A push past the value stack refuses one particle at a time.
        if (shape.pushes &&
            (depth >= TParticleStack::kMaxEntries || base + shape.resultSize > TParticleStack::kMaxFloats))
            return false;
        // A data member's state is the member's.
        if (shape.ownState && !ownState.insert(shape.member ? shape.member : step.function).second)
            return false;
        if (shape.member) mMembers.push_back(MemberSize{shape.member, shape.memberSize});
        // The first stop and the last draw are enough to settle every pair. A step that does both
        // passes: stop 3 with last draw 3 compiles, stop 2 with last draw 3 does not.
        if (shape.mayStop && firstStop < 0) firstStop = int(i);
        // Steps drawing 2 and then 3 words get offsets 0 and 2, and each particle needs 5.
        step.randomAt = words;
        if (shape.randomWords > 0) {
            words += shape.randomWords;
            lastRandom = int(i);
        }
        // A constant read only as a constant need not fill its columns.
        for (int k = 0; k < count && k < 32; ++k) {
            if (!(shape.constantOnly & (1u << k))) continue;
            const Entry& e = stack[size_t(depth + k)];
            if (!e.constant) return false;
            mSteps[size_t(e.producer)].skipped = true;
        }
        step.resultSize = shape.resultSize;
        step.pushes = shape.pushes;
        // The columns must hold the arguments as well as the result, whichever reaches further. At
        // base 2, arguments of 2 and 1 floats end at 5 and a result of 4 ends at 6, so 6 columns
        // are needed.
        int32_t top = base;
        for (int k = 0; k < count; ++k) top += stack[size_t(depth + k)].size;
        maxFloats = std::max({maxFloats, int(top), int(base + shape.resultSize)});

        stack.resize(size_t(depth));
        if (shape.pushes)
            stack.push_back(Entry{base, uint8_t(shape.resultSize), shape.constant, int(mSteps.size())});
        mSteps.push_back(step);
    }
    // Each particle's numbers are drawn ahead in the order it would draw
    // them; one that stopped before a draw would have drawn fewer.
    if (firstStop >= 0 && firstStop < lastRandom) return false;
    if (words > 0 && !TLuaParticleSystem::GetRandom()) return false;

    // Arguments were pooled in step order, so a running sum of the argument counts finds each
    // step's part.
    size_t at = 0;
    for (TParticleBatchStep& step : mSteps) {
        step.sizes = mSizes.data() + at;
        step.argumentAt = mArgumentAt.data() + at;
        step.constants = mConstants.data() + at;
        at += step.argumentCount;
    }
    mColumns.assign(size_t(maxFloats) * size_t(kBatchSize), 0.0f);
    mWordsPerParticle = words;
    mWords.assign(size_t(words) * size_t(kBatchSize), 0u);

    TParticleBatch& b = mBatch;
    b.system = system;
    // The batch points into this object's own vectors; a copied program would still point at the
    // source's.
    b.mColumns = mColumns.data();
    b.mWords = mWords.data();
    b.mWordsPerParticle = words;
    b.mStackData.assign(TParticleStack::kMaxFloats, 0.0f);
    b.mStackSizes.assign(TParticleStack::kMaxEntries, 0);
    b.mStack.data = b.mStackData.data();
    b.mStack.sizes = b.mStackSizes.data();
    b.mContext.count = layout.count;
    b.mContext.capacity = layout.capacity;
    std::copy(layout.offsets, layout.offsets + layout.count + 1, b.mContext.offsets);
    b.mContext.dataCapacity = layout.dataCapacity;
    return true;
}

// The sizes are compared by address, so an equal array elsewhere does not fit.
bool TParticleProgram::Fits(const TParticleContext& layout) const {
    if (mRecordFloats != layout.RecordFloats() || mMemberCount != layout.count ||
        mBatch.mContext.sizes != layout.sizes)
        return false;
    for (const MemberSize& m : mMembers)
        if (m.member->GetResultSize(0, nullptr) != m.size) return false;
    return true;
}

void TParticleProgram::Run(float* const* records, int count, uint32_t elapsedMs, uint8_t* alive) {
    count = std::clamp(count, 0, int(kBatchSize));
    if (count == 0) return;
    TParticleBatch& b = mBatch;
    b.count = count;
    b.records = records;
    b.alive = alive;
    b.elapsed = elapsedMs;
    std::fill(mRunning, mRunning + count, uint8_t(1));
    b.running = mRunning;
    b.mStopped = false;
    // Draws for the actual count, not the full batch: 3 particles of 5 words take 15, and a short
    // batch advances the generator no further.
    if (mWordsPerParticle > 0)
        if (TMersenneTwister* random = TLuaParticleSystem::GetRandom())
            random->Fill(mWords.data(), count * mWordsPerParticle);
    for (const TParticleBatchStep& step : mSteps)
        if (!step.skipped) step.function->EvaluateBatch(b, step);
    b.EmitEvents();
}

}  // namespace VO50
