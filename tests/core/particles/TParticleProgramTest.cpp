// Streams run a step at a time over batches of particles give what they give
// one particle at a time: every record float bit for bit, the live order,
// the births and deaths, the random numbers each particle draws, node state
// and the log lines. Each script runs twice from the same seed, once each
// way, through frames that spawn and expire in the same update and that
// hold more particles than one batch.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/particles/ParticleFunctions.h"
#include "tests/core/particles/ParticleTestSupport.h"

namespace VO50::test {
namespace {

// A pure owner function: four floats made from the particle's scale.
class Glow : public TParticleFunction {
public:
    uint8_t GetResultSize(uint8_t, const uint8_t*) override { return 4; }
    bool Evaluate(TParticleContext& context, TParticleCursor& cursor) override {
        const float s = context.data[4];
        const float v[4] = {s, s * 2.0f, 0.5f, 1.0f};
        return cursor.stack->Push(cursor, v, 4);
    }
    TParticleBatching GetBatching() const override { return TParticleBatching::kPure; }
};

struct Outcome {
    std::vector<std::vector<uint32_t>> records;  // live, oldest first, as bits
    std::vector<int> counts;                     // live after each frame
    std::string log;                             // without the time stamps
    bool initBatched = false;
    bool animBatched = false;
};

class BatchedStreams : public ParticleFixture {
protected:
    void TearDown() override {
        TLuaParticleSystem::SetBatchEvaluation(true);
        ParticleFixture::TearDown();
    }

    // The log lines written since `from` bytes, without their stamps.
    std::string LogSince(size_t from) const {
        const std::string text = Log();
        EXPECT_LE(from, text.size()) << "the log wrapped";
        std::istringstream in(text.substr(std::min(from, text.size())));
        std::string line, out;
        while (std::getline(in, line)) out += (line.size() > 26 ? line.substr(26) : line) + "\n";
        return out;
    }

    Outcome Run(const std::string& script, bool batched, const std::vector<int>& frames) {
        TLuaParticleSystem::SetBatchEvaluation(batched);
        TLuaParticleSystem::SetRandomSeed(777u);
        Outcome o;
        Glow glow;
        TLuaParticleSystem system;
        system.AddDataMember("dGlow", &glow);
        // Each run starts its own log, so one run's lines never push the
        // other's past the point where the log wraps.
        SetLogFolder(mDir.c_str());
        const size_t from = Log().size();
        EXPECT_TRUE(system.LoadScript(script.c_str()));
        const int floats = system.GetCollection()->GetFloatsPerRecord();
        for (int ms : frames) {
            system.Update(ms);
            o.counts.push_back(system.GetParticleCount());
        }
        for (float* r : system.GetCollection()->GetLiveList()) {
            std::vector<uint32_t> bits(static_cast<size_t>(floats));
            std::memcpy(bits.data(), r, sizeof(float) * size_t(floats));
            o.records.push_back(bits);
        }
        o.initBatched = system.IsInitStreamBatched();
        o.animBatched = system.IsAnimStreamBatched();
        o.log = LogSince(from);
        return o;
    }

    // Runs the script both ways; answers the batched outcome.
    Outcome Compare(const std::string& script, const std::vector<int>& frames) {
        const Outcome one = Run(script, false, frames);
        const Outcome batch = Run(script, true, frames);
        EXPECT_FALSE(one.initBatched || one.animBatched);
        EXPECT_EQ(batch.counts, one.counts);
        EXPECT_EQ(batch.records.size(), one.records.size());
        for (size_t i = 0; i < std::min(batch.records.size(), one.records.size()); ++i)
            EXPECT_EQ(batch.records[i], one.records[i]) << "live record " << i;
        EXPECT_EQ(batch.log, one.log);
        return batch;
    }
};

// Randomness at several steps per particle (ranges of one and two floats,
// radii, picks), conditionals, ages and a fade; new particles are born and
// old ones expire within the same updates, over several batches.
TEST_F(BatchedStreams, RandomnessConditionalsBirthsAndDeathsMatch) {
    const char* script = R"lua(
pVelocity = Allocate(2)
pAge = Allocate(1)
pLife = Allocate(1)
SetNumParticles(900)
pPosition:Init(fRange(Vec2(0, 0), Vec2(1024, 768)))
pVelocity:Init(f2dRadius(40))
pLife:Init(fPick(200, 450, 700))
pAge:Init(fRange(0, 300))
pColor:Init(fHsl(Color(0.3, 0.5, 0.5, 1)))
pScale:Init(fRange(1, 3) / 2)
SetUpGravity(20)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 300, 0.5, 300, 0)))
pScale:Anim(fSelect(fLess(pAge, 250), pScale * 0.5, -pScale, pScale))
pFrame:Anim(fDistance(pPosition, Vec2(512, 384)))
Anim(fExpire(fLessEqual(pLife, pAge)))
function Update(dt) CreateParticles(300) end
)lua";
    const Outcome batch = Compare(script, {16, 16, 100, 16, 250, 16, 16, 300, 16});
    EXPECT_TRUE(batch.initBatched);
    EXPECT_TRUE(batch.animBatched);
    // Deaths and births within the same frames: never flat, never full.
    ASSERT_EQ(batch.counts.size(), 9u);
    // Short lives already end in the update that made them.
    EXPECT_GT(batch.counts[0], 200);
    EXPECT_LT(batch.counts[0], 300);
    EXPECT_LT(batch.counts[4], 900);
    EXPECT_GT(batch.counts[8], 300);
}

