// The magic dialog on the offscreen GL device with a settable frame clock:
// the box grows from its centre and shrinks back to it, presses are taken
// only while the line plays, the callbacks come once each in order, what
// cannot be shown is refused, and the scrim, the box and the portrait are
// drawn where they belong.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "core/script/windows/TWindowStyle.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationText.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/RenderBox.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/TextObject.h"
#include "game/base/FullScreenScrim.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/adventure/ScreenShotSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::GameplayCallback;

// The controller with the box button's rollover in the test's hands.
class TestController : public QLNConversationController {
public:
    using QLNConversationController::QLNConversationController;
    bool IsBoxButtonDown() const override { return buttonDown; }
    bool buttonDown = false;
};

// The box grows over 100 ms round (512, 384) to 380 x 280 (400 x 300 less
// the border offsets); the content fades over 60 ms, the magic starts 200
// ms after the press.
std::string Description(int openTime = 100, int offsetX = 10, int offsetY = 10) {
    return "{boxtimeboxfade=" + std::to_string(openTime) +
           ", timeconversationadjust=60, magicstartmagicdelay=200,"
           " borderoffsetx=" +
           std::to_string(offsetX) + ", borderoffsety=" + std::to_string(offsetY) +
           ", magicbuttonx=480, magicbuttony=500, boxbackgroundbuffer=4, boximage='box.xml',"
           " imagepath='av/', magicavatarx=420, magicavatary=330, boxbackgroundcolor={0,0,1,1},"
           " magicscrimcolor={0,1,0,0.5}, magicx=512, magicy=384, magicwidth=400, magicheight=300,"
           " dialogtext={font={'fonts/test.mvec',10,{1,1,1,1}}, w=200, h=20}, mindisplaytime=250,"
           " magictext={font={'fonts/test.mvec',10,{1,1,1,1}}, w=200, h=20, x=480, y=300}}";
}

const char* kConversations =
    "{gift={text='Take it', charactertospeak='ysolde', nextconversation='gift2'}, gift2={text='Go'},"
    " chat={text='Hello'}, empty=true}";

