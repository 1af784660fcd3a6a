/*
 * Tests loading a state plug-in from the asset folder and using it as a handler in the store's
 * chain. Real plug-ins, opened through the system loader, show that calls reach the library and
 * that it is unloaded with its handler. A fake loader shows which exports get called and that
 * refused files are not opened. The fixture makes a temporary program folder current and rebuilds
 * the file map after each installed file, because names are resolved through that map.
 */
#include "core/platform/TDllGameState.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/foundation/FileNames.h"
#include "core/host/dynlib/fake/FakeLibraryLoader.h"
#include "core/host/dynlib/posix/PosixLibraryLoader.h"
#include "core/platform/TGameState.h"
#include "tests/core/platform/TestPlatform.h"
#include "tests/core/platform/support/TestFiles.h"

using namespace VO50;
using VO50::test::LogCapture;
using VO50::test::TestFolder;

namespace {

const std::string kStatePlugin = ZV_STATE_PLUGIN;
const std::string kNoDestroyPlugin = ZV_NODESTROY_PLUGIN;

// Sees what reaches the end of the chain.
class TailHandler : public TGameStateHandler {
public:
    explicit TailHandler(std::vector<std::string>* seen) : mSeen(seen) {}
    bool SetState(const char* key, const char*) override {
        mSeen->push_back(key);
        return false;
    }

private:
    // Borrowed: the list must outlive the store, which deletes this handler.
    std::vector<std::string>* mSeen;
};

// A program folder stand-in, private to the test, made the current folder
// as the engine's start-up does, with its "assets" scanned into the file map.
class TDllGameStateTest : public ::testing::Test {
protected:
    // The old folder is read in the initialiser, before the body changes the current one.
    TDllGameStateTest() : mOldFolder(std::filesystem::current_path()) {
        std::filesystem::create_directory(program / "assets");
        std::filesystem::current_path(program.Path());
        assets = program / "assets";
    }
    ~TDllGameStateTest() override {
        // The file map, the named folders and the current folder belong to the whole process, so
        // they are put back for the next test. This happens before the temporary folder member is
        // destroyed.
        ClearFileMap();
        SetFileFolders(str(), str(), str());
        std::filesystem::current_path(mOldFolder);
    }

    // Copies a plug-in into the asset folder under a new name and returns its full path. The mode
    // is set with chmod because the loading rules look at the write bits, and chmod is not subject
    // to the umask. A subfolder in the name must exist already.
    std::string Install(const std::string& from, const std::string& name, mode_t mode = 0755) {
        const std::string to = assets + "/" + name;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        chmod(to.c_str(), mode);
        Rescan();
        return to;
    }
    // Clears first, so entries added by other scans are lost and must be scanned again afterwards.
    // The relative "assets" works because the program folder is current.
    static void Rescan() {
        ClearFileMap();
        ScanAssetFolder("assets", str());
    }
    // RTLD_NOLOAD gives a handle just when the library is already in the process. That handle
    // counts as a reference, so without the dlclose the probe itself would keep the library
    // loaded.
    static bool IsLoaded(const std::string& path) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) dlclose(handle);
        return handle != nullptr;
    }

    LogCapture log;
    TestFolder program;
    std::string assets;
    host::PosixLibraryLoader loader;  // the real one: the plug-ins are built for this test

private:
    std::filesystem::path mOldFolder;
};

TEST_F(TDllGameStateTest, PluginFromTheAssetFolderAnswersThroughTheChain) {
    const std::string path = Install(kStatePlugin, "statehandler.zvmod");
    TestPlatform platform;
    std::vector<std::string> tail;
    {
        auto* plugin = new TDllGameState(&loader, assets.c_str());
        ASSERT_TRUE(plugin->Load("statehandler.zvmod"));
        TGameState::AddHandler(plugin);
        TGameState::AddHandler(new TailHandler(&tail));
        TGameState& state = *TGameState::Instance();

        // The plug-in consumes "plugin-mute", so the tail sees "level" alone, yet the store still
        // keeps the consumed value.
        state.SetState("plugin-mute", "1");
        state.SetState("level", "2");
        EXPECT_EQ(tail, (std::vector<std::string>{"level"}));
        EXPECT_STREQ(state.GetState("plugin-mute").CStr(), "1");
        EXPECT_TRUE(state.QueryMuteGame());
        EXPECT_FALSE(state.QueryRestartMode());
        state.SetState("plugin-menu", "1");
        EXPECT_TRUE(state.QueryJumpToMenu());
        // Its null QueryPaused entry answers no.
        EXPECT_FALSE(plugin->QueryPaused());

        // The plug-in receives the stored "x" and answers with text of its own, while "level"
        // passes through it unchanged.
        state.SetState("plugin-answer", "x");
        EXPECT_STREQ(state.GetState("plugin-answer").CStr(), "from plugin, after x");
        EXPECT_STREQ(state.GetState("level").CStr(), "2");
        EXPECT_TRUE(IsLoaded(path));
        // Deleting the store deletes the plug-in handler, which closes the library; the checks
        // before and after this line show both sides.
        TGameState::DeleteInstance();
    }
    EXPECT_FALSE(IsLoaded(path));
    EXPECT_TRUE(log.Has("Plug-in " + std::filesystem::canonical(path).string() + " loaded")) << log.Text();
}

