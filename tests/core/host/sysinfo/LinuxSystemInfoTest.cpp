/*
 * Checks how the processor and memory facts are read from Linux's text reports, then asks the real
 * machine. The two parsers take the text as an argument, so fixed samples can stand for other
 * hardware and for broken input, while LinuxSystemInfo itself is held only to loose bounds.
 */
#include "core/host/sysinfo/linux/LinuxSystemInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace VO50::host;

namespace {

struct CpuCase {
    const char* name;
    const char* text;
    const char* expected;
};

// The count comes from the processor lines: two of them give "(2 CPUs)", and with none the suffix
// is left out. Hardware serves when no model is named, an empty model name is passed over for a
// later one, and without a model the result is empty even if processors were counted.
const CpuCase kCpuCases[] = {
    {"x86 two cores",
     "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i5 CPU @ 2.40GHz\n\n"
     "processor\t: 1\nmodel name\t: Intel(R) Core(TM) i5 CPU @ 2.40GHz\n",
     "Intel(R) Core(TM) i5 CPU @ 2.40GHz (2 CPUs)"},
    {"one core", "processor : 0\nmodel name : Small CPU\n", "Small CPU (1 CPU)"},
    {"arm board", "processor : 0\nBogoMIPS : 48.00\n\nHardware : BCM2835\n", "BCM2835 (1 CPU)"},
    {"model without processor lines", "cpu model : R4000\n", "R4000"},
    {"no model", "processor : 0\nprocessor : 1\n", ""},
    {"empty", "", ""},
    {"line without colon and empty model", "garbage\nmodel name :\nmodel name : Later\n", "Later"},
};

class ProcessorFromCpuInfoTest : public ::testing::TestWithParam<CpuCase> {};

TEST_P(ProcessorFromCpuInfoTest, ReadsTheModelAndCount) {
    EXPECT_EQ(ProcessorFromCpuInfo(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, ProcessorFromCpuInfoTest, ::testing::ValuesIn(kCpuCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest doesn't take spaces in test names, so "x86 two cores"
                             // becomes x86_two_cores. Names must still differ after this change.
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(MemoryFromMemInfoTest, ReadsMemTotalInBytes) {
    EXPECT_EQ(MemoryFromMemInfo("MemTotal:       16318096 kB\nMemFree:  1 kB\n"), 16318096ull * 1024);
    EXPECT_EQ(MemoryFromMemInfo("MemFree:  1 kB\nMemTotal: 2048 kB\n"), 2048ull * 1024);
    EXPECT_EQ(MemoryFromMemInfo("MemFree:  1 kB\n"), 0u);
    EXPECT_EQ(MemoryFromMemInfo("MemTotal: lots\n"), 0u);
    // Too large for 64 bits, so it reads as 0, like a missing or unreadable value, not as a
    // wrapped size.
    EXPECT_EQ(MemoryFromMemInfo("MemTotal: 99999999999999999999999999 kB\n"), 0u);
}

TEST(LinuxSystemInfoTest, AnswersFromThisMachine) {
    LinuxSystemInfo info;
    const std::string os = info.OperatingSystem();
    EXPECT_EQ(os.rfind("Linux ", 0), 0u) << os;
    EXPECT_GT(info.MemoryBytes(), 0u);
    // The same adapter every time.
    EXPECT_EQ(info.FirstHardwareAddress(), info.FirstHardwareAddress());
    // Only an upper bound, so a machine without an adapter may give an empty address.
    EXPECT_LE(info.FirstHardwareAddress().size(), 8u);
}

}  // namespace
