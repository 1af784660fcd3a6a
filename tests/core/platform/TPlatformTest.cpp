/*
 * Exercises the platform facade from construction to teardown: its global registration, clock,
 * settings, URL filter, random numbers, clipboard, screen mode and task lists. Most tests drive it
 * through TestPlatform, whose fake clock, launcher and clipboard let a test set the input and read
 * back what the facade passed on. Others build a TPlatform over plain platform data to see how it
 * behaves with no such services. The instance pointer, the service pointers and the settings store
 * are shared by the whole process, so a facade has to be gone before the next test starts. Tests
 * that look at the state after destruction therefore put the facade in an inner scope.
 */
#include "core/platform/TPlatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/foundation/FoundationServices.h"
#include "core/foundation/Log.h"
#include "core/foundation/TTask.h"
#include "core/foundation/Settings.h"
#include "core/platform/TPlatformData.h"
#include "core/render/RenderServices.h"
#include "core/script/ScriptServices.h"
#include "tests/core/platform/TestPlatform.h"
#include "tests/core/platform/support/TestFiles.h"

using namespace VO50;

namespace {

using test::LogCapture;

}  // namespace

// The null check at the start also depends on earlier tests: a facade left alive by one of them
// would fail here.
TEST(TPlatformTest, InstanceLivesWithTheFacade) {
    EXPECT_EQ(TPlatform::Instance(), nullptr);
    {
        TestPlatform test;
        EXPECT_EQ(TPlatform::Instance(), &test.Platform());
        // TestPlatform was given no app, so there is no window manager to return.
        EXPECT_EQ(test.Platform().GetWindowManager(), nullptr);
        // The layers below reach the facade through their services.
        EXPECT_EQ(FoundationServices(), &test.Platform());
        EXPECT_EQ(RenderServices(), &test.Platform());
        EXPECT_EQ(ScriptServices(), &test.Platform());
    }
    EXPECT_EQ(TPlatform::Instance(), nullptr);
    EXPECT_EQ(FoundationServices(), nullptr);
    EXPECT_EQ(RenderServices(), nullptr);
    EXPECT_EQ(ScriptServices(), nullptr);
}

TEST(TPlatformTest, FontsLiveWithThePlatformData) {
    auto font = std::make_shared<int>(0);  // stands for a font: only its lifetime counts
    std::weak_ptr<int> held = font;
    {
        TestPlatform test;
        TFontMap* fonts = ScriptServices()->GetFonts();
        ASSERT_EQ(fonts, &test.Data().GetFonts());
        (*fonts)["x"] = std::shared_ptr<TVectorFont>(font, reinterpret_cast<TVectorFont*>(font.get()));
        // The map entry was made with shared_ptr's aliasing constructor: it shares the int's
        // reference count and only carries the font pointer, which is never dereferenced. After
        // this reset the map is the sole owner, so the weak pointer shows exactly when the map
        // lets go.
        font.reset();
        EXPECT_FALSE(held.expired());
    }
    // The platform data frees its fonts when it is destroyed.
    EXPECT_TRUE(held.expired());
}

TEST(TPlatformTest, GetTimeCountsFromConstructionOnTheTimeSource) {
    TestPlatform test;
    EXPECT_EQ(test.Platform().GetTime(), 0u);
    test.Advance(250);
    EXPECT_EQ(test.Platform().GetTime(), 250u);
    // SetTime counts from the facade's start time, so this replaces the 250 ms reached above and
    // does not add to it. With the 300 ms pause below, 1000 - 300 gives 700.
    test.SetTime(1000);
    EXPECT_EQ(test.Platform().GetTime(), 1000u);
    // Only the portal wrapper's pause is taken off.
    test.Data().SetPortalPausedTime(300);
    EXPECT_EQ(test.Platform().GetTime(), 700u);
}

// Runs on the default time source with a real sleep, so only bounds can be checked. The one-minute
// ceiling holds because the count starts at construction, however long the machine has been up.
TEST(TPlatformTest, SteadyTimeSourceDoesNotGoBack) {
    TPlatform platform(new TPlatformData());
    const uint32_t a = platform.GetTime();
    platform.Sleep(2);
    const uint32_t b = platform.GetTime();
    EXPECT_GE(b, a + 2);
    EXPECT_LT(b, 60000u);
}

