/*
 * Checks that plug-ins can be opened, searched for exports and closed, first with the POSIX loader
 * on a real library, then with the fake loader on symbols registered by hand. Open gives a
 * LibraryResult holding either a library or an error text, and Symbol gives untyped addresses that
 * the tests cast to the function types below. The plug-in's own live-handler counter shows whether
 * a close really unloaded it.
 */
#include "core/host/dynlib/posix/PosixLibraryLoader.h"

#include <gtest/gtest.h>

#include <string>

#include "core/host/dynlib/fake/FakeLibraryLoader.h"
#include "tests/core/host/support/TempDir.h"

namespace VO50::host {
namespace {

using CreateFn = void* (*)();
using DestroyFn = void (*)(void*);
using CountFn = int (*)();

// The build supplies this path; it has to be absolute, because Open refuses anything else.
const std::string kPlugin = ZV_TEST_PLUGIN;

TEST(PosixLibraryLoader, OpensAPluginAndCallsItsExports) {
    PosixLibraryLoader loader;
    LibraryResult r = loader.Open(kPlugin);
    ASSERT_TRUE(r.Ok()) << r.error;
    auto create = reinterpret_cast<CreateFn>(r.library->Symbol("CreateHandler"));
    auto destroy = reinterpret_cast<DestroyFn>(r.library->Symbol("DestroyHandler"));
    auto live = reinterpret_cast<CountFn>(r.library->Symbol("LiveHandlers"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    ASSERT_NE(live, nullptr);

    void* handler = create();
    ASSERT_NE(handler, nullptr);
    // The plug-in hands out the address of its static int, which holds 42, so reading it proves
    // the call landed in the right library.
    EXPECT_EQ(*static_cast<int*>(handler), 42);
    EXPECT_EQ(live(), 1);
    destroy(handler);
    EXPECT_EQ(live(), 0);

    EXPECT_EQ(r.library->Symbol("NoSuchExport"), nullptr);
    EXPECT_EQ(r.library->Symbol(""), nullptr);
    // Length 14 counts 6 letters, the NUL and 7 letters, so the whole name reaches Symbol.
    EXPECT_EQ(r.library->Symbol(std::string("Create\0Handler", 14)), nullptr);
}

TEST(PosixLibraryLoader, CloseUnloadsSoStateStartsAfresh) {
    PosixLibraryLoader loader;
    {
        LibraryResult r = loader.Open(kPlugin);
        ASSERT_TRUE(r.Ok()) << r.error;
        // The handler is left undestroyed on purpose: the counter stands at 1 at the close, so a 0
        // after reopening can only come from a fresh load.
        reinterpret_cast<CreateFn>(r.library->Symbol("CreateHandler"))();
        EXPECT_EQ(reinterpret_cast<CountFn>(r.library->Symbol("LiveHandlers"))(), 1);
        std::string error;
        EXPECT_TRUE(r.library->Close(&error)) << error;
        EXPECT_EQ(r.library->Symbol("LiveHandlers"), nullptr);
        EXPECT_TRUE(r.library->Close());  // twice is harmless
    }
    LibraryResult again = loader.Open(kPlugin);
    ASSERT_TRUE(again.Ok()) << again.error;
    EXPECT_EQ(reinterpret_cast<CountFn>(again.library->Symbol("LiveHandlers"))(), 0);
}

TEST(PosixLibraryLoader, FailuresComeBackAsText) {
    test::TempDir tmp;
    ASSERT_TRUE(test::WriteFile(tmp / "notalib.zvmod", "plain text, not a library"));
    struct Case {
        std::string path;
        // A piece of text the error must contain: the rule broken, or the file name for paths that
        // pass the first checks.
        std::string inError;
    };
    const Case cases[] = {
        {"", "absolute"},
        {"testplugin.zvmod", "absolute"},  // no search path, no current folder
        {"./testplugin.zvmod", "absolute"},
        {tmp / "missing.zvmod", "missing.zvmod"},
        {tmp / "notalib.zvmod", "notalib.zvmod"},
        {std::string("/tmp/a\0b", 8), "NUL"},
    };
    PosixLibraryLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LibraryResult r = loader.Open(c.path);
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.error.find(c.inError), std::string::npos) << r.error;
    }
}

int FakeCreateCalls = 0;
void* FakeCreate() {
    // The counter doubles as the handler: its address is what the test expects back from create.
    ++FakeCreateCalls;
    return &FakeCreateCalls;
}

TEST(FakeLibraryLoader, OffersTheGivenSymbolsAndCountsCloses) {
    FakeLibraryLoader loader;
    loader.AddLibrary("/plugins/metrics.zvmod", {{"CreateHandler", reinterpret_cast<void*>(&FakeCreate)}});
    EXPECT_FALSE(loader.Open("/plugins/other.zvmod").Ok());
    // The fake matches the full registered path; the bare file name finds nothing.
    EXPECT_FALSE(loader.Open("metrics.zvmod").Ok());
    {
        LibraryResult r = loader.Open("/plugins/metrics.zvmod");
        ASSERT_TRUE(r.Ok());
        auto create = reinterpret_cast<void* (*)()>(r.library->Symbol("CreateHandler"));
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create(), &FakeCreateCalls);
        EXPECT_EQ(r.library->Symbol("DestroyHandler"), nullptr);
        EXPECT_EQ(loader.CloseCount("/plugins/metrics.zvmod"), 0);
    }
    EXPECT_EQ(loader.OpenCount("/plugins/metrics.zvmod"), 1);
    // Nothing calls Close here: the count goes from 0 to 1 because the result left its scope and
    // took the library with it.
    EXPECT_EQ(loader.CloseCount("/plugins/metrics.zvmod"), 1);
}

}  // namespace
}  // namespace VO50::host
