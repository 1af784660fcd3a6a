// What a script call leaves queued when a script calls it in a loop: the
// sounds it starts, the tweens it adds. However many calls come in one run,
// a fixed few are queued, and the frames after hold no more.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/frame/TransformManager.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// "hall" is shown; "glow" is an animation without a track; the two
// inventory objects come to the HUD's strip before each case.
const char* const kLocation = R"(
gameplayinstructions = {
  conversations = {},
  active_scene = 'hall',
  scenes = { hall = { layers = { { name = 'lamp' } } } },
  inventory = { { name = 'key', timetomove = 100, timevisible = 50 },
                { name = 'cup', timetomove = 100, timevisible = 50 } },
  animations = { { name = 'glow' } },
  events = {},
}
)";

class QueuesGameplay;

// What a count looks at.
struct Queues {
    QueuesGameplay* gp;
    const VO50::test::RecordingSoundPlayer* sounds;
};

struct QueueCase {
    const char* name;
    bool window;  // the window script's call, else the location script's
    const char* call;
    // What the calls left queued.
    std::function<size_t(const Queues&)> count;
    size_t most;
};

void PrintTo(const QueueCase& c, std::ostream* os) {
    *os << c.name;
}

class QueuesGameplay : public TestGameplay {
public:
    static TWindow* Create() { return new QueuesGameplay(); }
};

// The strip's moves and fades.
size_t StripTweens(const Queues& q) {
    size_t n = 0;
    for (GameplayInventory* inventory : q.gp->GetHud()->GetStrip())
        n += TransformManager::Instance()->GetSequenceCount(&inventory->GetTransform());
    return n;
}

class ScriptQueues : public GameplayInPlay, public ::testing::WithParamInterface<QueueCase> {
protected:
    void SetUp() override {
        GameplayInPlay::SetUp();
        manager->RegisterWindowType("QueuesGameplay", &QueuesGameplay::Create);
        ASSERT_EQ(Exec(kLocation), "");
        gp = static_cast<QueuesGameplay*>(Start("inventoryinfo = {}", "QueuesGameplay"));
        ASSERT_NE(gp, nullptr);
        sounds.known = {"click.ogg"};
        Location("ActivateInventory('key') ActivateInventory('cup')");
        for (int i = 0; i < 100 && (gp->GetHud()->GetStrip().size() < 2 || StripTweens(Seen()) > 0); ++i)
            Frame();
        ASSERT_EQ(gp->GetHud()->GetStrip().size(), 2u);
        ASSERT_EQ(StripTweens(Seen()), 0u);
        ASSERT_EQ(gp->GetOutstandingCallbacks(), 0);
    }
    void Location(const std::string& text) { gp->GetLocationScript()->DoLuaString(text.c_str()); }
    void Run(const QueueCase& c, int times) {
        const std::string loop = "for i = 1, " + std::to_string(times) + " do " + c.call + " end";
        if (c.window)
            ASSERT_EQ(Exec(loop), "");
        else
            Location(loop);
    }
    // One frame: the window system, the tweens, then the play window.
    void Frame() {
        Clock().delta = 20;
        Clock().lastTime += 20;
        manager->Update();
        TransformManager::Instance()->Update();
        gp->Update();
    }
    Queues Seen() const { return {gp, &sounds}; }
    QueuesGameplay* gp = nullptr;
};

TEST_P(ScriptQueues, HoldAFewWhateverTheCalls) {
    const QueueCase& c = GetParam();
    const size_t before = c.count(Seen());
    Run(c, 100000);
    EXPECT_LE(c.count(Seen()), before + c.most) << "after 100000 calls";
    size_t most = 0;
    for (int frame = 0; frame < 30; ++frame) {
        Frame();
        most = std::max(most, c.count(Seen()));
    }
    EXPECT_LE(most, before + c.most) << "in the frames after";
    // A call in a later frame is made again, as the first was.
    const size_t settled = c.count(Seen());
    Run(c, 1);
    EXPECT_GE(c.count(Seen()), std::min(settled + 1, before + 1));
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ScriptQueues,
    ::testing::Values(
        // A sound asked for many times at once plays once.
        QueueCase{"PlaySound", true, "PlaySound('click.ogg')",
                  [](const Queues& q) { return q.sounds->plays.size(); }, 1},
        // Each start of an animation without a track is answered through a
        // tween of its own; a start replaced is answered at once.
        QueueCase{"ActivateAnimationWithoutTracks", false, "ActivateAnimation('lamp', 'glow')",
                  [](const Queues&) { return TransformManager::Instance()->GetTargetCount(); }, 2},
        // The strip's scroll moves each object once, from where it is.
        QueueCase{"HudLeftClick", true, "HudLeftClick()", &StripTweens, 2},
        QueueCase{"HudLeftAndRightClick", true, "HudLeftClick() HudRightClick()", &StripTweens, 2}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zvlib::test
