// The game's dialog window over the real window script and heartbeat: the
// unroll and its timing, the return value reaching the script only once the
// dialog has closed and as a value, the cooperation messages 1001 and 1003,
// descriptions without their tables, and on the GL device the dialog as it
// unrolls and a dialog shown without its entrance.

#include <gtest/gtest.h>

#include <string>

#include "core/foundation/TPlatformEvent.h"
#include "core/particles/TLuaParticleSystem.h"
#include "game/base/GameMessages.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/screens/ScreensTestSupport.h"

namespace velmora::test {
namespace {

// One particle per update while "gActive" is set; each lives one second.
const char kBurst[] =
    "gBurst = [[pLife = Allocate(1)\n"
    "SetNumParticles(100)\n"
    "pLife:Init(0)\n"
    "pLife:Anim(pLife + fTimeScale(1))\n"
    "Anim(fExpire(fLess(1, pLife)))\n"
    "function Update(seconds) if gActive ~= 0 then CreateParticles(1) end end\n]]";

// A full-screen dialog: the scrim to 0.6 over 200 ms, the unroll of 400
// pixels over 500 ms (after 100 ms), the fade-out over 300 ms.
std::string Dialog(const std::string& name, const std::string& extra = "", int fadeOut = 300) {
    return "DialogWindow { name = '" + name +
           "', x = 0, y = 0, w = 1024, h = 768, transform = {}, image = 'dlg.png', "
           "scrimalpha = 0.6, scrimtime = 200, fadeouttime = " +
           std::to_string(fadeOut) +
           ", bottomimage = 'roll.png', "
           "cliprect = { w = 1024, h = 234 }, roll = { x = 512, y = 234, ymove = 300, movetime = 500 }, "
           "particles = { file = gBurst, w = 40, h = 20, x = 512, y = 300 }, " +
           extra + " Button { name = 'ok', x = 400, y = 400, w = 100, h = 40 } }";
}

class DialogTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        ASSERT_EQ(Exec(kBurst), "");
    }
    QLNDialogWindow* OpenDialog(const std::string& modal, const std::string& name,
                                const std::string& extra = "", int fadeOut = 300) {
        Open(modal, Dialog(name, extra, fadeOut));
        return Find<QLNDialogWindow>(name.c_str());
    }
};

TEST_F(DialogTest, ItUnrollsOpensAndReturnsTheNameOnlyOnceClosed) {
    QLNDialogWindow* dialog = OpenDialog("dlg", "d");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetDialogState(), QLNDialogWindow::kOpening);
    EXPECT_TRUE(dialog->IsClipOn());
    EXPECT_FLOAT_EQ(dialog->GetContentAlpha(), 0.0f);

    RunTo(96);  // the unroll waits 100 ms; the content and scrim fade in meanwhile
    EXPECT_FLOAT_EQ(dialog->GetContentY(), 0.0f);
    EXPECT_GT(dialog->GetContentAlpha(), 0.0f);
    RunTo(352);
    EXPECT_GT(dialog->GetContentY(), 60.0f);
    EXPECT_LT(dialog->GetContentY(), 240.0f);
    EXPECT_FLOAT_EQ(dialog->GetScrimAlpha(), 0.6f);
    EXPECT_EQ(dialog->GetDialogState(), QLNDialogWindow::kOpening);
    EXPECT_EQ(dialog->GetParticles()->GetSystem(), nullptr);
    RunTo(592);
    EXPECT_EQ(dialog->GetDialogState(), QLNDialogWindow::kOpening);
    RunTo(640);  // 100 + 500 ms: open, unclipped, the particles playing
    EXPECT_EQ(dialog->GetDialogState(), QLNDialogWindow::kIdle);
    EXPECT_FLOAT_EQ(dialog->GetContentY(), 300.0f);
    EXPECT_FALSE(dialog->IsClipOn());
    EXPECT_FALSE(dialog->IsClipPushed());
    ASSERT_NE(dialog->GetParticles()->GetSystem(), nullptr);
    RunTo(1000);
    EXPECT_GT(dialog->GetParticles()->GetSystem()->GetParticleCount(), 10);
    // Two seconds on the effect stops; once its particles are gone it goes.
    RunTo(4000);
    EXPECT_EQ(dialog->GetParticles()->GetSystem(), nullptr);

    // A name made to end the statement early stays one value.
    const std::string name = "it's ]] done'); gRan = true; --";
    ASSERT_EQ(Exec("gRan = false; gReturned = {}; function ModalReturn(v) table.insert(gReturned, v) end"),
              "");
    ASSERT_EQ(Exec("WindowReturn(\"" + name + "\")"), "");
    EXPECT_EQ(dialog->GetDialogState(), QLNDialogWindow::kClosing);
    EXPECT_TRUE(dialog->IsClipOn());
    const uint32_t closed = now;
    RunTo(closed + 464);  // rolling up (500 ms) and fading out (300 ms)
    EXPECT_EQ(Eval("#gReturned"), "0");
    EXPECT_FLOAT_EQ(dialog->GetScrimAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(dialog->GetContentAlpha(), 0.0f);
    RunTo(closed + 560);
    EXPECT_EQ(Eval("#gReturned"), "1");
    EXPECT_EQ(Eval("gReturned[1]"), name);
    EXPECT_EQ(Eval("gRan"), "false");
}

