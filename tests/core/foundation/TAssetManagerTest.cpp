/*
 * Exercises the asset manager from name to object: a name is probed against a list of extensions,
 * the file found goes to the loader registered for its kind, and the result is cached under the
 * full name and its shorter aliases. Files and loaders are fakes registered by the fixture, so no
 * real asset is decoded. The cache holds weak entries, which is why many tests keep a returned
 * pointer just to keep an entry alive. Loader and file registrations live outside the manager
 * object and have to be undone after each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TAssetMap.h"
#include "core/foundation/TAssetContainer.h"
#include "tests/core/foundation/support/FakeAssets.h"

namespace VO50 {
namespace {

using test::AssetLogCapture;
using test::FakeAsset;

// A scene file that answers selectors from a fixed table.
class FakeContainer : public TAssetContainer {
public:
    // The selector is recorded before the lookup, so a miss shows up in asked as well as a hit.
    std::shared_ptr<TAsset> FindAsset(const str& selector) override {
        asked.push_back(selector.CStr());
        const auto it = objects.find(selector.CStr());
        return it == objects.end() ? nullptr : it->second;
    }
    bool Process() override { return true; }

    std::map<std::string, std::shared_ptr<TAsset>> objects;
    std::vector<std::string> asked;
};

// The content does not matter, because the fake loaders look at the file name alone. The file
// still has to be registered with data, since a null pointer with size 0 is how it is removed.
const char kBytes[] = "x";

class AssetManagerTest : public ::testing::Test {
protected:
    void SetUp() override { manager = std::make_unique<TAssetManager>(); }

    // Registrations are not owned by the manager, so resetting it would not undo them. The loaders
    // made by AddLoader also capture this fixture, so they must be gone before it is destroyed. A
    // test that registers a loader directly has to push its extension to the list itself.
    void TearDown() override {
        for (const auto& ext : extensions) TAssetManager::RegisterLoader(ext.c_str(), nullptr);
        for (const auto& file : files) RegisterMemoryFile(file.c_str(), nullptr, 0);
        manager.reset();
    }

    void AddFile(const std::string& name) {
        RegisterMemoryFile(name.c_str(), kBytes, sizeof(kBytes));
        files.push_back(name);
    }
    // The name stays in files, so TearDown removes it a second time.
    void RemoveFile(const std::string& name) { RegisterMemoryFile(name.c_str(), nullptr, 0); }

    // Every call is recorded as "ext:file"; the made asset loads with result.
    void AddLoader(const std::string& ext, bool result = true) {
        extensions.push_back(ext);
        // The extension and result are captured by value, because the loader runs long after
        // AddLoader has returned.
        TAssetManager::RegisterLoader(ext.c_str(), [this, ext, result](const str& file) {
            std::lock_guard<std::mutex> lock(callLock);
            calls.push_back(ext + ":" + file.CStr());
            auto asset = std::make_shared<FakeAsset>();
            asset->result = result;
            return asset;
        });
    }

    // Returns a copy taken under the lock, so a test can compare it while a loader on another
    // thread may still append.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(callLock);
        return calls;
    }

    std::unique_ptr<TAssetManager> manager;
    std::vector<std::string> extensions;
    std::vector<std::string> files;
    std::mutex callLock;
    std::vector<std::string> calls;
};

// The entries of present carry their dot, and an empty entry creates the file "probe/p" itself. An
// empty expected string means that nothing is found.
struct ProbeCase {
    const char* label;
    std::vector<std::string> present;  // extensions of the files that exist
    const char* expected;              // the file found for "probe/p"
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
// bytes of the struct.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.label;
}

// AssetManagerTest already derives from Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class ResolveAssetFileTest : public AssetManagerTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ResolveAssetFileTest, TakesTheFirstExtensionInOrder) {
    for (const auto& ext : GetParam().present) AddFile("probe/p" + ext);
    EXPECT_STREQ(ResolveAssetFile("probe/p").CStr(), GetParam().expected);
}

// In the first five cases the expected file is registered last, so a lookup that followed
// registration order would fail. The labels become part of the test names and must stay unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, ResolveAssetFileTest,
                         ::testing::Values(ProbeCase{"XmlBeforePng", {".png", ".xml"}, "probe/p.xml"},
                                           ProbeCase{"JpgBeforePng", {".png", ".jpg"}, "probe/p.jpg"},
                                           ProbeCase{"SpxBeforeOgg", {".ogg", ".spx"}, "probe/p.spx"},
                                           ProbeCase{
                                               "P3dBeforeDaeAndPvr", {".pvr", ".dae", ".p3d"}, "probe/p.p3d"},
                                           ProbeCase{"MeshBeforeLua", {".lua", ".mesh"}, "probe/p.mesh"},
                                           ProbeCase{"NameItselfFirst", {"", ".xml"}, "probe/p"},
                                           ProbeCase{"UnknownExtension", {".txt"}, ""}),
                         [](const auto& info) { return std::string(info.param.label); });

// Both loaders are registered, so a single recorded call also proves that the png loader was not
// tried. The options are set aside for probing: "probe/door" gains ".xml", then "?alpha" is put
// back.
TEST_F(AssetManagerTest, FindsXmlBeforePngAndHandsTheFileToItsLoader) {
    AddFile("probe/door.png");
    AddFile("probe/door.xml");
    AddLoader("xml");
    AddLoader("png");
    const auto asset = manager->LoadAsset("probe/door?alpha");
    ASSERT_TRUE(asset);
    // The options travel with the file.
    EXPECT_EQ(Calls(), std::vector<std::string>{"xml:probe/door.xml?alpha"});
}

// One load fills three names: the full one, the one without options, and the one without options
// and extension. The later load of "probe/bg" therefore hits an alias and the loader count stays
// at 1.
TEST_F(AssetManagerTest, AliasesFindTheSameAsset) {
    AddFile("probe/bg.png");
    AddLoader("png");
    const auto asset = manager->LoadAsset("probe/bg.png?alpha");
    ASSERT_TRUE(asset);
    EXPECT_EQ(manager->FindAsset("probe/bg.png?alpha"), asset);
    EXPECT_EQ(manager->FindAsset("probe/bg.png"), asset);
    EXPECT_EQ(manager->FindAsset("probe/bg"), asset);
    EXPECT_EQ(manager->LoadAsset("probe/bg"), asset);
    EXPECT_EQ(Calls().size(), 1u);

    // Without an extension the base is its own alias.
    const auto other = manager->LoadAsset("probe/bg?mask");
    EXPECT_NE(other, asset);  // a new name, a new load
    // The alias follows the latest load, so "probe/bg" moves to other although asset is still
    // alive and keeps its longer names.
    EXPECT_EQ(manager->FindAsset("probe/bg"), other);
}

// Cutting at the last dot without care would turn "t.x[1]" into "t" and "dir.v/file" into "dir".
// The extension is dropped only when the name does not end in ']' and the dot lies after the last
// slash.
TEST_F(AssetManagerTest, AliasRulesForBracketsAndDottedFolders) {
    auto a = std::make_shared<FakeAsset>();
    manager->AddAsset("t.x[1]?o", a, true);
    EXPECT_EQ(manager->FindAsset("t.x[1]"), a);
    EXPECT_FALSE(manager->FindAsset("t"));  // ']' ends the aliases

    auto b = std::make_shared<FakeAsset>();
    manager->AddAsset("dir.v/file?o", b, true);
    EXPECT_EQ(manager->FindAsset("dir.v/file"), b);
    EXPECT_FALSE(manager->FindAsset("dir"));

    auto c = std::make_shared<FakeAsset>();
    // With false as the third argument just the full name is entered. The asset is still held by c
    // when it is removed, so the final miss comes from the removal and not from an expired entry.
    manager->AddAsset("plain.png?o", c, false);
    EXPECT_FALSE(manager->FindAsset("plain.png"));
    manager->RemoveAsset("plain.png?o");
    EXPECT_FALSE(manager->FindAsset("plain.png?o"));
}

TEST_F(AssetManagerTest, CacheHitTouchesNoFile) {
    AddFile("probe/hit.png");
    AddLoader("png");
    const auto first = manager->LoadAsset("probe/hit");
    ASSERT_TRUE(first);
    // With the file gone, probing could not succeed any more, so the second load has to be
    // answered from the cache before any file is looked for. It works because first keeps the
    // asset alive.
    RemoveFile("probe/hit.png");
    EXPECT_EQ(manager->LoadAsset("probe/hit"), first);
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(AssetManagerTest, DeadEntryIsLoadedAgain) {
    AddFile("probe/gone.png");
    AddLoader("png");
    manager->LoadAsset("probe/gone");                // dropped at once
    EXPECT_FALSE(manager->FindAsset("probe/gone"));  // the cache keeps nothing alive
    EXPECT_TRUE(manager->LoadAsset("probe/gone"));
    EXPECT_EQ(Calls().size(), 2u);
}

// FindEntry returns true for a live asset and for a name stored with null, and false for an
// unknown name and for an expired asset. FindAsset gives null in the last three cases alike.
TEST_F(AssetManagerTest, FindEntryTellsARememberedFailureFromADeadAsset) {
    // Starts non-null, so the null seen after the remembered failure must have been written by
    // FindEntry.
    std::shared_ptr<TAsset> found = std::make_shared<FakeAsset>();
    EXPECT_FALSE(manager->FindEntry("probe/none", &found));

    manager->AddAsset("probe/failed", nullptr, false);
    EXPECT_TRUE(manager->FindEntry("probe/failed", &found));
    EXPECT_FALSE(found);
    EXPECT_FALSE(manager->FindAsset("probe/failed"));

    auto live = std::make_shared<FakeAsset>();
    manager->AddAsset("probe/live", live, false);
    EXPECT_TRUE(manager->FindEntry("probe/live", &found));
    EXPECT_EQ(found, live);

    live.reset();  // the entry stays, but answers nothing any more
    // The call above made found a second owner, so the asset dies only when this reference goes
    // too.
    found.reset();
    EXPECT_FALSE(manager->FindEntry("probe/live", &found));
    EXPECT_FALSE(found);
}

// Both files are found by probing, so this differs from a missing file, which is logged. A png
// loader left over from an earlier test would break the second load, so the test depends on
// TearDown.
TEST_F(AssetManagerTest, KindWithoutLoaderIsEmptyAndSilent) {
    AssetLogCapture log;
    AddFile("probe/m.mesh");
    AddFile("probe/t.png");  // no png loader registered
    EXPECT_FALSE(manager->LoadAsset("probe/m"));
    EXPECT_FALSE(manager->LoadAsset("probe/t"));
    EXPECT_TRUE(log.Lines().empty());
}

// The quiet attempt comes first on purpose: it must not leave anything behind that would silence
// the message of the normal attempt. The comparison with a one-element list also rules out
// duplicate lines.
TEST_F(AssetManagerTest, MissingFileIsLoggedUnlessQuiet) {
    AssetLogCapture log;
    AddLoader("png");
    EXPECT_FALSE(manager->LoadAsset("probe/none?a", false, true));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(manager->LoadAsset("probe/none?a"));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "TAssetManager::LoadAsset: Failed to find assetName probe/none?a with any "
                               "standard extension (jpg/jp2/png/anm/xml/ogg/mod/p3d/dae)"});
    EXPECT_TRUE(Calls().empty());
}

TEST_F(AssetManagerTest, LoaderThatGivesNothingIsEmpty) {
    AddFile("probe/n.ogg");
    // AddLoader always makes an asset, so this loader is registered by hand and its extension
    // noted for TearDown.
    extensions.push_back("ogg");
    TAssetManager::RegisterLoader("ogg", [](const str&) { return std::shared_ptr<TAsset>(); });
    EXPECT_FALSE(manager->LoadAsset("probe/n"));
    EXPECT_FALSE(manager->FindAsset("probe/n"));
}

// The name splits into the file part "probe/scene", which is probed and loaded as a container, and
// the selector "<hero>", which the container is asked for with its brackets.
TEST_F(AssetManagerTest, SelectorGoesToTheContainer) {
    AddFile("probe/scene.p3d");
    auto hero = std::make_shared<FakeAsset>(7);
    std::shared_ptr<FakeContainer> container;
    int made = 0;
    extensions.push_back("p3d");
    TAssetManager::RegisterLoader("p3d", [&](const str& file) {
        ++made;
        // The test keeps its own reference, otherwise the cached scene entry could expire before
        // it is looked up below.
        container = std::make_shared<FakeContainer>();
        container->objects["<hero>"] = hero;
        return container;
    });

    EXPECT_EQ(manager->LoadAsset("probe/scene<hero>"), hero);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->asked, std::vector<std::string>{"<hero>"});
    // The scene file is cached under its own names, the object under the
    // full name: asking again gives the object without a new load.
    EXPECT_EQ(manager->FindAsset("probe/scene"), container);
    EXPECT_EQ(manager->LoadAsset("probe/scene<hero>"), hero);
    EXPECT_EQ(made, 1);

    // The file itself resolves; null comes from the container, whose table has no such object.
    EXPECT_FALSE(manager->LoadAsset("probe/scene.p3d<nobody>"));
}

// The file is loaded first, without the selector in its name, and the result is then found not to
// be a container.
TEST_F(AssetManagerTest, SelectorOnOtherKindsIsEmpty) {
    AddFile("probe/flat.png");
    AddLoader("png");
    EXPECT_FALSE(manager->LoadAsset("probe/flat<part>"));
    EXPECT_EQ(Calls(), std::vector<std::string>{"png:probe/flat.png"});
}

// The state is read right after the call with no waiting, so LoadAsset must not return before the
// load has ended.
TEST_F(AssetManagerTest, LoadFlagWaitsForTheResult) {
    AddFile("probe/ok.png");
    AddFile("probe/bad.jpg");
    AddLoader("png", true);
    AddLoader("jpg", false);
    const auto ok = manager->LoadAsset("probe/ok", true);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->GetState(), TAsset::kLoaded);
    // A failed load still gives the asset, in state 2.
    const auto bad = manager->LoadAsset("probe/bad", true);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->GetState(), TAsset::kFailed);
}

// No file is named "held", so the asset can only come from the cache. The flag still has to start
// its load, and processCount shows that this happens once.
TEST_F(AssetManagerTest, CacheHitWithLoadFlagLoadsAnUnloadedAsset) {
    auto asset = std::make_shared<FakeAsset>();
    manager->AddAsset("held", asset, false);
    EXPECT_EQ(manager->LoadAsset("held", true), asset);
    EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
    EXPECT_EQ(asset->processCount.load(), 1);
    // Already loaded: not loaded again.
    manager->LoadAsset("held", true);
    EXPECT_EQ(asset->processCount.load(), 1);
}

TEST_F(AssetManagerTest, DeviceLossReachesEveryLiveAssetOnce) {
    auto a = std::make_shared<FakeAsset>();
    auto b = std::make_shared<FakeAsset>();
    manager->AddAsset("a.png?x", a, true);  // three names
    manager->AddAsset("b", b, false);
    manager->AddAsset("dead", std::make_shared<FakeAsset>(), false);
    // The count is of names, not assets, and includes expired ones: 3 for a, 1 for b and 1 for
    // dead, whose temporary asset is gone after its statement.
    EXPECT_EQ(manager->GetCacheSize(), 5);

    // Asset a sits under three names but must be told once, so the walk has to recognise repeated
    // assets. Sweeping the dead name leaves 3 + 1 = 4.
    manager->ReleaseAll();
    EXPECT_EQ(a->lostCount, 1);
    EXPECT_EQ(b->lostCount, 1);
    EXPECT_EQ(manager->GetCacheSize(), 4);  // the dead entry is swept

    manager->RestoreAll();
    EXPECT_EQ(a->restoredCount, 1);
    EXPECT_EQ(b->restoredCount, 1);
}

TEST_F(AssetManagerTest, InstanceIsTheLiveManager) {
    EXPECT_EQ(TAssetManager::Instance(), manager.get());
    manager.reset();
    EXPECT_EQ(TAssetManager::Instance(), nullptr);
}

// Backslashes become forward slashes both in the stored key and in the name passed to the loader.
// Adding a name without an asset loads it through the live manager.
TEST_F(AssetManagerTest, AssetMapStoresAndLoads) {
    AssetLogCapture log;
    AddFile("probe/sub/icon.png");
    AddLoader("png");
    TAssetMap map;

    auto given = std::make_shared<FakeAsset>();
    map.AddAsset("probe\\given", given);
    EXPECT_EQ(map.GetAsset("probe/given"), given);

    map.AddAsset("probe\\sub\\icon");
    ASSERT_TRUE(map.GetAsset("probe/sub/icon"));
    EXPECT_EQ(Calls(), std::vector<std::string>{"png:probe/sub/icon.png"});

    map.AddAsset("probe\\missing", nullptr, true);
    EXPECT_FALSE(map.GetAsset("probe/missing"));
    // Checks for the map's own message alone. The same name is then added without the quiet flag,
    // so the flag is the one difference between the two outcomes.
    EXPECT_FALSE(log.Contains("TAssetMap"));
    map.AddAsset("probe\\missing");
    EXPECT_TRUE(log.Contains("TAssetMap::AddAsset: Error loading probe/missing"));
}

// IsClass compares with the object's own identifier, while IsKindOf also accepts its bases.
// FakeContainer declares no identity of its own, so it reports itself as TAssetContainer.
TEST(AssetClassIdentity, ComparesIdentifiersUpTheBases) {
    FakeAsset fake;
    FakeContainer container;
    EXPECT_TRUE(fake.IsClass(FakeAsset::TypeId()));
    EXPECT_TRUE(fake.IsKindOf(TAsset::TypeId()));
    EXPECT_FALSE(fake.IsClass(TAssetContainer::TypeId()));
    EXPECT_TRUE(container.IsClass(TAssetContainer::TypeId()));
    EXPECT_TRUE(container.IsKindOf(TAsset::TypeId()));
    EXPECT_FALSE(container.IsClass(FakeAsset::TypeId()));
    EXPECT_STREQ(container.GetClassName(), "TAssetContainer");
    EXPECT_NE(TAsset::TypeId(), TAssetContainer::TypeId());
}

}  // namespace
}  // namespace VO50
