/*
 * Exercises the process-wide settings store through its free functions: text goes in with
 * SetSetting and comes back through GetSetting, or as a flag through IsSettingTrue. The store
 * outlives each test, so the fixture empties it on both sides. The middle tests follow
 * "cheatmode", a value the store works out itself when certain keys are written. The last ones
 * watch the change hook that an installed TestFoundationServices receives, then read on a second
 * thread during writes.
 */
#include "core/foundation/Settings.h"
#include "core/foundation/TEncryptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <utility>
#include <vector>

#include "tests/core/foundation/support/TestFoundationServices.h"

using namespace VO50;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Clearing before and after keeps a leftover key from answering a later check that expects the
    // default.
    void SetUp() override { ClearSettings(); }
    void TearDown() override { ClearSettings(); }
};

}  // namespace

TEST_F(SettingsTest, IsSettingTrueReadsTheTextAsAnInteger) {
    struct Case {
        const char* value;  // null: key absent
        bool expected;
    };
    // Leading digits decide: "12abc" reads as 12 and " 3" as 3, while "true" has no digits and
    // reads as 0. Any nonzero result counts as true, so "-1" does too.
    const Case cases[] = {
        {"true", false}, {"yes", false}, {"", false},  {"0", false},    {nullptr, false},
        {"1", true},     {"2", true},    {"-1", true}, {"12abc", true}, {" 3", true},
    };
    for (const Case& c : cases) {
        ClearSettings();
        // A null value skips the write, which keeps the absent key apart from the "" row, where
        // the key exists but is empty.
        if (c.value) SetSetting("flag", c.value);
        EXPECT_EQ(IsSettingTrue("flag"), c.expected) << (c.value ? c.value : "(absent)");
    }
}

TEST_F(SettingsTest, EmptyValueIsReturnedInsteadOfTheDefault) {
    EXPECT_STREQ(GetSetting("publisher", "Farrowmint\\").CStr(), "Farrowmint\\");
    SetSetting("publisher", "");
    // The default stands in for a missing key only; a stored empty text is an answer of its own.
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
    // Writing "computerid" alone triggers the evaluation, so "cheatmode" already exists as "0" and
    // the default "unset" is not used.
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
    // The code is the identifier enciphered under the same key text that was stored, so the store
    // must arrive at the same result to open the mode.
    const str code = cipher.EncryptString("AB12CD34EF56GH78");
    SetSetting("cheatcode", code);
    EXPECT_STREQ(GetSetting("cheatmode").CStr(), "1");

    // Another machine's identifier, or another key, closes it again.
    SetSetting("computerid", "ZZ12CD34EF56GH78");
    EXPECT_STREQ(GetSetting("cheatmode").CStr(), "0");
    SetSetting("computerid", "AB12CD34EF56GH78");
    // The cheat code is still stored, so putting the identifier back is enough: each write to one
    // of these keys evaluates the mode again.
    EXPECT_STREQ(GetSetting("cheatmode").CStr(), "1");
    SetSetting("encryptionkey", "otherkey");
    EXPECT_STREQ(GetSetting("cheatmode").CStr(), "0");
}

TEST_F(SettingsTest, OtherKeysDoNotTouchDeveloperMode) {
    SetSetting("gamename", "x");
    // Getting the default back shows that an unrelated write does not even create "cheatmode".
    EXPECT_STREQ(GetSetting("cheatmode", "unset").CStr(), "unset");
}

TEST_F(SettingsTest, HookHearsEveryWriteWhileServicesAreInstalled) {
    SetSetting("before", "1");  // no services yet: stored, nobody told
    {
        // The inner scope sets how long the services stay installed; the write after it must find
        // no hook.
        TestFoundationServices services;
        SetSetting("viewportscale", "1.5");
        SetSetting("empty", "");
        SetSetting("viewportscale", "2");
        using Change = std::pair<std::string, std::string>;
        // Changes arrive in write order, with repeated keys and empty values included. "before" is
        // missing because it was written before the installation.
        EXPECT_EQ(services.settingChanges,
                  (std::vector<Change>{{"viewportscale", "1.5"}, {"empty", ""}, {"viewportscale", "2"}}));
        EXPECT_STREQ(GetSetting("before").CStr(), "1");
    }
    SetSetting("after", "1");  // removed again: stored without hook
    EXPECT_STREQ(GetSetting("after").CStr(), "1");
}

TEST_F(SettingsTest, HookMayWriteSettingsOfItsOwn) {
    // The hook runs outside the store's lock, as the facade's "getspecs"
    // answer needs: a write from inside it must not deadlock.
    TestFoundationServices services;
    // The nested write calls this hook again with "specs", which fails the comparison, so the
    // recursion ends after one level.
    services.onSettingChanged = [](const str& key, const str&) {
        if (key.Equals("getspecs")) SetSetting("specs", "<specs />");
    };
    SetSetting("getspecs", "1");
    EXPECT_STREQ(GetSetting("specs").CStr(), "<specs />");
    // The outer change is recorded ahead of the nested one. The size is asserted first because the
    // next line indexes the vector.
    ASSERT_EQ(services.settingChanges.size(), 2u);
    EXPECT_EQ(services.settingChanges[1].first, "specs");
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
            // rfind with position 0 is a prefix test, so a torn or mixed text would count as a bad
            // read.
            if (text != "none" && text.rfind("value-", 0) != 0) badReads.fetch_add(1);
            IsSettingTrue("counter");
        }
    });
    for (int i = 0; i < 20000; ++i) {
        SetSetting("keepogguncompressed", str::Format("value-%d", i));
        SetSetting("counter", str::Format("%d", i & 1));
        // Twenty extra keys, key0 to key19000, make the store grow while the reader is looking
        // things up.
        if (i % 1000 == 0) SetSetting(str::Format("key%d", i), "x");
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_STREQ(GetSetting("keepogguncompressed").CStr(), "value-19999");
}
