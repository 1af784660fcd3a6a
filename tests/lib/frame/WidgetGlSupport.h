#pragma once

// The library's widgets on the offscreen GL device: the renderer with its
// glyph device, the test fonts, images and animation descriptions served
// from memory, and the tween manager over a settable frame clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/TAnimatedTexture.h"
#include "core/script/text/TRendererGlyphDevice.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/TransformManager.h"
#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/core/script/TextTestSupport.h"

namespace zvlib::test {

// One frame of an animation description: its place in the image, its
// registration point and its colour (the image is filled frame by frame).
struct FrameDesc {
    int x, y, w, h, regX, regY;
    uint32_t color;
    uint32_t rightColor = 0;  // the right half's colour, when not 0
};

class WidgetGl : public ::testing::Test {
protected:
    WidgetGl(uint32_t w, uint32_t h) : kW(w), kH(h) {}

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.UseGlDevice(int(kW), int(kH), &error)) << "no GL device: " << error;
        world.renderer->SetViewport(VO50::TRect(0, 0, int(kW), int(kH)));
        world.renderer->PushClipRect(VO50::TRect(0, 0, int(kW), int(kH)));
        VO50::TZvMiniVecDraw::Instance()->SetDevice(&glyphs);
        VO50::TZvMiniVecDraw::Instance()->Calibrate();
        DeltaTime::Create();
        TransformManager::Create();
        DeltaTime::Instance()->lastTime = 1000;
    }
    void TearDown() override {
        TransformManager::Destroy();
        DeltaTime::Destroy();
        VO50::TZvMiniVecDraw::Instance()->SetDevice(nullptr);
    }

    // One tween frame ms after the last.
    void Frame(uint32_t ms) {
        DeltaTime::Instance()->delta = int32_t(ms);
        DeltaTime::Instance()->lastTime += ms;
        TransformManager::Instance()->Update();
    }

    // An animation "<name>.xml" over an image "<name>.png" of iw x ih whose
    // frame rectangles are filled with their colours.
    std::shared_ptr<VO50::TAnimatedTexture> Animation(const std::string& name, int iw, int ih,
                                                      const std::vector<FrameDesc>& frames) {
        sFrames = frames;
        world.AddPng(name + ".png", uint32_t(iw), uint32_t(ih), [](uint32_t x, uint32_t y) -> uint32_t {
            for (const FrameDesc& f : sFrames)
                if (int(x) >= f.x && int(x) < f.x + f.w && int(y) >= f.y && int(y) < f.y + f.h)
                    return f.rightColor && int(x) >= f.x + f.w / 2 ? f.rightColor : f.color;
            return 0u;
        });
        std::string xml = "<sequence><img name=\"" + name + ".png\"/><framelist>";
        for (const FrameDesc& f : frames)
            xml += "<frame x=\"" + std::to_string(f.x) + "\" y=\"" + std::to_string(f.y) + "\" w=\"" +
                   std::to_string(f.w) + "\" h=\"" + std::to_string(f.h) + "\" regx=\"" +
                   std::to_string(f.regX) + "\" regy=\"" + std::to_string(f.regY) + "\"/>";
        xml += "</framelist></sequence>";
        world.files.Add(name + ".xml", VO50::test::Bytes(xml.begin(), xml.end()));
        auto anim = VO50::TAnimatedTexture::Get((name + ".xml").c_str(), true);
        EXPECT_TRUE(anim) << name;
        if (anim) {
            EXPECT_EQ(anim->GetFrameCount(), int(frames.size())) << name;
        }
        return anim;
    }

    // Draws on black inside a frame with a 2D block; the screen read back.
    template <typename Draw>
    std::vector<uint32_t> Render(Draw draw) {
        EXPECT_TRUE(world.renderer->BeginDraw());
        EXPECT_EQ(world.device->Clear(VO50::gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0),
                  VO50::gpu::Result::Ok);
        EXPECT_TRUE(world.renderer->Begin2d());
        draw();
        world.renderer->End2d();
        world.renderer->EndDraw();
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(world.device->ReadBackBuffer(px, w, h), VO50::gpu::Result::Ok);
        EXPECT_EQ(px.size(), size_t(kW) * kH);
        if (px.size() != size_t(kW) * kH) px.assign(size_t(kW) * kH, 0u);
        return px;
    }
    uint32_t At(const std::vector<uint32_t>& px, int x, int y) const {
        return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu;
    }
    // The colours of row y from x0 to x1 (exclusive), one letter each from
    // the legend (colour -> letter), '.' for black, '?' for anything else.
    std::string Row(const std::vector<uint32_t>& px, int y, int x0, int x1) const {
        std::string out;
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = At(px, x, y);
            char letter = c == 0 ? '.' : '?';
            for (const auto& l : legend)
                if (VO50::test::Near(c, l.first & 0xFFFFFFu, 3)) letter = l.second;
            out.push_back(letter);
        }
        return out;
    }

    const uint32_t kW, kH;
    std::vector<std::pair<uint32_t, char>> legend;
    VO50::test::TextureWorld world;
    VO50::TRendererGlyphDevice glyphs;
    VO50::texttest::TestFonts fonts;
    static inline std::vector<FrameDesc> sFrames;
};

}  // namespace zvlib::test
