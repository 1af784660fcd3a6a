// The library's particle nodes evaluated on a value stack as the engine
// lays it out, and the particle system wrapper on a real engine system.

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "core/particles/TLuaParticleSystem.h"
#include "lib/frame/DeltaTime.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/core/particles/ParticleTestSupport.h"

namespace zvlib::test {
namespace {

using Args = std::vector<std::vector<float>>;

// The node's result for the arguments, or nothing when it refuses.
std::optional<std::vector<float>> Eval(TParticleFunction& node, const Args& args) {
    // The stack keeps the floats of its entries back to back, with a size and a start offset for
    // each. The arguments {{2}, {10, 11}} become data 2, 10, 11 with sizes 1, 2 and offsets 0, 1.
    float data[VO50::TParticleStack::kMaxFloats] = {};
    uint8_t sizes[VO50::TParticleStack::kMaxEntries] = {};
    VO50::TParticleStack stack;
    stack.data = data;
    stack.sizes = sizes;
    stack.capacity = VO50::TParticleStack::kMaxEntries;
    stack.dataCapacity = VO50::TParticleStack::kMaxFloats;
    int at = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        sizes[i] = uint8_t(args[i].size());
        stack.offsets[i] = at;
        for (float v : args[i]) data[at++] = v;
    }
    // One offset more than there are entries marks the end of the used floats, 3 in the example
    // above.
    stack.offsets[args.size()] = at;
    stack.count = int(args.size());
    VO50::TParticleContext context;
    VO50::TParticleCursor cursor;
    cursor.stack = &stack;
    // Depth 0 and a top equal to the argument count make the whole stack the arguments of this one
    // node.
    cursor.depth = 0;
    cursor.top = uint8_t(args.size());
    cursor.argumentCount = uint8_t(args.size());
    if (!node.Evaluate(context, cursor)) return std::nullopt;
    // A node leaves its result in the place of its first argument, so it starts at data[0] and
    // sizes[0] tells its length. This also holds for a node called without arguments.
    return std::vector<float>(data, data + sizes[0]);
}

using V = std::vector<float>;

class LibraryParticleNodes : public ::testing::Test {
protected:
    // The clock has to exist before a node is built, because ParticleRandom takes its seed from
    // lastTime. Fixed values make the random tests repeat exactly.
    void SetUp() override {
        DeltaTime::Create();
        DeltaTime::Instance()->lastTime = 777;
        DeltaTime::Instance()->delta = 16;
    }
    void TearDown() override { DeltaTime::Destroy(); }
};

struct NodeCase {
    const char* name;
    // A creator is stored rather than a node: the case table is built outside the fixture's SetUp,
    // when there is no clock yet to seed a node from.
    TParticleFunctionCreator creator;
    Args args;
    std::optional<V> result;
};

void PrintTo(const NodeCase& c, std::ostream* os) {
    *os << c.name;
}

class LibraryParticleNodeTable : public LibraryParticleNodes,
                                 public ::testing::WithParamInterface<NodeCase> {};

TEST_P(LibraryParticleNodeTable, Evaluates) {
    // Create returns a plain pointer that the caller owns. A new node for every case also means
    // that no counter or generator carries over from another one.
    std::unique_ptr<TParticleFunction> node(GetParam().creator());
    const std::optional<V> got = Eval(*node, GetParam().args);
    // An empty expected result means that the node must refuse. The two must agree here before
    // either is dereferenced below, and a refusal on both sides ends the test.
    ASSERT_EQ(got.has_value(), GetParam().result.has_value());
    if (!got) return;
    ASSERT_EQ(got->size(), GetParam().result->size());
    for (size_t i = 0; i < got->size(); ++i) EXPECT_NEAR((*got)[i], (*GetParam().result)[i], 1e-6f) << i;
}

// The cases show the argument forms. GetValueFromIndex takes a one-based index and then the
// values, so 3 with two values is refused. ClosedCycle takes start, end and number of steps.
// Random takes pairs of value and weight, which is why an odd count is refused, and its values
// must have equal sizes.
INSTANTIATE_TEST_SUITE_P(
    Nodes, LibraryParticleNodeTable,
    ::testing::Values(
        NodeCase{"SinOfHalfPi", &ParticleSin::Create, {{1.5707964f}}, V{1.0f}},
        NodeCase{"SinRefusesAVector", &ParticleSin::Create, {{1, 2}}, std::nullopt},
        NodeCase{"SinRefusesTwoArguments", &ParticleSin::Create, {{1}, {2}}, std::nullopt},
        NodeCase{"NormalizeThreeFour", &ParticleNormalize::Create, {{3, 4}}, V{0.6f, 0.8f}},
        NodeCase{"NormalizeOfZeroIsZero", &ParticleNormalize::Create, {{0, 0}}, V{0, 0}},
        NodeCase{"NormalizeRefusesANumber", &ParticleNormalize::Create, {{3}}, std::nullopt},
        NodeCase{"IndexTwoIsTheSecondValue",
                 &ParticleGetValueFromIndex::Create,
                 {{2}, {10, 11}, {20, 21}, {30, 31}},
                 V{20, 21}},
        NodeCase{"IndexOneIsTheFirstValue", &ParticleGetValueFromIndex::Create, {{1}, {10}, {20}}, V{10}},
        NodeCase{"IndexPastTheValuesIsRefused",
                 &ParticleGetValueFromIndex::Create,
                 {{3}, {10}, {20}},
                 std::nullopt},
        NodeCase{"IndexZeroIsRefused", &ParticleGetValueFromIndex::Create, {{0}, {10}, {20}}, std::nullopt},
        NodeCase{
            "NegativeIndexIsRefused", &ParticleGetValueFromIndex::Create, {{-4}, {10}, {20}}, std::nullopt},
        NodeCase{"IndexWithoutValuesIsRefused", &ParticleGetValueFromIndex::Create, {{1}}, std::nullopt},
        NodeCase{"CycleOfOneIsTheEnd", &ParticleClosedCycle::Create, {{0}, {10}, {1}}, V{10}},
        NodeCase{"CycleRefusesUnequalSizes", &ParticleClosedCycle::Create, {{0}, {10, 1}, {3}}, std::nullopt},
        NodeCase{"CycleRefusesTwoArguments", &ParticleClosedCycle::Create, {{0}, {10}}, std::nullopt},
        NodeCase{"RandomRefusesAnOddCount", &ParticleRandom::Create, {{1}, {1}, {2}}, std::nullopt},
        NodeCase{"RandomRefusesNothing", &ParticleRandom::Create, {}, std::nullopt},
        NodeCase{
            "RandomAllZeroWeightsIsTheFirst", &ParticleRandom::Create, {{5, 6}, {0}, {7, 8}, {0}}, V{5, 6}},
        NodeCase{
            "RandomRefusesAShorterValue", &ParticleRandom::Create, {{5, 6}, {0}, {7}, {1}}, std::nullopt}),
    [](const ::testing::TestParamInfo<NodeCase>& info) { return std::string(info.param.name); });

TEST_F(LibraryParticleNodes, RandomChoosesByWeightUnderAFixedSeed) {
    ParticleRandom node;  // seeded from the clock's 777
    int a = 0, b = 0;
    // The weights 1 and 3 should give about 1000 and 3000 of the 4000 draws. One node makes them
    // all, since a new node per draw would start from the seed again and repeat its first choice.
    for (int i = 0; i < 4000; ++i) {
        const std::optional<V> r = Eval(node, {{1}, {1}, {2}, {3}});
        ASSERT_TRUE(r);
        ((*r)[0] == 1.0f ? a : b) += 1;
    }
    EXPECT_EQ(a + b, 4000);
    EXPECT_NEAR(double(b) / double(a), 3.0, 0.3);
    // The same seed draws the same choices.
    ParticleRandom again;
    // The first node has already advanced by 4000 draws, so two new ones are compared. Both are
    // seeded from the same 777 and must stay in step for every draw.
    ParticleRandom other;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Eval(again, {{1}, {1}, {2}, {3}}), Eval(other, {{1}, {1}, {2}, {3}}));
}

