// The window tree drawn by the window manager through the renderer facade on
// the OpenGL device (offscreen), pixels read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/core/script/TestScriptServices.h"
#include "core/render/TRenderer.h"
#include "core/render/TRendererImpl.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TScreen.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowRenderer.h"
#include "tests/core/script/RendererGlSupport.h"

namespace VO50::test {
namespace {

constexpr int kWidth = 64, kHeight = 48;

// Fills its whole rectangle with one colour.
class FillWindow : public TWindow {
public:
    FillWindow(TRect rect, TColor color) : mColor(color) {
        SetPosition(rect.left, rect.top);
        SetSize(rect.right - rect.left, rect.bottom - rect.top);
    }
    void Draw() override {
        TWindowManager::Instance()->GetRenderer()->FillRect(TRect(0, 0, GetWidth(), GetHeight()), mColor);
    }

private:
    TColor mColor;
};

class WindowDrawGl : public RendererGlWorld {
protected:
    WindowDrawGl() : RendererGlWorld(kWidth, kHeight) {}

    void SetUp() override {
        RendererGlWorld::SetUp();
        if (HasFatalFailure()) return;
        platform.SetDeviceReady(true);
        manager = new TWindowManager();  // draws through the facade
        platform.SetWindowManager(manager);
        screen = new TScreen();
        manager->SetScreen(screen);
    }
    void TearDown() override {
        delete manager;
        platform.SetWindowManager(nullptr);
        RendererGlWorld::TearDown();
    }

    // Every pixel inside a rectangle holds its colour (the last rectangle
    // that contains it wins), every other pixel `outside`; one step of
    // tolerance per channel. The back buffer keeps no alpha: red, green and
    // blue are compared.
    static void Expect(const std::vector<uint32_t>& px, const std::vector<std::pair<TRect, uint32_t>>& rects,
                       uint32_t outside) {
        ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t want = outside;
                for (const auto& [rect, color] : rects)
                    if (rect.Contains(x, y)) want = color;
                const uint32_t got = px[size_t(y) * kWidth + x];
                bool near = true;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
                    if (a - b > 1 || b - a > 1) near = false;
                }
                if (!near && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", want "
                                  << want;
            }
        EXPECT_EQ(wrong, 0);
    }

    TWindowManager* manager = nullptr;
    TScreen* screen = nullptr;
};

TEST_F(WindowDrawGl, TreeDrawsInZOrderClippedToEachParent) {
    auto* hidden = new FillWindow(TRect(0, 0, kWidth, kHeight), TColor(1, 1, 0, 1));
    screen->AddChild(hidden, true);
    hidden->SetFlags(hidden->GetFlags() & ~uint32_t(kWindowVisible));
    auto* panel = new FillWindow(TRect(10, 5, 40, 30), TColor(1, 0, 0, 1));
    screen->AddChild(panel, true);
    // Overflows the panel: only the part inside the panel shows.
    panel->AddChild(new FillWindow(TRect(20, 10, 50, 40), TColor(0, 1, 0, 1)), true);
    // Added last, so on top of the green one where they overlap.
    panel->AddChild(new FillWindow(TRect(15, 5, 25, 15), TColor(0, 0, 1, 1)), true);

    // The screen fills everything the windows leave with its colour (black).
    ASSERT_EQ(device->Clear(gpu::ClearFlag::Target, 0xFF204060u, 1.0f, 0), gpu::Result::Ok);
    ASSERT_TRUE(manager->Draw());
    Expect(Screen(),
           {{TRect(10, 5, 40, 30), 0xFFFF0000u},
            {TRect(30, 15, 40, 30), 0xFF00FF00u},
            {TRect(25, 10, 35, 20), 0xFF0000FFu}},
           0x00000000u);  // the screen's fill colour
}

TEST_F(WindowDrawGl, AnOpaqueCoverHidesTheModalsBeneath) {
    screen->AddChild(new FillWindow(TRect(0, 0, kWidth, kHeight), TColor(1, 0, 0, 1)), true);
    auto* full = new TModalWindow();
    manager->PushModal(full);  // sized to the screen
    // Opaque and spanning the modal window, but it paints one corner only:
    // whatever lies beneath it stays as the frame found it.
    auto* cover = new FillWindow(TRect(0, 0, kWidth, kHeight), TColor(0, 0, 1, 1));
    cover->SetFlags(cover->GetFlags() | kWindowOpaque);
    full->AddChild(cover, true);
    class Corner : public TWindow {
    public:
        void Draw() override {
            TWindowManager::Instance()->GetRenderer()->FillRect(TRect(0, 0, 8, 8), TColor(0, 1, 0, 1));
        }
    };
    ASSERT_TRUE(full->IsCoveredBy(cover));

    // Drawn in full first: the cover's blue over the screen's red.
    ASSERT_TRUE(manager->Draw());
    Expect(Screen(), {}, 0xFF0000FFu);

    // Now the cover paints only its corner; the red window beneath must not
    // show through, because the modals beneath are not drawn at all.
    full->RemoveChild(cover);
    delete cover;
    auto* corner = new Corner();
    corner->SetSize(kWidth, kHeight);
    corner->SetFlags(corner->GetFlags() | kWindowOpaque);
    full->AddChild(corner, true);
    ASSERT_TRUE(full->IsCoveredBy(corner));
    ASSERT_EQ(device->Clear(gpu::ClearFlag::Target, 0xFF204060u, 1.0f, 0), gpu::Result::Ok);
    ASSERT_TRUE(manager->Draw());
    Expect(Screen(), {{TRect(0, 0, 8, 8), 0xFF00FF00u}}, 0xFF204060u);

    // Without the opaque mark the screen and its red child are drawn again.
    corner->SetFlags(corner->GetFlags() & ~uint32_t(kWindowOpaque));
    ASSERT_TRUE(manager->Draw());
    Expect(Screen(), {{TRect(0, 0, kWidth, kHeight), 0xFFFF0000u}, {TRect(0, 0, 8, 8), 0xFF00FF00u}}, 0);
}

}  // namespace
}  // namespace VO50::test
