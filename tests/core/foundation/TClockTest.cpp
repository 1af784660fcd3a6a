/*
 * Checks a pausable clock against a test time source that moves only when a test sets it, so the
 * expected values are exact. Its reading is the time spent running, plus whatever SetTime put
 * there.
 */
#include "core/foundation/TClock.h"

#include <gtest/gtest.h>

#include "tests/core/foundation/support/TestFoundationServices.h"

using namespace VO50;

namespace {

class TClockTest : public ::testing::Test {
protected:
    // Declared before the clock, so the services exist when it is created and outlive it.
    TestFoundationServices test;
    std::shared_ptr<TClock> clock = TClock::Create();
};

}  // namespace

TEST_F(TClockTest, NewClockIsPausedAtZero) {
    test.SetTime(5000);
    EXPECT_TRUE(clock->IsPaused());
    EXPECT_EQ(clock->GetTime(), 0);
    EXPECT_STREQ(clock->GetClassName(), "TClock");
    EXPECT_TRUE(clock->IsClass(TClock::ClassId()));
    EXPECT_TRUE(clock->IsKindOf(TClock::ClassId()));
    EXPECT_FALSE(clock->IsClass(nullptr));
}

// 500 counted up to the pause, 1000 skipped, then 100 more gives 600.
TEST_F(TClockTest, PausedSpanDoesNotCount) {
    test.SetTime(1000);
    clock->Start();
    test.SetTime(1500);
    EXPECT_FALSE(clock->Pause());
    EXPECT_EQ(clock->GetTime(), 500);
    EXPECT_TRUE(clock->Pause());  // already paused
    test.SetTime(2500);
    EXPECT_EQ(clock->GetTime(), 500);
    clock->Start();
    test.SetTime(2600);
    EXPECT_EQ(clock->GetTime(), 600);
    clock->Start();  // running: nothing changes
    EXPECT_EQ(clock->GetTime(), 600);
}

TEST_F(TClockTest, ResetThenStartCountsFromZero) {
    test.SetTime(100);
    clock->Start();
    test.SetTime(900);
    clock->Reset();
    EXPECT_TRUE(clock->IsPaused());
    EXPECT_EQ(clock->GetTime(), 0);
    test.SetTime(4000);
    clock->Start();
    test.SetTime(4050);
    EXPECT_EQ(clock->GetTime(), 50);
}

TEST_F(TClockTest, SetTimeMovesARunningClock) {
    test.SetTime(200);
    clock->Start();
    clock->SetTime(10000);
    test.SetTime(300);
    // 10000 plus the 100 passed since SetTime.
    EXPECT_EQ(clock->GetTime(), 10100);
}
