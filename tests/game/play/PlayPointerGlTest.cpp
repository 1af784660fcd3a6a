// What the pointer meets on the first location's play screen as the program
// opens it (scripts/play/playwindow.lua over the location's script, every
// file from assets/, on the offscreen GL device): each HUD button takes a
// press where its picture is drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "core/render/TAnimatedSprite.h"
#include "game/base/QLNPlayerData.h"
#include "game/play/GameplayHint.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/ConversationController.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/play/GameAssets.h"
#include "tests/lib/adventure/GameplayTestSupport.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

class PlayPointerGl : public GameAssetsGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        UseGameAssets();
        if (HasFatalFailure()) return;
        data = new QLNPlayerData();
        // The tutorials seen already: the pointer meets the scenes and the HUD.
        data->record.tutorialsShown = 0xFFFFFFFFu;
        ASSERT_EQ(Exec("dofile('scripts/play/playwindow.lua'); dofile(kLocationScripts[1])"), "");
        logBefore = Log().size();
    }
    void TearDown() override {
        delete data;
        GameplayLocationGl::TearDown();
    }
    // The first location opened as the front end opens it, in play, the
    // elder's welcome heard out.
    QLNGameplay* OpenInPlay() {
        EXPECT_EQ(Exec("PushModal('location'); MakeDialog { LocationPlayWindow(1) }"), "");
        TModalWindow* top = manager->GetTopModal();
        QLNGameplay* gp = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
        if (!gp || !gp->IsInitialised() || gp->IsFailed()) {
            ADD_FAILURE() << "the play window did not open: " << NewLog();
            return nullptr;
        }
        if (!RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 400)) {
            ADD_FAILURE() << "never in play: " << gp->GetStateWord() << NewLog();
            return nullptr;
        }
        auto conversation = gp->GetConversationController();
        if (!conversation ||
            !RunUntil([&] { return conversation->GetState() == zvlib::ConversationController::kIdle; }, 3000))
            ADD_FAILURE() << "the welcome never ended";
        return gp;
    }
    std::string NewLog() const { return Log().substr(logBefore); }
    static void Shot(const std::vector<uint32_t>& px, const char* name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }

    // Where a picture is drawn: the pixels of the region that differ
    // between the screen with it and the screen without it.
    struct Drawn {
        int n = 0;
        TPoint centre;
        TRect box;
    };
    static Drawn Difference(const std::vector<uint32_t>& with, const std::vector<uint32_t>& without,
                            const TRect& region) {
        Drawn d;
        long sx = 0, sy = 0;
        d.box = TRect(kW, kH, 0, 0);
        for (int y = std::max(0, region.top); y < std::min(kH, region.bottom); ++y)
            for (int x = std::max(0, region.left); x < std::min(kW, region.right); ++x) {
                if (Distance(At(with, x, y), At(without, x, y)) <= 40) continue;
                ++d.n;
                sx += x;
                sy += y;
                d.box.left = std::min(d.box.left, x);
                d.box.top = std::min(d.box.top, y);
                d.box.right = std::max(d.box.right, x + 1);
                d.box.bottom = std::max(d.box.bottom, y + 1);
            }
        if (d.n > 0) d.centre = TPoint(int(sx / d.n), int(sy / d.n));
        return d;
    }

    QLNPlayerData* data = nullptr;
    size_t logBefore = 0;
};

TEST_F(PlayPointerGl, EveryHudButtonTakesAPressAtTheMiddleOfItsPicture) {
    data->record.magicsOwned = 0x1F;  // every gem in its socket
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud());
    ASSERT_TRUE(hud && hud->GetHintMeter());
    const TPoint away(512, 120);
    MoveTo(away.x, away.y);

    // The hint vial is the HUD's own picture: without it, the HUD's band.
    GameplayHint* meter = hud->GetHintMeter();
    ASSERT_TRUE(meter->IsCharged());
    ASSERT_EQ(gp->GetStateWord(), zvlib::Gameplay::kPlay);
    Frame();
    const std::vector<uint32_t> with = Screen();
    const std::shared_ptr<TTexture> vial = meter->GetSprite().GetTexture();
    meter->GetSprite().SetTexture(nullptr);
    const std::vector<uint32_t> without = Screen();
    meter->GetSprite().SetTexture(vial);
    Shot(with, "hud_vial");
    const Drawn drawn = Difference(with, without, TRect(0, 560, 112, kH));
    ASSERT_GT(drawn.n, 1500);
    // Its middle, and its upper left and lower right parts, each take a
    // click as the vial's.
    const int w = drawn.box.right - drawn.box.left, h = drawn.box.bottom - drawn.box.top;
    for (const TPoint p : {drawn.centre, TPoint(drawn.box.left + w / 4, drawn.box.top + h / 4),
                           TPoint(drawn.box.left + 3 * w / 4, drawn.box.top + 3 * h / 4)}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        hud->hintClicked = false;
        ClickAt(p.x, p.y);
        EXPECT_TRUE(hud->hintClicked);
        MoveTo(away.x, away.y, 2);
    }
    // Beside the vial the band takes the click: the vial does not.
    hud->hintClicked = false;
    ClickAt(drawn.box.right + 12, drawn.box.bottom - 4);
    EXPECT_FALSE(hud->hintClicked);

    // The buttons, the conversation log's last: its press opens the log
    // over the scene.
    std::vector<std::pair<std::string, zvlib::KTButton*>> buttons;
    for (int i = 0; i < 5; ++i) buttons.emplace_back("gem " + std::to_string(i), hud->GetMagicButton(i));
    buttons.emplace_back("journal", hud->GetJournalButton());
    buttons.emplace_back("strip left", hud->GetArrowButton(0));
    buttons.emplace_back("strip right", hud->GetArrowButton(1));
    buttons.emplace_back("conversation log",
                         dynamic_cast<zvlib::KTButton*>(gp->FindChild("conversationlog", -1)));
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        ASSERT_NE(button, nullptr);
        button->Enable(true, false);
        Frame();
        const std::vector<uint32_t> shown = Screen();
        button->hidden = true;
        const std::vector<uint32_t> hidden = Screen();
        button->hidden = false;
        TRect region = button->ScreenRect();
        region = TRect(region.left - 40, region.top - 40, region.right + 40, region.bottom + 40);
        const Drawn picture = Difference(shown, hidden, region);
        ASSERT_GT(picture.n, 100) << "nothing of it drawn near " << region.left << "," << region.top;
        // A press at the middle of the picture is the button's, and the
        // release away from it leaves it as it was.
        button->Enable(true, false);
        Send(kEventMouseMove, picture.centre.x, picture.centre.y);
        Send(kEventMouseDown, picture.centre.x, picture.centre.y);
        EXPECT_TRUE(button->IsPressed())
            << "pressed at " << picture.centre.x << "," << picture.centre.y << ", its window "
            << button->ScreenRect().left << "," << button->ScreenRect().top;
        Send(kEventMouseMove, away.x, away.y);
        Send(kEventMouseUp, away.x, away.y);
        Frame();
    }
}

}  // namespace
}  // namespace velmora::test