TEST_F(TDllGameStateTest, AssetsPrefixAndLiteralPathInsideTheFolderLoad) {
    const std::string path = Install(kStatePlugin, "statehandler.zvmod");
    // An "assets/" prefix and a literal path after "::" both lead to the same file in the plug-in
    // folder.
    for (const std::string& name : {std::string("assets/statehandler.zvmod"), "::" + path}) {
        TDllGameState plugin(&loader, assets.c_str());
        EXPECT_TRUE(plugin.Load(name.c_str())) << name;
    }
}

TEST_F(TDllGameStateTest, PluginWithoutDestroyHandlerIsUnloadedUncreated) {
    const std::string path = Install(kNoDestroyPlugin, "nodestroy.zvmod");
    auto* plugin = new TDllGameState(&loader, assets.c_str());
    EXPECT_FALSE(plugin->Load("nodestroy.zvmod"));
    {
        // The refused library stays open until the plug-in object is deleted, so its own counter
        // can still be asked whether a handler was created. This extra handle must be closed
        // before the delete, or the library would remain loaded.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        auto calls = reinterpret_cast<int (*)()>(dlsym(handle, "CreateCalls"));
        ASSERT_NE(calls, nullptr);
        EXPECT_EQ(calls(), 0);
        dlclose(handle);
    }
    delete plugin;
    EXPECT_FALSE(IsLoaded(path));
    EXPECT_TRUE(log.Has("CreateHandler or DestroyHandler is missing"));
}

// Through the fake loader: which exports exist decides what is called.
int gCreateCalls = 0;
int gDestroyCalls = 0;
// Value-initialised, so its function entries are null and the plug-in object has to supply the
// default answers.
ZvModHandler gFakeHandler{};
ZvModHandler* FakeCreate() {
    ++gCreateCalls;
    return &gFakeHandler;
}
ZvModHandler* FakeCreateNothing() {
    ++gCreateCalls;
    return nullptr;
}
void FakeDestroy(ZvModHandler*) {
    ++gDestroyCalls;
}

TEST_F(TDllGameStateTest, ExportsDecideWhatIsCalled) {
    struct Case {
        const char* name;
        void* create;
        void* destroy;
        bool loads;
        int creates;
        int destroys;
    };
    // The last three columns are whether loading works, then the calls to create and to destroy. A
    // missing export stops loading before create is called. A create that returns null is called
    // once, but there is nothing to destroy, which gives 1 and 0.
    const Case cases[] = {
        {"whole", reinterpret_cast<void*>(&FakeCreate), reinterpret_cast<void*>(&FakeDestroy), true, 1, 1},
        {"no destroy", reinterpret_cast<void*>(&FakeCreate), nullptr, false, 0, 0},
        {"no create", nullptr, reinterpret_cast<void*>(&FakeDestroy), false, 0, 0},
        {"null handler", reinterpret_cast<void*>(&FakeCreateNothing), reinterpret_cast<void*>(&FakeDestroy),
         false, 1, 0},
    };
    for (const Case& c : cases) {
        // A real file with an accepted name and mode is needed, since the file checks come before
        // the loader. The fake is keyed by the canonical path because that is the path it is asked
        // for.
        const std::string path = std::filesystem::canonical(Install(kStatePlugin, "fake.zvmod")).string();
        host::FakeLibraryLoader loader;
        host::FakeLibraryLoader::Symbols symbols;
        // A null entry is left out of the table, so that looking up the export fails.
        if (c.create) symbols["CreateHandler"] = c.create;
        if (c.destroy) symbols["DestroyHandler"] = c.destroy;
        loader.AddLibrary(path, symbols);
        gCreateCalls = gDestroyCalls = 0;
        {
            // The inner scope ends the plug-in's life before the destroy and close counts are
            // read.
            TDllGameState plugin(&loader, assets.c_str());
            EXPECT_EQ(plugin.Load("fake.zvmod"), c.loads) << c.name;
            // A handler without functions answers the defaults.
            EXPECT_FALSE(plugin.SetState("k", "v")) << c.name;
            EXPECT_STREQ(plugin.GetState("k", "v"), "v") << c.name;
        }
        EXPECT_EQ(gCreateCalls, c.creates) << c.name;
        EXPECT_EQ(gDestroyCalls, c.destroys) << c.name;
        EXPECT_EQ(loader.OpenCount(path), 1) << c.name;
        // Even a refused library is closed, once for its single open.
        EXPECT_EQ(loader.CloseCount(path), 1) << c.name;
    }
}

