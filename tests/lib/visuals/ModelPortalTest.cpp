// Model portals: their states read from a script of their own (by file name,
// never as pasted Lua text), the failures that quit, the move, turn and fade
// that repeats while a portal is selected, and the controller's selection.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "lib/visuals/ModelPortal.h"
#include "tests/lib/frame/LibTestSupport.h"
#include "tests/lib/visuals/ModelTestSupport.h"

namespace zvlib::test {
namespace {

// A portal description without a model file: everything but the drawing.
constexpr const char* kPortal =
    "{ model = { translation = { 5, 5, 5 } }, startalpha = 0, endalpha = 1, timeanimation = 500 }";

// The two states differ by 2 in x and by 1 in the y rotation, so the playing tests can predict a
// midpoint of (1, 0, 2) turned by 0.5.
constexpr const char* kStates = R"(modelinfo = { states = {
    state00 = { position = { 0, 0, 2 }, rotation = { 0, 0, 0 } },
    state01 = { position = { 2, 0, 2 }, rotation = { 0, 1, 0 } } } })";

// The Lua state lives in this base, so it outlives portals that a test holds locally and the
// controller that a derived fixture adds: C++ destroys those first.
class ModelPortalFixture : public TweenFixture {
protected:
    // A state script in the log folder; its engine name.
    str Script(const std::string& name, const std::string& text) const {
        // The returned name does two jobs in these tests: the portal runs it as its state script,
        // and Select finds the portal by it.
        return str(log.WriteFile(name, text).c_str());
    }
    // The ERROR lines of the log, with the file and line cut off.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const std::string& line : log.Lines()) {
            if (line.rfind("ERROR:", 0) != 0) continue;
            // Both the offset and the count leave out the 6 characters of the prefix: in
            // "ERROR:Cannot run script!   FILE:..." the marker stands at 24, so 24 - 6 = 18
            // characters are kept. Without a marker the count becomes huge and substr stops at the
            // end of the line.
            out.push_back(line.substr(6, line.find("   FILE:") - 6));
        }
        return out;
    }
    // The tolerance holds for each component separately and leaves room for the rounding of
    // tweened floats. The label tells apart the many vector checks within one test.
    static void ExpectVec(const TVec3& got, const TVec3& want, const std::string& what) {
        EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
        EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
        EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
    }

    LuaTables lua;
};

TEST_F(ModelPortalFixture, TheStateScriptGivesBothStatesWithMissingNumbersZero) {
    const str script = Script("door.lua", R"(modelinfo = { states = {
        state00 = { position = { 1, 2, 3 }, rotation = { 0.5 } },
        state01 = { position = { 4 } } } })");
    ModelPortal portal(lua.Table(kPortal), script);
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(portal.hidden);
    ASSERT_TRUE(portal.model);
    ASSERT_TRUE(portal.transform);
    // The transform has to point at the portal's own model, since the tweens reach the model
    // through it.
    EXPECT_EQ(portal.transform->model, portal.model.get());
    ExpectVec(portal.state0Position, TVec3(1, 2, 3), "state 0 position");
    ExpectVec(portal.state0Rotation, TVec3(0.5f, 0, 0), "state 0 rotation");
    ExpectVec(portal.state1Position, TVec3(4, 0, 0), "state 1 position");
    ExpectVec(portal.state1Rotation, TVec3(0, 0, 0), "state 1 rotation: no table");
    EXPECT_EQ(portal.startAlpha, 0.0f);
    EXPECT_EQ(portal.endAlpha, 1.0f);
    EXPECT_EQ(portal.animationTime, 500);
    // Reading the states does not move the model: it stays at the description's (5, 5, 5), not at
    // state 0's (1, 2, 3), until the portal is played.
    ExpectVec(portal.model->translation, TVec3(5, 5, 5), "the model table is a model description");
}

TEST_F(ModelPortalFixture, TheScriptNameIsAFileNameNeverLuaText) {
    // A quote in a real file's name does not break anything.
    const str quoted = Script("o'brien.lua", kStates);
    ModelPortal named(lua.Table(kPortal), quoted);
    EXPECT_TRUE(Errors().empty());
    ExpectVec(named.state1Position, TVec3(2, 0, 2), "quoted name");

    // A name made to close a dofile('...') and define the states itself
    // names no file: nothing of it runs.
    const str forged(
        "x'); modelinfo = { states = { state00 = { position = { 9, 9, 9 } }, state01 = {} } } --");
    ModelPortal portal(lua.Table(kPortal), forged);
    // This is the same single error that a missing file gives. Had the text been run as Lua, state
    // 0 would hold (9, 9, 9) instead of the zeros checked next.
    EXPECT_EQ(Errors(), std::vector<std::string>{"Cannot run script!"});
    ExpectVec(portal.state0Position, TVec3(0, 0, 0), "forged name");
}

struct FailureCase {
    const char* name;
    const char* script;  // null: no such file
    const char* error;
};