TEST_F(LibraryParticleNodes, ClosedCycleStepsEvenlyAndStartsAgain) {
    ParticleClosedCycle node;
    std::vector<float> seen;
    // The position in the cycle is kept in the node, so the same one is evaluated each time. Three
    // steps from 0 to 10 lie 10 / (3 - 1) = 5 apart, and the fourth evaluation is back at 0.
    for (int i = 0; i < 5; ++i) seen.push_back((*Eval(node, {{0}, {10}, {3}}))[0]);
    EXPECT_EQ(seen, (V{0, 5, 10, 0, 5}));
}

TEST_F(LibraryParticleNodes, APathGivesPointsUniformlyAlongItsLength) {
    ParticlePathRandom node;
    node.SetPath("0,0, 10,0, 40,0");  // a 10 px segment, then a 30 px one
    // The lengths are running sums divided by the total: 0 / 40, 10 / 40 and 40 / 40.
    EXPECT_EQ(node.GetLengths(), (V{0.0f, 0.25f, 1.0f}));
    node.SetOffset(TVec2(0.0f, 5.0f));
    int first = 0, second = 0;
    // Points spread evenly by length fall on the 30 px segment three times as often as on the 10
    // px one. Choosing a segment first, whatever its length, would give a ratio near 1. The y of 5
    // comes from the offset alone, as the path lies on y = 0.
    for (int i = 0; i < 4000; ++i) {
        const V p = *Eval(node, {});
        ASSERT_GE(p[0], 0.0f);
        ASSERT_LE(p[0], 40.0f);
        ASSERT_EQ(p[1], 5.0f);
        (p[0] < 10.0f ? first : second) += 1;
    }
    EXPECT_NEAR(double(second) / double(first), 3.0, 0.3);
}

