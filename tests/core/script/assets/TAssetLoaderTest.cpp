#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include "core/foundation/FileNames.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TAsset.h"
#include "core/foundation/TLoader.h"
#include "core/render/TAnimatedTexture.h"
#include "core/script/assets/TAssetLoader.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/core/script/ScriptFixture.h"
#include "tests/support/AwaitState.h"

namespace VO50::test {
namespace {

class ListedAsset : public TAsset {
public:
    bool Process() override { return true; }
};

class FakeAtlas : public TLoaderAtlas {
public:
    void AddImage(const str& name) override { images.push_back(name.CStr()); }
    void Start() override { ++starts; }
    float GetProgress() override { return progress; }

    std::vector<std::string> images;
    int starts = 0;
    float progress = 0.0f;
};

struct MadeAtlas {
    std::string name;
    std::shared_ptr<FakeAtlas> atlas;
};

// Memory files in the file-name map, loaders for "png" and "xml" that record
// each name they are asked for, and an atlas maker that records its atlases.
class AssetLoaderTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        SetSetting("assetloaderdelay", "0");
        for (const char* ext : {"png", "xml"})
            TAssetManager::RegisterLoader(ext, [this](const str& file) -> std::shared_ptr<TAsset> {
                requested.push_back(file.CStr());
                auto asset = std::make_shared<ListedAsset>();
                made.push_back(asset);
                return asset;
            });
        TAssetLoader::SetAtlasMaker([this](const str& name) -> std::shared_ptr<TLoaderAtlas> {
            auto atlas = std::make_shared<FakeAtlas>();
            atlases.push_back({name.CStr(), atlas});
            return atlas;
        });
        AddFiles({{"lvl/a.png", 100},
                  {"lvl/b.png", 300},
                  {"lvl/sub/c.png", 50},
                  {"lvl/sub/d.xml", 10},
                  {"lvlx/e.png", 7}});
    }
    void TearDown() override {
        TAssetLoader::SetAtlasMaker(nullptr);
        for (const char* ext : {"png", "xml"}) TAssetManager::RegisterLoader(ext, nullptr);
        for (const auto& name : files) RegisterMemoryFile(name.c_str(), nullptr, 0);
        SetSetting("assetloaderdelay", "25");
        made.clear();
        ScriptFixture::TearDown();
    }

    void AddFiles(const std::vector<std::pair<std::string, size_t>>& list) {
        for (const auto& [name, size] : list) {
            RegisterMemoryFile(name.c_str(), kBytes, size);
            files.push_back(name);
        }
    }

    // Runs a list script that defines the global table "list".
    bool RunList(TAssetLoader& loader, const std::string& text) {
        WriteFile("list.lua", text);
        return loader.RunScript(EngineName("list.lua").c_str(), "list");
    }

    // Forgets what was made so far: the cache then holds nothing alive.
    void Reset() {
        requested.clear();
        made.clear();
        atlases.clear();
    }

    static const char kBytes[400];
    std::vector<std::string> files;
    std::vector<std::string> requested;
    std::vector<std::shared_ptr<ListedAsset>> made;
    std::vector<MadeAtlas> atlases;
};

const char AssetLoaderTest::kBytes[400] = {};

using Names = std::vector<std::string>;

