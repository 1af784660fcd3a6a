// The texture tracker's model of video memory.
#include <gtest/gtest.h>

#include "core/foundation/Settings.h"
#include "core/render/TTextureTracker.h"
#include "tests/core/render/support/RendererTestSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

constexpr int64_t kMB = 1048576;

class TextureTracker : public ::testing::Test {
protected:
    void Budget(int64_t bytes) {
        SetSetting("virtualvram", std::to_string(bytes).c_str());
        tracker.FrameStart();
    }
    // n textures of 1024 x 1024 pixels: 4 MB each.
    std::vector<std::shared_ptr<TTexture>> Textures(int n) {
        std::vector<std::shared_ptr<TTexture>> out;
        for (int i = 0; i < n; ++i) out.push_back(std::make_shared<SizedTexture>(1024, 1024));
        return out;
    }

    TestRenderServices platform;
    TTextureTracker tracker;
};

TEST_F(TextureTracker, BudgetZeroCountsEveryUseAndKeepsNothing) {
    Budget(0);
    auto t = Textures(1)[0];
    tracker.NoteUse(t);
    tracker.NoteUse(t);
    EXPECT_EQ(tracker.ThrashBytes(), 8 * kMB);
    EXPECT_EQ(tracker.GetEntryCount(), 0);
    EXPECT_EQ(tracker.GetResidentBytes(), 0);
}

TEST_F(TextureTracker, ATextureLargerThanTheBudgetPushesOutEveryOneAndItself) {
    Budget(12 * kMB);
    auto t = Textures(2);
    tracker.NoteUse(t[0]);
    tracker.NoteUse(t[1]);
    auto big = std::make_shared<SizedTexture>(2048, 2048);  // 16 MB
    tracker.NoteUse(big);
    EXPECT_EQ(tracker.ThrashBytes(), 24 * kMB);
    EXPECT_EQ(tracker.GetEntryCount(), 0);
    EXPECT_EQ(tracker.GetResidentBytes(), 0);
    EXPECT_FALSE(tracker.IsResident(t[0]));
    EXPECT_FALSE(tracker.IsResident(big));
    // The small ones come back as new.
    tracker.NoteUse(t[0]);
    EXPECT_EQ(tracker.ThrashBytes(), 28 * kMB);
    EXPECT_TRUE(tracker.IsResident(t[0]));
}

TEST_F(TextureTracker, ATextureUsedTwiceInAFrameCountsOnce) {
    Budget(52 * kMB);
    auto t = Textures(1)[0];
    tracker.NoteUse(t);
    tracker.NoteUse(t);
    EXPECT_EQ(tracker.ThrashBytes(), 4 * kMB);
    tracker.FrameStart();
    tracker.NoteUse(t);
    EXPECT_EQ(tracker.ThrashBytes(), 0);  // still resident next frame
}

TEST_F(TextureTracker, SixtyMegabytesInFiftyTwoEvictTheOldestFirst) {
    Budget(52 * kMB);
    auto t = Textures(15);
    for (auto& x : t) tracker.NoteUse(x);
    EXPECT_EQ(tracker.ThrashBytes(), 60 * kMB);
    EXPECT_EQ(tracker.GetResidentBytes(), 52 * kMB);
    EXPECT_FALSE(tracker.IsResident(t[0]));
    EXPECT_FALSE(tracker.IsResident(t[1]));
    for (int i = 2; i < 15; ++i) EXPECT_TRUE(tracker.IsResident(t[i])) << i;

    // Thrash: the evicted ones come back next frame and push out the next oldest.
    tracker.FrameStart();
    tracker.NoteUse(t[0]);
    EXPECT_EQ(tracker.ThrashBytes(), 4 * kMB);
    EXPECT_FALSE(tracker.IsResident(t[2]));
    EXPECT_TRUE(tracker.IsResident(t[3]));
}