TEST_F(LibraryParticleNodes, BrokenPathsGiveSafePoints) {
    ParticlePathRandom node;
    EXPECT_FALSE(Eval(node, {}));  // no points yet
    node.SetPath("abc, 7, , 3");   // words read as 0: (0, 7), (0, 3)
    EXPECT_EQ(node.GetPoints().size(), 2u);
    // A new path replaces the old points instead of adding to them, so the count is 2 and not 4.
    // With a total length of 0 there is nothing to divide by, and every draw must give the one
    // place there is.
    node.SetPath("4, 4, 4, 4, 9");  // no length; the lone 9 dropped
    ASSERT_EQ(node.GetPoints().size(), 2u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(*Eval(node, {}), (V{4, 4}));
}

// ---------------------------------------------------------------- wrapper

class LibraryParticleSystem : public VO50::test::ParticleFixture {
protected:
    // The engine fixture comes up before the clock and TearDown undoes the two in reverse order.
    void SetUp() override {
        ParticleFixture::SetUp();
        DeltaTime::Create();
    }
    void TearDown() override {
        DeltaTime::Destroy();
        ParticleFixture::TearDown();
    }
};

// Init sets the position once, when a particle is created, so each one keeps the value that dLocus
// had in its own update.
const char kFollowLocus[] = R"(
SetNumParticles(50)
pPosition:Init(dLocus)
function Update(seconds) CreateParticles(1) end
)";

TEST_F(LibraryParticleSystem, ADataVectorSetBetweenFramesReachesTheNextParticlesWithoutARebuild) {
    ParticleSystem effect(kFollowLocus, nullptr, true);
    effect.Build(true);
    ASSERT_TRUE(effect.GetSystem());
    // The plain pointer is kept to be compared after the second update: a rebuild would have put
    // another system in its place.
    VO50::TLuaParticleSystem* system = effect.GetSystem().get();
    EXPECT_TRUE(effect.SetVectorComponent("dLocus", 0, 10.0f));
    EXPECT_TRUE(effect.SetVectorComponent("dLocus", 1, 20.0f));
    system->Update(16);
    effect.SetVectorComponent("dLocus", 0, 30.0f);
    effect.SetVectorComponent("dLocus", 1, 40.0f);
    system->Update(16);
    EXPECT_EQ(effect.GetSystem().get(), system);
    const auto live = Live(*system, 2);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0], (V{10, 20}));
    EXPECT_EQ(live[1], (V{30, 40}));
}

