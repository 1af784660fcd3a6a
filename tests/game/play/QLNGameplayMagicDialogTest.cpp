// The play screen's magic dialog: Lua ShowMagicConversation opens it over
// the game's conversation controller, the box button's press runs the
// play screen's hooks in order and the window is back in play once it has
// closed; what it cannot show is refused before anything changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "game/play/QLNGameplay.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/RenderBox.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/play/PlayTestSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

// The gift conversation has a line and a speaker. The entry named empty is the value true instead
// of a table, so the name is found but holds no line, which is a different refusal from a name
// that is not there at all.
const char kInstructions[] =
    "gameplayinstructions = { scenes = { hall = { entities = {} } }, events = { start = '' }, "
    "initial_event = 'start', active_scene = 'hall', "
    "conversations = { gift = { text = 'loc_gift', charactertospeak = 'ysolde' }, empty = true } }";

// The dialog opens over 40 ms, the content fades over 20, the magic starts
// 60 ms after the press.
const char kCharacterInfo[] =
    "characterinfo = { boxtimeboxfade = 40, timeconversationadjust = 20, magicstartmagicdelay = 60, "
    "magicx = 512, magicy = 384, magicwidth = 400, magicheight = 300, magicbuttonx = 400, magicbuttony = 500 "
    "}";

// Made at (0, 0) on purpose: a button later found at (400, 500) can only have been put there
// through magicbuttonx and magicbuttony. At 40 x 20 it then covers the point (405, 505) that the
// tests press.
const char kBoxButton[] = "Button { name = 'pentagramdialogok', x = 0, y = 0, w = 40, h = 20 }";

// Opens a play screen from a Lua table and records each dialog hook in one shared list, so a test
// compares the whole sequence at once and sees a missing, repeated or misplaced call.
class QLNGameplayMagicDialogTest : public HudFixture {
protected:
    void SetUp() override {
        HudFixture::SetUp();
        // The window type has to be known before OpenPlay runs a table that names Gameplay.
        manager->RegisterWindowType("Gameplay", &QLNGameplay::Create);
        SetSetting("encryptionkey", "UGxheUtleQ");
        // The pointer is not kept: the object is reached through the class itself, and TearDown
        // ends it with Settings::Destroy.
        new zvlib::Settings(str(prefsFolder.Dir().c_str()));
        ASSERT_EQ(Exec(kInstructions), "");
        ASSERT_EQ(
            Exec("magicinventory = { magicinfo = { particles = '', magic_0 = { name = 'magic_earth' } } }"),
            "");
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, the settings before the base fixture they were
        // created on top of.
        zvlib::Settings::Destroy();
        HudFixture::TearDown();
    }
    // The play screen in play, with the dialog's box button or without.
    QLNGameplay* OpenPlay(bool withButton) {
        // The button is an optional child in the table's text. Without it everything else stays
        // the same, so the refusal in that case comes from the missing button alone.
        const std::string table =
            "Gameplay { name = 'gp', tooltiphint = {}, sceneinfo = {}, entityinfo = {}, animatedcursorinfo = "
            "{}, "
            "playlist = { location00 = {} }, " +
            std::string(kCharacterInfo) + (withButton ? std::string(", ") + kBoxButton : std::string()) +
            ", GameplayHud { " + HudKeys() + ", " + kMagicButtons + " } }";
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { " + table + " }"), "");
        TModalWindow* top = manager->GetTopModal();
        auto* gp = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
        if (!gp || !gp->IsInitialised()) {
            // ASSERT macros return void and cannot be used in a function with a result, so the
            // failure is added by hand and the caller checks for null.
            ADD_FAILURE() << Log();
            return nullptr;
        }
        gp->Update();  // the first scene: loading
        // The state word is set directly instead of waiting for the scene to finish loading, so
        // the tests start in play after a single Update.
        gp->SetStateWord(zvlib::Gameplay::kPlay);
        // The hooks capture the fixture and write to its list, so the window must not call them
        // after the fixture is gone. This is the one hook that receives the magic's name, which
        // goes into its entry.
        gp->magicDialogHooks.shown = [this](const str& magic) {
            order.push_back(std::string("shown ") + magic.CStr());
        };
        gp->magicDialogHooks.button = [this] { order.push_back("button"); };
        gp->magicDialogHooks.magicStart = [this] { order.push_back("magic start"); };
        gp->magicDialogHooks.closed = [this] { order.push_back("closed"); };
        return gp;
    }
    static void RunInLocation(QLNGameplay* gp, const std::string& code) {
        gp->GetLocationScript()->DoLuaString(code.c_str());
    }
    // The condition is tested before each step and once more after the last, so one that already
    // holds runs no frame and one met on the final step still counts. The default allows 100 steps
    // of 10 ms, far more than the 40, 20 and 60 ms set above.
    bool RunUntil(const std::function<bool()>& done, int frames = 100) {
        for (int i = 0; i < frames && !done(); ++i) Run(1, 10);
        return done();
    }

