// The magic dialog's OK on the play screen of the first location, read from
// the screen: pressed, it fades with the dialog, and once the dialog has
// closed nothing of it is drawn, whatever came meanwhile (a long frame as
// the gift's emblem loads, a line asked for while it fades, the journal
// opening by itself after the gift). The next gift's dialog shows its OK
// again, drawn and answering.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/foundation/TRect.h"
#include "core/script/lua/TScript.h"
#include "lib/widgets/KTButton.h"
#include "tests/core/script/LuaTestSupport.h"
#include "tests/game/play/Location01Walk.h"

namespace velmora::test {
namespace {

struct FadeCase {
    const char* name;
    // In the location's script, right after the press ("" for nothing).
    const char* meanwhile;
    // The frame after the press, in ms: the emblem and its particles load
    // as the press is taken.
    uint32_t afterPress;
};

class DialogButtonGone : public Location01Walk, public ::testing::WithParamInterface<FadeCase> {
protected:
    // The first tutorials read: the journal opens by itself after the gift.
    void PrepareRecord(PlayerDataRecord& record) override { record.tutorialsShown = 0xFFFFFFFFu; }
    std::string InLocation(const std::string& code) {
        return VO50::test::ExecLua(gp->GetLocationScript()->GetState(), code);
    }
    zvlib::KTButton* Ok() const {
        return VO50::WindowCast<zvlib::KTButton>(gp->FindChild("pentagramdialogok", -1));
    }
    // How many pixels of the button's place change when the button is left
    // out of the drawing: none when nothing of it is drawn.
    int OkPixels() {
        zvlib::KTButton* ok = Ok();
        if (!ok) return -1;
        VO50::TRect r;
        ok->GetScreenRect(r);
        const std::vector<uint32_t> with = Screen();
        const bool hidden = ok->hidden;
        ok->hidden = true;
        const std::vector<uint32_t> without = Screen();
        ok->hidden = hidden;
        int changed = 0;
        for (int y = std::max(int(r.top), 0); y < std::min(int(r.bottom), kH); ++y)
            for (int x = std::max(int(r.left), 0); x < std::min(int(r.right), kW); ++x)
                if (!zvlib::test::Near(At(with, x, y), At(without, x, y), 4)) ++changed;
        return changed;
    }
};

TEST_P(DialogButtonGone, NothingOfTheOkIsDrawnOnceTheDialogHasClosed) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    ASSERT_EQ(InLocation("ShowMagicConversation('ysolde_gift_3', 'magic_earth')"), "");
    ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
    // The dialog's OK is drawn while it waits for its press.
    EXPECT_GT(OkPixels(), 200);
    ASSERT_TRUE(ClickButton("pentagramdialogok"));
    const uint32_t pressed = now;
    ASSERT_EQ(InLocation(GetParam().meanwhile), "");
    now += GetParam().afterPress;
    FrameAt(now);
    world->manager.Update();
    // Its own fade (200 ms) is over long before the dialog closes.
    do {
        Frame();
    } while (now < pressed + 300);
    ASSERT_NE(Dialog().GetState(), MagicDialog::kHidden);
    EXPECT_EQ(OkPixels(), 0) << "the dialog closing, state " << gp->GetStateWord();
    ASSERT_TRUE(Await("the dialog closed", [&] { return Dialog().GetState() == MagicDialog::kHidden; }));
    EXPECT_EQ(OkPixels(), 0) << "the dialog closed, state " << gp->GetStateWord();
    // The gift's flight and its gem, a line the player asked for floating.
    bool lineSeen = false;
    ASSERT_TRUE(Await(
        "the journal open by itself",
        [&] {
            if (ConversationState() == ConversationController::kFloating && !lineSeen) {
                lineSeen = true;
                EXPECT_EQ(OkPixels(), 0) << "a line floating";
            }
            return gp->GetStateWord() == 10;
        },
        4000));
    EXPECT_EQ(lineSeen, std::string(GetParam().meanwhile).find("ShowConversation") != std::string::npos);
    ASSERT_TRUE(Await("the journal's close button", [&] {
        VO50::TModalWindow* top = manager->GetTopModal();
        auto* close = top ? VO50::WindowCast<zvlib::KTButton>(top->FindChild("closebutton", -1)) : nullptr;
        return close && close->IsShownInTree() && !close->IsDisabled();
    }));
    Frames(30);
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    Frames(30);
    EXPECT_EQ(OkPixels(), 0) << "back in play";
    // Where it stood the pointer says what a press does there now: the
    // scene's hand over a way on, the arrow elsewhere.
    VO50::TRect r;
    Ok()->GetScreenRect(r);
    const VO50::TVec2 at(float(r.left + r.right) / 2, float(r.top + r.bottom) / 2);
    bool overArea = false;
    for (zvlib::GameplayArea* area : gp->GetCurrentScene()->GetAreas())
        overArea = overArea || (area->HasFlag(GameplayEntity::kActive) && area->HitTest(at));
    PointerTo(int(at.x), int(at.y));
    Frames(3);
    if (overArea)
        EXPECT_NE(gp->GetCursorKind(), int(Gameplay::kCursorDefault)) << SceneName();
    else
        EXPECT_EQ(gp->GetCursorKind(), int(Gameplay::kCursorDefault)) << SceneName();
    EXPECT_NE(data->record.magicsOwned & kEarth, 0u);

    // The next gift's dialog: its OK drawn again, and its press taken.
    ASSERT_EQ(InLocation("ShowMagicConversation('ysolde_gift_1', 'magic_air')"), "");
    ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
    EXPECT_GT(OkPixels(), 200);
    ASSERT_NO_FATAL_FAILURE(LocationWalk::TakeTheGift(kAir));
    EXPECT_EQ(OkPixels(), 0) << "after the second gift";
}

const FadeCase kFades[] = {
    {"AFrameOfTheUsualLength", "", 20},
    {"ALongFrameAsTheEmblemLoads", "", 1000},
    {"ALineAskedForWhileItFades", "ShowConversation('brannoc_welcome_1')", 1000},
};
INSTANTIATE_TEST_SUITE_P(Location01, DialogButtonGone, ::testing::ValuesIn(kFades),
                         [](const ::testing::TestParamInfo<FadeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::test
