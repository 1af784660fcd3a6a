/*
 * Builds atlases with no name and no content, and checks that the asset manager finds one under
 * its address while it lives and that processing an empty one succeeds without pages.
 */
#include <gtest/gtest.h>

#include "core/foundation/TAssetManager.h"
#include "core/render/TTextureAtlas.h"

namespace VO50 {
namespace {

TEST(TTextureAtlasTest, AnUnnamedAtlasIsCachedUnderItsAddressForItsLife) {
    TAssetManager manager;
    str name;
    {
        auto atlas = TTextureAtlas::Create(str());
        name = str::Format("atlas:%x", unsigned(reinterpret_cast<uintptr_t>(atlas.get())));
        EXPECT_EQ(manager.FindAsset(name), atlas);
        EXPECT_STREQ(atlas->GetClassName(), "TTextureAtlas");
        EXPECT_TRUE(atlas->IsClass(TAsset::TypeId()));
        EXPECT_EQ(atlas->GetProgress(), 0.0f);
    }
    // Leaving the block drops the test's only reference, so the manager must not keep the atlas
    // alive.
    EXPECT_FALSE(manager.FindAsset(name));
}

TEST(TTextureAtlasTest, AnEmptyBuildCompletes) {
    auto atlas = std::make_shared<TTextureAtlas>();
    EXPECT_TRUE(atlas->Process());
    EXPECT_TRUE(atlas->GetData().GetPages().empty());
}

}  // namespace
}  // namespace VO50