// googletest finds this overload by argument lookup and prints the case's name in its messages;
// without it, it would dump the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture is already a googletest test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ModelPortalFailure : public ModelPortalFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ModelPortalFailure, EachMissingPieceIsReportedOnceAndTheStatesStayZero) {
    const FailureCase& c = GetParam();
    const str script = c.script ? Script("states.lua", c.script) : str("portals/none.lua");
    ModelPortal portal(lua.Table(kPortal), script);
    // Comparing the whole list also proves that reading stops at the first missing piece: a
    // follow-up error, such as a missing state00 after a missing states table, would make the list
    // longer.
    EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    ExpectVec(portal.state1Position, TVec3(0, 0, 0), c.name);
    EXPECT_TRUE(portal.model) << "the model is kept";
}

// The cases follow the order in which the pieces are needed: a script that runs, then modelinfo,
// states, state00 and state01. Each later script supplies what the earlier ones lack, so its own
// message is the one expected. The name becomes part of the test's name and must therefore be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelPortalFailure,
    ::testing::Values(FailureCase{"NoFile", nullptr, "Cannot run script!"},
                      FailureCase{"DoesNotCompile", "modelinfo = {", "Cannot run script!"},
                      FailureCase{"FailsWhenRun", "error('broken')", "Cannot run script!"},
                      FailureCase{"NoModelInfo", "something = {}", "Cannot find modalinfo table!"},
                      FailureCase{"ModelInfoNotATable", "modelinfo = 3", "Cannot find modalinfo table!"},
                      FailureCase{"NoStates", "modelinfo = {}", "No states table for ModelPortal!"},
                      FailureCase{"NoState00", "modelinfo = { states = { state01 = {} } }",
                                  "No state00 table for ModelPortal"},
                      FailureCase{"NoState01", "modelinfo = { states = { state00 = {} } }",
                                  "No state01 table for ModelPortal"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(ModelPortalFixture, WithoutAModelTableThePortalHasNoModelAndNoStates) {
    const str script = Script("door.lua", kStates);
    ModelPortalController controller;
    // The model entry is a string, not a table. The script itself is valid and would give state 1
    // an x of 2, so the zero checked below shows that the states were not read.
    controller.AddPortal(lua.Table("{ model = 'door', timeanimation = 100 }"), script);
    EXPECT_EQ(Errors(), std::vector<std::string>{"No model table for ModelPortal!"});
    const ModelPortal& portal = *controller.GetPortals().at(0);
    EXPECT_FALSE(portal.model);
    EXPECT_FALSE(portal.transform);
    ExpectVec(portal.state1Position, TVec3(0, 0, 0), "states not read");
    // Selected, it plays and draws nothing, and resets cleanly.
    controller.Select(script);
    controller.PlayCurrent();
    EXPECT_EQ(Manager().GetTargetCount(), 0u);
    controller.ResetState();
    EXPECT_EQ(controller.GetCurrent(), nullptr);
}

// ------------------------------------------------------------ playing

class ModelPortalPlay : public ModelPortalFixture {
protected:
    // Both scripts hold the same states, so a and b differ by name alone. Portals keep the order
    // in which they are added: 0 and 2 answer to a, 1 answers to b.
    void SetUp() override {
        ModelPortalFixture::SetUp();
        a = Script("a.lua", kStates);
        b = Script("b.lua", kStates);
        controller.AddPortal(lua.Table(kPortal), a);
        controller.AddPortal(lua.Table(kPortal), b);
        controller.AddPortal(lua.Table(kPortal), a);  // a second portal of the same name
        ASSERT_TRUE(Errors().empty());
    }
    ModelPortal& Portal(size_t i) { return *controller.GetPortals().at(i); }
    // One update of the play window: the portal is played, then the tweens run.
    void Update(uint32_t ms) {
        // Playing comes before the frame, so a sequence started here is picked up by the same
        // update. That first frame puts the model at state 0 and its milliseconds do not count
        // towards the animation.
        controller.PlayCurrent();
        Frame(ms);
    }

    str a, b;
    ModelPortalController controller;
};

TEST_F(ModelPortalPlay, ASelectedPortalMovesTurnsAndFadesInThenStartsAgain) {
    controller.Select(a);
    ASSERT_EQ(controller.GetCurrent(), &Portal(0)) << "the first of that name";
    EXPECT_TRUE(Portal(0).hidden);

    ModelInfo& m = *Portal(0).model;
    Update(16);
    EXPECT_FALSE(Portal(0).hidden);
    ExpectVec(m.translation, TVec3(0, 0, 2), "state 0");
    EXPECT_EQ(m.material.diffuse.a, 0.0f);

    // 250 of the 500 ms have passed since state 0, so position, rotation and alpha all stand at
    // exactly one half.
    Update(250);
    ExpectVec(m.translation, TVec3(1, 0, 2), "half way");
    ExpectVec(m.orientation, TVec3(0, 0.5f, 0), "half turned");
    EXPECT_NEAR(m.material.diffuse.a, 0.5f, 1e-5f);
    EXPECT_FALSE(Portal(0).hidden);

    // Another 250 ms complete the 500. A running sequence needs the frame alone to finish, not
    // another PlayCurrent.
    Frame(250);
    ExpectVec(m.translation, TVec3(2, 0, 2), "state 1");
    ExpectVec(m.orientation, TVec3(0, 1, 0), "turned");
    EXPECT_EQ(m.material.diffuse.a, 1.0f);
    EXPECT_TRUE(Portal(0).hidden) << "hidden when finished";
    EXPECT_EQ(Manager().GetSequenceCount(Portal(0).transform.get()), 0u);

    // The next update starts it again from state 0.
    Update(16);
    EXPECT_FALSE(Portal(0).hidden);
    ExpectVec(m.translation, TVec3(0, 0, 2), "again");
    EXPECT_EQ(m.material.diffuse.a, 0.0f);
    // The model moved its following light along with it.
    ExpectVec(m.light.position, TVec3(-5, -5, -3), "light moved by state 0 - (5, 5, 5)");
}

TEST_F(ModelPortalPlay, ResetBeforeTheNextUpdateLeavesItShownButNotCurrent) {
    controller.Select(a);
    controller.ResetState();
    EXPECT_EQ(controller.GetCurrent(), nullptr);
    // Select had hidden the portal to wait for its first update. The reset has to undo that,
    // because no update will come for a portal that is not current.
    EXPECT_FALSE(Portal(0).hidden);
    Update(16);
    EXPECT_EQ(Manager().GetTargetCount(), 0u) << "nothing plays";
}

TEST_F(ModelPortalPlay, ResetWhilePlayingRemovesTheTweensAndAllowsANewSelection) {
    controller.Select(a);
    Update(16);
    Update(100);
    ASSERT_EQ(Manager().GetSequenceCount(Portal(0).transform.get()), 1u);
    // Held by value, so that it keeps the place reached after 100 of 500 ms, x = 0.4. With the
    // tween still alive, the next 100 ms would carry the model on to x = 0.8.
    const TVec3 stopped = Portal(0).model->translation;

    controller.ResetState();
    EXPECT_EQ(Manager().GetSequenceCount(Portal(0).transform.get()), 0u);
    EXPECT_FALSE(Portal(0).hidden);
    Frame(100);
    ExpectVec(Portal(0).model->translation, stopped, "no longer moved");

    controller.Select(b);
    EXPECT_EQ(controller.GetCurrent(), &Portal(1));
    Update(16);
    // A single target proves that the one of portal 0 is gone, rather than idling beside the new
    // one.
    EXPECT_EQ(Manager().GetTargetCount(), 1u);
    EXPECT_EQ(Manager().GetSequenceCount(Portal(1).transform.get()), 1u);
}

TEST_F(ModelPortalPlay, AnotherSelectionWhileOneIsCurrentChangesNothing) {
    controller.Select(a);
    Update(16);
    controller.Select(b);
    EXPECT_EQ(controller.GetCurrent(), &Portal(0));
    Update(100);
    EXPECT_GT(Portal(0).model->translation.x, 0.0f) << "a keeps playing";
    // The ignored selection must leave b as it was built: still at the description's (5, 5, 5) and
    // not hidden, since hiding is part of a selection that takes effect.
    ExpectVec(Portal(1).model->translation, TVec3(5, 5, 5), "b untouched");
    EXPECT_FALSE(Portal(1).hidden);
}

TEST_F(ModelPortalPlay, ANameNoPortalHasSelectsNothing) {
    controller.Select(str("nowhere.lua"));
    EXPECT_EQ(controller.GetCurrent(), nullptr);
    Update(16);
    EXPECT_EQ(Manager().GetTargetCount(), 0u);
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(Portal(i).hidden);
    // And a selection after it still works.
    controller.Select(b);
    EXPECT_EQ(controller.GetCurrent(), &Portal(1));
}

TEST_F(ModelPortalPlay, ANegativeTimeJumpsToTheEndInsteadOfWaitingForWeeks) {
    ModelPortalController c;
    // Taken as an unsigned 32-bit count of milliseconds, -5 would be 4294967291, almost 50 days.
    // The test expects one 16 ms frame to reach state 1 and the end alpha of 0.5 instead.
    c.AddPortal(lua.Table("{ model = {}, startalpha = 1, endalpha = 0.5, timeanimation = -5 }"), a);
    c.Select(a);
    c.PlayCurrent();
    Frame(16);
    ModelPortal& p = *c.GetPortals().at(0);
    ExpectVec(p.model->translation, TVec3(2, 0, 2), "state 1 at once");
    EXPECT_EQ(p.model->material.diffuse.a, 0.5f);
    EXPECT_TRUE(p.hidden);
    c.ResetState();
}

}  // namespace
}  // namespace zvlib::test