TEST(TPlatformTest, ConstructionWritesTheFixedSettings) {
    // Both values are stored before the facade exists, to tell apart the two kinds of setting:
    // construction overwrites memorymax with 536870912 (512 x 1024 x 1024) but keeps a gamename
    // that is already there.
    SetSetting("memorymax", "1");
    SetSetting("gamename", "My Game");
    // The url value ends at the first space, so "more" is not part of downloadurl. The bare
    // stringtest switch, given no value, reads as true.
    TestPlatform test("game.exe -url=https://example.com/get more --stringtest");
    EXPECT_STREQ(GetSetting("memorymax").CStr(), "536870912");
    EXPECT_STREQ(GetSetting("virtualvram").CStr(), "54525952");
    EXPECT_STREQ(GetSetting("downloadurl").CStr(), "https://example.com/get");
    EXPECT_TRUE(IsSettingTrue("stringtest"));
    EXPECT_STREQ(GetSetting("buildtag").CStr(), "VelmoraGame");
    EXPECT_STREQ(GetSetting("gamename").CStr(), "My Game");
    EXPECT_STREQ(test.Platform().GetGameName().CStr(), "My Game");
    EXPECT_STREQ(GetSetting("cheatmode").CStr(), "0");
}

// The fallback "gone" comes back only if the key is missing, so it proves the entry was removed
// and not merely reset.
TEST(TPlatformTest, DestructionEmptiesTheSettings) {
    { TestPlatform test; }
    EXPECT_STREQ(GetSetting("memorymax", "gone").CStr(), "gone");
}

TEST(TPlatformTest, GameNameDefaultsWithoutSetting) {
    TestPlatform test;
    EXPECT_STREQ(test.Platform().GetGameName().CStr(), "Velmora Application");
    EXPECT_STREQ(test.Platform().GetVersionText().CStr(), "");
}

TEST(TPlatformTest, OpenUrlPassesOnlyAbsoluteWebAddresses) {
    LogCapture log;
    TestPlatform test;
    // Beyond wrong schemes, the list covers an empty host (also with a path after it), spaces,
    // quotes, control and non-ASCII bytes, and a character placed before an otherwise valid
    // address.
    const char* refused[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "http://a\nb",
        "ftp://x",
        "example.com/page",
        "/relative/path",
        "",
        "http://",
        "https:///etc/passwd",
        "https://example.com/a b?c=\"d\"",
        "https://example.com/\t",
        "https://example.com/\x7f",
        "https://ex\xc3\xa4mple.com/",
        " https://example.com/",
        "-https://example.com/",
    };
    for (const char* url : refused) test.Platform().OpenURL(url);
    EXPECT_TRUE(test.Launcher().Opened().empty());
    const std::string text = log.Text();
    EXPECT_NE(text.find("OpenURL refused: file:///etc/passwd"), std::string::npos);
    EXPECT_NE(text.find("OpenURL refused: javascript:alert(1)"), std::string::npos);
    // The address is made printable: the line break never reaches the log.
    EXPECT_NE(text.find("OpenURL refused: http://a\\x0Ab"), std::string::npos);

    // The scheme is matched in either case, and quotes, ampersands and semicolons are allowed
    // after the host. Each address must reach the launcher unchanged and in call order.
    const char* passed[] = {
        "https://example.com/a?c=\"d\"&e='f';g",
        "http://localhost:8080/x#frag",
        "HTTPS://EXAMPLE.COM/",
    };
    for (const char* url : passed) test.Platform().OpenURL(url);
    const auto opened = test.Launcher().Opened();
    ASSERT_EQ(opened.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(opened[i], passed[i]);
}

TEST(TPlatformTest, OpenUrlWithoutLauncherIsRefused) {
    LogCapture log;
    TPlatform platform(new TPlatformData());
    platform.OpenURL("https://example.com/");
    EXPECT_NE(log.Text().find("OpenURL refused: https://example.com/"), std::string::npos);
}

TEST(TPlatformTest, RandRangeStaysWithinBothEnds) {
    TestPlatform test;
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = test.Platform().RandRange(-2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
        seen.insert(v);
    }
    // With 2000 draws over five values, a missing value means an end is excluded, not bad luck.
    EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));
    EXPECT_EQ(test.Platform().RandRange(7, 7), 7);
    for (int i = 0; i < 1000; ++i) {
        const float f = test.Platform().RandFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
}

TEST(TPlatformTest, PlatformsSeededFromFreshGuidsDiffer) {
    uint32_t first[8];
    uint32_t second[8];
    {
        TestPlatform test;
        for (uint32_t& v : first) v = test.Platform().Random();
    }
    {
        TestPlatform test;
        for (uint32_t& v : second) v = test.Platform().Random();
    }
    // A fixed seed would repeat the sequence; fresh identifiers do not.
    EXPECT_NE(std::string(reinterpret_cast<char*>(first), sizeof first),
              std::string(reinterpret_cast<char*>(second), sizeof second));
    // A default-constructed generator stands for the fixed seed; matching its first number would
    // mean the platform never reseeded its own.
    TMersenneTwister fixed;
    EXPECT_NE(first[0], fixed.Next());
}

