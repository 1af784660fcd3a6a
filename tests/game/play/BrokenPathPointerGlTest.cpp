// The broken path on the rocky outcropping as a player points at it and
// clicks it, the earth magic charged: wherever the path is drawn the
// pointer is the pointing hand with the path's name, and a click there
// opens the box about the path; round it, wherever the hand and the name
// show a click opens that box, and nowhere else does (a click on nothing
// opens the box that says where to use the magic, under the plain arrow).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/TextObject.h"
#include "lib/widgets/ToolTip.h"
#include "tests/game/play/Location01Walk.h"

namespace velmora::test {
namespace {

using namespace VO50;

class BrokenPathPointer : public Location01Walk {
protected:
    // A player past the tutorials who owns the earth magic, charged.
    void PrepareRecord(PlayerDataRecord& record) override {
        record.tutorialsShown = 0xFFFFFFFFu;
        record.magicsOwned = 1u;
    }
    void Opened() override {
        if (auto* hud = Hud(); hud && !charged) hud->ChargeOwnedMagic();
        charged = true;
    }
    // From the grotto up the path, once the way is open.
    void WalkToTheOutcropping() {
        ASSERT_TRUE(AwaitConversationEnd("the welcome"));
        ASSERT_TRUE(AwaitPlay("play in the grotto"));
        gp->GetLocationScript()->DoLuaString("ActivateArea('outcroppingpath')");
        Frames(30);
        ASSERT_TRUE(ClickArea("outcroppingpath"));
        ASSERT_TRUE(AwaitScene("rockyoutcropping"));
        ASSERT_TRUE(AwaitPlay("play on the outcropping"));
    }

    // The game's pointer now.
    static std::string Cursor() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        return c && c->active && c->GetCurrent() ? c->GetCurrent()->GetName().CStr() : "(none)";
    }
    // The name the tooltip shows, "" for none.
    std::string Tooltip() const {
        const zvlib::ToolTip* tip = gp->GetBasicToolTip();
        return tip && tip->state != zvlib::ToolTip::kHidden ? tip->currentText.CStr() : "";
    }
    // The pointer moved there: the pointer it shows, and the name the
    // tooltip shows once the pointer has rested. A tooltip already up for
    // that name stays up, for a few seconds: one gone by then is called up
    // again by the pointer leaving and coming back.
    std::pair<std::string, std::string> RestAt(Point p, const std::string& name) {
        PointerTo(p.x, p.y);
        Frames(2);
        if (Tooltip() != name) {
            PointerTo(512, 80);
            Frames(3);
            PointerTo(p.x, p.y);
            for (int i = 0; i < 30 && Tooltip() != name; ++i) Frames(1);
        }
        return {Cursor(), Tooltip()};
    }
    // The line of the box a click there opens ("" for none); the box is
    // closed again with Enter, and the pointer leaves for the sky.
    std::string BoxOfAClickAt(Point p) {
        Press(p.x, p.y);
        Frames(1);
        Release(p.x, p.y);
        Frames(20);
        std::string said;
        if (ConversationState() == ConversationController::kInfoBox) {
            const zvlib::ConversationBox& box = gp->GetConversationController()->GetBox();
            const auto line = box.conversation ? box.conversation->GetCurrentLine() : nullptr;
            said = line && line->GetTextObject() ? line->GetTextObject()->GetText().CStr() : "(a box)";
            for (int guard = 0; guard < 8 && ConversationState() != ConversationController::kIdle; ++guard) {
                Frames(20);
                Key(13);
            }
            EXPECT_TRUE(Await("the box closed", [&] {
                return ConversationState() == ConversationController::kIdle &&
                       gp->GetStateWord() == Gameplay::kPlay;
            }));
        }
        PointerTo(512, 80);
        Frames(15);
        return said;
    }
    bool charged = false;
};

TEST_F(BrokenPathPointer, WhereverAClickOpensThePathsBoxThePointerIsTheHandWithItsName) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WalkToTheOutcropping());
    str scene;
    zvlib::GameplayArea* path = gp->FindArea("brokenpath", scene);
    ASSERT_NE(path, nullptr);
    const std::string name = strings.GetString(path->GetActualName()).CStr();
    const std::string about = strings.GetString("loc01_path_broken").CStr();
    ASSERT_EQ(name, "Broken path");

    // The path as drawn: its picture at its place (the background paints
    // the same there), where it is more than faint.
    const Picture picture = DecodeAsset(std::string(path->GetImage().CStr()) + ".png");
    ASSERT_GT(picture.width, 0u);
    const TRect box = path->GetBounds(TDrawSpec());
    ASSERT_EQ(box.right - box.left, int(picture.width));
    auto alpha = [&](uint32_t x, uint32_t y) { return int(picture.At(x, y) >> 24); };
    auto at = [&](uint32_t x, uint32_t y) { return Point(box.left + int(x), box.top + int(y)); };
    auto where = [](Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); };

    // Over every part of it, its faint rim and its stones' shadows too: the
    // hand and the path's name.
    int drawn = 0;
    for (uint32_t y = 2; y < picture.height; y += 6)
        for (uint32_t x = 2; x < picture.width; x += 6) {
            if (alpha(x, y) < 24) continue;
            ++drawn;
            const auto [cursor, tooltip] = RestAt(at(x, y), name);
            EXPECT_EQ(cursor, "pointer") << "on the path at " << where(at(x, y)) << ", alpha " << alpha(x, y);
            EXPECT_EQ(tooltip, name) << "on the path at " << where(at(x, y)) << ", alpha " << alpha(x, y);
            if (HasFailure()) return;
        }
    ASSERT_GT(drawn, 200);
    // A click there opens the box about the path, on its solid parts and on
    // its faint ones.
    std::vector<Point> clicks;
    int faint = 0;
    for (uint32_t y = 2; y < picture.height; y += 6)
        for (uint32_t x = 2; x < picture.width; x += 6) {
            const int a = alpha(x, y);
            if (a >= 24 && ((x % 36 == 2 && y % 36 == 2) || (a < 160 && faint++ % 5 == 0)))
                clicks.push_back(at(x, y));
        }
    ASSERT_GT(clicks.size(), 20u);
    for (const Point& p : clicks) {
        SCOPED_TRACE("a click on the path at " + where(p));
        RestAt(p, name);
        EXPECT_EQ(BoxOfAClickAt(p), about);
        if (HasFailure()) return;
    }
    // Round the path: the hand with its name and the path's box go together,
    // and elsewhere the pointer is the plain arrow.
    int hand = 0, around = 0;
    for (uint32_t y = 10; y < picture.height; y += 40)
        for (uint32_t x = 10; x < picture.width; x += 40) {
            if (alpha(x, y) >= 24) continue;
            ++around;
            const Point p = at(x, y);
            SCOPED_TRACE("beside the path at " + where(p));
            const auto [cursor, tooltip] = RestAt(p, name);
            const bool says = cursor == "pointer" && tooltip == name;
            hand += says ? 1 : 0;
            const std::string said = BoxOfAClickAt(p);
            EXPECT_EQ(says, said == about)
                << "pointer " << cursor << ", tooltip '" << tooltip << "', box '" << said << "'";
            if (!says) {
                EXPECT_EQ(cursor, "default");
            }
            if (HasFailure()) return;
        }
    EXPECT_LT(hand, around) << "every point round the path takes it";
}

}  // namespace
}  // namespace velmora::test
