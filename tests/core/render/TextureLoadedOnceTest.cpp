// A picture is loaded once: a use that found it not loaded yet asks for its
// load, and the loader may finish it before the request arrives. Loaded
// again, its device texture would be made anew on the loader thread while
// the device may still draw the old one.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/render/TAnimatedTexture.h"
#include "tests/core/foundation/support/FakeAssets.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/support/AwaitState.h"

namespace VO50::test {
namespace {

uint32_t Teal(uint32_t, uint32_t) {
    return 0xFF20A0A0u;
}

// A picture that counts its loads.
class CountedPicture : public TSurfaceTexture {
public:
    void OnLoaded() override { ++loads; }
    std::atomic<int> loads{0};
};

class TextureLoadedOnce : public ::testing::Test {
protected:
    void SetUp() override {
        world.UseNullDevice();
        world.manager.Update();  // the loader thread
        loader = TLoader::Instance();
        ASSERT_NE(loader, nullptr);
        TAnimatedTexture::RegisterLoaders();
    }
    // Made, cached and queued as TSurfaceTexture::Get makes a picture, while
    // the loader waits: the use below finds it not loaded.
    std::shared_ptr<CountedPicture> Queue(const char* name) {
        auto picture = std::make_shared<CountedPicture>();
        world.manager.AddAsset(name, picture, false);
        picture->GetData()->name = name;
        picture->GetData()->SetFlag(kTexAlphaFromImage, true);
        loader->Pause();
        picture->QueueLoad(false);
        return picture;
    }
    // Between the use's test and its request the loader finishes the
    // picture. Bounded: a load that never comes fails the case.
    void FinishBeforeTheRequest(const std::shared_ptr<CountedPicture>& picture) {
        world.manager.SetBeforeNextRequest([this, picture] {
            ++requests;
            loader->Resume();
            AwaitState([&] { return picture->GetState() != TAsset::kNotLoaded; });
            EXPECT_EQ(picture->GetState(), TAsset::kLoaded);
        });
    }
    // Everything queued so far has been through the loader.
    void Drain() {
        auto last = std::make_shared<CountedPicture>();
        last->GetData()->name = "art/last.png";
        last->QueueLoad(false);
        AwaitState([&] { return last->GetState() != TAsset::kNotLoaded; });
        ASSERT_NE(last->GetState(), TAsset::kNotLoaded);
    }

    TextureWorldWith<TestRenderServices, HookedAssetManager> world;
    TLoader* loader = nullptr;
    int requests = 0;
};

// Each way a use asks for a picture it found not loaded: its own getters,
// the renderer binding it, an animation asking for its picture.
TEST_F(TextureLoadedOnce, APictureLoadedBetweenAUsesTestAndItsRequestIsNotLoadedAgain) {
    world.AddPng("art/last.png", 2, 2, Teal);
    struct Way {
        const char* name;
        std::function<void(CountedPicture&)> use;
    };
    std::shared_ptr<TAnimatedTexture> animation;
    std::vector<std::weak_ptr<TSurfaceTexture>> held;
    const Way ways[] = {
        {"art/own.png", [](CountedPicture& p) { EXPECT_NE(p.GetDeviceTexture(), nullptr); }},
        {"art/bound.png",
         [&](CountedPicture& p) {
             world.renderer->GetData()->BindTexture(std::static_pointer_cast<TTexture>(p.shared_from_this()));
             world.renderer->GetData()->BindTexture(nullptr);
         }},
        {"anims/asked.png",
         [&](CountedPicture& p) {
             // The animation reads its description under a hold and finds
             // its picture queued already; asked for, it requests the load.
             TSurfaceTexture::SetLoadHold(&held);
             animation = TAnimatedTexture::Get("anims/asked", false);
             TSurfaceTexture::SetLoadHold(nullptr);
             ASSERT_TRUE(animation);
             ASSERT_EQ(TSurfaceTexture::GetSurfaceTexture(animation->GetImage()).get(), &p);
             animation->RequestImage();
         }},
    };
    world.AddAnimation("asked", Teal);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        world.AddPng(way.name, 6, 5, Teal);
        const std::shared_ptr<CountedPicture> picture = Queue(way.name);
        ASSERT_EQ(picture->GetState(), TAsset::kNotLoaded);
        FinishBeforeTheRequest(picture);
        requests = 0;
        way.use(*picture);
        EXPECT_EQ(requests, 1);
        Drain();
        EXPECT_EQ(picture->GetState(), TAsset::kLoaded);
        EXPECT_EQ(picture->loads.load(), 1);
        EXPECT_EQ(picture->GetWidth(), 6u);
    }
}

}  // namespace
}  // namespace VO50::test
