// Queued pictures decoded ahead on worker threads, and the size a queued
// picture reports from its file's header before it loads.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/foundation/TLoader.h"
#include "core/render/TDecodeAhead.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/support/AwaitState.h"

namespace VO50::test {
namespace {

uint32_t AheadGradient(uint32_t x, uint32_t y) {
    return 0x80000000u | (x * 7 & 0xFF) << 16 | (y * 5 & 0xFF) << 8 | ((x + y) & 0xFF);
}
uint32_t AheadOpaque(uint32_t x, uint32_t y) {
    return 0xFF000000u | (x * 3 & 0xFF) << 16 | (y * 11 & 0xFF) << 8 | 0x40;
}

class DecodeAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.UseNullDevice();
        world.manager.Update();  // the loader thread
        loader = TLoader::Instance();
        ASSERT_NE(loader, nullptr);
    }
    // Bounded: a job that never finishes fails the test instead of hanging it.
    static bool AwaitDecoded(TSurfaceTexture& t) {
        return AwaitState([&] {
            const auto& job = t.GetData()->decodeAhead;
            return !job || job->IsDone();
        });
    }

    TextureWorld world;
    TLoader* loader = nullptr;
};

// Each kind of picture, queued behind a paused loader so that only the
// workers can reach it, loads to the very pixels and alpha that a load of
// its own (an immediate one, decoded in place) gives.
TEST_F(DecodeAheadTest, QueuedPicturesDecodedAheadMatchTheirLoadInPlace) {
    struct Case {
        const char* suffix;  // options after the file name
        const char* file;
    } cases[] = {
        {"", "art/gradient%d.png"},      {"?noalpha", "art/gradient%d.png"}, {"", "art/opaque%d.png"},
        {"", "art/grey%d.jpg"},          {"?alpha", "art/grey%d.jpg"},       {"", "art/masked%d.jpg"},
        {"?mipmap", "art/opaque%d.png"},
    };
    auto name = [](const char* pattern, int copy) { return std::string(str::Format(pattern, copy).CStr()); };
    for (int copy = 0; copy < 2; ++copy) {
        world.AddPng(name("art/gradient%d.png", copy), 37, 21, AheadGradient);
        world.AddPng(name("art/opaque%d.png", copy), 19, 33, AheadOpaque, false);
        world.AddJpeg(name("art/grey%d.jpg", copy), 40, 24, 170);
        world.AddJpeg(name("art/masked%d.jpg", copy), 16, 16, 90);
        world.AddPng(name("art/masked%d.mask.png", copy), 16, 16, AheadOpaque, false);
    }
    ASSERT_GT(TDecodeAhead::WorkerCount() + 1, 0);

    loader->Pause();
    std::vector<std::shared_ptr<TSurfaceTexture>> queued;
    for (const Case& c : cases) {
        queued.push_back(TSurfaceTexture::Get((name(c.file, 0) + c.suffix).c_str(), false));
        ASSERT_TRUE(queued.back());
        ASSERT_TRUE(queued.back()->GetData()->decodeAhead) << c.file << c.suffix;
    }
    for (size_t i = 0; i < queued.size(); ++i)
        ASSERT_TRUE(AwaitDecoded(*queued[i])) << cases[i].file << cases[i].suffix;
    loader->Resume();

    for (size_t i = 0; i < queued.size(); ++i) {
        const Case& c = cases[i];
        TSurfaceTexture& ahead = *queued[i];
        std::shared_ptr<TSurfaceTexture> inPlace =
            TSurfaceTexture::Get((name(c.file, 1) + c.suffix).c_str(), true);
        ASSERT_TRUE(inPlace) << c.file << c.suffix;
        EXPECT_FALSE(inPlace->GetData()->decodeAhead);
        ahead.Load();
        ASSERT_EQ(ahead.GetState(), TAsset::kLoaded) << c.file << c.suffix;
        EXPECT_EQ(ahead.HasAlpha(), inPlace->HasAlpha()) << c.file << c.suffix;
        EXPECT_EQ(ahead.GetWidth(), inPlace->GetWidth()) << c.file << c.suffix;
        const std::vector<uint32_t> a = ReadPixels(ahead), b = ReadPixels(*inPlace);
        ASSERT_FALSE(a.empty()) << c.file << c.suffix;
        EXPECT_EQ(a, b) << c.file << c.suffix;
    }
}