TEST_F(DialogTest, AReturnWhileOpeningEndsWithTheCloseAlone) {
    QLNDialogWindow* dialog = OpenDialog("dlg", "d");
    ASSERT_EQ(Exec("gReturned = {}; function ModalReturn(v) table.insert(gReturned, v) end"), "");
    RunTo(304);
    ASSERT_EQ(Exec("WindowReturn('early')"), "");
    // Past the opening's end (600 ms), which never comes: no particles.
    RunTo(704);
    EXPECT_EQ(dialog->GetParticles()->GetSystem(), nullptr);
    EXPECT_EQ(dialog->GetDialogState(), QLNDialogWindow::kClosing);
    EXPECT_EQ(Eval("#gReturned"), "0");
    RunTo(1200);  // the dialog is gone
    EXPECT_EQ(Eval("#gReturned"), "1");
    EXPECT_EQ(Eval("gReturned[1]"), "early");
}

TEST_F(DialogTest, DeactivationSnapsAnOpeningDialogOpen) {
    QLNDialogWindow* dialog = OpenDialog("dlg", "d");
    RunTo(160);
    ASSERT_LT(dialog->GetContentAlpha(), 1.0f);
    Post(kMessageDeactivated);
    EXPECT_EQ(dialog->GetDialogState(), QLNDialogWindow::kIdle);
    EXPECT_FLOAT_EQ(dialog->GetContentAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(dialog->GetContentY(), 300.0f);
    EXPECT_FLOAT_EQ(dialog->GetScrimAlpha(), 0.6f);
    EXPECT_FALSE(dialog->IsClipOn());
    EXPECT_FLOAT_EQ(dialog->GetFadeAlpha(), 1.0f);
    // The snapped dialog keeps still: no tween moves it on, no particles start.
    RunTo(1200);
    EXPECT_FLOAT_EQ(dialog->GetContentY(), 300.0f);
    EXPECT_EQ(dialog->GetParticles()->GetSystem(), nullptr);

    // A closing dialog is left to close.
    ASSERT_EQ(Exec("WindowReturn('x')"), "");
    RunFor(48);
    const float alpha = dialog->GetContentAlpha();
    Post(kMessageDeactivated);
    EXPECT_EQ(dialog->GetDialogState(), QLNDialogWindow::kClosing);
    EXPECT_FLOAT_EQ(dialog->GetContentAlpha(), alpha);
}

// An answer takes a press only once the roll has uncovered it whole, also
// for a dialog that no game window holds (nothing else disables its
// buttons while it unrolls); then while the dialog still moves, and once
// it stands.
TEST_F(DialogTest, AnAnswerTakesAPressOnlyOnceTheRollHasUncoveredIt) {
    QLNDialogWindow* dialog = OpenDialog("dlg", "d");
    auto* ok = Find<zvlib::KTButton>("ok");
    ASSERT_TRUE(dialog && ok);
    ASSERT_EQ(Start("gPressed = 0 while true do local msg = WaitForMessage() "
                    "if msg ~= nil and msg.type == kButtonPress and msg.name == 'ok' then "
                    "gPressed = gPressed + 1 end end"),
              0);
    const TRect r = ok->ScreenRect();
    const TPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The clip's edge (234 down) travels 300 pixels; the button's bottom is
    // at 440: covered until the roll has moved 206 of them.
    auto edge = [&] { return 234 + int(dialog->GetContentY()); };
    // A press and release on the button; where the roll's edge was then.
    auto click = [&] {
        const int pressedAt = edge();
        for (int type : {int(kEventMouseMove), int(kEventMouseDown), int(kEventMouseUp)}) {
            zvlib::Settings::Instance()->mouseX = at.x;
            zvlib::Settings::Instance()->mouseY = at.y;
            TPlatformEvent e;
            e.type = type;
            e.x = at.x;
            e.y = at.y;
            manager->HandleEvent(&e);
        }
        RunFor(16);
        return pressedAt;
    };
    RunTo(64);
    int pressedAt = click();  // fading in, rolled up
    EXPECT_EQ(Eval("gPressed"), "0") << "taken with the roll's edge at " << pressedAt;
    while (edge() < r.bottom - 100) RunFor(16);
    ASSERT_LT(edge(), r.bottom);
    pressedAt = click();  // half unrolled, the roll still over it
    EXPECT_EQ(Eval("gPressed"), "0") << "taken with the roll's edge at " << pressedAt;
    while (edge() < r.bottom) RunFor(16);
    RunFor(16);
    ASSERT_EQ(dialog->GetDialogState(), QLNDialogWindow::kOpening);
    pressedAt = click();  // uncovered whole, the dialog still moving
    EXPECT_EQ(Eval("gPressed"), "1") << "not taken with the roll's edge at " << pressedAt;
    RunTo(1000);
    ASSERT_EQ(dialog->GetDialogState(), QLNDialogWindow::kIdle);
    click();
    EXPECT_EQ(Eval("gPressed"), "2") << "not taken once open";
}

// A dialog opened over another: the lower scrim goes 70 ms after the game
// window above it is made, and comes back as the upper dialog returns,
// over the fade-out less 140 ms (at once when the fade-out is shorter).
struct ScrimCase {
    const char* name;
    int fadeOut;
    uint32_t back;  // ms after the return by which the lower scrim is back
};

class LowerScrim : public DialogTest, public ::testing::WithParamInterface<ScrimCase> {};

TEST_P(LowerScrim, ComesBackAsTheUpperDialogReturns) {
    const ScrimCase& c = GetParam();
    QLNDialogWindow* lower = OpenDialog("lower", "low", "", c.fadeOut);
    RunTo(800);
    ASSERT_FLOAT_EQ(lower->GetScrimAlpha(), 0.6f);
    Open("upper",
         "GameWindow { name = 'gw', x = 0, y = 0, w = 1024, h = 768 }, " + Dialog("up", "", c.fadeOut));
    auto* upper = Find<QLNDialogWindow>("up");
    ASSERT_NE(upper, nullptr);
    const uint32_t made = now;
    RunTo(made + 48);
    EXPECT_FLOAT_EQ(lower->GetScrimAlpha(), 0.6f);  // the 70 ms wait
    RunTo(made + 400);
    EXPECT_FLOAT_EQ(lower->GetScrimAlpha(), 0.0f);
    RunTo(made + 1000);

    ASSERT_EQ(Exec("WindowReturn('ok')"), "");  // the upper dialog's
    const uint32_t returned = now;
    RunTo(returned + c.back);
    EXPECT_FLOAT_EQ(lower->GetScrimAlpha(), 0.6f);
    EXPECT_EQ(lower->GetDialogState(), QLNDialogWindow::kIdle);
    EXPECT_EQ(upper->GetDialogState(), QLNDialogWindow::kClosing);
}

INSTANTIATE_TEST_SUITE_P(FadeOuts, LowerScrim,
                         ::testing::Values(ScrimCase{"Long", 300, 200}, ScrimCase{"Exactly140", 140, 32},
                                           ScrimCase{"Short", 100, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MissingCase {
    const char* name;
    const char* table;  // left out of the description
};

class MissingTable : public DialogTest, public ::testing::WithParamInterface<MissingCase> {};

// The report, and a dialog that still draws, updates and returns.
TEST_P(MissingTable, IsReportedAndTheDialogStillReturns) {
    const MissingCase& c = GetParam();
    std::string description = Dialog("d");
    const std::string key = std::string(c.table) + " = {";
    const size_t at = description.find(key);
    ASSERT_NE(at, std::string::npos);
    description.erase(at, description.find('}', at) - at + 2);
    Open("dlg", description);
    auto* dialog = Find<QLNDialogWindow>("d");
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(Log().find(std::string("ERROR:Table not found for ") + c.table +
                         " in QLNDialogWindow::Init   FILE:qlndialogwindow LINE:"),
              std::string::npos)
        << Log();
    EXPECT_EQ(dialog->GetParticles(), nullptr);
    RunTo(800);
    EXPECT_TRUE(manager->Draw());
    ASSERT_EQ(Exec("WindowReturn('still')"), "");
    RunTo(1600);
    EXPECT_EQ(Eval("gReturnValue"), "still");
}

INSTANTIATE_TEST_SUITE_P(Tables, MissingTable,
                         ::testing::Values(MissingCase{"ClipRect", "cliprect"}, MissingCase{"Roll", "roll"},
                                           MissingCase{"Particles", "particles"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, TheGameWindowBelowWaitsWhileItsDialogMoves) {
    Open("dlg",
         "GameWindow { name = 'gw', x = 0, y = 0, w = 1024, h = 768, Button { name = 'under', w = 50, h = 20 "
         "}, " +
             Dialog("d") + " }");
    auto* under = Find<zvlib::KTButton>("under");
    ASSERT_NE(under, nullptr);
    RunTo(300);
    EXPECT_TRUE(under->IsDisabled());
    RunTo(700);
    EXPECT_FALSE(under->IsDisabled());
    ASSERT_EQ(Exec("WindowReturn('x')"), "");
    RunFor(32);
    EXPECT_TRUE(under->IsDisabled());
}

// --- on the GL device ------------------------------------------------------------

class DialogGl : public ScreensGl {
protected:
    void SetUp() override {
        ScreensGl::SetUp();
        ASSERT_EQ(Exec(kBurst), "");
        AddPicture("bg.png", 1024, 768, 0xFFC8C8C8u);
        AddPicture("dlg.png", 400, 300, 0xFF2060C0u);  // at 312..712 x 234..534
        AddPicture("roll.png", 400, 20, 0xFFE0B040u);
        Open("below", "Bitmap { name = 'bg', x = 0, y = 0, image = 'bg.png' }");
    }
};

// Half unrolled: the picture shows down to the clip's bottom edge, the
// bottom image is centred on it (on ("roll"."x", "roll"."y" + the content's
// y)), and the scrim darkens the rest of the screen.
TEST_F(DialogGl, HalfUnrolledItShowsDownToTheRollAndDarkensTheRest) {
    Open("dlg", Dialog("d"));
    auto* dialog = Find<QLNDialogWindow>("d");
    ASSERT_NE(dialog, nullptr);
    RunTo(384);
    const int edge = 234 + int(dialog->GetContentY());
    ASSERT_GT(edge, 300);
    ASSERT_LT(edge, 500);
    const std::vector<uint32_t> px = Screen();
    // The dialog's blue above the edge, the roll's gold across it (400 x 20
    // about (512, edge)), nothing of the dialog further down.
    EXPECT_EQ(At(px, 512, edge - 30), 0x2060C0u);
    EXPECT_EQ(At(px, 512, edge + 4), 0xE0B040u);
    EXPECT_EQ(At(px, 512, edge - 6), 0xE0B040u);
    EXPECT_EQ(At(px, 314, edge), 0xE0B040u);
    EXPECT_EQ(At(px, 709, edge), 0xE0B040u);
    EXPECT_EQ(At(px, 512, edge - 12), 0x2060C0u);
    EXPECT_NE(At(px, 309, edge), 0xE0B040u);
    EXPECT_NE(At(px, 715, edge), 0xE0B040u);
    EXPECT_NEAR(Red(At(px, 512, edge + 30)), 0xC8 * 4 / 10, 3);
    EXPECT_NEAR(Blue(At(px, 512, edge + 30)), 0xC8 * 4 / 10, 3);
    // The grey below, darkened by the scrim at 0.6.
    EXPECT_NEAR(Red(At(px, 60, 60)), 0xC8 * 4 / 10, 3);
    // The window tree leaves the clip as it found it.
    EXPECT_EQ(world->renderer->GetClipRect(), TRect(0, 0, kW, kH));
}

TEST_F(DialogGl, WithoutItsEntranceItShowsOpenAtOnceAndPushesNoClip) {
    Open("dlg", Dialog("d", "skipintro = true,"));
    auto* dialog = Find<QLNDialogWindow>("d");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetDialogState(), QLNDialogWindow::kIdle);
    EXPECT_FALSE(dialog->IsClipOn());
    RunTo(32);
    for (int frame = 0; frame < 3; ++frame) {
        const std::vector<uint32_t> px = Screen();
        EXPECT_EQ(world->renderer->GetClipRect(), TRect(0, 0, kW, kH)) << frame;
        EXPECT_EQ(At(px, 512, 260), 0x2060C0u) << frame;
        EXPECT_EQ(At(px, 512, 520), 0x2060C0u) << frame;
        EXPECT_NEAR(Red(At(px, 60, 60)), 0xC8 * 4 / 10, 3) << frame;
    }
}

}  // namespace
}  // namespace velmora::test
