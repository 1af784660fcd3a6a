// The conversation log of the first location as the program opens it
// (scripts/play/playwindow.lua over the location's script, every file from
// assets/, on the offscreen GL device): its button, its rows and its
// scrolling, as a player sees them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "game/base/QLNPlayerData.h"
#include "game/play/QLNGameplay.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ConversationSupport.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/TextObject.h"
#include "tests/game/play/GameAssets.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::ConversationController;
using zvlib::conversation::Height;
using zvlib::conversation::Width;

class ConversationLogGl : public FirstPlaceGl {
protected:
    static void Shot(const std::vector<uint32_t>& px, const char* name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }
    // The pixels of the rectangle near the cream ink of the play screen's
    // texts.
    static int Cream(const std::vector<uint32_t>& px, const TRect& r) {
        int n = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, kH); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, kW); ++x) n += IsCream(px, x, y);
        return n;
    }
    // As Cream, counting only the pixels that stay cream over a few frames:
    // the place's sparks pass under the HUD, a label does not.
    int SteadyCream(const TRect& r) {
        const int left = std::max(r.left, 0), right = std::min(r.right, kW);
        const int top = std::max(r.top, 0), bottom = std::min(r.bottom, kH);
        std::vector<char> steady(size_t(std::max(right - left, 0) * std::max(bottom - top, 0)), 1);
        for (int pass = 0; pass < 5; ++pass) {
            if (pass > 0)
                for (int i = 0; i < 7; ++i) Frame();
            const std::vector<uint32_t> shot = Screen();
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    steady[size_t((y - top) * (right - left) + (x - left))] &= char(IsCream(shot, x, y));
        }
        return int(std::count(steady.begin(), steady.end(), 1));
    }
    static bool IsCream(const std::vector<uint32_t>& px, int x, int y) {
        return Distance(px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu, 0xFFF0D6u) <= 48;
    }
};

// The log opens with a press on its button and closes with another; the
// button says "Close" while the log is open and "Log" again once it has
// closed, every time.
TEST_F(ConversationLogGl, TheLogButtonKeepsItsLabelAfterTheLogHasBeenOpened) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    auto conversation = gp->GetConversationController();
    auto* button = dynamic_cast<zvlib::KTButton*>(gp->FindChild("conversationlog", -1));
    ASSERT_NE(button, nullptr);
    MoveTo(512, 100);
    const TRect home = button->ScreenRect();
    const int label = SteadyCream(home);
    ASSERT_GT(label, 20) << "no label on the log's button before it was pressed";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ClickAt((home.left + home.right) / 2, (home.top + home.bottom) / 2);
        ASSERT_TRUE(
            RunUntil([&] { return conversation->GetState() == ConversationController::kLogOpen; }, 200));
        for (int i = 0; i < 20; ++i) Frame();
        const TRect open = button->ScreenRect();
        EXPECT_LT(open.top, home.top) << "the button rides up with the log";
        EXPECT_GT(Cream(Screen(), open), 20) << "no label while the log is open";
        EXPECT_EQ(button->GetShownText()->GetText(), str("Close"));
        ClickAt((open.left + open.right) / 2, (open.top + open.bottom) / 2);
        ASSERT_TRUE(RunUntil([&] { return conversation->GetState() == ConversationController::kIdle; }, 200));
        MoveTo(512, 100, 20);
        ASSERT_EQ(button->ScreenRect().top, home.top);
        const int again = SteadyCream(home);
        Shot(Screen(), "log button after closing");
        EXPECT_NEAR(again, label, label / 10) << "the label is not drawn as it was";
        EXPECT_EQ(button->GetShownText()->GetText(), str("Log"));
    }
}

