// Sliders: orientation and thickness from the description, the thumb's
// place, dragging and page clicks through the window manager with the
// messages the parent hears, and the rail drawn on the GL device.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "core/script/windows/TSlider.h"

namespace VO50::test {
namespace {

uint32_t SliderRed(uint32_t, uint32_t) {
    return 0xFFFF0000u;
}
uint32_t SliderBlue(uint32_t, uint32_t) {
    return 0xFF0000FFu;
}
// Yellow in the left half, cyan in the right.
uint32_t YellowCyan(uint32_t x, uint32_t) {
    return x < 3 ? 0xFFFFFF00u : 0xFF00FFFFu;
}
uint32_t Grey(uint32_t, uint32_t) {
    return 0xFF808080u;
}
uint32_t White(uint32_t, uint32_t) {
    return 0xFFFFFFFFu;
}

// Rails 10 x 4 (top, bottom) and 6 x 2 (middle); thumbs 8 x 6.
const std::string kRails = "railtop='rail/top.png', railmid='rail/mid.png', railbot='rail/bot.png', ";
const std::string kThumb = "sliderimage='thumb/n.png', sliderrollimage='thumb/r.png', ";

void AddSliderImages(TextureWorldWith<TestScriptServices>& world) {
    world.AddPng("rail/top.png", 10, 4, SliderRed, false);
    world.AddPng("rail/mid.png", 6, 2, YellowCyan, false);
    world.AddPng("rail/bot.png", 10, 4, SliderBlue, false);
    world.AddPng("thumb/n.png", 8, 6, Grey, false);
    world.AddPng("thumb/r.png", 8, 6, White, false);
}

class SliderTest : public ImageWorld {
protected:
    void SetUp() override {
        MakeWorld(false);
        AddSliderImages(world);
        panel = new ProbeWindow(&calls, "panel", TRect(0, 0, kScreenW, kScreenH));
        panel->takeMessages = true;
        modal->AddChild(panel, true);
    }

    TSlider* MakeSlider(const std::string& keys) { return Make<TSlider>("{" + keys + "}", panel); }

    // What the panel heard, then forgotten.
    std::vector<std::string> Heard() {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind("panel message", 0) == 0) out.push_back(c);
        calls.clear();
        return out;
    }

