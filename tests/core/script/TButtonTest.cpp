/*
 * Checks the script-made button on the CPU: its layers, sounds, hit mask, press messages, radio
 * groups, bound functions and commands. A test usually builds a dialog from Lua description text,
 * drives it by mouse events or direct calls, and then compares child visibility, recorded sounds,
 * queued messages or Lua globals with expected text. Image and label windows are replaced through
 * the control hooks, so the fixture must install those before a dialog is built and remove them
 * afterwards. Tests that look at the queue call the button directly, while those that follow a
 * command start a coroutine that collects the messages it receives.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "WindowScriptSupport.h"
#include "core/foundation/TAssetManager.h"
#include "core/script/windows/TButton.h"
#include "core/script/windows/TWindowControlHooks.h"
#include "tests/core/render/support/CpuTexture.h"
#include "tests/support/CaseName.h"

namespace VO50::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the image hook was asked to make.
struct MadeImage {
    std::string texture;
    float scale;
    int drawFlags;
    bool rotated;
};
// Points at the running fixture's list, since a plain hook function has no access to the fixture.
// It is null outside a test, and MakeTestImage then records nothing.
std::vector<MadeImage>* gMadeImages = nullptr;

// Stands in for the image window: a plain window the size of the scaled texture.
TWindow* MakeTestImage(const std::shared_ptr<TTexture>& texture, float scale, int drawFlags, bool rotated) {
    auto* image = new TWindow();
    // Adding 0.5 before the cast rounds to the nearest pixel: a 40 x 20 texture at scale 2 gives
    // 80.5 and 40.5, so 80 x 40. Without a texture the window keeps its initial size.
    if (texture)
        image->SetSize(int(texture->GetWidth() * scale + 0.5f), int(texture->GetHeight() * scale + 0.5f));
    // A missing texture is still recorded, with an empty name, so the number of entries equals the
    // number of hook calls.
    if (gMadeImages)
        gMadeImages->push_back({texture ? texture->GetName().CStr() : "", scale, drawFlags, rotated});
    return image;
}

// Stands in for the text window: holds a label.
class LabelWindow : public TWindow {
public:
    static TWindow* Create() { return new LabelWindow(); }
    // The address of the factory doubles as the class identity, so one function both creates the
    // window and names its class.
    static TWindowClassId Identity() { return &LabelWindow::Create; }
    const char* GetClassName() const override { return "LabelWindow"; }
    // Falls back to the base class, so a label also answers to the identities that TWindow
    // accepts.
    bool IsKindOf(TWindowClassId id) const override { return id == Identity() || TWindow::IsKindOf(id); }
    str label;
};

// The result tells whether the window is a label at all. For another window the output string is
// left untouched, so an empty label and a wrong window stay distinguishable.
bool GetTestLabel(TWindow* window, str* label) {
    auto* text = WindowCast<LabelWindow>(window);
    if (text) *label = text->label;
    return text != nullptr;
}

// Returns false and changes nothing when the window is not a label, matching GetTestLabel.
bool SetTestLabel(TWindow* window, const str& label) {
    auto* text = WindowCast<LabelWindow>(window);
    if (text) text->label = label;
    return text != nullptr;
}

class ButtonTest : public WindowScriptFixture {
protected:
    void SetUp() override {
        // The base goes first because the registration below needs its window manager.
        WindowScriptFixture::SetUp();
        assets = std::make_unique<TAssetManager>();
        gMadeImages = &made;
        WindowControlHooks().makeImage = &MakeTestImage;
        WindowControlHooks().getLabel = &GetTestLabel;
        WindowControlHooks().setLabel = &SetTestLabel;
        // Makes "Label { ... }" usable in the description text. A failure here leaves SetUp at
        // once, before the textures are added.
        ASSERT_TRUE(manager->RegisterWindowType("Label", &LabelWindow::Create));
        for (const char* name : {"b0.png", "b1.png", "b2.png", "b3.png"}) AddTexture(name, 40, 20);
    }
    void TearDown() override {
        // Replaces the whole hook table instead of single entries, so a hook that one test adds
        // itself, such as setImage, does not reach the next test.
        WindowControlHooks() = TWindowControlHooks();
        gMadeImages = nullptr;
        // The base takes its windows down while the textures and the asset manager still exist;
        // those two are released only afterwards.
        WindowScriptFixture::TearDown();
        textures.clear();
        assets.reset();
    }

    std::shared_ptr<CpuTexture> AddTexture(const char* name, int w, int h) {
        auto texture = std::make_shared<CpuTexture>(w, h, name);
        assets->AddAsset(name, texture, false);
        // The fixture keeps its own reference, so the texture lives until TearDown whatever the
        // asset manager does with its entry.
        textures.push_back(texture);
        return texture;
    }

    // Pushes a dialog built from the description entries; returns its button.
    TButton* Dialog(const std::string& entries, const char* button = "b") {
        // The entries are pasted into Lua source, so they must be valid table entries. The id of
        // the new modal window stays in the global gId, and the last call fits the dialog to its
        // children.
        const std::string error =
            Exec("gId = PushModal('dialog'); MakeDialog { " + entries + " }; DoFitToChildren()");
        // An EXPECT, because an ASSERT returns without a value and cannot be used in a function
        // that returns a pointer. The test goes on after a script error, so callers check the
        // button themselves.
        EXPECT_EQ(error, "");
        // Null when no child has that name or the child is not a TButton.
        return WindowCast<TButton>(manager->GetTopModal()->FindChild(button, -1));
    }

    // The queued messages as "type name [target]".
    std::vector<std::string> Queue() const {
        // Reads the queue without removing anything, so it can be called repeatedly. In the
        // expected texts below, type 1 is the close message, 3 the button press and 6 the
        // modal-closed message.
        std::vector<std::string> out;
        for (const TMessage* m : manager->GetQueue()) {
            std::string line = std::to_string(m->GetType()) + " " + m->GetName().CStr();
            if (m->GetWindow()) line += std::string(" -> ") + m->GetWindow()->GetName().CStr();
            out.push_back(line);
        }
        return out;
    }

    // The names of the shown "image<n>" children.
    static std::string ShownImages(TButton* button) {
        std::string shown;
        // Four is the largest number of images a button has here. Indices are joined by blanks in
        // rising order, and a missing image is passed over, so an empty result means that no image
        // is visible, whether hidden or never made.
        for (int i = 0; i < 4; ++i) {
            TWindow* image = button->FindChild(str::Format("image%d", i), 1);
            if (image && image->HasFlags(kWindowVisible))
                shown += (shown.empty() ? "" : " ") + std::to_string(i);
        }
        return shown;
    }

    void Click(int x, int y) {
        // Press and release land on the same point, so both fall on the same button.
        Send(kEventMouseDown, x, y);
        Send(kEventMouseUp, x, y);
    }

    std::unique_ptr<TAssetManager> assets;
    std::vector<std::shared_ptr<CpuTexture>> textures;
    // SetUp publishes the address of this list through gMadeImages, so it collects the images of
    // the current test only.
    std::vector<MadeImage> made;
};

// --- class and kind ------------------------------------------------------------------

TEST_F(ButtonTest, IsALayeredWindowMadeByTheButtonKind) {
    EXPECT_EQ(script->FindWindowKind("Button"), &TButton::Create);
    TButton* button = Dialog("Button { name = 'b', w = 30, h = 10 }");
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->GetClassName(), "TButton");
    EXPECT_TRUE(button->IsKindOf(TLayeredWindow::Identity()));
    EXPECT_TRUE(button->IsKindOf(TWindow::Identity()));
    // The layer count is four even for a push button, which uses three of them for its states.
    EXPECT_EQ(button->GetLayerCount(), 4u);
    EXPECT_EQ(button->GetKind(), TButton::kPush);
    EXPECT_EQ(button->GetButtonState(), TButton::kNormal);
    EXPECT_FALSE(button->GetToggleState());
}

TEST_F(ButtonTest, DescriptionSetsBehaviourFlagsAndKind) {
    TButton* button = Dialog(
        "Button { name = 'b', type = kRadio, sendToParent = true, close = true, default = true, cancel = "
        "true }");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetKind(), TButton::kRadio);
    EXPECT_TRUE(button->HasFlags(kWindowSendToParent | kWindowCloses | kWindowDefault | kWindowCancel));
    EXPECT_FALSE(button->HasFlags(kWindowGroupStart));
    // The kind is a signed four-bit value.
    button->SetKind(0x1f);
    // Only the low four bits of 0x1F are kept: 1111, which is -1 as a signed value.
    EXPECT_EQ(button->GetKind(), -1);
}

// --- layers by kind and state -----------------------------------------------------------

struct LayerCase {
    const char* kind;
    // The toggle state given in the description. It changes the expected image for toggle and
    // radio buttons, but not for a push button.
    bool on;
    // 0 is normal, 1 is pressed and 2 is the pointer over the button.
    int state;
    // The expected ShownImages text, here a single image index.
    const char* shown;
};

class ButtonLayerTest : public ButtonTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(ButtonLayerTest, StateShowsItsImage) {
    const LayerCase& c = GetParam();
    // All kinds get four graphics, so a push button that wrongly took its toggle state into
    // account would have a fourth image to show.
    TButton* button =
        Dialog(std::string("Button { name = 'b', type = ") + c.kind + ", on = " + (c.on ? "true" : "false") +
               ", graphics = { 'b0.png', 'b1.png', 'b2.png', 'b3.png' }, Label { name = 'label' } }");
    ASSERT_NE(button, nullptr);
    button->SetButtonState(c.state);
    EXPECT_EQ(ShownImages(button), c.shown);
    // The label came after the images: it shows in every state.
    EXPECT_TRUE(button->FindChild("label", 1)->HasFlags(kWindowVisible));
}

// Switched off, each kind shows the image with the number of its state. Switched on, a toggle
// button maps 0 to 1, 1 to 0 and 2 to 3: at rest it looks pressed, while being pressed it looks
// released, and the fourth image is its own "over" look.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ButtonLayerTest,
    ::testing::Values(LayerCase{"kPush", false, 0, "0"}, LayerCase{"kPush", false, 1, "1"},
                      LayerCase{"kPush", false, 2, "2"}, LayerCase{"kPush", true, 0, "0"},
                      LayerCase{"kToggle", false, 0, "0"}, LayerCase{"kToggle", false, 1, "1"},
                      LayerCase{"kToggle", false, 2, "2"}, LayerCase{"kToggle", true, 0, "1"},
                      LayerCase{"kToggle", true, 1, "0"}, LayerCase{"kToggle", true, 2, "3"},
                      LayerCase{"kRadio", false, 2, "2"}, LayerCase{"kRadio", true, 0, "1"},
                      LayerCase{"kRadio", true, 2, "3"}),
    [](const auto& info) {
        // Builds readable names from kind, toggle state and button state, for example kToggleOn2
        // for the case that expects image 3.
        return CaseName(
            std::string(info.param.kind) + (info.param.on ? "On" : "Off") + std::to_string(info.param.state),
            info.index);
    });

TEST_F(ButtonTest, GraphicsMakeOneImagePerStateAndFitTheButton) {
    TButton* push = Dialog(
        "Button { name = 'b', scale = 2, graphics = { 'b0.png', '', 'b2.png', 'b3.png', "
        "hflip = true, vflip = true, rotate = true } }");
    ASSERT_NE(push, nullptr);
    // A push button has three states: the fourth entry is not used; an
    // empty entry leaves its layer empty.
    ASSERT_EQ(made.size(), 2u);
    // The list holds only images really made, so its second element is the third graphics entry,
    // not the empty one.
    EXPECT_EQ(made[0].texture, "b0.png");
    EXPECT_EQ(made[1].texture, "b2.png");
    EXPECT_FLOAT_EQ(made[0].scale, 2.0f);
    EXPECT_EQ(made[0].drawFlags, 0x13);
    EXPECT_TRUE(made[0].rotated);
    EXPECT_NE(push->FindChild("image0", 1), nullptr);
    EXPECT_EQ(push->FindChild("image1", 1), nullptr);
    EXPECT_NE(push->FindChild("image2", 1), nullptr);
    // The button has no size of its own in the description: 40 x 20 textures at scale 2 make it 80
    // x 40.
    EXPECT_EQ(RectText(push->GetRect()), "0,0,80,40");
    // The pressed state selects layer 1, which the empty entry left without an image, so nothing
    // is shown instead of a neighbouring layer.
    push->SetButtonState(TButton::kPressed);
    EXPECT_EQ(ShownImages(push), "");
}

TEST_F(ButtonTest, MouseMovesAndPressesSelectTheLayers) {
    // The size comes from the 40 x 20 images, so the button covers x 100 to 139 and y 100 to 119.
    // The point 110, 110 is inside and 300, 300 is outside.
    TButton* button =
        Dialog("Button { name = 'b', x = 100, y = 100, graphics = { 'b0.png', 'b1.png', 'b2.png' } }");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(ShownImages(button), "0");
    Send(kEventMouseMove, 110, 110);
    EXPECT_EQ(ShownImages(button), "2");
    Send(kEventMouseDown, 110, 110);
    EXPECT_EQ(ShownImages(button), "1");
    Send(kEventMouseUp, 110, 110);
    // The pointer has not moved since the release, so the button returns to its "over" image, not
    // to the normal one.
    EXPECT_EQ(ShownImages(button), "2");
    Send(kEventMouseMove, 300, 300);
    EXPECT_EQ(ShownImages(button), "0");
    EXPECT_EQ(button->GetButtonState(), TButton::kNormal);
}

// --- sounds -----------------------------------------------------------------------------------

TEST_F(ButtonTest, PressSoundPlaysOncePerPressAndRolloverSoundOnEntering) {
    // The recording player returns no sound for names missing here. The names must carry the
    // suffix, because that is how the button asks for them.
    sounds.known = {"click.ogg?inmemory", "over.ogg?inmemory"};
    TButton* button = Dialog(
        "Button { name = 'b', x = 100, y = 100, w = 40, h = 20, sound = 'click.ogg', rolloversound = "
        "'over.ogg', "
        "default = true }");
    ASSERT_NE(button, nullptr);
    // Both sounds are looked up while the dialog is built. The absence of " now" shows that
    // neither asks for an immediate load.
    EXPECT_THAT(sounds.lookups, ElementsAre("click.ogg?inmemory", "over.ogg?inmemory"));

    Send(kEventMouseMove, 110, 110);
    Send(kEventMouseMove, 112, 111);  // still over it
    EXPECT_THAT(sounds.plays, ElementsAre("over.ogg?inmemory fade 0"));

    sounds.plays.clear();
    Click(110, 110);
    // The pointer was already over the button, so the click adds no rollover sound, and the
    // release adds no second press sound.
    EXPECT_THAT(sounds.plays, ElementsAre("click.ogg?inmemory fade 0"));

    // Enter presses the default button: one press sound again.
    sounds.plays.clear();
    Send(kEventChar, 0, 0, kKeyEnter);
    EXPECT_THAT(sounds.plays, ElementsAre("click.ogg?inmemory fade 0"));

    // Leaving and coming back plays the rollover sound again.
    sounds.plays.clear();
    Send(kEventMouseMove, 300, 300);
    Send(kEventMouseMove, 110, 110);
    EXPECT_THAT(sounds.plays, ElementsAre("over.ogg?inmemory fade 0"));
}

TEST_F(ButtonTest, HiddenButtonPlaysNothing) {
    // The sound is known to the player, so the silence below comes from the hidden state and not
    // from a failed lookup.
    sounds.known = {"click.ogg?inmemory"};
    TButton* button = Dialog("Button { name = 'b', w = 40, h = 20, sound = 'click.ogg' }");
    ASSERT_NE(button, nullptr);
    // Clears only the visible bit and keeps the other flags as the description set them.
    button->SetFlags(button->GetFlags() & ~uint32_t(kWindowVisible));
    button->DoPress();
    EXPECT_THAT(sounds.plays, IsEmpty());
}

// --- hit mask ------------------------------------------------------------------------------------

struct MaskCase {
    // The pixel under the left half of the button. Its top byte is alpha, which the cases show has
    // no say in the hit.
    uint32_t pixel;
    bool hits;
};

class ButtonMaskTest : public ButtonTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(ButtonMaskTest, PixelBrighterThan19PressesTheButton) {
    // A 2 x 1 mask over a 40 x 20 button: the left half is the pixel under
    // test, the right half always hits.
    auto mask = AddTexture("mask.png", 2, 1);
    mask->Set(0, 0, GetParam().pixel);
    mask->Set(1, 0, 0xFFFFFFFFu);
    TButton* button = Dialog("Button { name = 'b', x = 100, y = 100, w = 40, h = 20, mask = 'mask.png' }");
    ASSERT_NE(button, nullptr);
    // The width is that of the mask, 2, not that of the button: the button stretches the mask over
    // its own rectangle.
    EXPECT_EQ(button->GetHitMaskWidth(), 2);
    EXPECT_FALSE(mask->IsLocked());

    // HitTestMask answers true when the mask shuts the point out, the reverse of a hit. On a 40
    // pixel wide button x = 5 falls on mask column 5 * 2 / 40 = 0, and x = 25 on column 1.
    EXPECT_EQ(button->HitTestMask(TPoint(5, 10)), !GetParam().hits);
    EXPECT_FALSE(button->HitTestMask(TPoint(25, 10)));
    // The button's columns run from 0 to 39, so x = 40 is the first one past its right edge.
    EXPECT_TRUE(button->HitTestMask(TPoint(40, 10)));  // outside the rectangle

    // A click on the pixel is taken either way; only a hit presses.
    EXPECT_TRUE(button->OnMouseDown(TPoint(5, 10)));
    EXPECT_TRUE(button->OnMouseUp(TPoint(5, 10)));
    if (GetParam().hits)
        EXPECT_THAT(Queue(), ElementsAre("3 b -> dialog"));
    else
        EXPECT_THAT(Queue(), IsEmpty());
}

// 0x13 is 19 and 0x14 is 20, so the cases sit on both sides of the limit. One colour channel above
// it is enough, as 0xFF140000 and 0xFF000014 show; 0xFF131313 fails in spite of full alpha, and
// 0x00001400 hits with none.
INSTANTIATE_TEST_SUITE_P(Pixels, ButtonMaskTest,
                         ::testing::Values(MaskCase{0xFF131313u, false}, MaskCase{0x00000000u, false},
                                           MaskCase{0xFF140000u, true}, MaskCase{0x00001400u, true},
                                           MaskCase{0xFF000014u, true}, MaskCase{0xFFFFFFFFu, true}),
                         [](const auto& info) {
                             return CaseName("Pixel" + std::to_string(info.param.pixel), info.index);
                         });

TEST_F(ButtonTest, MaskThatCannotBeLockedKeepsThePreviousOne) {
    auto mask = AddTexture("mask.png", 4, 2);
    TButton* button = Dialog("Button { name = 'b', w = 40, h = 20, mask = 'mask.png' }");
    ASSERT_NE(button, nullptr);
    // The size differs from the first mask's 4 x 2, so a replacement would show in the width and
    // height.
    auto other = CpuTexture::Make(8, 8);
    other->failLock = true;
    button->SetHitMask(other);
    EXPECT_EQ(button->GetHitMaskWidth(), 4);
    EXPECT_EQ(button->GetHitMaskHeight(), 2);
    // A null texture does not clear the mask either: the 4 x 2 one stays in use.
    button->SetHitMask(nullptr);
    EXPECT_EQ(button->GetHitMaskWidth(), 4);
}

// --- press ------------------------------------------------------------------------------------------

TEST_F(ButtonTest, CloseButtonPostsCloseBeforeItsPressAndSetsReturnValue) {
    TButton* button = Dialog("Button { name = 'b', w = 40, h = 20, close = true }");
    ASSERT_NE(button, nullptr);
    // Read before the press, because the close message is expected to carry this name.
    const std::string modalName = manager->GetTopModal()->GetModalName().CStr();
    EXPECT_FALSE(button->Press());
    // The close message names the modal window and has no target window, while the press is
    // addressed to the dialog. The order matters to a script that reads them one by one.
    EXPECT_THAT(Queue(), ElementsAre("1 " + modalName, "3 b -> dialog"));
    EXPECT_EQ(Eval("gReturnValue"), "b");
}

TEST_F(ButtonTest, SendToParentAddressesTheTopModalsParent) {
    TButton* button = Dialog("Button { name = 'b', w = 40, h = 20, sendToParent = true }");
    ASSERT_NE(button, nullptr);
    // Queue reads window names when it is called, so naming the screen after the dialog was built
    // is early enough to make the target visible.
    screen->SetName("screen");
    EXPECT_FALSE(button->Press());
    EXPECT_THAT(Queue(), ElementsAre("3 b -> screen"));
}

TEST_F(ButtonTest, DoPressTogglesAndAnswersWhetherTheModalIsStillOnTop) {
    TButton* toggle = Dialog("Button { name = 'b', type = kToggle, w = 40, h = 20 }");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->DoPress());
    EXPECT_TRUE(toggle->GetToggleState());
    EXPECT_TRUE(toggle->DoPress());
    EXPECT_FALSE(toggle->GetToggleState());

    // Under another modal window the press still happens but does not count.
    manager->PushModal(new TModalWindow());
    // The false result reports only that the button's modal window is not on top. The toggle has
    // still flipped, from off to on, so a caller must not read false as "nothing happened".
    EXPECT_FALSE(toggle->DoPress());
    EXPECT_TRUE(toggle->GetToggleState());
}

// --- radio groups -------------------------------------------------------------------------------------

TEST_F(ButtonTest, RadioPressReleasesOnlyItsOwnGroup) {
    // Each BeginGroup opens a new group at the button after it: a, b and c form the first one, d
    // and e the second.
    TButton* a = Dialog(
        "BeginGroup(), Button { name = 'a', type = kRadio, on = true },"
        "Button { name = 'b', type = kRadio }, Button { name = 'c', type = kRadio },"
        "BeginGroup(), Button { name = 'd', type = kRadio, on = true }, Button { name = 'e', type = kRadio }",
        "a");
    ASSERT_NE(a, nullptr);
    TModalWindow* dialog = manager->GetTopModal();
    // One digit per button in the order a to e, 1 for on, so "10010" means that a and d are on.
    auto states = [&] {
        std::string s;
        for (const char* name : {"a", "b", "c", "d", "e"})
            s += WindowCast<TButton>(dialog->FindChild(name, 1))->GetToggleState() ? '1' : '0';
        return s;
    };
    // "d" starts its group switched on: the first group keeps its choice.
    EXPECT_EQ(states(), "10010");

    EXPECT_TRUE(WindowCast<TButton>(dialog->FindChild("c", 1))->DoPress());
    // Pressing c turned a off and left d alone, which lies beyond the next group start.
    EXPECT_EQ(states(), "00110");
    EXPECT_TRUE(WindowCast<TButton>(dialog->FindChild("e", 1))->DoPress());
    // Now d gives way to e, and c in the first group keeps its state.
    EXPECT_EQ(states(), "00101");
    // Pressing the one that is on keeps it on.
    EXPECT_TRUE(WindowCast<TButton>(dialog->FindChild("e", 1))->DoPress());
    EXPECT_EQ(states(), "00101");
}

TEST_F(ButtonTest, RadioWithoutGroupStartReleasesNothing) {
    // There is no BeginGroup, so no button marks where a group starts. Switching b on then finds
    // no group to release, and a stays on beside it.
    Dialog("Button { name = 'a', type = kRadio, on = true }, Button { name = 'b', type = kRadio }", "a");
    EXPECT_EQ(Exec("SetButtonToggleState('b', true)"), "");
    EXPECT_EQ(Eval("GetButtonToggleState('a')"), "true");
    EXPECT_EQ(Eval("GetButtonToggleState('b')"), "true");
}

// --- bound functions ------------------------------------------------------------------------------------

TEST_F(ButtonTest, ToggleStateThroughTheScript) {
    Dialog("Button { name = 'b', type = kToggle }, Window { name = 'plain' }");
    EXPECT_EQ(Eval("GetButtonToggleState('b')"), "false");
    EXPECT_EQ(Exec("SetButtonToggleState('b', true)"), "");
    EXPECT_EQ(Eval("GetButtonToggleState('b')"), "true");
    // A plain window and an unknown name both answer false without a script error, so false alone
    // does not prove that such a button exists.
    EXPECT_EQ(Eval("GetButtonToggleState('plain')"), "false");
    EXPECT_EQ(Eval("GetButtonToggleState('missing')"), "false");

    // A button of a modal window below the top one is still found.
    EXPECT_EQ(Exec("PushModal('over')"), "");
    EXPECT_EQ(Eval("GetButtonToggleState('b')"), "true");
    EXPECT_EQ(Exec("SetButtonToggleState('b', false)"), "");
    EXPECT_EQ(Eval("GetButtonToggleState('b')"), "false");
}

TEST_F(ButtonTest, LabelsThroughTheScript) {
    // Covers the different targets of the label functions: a button with a label child, a button
    // without one, a plain window and a label window itself.
    Dialog(
        "Button { name = 'b', Label { name = 'label' } }, Button { name = 'bare' }, Window { name = 'plain' "
        "},"
        "Label { name = 'caption' }");
    EXPECT_EQ(Exec("SetLabel('b', 'Play'); SetLabel('caption', 'Title'); SetLabel('bare', 'x')"), "");
    EXPECT_EQ(Eval("GetLabel('b')"), "Play");
    EXPECT_EQ(Eval("GetLabel('caption')"), "Title");
    // Setting a label on a button without a label child is quietly ignored, and reading it gives
    // an empty string.
    EXPECT_EQ(Eval("GetLabel('bare')"), "");
    // For a wrong or unknown window the script gets a text built from the name instead of an
    // error, so a caller cannot tell it from a real label by type.
    EXPECT_EQ(Eval("GetLabel('plain')"), "plain_is_not_a_TText_window_or_TButton");
    EXPECT_EQ(Eval("GetLabel('nothing')"), "nothing_is_not_found");
}

TEST_F(ButtonTest, SetBitmapGoesToImageWindowsOnly) {
    // The hook lambda captures nothing and reaches the local list through this static pointer. The
    // pointer is valid only during this test; TearDown removes the hook that uses it.
    static std::vector<std::string>* seen;
    std::vector<std::string> calls;
    seen = &calls;
    WindowControlHooks().setImage = [](TWindow* window, const str& image, float scale) {
        // The scale is written in tenths to keep the text exact: the default of 1 becomes 10 and
        // an explicit 2 becomes 20.
        seen->push_back(std::string(window->GetName().CStr()) + " " + image.CStr() + " " +
                        std::to_string(int(scale * 10)));
        return true;
    };
    Dialog("Window { name = 'pic' }");
    EXPECT_EQ(
        Exec("SetBitmap('pic', 'b1.png'); SetBitmap('pic', 'b2.png', 2); SetBitmap('nothing', 'b0.png')"),
        "");
    // The call for the unknown window raises no script error and never reaches the hook.
    EXPECT_THAT(calls, ElementsAre("pic b1.png 10", "pic b2.png 20"));
}

TEST_F(ButtonTest, SetCommandNeedsAFunction) {
    TButton* button = Dialog("Button { name = 'b' }");
    ASSERT_NE(button, nullptr);
    // A wrong argument is reported in the log and not as a Lua error, so the calling script runs
    // on and the button stays without an action.
    EXPECT_EQ(Exec("SetCommand('b', 'not a function')"), "");
    EXPECT_EQ(button->GetAction(), nullptr);
    EXPECT_NE(Log().find("SetCommand: the command of button 'b' is not a function"), std::string::npos);
    EXPECT_EQ(Exec("SetCommand('b', function() end)"), "");
    EXPECT_NE(dynamic_cast<TButton::LuaAction*>(button->GetAction()), nullptr);
}

// --- commands ------------------------------------------------------------------------------------------

// The coroutine records every message it receives in gSeen ("type name")
// until the modal-closed message of gId.
const char kRecordMessages[] =
    "gSeen = {}; repeat local m = WaitForMessage();"
    " if m then table.insert(gSeen, m.type .. ' ' .. m.name) end"
    " until m and m.type == kModalClosed and m.name == gId; gDone = true";

TEST_F(ButtonTest, CommandRunsWithTheButtonNameAsAValue) {
    // A name that would end a long string and run code if it were pasted
    // into Lua text.
    const std::string name = "a]] gHacked = true --[[";
    // The name travels as a global value, so the Lua source of the test contains only gName and
    // the brackets in the name are never parsed here.
    script->SetGlobalString("gName", name.c_str());
    ASSERT_EQ(Start(std::string("gId = PushModal('dialog');"
                                "MakeDialog { Button { name = gName, x = 100, y = 100, w = 40, h = 20,"
                                " command = function() gRan = GetButtonName() end } };") +
                    kRecordMessages),
              0);
    Click(110, 110);
    EXPECT_EQ(Eval("gRan"), name);
    // Still nil, so the name was handed to the command as data and no part of it ran as code.
    EXPECT_EQ(Eval("gHacked"), "nil");
    // The command came alone; the press message followed it.
    EXPECT_EQ(Eval("table.concat(gSeen, '|')"), "3 " + name);
}

TEST_F(ButtonTest, CommandThatRemovesItsDialogDropsThePress) {
    ASSERT_EQ(Start(std::string("gId = PushModal('dialog');"
                                "MakeDialog { Button { name = 'b', x = 100, y = 100, w = 40, h = 20,"
                                "  command = function() PopModal(gId) end } };") +
                    kRecordMessages),
              0);
    TModalWindow* dialog = manager->GetTopModal();
    // The id is copied now, because the dialog is gone by the time the messages are compared.
    const std::string id = dialog->GetModalName().CStr();
    Click(110, 110);
    // The dialog and its button wait for the deferred destruction.
    EXPECT_TRUE(manager->IsPendingDestruction(dialog));
    Frame();
    Frame();
    EXPECT_EQ(manager->GetTopModal(), screen);
    EXPECT_EQ(Eval("gDone"), "true");
    // Only the modal-closed message arrived. The press would have been addressed to the dialog
    // that the command had just removed.
    EXPECT_EQ(Eval("table.concat(gSeen, '|')"), "6 " + id);
}

TEST_F(ButtonTest, CommandThatRemovesItsDialogStillSendsToParent) {
    // The screen outlives the dialog, so a press addressed to it still has a valid target after
    // the command has popped the dialog.
    screen->SetName("screen");
    ASSERT_EQ(Start(std::string("gId = PushModal('dialog');"
                                "MakeDialog { Button { name = 'b', x = 100, y = 100, w = 40, h = 20,"
                                "  sendToParent = true, command = function() PopModal(gId) end } };") +
                    kRecordMessages),
              0);
    TModalWindow* dialog = manager->GetTopModal();
    const std::string id = dialog->GetModalName().CStr();
    TButton* button = WindowCast<TButton>(dialog->FindChild("b", -1));
    ASSERT_NE(button, nullptr);
    // The hot-key road: the messages stay queued for a look.
    EXPECT_FALSE(button->DoPress());
    EXPECT_TRUE(manager->IsPendingDestruction(dialog));
    EXPECT_THAT(Queue(), ElementsAre("3 b -> screen"));
    Frame();
    Frame();
    // The press is received first and the modal-closed message, which also ends the recording
    // loop, comes after it.
    EXPECT_EQ(Eval("table.concat(gSeen, '|')"), "3 b|6 " + id);
}

TEST_F(ButtonTest, CommandThatReplacesItselfFinishesItsRun) {
    ASSERT_EQ(Start("PushModal('dialog');"
                    "MakeDialog { Button { name = 'b', x = 100, y = 100, w = 40, h = 20,"
                    "  command = function() gFirst = (gFirst or 0) + 1;"
                    "    SetCommand('b', function() gSecond = (gSecond or 0) + 1 end) end } };"
                    "while true do WaitForMessage() end"),
              0);
    // The first click runs the original function, which installs its successor while still
    // running. The second click must reach the successor, so each counter ends at 1; a stale
    // command would leave gFirst at 2 and gSecond unset.
    Click(110, 110);
    Click(110, 110);
    EXPECT_EQ(Eval("gFirst"), "1");
    EXPECT_EQ(Eval("gSecond"), "1");
}

// --- end to end ------------------------------------------------------------------------------------------

TEST_F(ButtonTest, ClickOnCloseButtonEndsDoModalWithItsName) {
    const std::string path = mDir + "/dialog.lua";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // script loads it.
    std::ofstream(path) << "MakeDialog {\n"
                           "  Button { name = 'ok', close = true, x = 10, y = 10, w = 50, h = 20 },\n"
                           "  Button { name = 'cancel', close = true, x = 70, y = 10, w = 50, h = 20 },\n"
                           "}\n";
    script->SetGlobalString("gPath", path.c_str());
    ASSERT_EQ(Start("gResult = DoModal(gPath)"), 0);
    // The screen counts as a modal window too, so the open dialog makes two.
    ASSERT_EQ(manager->GetModalCount(), 2);

    // The point lies in the second button, which covers x 70 to 119 and y 10 to 29; the first one
    // ends at x = 59.
    Click(80, 15);
    Frame();
    Frame();

    EXPECT_EQ(Eval("gResult"), "cancel");
    // The button's name went through this global to become the result of DoModal, and the global
    // is empty again afterwards, so a later dialog does not inherit it.
    EXPECT_EQ(Eval("gReturnValue"), "nil");
    EXPECT_EQ(manager->GetModalCount(), 1);
    EXPECT_EQ(screen->FindChild("cancel", -1), nullptr);
    // The script had nothing left to do after DoModal returned, so its coroutine has run to the
    // end.
    EXPECT_FALSE(CoroutineAlive());
}

}  // namespace
}  // namespace VO50::test
