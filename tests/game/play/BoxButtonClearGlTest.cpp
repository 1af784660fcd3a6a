// The words of a box stand clear of its button: in the info box and in the
// magic dialog, which share the play window's "pentagramdialogok", every
// line the places' scripts show is drawn with a few pixels of the box's own
// background between the lowest ink over the button's columns and the top
// of its face. Without a portrait the info box keeps a row for the button
// under the words; beside a speaker's portrait it is the portrait's height
// with the words in its middle, and the spirit's gift runs its second line
// over the box's whole width, above the button.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/script/text/TTextSprite.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/RenderBox.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/TextObject.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {
namespace {

using zvlib::ConversationController;

// The background between the words and the button's face, at least.
constexpr int kMargin = 6;

// The calls of a place's script that match the pattern, each once.
std::vector<std::string> Calls(const char* script, const char* pattern) {
    const std::string text = ReadAll(AssetsFolder() / script);
    const std::regex call(pattern);
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
        if (seen.insert((*it)[1].str()).second) out.push_back((*it)[1].str());
    return out;
}

std::vector<std::string> BoxCalls(const char* script) {
    return Calls(
        script,
        R"((FirstFireDialog\('[a-z0-9_]+', true\)|ShowInfoConversation\('[a-z0-9_]+', '[a-z0-9_]+'\)))");
}

std::vector<std::string> MagicCalls(const char* script) {
    return Calls(script, R"((ShowMagicConversation\('[a-z0-9_]+', 'magic_[a-z]+'\)))");
}

template <class Walk>
class BoxClearance : public Walk {
protected:
    struct Gap {
        int pixels = 0;  // from the lowest ink over the face to the face's top
        bool inkOver = false;
    };
    // The button's face as drawn (the screen with it against the screen
    // without it), and the words' light ink inside the frame, in the
    // columns of the face, down to the face's foot (words under the face
    // are ink too). Negative pixels: the words reach into the face.
    // With ZV_SCREEN_SHOTS set to a folder, the screen measured is kept
    // there as a PNG named after the line.
    Gap Measure(zvlib::KTButton& button, const VO50::TRect& inside, const std::string& name) {
        this->PointerTo(4, 4);
        this->Frames(2);
        const std::vector<uint32_t> with = this->Screen();
        button.hidden = true;
        const std::vector<uint32_t> without = this->Screen();
        button.hidden = false;
        if (const char* folder = std::getenv("ZV_SCREEN_SHOTS"))
            zvlib::test::WriteScreenPng(with, this->kW, this->kH,
                                        std::string(folder) + "/box " + name + ".png");
        const VO50::TRect r = button.ScreenRect();
        const int w = this->kW, h = this->kH;
        int top = h, bottom = -1, left = w, right = -1;
        for (int y = std::max(r.top - 4, 0); y < std::min(r.bottom + 4, h); ++y)
            for (int x = std::max(r.left - 4, 0); x < std::min(r.right + 4, w); ++x)
                if (Distance(this->At(with, x, y), this->At(without, x, y)) > 40) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        Gap gap;
        EXPECT_GE(right, left) << "the button is drawn nowhere";
        int ink = -1;
        for (int y = std::max(inside.top, 0); y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                // The cream words and their anti-aliased edges, against the
                // box's dark brown.
                const uint32_t c = this->At(without, x, y);
                if (std::max({Channel(c, 16), Channel(c, 8), Channel(c, 0)}) > 90) ink = y;
            }
        gap.inkOver = ink >= 0;
        gap.pixels = ink >= 0 ? top - ink - 1 : top - inside.top;
        return gap;
    }
    zvlib::KTButton& Button() {
        auto* button = dynamic_cast<zvlib::KTButton*>(this->gp->FindChild("pentagramdialogok", -1));
        EXPECT_NE(button, nullptr);
        return *button;
    }
    zvlib::ConversationBox& Box() { return this->gp->GetConversationController()->GetBox(); }
    // The info box's line on show, at rest, measured inside its frame.
    Gap MeasureBox() {
        zvlib::ConversationBox& box = Box();
        const VO50::TRect r = box.GetScreenRect();
        const VO50::TRect inside(r.left + box.borderOffsetX, r.top + box.borderOffsetY,
                                 r.right - box.borderOffsetX, r.bottom - box.borderOffsetY);
        const auto& shown = box.conversation;
        return Measure(Button(), inside, shown ? shown->GetLineKey(shown->GetCurrentIndex()).CStr() : "");
    }
    // The magic dialog open, measured inside its frame.
    Gap MeasureDialog(const std::string& name) {
        const zvlib::RenderBox& frame = *this->Dialog().GetBox();
        const int x = int(frame.position->GetX()), y = int(frame.position->GetY());
        const VO50::TRect inside(x, y, x + int(frame.size->GetX()), y + int(frame.size->GetY()));
        return Measure(Button(), inside, "magic " + name);
    }
    // Each box the calls show, line by line, answered by its button.
    void CheckBoxes(const std::vector<std::string>& calls) {
        zvlib::ConversationBox& box = Box();
        for (const std::string& call : calls) {
            SCOPED_TRACE(call);
            this->gp->GetLocationScript()->DoLuaString(VO50::str(call.c_str()));
            ASSERT_TRUE(this->Await(
                "the box", [&] { return box.GetState() == 2; }, 300));
            for (int line = 0; line < 8 && box.GetState() == 2; ++line) {
                this->Frames(40);  // the line faded in, the box at rest
                const auto shown = box.conversation;
                const auto current = shown ? shown->GetCurrentLine() : nullptr;
                ASSERT_NE(current, nullptr);
                SCOPED_TRACE(shown->GetLineKey(shown->GetCurrentIndex()).CStr());
                const Gap gap = MeasureBox();
                EXPECT_GE(gap.pixels, kMargin) << "between the words' ink and the button's face";
                ++lines;
                inkOver += gap.inkOver;
                besidePortrait += current->GetAvatarBounds().right > current->GetAvatarBounds().left;
                ASSERT_TRUE(this->ClickButton("pentagramdialogok"));
                // On to the next line, or closed.
                ASSERT_TRUE(this->Await("the box on", [&] {
                    return this->ConversationState() == ConversationController::kIdle ||
                           (box.GetState() == 2 && shown->GetCurrentLine() &&
                            shown->GetCurrentLine() != current);
                }));
            }
            ASSERT_TRUE(this->Await("the box closed", [&] {
                return this->ConversationState() == ConversationController::kIdle;
            }));
            this->Frames(20);
        }
    }
    // Each magic dialog the calls show, taken.
    void CheckMagicDialogs(const std::vector<std::string>& calls) {
        for (const std::string& call : calls) {
            SCOPED_TRACE(call);
            this->gp->GetLocationScript()->DoLuaString(VO50::str(call.c_str()));
            ASSERT_NO_FATAL_FAILURE(this->AwaitTheMagicDialog());
            const Gap gap = MeasureDialog(call);
            EXPECT_GE(gap.pixels, kMargin) << "between the words' ink and the button's face";
            ++dialogs;
            ASSERT_TRUE(this->ClickButton("pentagramdialogok"));
            ASSERT_TRUE(this->Await(
                "the dialog closed", [&] { return this->Dialog().GetState() == MagicDialog::kHidden; },
                4000));
            this->Frames(100);
        }
    }
    int lines = 0, besidePortrait = 0, inkOver = 0, dialogs = 0;
};

class FirstPlaceBoxes : public BoxClearance<Location01Walk> {
protected:
    void PrepareRecord(PlayerDataRecord& record) override { record.tutorialsShown = 0xFFFFFFFFu; }
    void SetUp() override {
        BoxClearance<Location01Walk>::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(OpenFirstLocation(), nullptr);
        ASSERT_TRUE(AwaitConversationEnd("the welcome"));
        ASSERT_TRUE(AwaitPlay("play after the welcome"));
    }
};

class SecondPlaceBoxes : public BoxClearance<Location02Walk> {};

TEST_F(FirstPlaceBoxes, EveryLineOfTheBoxAndTheMagicDialogStandsClearAboveTheButton) {
    const std::vector<std::string> boxes = BoxCalls("scripts/locations/location01.lua");
    ASSERT_GE(boxes.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(CheckBoxes(boxes));
    // The gift's two lines beside the spirit's portrait; the second runs
    // over the button's columns: a gap is measured there, not missed.
    EXPECT_GE(besidePortrait, 2);
    EXPECT_GE(inkOver, 1);
    const std::vector<std::string> magics = MagicCalls("scripts/locations/location01.lua");
    ASSERT_EQ(magics.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(CheckMagicDialogs(magics));
    EXPECT_EQ(dialogs, 1);
}

TEST_F(SecondPlaceBoxes, EveryLineOfTheBoxAndTheMagicDialogStandsClearAboveTheButton) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    const std::vector<std::string> boxes = BoxCalls("scripts/locations/location02.lua");
    ASSERT_GE(boxes.size(), 8u);
    ASSERT_NO_FATAL_FAILURE(CheckBoxes(boxes));
    EXPECT_GE(lines, int(boxes.size()));
    const std::vector<std::string> magics = MagicCalls("scripts/locations/location02.lua");
    ASSERT_EQ(magics.size(), 4u);
    ASSERT_NO_FATAL_FAILURE(CheckMagicDialogs(magics));
    EXPECT_EQ(dialogs, 4);
}

// Lines longer than the box's: beside the portrait the info box keeps its
// height and wraps a line to three lines clear above its button, but a
// line past three lines runs its last under the button, which the measure
// says (the texts of the places are kept from it by the test above); the
// magic dialog fits any line to its text room, above its button, by a
// smaller font.
TEST_F(FirstPlaceBoxes, ALineTooLongForItsBoxIsFittedAboveTheButtonOrSaidToMeetIt) {
    const std::string three =
        "Take the magic of the earth with you. It mends what is broken in stone and soil, and it wakes the "
        "roots.";
    const std::string four = three + " The springs rise in the grotto again.";
    const std::string tooLong = three + " It wakes the roots that sleep under the hill." +
                                " The springs rise in the grotto again, and the paths climb to the "
                                "outcropping once more.";
    const auto controller = gp->GetConversationController();
    // The gift's second line, beside the spirit's portrait.
    const auto gift = controller->FindConversation("ysolde_gift_1");
    ASSERT_TRUE(gift && gift->GetLineCount() == 2 && gift->GetDialog(1) && gift->GetDialog(1)->text);
    const struct {
        const std::string& words;
        int lines;
        bool clear;
    } cases[] = {{three, 3, true}, {four, 4, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lines);
        gift->GetDialog(1)->text->SetText(VO50::str(k.words.c_str()));
        gp->GetLocationScript()->DoLuaString("FirstFireDialog('ysolde_gift_1', true)");
        ASSERT_TRUE(Await(
            "the box", [&] { return Box().GetState() == 2; }, 300));
        Frames(40);
        ASSERT_TRUE(ClickButton("pentagramdialogok"));
        ASSERT_TRUE(Await("the second line", [&] {
            return Box().GetState() == 2 && Box().conversation->GetCurrentIndex() == 1;
        }));
        Frames(40);
        const auto line = Box().conversation->GetCurrentLine();
        ASSERT_NE(line, nullptr);
        ASSERT_GT(line->GetAvatarBounds().right, line->GetAvatarBounds().left) << "beside the portrait";
        EXPECT_EQ(line->text->GetTextSprite()->GetLineCount(), k.lines);
        const Gap box = MeasureBox();
        EXPECT_TRUE(box.inkOver);
        if (k.clear)
            EXPECT_GE(box.pixels, kMargin) << "between the words' ink and the button's face";
        else
            EXPECT_LT(box.pixels, kMargin) << "the last line meets the button";
        ASSERT_TRUE(ClickButton("pentagramdialogok"));
        ASSERT_TRUE(
            Await("the box closed", [&] { return ConversationState() == ConversationController::kIdle; }));
        Frames(20);
    }

    const auto words = controller->FindConversation("ysolde_gift_3");
    ASSERT_TRUE(words && words->GetDialog(0) && words->GetDialog(0)->text);
    words->GetDialog(0)->text->SetText(VO50::str(tooLong.c_str()));
    gp->GetLocationScript()->DoLuaString("ShowMagicConversation('ysolde_gift_3', 'magic_earth')");
    ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
    zvlib::TextObject* text = Dialog().GetText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->GetText().CStr()), tooLong);
    EXPECT_LT(text->fittedFontSize, text->initialFontSize) << "fitted to the text's room";
    const Gap dialog = MeasureDialog("too long");
    EXPECT_TRUE(dialog.inkOver);
    EXPECT_GE(dialog.pixels, kMargin) << "between the words' ink and the button's face";
}

}  // namespace
}  // namespace velmora::test
