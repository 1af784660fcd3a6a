#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/core/foundation/support/TestFolder.h"

namespace VO50 {
namespace {

std::string ReadLine(FILE* stream) {
    char buffer[256];
    if (!std::fgets(buffer, sizeof buffer, stream)) return std::string();
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Fresh data and runtime folders, and a first copy of the probe that runs
// until another copy asks for its window.
class SingleInstanceProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        first = popen((probe + " first").c_str(), "r");
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(ReadLine(first), "ready");
    }
    // Waits for the first copy's end; its exit status.
    int EndFirst() {
        const int status = pclose(first);
        first = nullptr;
        return status;
    }

    test::TestFolder data, runtime;
    const std::string probe = ZV_INSTANCE_PROBE;
    FILE* first = nullptr;
};

TEST_F(SingleInstanceProcessTest, SecondCopyEndsWithZeroAndTheFirstComesToFront) {
    FILE* second = popen((probe + " second").c_str(), "r");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ReadLine(second), "");  // its game never started
    const int secondStatus = pclose(second);
    ASSERT_TRUE(WIFEXITED(secondStatus));
    EXPECT_EQ(WEXITSTATUS(secondStatus), 0);

    EXPECT_EQ(ReadLine(first), "front");
    const int firstStatus = EndFirst();
    ASSERT_TRUE(WIFEXITED(firstStatus));
    EXPECT_EQ(WEXITSTATUS(firstStatus), 0);

    const std::string log = test::ReadFileBytes(data.Path() + "/Farrowmint/Velmora Application/logfile.txt");
    EXPECT_NE(log.find("Another copy asked for the window: bringing it to the front."), std::string::npos)
        << log;
}

TEST_F(SingleInstanceProcessTest, MultipleLetsASecondCopyStart) {
    FILE* second = popen((probe + " second --multiple").c_str(), "r");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ReadLine(second), "started");
    pclose(second);
    // Ends the first by asking for the window.
    FILE* third = popen((probe + " second").c_str(), "r");
    pclose(third);
    EXPECT_EQ(ReadLine(first), "front");
    EndFirst();
}

}  // namespace
}  // namespace VO50