    zvlib::test::LogFolder prefsFolder;
    std::vector<std::string> order;
};

TEST_F(QLNGameplayMagicDialogTest, TheButtonsPressRunsTheHooksInOrderAndTheWindowIsBackInPlay) {
    QLNGameplay* gp = OpenPlay(true);
    ASSERT_TRUE(gp);
    QLNConversationController* controller = gp->GetMagicConversations();
    ASSERT_TRUE(controller);
    MagicDialog& dialog = controller->GetMagicDialog();
    auto* ok = WindowCast<zvlib::KTButton>(gp->FindChild("pentagramdialogok", -1));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->IsDisabled());

    RunInLocation(gp, "ShowMagicConversation('gift', 'magic_earth')");
    // No frame has run since the Lua call, so these checks require the state, the pending magic
    // and the shown hook to be settled within the call itself.
    EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kConversation);
    EXPECT_EQ(gp->GetPendingActivation(), str("magic_earth"));
    EXPECT_EQ(controller->GetState(), QLNConversationController::kMagicDialog);
    EXPECT_EQ(order, (std::vector<std::string>{"shown magic_earth"}));
    ASSERT_TRUE(RunUntil([&] { return dialog.GetState() == MagicDialog::kOpen; })) << Log();
    EXPECT_EQ(ok->GetLeft(), 400);
    EXPECT_EQ(ok->GetTop(), 500);
    EXPECT_FALSE(ok->IsDisabled());

    // A press beside the button is taken and changes nothing.
    EXPECT_TRUE(gp->OnMouseDown(TPoint(100, 100)));
    // Update runs before the check so that an effect the press left for the next frame would show
    // up too.
    gp->Update();
    EXPECT_EQ(dialog.GetState(), MagicDialog::kOpen);
    // The pointer on the button, then the press.
    ok->OnMouseMove(TPoint(5, 5));
    ASSERT_EQ(ok->GetButtonState(), 2);
    // The pointer move took a point in the button's own coordinates and the press takes one in the
    // play screen's: (400 + 5, 500 + 5) is the same spot.
    EXPECT_TRUE(gp->OnMouseDown(TPoint(405, 505)));
    gp->Update();
    // The magic start is due 60 ms after the press, so it must not be in the list yet.
    EXPECT_EQ(order, (std::vector<std::string>{"shown magic_earth", "button"}));
    ASSERT_TRUE(RunUntil([&] { return dialog.GetState() == MagicDialog::kHidden; })) << Log();
    EXPECT_EQ(order, (std::vector<std::string>{"shown magic_earth", "button", "magic start", "closed"}));
    EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kPlay);
    EXPECT_EQ(controller->GetState(), zvlib::ConversationController::kIdle);
    ASSERT_EQ(controller->GetLog().size(), 1u);
    EXPECT_TRUE(ok->IsDisabled());
}

TEST_F(QLNGameplayMagicDialogTest, ThePausedPlayScreenHoldsTheDialogsOpeningAndItsMagicStart) {
    QLNGameplay* gp = OpenPlay(true);
    ASSERT_TRUE(gp);
    MagicDialog& dialog = gp->GetMagicConversations()->GetMagicDialog();
    auto* ok = WindowCast<zvlib::KTButton>(gp->FindChild("pentagramdialogok", -1));
    ASSERT_TRUE(ok);

    // Paused half way through the opening: the box stays as it was.
    RunInLocation(gp, "ShowMagicConversation('gift', 'magic_earth')");
    // Three steps of 10 ms make at most 30 of the 40 ms opening, so the box has begun to grow but
    // cannot have finished. A larger limit or a shorter boxtimeboxfade would lose the half-way
    // state that the next check needs.
    ASSERT_TRUE(RunUntil([&] { return dialog.GetBox()->size->GetX() > 0.0f; }, 3));
    ASSERT_EQ(dialog.GetState(), MagicDialog::kAnimating);
    gp->Pause();
    const float width = dialog.GetBox()->size->GetX();
    EXPECT_GT(width, 0.0f);
    // 200 ms is five times the whole opening: a dialog that ignored the pause would be open by
    // now.
    Run(20, 10);
    EXPECT_EQ(dialog.GetState(), MagicDialog::kAnimating);
    EXPECT_FLOAT_EQ(dialog.GetBox()->size->GetX(), width);
    gp->Resume();
    ASSERT_TRUE(RunUntil([&] { return dialog.GetState() == MagicDialog::kOpen; })) << Log();

    // Paused between the press and the magic start: the magic waits.
    ok->OnMouseMove(TPoint(5, 5));
    ASSERT_TRUE(gp->OnMouseDown(TPoint(405, 505)));
    gp->Update();
    // Only 20 of the 60 ms delay pass before the pause. The 300 ms run while paused would carry
    // the magic start well past its time if the delay kept counting.
    Run(2, 10);
    gp->Pause();
    Run(30, 10);
    EXPECT_EQ(order, (std::vector<std::string>{"shown magic_earth", "button"}));
    gp->Resume();
    ASSERT_TRUE(RunUntil([&] { return dialog.GetState() == MagicDialog::kHidden; })) << Log();
    EXPECT_EQ(order, (std::vector<std::string>{"shown magic_earth", "button", "magic start", "closed"}));
}

