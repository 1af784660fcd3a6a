// The elder's welcome floating over the grotto of the first place, as the
// program shows it (scripts/play/playwindow.lua over the location's script,
// every file from assets/, on the offscreen GL device): his portrait beside
// the line, apart from its text and level with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/play/QLNGameplay.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ConversationText.h"
#include "core/render/TSprite.h"
#include "tests/game/play/GameAssets.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::ConversationController;

class FloatingLinePortraitGl : public FirstPlaceGl {};

// The portrait ends a few pixels before the first letters of its line, and
// stands centred on the line's rows, inside them.
TEST_F(FloatingLinePortraitGl, TheWelcomesPortraitStandsApartFromItsTextAndLevelWithIt) {
    QLNGameplay* gp = OpenInPlay();
    ASSERT_NE(gp, nullptr);
    auto conversation = gp->GetConversationController();
    MoveTo(512, 100);
    ASSERT_TRUE(conversation->ShowConversation("brannoc_welcome_1"));
    zvlib::ConversationText& floating = conversation->GetFloatingText();
    ASSERT_TRUE(RunUntil(
        [&] { return floating.line && floating.line->running && floating.textTransform->GetAlpha() == 1.0f; },
        200));
    const std::shared_ptr<zvlib::ConversationDialog> line = floating.line;
    ASSERT_TRUE(line->avatar && line->avatar->GetTexture()) << "the elder has no portrait";
    // The screen; then with the portrait drawn clear (it keeps its room);
    // then without the text as well.
    const std::vector<uint32_t> with = Screen();
    line->avatar->spec.alpha = 0.0f;
    const std::vector<uint32_t> bare = Screen();
    floating.textTransform->SetAlpha(0.0f);
    const std::vector<uint32_t> none = Screen();
    floating.textTransform->SetAlpha(1.0f);
    line->avatar->spec.alpha = 1.0f;
    if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
        zvlib::test::WriteScreenPng(with, kW, kH, std::string(folder) + "/welcome line.png");

    // The line's rows: it stands on the band's place, lifted by its text's.
    const int bottom = int(floating.imageTransform->GetY() + floating.textTransform->GetY());
    const int top = bottom - int(line->GetHeight());
    int pLeft = kW, pRight = -1, pTop = kH, pBottom = -1, ink = kW;
    for (int y = std::max(top - 12, 0); y < std::min(bottom + 12, kH); ++y)
        for (int x = 0; x < kW; ++x) {
            if (Distance(At(with, x, y), At(bare, x, y)) > 4) {
                pLeft = std::min(pLeft, x), pRight = std::max(pRight, x);
                pTop = std::min(pTop, y), pBottom = std::max(pBottom, y);
            }
            if (Distance(At(bare, x, y), At(none, x, y)) > 24) ink = std::min(ink, x);
        }
    ASSERT_GE(pRight, 0) << "no portrait drawn";
    ASSERT_LT(ink, kW) << "no text drawn";
    EXPECT_GE(ink - pRight - 1, 4) << "the text (from x " << ink << ") comes within " << ink - pRight - 1
                                   << " pixels of its portrait (x " << pLeft << " to " << pRight << ")";
    EXPECT_GE(pTop, top) << "the portrait stands above the line";
    EXPECT_LT(pBottom, bottom) << "the portrait hangs below the line";
    EXPECT_LE(std::abs((pTop - top) - (bottom - 1 - pBottom)), 1)
        << "the portrait (rows " << pTop << " to " << pBottom << ") is not centred on the line's (" << top
        << " to " << bottom - 1 << ")";
}

}  // namespace
}  // namespace velmora::test
