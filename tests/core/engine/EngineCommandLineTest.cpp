/*
 * Checks how command-line switches and a settings file turn into stored settings or returned
 * values, without a run of the whole engine. Several tests send a table of inputs through one
 * parsing function and compare its result, or what GetSetting then gives, with the expected text.
 * The settings store is shared by the whole process, so the fixture empties it after each test,
 * and the loops that write to it empty it before each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/engine/EngineMain.h"
#include "core/foundation/Log.h"
#include "core/foundation/Settings.h"
#include "core/script/lua/TScriptWatch.h"
#include "core/platform/TPlatformData.h"
#include "tests/core/platform/TestPlatform.h"
#include "tests/core/foundation/support/TestFolder.h"

namespace VO50 {
namespace {

class EngineCommandLineTest : public ::testing::Test {
protected:
    void TearDown() override { ClearSettings(); }
};

// One command line and what it must leave behind: the pairs in set read back exactly, the keys in
// unset do not exist at all.
struct OptionsCase {
    const char* line;
    std::vector<std::pair<const char*, const char*>> set;  // key, value
    std::vector<const char*> unset;
};

// "scriptrunlimit" sets how long a script may run without yielding; what is
// no number of seconds leaves the default, with a line.
TEST_F(EngineCommandLineTest, TheScriptRunLimitSetting) {
    const struct {
        const char* value;  // null: unset
        double seconds;
        // Whether a refusal must be logged. Zero counts as a valid number of seconds, so it is
        // stored silently.
        bool said;
    } cases[] = {
        {nullptr, TScriptWatch::kDefaultRunLimit, false},
        {"3", 3, false},
        {"0", 0, false},
        {"2.5", 2.5, false},
        {"ten", TScriptWatch::kDefaultRunLimit, true},
        {"-1", TScriptWatch::kDefaultRunLimit, true},
        {"5s", TScriptWatch::kDefaultRunLimit, true},
        {"inf", TScriptWatch::kDefaultRunLimit, true},
    };
    test::TestFolder folder;
    SetLogFolder(folder.Path().c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        ClearSettings();
        if (c.value) SetSetting("scriptrunlimit", c.value);
        // The log grows from case to case, so its length is taken first and only the text added by
        // this case is searched.
        const size_t before = test::ReadFileBytes(folder.Path() + "/logfile.txt").size();
        // A marker: rows that expect the default must get it from ApplyScriptRunLimit, not find it
        // left over from the row before.
        TScriptWatch::SetRunLimit(-7);
        ApplyScriptRunLimit();
        EXPECT_EQ(TScriptWatch::GetRunLimit(), c.seconds);
        const std::string log = test::ReadFileBytes(folder.Path() + "/logfile.txt").substr(before);
        EXPECT_EQ(log.find("Setting scriptrunlimit: '") != std::string::npos, c.said) << log;
    }
    // The fixture clears only settings, so the log folder and the run limit are put back here.
    SetLogFolder(nullptr);
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
}

TEST_F(EngineCommandLineTest, OptionsPairs) {
    // An ampersand or one blank separates pairs, but two blanks end the list, so b stays unset in
    // the third row. A piece without an equals sign sets nothing. The first equals sign splits key
    // from value: b=x=y stores x=y, and a= stores an empty value.
    const std::vector<OptionsCase> cases = {
        {"game.bin options=a=1&b=2", {{"a", "1"}, {"b", "2"}}, {}},
        {"options=a=1 b=2", {{"a", "1"}, {"b", "2"}}, {}},
        {"options=a=1  b=2", {{"a", "1"}}, {"b"}},
        {"options=a", {}, {"a"}},
        {"-x options=a=1&b=2 -y", {{"a", "1"}, {"b", "2"}}, {"-y"}},
        {"options=a=&b=x=y", {{"a", ""}, {"b", "x=y"}}, {}},
        {"no switch a=1", {}, {"a"}},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.line);
        ClearSettings();
        ApplyOptionsSwitch(c.line);
        // The fallback text tells a missing key from one stored with an empty value.
        for (const auto& [key, value] : c.set) EXPECT_STREQ(GetSetting(key, "<absent>").CStr(), value) << key;
        for (const char* key : c.unset) EXPECT_STREQ(GetSetting(key, "<absent>").CStr(), "<absent>") << key;
    }
}

TEST_F(EngineCommandLineTest, CheatCode) {
    // The code is the single word after the switch, so "abc def" gives abc. A switch with nothing
    // behind it gives the same empty string as no switch.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"game --cheat", ""},   {"game --cheat ", ""}, {"game --cheat abc def", "abc"},
        {"--cheat xyz", "xyz"}, {"game", ""},
    };
    for (const auto& [line, code] : cases) EXPECT_STREQ(CheatCodeSwitch(line).CStr(), code) << line;
}

TEST_F(EngineCommandLineTest, EmbeddingWindowIsHexadecimal) {
    // The digits need no prefix and end at the blank. Bad digits, an explicit 0 and a missing
    // switch all return 0, so the result alone does not tell them apart.
    EXPECT_EQ(EmbeddingWindowSwitch("-wnd=1f2 -x"), uintptr_t(0x1f2));
    EXPECT_EQ(EmbeddingWindowSwitch("-wnd=0"), uintptr_t(0));
    EXPECT_EQ(EmbeddingWindowSwitch("-wnd=zz"), uintptr_t(0));
    EXPECT_EQ(EmbeddingWindowSwitch("none"), uintptr_t(0));
}

TEST_F(EngineCommandLineTest, WorkingDirSwitch) {
    // Quotes let the folder contain blanks and are stripped; a missing closing quote takes the
    // rest of the line. Unquoted, the first blank ends the folder.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"game -wd=\"/tmp/my games/velmora\" -x", "/tmp/my games/velmora"},
        {"game -wd=/tmp/plain -x", "/tmp/plain"},
        {"game -wd=\"/tmp/unclosed quote", "/tmp/unclosed quote"},
        {"game", ""},
    };
    for (const auto& [line, folder] : cases)
        EXPECT_STREQ(TPlatformData::WorkingDirSwitch(line).CStr(), folder) << line;
}

TEST_F(EngineCommandLineTest, UrlAndStringTestTogether) {
    TestPlatform platform("game -url=http://example.test/a?b=1 --stringtest");
    EXPECT_STREQ(GetSetting("downloadurl", "").CStr(), "http://example.test/a?b=1");
    EXPECT_STREQ(GetSetting("stringtest", "").CStr(), "1");
}

TEST_F(EngineCommandLineTest, SettingsFileBecomesSettings) {
    test::TestFolder folder;
    // The root element's name does not matter here. Each child becomes a setting named after its
    // tag, and an empty element is stored as an empty value, not skipped.
    test::WriteFileBytes(folder / "settings.xml",
                         "<?xml version=\"1.0\"?>\n<anything><gamename>Velmora</gamename><empty/>"
                         "<memorymax>5</memorymax></anything>");
    ReadSettingsFile(str("::") + (folder / "settings.xml").c_str());
    EXPECT_STREQ(GetSetting("gamename", "").CStr(), "Velmora");
    EXPECT_STREQ(GetSetting("empty", "<absent>").CStr(), "");
    EXPECT_STREQ(GetSetting("memorymax", "").CStr(), "5");
    // The file does not name this key, yet it reads as 0 and not as the empty fallback.
    EXPECT_STREQ(GetSetting("cheatmode", "").CStr(), "0");
}

TEST_F(EngineCommandLineTest, BrokenSettingsFileChangesNothing) {
    test::TestFolder folder;
    // The text breaks off inside gamename, so nothing read before the error may be kept.
    test::WriteFileBytes(folder / "settings.xml", "<settings><gamename>Vel");
    ReadSettingsFile(str("::") + (folder / "settings.xml").c_str());
    ReadSettingsFile(str("::") + (folder / "absent.xml").c_str());
    EXPECT_STREQ(GetSetting("gamename", "<absent>").CStr(), "<absent>");
}

}  // namespace
}  // namespace VO50