TEST_F(TDllGameStateTest, OnlyPlainPluginFilesOfTheAssetFolderLoad) {
    TestFolder elsewhere;
    TestFolder user;
    std::filesystem::create_directory(assets + "/sub");
    // A folder with a fitting name shows that the ending alone is not enough.
    std::filesystem::create_directory(assets + "/folder.zvmod");
    Install(kStatePlugin, "x.zvmod.bak");
    Install(kStatePlugin, "sub/inner.zvmod");
    // 0775 lets the group write and 0757 lets others write; either bit is enough for a refusal.
    Install(kStatePlugin, "shared.zvmod", 0775);
    Install(kStatePlugin, "open.zvmod", 0757);
    Install(kStatePlugin, "plugin.so");
    for (const std::string& folder : {elsewhere.Path(), user.Path()}) {
        std::filesystem::copy_file(kStatePlugin, folder + "/outside.zvmod");
        chmod((folder + "/outside.zvmod").c_str(), 0755);
    }
    // The first link has a good name but leads outside, and the second stays inside but leads to a
    // .so file. Both are refused because the rules look at the target and not at the link.
    std::filesystem::create_symlink(elsewhere / "outside.zvmod", assets + "/link.zvmod");
    std::filesystem::create_symlink(assets + "/plugin.so", assets + "/renamed.zvmod");
    static const char kBytes[] = "not a library";
    RegisterMemoryFile("memory.zvmod", kBytes, sizeof kBytes);
    SetFileFolders(user.Path().c_str(), user.Path().c_str(), user.Path().c_str());
    // The user folder is scanned after this, because the rescan empties the map. The assertion
    // below proves that the "user:" name does resolve, so its refusal comes from the plug-in rules
    // and not from an unknown file.
    Rescan();
    ScanAssetFolder(user.Path().c_str(), "user:");
    ASSERT_TRUE(ResolveFileName("user:outside.zvmod", true).IsNotEmpty());

    struct Case {
        std::string name;
        const char* reason;
    };
    const char* kNotAsset = "not a file of the program's asset folder";
    const Case cases[] = {
        {"user:outside.zvmod", kNotAsset},
        {"common:outside.zvmod", kNotAsset},
        {"desktop:outside.zvmod", kNotAsset},
        {"memory.zvmod", kNotAsset},
        {"missing.zvmod", kNotAsset},
        {"folder.zvmod", kNotAsset},
        {"../" + std::filesystem::path(elsewhere.Path()).filename().string() + "/outside.zvmod", kNotAsset},
        {"x.zvmod.bak", "the file name does not end in .zvmod"},
        {"renamed.zvmod", "the file name does not end in .zvmod"},
        {"sub/inner.zvmod", "the file is not in the plug-in folder"},
        {"::" + (elsewhere / "outside.zvmod"), "the file is not in the plug-in folder"},
        {"::" + (user / "outside.zvmod"), "the file is not in the plug-in folder"},
        {"link.zvmod", "the file is not in the plug-in folder"},
        {"shared.zvmod", "the file is writable by group or others"},
        {"open.zvmod", "the file is writable by group or others"},
    };
    host::FakeLibraryLoader loader;  // knows no library: nothing may reach it
    for (const Case& c : cases) {
        TDllGameState plugin(&loader, assets.c_str());
        EXPECT_FALSE(plugin.Load(c.name.c_str())) << c.name;
        // The message quotes the name as it was asked for, not the resolved path.
        EXPECT_TRUE(log.Has("Plug-in " + c.name + " refused: " + c.reason)) << c.name << "\n" << log.Text();
    }
    RegisterMemoryFile("memory.zvmod", nullptr, 0);
}

TEST_F(TDllGameStateTest, AFolderOthersCanWriteIsRefused) {
    Install(kStatePlugin, "statehandler.zvmod");
    // The file itself keeps its accepted mode 0755, so the refusal can come from the folder's
    // write bits alone.
    chmod(assets.c_str(), 0777);
    host::FakeLibraryLoader loader;
    TDllGameState plugin(&loader, assets.c_str());
    EXPECT_FALSE(plugin.Load("statehandler.zvmod"));
    EXPECT_TRUE(log.Has("plug-in folder is writable by group or others"));
    chmod(assets.c_str(), 0700);
}

}  // namespace
