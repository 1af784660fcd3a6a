#include "core/foundation/Settings.h"
#include "core/foundation/TEncryptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "core/platform/TestPlatform.h"

using namespace VO50;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ClearSettings(); }
    void TearDown() override { ClearSettings(); }
};

}  // namespace

TEST_F(SettingsTest, IsSettingTrueReadsTheTextAsAnInteger) {
    struct Case {
        const char* value;  // null: key absent
        bool expected;
    };
    const Case cases[] = {
        {"true", false}, {"yes", false}, {"", false},  {"0", false},    {nullptr, false},
        {"1", true},     {"2", true},    {"-1", true}, {"12abc", true}, {" 3", true},
    };
    for (const Case& c : cases) {
        ClearSettings();
        if (c.value) SetSetting("flag", c.value);
        EXPECT_EQ(IsSettingTrue("flag"), c.expected) << (c.value ? c.value : "(absent)");
    }
}

TEST_F(SettingsTest, EmptyValueIsReturnedInsteadOfTheDefault) {
    EXPECT_STREQ(GetSetting("publisher", "Farrowmint\\").CStr(), "Farrowmint\\");
    SetSetting("publisher", "");
    EXPECT_STREQ(GetSetting("publisher", "Farrowmint\\").CStr(), "");
    SetSetting("publisher", "Acme");
    EXPECT_STREQ(GetSetting("publisher", "x").CStr(), "Acme");
}

TEST_F(SettingsTest, KeysAreCaseSensitiveAndLaterWritesReplace) {
    SetSetting("soundlevel", "5");
    SetSetting("soundlevel", "7");
    EXPECT_STREQ(GetSetting("soundlevel").CStr(), "7");
    EXPECT_STREQ(GetSetting("SoundLevel", "none").CStr(), "none");
}

TEST_F(SettingsTest, ClearSettingsEmptiesTheStore) {
    SetSetting("a", "1");
    ClearSettings();
    EXPECT_STREQ(GetSetting("a", "gone").CStr(), "gone");
}

TEST_F(SettingsTest, DeveloperModeStaysOffWithoutAMatchingCode) {
    SetSetting("computerid", "1234");
    EXPECT_STREQ(GetSetting("cheatmode", "unset").CStr(), "0");
    // The evaluation creates the other two keys empty.
    EXPECT_STREQ(GetSetting("cheatcode", "absent").CStr(), "");
    EXPECT_STREQ(GetSetting("encryptionkey", "absent").CStr(), "");

    SetSetting("encryptionkey", "key");
    SetSetting("cheatcode", "code");
    EXPECT_STREQ(GetSetting("cheatmode").CStr(), "0");
    EXPECT_FALSE(IsSettingTrue("cheatmode"));
}

TEST_F(SettingsTest, DeveloperModeOpensForTheComputerIdEncipheredUnderTheKey) {
    SetSetting("encryptionkey", "gamekey");
    SetSetting("computerid", "AB12CD34EF56GH78");
    TEncryptor cipher;
    cipher.SetKey("gamekey");
    const str code = cipher.EncryptString("AB12CD34EF56GH78");
    SetSetting("cheatcode", code);
    EXPECT_STREQ(GetSetting("cheatmode").CStr(), "1");

    // Another machine's identifier, or another key, closes it again.
    SetSetting("computerid", "ZZ12CD34EF56GH78");
    EXPECT_STREQ(GetSetting("cheatmode").CStr(), "0");
    SetSetting("computerid", "AB12CD34EF56GH78");
    EXPECT_STREQ(GetSetting("cheatmode").CStr(), "1");
    SetSetting("encryptionkey", "otherkey");
    EXPECT_STREQ(GetSetting("cheatmode").CStr(), "0");
}

TEST_F(SettingsTest, OtherKeysDoNotTouchDeveloperMode) {
    SetSetting("gamename", "x");
    EXPECT_STREQ(GetSetting("cheatmode", "unset").CStr(), "unset");
}

TEST_F(SettingsTest, HookIsNotReachedWithoutPlatformData) {
    // No facade at all.
    SetSetting("getspecs", "1");
    EXPECT_STREQ(GetSetting("specs", "none").CStr(), "none");

    // A facade without platform data.
    {
        TPlatform platform(nullptr);
        ASSERT_EQ(TPlatform::Instance(), &platform);
        SetSetting("getspecs", "1");
        EXPECT_STREQ(GetSetting("specs", "none").CStr(), "none");
    }
    EXPECT_EQ(TPlatform::Instance(), nullptr);
}

TEST_F(SettingsTest, HookRunsOnceThePlatformHasItsData) {
    TestPlatform test;
    SetSetting("getspecs", "1");
    // The hardware report of this machine.
    EXPECT_EQ(std::string(GetSetting("specs").CStr()).rfind("<specs OperatingSystem=\"Linux ", 0), 0u)
        << GetSetting("specs").CStr();

    float scale = 0.0f;
    EXPECT_FALSE(test.Data().GetDisplayScale(&scale));
    EXPECT_FLOAT_EQ(scale, 1.0f);
    SetSetting("viewportscale", "1.5");
    EXPECT_TRUE(test.Data().GetDisplayScale(&scale));
    EXPECT_FLOAT_EQ(scale, 1.5f);
    EXPECT_TRUE(test.Data().IsViewportScaling());

    // The renderer may change the current factor for a while and restore it.
    test.Data().SetViewportScale(1.0f);
    test.Data().RestoreViewportScale();
    EXPECT_FLOAT_EQ(test.Data().GetViewportScale(), 1.5f);
}

TEST_F(SettingsTest, UnusableViewportScaleKeepsTheCurrentFactor) {
    TestPlatform test;
    SetSetting("viewportscale", "2");
    for (const char* bad : {"0", "-1", "abc", "", "inf"}) {
        SetSetting("viewportscale", bad);
        EXPECT_FLOAT_EQ(test.Data().GetViewportScale(), 2.0f) << bad;
    }
    // The text itself is still stored.
    EXPECT_STREQ(GetSetting("viewportscale").CStr(), "inf");
}

TEST_F(SettingsTest, WritesAfterTheFacadeIsGoneAreStoredWithoutHook) {
    { TestPlatform test; }
    SetSetting("getspecs", "1");
    EXPECT_STREQ(GetSetting("getspecs").CStr(), "1");
    EXPECT_STREQ(GetSetting("specs", "none").CStr(), "none");
}

TEST_F(SettingsTest, ConcurrentReadsAndWritesStayConsistent) {
    // One writer on this thread, one reader like the loader thread: every
    // read sees either the default or one whole value that was written.
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        while (!done.load()) {
            const str value = GetSetting("keepogguncompressed", "none");
            const std::string text = value.CStr();
            if (text != "none" && text.rfind("value-", 0) != 0) badReads.fetch_add(1);
            IsSettingTrue("counter");
        }
    });
    for (int i = 0; i < 20000; ++i) {
        SetSetting("keepogguncompressed", str::Format("value-%d", i));
        SetSetting("counter", str::Format("%d", i & 1));
        if (i % 1000 == 0) SetSetting(str::Format("key%d", i), "x");
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_STREQ(GetSetting("keepogguncompressed").CStr(), "value-19999");
}