class MagicDialogGl : public zvlib::test::WidgetGl {
protected:
    MagicDialogGl() : WidgetGl(1024, 768) {}
    void SetUp() override {
        WidgetGl::SetUp();
        // Eight 8 x 8 red border frames hung by their top-left corners.
        std::vector<zvlib::test::FrameDesc> frames;
        for (int i = 0; i < 8; ++i) frames.push_back({i * 8, 0, 8, 8, 0, 0, 0xFFFF0000u});
        Animation("box", 64, 8, frames);
        world.AddPng("av/ysolde_300x300.png", 40, 40, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        world.AddPng("btn.png", 10, 10, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        TWindowStyle style(
            &lua("{ w = 10, h = 10, buttongraphics = { 'btn.png', 'btn.png', 'btn.png', "
                 "'btn.png' } }"));
        button.Init(&style);
        button.PostChildrenInit(&style);
    }
    std::unique_ptr<TestController> Make(const std::string& description = Description(),
                                         bool withButton = true) {
        auto c = std::make_unique<TestController>(nullptr, lua(kConversations), &lua(description),
                                                  listener.record);
        if (withButton) c->SetBoxButton(&button);
        return c;
    }
    // Frames of 10 ms (controller updates and tweens) until p holds.
    template <typename P>
    bool RunUntil(TestController& c, P p, int frames = 200) {
        for (int i = 0; i < frames && !p(); ++i) {
            Frame(10);
            c.Update(true, TDrawSpec());
        }
        return p();
    }
    bool Logged(const std::string& text) {
        for (const std::string& l : logLines.Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // A record that appends its name to the callback order.
    GameplayCallback Recorder(std::vector<std::string>* order, const char* name) {
        recorders.push_back({order, name});
        return GameplayCallback{&recorders.back(), [](void* self, int) {
                                    auto* r = static_cast<Recorder_*>(self);
                                    r->order->push_back(r->name);
                                }};
    }
    struct Recorder_ {
        std::vector<std::string>* order;
        const char* name;
    };
    static TVec2 Position(const MagicDialog& d) {
        return TVec2(d.GetBox()->position->GetX(), d.GetBox()->position->GetY());
    }
    static TVec2 Size(const MagicDialog& d) {
        return TVec2(d.GetBox()->size->GetX(), d.GetBox()->size->GetY());
    }

    zvlib::test::LuaTables lua;
    zvlib::test::CountingCallback listener;
    zvlib::KTButton button;
    std::list<Recorder_> recorders;
    VO50::test::RenderLogCapture logLines;
};

TEST_F(MagicDialogGl, TheBoxGrowsRoundItsCentreAndShrinksBackToIt) {
    struct Case {
        int offsetX, offsetY;
    } cases[] = {{0, 0}, {10, 10}, {25, 5}};
    for (const Case& k : cases) {
        auto c = Make(Description(100, k.offsetX, k.offsetY));
        MagicDialog& d = c->GetMagicDialog();
        const TVec2 size(400.0f - 2 * k.offsetX, 300.0f - 2 * k.offsetY);
        for (int showing = 0; showing < 2; ++showing) {
            ASSERT_TRUE(c->ShowMagicConversation("chat", {}, {})) << k.offsetX;
            ASSERT_TRUE(RunUntil(*c, [&] { return d.GetState() == MagicDialog::kOpen; })) << k.offsetX;
            EXPECT_FLOAT_EQ(Size(d).x, size.x) << k.offsetX;
            EXPECT_FLOAT_EQ(Size(d).y, size.y) << k.offsetX;
            EXPECT_NEAR(Position(d).x, 512.0f - size.x / 2, 0.01f) << k.offsetX << " showing " << showing;
            EXPECT_NEAR(Position(d).y, 384.0f - size.y / 2, 0.01f) << k.offsetX << " showing " << showing;
            EXPECT_FLOAT_EQ(d.GetBox()->position->GetAlpha(), 1.0f);
            c->buttonDown = true;
            EXPECT_TRUE(c->OnMouseDown(TVec2(0, 0), TDrawSpec()));
            c->buttonDown = false;
            ASSERT_TRUE(RunUntil(*c, [&] { return d.GetState() == MagicDialog::kHidden; })) << k.offsetX;
            EXPECT_NEAR(Position(d).x, 512.0f, 0.01f) << k.offsetX << " showing " << showing;
            EXPECT_NEAR(Position(d).y, 384.0f, 0.01f) << k.offsetX << " showing " << showing;
            EXPECT_FLOAT_EQ(Size(d).x, 0.0f);
            EXPECT_FLOAT_EQ(d.GetBox()->position->GetAlpha(), 0.0f);
            EXPECT_EQ(c->GetState(), zvlib::ConversationController::kIdle);
        }
    }
}

TEST_F(MagicDialogGl, WithNoOpeningTimeTheBoxIsOpenAndTheLinePlaysAtOnce) {
    auto c = Make(Description(0));
    MagicDialog& d = c->GetMagicDialog();
    ASSERT_TRUE(c->ShowMagicConversation("gift", {}, {}));
    EXPECT_EQ(d.GetState(), MagicDialog::kOpen);
    EXPECT_FLOAT_EQ(Size(d).x, 380.0f);
    EXPECT_FLOAT_EQ(Size(d).y, 280.0f);
    EXPECT_EQ(d.GetText()->GetText(), str("Take it"));
    // The button sits at the dialog's place and is live.
    EXPECT_EQ(button.GetLeft(), 480);
    EXPECT_EQ(button.GetTop(), 500);
    EXPECT_FALSE(button.IsDisabled());
}

TEST_F(MagicDialogGl, PressesAreTakenOnlyWhileTheLinePlaysAndOnlyTheButtonClosesTheBox) {
    auto c = Make();
    MagicDialog& d = c->GetMagicDialog();
    // Not showing: the library's handling (an idle controller takes nothing).
    EXPECT_FALSE(c->OnMouseDown(TVec2(512, 384), TDrawSpec()));
    ASSERT_TRUE(c->ShowMagicConversation("chat", {}, {}));
    EXPECT_EQ(c->GetState(), QLNConversationController::kMagicDialog);
    // Opening: even a press on the button is not the dialog's.
    c->buttonDown = true;
    EXPECT_FALSE(c->OnMouseDown(TVec2(512, 384), TDrawSpec()));
    EXPECT_EQ(d.GetState(), MagicDialog::kAnimating);
    c->buttonDown = false;
    ASSERT_TRUE(RunUntil(*c, [&] { return d.GetState() == MagicDialog::kOpen; }));
    // Open: every press is taken; one beside the button leaves it open.
    EXPECT_TRUE(c->OnMouseDown(TVec2(10, 10), TDrawSpec()));
    EXPECT_EQ(d.GetState(), MagicDialog::kOpen);
    c->buttonDown = true;
    EXPECT_TRUE(c->OnMouseDown(TVec2(485, 505), TDrawSpec()));
    EXPECT_EQ(d.GetState(), MagicDialog::kAnimating);
    // Closing: not taken, and it does not close twice.
    EXPECT_FALSE(c->OnMouseDown(TVec2(485, 505), TDrawSpec()));
}

TEST_F(MagicDialogGl, CallbacksComeOnceEachInOrderAndTheConversationIsLogged) {
    auto c = Make();
    MagicDialog& d = c->GetMagicDialog();
    std::vector<std::string> order;
    ASSERT_TRUE(c->ShowMagicConversation("gift", Recorder(&order, "button"), Recorder(&order, "magic"),
                                         Recorder(&order, "closed")));
    ASSERT_TRUE(RunUntil(*c, [&] { return d.GetState() == MagicDialog::kOpen; }));
    ASSERT_TRUE(RunUntil(*c, [&] { return d.GetContentAlpha() == 1.0f; }));
    // The button follows the content: seen while the line plays.
    EXPECT_FLOAT_EQ(button.GetGraphicSpec().alpha, 1.0f);
    EXPECT_TRUE(order.empty());
    c->buttonDown = true;
    ASSERT_TRUE(c->OnMouseDown(TVec2(485, 505), TDrawSpec()));
    c->buttonDown = false;
    EXPECT_EQ(order, (std::vector<std::string>{"button"}));
    // 200 ms later the magic starts; the box is still up.
    for (int ms = 0; ms < 190; ms += 10) {
        Frame(10);
        c->Update(true, TDrawSpec());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"button"}));
    ASSERT_TRUE(RunUntil(
        *c, [&] { return order.size() == 2; }, 5));
    EXPECT_EQ(order[1], "magic");
    EXPECT_EQ(c->GetState(), QLNConversationController::kMagicDialog);
    EXPECT_EQ(listener.calls, 0);
    // The content fades, then the box closes.
    ASSERT_TRUE(RunUntil(*c, [&] { return d.GetState() == MagicDialog::kHidden; }));
    EXPECT_EQ(order, (std::vector<std::string>{"button", "magic", "closed"}));
    EXPECT_FLOAT_EQ(button.GetGraphicSpec().alpha, 0.0f);
    EXPECT_TRUE(button.IsDisabled());
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(c->GetState(), zvlib::ConversationController::kIdle);
    ASSERT_EQ(c->GetLog().size(), 1u);
    EXPECT_EQ(c->GetLog()[0]->GetName(), str("gift"));
    // Nothing fires again.
    RunUntil(
        *c, [] { return false; }, 50);
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(listener.calls, 1);
}

// The controller not updated after the press (the play screen in a wait,
// or not updating its conversations): the closed dialog still leaves its
// button unseen and disabled, not as the press left it.
TEST_F(MagicDialogGl, TheClosedDialogLeavesItsButtonUnseenWhoeverUpdatedIt) {
    auto c = Make();
    MagicDialog& d = c->GetMagicDialog();
    ASSERT_TRUE(c->ShowMagicConversation("gift", {}, {}));
    ASSERT_TRUE(RunUntil(*c, [&] { return d.GetContentAlpha() == 1.0f; }));
    ASSERT_FLOAT_EQ(button.GetGraphicSpec().alpha, 1.0f);
    c->buttonDown = true;
    ASSERT_TRUE(c->OnMouseDown(TVec2(485, 505), TDrawSpec()));
    c->buttonDown = false;
    for (int i = 0; i < 200 && d.GetState() != MagicDialog::kHidden; ++i) Frame(10);
    ASSERT_EQ(d.GetState(), MagicDialog::kHidden);
    EXPECT_FLOAT_EQ(button.GetGraphicSpec().alpha, 0.0f);
    EXPECT_TRUE(button.IsDisabled());
    // Shown again, it is seen again once the content is in.
    ASSERT_TRUE(c->ShowMagicConversation("chat", {}, {}));
    ASSERT_TRUE(RunUntil(*c, [&] { return d.GetContentAlpha() == 1.0f; }));
    EXPECT_FLOAT_EQ(button.GetGraphicSpec().alpha, 1.0f);
    EXPECT_FALSE(button.IsDisabled());
}

TEST_F(MagicDialogGl, WhatTheDialogCannotShowIsRefusedWithALogLineAndNothingChanges) {
    struct Case {
        const char* name;
        bool withButton;
        bool alreadyShowing;
        const char* logged;
    } cases[] = {
        {"gift", false, false, "ShowMagicConversation: the magic dialog has no box button"},
        {"nope", true, false, "ShowMagicConversation: no conversation named 'nope'"},
        {"empty", true, false, "ShowMagicConversation: the conversation 'empty' has no line"},
        {"gift", true, true, "ShowMagicConversation: a magic dialog is already on show"},
    };
    for (const Case& k : cases) {
        auto c = Make(Description(), k.withButton);
        std::vector<std::string> order;
        if (k.alreadyShowing) {
            ASSERT_TRUE(c->ShowMagicConversation("chat", {}, {}));
        }
        const int state = c->GetState();
        const int dialogState = c->GetMagicDialog().GetState();
        EXPECT_FALSE(c->ShowMagicConversation(k.name, Recorder(&order, "button"), Recorder(&order, "magic"),
                                              Recorder(&order, "closed")))
            << k.logged;
        EXPECT_EQ(c->GetState(), state) << k.logged;
        EXPECT_EQ(c->GetMagicDialog().GetState(), dialogState) << k.logged;
        if (!k.alreadyShowing) {
            EXPECT_FALSE(c->GetMagicDialog().GetConversation()) << k.logged;
        }
        EXPECT_TRUE(Logged(k.logged)) << k.logged;
        RunUntil(
            *c, [] { return false; }, 40);
        EXPECT_TRUE(order.empty()) << k.logged;
    }
}

TEST_F(MagicDialogGl, AFloatingTextOnShowIsDismissedFirst) {
    auto c = Make();
    c->AddToLog("chat");
    ASSERT_TRUE(c->ShowConversation("chat"));
    ASSERT_EQ(c->GetState(), zvlib::ConversationController::kFloating);
    ASSERT_TRUE(c->GetFloatingText().IsShowing());
    ASSERT_TRUE(c->ShowMagicConversation("gift", {}, {}));
    EXPECT_EQ(c->GetState(), QLNConversationController::kMagicDialog);
    ASSERT_TRUE(RunUntil(*c, [&] { return !c->GetFloatingText().IsShowing(); }));
    EXPECT_EQ(c->GetState(), QLNConversationController::kMagicDialog);
}

TEST_F(MagicDialogGl, TheScrimTheBoxAndThePortraitAreDrawn) {
    legend = {{0xFF007F00u, 's'}, {0xFF0000FFu, 'b'}, {0xFFFF0000u, 'r'}, {0xFFFFFFFFu, 'w'}};
    auto c = Make();
    MagicDialog& d = c->GetMagicDialog();
    auto draw = [&] { c->Draw(TDrawSpec()); };
    // Hidden: nothing at all.
    std::vector<uint32_t> px = Render(draw);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {512, 384}, {420, 330}, {1019, 763}})
        EXPECT_EQ(At(px, x, y), 0u) << x << "," << y;