// A picture waiting in the loader's queue answers its size from its file's
// header and stays queued; a header that its load would refuse does not
// stand in (the size is then the load's: 0 for a refused file); once a load
// fails the size is 0 whatever the header said.
TEST_F(DecodeAheadTest, AQueuedPictureTellsItsSizeFromItsHeaderWithoutLoading) {
    world.AddPng("art/wide.png", 37, 21, AheadGradient);
    world.AddJpeg("art/photo.jpg", 40, 24, 170);
    world.AddPng("art/huge.png", 2050, 2, AheadOpaque, false);
    // A header of 900 x 900 over a few dozen bytes of data.
    Bytes cut = MakePng([] {
        PngFixture f;
        f.width = 900;
        f.height = 900;
        f.colorType = PNG_COLOR_TYPE_GRAY;
        f.rows.assign(900 * 900, 0);
        return f;
    }());
    cut.resize(60);
    world.files.Add("art/cut.png", cut);
    // A true header whose data is broken: known before the load, 0 after it.
    Bytes broken = MakePng([] {
        PngFixture f;
        f.width = 30;
        f.height = 10;
        f.colorType = PNG_COLOR_TYPE_GRAY;
        for (int i = 0; i < 300; ++i) f.rows.push_back(uint8_t(i * 37));
        return f;
    }());
    for (size_t i = 41; i + 12 < broken.size(); ++i) broken[i] ^= 0x5A;
    world.files.Add("art/broken.png", broken);

    loader->Pause();
    struct Case {
        const char* name;
        unsigned width, height;
    } cases[] = {
        {"art/wide.png", 37, 21}, {"art/photo.jpg?alpha", 40, 24}, {"art/broken.png", 30, 10},
        {"art/huge.png", 0, 0},   {"art/cut.png", 0, 0},
    };
    std::vector<std::shared_ptr<TSurfaceTexture>> textures;
    for (const Case& c : cases) {
        textures.push_back(TSurfaceTexture::Get(c.name, false));
        ASSERT_TRUE(textures.back()) << c.name;
        EXPECT_EQ(textures.back()->GetWidth(), c.width) << c.name;
        EXPECT_EQ(textures.back()->GetHeight(), c.height) << c.name;
        EXPECT_EQ(textures.back()->GetState(), TAsset::kNotLoaded) << c.name;
    }
    loader->Resume();
    for (size_t i = 0; i < textures.size(); ++i) {
        textures[i]->Load();
        const bool fails = std::string(cases[i].name) != "art/wide.png" &&
                           std::string(cases[i].name) != "art/photo.jpg?alpha";
        EXPECT_EQ(textures[i]->GetState(), fails ? TAsset::kFailed : TAsset::kLoaded) << cases[i].name;
        EXPECT_EQ(textures[i]->GetWidth(), fails ? 0u : cases[i].width) << cases[i].name;
    }
}

// A job's name is read by the loader (Matches) while a worker decodes it: the
// decode works on copies of its own, so the handle both threads see keeps
// the block it was given. Whoever decodes (a worker, or the taker of a job
// no worker had reached), the caller's name still shares its block with the
// job's. Names with options and a mask, as the decode reads them by index.
TEST_F(DecodeAheadTest, ADecodeLeavesTheJobsNameHandlesAsTheyWere) {
    world.AddPng("art/shared.png", 9, 7, AheadGradient);
    world.AddPng("art/shared.mask.png", 9, 7, AheadOpaque, false);
    struct Case {
        const char* name;
        const char* mask;
    } cases[] = {{"art/shared.png", ""},
                 {"art/shared.png?alpha,mipmap", ""},
                 {"art/shared.png", "art/shared.mask.png"}};
    for (const Case& c : cases) {
        const str name = c.name, mask = c.mask;
        // Taken at once on another thread, or left to the workers: both ways
        // must leave the handles alone.
        for (const bool takeAtOnce : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + " " + c.mask + (takeAtOnce ? " taken" : " worker"));
            std::shared_ptr<TDecodeAhead> job = TDecodeAhead::Start(name, mask, 0, 0);
            if (takeAtOnce) {
                std::thread taker([&] { EXPECT_EQ(job->Take().result, TTextureDecode::kDecoded); });
                taker.join();
            } else {
                ASSERT_TRUE(AwaitState([&] { return job->IsDone(); }));
                EXPECT_EQ(job->Take().result, TTextureDecode::kDecoded);
            }
            // The caller's handle and the job's share one block. A worker
            // that reached the job as it was taken may still hold a copy of
            // its names for a moment: what counts is that none is kept.
            EXPECT_TRUE(AwaitState([&] { return name.GetBlock()->refcount.load() == 2; }))
                << name.GetBlock()->refcount.load();
            if (mask.IsNotEmpty()) {
                EXPECT_TRUE(AwaitState([&] { return mask.GetBlock()->refcount.load() == 2; }))
                    << mask.GetBlock()->refcount.load();
            }
            EXPECT_TRUE(job->Matches(name, mask, 0, 0));
        }
    }
}

}  // namespace
}  // namespace VO50::test
