// The library frame: the error report and its quit, the cheat-mode query,
// the random generator, the single instances and the Lua table readers.

#include <gtest/gtest.h>

#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/Random.h"
#include "tests/lib/frame/HeartbeatSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

// The reported name is whatever follows the last backslash, so "dir\\" ends up with an empty name,
// as the empty path does.
TEST(LibraryFrame, ReportErrorLogsOneLineWithTheBareFileName) {
    LogFolder log;
    const struct {
        const char* file;
        const char* expected;
    } cases[] = {
        {"a\\b\\c", "ERROR:x   FILE:c LINE:7"},
        {"c", "ERROR:x   FILE:c LINE:7"},
        {".\\lib\\src\\settings.cpp", "ERROR:x   FILE:settings.cpp LINE:7"},
        {"dir\\", "ERROR:x   FILE: LINE:7"},
        {"", "ERROR:x   FILE: LINE:7"},
    };
    for (const auto& c : cases) ReportError("x", c.file, 7, false);
    const std::vector<std::string> lines = log.Lines();
    // Asserted, not expected, because the loop below uses the line index to index cases.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].expected) << cases[i].file;

    // The message is text, never a format.
    ReportError("100% %s %n", "f", 1, false);
    EXPECT_EQ(log.Lines().back(), "ERROR:100% %s %n   FILE:f LINE:1");
}

using LibraryFrameWindows = HeartbeatFixture;

TEST_F(LibraryFrameWindows, ReportErrorWithQuitEndsTheGameAtTheNextMessagePass) {
    ReportError("Cannot find 'levels' table for Gameplay!", "lib\\gameplay.cpp", 12, true);
    EXPECT_NE(Log().find("ERROR:Cannot find 'levels' table for Gameplay!   FILE:gameplay.cpp LINE:12\n"),
              std::string::npos)
        << Log();
    // ReportError only queues one message. The quit is posted when ProcessMessages handles it, so
    // the caller still runs to its end.
    EXPECT_FALSE(facade->Data().IsQuitPosted(nullptr));  // not inside the call
    EXPECT_EQ(manager->GetQueuedMessageCount(), 1);
    manager->ProcessMessages();
    EXPECT_TRUE(facade->Data().IsQuitPosted(nullptr));
}

// Any non-zero number turns the mode on, so "2" counts like "1". Text that is no number reads as
// off, as do an empty and an absent value.
TEST(LibraryFrame, CheatModeIsTheSettingReadAsAnInteger) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"2", true}, {"abc", false}};
    for (const auto& c : cases) {
        // Clearing first makes the nullptr case a truly absent setting and keeps one case's value
        // out of the next.
        VO50::ClearSettings();
        if (c.value) VO50::SetSetting(VO50::SettingKeys::kCheatMode, c.value);
        EXPECT_EQ(IsCheatMode(), c.on) << (c.value ? c.value : "absent");
    }
    // Settings outlive the test body, so the last value must not reach later tests.
    VO50::ClearSettings();
}

TEST(LibraryFrame, RandomStaysInItsRange) {
    VO50::TestPlatform platform;
    Random* random = Random::Create();
    EXPECT_EQ(Random::Create(), random);  // a second creation keeps the first
    for (int i = 0; i < 2000; ++i) {
        // Both ends are inclusive: a range of one value can only return that value.
        EXPECT_EQ(random->NextInt(3, 3), 3);
        const int n = random->NextInt(0, 9);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 9);
    }
    // This range holds 2^32 values, one more than a uint32_t can count, and its width of
    // 4294967295 already exceeds INT32_MAX.
    const int wide = random->NextInt(INT32_MIN, INT32_MAX);
    (void)wide;  // the widest range must not overflow
    Random::Destroy();
    EXPECT_EQ(Random::Instance(), nullptr);
}

TEST(LibraryFrame, AlphaSitsInTheTopByte) {
    // Zeroed first so the checks pass only if InitColorChannelShifts writes both globals; 0xFF
    // shifted left by 24 gives 0xFF000000.
    gAlphaShift = 0;
    gAlphaMask = 0;
    InitColorChannelShifts();
    EXPECT_EQ(gAlphaShift, 24);
    EXPECT_EQ(gAlphaMask, 0xFF000000u);
}

TEST_F(LibraryFrameWindows, LuaTableReadersFallBackToTheirDefaults) {
    Exec("desc = { name = 'door', speed = 2.5, count = 'x' }");
    // Leaves the table on top of the Lua stack, where the TLuaTable constructor takes it from, so
    // nothing may be pushed in between.
    lua_getglobal(L, "desc");
    auto* table = new VO50::TLuaTable(L);  // pins and pops it
    EXPECT_STREQ(GetLuaString(table, "name", "none").CStr(), "door");
    EXPECT_STREQ(GetLuaString(table, "missing", "none").CStr(), "none");
    EXPECT_DOUBLE_EQ(GetLuaNumber(table, "speed", 1.0), 2.5);
    EXPECT_DOUBLE_EQ(GetLuaNumber(table, "missing", 1.0), 1.0);
    EXPECT_DOUBLE_EQ(GetLuaNumber(table, "count", 1.0), 1.0);  // another type
    EXPECT_STREQ(GetLuaString(nullptr, "name", "none").CStr(), "none");
    // Released here, while L is still open, since TearDown runs only after the test body.
    delete table;
}

}  // namespace
}  // namespace zvlib::test
