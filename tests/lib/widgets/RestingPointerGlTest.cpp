// The library button under a pointer that rests: a button that comes to
// answer under it (enabled, made to answer again, shown, or moved there by
// its tween) lights and the game's pointer turns to the hand without a move
// of the mouse, and a press there is taken; until then it stays unlit under
// the arrow. Its enter sound plays once however long the pointer rests, and
// a press held down keeps its pressed face. Drawn on the GL device through
// the window tree, with the game's pointer over it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TScreen.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/LibraryWindowTypes.h"
#include "lib/widgets/Settings.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/lib/audio/FakeAudio.h"
#include "tests/lib/frame/HeartbeatSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

constexpr uint32_t kNormal = 0xFF404040u, kPressed = 0xFF0000FFu, kLit = 0xFFFFFF00u;
constexpr uint32_t kArrow = 0xFFFFFFFFu, kHand = 0xFF00FF00u;
// The button's 40 x 40 at (100, 100); the pointer rests on it at (120, 120),
// where the game's pointer (8 x 8, its hot spot at its corner) is drawn.
const TPoint kRest(120, 120);

class RestingPointerGl : public HeartbeatFixture {
protected:
    static constexpr int kW = 320, kH = 240;

    void SetUp() override {
        world = std::make_unique<VO50::test::TextureWorldWith<VO50::TestRenderServices>>();
        HeartbeatFixture::SetUp();
        std::string error;
        ASSERT_TRUE(UseGlScreen(*world, kW, kH, &error)) << "no GL device: " << error;
        SetSetting("encryptionkey", "UG9pbnRlcktleQ");
        new Settings(str(prefsFolder.Dir().c_str()));
        RegisterLibraryWindowTypes();
        for (const auto& [name, colour] : std::vector<std::pair<std::string, uint32_t>>{
                 {"b0.png", kNormal}, {"b1.png", kPressed}, {"b2.png", kLit}})
            AddPicture(name, 40, 40, colour);
        AddPicture("arrow.png", 8, 8, kArrow);
        AddPicture("hand.png", 8, 8, kHand);
        // The game's pointers, and the hand over what a press answers.
        ASSERT_EQ(
            Exec("AddOverlay { main = { image = 'arrow.png', name = 'default', xcenter = 0, ycenter = 0 } }\n"
                 "AddOverlay { main = { image = 'hand.png', name = 'pointer', xcenter = 0, ycenter = 0 } }\n"
                 "function MousePointer(on) SetCurrent(on and 'pointer' or 'default') end\n"
                 "gPressed = 0"),
            "");
        Settings::Instance()->GetCursorOverlay()->active = true;
        // The script waits for messages, so that a button's command runs.
        ASSERT_EQ(Start("while true do WaitForMessage() end"), 0);
    }
    void TearDown() override {
        Settings::Destroy();
        HeartbeatFixture::TearDown();
        ClearSettings();
        world.reset();
    }
    void AddPicture(const std::string& name, uint32_t w, uint32_t h, uint32_t colour) {
        sColour = colour;
        world->AddPng(name, w, h, [](uint32_t, uint32_t) { return sColour; });
    }
    // A modal window with the button, as a script makes it.
    KTButton* MakeButton(const std::string& modal) {
        EXPECT_EQ(Exec("PushModal('" + modal +
                       "'); MakeDialog { Button { name = 'b', x = 100, y = 100, "
                       "buttongraphics = { 'b0.png', 'b1.png', 'b2.png' }, soundenter = 'enter', "
                       "command = function() gPressed = gPressed + 1 end } }"),
                  "");
        TModalWindow* top = manager->GetTopModal();
        return WindowCast<KTButton>(top ? top->FindChild("b", -1) : nullptr);
    }
    // A mouse event as the game's event callback hands it on.
    void Send(int type, TPoint p) {
        Settings* settings = Settings::Instance();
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
    void Frames(int n) {
        for (int i = 0; i < n; ++i) FrameAt(now += 16);
    }
    std::vector<uint32_t> Screen() {
        for (int i = 0; i < 3; ++i) world->manager.Update();
        EXPECT_TRUE(manager->Draw());
        return world->ReadScreen(kW, kH);
    }
    // What is drawn: the button's face beside the pointer, and the pointer.
    struct Seen {
        uint32_t face, pointer;
    };
    Seen Look() {
        const std::vector<uint32_t> px = Screen();
        return Seen{px[size_t(105) * kW + 105] & 0xFFFFFFu,
                    px[size_t(kRest.y + 4) * kW + size_t(kRest.x + 4)] & 0xFFFFFFu};
    }
    std::string Cursor() const {
        CursorOverlay* c = Settings::Instance()->GetCursorOverlay()->GetCurrent();
        return c ? c->GetName().CStr() : "(none)";
    }
    size_t EnterSounds() const { return audio.Calls("play enter").size(); }

    std::unique_ptr<VO50::test::TextureWorldWith<VO50::TestRenderServices>> world;
    LogFolder prefsFolder;
    FakeAudio audio;
    uint32_t now = 16;
    static inline uint32_t sColour = 0;
};

// Each way a button comes to answer under the resting pointer.
struct Way {
    const char* name;
    std::function<void(KTButton&)> before, after;
    uint32_t faceBefore;  // what shows at the button's corner before
};

TEST_F(RestingPointerGl, AButtonThatComesToAnswerUnderTheRestingPointerLightsWithTheHand) {
    const auto shown = [](KTButton& b, bool on) {
        b.SetFlags(on ? b.GetFlags() | kWindowVisible : b.GetFlags() & ~uint32_t(kWindowVisible));
    };
    const Way ways[] = {
        {"enabled", [](KTButton& b) { b.Enable(false, false); }, [](KTButton& b) { b.Enable(true, false); },
         kNormal & 0xFFFFFFu},
        {"answering again", [](KTButton& b) { b.SetAnswers(false); }, [](KTButton& b) { b.SetAnswers(true); },
         kNormal & 0xFFFFFFu},
        {"shown", [&](KTButton& b) { shown(b, false); }, [&](KTButton& b) { shown(b, true); }, 0u},
        {"moved there by its tween", [](KTButton& b) { b.GetTransform()->SetPosition(150.0f, 0.0f, 1.0f); },
         [](KTButton& b) { b.GetTransform()->SetPosition(0.0f, 0.0f, 1.0f); }, 0u},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        KTButton* b = MakeButton(way.name);
        ASSERT_NE(b, nullptr);
        way.before(*b);
        Send(kEventMouseMove, kRest);
        audio.calls.clear();
        ASSERT_EQ(Exec("gPressed = 0; SetCurrent('default')"), "");

        // Not answering: unlit under the arrow, however long the pointer rests.
        Frames(30);
        Seen seen = Look();
        EXPECT_EQ(seen.face, way.faceBefore);
        EXPECT_EQ(seen.pointer, kArrow & 0xFFFFFFu);
        EXPECT_EQ(Cursor(), "default");
        EXPECT_FALSE(b->IsRolledOver());
        EXPECT_EQ(EnterSounds(), 0u);

        // Answering: lit under the hand without a move, its sound once.
        way.after(*b);
        Frames(2);
        seen = Look();
        EXPECT_EQ(seen.face, kLit & 0xFFFFFFu);
        EXPECT_EQ(seen.pointer, kHand & 0xFFFFFFu);
        EXPECT_EQ(Cursor(), "pointer");
        Frames(60);
        EXPECT_EQ(Look().face, kLit & 0xFFFFFFu);
        EXPECT_EQ(EnterSounds(), 1u);

        // A press there, still without a move, is taken; held down, the
        // button keeps its pressed face.
        Send(kEventMouseDown, kRest);
        Frames(10);
        EXPECT_EQ(Look().face, kPressed & 0xFFFFFFu);
        EXPECT_EQ(Eval("gPressed"), "0");
        Send(kEventMouseUp, kRest);
        Frames(2);
        EXPECT_EQ(Eval("gPressed"), "1");
        EXPECT_EQ(Look().face, kLit & 0xFFFFFFu);
        ASSERT_EQ(Exec("PopModal('" + std::string(way.name) + "')"), "");
        Frames(2);
    }
}

}  // namespace
}  // namespace zvlib::test
