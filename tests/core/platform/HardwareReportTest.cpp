/*
 * Checks the text built from a fake system and an optional graphics provider. Known values become
 * attributes of a single element, special characters are escaped, and unknown values leave no
 * attribute behind.
 */
#include "core/platform/HardwareReport.h"

#include <gtest/gtest.h>

#include "core/host/sysinfo/fake/FakeSystemInfo.h"

using namespace VO50;

namespace {

class FixedGpu : public TGpuInfoProvider {
public:
    TGpuDescription DescribeGpu() override { return gpu; }
    TGpuDescription gpu;
};

TEST(HardwareReportTest, ReportsWhatIsKnownAsAttributes) {
    host::FakeSystemInfo system;
    system.operatingSystem = "Linux 6.1.0 (x86_64)";
    system.processor = "Some <CPU> \"X\" & Co (4 CPUs)";
    // 8 << 30 bytes are 8 * 1024 = 8192 megabytes in the report.
    system.memoryBytes = 8ull << 30;
    EXPECT_STREQ(CollectHardwareReport(system).CStr(),
                 "<specs OperatingSystem=\"Linux 6.1.0 (x86_64)\" "
                 "Processor='Some &lt;CPU&gt; &quot;X&quot; &amp; Co (4 CPUs)' Memory=\"8192MB RAM\" />");

    FixedGpu gpu;
    gpu.gpu = {"llvmpipe", "Mesa", ""};
    SetGpuInfoProvider(&gpu);
    // Empty text and zero bytes count as unknown, as does the empty third graphics field.
    system.processor.clear();
    system.memoryBytes = 0;
    const str report = CollectHardwareReport(system);
    // The provider is a local object, so it is unregistered before the test ends.
    SetGpuInfoProvider(nullptr);
    EXPECT_STREQ(
        report.CStr(),
        "<specs OperatingSystem=\"Linux 6.1.0 (x86_64)\" CardName=\"llvmpipe\" Manufacturer=\"Mesa\" />");
}

TEST(HardwareReportTest, NothingKnownGivesTheBareRoot) {
    host::FakeSystemInfo system;
    EXPECT_STREQ(CollectHardwareReport(system).CStr(), "<specs />");
}

}  // namespace
