// Calls a script makes before a restored first place has drawn its first
// frame: a scene change, the journal, a magic's flight and a puzzle's event
// at once. The scene change is not cut short by the flight's wait, so the
// journal opens only once the cavern is in play, and once it is closed the
// cavern's floating line goes on, ends, and the place plays.

#include <gtest/gtest.h>

#include <string>

#include "game/journal/GameplayJournal.h"
#include "lib/adventure/ConversationController.h"
#include "tests/core/script/LuaTestSupport.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/play/Location01Walk.h"

namespace velmora::test {
namespace {

class RestoredCalls : public Location01Walk {
protected:
    // Every tutorial skipped: the cavern's hold lasts while its line shows.
    void PrepareRecord(PlayerDataRecord& record) override {
        record.tutorialsShown = 0xFFFFFFFFu;
        record.magicsOwned = 1u;
    }
    void Opened() override {
        if (!early) return;
        lua_State* L = gp->GetLocationScript()->GetState();
        EXPECT_EQ(VO50::test::ExecLua(L, "ShowScene('crystalcavern')"), "");
        EXPECT_EQ(Exec("HudJournalPressed()"), "");
        EXPECT_EQ(VO50::test::ExecLua(L, "ActivateMagic('', 0, 0)"), "");
        EXPECT_EQ(Exec("GameplayActivateEvent('healingritual', 0, '', 'greengrotto', 'location')"), "");
        // The scene change goes on after the flight's wait was answered.
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kTransition);
    }
    bool early = false;
};

TEST_F(RestoredCalls, FourEarlyCallsLeaveNoLineFloatingForGood) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    early = true;
    gp = OpenFirstLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(Await("the journal open in the cavern", [&] {
        return InScene("crystalcavern") && gp->GetStateWord() == 10 &&
               gp->GetJournal()->GetMode() == GameplayJournal::kOpen;
    })) << NewLog();
    // Its close button takes a press once the opening tab has settled.
    ASSERT_TRUE(Await(
        "the close button",
        [&] {
            auto* b = VO50::WindowCast<zvlib::KTButton>(manager->GetTopModal()->FindChild("closebutton", -1));
            return b && !b->IsDisabled() && ButtonPoint("closebutton").has_value();
        },
        2000));
    Frames(10);
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(Await(
        "the cavern's line over and play",
        [&] {
            return ConversationState() == ConversationController::kIdle &&
                   gp->GetStateWord() == Gameplay::kPlay;
        },
        4000))
        << "state " << gp->GetStateWord() << ", conversation " << ConversationState() << ", journal "
        << gp->GetJournal()->GetMode() << "\n"
        << NewLog();
    EXPECT_EQ(gp->GetJournal()->GetMode(), GameplayJournal::kClosed);
}

}  // namespace
}  // namespace velmora::test