TEST(TPlatformTest, ClipboardGoesThroughTheService) {
    TestPlatform test;
    EXPECT_TRUE(test.Platform().StringToClipboard("h\xc3\xa9llo"));
    EXPECT_EQ(test.Clipboard().text, "h\xc3\xa9llo");
    EXPECT_STREQ(test.Platform().GetClipboardText().CStr(), "h\xc3\xa9llo");
    // The fake still holds the earlier text, so the empty string read below comes from the failed
    // call and not from an empty clipboard.
    test.Clipboard().fail = true;
    EXPECT_FALSE(test.Platform().SetClipboardText("x"));
    EXPECT_STREQ(test.Platform().GetClipboardText().CStr(), "");

    TPlatform bare(new TPlatformData());
    EXPECT_FALSE(bare.SetClipboardText("x"));
    EXPECT_STREQ(bare.GetClipboardText().CStr(), "");
}

TEST(TPlatformTest, ScreenModeAndDisplayOffset) {
    TestPlatform test;
    test.Data().SetScreenMode(1024, 768, true, true, 3);
    int w = 0, h = 0, ms = -1;
    bool full = false, aspect = false;
    test.Platform().GetScreenMode(&w, &h, &full, &aspect, &ms);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_TRUE(full);
    EXPECT_TRUE(aspect);
    EXPECT_EQ(ms, 0);  // only 2, 4 and 6 are levels
    // Callers may leave out any output, even all of them at once.
    test.Platform().GetScreenMode(nullptr, nullptr, nullptr, nullptr, nullptr);

    struct Case {
        int backWidth, backHeight, x, y;
    };
    // The offset is half the surplus of the back buffer over the 1024x768 screen, rounded down:
    // (1365 - 1024) / 2 = 170 and (819 - 768) / 2 = 25. In the last case x would be -12, which
    // also cancels the 66 that y would get.
    const Case cases[] = {
        {1024, 768, 0, 0},
        {1365, 768, 170, 0},
        {1024, 819, 0, 25},
        {1000, 900, 0, 0},  // either half negative: no offset
    };
    for (const Case& c : cases) {
        test.Data().SetBackBufferSize(c.backWidth, c.backHeight);
        const TDisplayOffset offset = test.Data().GetDisplayOffset();
        EXPECT_EQ(offset.x, c.x) << c.backWidth << "x" << c.backHeight;
        EXPECT_EQ(offset.y, c.y) << c.backWidth << "x" << c.backHeight;
    }
}

// The host page switch overrides only the full-screen request; the multisample level 4 is kept.
TEST(TPlatformTest, HostPageRunIsNeverFullScreen) {
    TestPlatform test("game.exe -pq=1");
    test.Data().SetScreenMode(800, 600, true, false, 4);
    bool full = true;
    int ms = 0;
    test.Platform().GetScreenMode(nullptr, nullptr, &full, nullptr, &ms);
    EXPECT_FALSE(full);
    EXPECT_FALSE(test.Platform().IsFullScreen());
    EXPECT_EQ(ms, 4);
}

TEST(TPlatformTest, QuitAndCursorStateAreRecorded) {
    TestPlatform test;
    // Starts at 1 because 0 is a valid exit code: the later check then shows that the code was
    // really written.
    int code = 1;
    EXPECT_FALSE(test.Data().IsQuitPosted(&code));
    test.Platform().PostQuitMessage(0);
    EXPECT_TRUE(test.Data().IsQuitPosted(&code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(test.Data().IsCursorVisible());
    test.Platform().ShowCursor(false);
    EXPECT_FALSE(test.Data().IsCursorVisible());
}

namespace {

struct CountingTask : TTask {
    explicit CountingTask(int* runs) : runs(runs) {}
    bool Run() override {
        ++*runs;
        return true;
    }
    // Points at the test's local counter, which goes out of scope before the facade deletes a task
    // still in its list. Only Run may use it, never a destructor.
    int* runs;
};

}  // namespace

TEST(TPlatformTest, TaskListsBelongToTheFacade) {
    TestPlatform test;
    int runs = 0;
    auto* task = new CountingTask(&runs);
    test.Platform().AddTask(task);
    test.Platform().GetTaskList()->Run(0);
    EXPECT_EQ(runs, 1);
    // The task is still listed after its run. Removing it hands ownership back to the caller,
    // hence the delete below, and a second removal finds nothing and returns false.
    EXPECT_TRUE(test.Platform().RemoveTask(task));
    EXPECT_FALSE(test.Platform().RemoveTask(task));
    delete task;

    auto* reset = new CountingTask(&runs);
    test.Platform().AddResetTask(reset);
    test.Platform().GetResetTaskList()->Run(0);
    EXPECT_EQ(runs, 2);
    // Left in the list: the facade deletes it (checked by the leak sanitizer).
}