// The open log lists each conversation heard in a row of its own: a long
// line wraps onto a second row of text at the font's own size rather than
// shrinking, so every line reads at one size, and the rows (their
// portraits and texts too) stand apart, one below the other.
TEST_F(ConversationLogGl, TheLogsLinesShareOneSizeAndItsRowsStandApart) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    auto conversation = gp->GetConversationController();
    for (const char* name :
         {"ysolde_call_1", "ysolde_whole_1", "ysolde_gift_1", "brannoc_farewell_1", "loc01_plinth_empty"})
        conversation->AddToLog(name);
    ClickAt(70, 624);
    ASSERT_TRUE(RunUntil([&] { return conversation->GetState() == ConversationController::kLogOpen; }, 200));
    const auto& log = conversation->GetLog();
    ASSERT_EQ(log.size(), 6u);
    auto rows = [&] {
        std::vector<TRect> out;
        const float frameY = conversation->GetFrameY(), offset = conversation->GetContentOffset();
        for (const auto& c : log) {
            const int bottom = int(frameY + offset + c->GetPosition().y);
            out.push_back(TRect(0, bottom - int(c->GetHeight()), 0, bottom));
        }
        return out;
    };
    for (size_t entry = 0; entry < log.size(); ++entry) {
        SCOPED_TRACE(log[entry]->GetName().CStr());
        conversation->ScrollTo(entry);
        ASSERT_TRUE(
            RunUntil([&] { return conversation->GetState() == ConversationController::kLogOpen; }, 200));
        for (int i = 0; i < 5; ++i) Frame();
        Shot(Screen(), (std::string("log row ") + std::to_string(entry)).c_str());
        const std::vector<TRect> r = rows();
        for (size_t i = 0; i + 1 < r.size(); ++i)
            EXPECT_LE(r[i].bottom, r[i + 1].top) << "row " << i + 1 << " covers row " << i;
        // What each line of the row in view draws, its portrait and its
        // text, covers no other row.
        const auto& c = *log[entry];
        int lineBottom = r[entry].bottom;
        for (size_t i = c.GetLineCount(); i-- > 0;) {
            const auto line = c.GetDialog(i);
            const int drawnAt = lineBottom + int(line->drawSpec.matrix.m[2][1]);
            std::vector<std::pair<int, int>> spans;
            const TRect portrait = line->GetAvatarBounds();
            if (Height(portrait) > 0) spans.push_back({drawnAt + portrait.top, drawnAt + portrait.bottom});
            const int textTop = drawnAt + int(line->textY + line->text->transform->GetY());
            spans.push_back({textTop, textTop + line->GetTextHeight()});
            for (const auto& [top, bottom] : spans)
                for (size_t other = 0; other < r.size(); ++other) {
                    if (other == entry) continue;
                    EXPECT_TRUE(bottom <= r[other].top || top >= r[other].bottom)
                        << "line " << i << " (" << top << ".." << bottom << ") covers row " << other << " ("
                        << r[other].top << ".." << r[other].bottom << ")";
                }
            lineBottom -= int(line->GetHeight());
        }
    }
    for (const auto& c : log)
        for (size_t i = 0; i < c->GetLineCount(); ++i) {
            const zvlib::TextObject* text = c->GetDialog(i)->GetTextObject();
            EXPECT_EQ(text->fittedFontSize, text->initialFontSize)
                << c->GetName().CStr() << " line " << i << ": " << text->GetText().CStr();
        }
}