TEST_F(TextureTracker, ARecentUseProtectsATextureFromEviction) {
    Budget(12 * kMB);
    auto t = Textures(4);
    tracker.NoteUse(t[0]);
    tracker.NoteUse(t[1]);
    tracker.NoteUse(t[2]);
    tracker.NoteUse(t[0]);  // now the most recent
    tracker.NoteUse(t[3]);
    EXPECT_TRUE(tracker.IsResident(t[0]));
    EXPECT_FALSE(tracker.IsResident(t[1]));
    EXPECT_TRUE(tracker.IsResident(t[2]));
}

TEST_F(TextureTracker, AChangedBudgetResetsAtTheNextFrameStart) {
    Budget(52 * kMB);
    auto t = Textures(2);
    tracker.NoteUse(t[0]);
    tracker.NoteUse(t[1]);
    tracker.FrameStart();  // same budget: kept
    EXPECT_EQ(tracker.GetEntryCount(), 2);
    SetSetting("virtualvram", std::to_string(60 * kMB).c_str());
    EXPECT_EQ(tracker.GetEntryCount(), 2);
    tracker.FrameStart();
    EXPECT_EQ(tracker.GetEntryCount(), 0);
    EXPECT_EQ(tracker.GetResidentBytes(), 0);
    EXPECT_EQ(tracker.GetBudget(), 60 * kMB);
}

TEST_F(TextureTracker, AtlasRectanglesCountAsTheirPageAndBareTexturesAsNothing) {
    Budget(52 * kMB);
    auto page = std::make_shared<SizedTexture>(512, 512);
    tracker.NoteUse(std::make_shared<AtlasRect>(page, 0, 0, 0.5f, 0.5f));
    tracker.NoteUse(std::make_shared<AtlasRect>(page, 0.5f, 0, 0.5f, 0.5f));
    tracker.NoteUse(page);
    EXPECT_EQ(tracker.ThrashBytes(), 512 * 512 * 4);
    // Textures without device pixels share one entry of 0 bytes.
    tracker.NoteUse(std::make_shared<SizedTexture>(64, 64, false));
    tracker.NoteUse(TNullTexture::Get());
    EXPECT_EQ(tracker.GetEntryCount(), 2);
    EXPECT_EQ(tracker.ThrashBytes(), 512 * 512 * 4);
}

}  // namespace

namespace {

// A freed texture's entry stays until it is evicted; a texture made later,
// even at the freed one's address, is a texture of its own.
TEST_F(TextureTracker, ATextureMadeWhereAFreedOneWasIsNewToTheModel) {
    Budget(12 * kMB);
    auto first = Textures(1)[0];
    tracker.NoteUse(first);
    const TTexture* address = first.get();
    first.reset();
    // The allocator usually hands the same block out again; try a few.
    std::vector<std::shared_ptr<TTexture>> made;
    std::shared_ptr<TTexture> again;
    for (int i = 0; i < 8 && !again; ++i) {
        made.push_back(std::make_shared<SizedTexture>(1024, 1024));
        if (made.back().get() == address) again = made.back();
    }
    if (!again) again = made.back();
    EXPECT_FALSE(tracker.IsResident(again));
    tracker.NoteUse(again);
    EXPECT_EQ(tracker.ThrashBytes(), 8 * kMB);
    EXPECT_EQ(tracker.GetEntryCount(), 2);
    EXPECT_EQ(tracker.GetResidentBytes(), 8 * kMB);
    EXPECT_TRUE(tracker.IsResident(again));
    // The freed one is evicted first; the new one stays.
    auto more = Textures(2);
    tracker.NoteUse(more[0]);
    tracker.NoteUse(more[1]);
    EXPECT_EQ(tracker.GetEntryCount(), 3);
    EXPECT_TRUE(tracker.IsResident(again));
    tracker.NoteUse(again);
    EXPECT_EQ(tracker.ThrashBytes(), 16 * kMB);
}

}  // namespace