TEST_F(LibraryParticleSystem, BadVectorNamesCountsAndIndicesAreRefusedWithALogLine) {
    // The system is not built here: the vectors are checked as soon as the wrapper exists. dLocus
    // holds 2 components and dAlpha at most 4, so the indices 2 and 4 are past their ends.
    ParticleSystem effect(kFollowLocus, nullptr, true);
    EXPECT_FALSE(effect.AddVector("dWide", 5));
    EXPECT_FALSE(effect.AddVector("dEmpty", 0));
    EXPECT_EQ(effect.GetVector("dWide"), nullptr);
    EXPECT_FALSE(effect.SetVectorComponent("dNobody", 0, 1.0f));
    EXPECT_FALSE(effect.SetVectorComponent("dLocus", 2, 1.0f));
    EXPECT_FALSE(effect.SetVectorComponent("dLocus", -1, 1.0f));
    EXPECT_FALSE(effect.SetVectorComponent("dAlpha", 4, 1.0f));
    const std::string log = Log();
    EXPECT_NE(log.find("ParticleSystem::AddVector: 'dWide' refused: 5 components (a vector holds 1 to 4)"),
              std::string::npos);
    EXPECT_NE(log.find("ParticleSystem::SetVectorComponent: there is no data vector 'dNobody'"),
              std::string::npos);
    EXPECT_NE(log.find("ParticleSystem::SetVectorComponent: 'dLocus' has no component 2 (it has 2)"),
              std::string::npos);
}

TEST_F(LibraryParticleSystem, CreatorsAndNamedFunctionsAreCallableAndNamedOnesHandedOverOnce) {
    ParticleSystem effect(R"(
SetNumParticles(10)
pPosition:Init(Vec2(GetValueFromIndex(2, 5, 7), ClosedCycle(0, 10, 3)))
function Update(seconds) CreateParticles(3) end
)",
                          nullptr, false);
    effect.Creators()["GetValueFromIndex"] = &ParticleGetValueFromIndex::Create;
    // A creator lets the script make nodes of its own, while a named function is one finished
    // instance. All three particles draw from this one cycle, so its counter runs on across them
    // and gives 0, 5 and 10.
    auto cycle = std::shared_ptr<TParticleFunction>(ParticleClosedCycle::Create());
    effect.NamedFunctions()["ClosedCycle"] = cycle;
    effect.Build(true);
    // Build hands the named functions to the system and empties the list, so a later Build would
    // have to be given them again.
    EXPECT_TRUE(effect.NamedFunctions().empty());
    effect.GetSystem()->Update(16);
    const auto live = Live(*effect.GetSystem(), 2);
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(live[0], (V{7, 0}));
    EXPECT_EQ(live[1], (V{7, 5}));
    EXPECT_EQ(live[2], (V{7, 10}));
    // Set after Build, the number must reach the script that is already running and appear there
    // as a global.
    effect.SetScriptNumber("gActive", 1.0);
    EXPECT_EQ(Global(*effect.GetSystem(), "gActive"), 1.0);
}

// The library's nodes run over batches give what they give one particle at a
// time: data vectors changed between frames, pure nodes, and nodes with a
// counter or generator of their own, every record float bit for bit.
struct BatchedRun {
    // Floats are kept as their bits, because a float comparison would take 0 and -0 for equal and
    // a NaN for different from itself.
    std::vector<std::vector<uint32_t>> records;
    std::vector<int> counts;
    bool initBatched = false;
    bool animBatched = false;
};

class LibraryNodesInBatches : public LibraryParticleSystem {
protected:
    void TearDown() override {
        // The switch belongs to the class and not to one system, so the value left by the last Run
        // would otherwise carry over into later tests.
        VO50::TLuaParticleSystem::SetBatchEvaluation(true);
        LibraryParticleSystem::TearDown();
    }