    ASSERT_TRUE(c->ShowMagicConversation("gift", {}, {}));
    // During the opening the scrim is lighter: it fades in with the box.
    for (int i = 0; i < 5; ++i) {
        Frame(10);
        c->Update(true, TDrawSpec());
    }
    px = Render(draw);
    const uint32_t fading = At(px, 5, 5);
    EXPECT_EQ(fading & 0xFF00FFu, 0u) << std::hex << fading;
    EXPECT_GT(fading >> 8, 10u) << std::hex << fading;
    EXPECT_LT(fading >> 8, 117u) << std::hex << fading;
    ASSERT_TRUE(RunUntil(*c, [&] { return d.GetContentAlpha() == 1.0f; }));
    px = Render(draw);
    // The scrim: green at half alpha over black, to the screen's corners.
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {1023, 0}, {0, 767}, {1023, 767}, {300, 384}})
        EXPECT_TRUE(VO50::test::Near(At(px, x, y), 0x007F00u, 3))
            << x << "," << y << " " << std::hex << At(px, x, y);
    // The box spans (322, 244) to (702, 524); its background 4 pixels more.
    EXPECT_EQ(Row(px, 400, 316, 321), "ssbbb");
    EXPECT_EQ(At(px, 600, 450), 0x0000FFu);
    EXPECT_TRUE(VO50::test::Near(At(px, 600, 535), 0x007F00u, 3));
    // The border: the top-left corner frame and the top edge.
    EXPECT_EQ(At(px, 325, 247), 0xFF0000u);
    EXPECT_EQ(At(px, 512, 247), 0xFF0000u);
    EXPECT_EQ(At(px, 705, 527), 0xFF0000u);
    // The 40 x 40 portrait centred on (420, 330).
    EXPECT_EQ(Row(px, 330, 398, 403), "bbwww");
    EXPECT_EQ(At(px, 420, 330), 0xFFFFFFu);
    EXPECT_EQ(At(px, 439, 349), 0xFFFFFFu);
    EXPECT_EQ(At(px, 441, 351), 0x0000FFu);
}