// With more heard than the log shows at once, the wheel scrolls it: a
// notch forward shows the conversation before the first one seen, a notch
// back the later ones again.
TEST_F(ConversationLogGl, TheWheelScrollsTheOpenLog) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    auto conversation = gp->GetConversationController();
    for (const char* name : {"ysolde_call_1", "ysolde_whole_1", "ysolde_gift_1", "brannoc_farewell_1"})
        conversation->AddToLog(name);
    ClickAt(70, 624);
    ASSERT_TRUE(RunUntil([&] { return conversation->GetState() == ConversationController::kLogOpen; }, 200));
    const TRect clip = conversation->GetClipRect();
    const TRect shown(clip.left, int(conversation->GetFrameY()), clip.right, clip.bottom);
    auto wheel = [&](int key) {
        TPlatformEvent e;
        e.type = kEventMouseButton;
        e.key = key;
        e.x = (shown.left + shown.right) / 2;
        e.y = (shown.top + shown.bottom) / 2;
        manager->HandleEvent(&e);
        Frame();
        return RunUntil([&] { return conversation->GetState() == ConversationController::kLogOpen; }, 200);
    };
    MoveTo((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
    const size_t lastFirst = conversation->GetFirstVisible();
    ASSERT_GT(lastFirst, 0u) << "the log fits: nothing to scroll";
    const std::vector<uint32_t> atEnd = Screen();
    size_t first = lastFirst;
    for (int notch = 0; notch < 8 && first > 0; ++notch) {
        ASSERT_TRUE(wheel(kButtonWheelForward));
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_LT(conversation->GetFirstVisible(), first) << "notch " << notch;
        first = conversation->GetFirstVisible();
    }
    EXPECT_EQ(first, 0u);
    const std::vector<uint32_t> atTop = Screen();
    int changed = 0;
    for (int y = shown.top; y < shown.bottom; ++y)
        for (int x = shown.left; x < shown.right; ++x)
            changed += Distance(At(atEnd, x, y), At(atTop, x, y)) > 40;
    EXPECT_GT(changed, Width(shown) * Height(shown) / 10) << "the rows on the screen did not move";
    for (int notch = 0; notch < 8; ++notch) ASSERT_TRUE(wheel(kButtonWheelBackward));
    EXPECT_EQ(conversation->GetFirstVisible(), lastFirst);
    EXPECT_EQ(conversation->GetState(), ConversationController::kLogOpen) << "the wheel closed the log";
}

// The open log lies whole above the HUD: each row in view and the band
// that closes the log under the last one are seen to their bottom pixel,
// whether the log holds a single conversation or more than it shows at
// once. What the player sees of the log is what changes on the screen when
// it closes (the HUD is drawn over it).
TEST_F(ConversationLogGl, TheOpenLogsRowsAndItsFootShowAboveTheHud) {
    const struct {
        const char* what;
        std::vector<const char*> heard;
    } cases[] = {
        {"the welcome alone", {}},
        {"more than the log shows",
         {"ysolde_call_1", "ysolde_whole_1", "ysolde_gift_1", "brannoc_farewell_1", "loc01_plinth_empty"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLNGameplay* gp = OpenInPlay();
        ASSERT_NE(gp, nullptr);
        auto conversation = gp->GetConversationController();
        for (const char* name : c.heard) conversation->AddToLog(name);
        MoveTo(512, 100);
        ClickAt(70, 624);
        ASSERT_TRUE(
            RunUntil([&] { return conversation->GetState() == ConversationController::kLogOpen; }, 200));
        for (int i = 0; i < 20; ++i) Frame();
        const auto& log = conversation->GetLog();
        ASSERT_FALSE(log.empty());
        const std::vector<uint32_t> shown = Screen();
        Shot(shown, (std::string("log above the hud, ") + c.what).c_str());
        // The spans the rows in view fill, and the band's 20 pixels under
        // the last.
        const TRect clip = conversation->GetClipRect();
        const float rowsY = conversation->GetFrameY() + conversation->GetContentOffset();
        std::vector<std::pair<int, int>> spans;
        for (const auto& row : log) {
            const int bottom = int(rowsY + row->GetPosition().y);
            const int top = std::max(bottom - int(row->GetHeight()), clip.top);
            if (top < bottom) spans.emplace_back(top, bottom);
        }
        const int foot = int(rowsY + log.back()->GetPosition().y);
        spans.emplace_back(foot, foot + 20);
        // The same screen with the log closed again.
        const zvlib::KTButton* button = dynamic_cast<zvlib::KTButton*>(gp->FindChild("conversationlog", -1));
        ASSERT_NE(button, nullptr);
        const TRect close = button->ScreenRect();
        ClickAt((close.left + close.right) / 2, (close.top + close.bottom) / 2);
        ASSERT_TRUE(RunUntil([&] { return conversation->GetState() == ConversationController::kIdle; }, 200));
        MoveTo(512, 100, 20);
        const std::vector<uint32_t> without = Screen();
        // The log's colour on the screen, down its middle and near its sides.
        for (const auto& [top, bottom] : spans)
            for (int y = top; y < bottom; ++y)
                for (int x : {clip.left + 4, (clip.left + clip.right) / 2, clip.right - 4}) {
                    ASSERT_TRUE(y >= 0 && y < kH) << y;
                    EXPECT_GT(Distance(At(shown, x, y), At(without, x, y)), 8)
                        << "the log's pixel " << x << "," << y << " (its span " << top << ".." << bottom
                        << ") is not seen";
                    if (HasFailure()) return;
                }
        Exec("PopModal('location')");
        Frame();
    }
}

class ConversationLogLayoutGl : public ConversationLogGl {
protected:
    // What the portraits of the open log draw: the screen with them less
    // the same screen with every portrait of the log hidden (its layout
    // kept).
    struct PortraitPixels {
        std::vector<uint32_t> with, without;
        bool At(int x, int y) const {
            return Distance(with[size_t(y) * kW + size_t(x)] & 0xFFFFFFu,
                            without[size_t(y) * kW + size_t(x)] & 0xFFFFFFu) > 24;
        }
    };
    // The log opened over the welcome and the conversations named.
    std::shared_ptr<ConversationController> OpenLogWith(const std::vector<const char*>& heard) {
        QLNGameplay* gp = OpenInPlay();
        if (!gp) return nullptr;
        auto conversation = gp->GetConversationController();
        for (const char* name : heard) conversation->AddToLog(name);
        MoveTo(512, 100);
        ClickAt(70, 624);
        if (!RunUntil([&] { return conversation->GetState() == ConversationController::kLogOpen; }, 200)) {
            ADD_FAILURE() << "the log did not open";
            return nullptr;
        }
        MoveTo(512, 100, 20);
        return conversation;
    }
    PortraitPixels Portraits(ConversationController& conversation) {
        PortraitPixels p;
        p.with = Screen();
        for (const auto& c : conversation.GetLog())
            for (size_t i = 0; i < c->GetLineCount(); ++i) c->GetDialog(i)->showAvatar = false;
        p.without = Screen();
        for (const auto& c : conversation.GetLog())
            for (size_t i = 0; i < c->GetLineCount(); ++i) c->GetDialog(i)->showAvatar = true;
        return p;
    }
    // Each row of the log on the screen, top to bottom as laid out.
    static std::vector<std::pair<int, int>> Rows(const ConversationController& conversation) {
        std::vector<std::pair<int, int>> out;
        const float rowsY = conversation.GetFrameY() + conversation.GetContentOffset();
        for (const auto& c : conversation.GetLog()) {
            const int bottom = int(rowsY + c->GetPosition().y);
            out.emplace_back(bottom - int(c->GetHeight()), bottom);
        }
        return out;
    }
};

// Each portrait of the open log stands whole beside its line, inside the
// log, with room between it and the first letters of its text.
TEST_F(ConversationLogLayoutGl, APortraitKeepsAMarginFromItsText) {
    auto conversation = OpenLogWith({"ysolde_call_1", "ysolde_whole_1"});
    ASSERT_TRUE(conversation);
    const TRect clip = conversation->GetClipRect();
    const int top = int(conversation->GetFrameY());
    const PortraitPixels p = Portraits(*conversation);
    Shot(p.with, "log portraits and texts");
    const auto rows = Rows(*conversation);
    int portraits = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& c = *conversation->GetLog()[r];
        int lineBottom = rows[r].second;
        for (size_t i = c.GetLineCount(); i-- > 0;) {
            const int lineTop = lineBottom - int(c.GetDialog(i)->GetHeight());
            SCOPED_TRACE(c.GetName().CStr() + std::string(" line ") + std::to_string(i));
            if (lineTop >= top) {
                // A portrait is the first run of its pixels from the log's
                // left on each pixel row; the text, the first of its ink.
                int left = kW, right = -1, ink = kW;
                for (int y = lineTop; y < lineBottom; ++y) {
                    int x = clip.left - 10;
                    while (x < clip.right && !p.At(x, y)) ++x;
                    if (x < clip.right) {
                        left = std::min(left, x);
                        while (x < clip.right && p.At(x, y)) ++x;
                        right = std::max(right, x - 1);
                    }
                    for (int t = clip.left; t < clip.right; ++t)
                        if (Distance(At(p.without, t, y), 0xFFF0D6u) <= 48) {
                            ink = std::min(ink, t);
                            break;
                        }
                }
                ASSERT_LT(ink, kW) << "no text in the line";
                if (right >= 0) {
                    ++portraits;
                    EXPECT_GE(left, clip.left) << "the portrait begins outside the log";
                    EXPECT_GE(ink - right - 1, 4)
                        << "the text (from x " << ink << ") comes within " << ink - right - 1
                        << " pixels of its portrait (to x " << right << ")";
                }
            }
            lineBottom = lineTop;
        }
    }
    EXPECT_GE(portraits, 3) << "too few portraits in view to tell";
}

// The top row of the open log is seen whole when the log holds no more
// than it shows; when it holds more, the rows pass under the frame's top
// and a row partly scrolled out is cut there: nothing of it above the
// frame, and no portrait reaches out of its own row (no sliver of the row
// before shows under the frame's edge).
TEST_F(ConversationLogLayoutGl, TheTopRowIsWholeOrCutCleanlyByTheFrame) {
    const struct {
        const char* what;
        std::vector<const char*> heard;
        bool fits;
    } cases[] = {
        {"a log that fits", {"loc01_plinth_empty"}, true},
        {"more than the log shows",
         {"ysolde_call_1", "ysolde_whole_1", "ysolde_gift_1", "brannoc_farewell_1", "loc01_plinth_empty"},
         false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto conversation = OpenLogWith(k.heard);
        ASSERT_TRUE(conversation);
        const TRect clip = conversation->GetClipRect();
        const int top = int(conversation->GetFrameY());
        const PortraitPixels p = Portraits(*conversation);
        Shot(p.with, (std::string("log top, ") + k.what).c_str());
        const auto rows = Rows(*conversation);
        ASSERT_FALSE(rows.empty());
        size_t first = 0;
        while (first < rows.size() && rows[first].second <= top) ++first;
        ASSERT_LT(first, rows.size());
        if (k.fits) {
            ASSERT_EQ(first, 0u);
            // Down the row's left margin, where it draws only its colour, the
            // same colour from its first pixel row to its last.
            const int x = clip.left + 3;
            const uint32_t colour = At(p.with, x, (rows[0].first + rows[0].second) / 2);
            for (int y = rows[0].first; y < rows[0].second; ++y)
                ASSERT_LE(Distance(At(p.with, x, y), colour), 12) << "the top row is not seen at y " << y;
        } else {
            EXPECT_LT(rows[first].first, top) << "no row is partly scrolled out: nothing to tell";
        }
        // No portrait pixel above the frame's top, nor outside its own row.
        for (int y = std::max(top - 12, 0); y < clip.bottom; ++y)
            for (int x = clip.left - 10; x < clip.right; ++x) {
                if (!p.At(x, y)) continue;
                ASSERT_GE(y, top) << "a portrait drawn above the frame at " << x << "," << y;
                const bool inRow = std::any_of(rows.begin(), rows.end(),
                                               [&](const auto& r) { return y >= r.first && y < r.second; });
                ASSERT_TRUE(inRow) << "a portrait drawn outside its row at " << x << "," << y;
            }
        Exec("PopModal('location')");
        Frame();
    }
}

// While the log holds more than it shows, a slider stands at the right of
// its rows (scripts/play/playwindow.lua: its column's centre 536 pixels
// right of the frame's left, 232): arrows at its top and foot and a knob
// between them. A press on an arrow scrolls the log a conversation, the
// knob dragged to the top shows the first; a log that fits shows none.
TEST_F(ConversationLogLayoutGl, TheSliderScrollsALogThatHoldsMoreThanItShows) {
    const int x = 232 + 536;
    // The night-blue of the arrows' faces in the box of the up arrow.
    auto blue = [&](const std::vector<uint32_t>& px, int top) {
        int n = 0;
        for (int y = top + 3; y < top + 21; ++y)
            for (int dx = -10; dx <= 10; ++dx) {
                const uint32_t c = At(px, x + dx, y);
                const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
                n += b > r + 20 && b > g + 20;
            }
        return n;
    };
    {
        SCOPED_TRACE("a log that fits");
        auto conversation = OpenLogWith({"loc01_plinth_empty"});
        ASSERT_TRUE(conversation);
        const std::vector<uint32_t> shown = Screen();
        Shot(shown, "log slider, a log that fits");
        EXPECT_LT(blue(shown, int(conversation->GetFrameY())), 10) << "a slider is drawn";
        Exec("PopModal('location')");
        Frame();
    }
    SCOPED_TRACE("more than the log shows");
    auto conversation = OpenLogWith(
        {"ysolde_call_1", "ysolde_whole_1", "ysolde_gift_1", "brannoc_farewell_1", "loc01_plinth_empty"});
    ASSERT_TRUE(conversation);
    const int top = int(conversation->GetFrameY());
    const std::vector<uint32_t> shown = Screen();
    Shot(shown, "log slider, more than the log shows");
    EXPECT_GT(blue(shown, top), 150) << "no up arrow is drawn";
    const int knobY = top + int(conversation->GetKnobY());
    int gold = 0;
    for (int y = knobY - 12; y < knobY + 12; ++y)
        for (int dx = -6; dx <= 6; ++dx) {
            const uint32_t c = At(shown, x + dx, y);
            gold += int(c >> 16) > 140 && int(c >> 16) > int(c & 0xFF) + 60;
        }
    EXPECT_GT(gold, 150) << "no gold knob about " << x << "," << knobY;
    const size_t atEnd = conversation->GetFirstVisible();
    ASSERT_GT(atEnd, 0u);
    // The up arrow: one conversation further up; the log stays open.
    MoveTo(x, top + 12);
    ClickAt(x, top + 12);
    ASSERT_TRUE(RunUntil([&] { return conversation->GetState() == ConversationController::kLogOpen; }, 200));
    Frame();
    EXPECT_FALSE(conversation->IsLogHidden()) << "the press closed the log";
    EXPECT_EQ(conversation->GetFirstVisible(), atEnd - 1);
    // The knob dragged to the top of its travel: the first conversation.
    const int from = top + int(conversation->GetKnobY());
    Send(kEventMouseMove, x, from);
    Frame();
    Send(kEventMouseDown, x, from);
    Frame();
    for (int y = from; y >= top; y -= 10) {
        Send(kEventMouseMove, x, y);
        Frame();
    }
    Send(kEventMouseUp, x, top);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(conversation->IsLogHidden()) << "the drag closed the log";
    EXPECT_EQ(conversation->GetFirstVisible(), 0u);
    const std::vector<uint32_t> dragged = Screen();
    Shot(dragged, "log slider, dragged to the top");
    EXPECT_LT(top + int(conversation->GetKnobY()), knobY) << "the knob did not rise";
}

}  // namespace
}  // namespace velmora::test
