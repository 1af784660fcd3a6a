// The second location played by clicks alone, as a player who has finished
// the first meets it: the moon key's first pieces, the horns played by the
// puzzle players' clicks and left by their plaque, the air stone and the
// spirit's dialog that gives the air magic. After the horns the player
// leaves for the menu and a new play window carries on from the saved
// state.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

using namespace VO50;

int Channel(uint32_t p, int shift) {
    return int((p >> shift) & 0xFF);
}

// Pixels of the rectangle that pass the test.
template <class Test>
int Count(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (test(px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu)) ++n;
    return n;
}

// The magic dialog's dark panel below the spirit's words.
bool Panel(uint32_t p) {
    const int r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
    return r < 70 && r >= g && g >= b;
}

class Location02WalkGlTest : public Location02Walk {
protected:
    static void Shot(const std::vector<uint32_t>& px, const char* name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }
    // The dialog that gives a magic, on the screen, then taken.
    void SeeAndTakeTheGift(unsigned bit, const char* shot) {
        ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
        const std::vector<uint32_t> px = Screen();
        Shot(px, shot);
        EXPECT_GT(Count(px, 560, 400, 790, 420, Panel), 230 * 20 * 8 / 10) << shot;
        ASSERT_NO_FATAL_FAILURE(TakeTheGift(bit));
    }
};

TEST_F(Location02WalkGlTest, APlayerWalksTheSecondLocationToItsEndWithASaveAndRestoreOnTheWay) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(InScene("whisperingwood"));
    ASSERT_NE(Key(), nullptr);

    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    ASSERT_NO_FATAL_FAILURE(PlayTheHorns());
    EXPECT_FALSE(Active("hornaltar"));
    EXPECT_TRUE(LayerOn("hornsawake"));

    // --- leave for the menu and come back ---
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    ASSERT_NE(OpenSecondLocation(), nullptr);
    zvlib::GameplayInventory* key = Key();
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(InScene("windridge")) << SceneName() << NewLog();
    ASSERT_EQ(key->GetPartsFound().size(), 3u);
    EXPECT_TRUE(key->GetPartsFound()[0]);
    EXPECT_TRUE(key->GetPartsFound()[1]);
    EXPECT_FALSE(key->GetPartsFound()[2]);
    EXPECT_FALSE(Active("hornaltar"));
    EXPECT_TRUE(LayerOn("hornsawake"));

    // The air stone where the horns woke the wind; Ysolde's three lines,
    // then her dialog gives the air magic.
    ASSERT_TRUE(AwaitOn("windridge"));
    ASSERT_TRUE(ClickItem("airstone_1"));
    ASSERT_NO_FATAL_FAILURE(SeeAndTakeTheGift(kAir, "walk2_air"));
    // The new magic leaves every magic uncharged until the board is solved
    // with both colours.
    EXPECT_EQ(Hud()->GetChargedMask(), 0u);
    ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
    EXPECT_EQ(Hud()->GetChargedMask(), kEarth | kAir);
}

}  // namespace
}  // namespace velmora::test
