// An atlas group in a list script builds one real texture atlas on the
// background loader; its images are then found as atlas rectangles and draw
// on the GL device.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "ImageTestSupport.h"
#include "core/foundation/Settings.h"
#include "core/render/TTextureAtlas.h"
#include "core/script/assets/ScriptAssetLoaders.h"
#include "core/script/assets/TAssetLoader.h"

namespace VO50::test {
namespace {

uint32_t Red(uint32_t, uint32_t) {
    return 0xFFFF0000u;
}
uint32_t Green(uint32_t, uint32_t) {
    return 0xFF00FF00u;
}
uint32_t Blue(uint32_t, uint32_t) {
    return 0xFF0000FFu;
}

class AtlasListGl : public ImageWorld {
protected:
    void SetUp() override {
        MakeWorld(true);
        RegisterScriptAssetLoaders();
        SetSetting("assetloaderdelay", "1");
        world.AddPng("ui/a.png", 8, 8, Red, false);
        world.AddPng("ui/b.png", 8, 8, Green, false);
        world.AddPng("bg/c.png", 8, 8, Blue, false);
    }
    void TearDown() override {
        SetSetting("assetloaderdelay", "25");
        ImageWorld::TearDown();
    }

    // Polls as a loading screen does, the finished loads handed back each
    // time; false when the loader never gets there.
    bool WaitForLoader(TAssetLoader& loader) {
        for (int i = 0; i < 20000; ++i) {
            world.manager.Update();
            if (loader.Progress() == 1.0f) return true;
        }
        return false;
    }
};

TEST_F(AtlasListGl, AnAtlasGroupMakesOneAtlasWhoseImagesDraw) {
    const std::string path = world.files.Folder() + "/level.lua";
    std::ofstream(path) << "level = { AsAtlas{ name = 'uiatlas', 'ui/' }, 'bg/' }\n";

    TAssetLoader loader;
    ASSERT_TRUE(loader.RunScript(str(("::" + path).c_str()), "level"));
    loader.Start();
    ASSERT_TRUE(WaitForLoader(loader));

    // One atlas under the group's name, holding both images on one page.
    std::shared_ptr<TAsset> asset = world.manager.FindAsset("uiatlas");
    ASSERT_TRUE(asset);
    ASSERT_TRUE(asset->IsClass(TTextureAtlas::TypeId()));
    auto* atlas = static_cast<TTextureAtlas*>(asset.get());
    EXPECT_EQ(atlas->GetProgress(), 1.0f);
    EXPECT_EQ(atlas->GetData().GetRectangles().size(), 2u);
    const std::shared_ptr<TTexture> a = TTexture::Find("ui/a.png");
    const std::shared_ptr<TTexture> b = TTexture::Find("ui/b.png");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->GetAtlasPage());
    EXPECT_EQ(a->GetAtlasPage(), b->GetAtlasPage());
    // The image outside the group loads on its own.
    const std::shared_ptr<TTexture> c = TTexture::Find("bg/c.png");
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->GetAtlasPage());

    // Starting again counts the atlas once: the loader stays complete.
    loader.Start();
    EXPECT_EQ(loader.Progress(), 1.0f);

    Make<TImage>("{image='ui/a.png', x=4, y=4}");
    Make<TImage>("{image='ui/b.png', x=20, y=4}");
    Make<TImage>("{image='bg/c.png', x=36, y=4}");
    ASSERT_TRUE(manager->Draw());
    const std::vector<uint32_t> px = Screen();
    ASSERT_EQ(px.size(), size_t(kScreenW * kScreenH));
    struct Probe {
        int x, y;
        uint32_t color;
    };
    const Probe probes[] = {
        {5, 5, 0xFF0000u},  {10, 10, 0xFF0000u}, {21, 5, 0x00FF00u}, {26, 10, 0x00FF00u},
        {37, 5, 0x0000FFu}, {42, 10, 0x0000FFu}, {2, 2, 0u},         {14, 8, 0u},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(px[size_t(p.y) * kScreenW + p.x], p.color, 2))
            << p.x << "," << p.y << " is " << std::hex << px[size_t(p.y) * kScreenW + p.x];
}

}  // namespace
}  // namespace VO50::test