TEST_F(QLNGameplayMagicDialogTest, WhatTheDialogCannotShowIsRefusedBeforeAnythingChanges) {
    // Each case pairs a window, with or without the box button, with a conversation name and the
    // log line expected. The last two have the button, so only the conversation can be the reason
    // for refusal.
    struct Case {
        bool withButton;
        const char* name;
        const char* logged;
    } cases[] = {
        {false, "gift",
         "ERROR:ShowMagicConversation('gift'): the magic dialog has no box button; not shown; asked for by "
         "the location of gameplayinstructions   FILE:qlngameplay"},
        {true, "nope", "ERROR:ShowMagicConversation('nope'): no conversation named 'nope'; not shown"},
        {true, "empty",
         "ERROR:ShowMagicConversation('empty'): the conversation 'empty' has no line; not shown"},
    };
    for (const Case& k : cases) {
        // All cases share one fixture, so entries from an earlier case would otherwise count
        // against this one.
        order.clear();
        QLNGameplay* gp = OpenPlay(k.withButton);
        ASSERT_TRUE(gp) << k.name;
        zvlib::GameplayHud* hud = gp->GetHud();
        ASSERT_TRUE(hud);
        // Read before the call, because the rule is that a refusal leaves the HUD as it was,
        // whichever way that is.
        const bool hudEnabled = hud->IsEnabled();
        RunInLocation(gp, std::string("ShowMagicConversation('") + k.name + "', 'magic_earth')");
        EXPECT_TRUE(LogHas(k.logged)) << k.name << "\n" << Log();
        EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kPlay) << k.name;
        EXPECT_EQ(gp->GetPendingActivation(), str("")) << k.name;
        EXPECT_EQ(hud->IsEnabled(), hudEnabled) << k.name;
        EXPECT_EQ(gp->GetMagicConversations()->GetState(), zvlib::ConversationController::kIdle) << k.name;
        // 100 ms outlasts both the opening and the magic's delay, so a dialog started in spite of
        // the refusal would have time to call a hook or change the state.
        Run(10, 10);
        EXPECT_TRUE(order.empty()) << k.name;
        EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kPlay) << k.name;
        // The modal is popped before the next case pushes another one under the same name with a
        // window that is again called gp.
        ASSERT_EQ(Exec("PopModal()"), "") << k.name;
    }
}

// The play screen of the test location on the offscreen GL device with the
// game's own magic dialog (assets/scripts/play/magicdialog.lua): the HUD
// draws it over the scene, and a real click on its button goes through
// the window system to the dialog.
class MagicDialogInPlayGl : public PlayLocationGl {
protected:
    void SetUp() override {
        PlayLocationGl::SetUp();
        manager->RegisterWindowType("Gameplay", &QLNGameplay::Create);
        const std::filesystem::path source(ZV_SOURCE_DIR);
        for (const char* name : {"images/dialog/magicbox.png", "images/dialog/magicbox.xml",
                                 "images/avatars/ysolde_300x300.png"})
            AddFile(name, source / "assets" / name);
        // MagicPlay below reads kMagicDialogInfo and kMagicDialogFrame when the window is built
        // and copies them over characterinfo, so a key of theirs replaces one written there, and
        // the frame's keys win over the info's.
        ASSERT_EQ(Exec(ReadText(source / "assets/scripts/play/magicdialog.lua")), "");
        ASSERT_EQ(
            Exec("gameplayinstructions.conversations = { gift = { text = 'gift_line', charactertospeak = "
                 "'ysolde' } }"),
            "");
        // The game's play window with the dialog's keys, the info box's
        // keys it shares as a location sets them, and its button.
        ASSERT_EQ(
            Exec("function MagicPlay(t) t.tooltiphint = {}; "
                 "t.characterinfo = { dialogtext = { font = { 'fonts/default.mvec', 20, { 1, 1, 1, 1 } }, "
                 "w = 200, h = 40 }, imagepath = 'images/avatars/', boxtimeboxfade = 200, "
                 "timeconversationadjust = 200, boxbackgroundcolor = { 0.05, 0.07, 0.16, 0.92 } }; "
                 "for k, v in pairs(kMagicDialogInfo) do t.characterinfo[k] = v end; "
                 "for k, v in pairs(kMagicDialogFrame) do t.characterinfo[k] = v end; "
                 "t[#t + 1] = Button { name = 'pentagramdialogok', x = 0, y = 0, w = 56, h = 56, "
                 "buttongraphics = { 'images/hud/book.png', 'images/hud/book_down.png', "
                 "'images/hud/book_over.png', 'images/hud/book_off.png' } }; "
                 "return Gameplay(t) end"),
            "");
    }
};

