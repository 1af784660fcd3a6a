// The particle nodes one at a time: arguments laid on a value stack as a
// compiled stream would leave them, the node run, its one result (or its
// refusal) read back.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/particles/ParticleFunctions.h"
#include "tests/core/particles/ParticleTestSupport.h"

namespace VO50::test {
namespace {

using Floats = std::vector<float>;

// One node evaluation over a record of ten floats (two members: 4 + 6).
struct NodeRun {
    // The fixture owns the storage that the stack and context point to, so a NodeRun must not be
    // copied or moved: the copy's pointers would still refer to the first object.
    float data[TParticleStack::kMaxFloats] = {};
    uint8_t sizes[TParticleStack::kMaxEntries] = {};
    TParticleStack stack;
    // Each float equals its own index, so a value read back tells which slot it came from.
    float record[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t memberSizes[2] = {4, 6};
    TParticleContext context;
    TParticleCursor cursor;

    NodeRun() {
        stack.data = data;
        stack.sizes = sizes;
        stack.count = stack.capacity = TParticleStack::kMaxEntries;
        stack.dataCapacity = TParticleStack::kMaxFloats;
        context.data = record;
        context.sizes = memberSizes;
        context.count = context.capacity = 2;
        // Running sums of the member sizes: the second member starts at 4 and the record ends at
        // 10.
        context.offsets[1] = 4;
        context.offsets[2] = 10;
        context.dataCapacity = 10;
        cursor.stack = &stack;
    }

    // The node's result, or nothing when it refused.
    std::optional<Floats> Run(TParticleFunction& node, const std::vector<Floats>& args, uint32_t ms = 0) {
        // Arguments are pushed from an empty stack, then depth goes back to 0 with argumentCount
        // set, so the node finds its arguments from entry 0 and writes its result over them.
        cursor.depth = 0;
        cursor.top = 0;
        // A failed push returns the same empty optional as a refusal by the node, so arguments
        // must fit the stack for a refusal case to mean anything.
        for (const Floats& a : args)
            if (!stack.Push(cursor, a.data(), int(a.size()))) return std::nullopt;
        cursor.depth = 0;
        cursor.argumentCount = uint8_t(args.size());
        context.elapsed = ms;
        // Set again on every run, so a particle expired by one evaluation does not stay expired in
        // the next.
        context.alive = 1;
        if (!node.Evaluate(context, cursor)) return std::nullopt;
        // An empty vector differs from an empty optional: the node succeeded but did not leave
        // exactly one result.
        if (cursor.depth != 1) return Floats();  // pushed nothing
        return Floats(data, data + sizes[0]);
    }
};

struct NodeCase {
    const char* name;
    TParticleFunctionCreator creator;
    std::vector<Floats> args;
    std::optional<Floats> want;  // nothing: the node refuses
    // Left at 0 except in the rows whose result depends on elapsed time.
    uint32_t ms = 0;
};

// GoogleTest makes this part of the test name, so names must be unique and use only letters,
// digits or underscores.
std::string CaseName(const ::testing::TestParamInfo<NodeCase>& info) {
    return info.param.name;
}

class ParticleNode : public ::testing::TestWithParam<NodeCase> {};

TEST_P(ParticleNode, GivesItsValueOrRefuses) {
    const NodeCase& c = GetParam();
    // The creator returns a new node that the caller must delete. Each case gets its own, so state
    // kept by a node cannot leak into another row.
    std::unique_ptr<TParticleFunction> node(c.creator());
    NodeRun run;
    const std::optional<Floats> got = run.Run(*node, c.args, c.ms);
    // This settles refusal against success, so after the return for an empty result both sides can
    // be dereferenced.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) return;
    ASSERT_EQ(got->size(), c.want->size());
    for (size_t i = 0; i < got->size(); ++i) EXPECT_NEAR((*got)[i], (*c.want)[i], 1e-5f) << "component " << i;
}

const std::optional<Floats> kRefused;

// Select truncates its index, so 1.9 picks value 1. Fade takes a time, then values separated by
// durations: at 1500 the first 1000 is used up, and 500 of the next 1000 between 10 and 30 gives
// 20. VIndex, Index and NewIndex count from one: offset 4 with index 3 reads float 4+3-1 = 6, and
// index 7 would reach float 10, past the record. Assign takes values, offset and count, so 8 plus
// 3 overruns the ten floats. TimeScale multiplies by seconds: 500 ms halves its argument.
INSTANTIATE_TEST_SUITE_P(
    Table, ParticleNode,
    ::testing::Values(
        NodeCase{"AddVectors", &FAdd::Create, {{1, 2}, {10, 20}}, Floats{11, 22}},
        NodeCase{"AddShortSecondRefused", &FAdd::Create, {{1, 2}, {10}}, kRefused},
        NodeCase{"SubtractKeepsTheFirstSize", &FSub::Create, {{5, 5}, {1, 2, 3}}, Floats{4, 3}},
        NodeCase{"MultiplyByScalar", &FMul::Create, {{1, 2, 3}, {2}}, Floats{2, 4, 6}},
        NodeCase{"MultiplyByVectorRefused", &FMul::Create, {{1, 2}, {2, 2}}, kRefused},
        NodeCase{"DivideByScalar", &FDiv::Create, {{4, 8}, {4}}, Floats{1, 2}},
        NodeCase{"Negate", &FUnm::Create, {{1, -2}}, Floats{-1, 2}},
        NodeCase{"LessTrue", &FLt::Create, {{1}, {2}}, Floats{1}},
        NodeCase{"LessEqualAtEquality", &FLe::Create, {{2}, {2}}, Floats{1}},
        NodeCase{"LessWithNaNIsFalse", &FLt::Create, {{NAN}, {2}}, Floats{0}},
        NodeCase{"VecTakesItsArgumentsSideBySide", &FVec::Create, {{1}, {2}, {3}}, Floats{1, 2, 3}},
        NodeCase{"VecOfFiveRefused", &FVec::Create, {{1}, {2}, {3}, {4}, {5}}, kRefused},
        NodeCase{"SelectZeroGivesTheFirstValue", &FSelect::Create, {{0}, {7, 8}, {9, 10}}, Floats{7, 8}},
        NodeCase{"SelectOneGivesTheSecond", &FSelect::Create, {{1.9f}, {7, 8}, {9, 10}}, Floats{9, 10}},
        NodeCase{"SelectPastTheLastRefused", &FSelect::Create, {{2}, {7}, {9}}, kRefused},
        NodeCase{"SelectBelowZeroRefused", &FSelect::Create, {{-1}, {7}, {9}}, kRefused},
        NodeCase{"FadeAtItsStart", &FFade::Create, {{0}, {10, 20}, {1000}, {30, 40}}, Floats{10, 20}},
        NodeCase{"FadeHalfway", &FFade::Create, {{500}, {10, 20}, {1000}, {30, 40}}, Floats{20, 30}},
        NodeCase{"FadeAtItsEnd", &FFade::Create, {{1000}, {10, 20}, {1000}, {30, 40}}, Floats{30, 40}},
        NodeCase{"FadePastItsEnd", &FFade::Create, {{5000}, {10}, {1000}, {30}}, Floats{30}},
        NodeCase{"FadeBeforeItsStart", &FFade::Create, {{-5}, {10}, {1000}, {30}}, Floats{10}},
        NodeCase{"FadeSecondSegment", &FFade::Create, {{1500}, {0}, {1000}, {10}, {1000}, {30}}, Floats{20}},
        NodeCase{"FadeAlone", &FFade::Create, {{300}, {4, 5}}, Floats{4, 5}},
        NodeCase{"FadeOddCountRefused", &FFade::Create, {{300}, {4}, {1000}}, kRefused},
        NodeCase{"FadeShortValueRefused", &FFade::Create, {{300}, {4, 5}, {1000}, {6}}, kRefused},
        NodeCase{"TimeScale", &FTimeScale::Create, {{2, 4}}, Floats{1, 2}, 500},
        NodeCase{"AgeIsTheStep", &FAge::Create, {}, Floats{40}, 40},
        NodeCase{"AgeWithAnArgumentRefused", &FAge::Create, {{1}}, kRefused},
        NodeCase{"ExpireOfZero", &FExpire::Create, {{0}}, Floats{0}},
        NodeCase{"ExpireOfOne", &FExpire::Create, {{1}}, Floats{1}},
        NodeCase{"ExpireOfNaN", &FExpire::Create, {{NAN}}, Floats{1}},
        NodeCase{"Distance", &FDistance::Create, {{0, 0}, {3, 4}}, Floats{5}},
        NodeCase{"AlphaReplaced",
                 &FAlpha::Create,
                 {{0.1f, 0.2f, 0.3f, 1}, {0.5f}},
                 Floats{0.1f, 0.2f, 0.3f, 0.5f}},
        NodeCase{"AlphaOfShortColourRefused", &FAlpha::Create, {{0.1f, 0.2f}, {0.5f}}, kRefused},
        NodeCase{"HslOfRed", &FHSL::Create, {{0, 1, 0.5f, 0.25f}}, Floats{1, 0, 0, 0.25f}},
        NodeCase{"HslOfShortValueRefused", &FHSL::Create, {{0, 1, 0.5f}}, kRefused},
        NodeCase{"Rotation", &F2dRotation::Create, {{0}}, Floats{1, 0}},
        NodeCase{"VIndexSecond", &FVIndex::Create, {{5, 6, 7}, {2}}, Floats{6}},
        NodeCase{"VIndexZeroRefused", &FVIndex::Create, {{5, 6, 7}, {0}}, kRefused},
        NodeCase{"VIndexPastRefused", &FVIndex::Create, {{5, 6, 7}, {4}}, kRefused},
        NodeCase{"IndexOfRecordMember", &FIndex::Create, {{4}, {3}}, Floats{6}},
        NodeCase{"IndexPastTheRecordRefused", &FIndex::Create, {{4}, {7}}, kRefused},
        NodeCase{"AssignPastTheRecordRefused", &FAssign::Create, {{1, 2, 3}, {8}, {3}}, kRefused},
        NodeCase{"AssignWithNegativeOffsetRefused", &FAssign::Create, {{1}, {-1}, {1}}, kRefused},
        NodeCase{"NewIndexPastTheRecordRefused", &FNewIndex::Create, {{4}, {7}, {1}}, kRefused},
        NodeCase{"NewIndexGivesItsValue", &FNewIndex::Create, {{4}, {6}, {42}}, Floats{42}}),
    CaseName);

// Both nodes work on the same record, so their writes add up: Assign puts two floats at 4 and 5,
// then NewIndex writes 42 at 4+6-1 = 9. The other floats must keep their index values.
TEST(ParticleNodeRecord, AssignAndNewIndexWriteTheRecordInPlace) {
    NodeRun run;
    FAssign assign;
    ASSERT_TRUE(run.Run(assign, {{10, 11}, {4}, {2}}));
    FNewIndex newIndex;
    ASSERT_EQ(run.Run(newIndex, {{4}, {6}, {42}}), Floats{42});
    EXPECT_EQ(Floats(run.record, run.record + 10), Floats({0, 1, 2, 3, 10, 11, 6, 7, 8, 42}));
}

// Run sets alive to 1 before each evaluation, so the flag read afterwards reflects that evaluation
// alone.
TEST(ParticleNodeRecord, ExpireClearsTheAliveFlagOnlyForNonZero) {
    NodeRun run;
    FExpire expire;
    run.Run(expire, {{0}});
    EXPECT_EQ(run.context.alive, 1);
    run.Run(expire, {{2}});
    EXPECT_EQ(run.context.alive, 0);
}

// An open cycle of 4 steps by 10/4 = 2.5 and starts over without giving 10. A closed cycle of 3
// includes both ends, so it steps by 10/(3-1) = 5.
TEST(ParticleNodeCycle, OpenAndClosedCyclesStepAndStartOver) {
    const struct {
        TParticleFunctionCreator creator;
        float count;
        Floats want;
    } cases[] = {
        {&FOpenCycle::Create, 4, {0, 2.5f, 5, 7.5f, 0}},
        {&FClosedCycle::Create, 3, {0, 5, 10, 0}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TParticleFunction> node(c.creator());
        SCOPED_TRACE(node->GetClassName());
        // One node and one run serve the whole sequence, since the position in the cycle has to
        // carry over between calls. A new node per step would keep giving the first value.
        NodeRun run;
        Floats got;
        for (size_t i = 0; i < c.want.size(); ++i)
            got.push_back(run.Run(*node, {{0}, {10}, {c.count}}).value()[0]);
        EXPECT_EQ(got, c.want);
    }
}

// A class is identified by the address of its Create function; the base, which has no such creator
// in use here, is tested through ClassId.
TEST(ParticleNodeIdentity, CreatorsAreTheClassIdentity) {
    std::unique_ptr<TParticleFunction> node(FFade::Create());
    EXPECT_STREQ(node->GetClassName(), "FFade");
    EXPECT_TRUE(node->IsKindOf(&FFade::Create));
    EXPECT_TRUE(node->IsA(&TParticleFunction::ClassId));
    EXPECT_FALSE(node->IsKindOf(&FAdd::Create));
    // The push node has no name of its own and reports the base class's.
    FPush<TVec2> push(TVec2(1, 2));
    EXPECT_STREQ(push.GetClassName(), "TParticleFunction");
}

// The stack refuses an entry that would not fit, at either limit.
TEST(ParticleStack, PushStopsAtTheEntryAndFloatLimits) {
    // Entries of four floats reach both limits together: 255 times 4 is 1020. One more float
    // therefore has no room in either.
    NodeRun run;
    const float four[4] = {1, 2, 3, 4};
    run.cursor.depth = 0;
    for (int i = 0; i < 255; ++i) ASSERT_TRUE(run.stack.Push(run.cursor, four, 4)) << i;
    EXPECT_EQ(run.stack.offsets[255], 1020);
    EXPECT_FALSE(run.stack.Push(run.cursor, four, 1));  // entry 256
    // Setting depth back is enough to free the last entry, because a push starts at the offset for
    // its depth, here 254 times 4 = 1016. Five floats would end at 1021 and are refused; four end
    // exactly at 1020. The refused push must leave the cursor alone for the last one to succeed.
    run.cursor.depth = 254;
    EXPECT_FALSE(run.stack.Push(run.cursor, four, 5));  // floats past 1020
    EXPECT_TRUE(run.stack.Push(run.cursor, four, 4));
}

}  // namespace
}  // namespace VO50::test