    ProbeWindow* panel = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(SliderTest, OrientationComesFromHsliderOrTheShape) {
    struct Case {
        const char* keys;
        bool horizontal;
    };
    const Case cases[] = {
        {"w=200, h=20", true},
        {"w=20, h=200", false},
        {"w=20, h=20", false},
        {"w=200, h=20, hslider=0", false},
        {"w=20, h=200, hslider=1", true},
        {"w=200, h=20, hslider=-1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(MakeSlider(c.keys)->IsHorizontal(), c.horizontal);
    }
}

TEST_F(SliderTest, ThicknessAndThumbPlace) {
    struct Case {
        std::string keys;
        const char* slider;  // in the panel
        const char* thumb;   // in the slider
        float value;
    };
    const Case cases[] = {
        // Vertical: the widest rail (10) against the thumb's width (8).
        {"x=2, y=3, h=40, " + kRails + kThumb, "2,3,12,43", "0,0,8,6", 0},
        // Travel 40 - 6 = 34.
        {"x=2, y=3, h=40, value=0.5, " + kRails + kThumb, "2,3,12,43", "0,17,8,23", 0.5f},
        {"h=40, yoffset=5, " + kRails + kThumb, "0,0,13,40", "5,0,13,6", 0},
        {"h=40, yoffset=-5, " + kRails + kThumb, "0,0,13,40", "-5,0,3,6", 0},
        // Scale 2: rails count 20 across, the thumb is 16 x 12.
        {"h=40, scale=2, value=1, " + kRails + kThumb, "0,0,20,40", "0,28,16,40", 1},
        // Horizontal: the thumb's height (6) against the rails; travel 42.
        {"w=50, h=1, value=1, " + kRails + kThumb, "0,0,50,10", "42,0,50,6", 1},
        {"w=50, h=1, yoffset=3, value=0.5, " + kThumb, "0,0,50,9", "21,3,29,9", 0.5f},
        // A scale that is no number or negative counts as 1.
        {"h=40, scale=-2, " + kRails + kThumb, "0,0,10,40", "0,0,8,6", 0},
        {"h=40, scale=0/0, " + kRails + kThumb, "0,0,10,40", "0,0,8,6", 0},
        // Values outside 0..1 are clamped.
        {"w=50, h=1, value=3, " + kThumb, "0,0,50,6", "42,0,50,6", 1},
        {"w=50, h=1, value=-3, " + kThumb, "0,0,50,6", "0,0,8,6", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TSlider* slider = MakeSlider(c.keys);
        EXPECT_EQ(RectText(slider->GetRect()), c.slider);
        EXPECT_EQ(RectText(slider->GetThumb()->GetRect()), c.thumb);
        EXPECT_EQ(slider->GetThumb()->GetParent(), slider);
        EXPECT_FLOAT_EQ(slider->GetValue(), c.value);
    }
    // Reading the description is quiet.
    EXPECT_EQ(Heard(), Lines{});
}

TEST_F(SliderTest, DragIsClampedAndEveryMoveReportsTheValue) {
    // Screen 10..59 along; the thumb starts at 10..17, travel 42.
    TSlider* slider = MakeSlider("x=10, y=10, w=50, h=1, name='volume', " + kRails + kThumb);
    Send(kEventMouseDown, 12, 12);
    ASSERT_TRUE(slider->IsDragging());
    EXPECT_TRUE(modal->IsTracking(slider));

    struct Move {
        int x, y;
        float value;
    };
    const Move moves[] = {
        {33, 12, 0.5f},   // grabbed 2 in: (33 - 10 - 2) / 42
        {300, 12, 1.0f},  // beyond the end, outside the slider
        {400, 40, 1.0f},  // again: reported again
        {-100, 12, 0.0f},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.x);
        Send(kEventMouseMove, m.x, m.y);
        EXPECT_FLOAT_EQ(slider->GetValue(), m.value);
        EXPECT_EQ(Heard(), Lines{"panel message 9 volume"});
    }
    // Released outside: the drag ends and the slider stops listening.
    Send(kEventMouseUp, -100, 12);
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_FALSE(modal->IsTracking(slider));
    EXPECT_EQ(Heard(), Lines{"panel message 10 volume"});
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);

    // Without a drag, moves and releases change nothing.
    Send(kEventMouseMove, 40, 12);
    Send(kEventMouseUp, 40, 12);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
    EXPECT_EQ(Heard(), Lines{});
}

TEST_F(SliderTest, RailClicksPageWithoutMovingTheThumb) {
    struct Case {
        std::string keys;
        int x, y;  // screen
        const char* heard;
    };
    // Horizontal: thumb at 21..28 of 0..49 (screen x + 10); vertical: thumb
    // at 17..22 of 0..39 (screen y + 5).
    const std::string horizontal = "x=10, y=10, w=50, h=1, value=0.5, name='pan', " + kRails + kThumb;
    const std::string vertical = "x=10, y=5, h=40, value=0.5, name='tilt', " + kRails + kThumb;
    const Case cases[] = {
        {horizontal, 15, 12, "panel message 11 pan"},
        {horizontal, 30, 12, "panel message 11 pan"},  // just before the thumb
        {horizontal, 50, 12, "panel message 12 pan"},
        {horizontal, 39, 19, "panel message 12 pan"},  // below the thumb, past its left edge
        {vertical, 12, 7, "panel message 11 tilt"},
        {vertical, 12, 40, "panel message 12 tilt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        TSlider* slider = MakeSlider(c.keys);
        Send(kEventMouseDown, c.x, c.y);
        Send(kEventMouseUp, c.x, c.y);
        EXPECT_EQ(Heard(), Lines{c.heard});
        EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
        EXPECT_FALSE(slider->IsDragging());
        modal->RemoveChild(panel);
        panel->RemoveChild(slider);
        delete slider;
        modal->AddChild(panel, true);
    }
}

TEST_F(SliderTest, TheThumbLightsUnderThePointer) {
    TSlider* slider = MakeSlider("x=10, y=10, w=50, h=1, " + kRails + kThumb);
    const std::shared_ptr<TTexture> normal = TTexture::Get("thumb/n.png");
    const std::shared_ptr<TTexture> roll = TTexture::Get("thumb/r.png");
    TImage* thumb = slider->GetThumb();
    EXPECT_EQ(thumb->GetTexture(), normal);

    Send(kEventMouseMove, 12, 12);  // over the thumb
    EXPECT_EQ(thumb->GetTexture(), roll);
    EXPECT_TRUE(modal->IsTracking(slider));
    Send(kEventMouseMove, 40, 12);  // on the rail
    EXPECT_EQ(thumb->GetTexture(), normal);
    Send(kEventMouseMove, 12, 12);
    Send(kEventMouseMove, 12, 40);  // off the slider
    EXPECT_EQ(thumb->GetTexture(), normal);
    EXPECT_FALSE(modal->IsTracking(slider));

    // While dragging the thumb stays lit, also off the slider.
    Send(kEventMouseDown, 12, 12);
    Send(kEventMouseMove, 12, 40);
    EXPECT_EQ(thumb->GetTexture(), roll);
    Send(kEventMouseUp, 12, 40);
    EXPECT_EQ(thumb->GetTexture(), normal);

    // A slider without a roll-over image keeps showing its thumb.
    TSlider* plain = MakeSlider("x=10, y=30, w=50, h=1, sliderimage='thumb/n.png'");
    Send(kEventMouseMove, 12, 32);
    EXPECT_EQ(plain->GetThumb()->GetTexture(), normal);
}

TEST_F(SliderTest, SetValueClampsAndTellsTheParentUnlessQuiet) {
    TSlider* slider = MakeSlider("w=50, h=1, name='level', " + kThumb);
    struct Case {
        float value;
        bool quiet;
        float stored;
        Lines heard;
    };
    const Case cases[] = {
        {0.25f, true, 0.25f, {}},
        {0.25f, false, 0.25f, {"panel message 9 level"}},  // unchanged, still told
        {7.0f, false, 1.0f, {"panel message 9 level"}},
        {-7.0f, false, 0.0f, {"panel message 9 level"}},
        {std::numeric_limits<float>::quiet_NaN(), false, 0.0f, {"panel message 9 level"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        slider->SetValue(c.value, c.quiet);
        EXPECT_FLOAT_EQ(slider->GetValue(), c.stored);
        EXPECT_EQ(Heard(), c.heard);
    }
    // A slider without a parent tells nobody.
    TSlider alone;
    alone.SetValue(0.5f, false);
    EXPECT_FLOAT_EQ(alone.GetValue(), 0.5f);
}

// --- the rail on the GL device ---------------------------------------------------------

class SliderGl : public ImageWorld {
protected:
    void SetUp() override {
        MakeWorld(true);
        AddSliderImages(world);
    }
};

TEST_F(SliderGl, TheRailRunsEndToEndWithTheMiddleStretched) {
    struct Case {
        const char* keys;
        bool horizontal;
    };
    // Along: top 0..3 red, middle 4..35 stretched, bottom 36..39 blue. Across
    // (10): ends 0..9; the middle (6) centred at 2..7, its texture x running
    // across: yellow 2..4, cyan 5..7.
    const Case cases[] = {
        {"{x=4, y=2, h=40, railtop='rail/top.png', railmid='rail/mid.png', railbot='rail/bot.png'}", false},
        {"{x=4, y=2, w=40, h=1, railtop='rail/top.png', railmid='rail/mid.png', railbot='rail/bot.png'}",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        modal->DeleteChildren();
        manager->Update();
        Make<TSlider>(c.keys);
        ASSERT_TRUE(manager->Draw());
        const std::vector<uint32_t> px = Screen();
        ASSERT_EQ(px.size(), size_t(kScreenW * kScreenH));
        int wrong = 0;
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x) {
                int along = c.horizontal ? x - 4 : y - 2;
                int across = c.horizontal ? y - 2 : x - 4;
                uint32_t want = 0;
                if (along >= 0 && along < 40 && across >= 0 && across < 10) {
                    if (along < 4)
                        want = 0xFF0000u;
                    else if (along >= 36)
                        want = 0x0000FFu;
                    else if (across >= 2 && across < 5)
                        want = 0xFFFF00u;
                    else if (across >= 5 && across < 8)
                        want = 0x00FFFFu;
                }
                const uint32_t got = px[size_t(y) * kScreenW + x];
                if (!Near(got, want, 2) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", want "
                                  << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace VO50::test
