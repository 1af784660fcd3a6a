// The facade's configuration hook as settings writes reach it.
#include <gtest/gtest.h>

#include <string>

#include "core/foundation/Settings.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "tests/core/platform/TestPlatform.h"

using namespace VO50;

namespace {

class PlatformSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ClearSettings(); }
    void TearDown() override { ClearSettings(); }
};

}  // namespace

TEST_F(PlatformSettingsTest, HookIsNotReachedWithoutPlatformData) {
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

TEST_F(PlatformSettingsTest, HookRunsOnceThePlatformHasItsData) {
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

TEST_F(PlatformSettingsTest, UnusableViewportScaleKeepsTheCurrentFactor) {
    TestPlatform test;
    SetSetting("viewportscale", "2");
    for (const char* bad : {"0", "-1", "abc", "", "inf"}) {
        SetSetting("viewportscale", bad);
        EXPECT_FLOAT_EQ(test.Data().GetViewportScale(), 2.0f) << bad;
    }
    // The text itself is still stored.
    EXPECT_STREQ(GetSetting("viewportscale").CStr(), "inf");
}

TEST_F(PlatformSettingsTest, WritesAfterTheFacadeIsGoneAreStoredWithoutHook) {
    { TestPlatform test; }
    SetSetting("getspecs", "1");
    EXPECT_STREQ(GetSetting("getspecs").CStr(), "1");
    EXPECT_STREQ(GetSetting("specs", "none").CStr(), "none");
}