TEST_F(AssetLoaderTest, ListScriptsPickTheirNames) {
    struct Case {
        const char* list;
        Names expected;
    };
    const Case cases[] = {
        // A tree mask takes sub-folders; the trailing star changes nothing.
        {"list = {'lvl/*'}", {"lvl/a.png", "lvl/b.png", "lvl/sub/c.png", "lvl/sub/d.xml"}},
        {"list = {'lvl/'}", {"lvl/a.png", "lvl/b.png", "lvl/sub/c.png", "lvl/sub/d.xml"}},
        {"list = {'lvl/', '-lvl/sub/*'}", {"lvl/a.png", "lvl/b.png"}},
        // Add is not recursive, with or without the star.
        {"list = {function() Add('lvl/*') end}", {"lvl/a.png", "lvl/b.png"}},
        {"list = {function() Add('lvl/') end}", {"lvl/a.png", "lvl/b.png"}},
        {"list = {function() AddTree('lvl/') Exclude('lvl/sub/c') end}",
         {"lvl/a.png", "lvl/b.png", "lvl/sub/d.xml"}},
        // Exclude alone does not reach into sub-folders; ExcludeTree does.
        {"list = {function() AddTree('lvl/') Exclude('lvl/') end}", {"lvl/sub/c.png", "lvl/sub/d.xml"}},
        {"list = {function() AddTree('lvl/') ExcludeTree('lvl/sub') end}", {"lvl/a.png", "lvl/b.png"}},
        // Nested tables load in place; a prefix without a slash reaches both folders.
        {"list = {{'lvl/a'}, {{'lvl/sub/c'}}}", {"lvl/a.png", "lvl/sub/c.png"}},
        {"list = {'lvl'}", {"lvl/a.png", "lvl/b.png", "lvl/sub/c.png", "lvl/sub/d.xml", "lvlx/e.png"}},
        // A name listed twice loads once.
        {"list = {'lvl/a', 'lvl/a.png', function() Add('lvl/a') end}", {"lvl/a.png"}},
        {"list = {}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Reset();
        TAssetLoader loader;
        ASSERT_TRUE(RunList(loader, c.list));
        EXPECT_TRUE(requested.empty());  // nothing loads before Start
        loader.Start();
        EXPECT_EQ(requested, c.expected);
    }
}

TEST_F(AssetLoaderTest, FlagsAppendOptionsByPrefix) {
    TAssetLoader loader;
    ASSERT_TRUE(RunList(loader,
                        "SetFlags('lvl/', 'alpha') SetFlags('lvl/b', 'mask') SetFlags('lvl/sub/', 'slow') "
                        "list = {'lvl/', '-lvl/a', 'lvlx/'}"));
    loader.Start();
    // The longest prefix comes first; a key between two prefixes of a name
    // ("lvl/b" for "lvl/sub/c.png") does not hide the shorter one. The
    // exclusion removed a.png although it had received options.
    EXPECT_EQ(requested, (Names{"lvl/b.png?mask,alpha", "lvl/sub/c.png?slow,alpha",
                                "lvl/sub/d.xml?slow,alpha", "lvlx/e.png"}));
}

TEST_F(AssetLoaderTest, AnAnimationDescriptionHidesItsFrames) {
    AddFiles({{"anim/walk.xml", 20}, {"anim/walk.png", 30}, {"anim/walk2.png", 30}, {"anim/run.png", 40}});
    TAssetLoader loader;
    ASSERT_TRUE(RunList(loader, "list = {'anim/', AsAtlas{name = 'ui', 'anim/'}}"));
    loader.Start();
    EXPECT_EQ(requested, (Names{"anim/run.png", "anim/walk.xml"}));
    ASSERT_EQ(atlases.size(), 1u);
    EXPECT_EQ(atlases[0].atlas->images, (Names{"anim/run.png", "anim/walk.xml"}));
}

TEST_F(AssetLoaderTest, NestedAtlasGroupsMakeOneAtlas) {
    struct Case {
        const char* list;
        std::string name;
    };
    const Case cases[] = {
        {"list = {AsAtlas{'lvl/a', AsAtlas{name = 'inner', 'lvl/b'}}, 'lvl/sub/'}", "inner"},
        {"list = {AsAtlas{name = 'outer', 'lvl/a', AsAtlas{name = 'inner', 'lvl/b'}}, 'lvl/sub/'}", "outer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Reset();
        TAssetLoader loader;
        ASSERT_TRUE(RunList(loader, c.list));
        ASSERT_EQ(atlases.size(), 1u);
        EXPECT_EQ(atlases[0].name, c.name);
        EXPECT_EQ(atlases[0].atlas->images, (Names{"lvl/a.png", "lvl/b.png"}));
        EXPECT_EQ(atlases[0].atlas->starts, 1);
        loader.Start();
        // The atlas images are not loaded on their own.
        EXPECT_EQ(requested, (Names{"lvl/sub/c.png", "lvl/sub/d.xml"}));
    }
}

TEST_F(AssetLoaderTest, AtlasGroupsByNativeCalls) {
    TAssetLoader loader;
    loader.StartAtlas("");
    loader.AddFiles("lvl/a", false, false);
    loader.EndAtlas();
    loader.EndAtlas();  // one too many: ignored
    loader.StartAtlas("second");
    loader.AddFiles("lvl/b", false, false);
    // Start closes the group that is still open.
    loader.Start();
    ASSERT_EQ(atlases.size(), 2u);
    EXPECT_EQ(atlases[0].name, "");
    EXPECT_EQ(atlases[1].name, "second");
    EXPECT_EQ(atlases[1].atlas->images, (Names{"lvl/b.png"}));
    EXPECT_TRUE(requested.empty());

    // An empty group makes no atlas and leaves no name behind.
    loader.StartAtlas("empty");
    loader.EndAtlas();
    loader.StartAtlas("");
    loader.AddFiles("lvlx/", false, false);
    loader.EndAtlas();
    ASSERT_EQ(atlases.size(), 3u);
    EXPECT_EQ(atlases[2].name, "");
}

TEST_F(AssetLoaderTest, AddFileQueuesOneNameForTheNextStart) {
    TAssetLoader loader;
    loader.SetFlags("lvl/b", "mask");
    loader.AddFile("lvl/b.png");
    loader.AddFile("lvl/b.png");  // listed once
    loader.AddFile("");
    loader.StartAtlas("ui");
    loader.AddFile("lvl/a.png");  // into the open group
    EXPECT_TRUE(requested.empty());
    loader.Start();
    EXPECT_EQ(requested, (Names{"lvl/b.png?mask"}));
    ASSERT_EQ(atlases.size(), 1u);
    EXPECT_EQ(atlases[0].atlas->images, (Names{"lvl/a.png"}));
    made[0]->SetState(TAsset::kLoaded);
    atlases[0].atlas->progress = 1.0f;
    EXPECT_EQ(loader.Progress(), 1.0f);
}

TEST_F(AssetLoaderTest, WithoutAtlasesTheGroupLoadsOnItsOwn) {
    TAssetLoader::SetAtlasMaker(nullptr);
    TAssetLoader loader;
    ASSERT_TRUE(RunList(loader, "list = {AsAtlas{name = 'ui', 'lvl/a'}, 'lvl/b'}"));
    loader.Start();
    EXPECT_EQ(requested, (Names{"lvl/a.png", "lvl/b.png"}));
}

TEST_F(AssetLoaderTest, ProgressCountsBytesOfFinishedAssetsAndAtlases) {
    TAssetLoader loader;
    ASSERT_TRUE(RunList(loader, "list = {'lvl/a', 'lvl/b', AsAtlas{'lvl/sub/c'}}"));
    loader.Start();
    ASSERT_EQ(made.size(), 2u);  // a.png 100 bytes, b.png 300; the atlas 50
    ASSERT_EQ(atlases.size(), 1u);
    EXPECT_FLOAT_EQ(loader.Progress(), 0.0f);
    made[0]->SetState(TAsset::kLoaded);
    EXPECT_FLOAT_EQ(loader.Progress(), 100.0f / 450.0f);
    made[1]->SetState(TAsset::kFailed);  // failed counts as finished
    EXPECT_FLOAT_EQ(loader.Progress(), 400.0f / 450.0f);
    atlases[0].atlas->progress = 0.5f;
    EXPECT_FLOAT_EQ(loader.Progress(), 425.0f / 450.0f);

    // Starting again (nothing new) counts the atlas once.
    loader.Start();
    atlases[0].atlas->progress = 1.0f;
    EXPECT_EQ(loader.Progress(), 1.0f);

    // Names added later join the total.
    loader.AddFiles("lvlx/", false, false);
    loader.Start();
    EXPECT_FLOAT_EQ(loader.Progress(), 450.0f / 457.0f);
    made.back()->SetState(TAsset::kLoaded);
    EXPECT_EQ(loader.Progress(), 1.0f);
}

// The progress waits for every asset it asked for: one named without its
// extension (as a layer names its animation) weighs its file's bytes, and
// an empty file weighs a byte.
TEST_F(AssetLoaderTest, ProgressWaitsForAnAssetNamedWithoutItsExtensionOrEmpty) {
    AddFiles({{"lvl/empty.png", 0}});
    struct Case {
        const char* name;
        const char* requested;
        float halfway;  // with the other asset, a.png (100 bytes), loaded
    } cases[] = {
        {"lvl/sub/d", "lvl/sub/d.xml", 100.0f / 110.0f},
        {"lvl/empty.png", "lvl/empty.png", 100.0f / 101.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        TAssetLoader loader;
        loader.AddFile("lvl/a.png");
        loader.AddFile(c.name);
        loader.Start();
        ASSERT_EQ(requested, (Names{"lvl/a.png", c.requested}));
        EXPECT_FLOAT_EQ(loader.Progress(), 0.0f);
        made[0]->SetState(TAsset::kLoaded);
        EXPECT_FLOAT_EQ(loader.Progress(), c.halfway);
        made[1]->SetState(TAsset::kLoaded);
        EXPECT_EQ(loader.Progress(), 1.0f);
    }
}

// Real animations over a texture world: one made while pictures are held
// (a place's scenes being built) has its frames but not yet its picture.
class AssetLoaderAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSetting("assetloaderdelay", "0");
        world.UseNullDevice();
        TAnimatedTexture::RegisterLoaders();
        world.manager.Update();  // the loader thread
    }
    void TearDown() override { SetSetting("assetloaderdelay", "25"); }

    TextureWorld world;
};

// The loader asked for an animation whose picture was held sends the
// picture on and waits for it too; one made outside a hold is finished as
// soon as it is loaded.
TEST_F(AssetLoaderAnimationTest, AnAnimationsHeldPictureIsSentOnAndWaitedFor) {
    for (const bool hold : {true, false}) {
        SCOPED_TRACE(hold ? "made under a hold" : "made outside a hold");
        const std::string name =
            world.AddAnimation(hold ? "held" : "whole", [](uint32_t, uint32_t) { return 0xFF336699u; });
        std::vector<std::weak_ptr<TSurfaceTexture>> held;
        if (hold) TSurfaceTexture::SetLoadHold(&held);
        const std::shared_ptr<TAnimatedTexture> animation = TAnimatedTexture::Get(name.c_str(), true);
        TSurfaceTexture::SetLoadHold(nullptr);
        ASSERT_TRUE(animation);
        const std::shared_ptr<TSurfaceTexture> picture =
            TSurfaceTexture::GetSurfaceTexture(animation->GetImage());
        ASSERT_TRUE(picture);

        TLoader* thread = TLoader::Instance();
        ASSERT_NE(thread, nullptr);
        thread->Pause();
        TAssetLoader loader;
        loader.AddFile(name.c_str());
        loader.Start();
        EXPECT_FALSE(picture->IsHeld());
        EXPECT_EQ(loader.Progress() < 1.0f, hold);
        thread->Resume();
        // The loader's thread is given the time it needs.
        VO50::test::AwaitState([&] { return loader.Progress() >= 1.0f; });
        EXPECT_EQ(loader.Progress(), 1.0f);
        EXPECT_TRUE(picture->IsLoaded());
    }
}

TEST_F(AssetLoaderTest, NothingToLoadIsComplete) {
    TAssetLoader idle;
    EXPECT_EQ(idle.Progress(), 1.0f);
    idle.Start();
    EXPECT_EQ(idle.Progress(), 1.0f);

    // Only names that cannot load: nothing counts, so nothing is waited for.
    AddFiles({{"lvl/m.mesh", 5}});
    TAssetLoader failing;
    failing.AddFiles("lvl/m", false, false);
    failing.Start();
    EXPECT_EQ(failing.Progress(), 1.0f);
    EXPECT_NE(Log().find("TAssetLoader Failed to load lvl/m.mesh\n"), std::string::npos) << Log();
}

TEST_F(AssetLoaderTest, RunScriptResults) {
    struct Case {
        const char* text;
        const char* table;
        bool result;
        const char* logged;  // null: nothing
    };
    const Case cases[] = {
        {"list = {'lvl/a'}", "list", true, nullptr},
        {"list = {'lvl/a'}", "", true, nullptr},  // no table: the script alone
        {"list = {'lvl/a'}", "other", false, nullptr},
        {"list = 'lvl/a'", "list", false, nullptr},
        {"list = {", "list", false, "Lua error: "},
        {"error('list broke')", "list", false, "list broke"},
        // An error inside the list is reported; the result stays true.
        {"list = {'lvl/a', function() error('entry broke') end}", "list", true, "entry broke"},
        // Names are values: quotes and brackets in a table name are no code.
        {"list = {}", "list'] = nil --", false, nullptr},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TAssetLoader loader;
        // A file of its own each: a compile failure is remembered by name.
        const std::string file = "list" + std::to_string(index++) + ".lua";
        WriteFile(file, c.text);
        const size_t before = Log().size();
        EXPECT_EQ(loader.RunScript(EngineName(file).c_str(), c.table), c.result);
        const std::string logged = Log().substr(before);
        if (c.logged)
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        else
            EXPECT_EQ(logged, "");
    }
    TAssetLoader loader;
    EXPECT_FALSE(loader.RunScript(EngineName("absent.lua").c_str(), "list"));
    // The list functions live in the list's own host only.
    EXPECT_EQ(String("Load"), "");
}

TEST_F(AssetLoaderTest, StartFromTheListScript) {
    TAssetLoader loader;
    ASSERT_TRUE(RunList(loader, "list = {'lvl/a', Start, 'lvl/b'}"));
    EXPECT_EQ(requested, (Names{"lvl/a.png"}));
    loader.Start();
    EXPECT_EQ(requested, (Names{"lvl/a.png", "lvl/b.png"}));
}

}  // namespace
}  // namespace VO50::test
