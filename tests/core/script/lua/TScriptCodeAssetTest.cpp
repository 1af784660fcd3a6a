#include <memory>
#include <string>

#include "core/foundation/FileNames.h"
#include "core/foundation/TAssetManager.h"
#include "core/script/lua/TScriptCode.h"
#include "tests/core/script/ScriptFixture.h"

namespace VO50::test {
namespace {

using ScriptCodeAsset = ScriptFixture;

// Each case loads a file, then makes the file unreadable or different: the
// second load must answer from the cache, so the change is never seen.
TEST_F(ScriptCodeAsset, ASecondLoadTouchesNoFile) {
    struct Case {
        const char* name;
        const char* text;
        bool compiles;
    };
    const Case cases[] = {
        {"good.lua", "x = 1\n", true},
        {"broken.lua", "x = = 1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile(c.name, c.text);
        const str name = EngineName(c.name).c_str();
        str error;
        const std::shared_ptr<TScriptCode> first = LoadScriptCode(name, str(), &error);
        EXPECT_EQ(first != nullptr, c.compiles);
        EXPECT_EQ(error.IsEmpty(), c.compiles) << error.CStr();

        std::filesystem::remove(path);
        str again;
        EXPECT_EQ(LoadScriptCode(name, str(), &again), first);
        EXPECT_TRUE(again.IsEmpty());
        // The entry lives in the asset manager's cache.
        std::shared_ptr<TAsset> cached;
        EXPECT_TRUE(assets->FindEntry(name, &cached));
        EXPECT_EQ(cached, first);
    }
}

TEST_F(ScriptCodeAsset, TheCacheKeepsNoCodeAliveButSweepingForgetsFailures) {
    WriteFile("once.lua", "x = 1\n");
    const str good = EngineName("once.lua").c_str();
    ASSERT_NE(LoadScriptCode(good, str(), nullptr), nullptr);  // dropped at once
    WriteFile("once.lua", "x = = 1\n");
    EXPECT_EQ(LoadScriptCode(good, str(), nullptr), nullptr);  // compiled again

    // The failure is remembered until the cache is swept.
    WriteFile("once.lua", "x = 2\n");
    EXPECT_EQ(LoadScriptCode(good, str(), nullptr), nullptr);
    assets->ReleaseAll();
    EXPECT_NE(LoadScriptCode(good, str(), nullptr), nullptr);
}

TEST_F(ScriptCodeAsset, LuaFilesLoadAsScriptCodeThroughTheManager) {
    static const char kText[] = "loaded_through_manager = 7\n";
    RegisterMemoryFile("scripts/probe.lua", kText, sizeof kText - 1);
    std::shared_ptr<TAsset> asset = assets->LoadAsset("scripts/probe");
    ASSERT_NE(asset, nullptr);
    EXPECT_TRUE(asset->IsClass(TScriptCode::TypeId()));
    EXPECT_TRUE(asset->IsKindOf(TAsset::TypeId()));
    EXPECT_STREQ(asset->GetClassName(), "TScriptCode");
    EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
    EXPECT_FALSE(asset->Process());  // nothing for the loader thread to do

    // The script host finds the same code by the file name.
    EXPECT_EQ(LoadScriptCode("scripts/probe.lua", str(), nullptr), asset);
    EXPECT_EQ(assets->LoadAsset("scripts/probe.lua"), asset);
    EXPECT_TRUE(script->RunScript("scripts/probe.lua"));
    EXPECT_EQ(Number("loaded_through_manager"), 7);

    // A file that does not compile gives no asset, silently for the manager.
    static const char kBroken[] = "if\n";
    RegisterMemoryFile("scripts/broken.lua", kBroken, sizeof kBroken - 1);
    EXPECT_EQ(assets->LoadAsset("scripts/broken"), nullptr);
    EXPECT_EQ(Log(), "");

    RegisterMemoryFile("scripts/probe.lua", nullptr, 0);
    RegisterMemoryFile("scripts/broken.lua", nullptr, 0);
}

TEST_F(ScriptCodeAsset, WithoutAManagerNothingIsCached) {
    assets.reset();
    WriteFile("free.lua", "x = 1\n");
    const str name = EngineName("free.lua").c_str();
    const std::shared_ptr<TScriptCode> first = LoadScriptCode(name, str(), nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(LoadScriptCode(name, str(), nullptr), first);
}

}  // namespace
}  // namespace VO50::test
