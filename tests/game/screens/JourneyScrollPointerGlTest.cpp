// The journey's parchment as "Play" brings it for a player whose journey
// is saved (the front end's own script and content): the pointer rests
// where "Continue" comes in while the parchment unrolls. A press before the
// answer is drawn whole is not taken; once it is, "Continue" lights and the
// game's pointing hand shows without a move of the mouse, and a press there
// goes on with the journey. A press on "Set out" while only the roll shows
// is not taken: the journey is kept; once the parchment stands, it is.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/screens/ScreensTestSupport.h"
#include "tests/tools/contentkit/DecodedPicture.h"

namespace velmora::test {
namespace {

class JourneyScrollPointerGl : public ScreensGl {
protected:
    void SetUp() override {
        ScreensGl::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseGameAssets());
        const std::filesystem::path assets = Assets();
        // The front end's pointers and functions; its script reads no other
        // file on the way to the parchment.
        ASSERT_EQ(Exec(ReadText(assets / "scripts/cursors.lua")), "");
        ASSERT_EQ(Exec("dofile = function() end"), "");
        ASSERT_EQ(Exec(ReadText(assets / "scripts/mainloop.lua")), "");
        zvlib::Settings::Instance()->GetCursorOverlay()->active = true;
        // A player whose journey has reached the second place.
        ASSERT_EQ(Exec("CreateNewUser('Ann'); LoadProfile(); SetCurrentLocation(2); SaveProfile()"), "");
    }
    void Send(int type, TPoint p) {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        settings->mouseX = p.x;
        settings->mouseY = p.y;
        if (type == kEventMouseDown) settings->leftButtonDown = true;
        if (type == kEventMouseUp) settings->leftButtonDown = false;
        TPlatformEvent e;
        e.type = type;
        e.x = p.x;
        e.y = p.y;
        manager->HandleEvent(&e);
    }
    // A frame of 16 ms, drawn as the program draws each frame it updates.
    std::vector<uint32_t> DrawnFrame() {
        RunFor(16);
        return Screen();
    }
    static TPoint Middle(const TRect& r) { return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // The mean brightness of a button's face along a row near its top, under
    // its label.
    static int Face(const std::vector<uint32_t>& px, const TRect& r) {
        int sum = 0, n = 0;
        for (int x = r.left + 12; x < r.right - 12; ++x, ++n) {
            const uint32_t c = At(px, x, r.top + 5);
            sum += Red(c) + Green(c) + Blue(c);
        }
        return n ? sum / n : 0;
    }
    std::string Cursor() const {
        zvlib::CursorOverlay* c = zvlib::Settings::Instance()->GetCursorOverlay()->GetCurrent();
        return c ? c->GetName().CStr() : "(none)";
    }
    // Whether the game's pointer of that picture is drawn with its hot spot
    // at p: its opaque pixels as the picture has them.
    static bool DrawnAt(const std::vector<uint32_t>& px, const char* picture, TPoint hot, TPoint p) {
        const contentkit::test::Picture cursor = contentkit::test::Decode(Assets() / picture);
        int checked = 0, wrong = 0;
        for (uint32_t y = 0; y < cursor.height; ++y)
            for (uint32_t x = 0; x < cursor.width; ++x) {
                const uint32_t c = cursor.At(x, y);
                if ((c >> 24) < 255) continue;
                const int sx = p.x - hot.x + int(x), sy = p.y - hot.y + int(y);
                if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) continue;
                ++checked;
                const uint32_t s = At(px, sx, sy);
                wrong += std::abs(Red(s) - Red(c)) > 24 || std::abs(Green(s) - Green(c)) > 24 ||
                         std::abs(Blue(s) - Blue(c)) > 24;
            }
        return checked > 40 && wrong <= checked / 20;
    }
};

TEST_F(JourneyScrollPointerGl, ContinueComingInUnderTheRestingPointerLightsWithTheHandAndTakesAPress) {
    ASSERT_EQ(Start("gFirst = ChooseJourney()"), 0);
    DrawnFrame();
    auto* scroll = Find<QLNDialogWindow>("scrolldialog");
    auto* next = Find<zvlib::KTButton>("continue");
    auto* other = Find<zvlib::KTButton>("newgame");
    ASSERT_TRUE(scroll && next && other) << "no journey parchment with its answers";
    const TPoint rest = Middle(next->ScreenRect());

    // The pointer comes to where "Continue" will be and presses while the
    // parchment still unrolls over it: nothing answers yet.
    Send(kEventMouseMove, rest);
    DrawnFrame();
    ASSERT_EQ(scroll->GetDialogState(), QLNDialogWindow::kOpening);
    ASSERT_TRUE(next->IsDisabled());
    Send(kEventMouseDown, rest);
    DrawnFrame();
    Send(kEventMouseUp, rest);

    // It rests: once "Continue" is drawn whole it lights, with the hand.
    int frames = 0;
    for (; next->IsDisabled() && frames < 200; ++frames) DrawnFrame();
    ASSERT_FALSE(next->IsDisabled()) << "Continue never answered";
    EXPECT_EQ(Eval("gFirst"), "nil") << "the early press was taken";
    DrawnFrame();
    std::vector<uint32_t> px = DrawnFrame();
    EXPECT_GT(Face(px, next->ScreenRect()), Face(px, other->ScreenRect()) + 30) << "Continue is not lit";
    EXPECT_EQ(Cursor(), "pointer");
    EXPECT_TRUE(DrawnAt(px, "images/cursors/pointer.png", TPoint(12, 2), rest)) << "no hand at the pointer";

    // Two seconds on, still lit under the hand; a press there is taken.
    for (int i = 0; i < 120; ++i) px = DrawnFrame();
    EXPECT_GT(Face(px, next->ScreenRect()), Face(px, other->ScreenRect()) + 30) << "Continue is not lit";
    EXPECT_TRUE(DrawnAt(px, "images/cursors/pointer.png", TPoint(12, 2), rest)) << "no hand at the pointer";
    Send(kEventMouseDown, rest);
    DrawnFrame();
    Send(kEventMouseUp, rest);
    for (int i = 0; i < 100 && Eval("gFirst") == "nil"; ++i) DrawnFrame();
    EXPECT_EQ(Eval("gFirst"), "map") << "the press on Continue was not taken";
}

TEST_F(JourneyScrollPointerGl, SetOutTakesNoPressWhileRolledUpAndOneOnceItStands) {
    ASSERT_EQ(Start("gFirst = ChooseJourney()"), 0);
    std::vector<uint32_t> early = DrawnFrame();
    auto* scroll = Find<QLNDialogWindow>("scrolldialog");
    auto* setOut = Find<zvlib::KTButton>("newgame");
    ASSERT_TRUE(scroll && setOut) << "no journey parchment with its answers";
    const TRect place = setOut->ScreenRect();
    const TPoint at = Middle(place);

    // Pressed a few frames on, while the roll is still far above the button.
    for (int i = 0; i < 6; ++i) early = DrawnFrame();
    ASSERT_EQ(scroll->GetDialogState(), QLNDialogWindow::kOpening);
    ASSERT_LT(220 + int(scroll->GetContentY()), place.top) << "the roll has reached the button";
    Send(kEventMouseMove, at);
    Send(kEventMouseDown, at);
    DrawnFrame();
    Send(kEventMouseUp, at);
    for (int i = 0; i < 100 && scroll->GetDialogState() != QLNDialogWindow::kIdle; ++i) DrawnFrame();
    ASSERT_EQ(scroll->GetDialogState(), QLNDialogWindow::kIdle);
    const std::vector<uint32_t> standing = DrawnFrame();
    EXPECT_GT(std::abs(Face(standing, place) - Face(early, place)), 30) << "the button showed when pressed";
    EXPECT_EQ(Eval("gFirst"), "nil") << "the press before Set out showed was taken";
    EXPECT_EQ(Eval("GetCurrentLocation(true)"), "2") << "the journey was not kept";

    // The parchment stands: a press there sets out anew.
    Send(kEventMouseDown, at);
    DrawnFrame();
    Send(kEventMouseUp, at);
    for (int i = 0; i < 100 && Eval("gFirst") == "nil"; ++i) DrawnFrame();
    EXPECT_EQ(Eval("gFirst"), "1") << "the press on Set out was not taken";
}

}  // namespace
}  // namespace velmora::test
