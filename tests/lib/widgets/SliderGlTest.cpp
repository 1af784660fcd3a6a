// The library slider in a window tree over the real window script, drawn on
// the offscreen GL device: a lying slider's rail along its length with the
// knob centred on it and inside the window at both ends, a slider without
// rail images, and the pointer notice while the screen's loop waits.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "core/script/text/TRendererGlyphDevice.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "core/script/windows/TModalWindow.h"
#include "lib/widgets/LibraryWindowTypes.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/Slider.h"
#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/lib/frame/HeartbeatSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

constexpr uint32_t kKnob = 0xFF20C060u, kRailEnd = 0xFFC03020u, kRailMiddle = 0xFF3040C0u;

class SliderGl : public HeartbeatFixture {
protected:
    static constexpr int kW = 400, kH = 200;

    void SetUp() override {
        world = std::make_unique<VO50::test::TextureWorldWith<VO50::TestRenderServices>>();
        HeartbeatFixture::SetUp();
        std::string error;
        ASSERT_TRUE(UseGlScreen(*world, kW, kH, &error)) << "no GL device: " << error;
        RegisterLibraryWindowTypes();
        SetSetting("encryptionkey", "U2xpZGVyS2V5");
        new Settings(str(prefsFolder.Dir().c_str()));
        // A 16 x 16 knob; upright rail pieces 20 wide: 6-pixel ends, a
        // 4-pixel middle that the slider stretches.
        world->AddPng("knob.png", 16, 16, [](uint32_t, uint32_t) { return kKnob; });
        for (const char* end : {"railtop.png", "railbottom.png"})
            world->AddPng(end, 20, 6, [](uint32_t, uint32_t) { return kRailEnd; });
        world->AddPng("railmiddle.png", 20, 4, [](uint32_t, uint32_t) { return kRailMiddle; });
    }
    void TearDown() override {
        Settings::Destroy();
        HeartbeatFixture::TearDown();
        world.reset();
    }
    Slider* Open(const std::string& keys) {
        EXPECT_EQ(
            Exec("PushModal('options'); MakeDialog { Slider { name = 'level', graphics = { 'knob.png' }, " +
                 keys + " } }"),
            "");
        TModalWindow* top = manager->GetTopModal();
        return top ? WindowCast<Slider>(top->FindChild("level", -1)) : nullptr;
    }
    std::vector<uint32_t> Screen() {
        world->manager.Update();
        EXPECT_TRUE(manager->Draw());
        return world->ReadScreen(kW, kH);
    }
    // The colours of row y from x0 to x1 (exclusive): 'k' knob, 'e' rail
    // end, 'm' rail middle, '.' anything else.
    static std::string Row(const std::vector<uint32_t>& px, int y, int x0, int x1) {
        std::string out;
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu;
            out.push_back(VO50::test::Near(c, kKnob & 0xFFFFFFu, 3)         ? 'k'
                          : VO50::test::Near(c, kRailEnd & 0xFFFFFFu, 3)    ? 'e'
                          : VO50::test::Near(c, kRailMiddle & 0xFFFFFFu, 3) ? 'm'
                                                                            : '.');
        }
        return out;
    }
    static std::string Column(const std::vector<uint32_t>& px, int x, int y0, int y1) {
        std::string out;
        for (int y = y0; y < y1; ++y) out += Row(px, y, x, x + 1);
        return out;
    }
    void Send(int type, int x, int y) {
        Settings::Instance()->mouseX = x;
        Settings::Instance()->mouseY = y;
        TPlatformEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        manager->HandleEvent(&e);
    }

    std::unique_ptr<VO50::test::TextureWorldWith<VO50::TestRenderServices>> world;
    LogFolder prefsFolder;
    uint32_t now = 16;
};