    BatchedRun Run(const char* script, bool batched) {
        VO50::TLuaParticleSystem::SetBatchEvaluation(batched);
        // Both runs must start alike: the same engine seed, and the same clock, from which the
        // library's random node is seeded. These are set before the nodes are made and the system
        // is built.
        VO50::TLuaParticleSystem::SetRandomSeed(4242u);
        DeltaTime::Instance()->lastTime = 777;
        DeltaTime::Instance()->delta = 16;
        ParticleSystem effect(script, nullptr, true);
        effect.AddVector("dTint", 4);
        effect.Creators()["fSin"] = &ParticleSin::Create;
        effect.Creators()["fNormalize"] = &ParticleNormalize::Create;
        effect.Creators()["GetValueFromIndex"] = &ParticleGetValueFromIndex::Create;
        effect.Creators()["fRandom"] = &ParticleRandom::Create;
        // The cycle and the path are made anew in each run. Shared between runs, the counter and
        // the generator would go on from where the first run stopped, and the records would
        // differ.
        effect.NamedFunctions()["ClosedCycle"] =
            std::shared_ptr<TParticleFunction>(ParticleClosedCycle::Create());
        auto path = std::make_shared<ParticlePathRandom>();
        path->SetPath("0, 0, 100, 0, 100, 50");
        effect.NamedFunctions()["fPath"] = path;
        effect.Build(true);
        BatchedRun run;
        VO50::TLuaParticleSystem* system = effect.GetSystem().get();
        // A script that fails to build leaves no system. The empty counts returned here are what
        // the caller checks for.
        if (!system) return run;
        const int frames[] = {16, 16, 40, 16, 120, 16, 16, 16};
        float x = 5.0f;
        // The vectors change before every update, x going 5, 8.5, 14.45 and so on, so a batch that
        // held on to the values of an earlier frame would give different records. Uneven frame
        // times vary the ageing as well.
        for (int ms : frames) {
            effect.SetVectorComponent("dLocus", 0, x);
            effect.SetVectorComponent("dLocus", 1, -x);
            effect.SetVectorComponent("dAlpha", 0, 1.0f / x);
            effect.SetVectorComponent("dTint", 2, x * 0.25f);
            x *= 1.7f;
            system->Update(ms);
            run.counts.push_back(system->GetParticleCount());
        }
        const int floats = system->GetCollection()->GetFloatsPerRecord();
        for (float* r : system->GetCollection()->GetLiveList()) {
            std::vector<uint32_t> bits(size_t(floats), 0u);
            std::memcpy(bits.data(), r, sizeof(float) * size_t(floats));
            run.records.push_back(bits);
        }
        run.initBatched = system->IsInitStreamBatched();
        run.animBatched = system->IsAnimStreamBatched();
        return run;
    }
};

TEST_F(LibraryNodesInBatches, RecordsMatchOneParticleAtATime) {
    struct Case {
        const char* name;
        const char* script;
        bool animBatched;
    };
    const Case cases[] = {
        {"data vectors", R"(
pAge = Allocate(1)
SetNumParticles(700)
pPosition:Init(dLocus + Vec2(fRange(-5, 5), fRange(-5, 5)))
pColor:Init(dTint)
pPosition:Anim(pPosition + fTimeScale(dLocus * 0.5))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(dTint + pColor, fFade(pAge, 1, 100, 0) * dAlpha))
pScale:Anim(dAlpha[1] + pScale)
Anim(fExpire(fLess(90, pAge)))
function Update(seconds) CreateParticles(300) end
)",
         true},
        {"pure nodes", R"(
pAge = Allocate(1)
SetNumParticles(600)
pPosition:Init(fNormalize(dLocus))
pAge:Anim(pAge + fAge())
pScale:Anim(fSin(pAge * 0.01) + GetValueFromIndex(2, 1, 3, 5))
pPosition:Anim(pPosition + fNormalize(pPosition + dLocus))
Anim(fExpire(fLess(70, pAge)))
function Update(seconds) CreateParticles(260) end
)",
         true},
        {"own counters and generators", R"(
pAge = Allocate(1)
SetNumParticles(600)
pPosition:Init(fPath())
pScale:Init(ClosedCycle(0, 10, 7))
pAge:Anim(pAge + fAge())
pFrame:Anim(fRandom(1, 0.5, 2, 0.25, 3, 0.25))
pPosition:Anim(pPosition + dLocus * 0.01)
Anim(fExpire(fLess(60, pAge)))
function Update(seconds) CreateParticles(280) end
)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BatchedRun one = Run(c.script, false);
        const BatchedRun batch = Run(c.script, true);
        EXPECT_EQ(batch.animBatched, c.animBatched);
        // This has to stop the test before back() is called, which is undefined on an empty
        // vector. In the same way the record counts must match before the loop indexes both lists.
        ASSERT_FALSE(one.counts.empty());
        EXPECT_GT(one.counts.back(), 256);  // more than one batch
        EXPECT_EQ(batch.counts, one.counts);
        ASSERT_EQ(batch.records.size(), one.records.size());
        for (size_t i = 0; i < one.records.size(); ++i) EXPECT_EQ(batch.records[i], one.records[i]) << i;
    }
}

}  // namespace
}  // namespace zvlib::test