// Cycles keep one counter across particles and batches; indexing, vectors,
// rotations, owner functions and per-particle keys into the record.
TEST_F(BatchedStreams, CyclesIndexingAndOwnerFunctionsMatch) {
    const char* script = R"lua(
pKey = Allocate(1)
pSpin = Allocate(2)
SetNumParticles(700)
pFrame:Init(fOpenCycle(0, 30, 7))
pScale:Init(fClosedCycle(1, 2, 5))
pKey:Init(fPick(1, 2))
pColor:Init(dGlow)
pSpin:Init(f2dRotation(pFrame))
pPosition:Anim(fVec(pPosition[2] + 1, (pPosition + pSpin)[1], 9))
pScale:Anim(CreateValue("index", { GetParticleMemberParts(pPosition), pKey }) + dGlow[2])
Anim(CreateValue("newindex", { GetParticleMemberParts(pSpin), 2, pScale / 4 }))
function Update(dt) CreateParticles(333) end
)lua";
    const Outcome batch = Compare(script, {16, 16, 16});
    EXPECT_TRUE(batch.initBatched);
    EXPECT_TRUE(batch.animBatched);
    ASSERT_EQ(batch.records.size(), 700u);
    // The open cycle ran on across the first 333 particles and past a batch.
    float frame = 0;
    std::memcpy(&frame, &batch.records[300][9], sizeof frame);
    EXPECT_EQ(frame, 30.0f * (float(300 % 7) / 7.0f));
}

// Particles that refuse at a step stop there, the others run on; the reasons
// and reports are logged once per instruction and in particle order.
TEST_F(BatchedStreams, ParticlesThatStopMidStreamMatch) {
    const char* script = R"lua(
pKey = Allocate(1)
pWhich = Allocate(1)
SetNumParticles(400)
pKey:Init(fPick(1, 2, 40))
pWhich:Init(fPick(0, 1, 5, -1))
pScale:Anim(CreateValue("index", { GetParticleMemberParts(pPosition), pKey }))
pFrame:Anim(fSelect(pWhich, 10, 20))
pPosition:Anim(pPosition + Vec2(1, 1))
function Update(dt) CreateParticles(300) end
)lua";
    const Outcome batch = Compare(script, {16, 16, 16});
    EXPECT_TRUE(batch.animBatched);
    EXPECT_NE(batch.log.find("Out of range parameter index [40]"), std::string::npos) << batch.log;
    EXPECT_NE(batch.log.find("Particle stream stopped at FSelect"), std::string::npos) << batch.log;
}

// What cannot run in batches runs one particle at a time, with the same
// results: a debug line per particle, a draw after a step that may stop.
TEST_F(BatchedStreams, StreamsThatCannotBatchRunOneAtATime) {
    const char* script = R"lua(
pWhich = Allocate(1)
SetNumParticles(3)
pWhich:Init(fPick(0, 1, 5))
pFrame:Init(fSelect(pWhich, 10, 20))
pScale:Init(fRange(1, 2))
Anim(fDebug(pFrame, pScale))
function Update(dt) CreateParticles(1) end
)lua";
    const Outcome batch = Compare(script, {16, 16, 16, 16});
    EXPECT_FALSE(batch.initBatched);
    EXPECT_FALSE(batch.animBatched);
    EXPECT_NE(batch.log.find("Particle Values: "), std::string::npos) << batch.log;
}

}  // namespace
}  // namespace VO50::test
