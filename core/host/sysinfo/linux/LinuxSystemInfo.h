#pragma once

#include <string_view>

#include "core/host/sysinfo/SystemInfo.h"

namespace VO50::host {

// SystemInfo from getifaddrs (AF_PACKET entries, in the kernel's interface
// order), uname and the texts of /proc/cpuinfo and /proc/meminfo.
class LinuxSystemInfo : public SystemInfo {
public:
    std::vector<uint8_t> FirstHardwareAddress() override;
    std::string OperatingSystem() override;
    std::string Processor() override;
    uint64_t MemoryBytes() override;
};

// The readers of the /proc texts, apart so they can be tested on fixed text.
// The first "model name" (or, on machines that lack it, "Hardware" or
// "cpu model") with the number of "processor" entries: "<model> (<n> CPUs)",
// or "<model>" alone when no entry is counted; empty when no model is given.
std::string ProcessorFromCpuInfo(std::string_view cpuinfo);
// "MemTotal:" in kB as bytes; 0 when absent or unreadable.
uint64_t MemoryFromMemInfo(std::string_view meminfo);

}  // namespace VO50::host
