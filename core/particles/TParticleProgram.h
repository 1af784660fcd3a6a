#pragma once

#include <cstdint>
#include <vector>

#include "core/particles/TParticleBatch.h"
#include "core/particles/TParticleFunction.h"

namespace VO50 {

class TLuaParticleSystem;

// A stream compiled to run a step at a time over batches of particles: each
// node once per batch over columns of floats (one per value stack float),
// instead of every node once per particle. Its results are the ones the
// stream gives one particle at a time (RunParticleStream), bit for bit:
// the same values, records, expiries, random numbers, node state and log
// lines in the same order.
//
// A stream compiles only when that holds for it: every node describes how
// it runs in batches (TParticleFunction::DescribeBatch), the value stack
// never overflows, no node with state of its own sits at two steps, and no
// step that may stop a particle comes before a step that draws random
// numbers (each particle's numbers are drawn before the batch, in the
// order one particle at a time would draw them). Otherwise the owner runs
// the stream one particle at a time. Main thread only.
class TParticleProgram {
public:
    static constexpr int kBatchSize = TParticleBatch::kSize;

    TParticleProgram() = default;
    TParticleProgram(const TParticleProgram&) = delete;
    TParticleProgram& operator=(const TParticleProgram&) = delete;

    // Compiles the stream of the system whose records the layout describes
    // (its member sizes and offsets; borrowed until the next Compile). The
    // instructions are borrowed too: their fault flags are kept there. False
    // when the stream must run one particle at a time.
    bool Compile(std::vector<TParticleInstruction>& stream, TLuaParticleSystem* system,
                 const TParticleContext& layout);
    // Whether the compiled program still fits: the same records and the
    // same sizes of the data members it reads.
    bool Fits(const TParticleContext& layout) const;
    void Clear();

    // Runs the stream over `count` records (at most kBatchSize), with the
    // step's milliseconds; alive[i] is cleared for a record that expired.
    void Run(float* const* records, int count, uint32_t elapsedMs, uint8_t* alive);

    int GetStepCount() const { return int(mSteps.size()); }

private:
    struct MemberSize {
        TParticleFunction* member;
        int size;
    };

    std::vector<TParticleBatchStep> mSteps;
    std::vector<uint8_t> mSizes;
    std::vector<int32_t> mArgumentAt;
    std::vector<const float*> mConstants;
    std::vector<MemberSize> mMembers;
    std::vector<float> mColumns;
    std::vector<uint32_t> mWords;
    int mWordsPerParticle = 0;
    int mRecordFloats = -1;
    int mMemberCount = -1;
    TParticleBatch mBatch;
    uint8_t mRunning[kBatchSize] = {};
};

}  // namespace VO50