// The first location's magic dialog from the game's own description and
// art: over a white screen the scrim greys everything, the panel is dark
// blue, the border's gem sits on the box's corner and Ysolde's portrait is
// at the panel's left.
TEST_F(MagicDialogGl, TheGamesOwnDialogShowsItsPanelBorderAndPortrait) {
    const std::filesystem::path assets = std::filesystem::path(ZV_SOURCE_DIR) / "assets";
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    for (const char* name : {"images/dialog/magicbox.png", "images/dialog/magicbox.xml",
                             "images/avatars/ysolde_300x300.png", "fonts/default.mvec"}) {
        const std::string bytes = read(assets / name);
        ASSERT_FALSE(bytes.empty()) << name;
        world.files.Add(name, VO50::test::Bytes(bytes.begin(), bytes.end()));
    }
    const std::string script = read(assets / "scripts/play/magicdialog.lua");
    // The keys the dialog shares with the info box come with the location's
    // "characterinfo", the lines' text box too.
    TLuaTable& info =
        lua("(function() " + script +
            " local t = { dialogtext = {font={'fonts/default.mvec',22,{1,1,1,1}}, w=200, h=40},"
            " imagepath = 'images/avatars/', boxtimeboxfade = 200, timeconversationadjust = 200,"
            " boxbackgroundcolor = {0.05, 0.07, 0.16, 0.92} }"
            " for k, v in pairs(kMagicDialogInfo) do t[k] = v end"
            " for k, v in pairs(kMagicDialogFrame) do t[k] = v end"
            " return t end)()");
    TestController c(nullptr, lua("{gift={text='loc01_ysolde_gift_1', charactertospeak='ysolde'}}"), &info,
                     GameplayCallback());
    c.SetBoxButton(&button);
    MagicDialog& d = c.GetMagicDialog();
    ASSERT_TRUE(c.ShowMagicConversation("gift", {}, {}));
    ASSERT_TRUE(RunUntil(
        c, [&] { return d.GetContentAlpha() == 1.0f; }, 200));
    FullScreenScrim white(TColor32(0xFFFFFFFFu));
    white.GetTransform()->SetAlpha(1.0f);
    const std::vector<uint32_t> px = Render([&] {
        white.Draw();
        c.Draw(TDrawSpec());
    });
    if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
        zvlib::test::WriteScreenPng(px, int(kW), int(kH), std::string(folder) + "/magicdialog.png");
    // The scrim: 60 % black over white.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {1018, 760}, {100, 600}})
        EXPECT_TRUE(VO50::test::Near(At(px, x, y), 0x666666u, 3))
            << x << "," << y << " " << std::hex << At(px, x, y);
    // The panel inside the box (232, 180) to (792, 520), below the text.
    const uint32_t panel = At(px, 700, 480);
    EXPECT_LT(panel >> 16, 40u) << std::hex << panel;
    EXPECT_GT(panel & 0xFFu, (panel >> 16) & 0xFFu) << std::hex << panel;
    // The gem on the top-left corner: green over red.
    const uint32_t gem = At(px, 225, 173);
    EXPECT_GT((gem >> 8) & 0xFFu, (gem >> 16) & 0xFFu) << std::hex << gem;
    // The portrait's face round (406, 350): light skin, not the panel.
    const uint32_t face = At(px, 406, 352);
    EXPECT_GT(face >> 16, 200u) << std::hex << face;
}

}  // namespace
}  // namespace velmora::test
