// The floating lines of a place's opening conversation, read as a player
// reads them over the play screen: once a line stands fully shown, its
// text stands out from what is drawn round it by a contrast of 4.5:1 at
// least, on every stretch of the line; a darker band lies under the line
// while the conversation lasts, and nothing of it is left once the last
// line has gone. Both places: the second opens over a light tower and sky,
// the first in a dark grotto.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/adventure/ConversationController.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ConversationText.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"
#include "tests/game/play/ScreenCheck.h"

namespace velmora::test {
namespace {

// The mean grey level (0..255) of the screen's pixels in the rectangle.
double MeanLevel(const std::vector<uint32_t>& px, const VO50::TRect& r) {
    double sum = 0.0;
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(768, r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(1024, r.right); ++x) {
            const uint32_t p = px[size_t(y) * 1024 + size_t(x)];
            sum += (Channel(p, 16) + Channel(p, 8) + Channel(p, 0)) / 3.0;
            ++n;
        }
    return n ? sum / n : 0.0;
}

// The width of the stretches of a line measured apart, in pixels.
constexpr int kStretch = 16;

template <class Walk>
class FloatingLines : public ScreenChecks<Explorer<Walk>> {
protected:
    void Reopen() override {}

    // The opening conversation played out; each line measured once it
    // stands fully shown on the settled screen. Returns the lines read.
    int ReadTheOpening(const std::string& place) {
        const std::shared_ptr<zvlib::ConversationController> controller =
            this->gp->GetConversationController();
        zvlib::ConversationText& floating = controller->GetFloatingText();
        std::string lastText;
        int read = 0;
        // Beside the last line read: where the band was looked at, and the
        // scene there without the band.
        VO50::TRect patch;
        double bare = 0.0;
        for (int frame = 0; frame < 4000; ++frame) {
            this->Frame();
            if (controller->GetState() != zvlib::ConversationController::kFloating) {
                if (read > 0) break;
                continue;
            }
            const std::shared_ptr<zvlib::ConversationDialog> line = floating.line;
            if (!line || !line->running || !this->Settled() || floating.textTransform->GetAlpha() < 0.999f)
                continue;
            const std::string text = line->GetText().CStr();
            if (text.empty() || text == lastText) continue;
            lastText = text;
            ++read;
            SCOPED_TRACE(place + ", the line \"" + text + "\"");
            // The screen without the band and the line, then with them: the
            // texts drawn only now are the line's.
            const float bandAlpha = floating.imageTransform->GetAlpha();
            floating.imageTransform->SetAlpha(0.0f);
            floating.textTransform->SetAlpha(0.0f);
            const std::vector<uint32_t> without = this->DrawRecorded();
            const std::vector<DrawnText> before = this->recorder.drawn;
            floating.imageTransform->SetAlpha(bandAlpha);
            floating.textTransform->SetAlpha(1.0f);
            const std::vector<uint32_t> with = this->DrawRecorded();
            this->Keep(with, place + " line " + std::to_string(read));
            const std::vector<const DrawnText*> texts = this->FreshTexts(before);
            VO50::TRect box;
            const double whole = this->TextContrast(texts, with, &box);
            if (std::isnan(whole)) {
                ADD_FAILURE() << place << ": the line \"" << text << "\" draws no text";
                continue;
            }
            // Stretch by stretch, two letters wide: a word over a pale
            // pillar is as unreadable as a whole line over the sky.
            double worst = whole;
            int worstAt = box.left;
            for (int from = box.left; from < box.right; from += kStretch) {
                const double c = this->TextContrast(texts, with, nullptr, from, from + kStretch);
                if (!std::isnan(c) && c < worst) worst = c, worstAt = from;
            }
            if (worst < 4.5)
                ADD_FAILURE() << place << ": the line \"" << text << "\", drawn over " << RectText(box)
                              << ", stands out from the screen round its columns " << worstAt << ".."
                              << worstAt + kStretch << " by a contrast of " << worst
                              << ":1 only (4.5:1 at least)";
            // Beside the speaker's portrait, on the line's rows: the band.
            const int middle = (box.top + box.bottom) / 2;
            patch = VO50::TRect(box.left - 120, middle - 4, box.left - 90, middle + 4);
            bare = MeanLevel(without, patch);
            const double banded = MeanLevel(with, patch);
            if (bare > 40.0 && banded > 0.75 * bare)
                ADD_FAILURE() << place << ": beside the line \"" << text << "\", " << RectText(patch)
                              << " keeps its grey level " << bare << " (now " << banded
                              << "): no band lies under the line";
        }
        EXPECT_EQ(controller->GetState(), zvlib::ConversationController::kIdle) << place;
        // The conversation is over: the band has gone with its last line.
        this->Frames(2);
        if (read > 0) {
            const double after = MeanLevel(this->Screen(), patch);
            EXPECT_NEAR(after, bare, 3.0) << place << ": after the last line " << RectText(patch)
                                          << " is not back to the scene's grey level";
        }
        return read;
    }
};

class SecondPlaceLinesGlTest : public FloatingLines<Location02Walk> {};

TEST_F(SecondPlaceLinesGlTest, TheOpeningLinesStandOutFromTheLightTower) {
    BeginExploring(1);
    ASSERT_NE(OpenSecondLocation(), nullptr);
    EXPECT_EQ(ReadTheOpening("location02"), 3);
}

class FirstPlaceLinesGlTest : public FloatingLines<Location01Walk> {};

TEST_F(FirstPlaceLinesGlTest, TheWelcomeStandsOutFromTheGrotto) {
    BeginExploring(1);
    ASSERT_NE(OpenFirstLocation(), nullptr);
    EXPECT_EQ(ReadTheOpening("location01"), 3);
}

}  // namespace
}  // namespace velmora::test