// A lying slider of 200 x 20 at (100, 90) with a margin of half the knob:
// the rail runs along it, ends first and last, and the knob sits on the
// rail's centre line, whole, at the far end for 1 and the near end for 0.
TEST_F(SliderGl, ALyingSliderHasItsRailAlongItAndTheKnobOnIt) {
    Slider* slider = Open(
        "x = 100, y = 90, w = 200, h = 20, xoffset = 8, railtop = 'railtop.png', "
        "railmiddle = 'railmiddle.png', railbottom = 'railbottom.png'");
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(slider->IsVertical());
    const TRect r = slider->ScreenRect();
    EXPECT_EQ(VO50::test::RectText(r), "100,90,300,110");

    slider->SetValue(1.0f);
    std::vector<uint32_t> px = Screen();
    // Along the centre row: the rail's near end, its middle, the knob at
    // the far end (covering the rail's far end), and nothing outside.
    EXPECT_EQ(Row(px, 100, 96, 100), "....");
    EXPECT_EQ(Row(px, 100, 100, 106), "eeeeee");
    EXPECT_EQ(Row(px, 100, 106, 284), std::string(178, 'm'));
    EXPECT_EQ(Row(px, 100, 284, 300), std::string(16, 'k'));
    EXPECT_EQ(Row(px, 100, 300, 304), "....");
    // Across: the rail fills the window's height; the knob is centred on it.
    EXPECT_EQ(Column(px, 200, 88, 112), ".." + std::string(20, 'm') + "..");
    EXPECT_EQ(Column(px, 296, 88, 112), "..ee" + std::string(16, 'k') + "ee..");

    slider->SetValue(0.0f);
    px = Screen();
    EXPECT_EQ(Row(px, 100, 100, 116), std::string(16, 'k'));
    EXPECT_EQ(Row(px, 100, 116, 120), "mmmm");
    EXPECT_EQ(Row(px, 100, 294, 300), "eeeeee");
}

// Without rail images there is no rail and nothing to look for: no line
// about a missing image.
TEST_F(SliderGl, ASliderWithoutRailImagesLogsNothing) {
    Slider* slider = Open("x = 100, y = 90, w = 200, h = 16");
    ASSERT_NE(slider, nullptr);
    slider->SetValue(0.5f);
    Screen();
    EXPECT_EQ(Log().find("not found"), std::string::npos) << Log();
}

// The pointer over the knob while the screen's script waits for messages:
// without a "MousePointer" of the game's the loop hears nothing of it and
// still answers; with one, it learns of the hover and of its end.
class SliderHover : public SliderGl, public ::testing::WithParamInterface<bool> {};

TEST_P(SliderHover, LeavesTheWaitingLoopAnswering) {
    const bool defined = GetParam();
    if (defined) {
        ASSERT_EQ(
            Exec("gPointer = '' function MousePointer(on) gPointer = gPointer .. tostring(on) .. ' ' end"),
            "");
    }
    Slider* slider = Open(
        "x = 100, y = 90, w = 200, h = 20, xoffset = 8, railtop = 'railtop.png', "
        "railmiddle = 'railmiddle.png', railbottom = 'railbottom.png'");
    ASSERT_NE(slider, nullptr);
    slider->SetValue(1.0f);
    ASSERT_EQ(Start("gSeen = '' while true do local m = WaitForMessage() "
                    "if m and m.type == kButtonPress then gSeen = gSeen .. m.name .. ' ' end end"),
              0);
    Send(kEventMouseMove, 292, 100);  // over the knob
    FrameAt(now += 16);
    EXPECT_TRUE(slider->IsRolledOver());
    Send(kEventMouseMove, 150, 160);  // away
    FrameAt(now += 16);
    EXPECT_FALSE(slider->IsRolledOver());
    Post(kButtonPress, "back");
    EXPECT_EQ(Eval("gSeen"), "back ");
    EXPECT_EQ(Eval("gPointer"), defined ? "true false " : "nil");
    EXPECT_EQ(Log().find("MousePointer"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(GameScripts, SliderHover, ::testing::Bool());

}  // namespace
}  // namespace zvlib::test
