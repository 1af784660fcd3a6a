// The HUD's progress bar in the first place, as the program draws it
// (scripts/play/playwindow.lua and scripts/play/hud.lua over the location's
// script, every file from assets/, on the offscreen GL device): a gauge of
// the items found of all the place's items, its whole length seen as a
// faint track that the found part fills.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play/QLNGameplay.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/widgets/ToolTip.h"
#include "tests/game/play/GameAssets.h"

namespace velmora::test {
namespace {

using namespace VO50;

// The bar (scripts/play/hud.lua): 260 x 8 from (362, 755), its gold 6 rows
// high; its middle row, short of its rounded ends.
constexpr int kBarY = 759, kBarLeft = 366, kBarRight = 618, kBarMiddle = 362 + 130;

enum class Look { kBand, kTrack, kFill };

// What a pixel of the bar's middle row shows, by its red: the gold of the
// found part, the faint track, or the band's night blue around them.
Look LookOf(uint32_t p) {
    const int red = Channel(p, 16);
    return red >= 150 ? Look::kFill : red >= 36 ? Look::kTrack : Look::kBand;
}

const char* Name(Look l) {
    return l == Look::kFill ? "filled" : l == Look::kTrack ? "track" : "bare band";
}

class HudProgressBarGl : public FirstPlaceGl {};

// Before any item is found the whole bar is a faint track; one of the two
// halves of the spire fills its left half; both fill it all, and it says
// what it counts when the pointer rests on it.
TEST_F(HudProgressBarGl, TheTrackIsSeenWholeAndTheItemsFoundFillIt) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    zvlib::GameplayHud* hud = gp->GetHud();
    ASSERT_NE(hud, nullptr);
    ASSERT_EQ(hud->GetProgressTotal(), 2) << "the first place has the spire's two halves";
    ASSERT_EQ(hud->GetProgressCount(), 0);
    MoveTo(512, 100);
    const struct {
        int found;
        int filledTo;  // the columns left of it filled, from it on the track
    } cases[] = {{0, kBarLeft}, {1, kBarMiddle}, {2, kBarRight}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.found) + " of 2 found");
        hud->SetProgress(k.found);
        for (int i = 0; i < 60; ++i) Frame();  // the fill grows in 600 ms
        const std::vector<uint32_t> px = Screen();
        for (int x = kBarLeft; x < kBarRight; ++x) {
            // A few columns round the fill's end may be either.
            if (x >= k.filledTo - 3 && x < k.filledTo + 3) continue;
            const Look want = x < k.filledTo ? Look::kFill : Look::kTrack;
            ASSERT_STREQ(Name(LookOf(At(px, x, kBarY))), Name(want))
                << "at x " << x << " (" << std::hex << At(px, x, kBarY) << std::dec << ")";
        }
        // Above and below the track, the band.
        for (int x = kBarLeft; x < kBarRight; x += 16) {
            EXPECT_STREQ(Name(LookOf(At(px, x, 750))), Name(Look::kBand)) << "at x " << x;
            EXPECT_STREQ(Name(LookOf(At(px, x, 766))), Name(Look::kBand)) << "at x " << x;
        }
    }
    // Full while the spire is still to be set: the bar names what it counts.
    MoveTo(kBarMiddle, kBarY, 60);
    const zvlib::ToolTip* tip = gp->GetBasicToolTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_NE(tip->state, zvlib::ToolTip::kHidden);
    EXPECT_EQ(std::string(tip->currentText.CStr()), "Items found in this place");
}

}  // namespace
}  // namespace velmora::test