TEST_F(MagicDialogInPlayGl, TheDialogIsDrawnOverThePlayScreenAndItsButtonTakesARealClick) {
    ASSERT_EQ(Exec("PushModal('play'); MakeDialog { PlayWindow(MagicPlay) }"), "");
    TModalWindow* top = manager->GetTopModal();
    auto* gp = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
    ASSERT_TRUE(gp && gp->IsInitialised()) << Log();
    ASSERT_TRUE(RunUntil(gp, zvlib::Gameplay::kPlay)) << Log();
    std::vector<std::string> order;
    // These hooks hold the local list by reference, so it must outlive their last call. The shown
    // hook is not set here, which is why the list begins with the button.
    gp->magicDialogHooks.button = [&] { order.push_back("button"); };
    gp->magicDialogHooks.magicStart = [&] { order.push_back("magic start"); };
    gp->magicDialogHooks.closed = [&] { order.push_back("closed"); };
    // Taken before the dialog opens, as the reference for both the darkening and the restored
    // scene at the end.
    const std::vector<uint32_t> before = Screen();

    gp->GetLocationScript()->DoLuaString("ShowMagicConversation('gift', 'magic_earth')");
    MagicDialog& dialog = gp->GetMagicConversations()->GetMagicDialog();
    // Full content alpha is awaited because a picture taken during the fade would give colours
    // between the two states.
    ASSERT_TRUE(RunUntil([&] { return dialog.GetContentAlpha() == 1.0f; })) << Log();
    Frames(2);
    const std::vector<uint32_t> shown = Screen();
    Shot(shown, "magicdialog_inplay");
    // The scrim darkens the scene to 40 % (away from the cursor at the top-left).
    for (int channel = 0; channel < 3; ++channel) {
        // Each pass takes one 8-bit channel, the lowest first. A channel of 200 before the dialog
        // must read 80 now, give or take 3 for rounding.
        const int was = int((At(before, 60, 60) >> (8 * channel)) & 0xFFu);
        const int now = int((At(shown, 60, 60) >> (8 * channel)) & 0xFFu);
        EXPECT_NEAR(now, was * 4 / 10, 3) << channel;
    }
    // The portrait's face round (406, 352), the panel at (760, 250).
    EXPECT_GT(At(shown, 406, 352) >> 16, 200u);
    EXPECT_LT(At(shown, 760, 250) >> 16, 40u);
    // The button at (568, 440), 56 x 56, is drawn over the panel.
    EXPECT_NE(At(shown, 596, 468), At(shown, 760, 250));

    // The centre of the button: 568 + 28 and 440 + 28.
    ClickAt(596, 468);
    // Checked straight after the click, while the magic start is still waiting for its delay.
    EXPECT_EQ(order, (std::vector<std::string>{"button"})) << Log();
    ASSERT_TRUE(RunUntil([&] { return dialog.GetState() == MagicDialog::kHidden; })) << Log();
    EXPECT_EQ(order, (std::vector<std::string>{"button", "magic start", "closed"}));
    EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kPlay);
    // The scene is seen again as it was.
    Frames(2);
    const std::vector<uint32_t> after = Screen();
    // Compared exactly, without a tolerance: one point lay under the scrim alone, the other under
    // the portrait, so anything left of either layer would show.
    EXPECT_EQ(At(after, 60, 60), At(before, 60, 60));
    EXPECT_EQ(At(after, 406, 352), At(before, 406, 352));
}

}  // namespace
}  // namespace velmora::test
