#pragma once

#include "core/host/sysinfo/SystemInfo.h"

namespace VO50::host {

// Answers whatever the test put in its fields.
class FakeSystemInfo : public SystemInfo {
public:
    std::vector<uint8_t> FirstHardwareAddress() override { return hardwareAddress; }
    std::string OperatingSystem() override { return operatingSystem; }
    std::string Processor() override { return processor; }
    uint64_t MemoryBytes() override { return memoryBytes; }

    std::vector<uint8_t> hardwareAddress;
    std::string operatingSystem;
    std::string processor;
    uint64_t memoryBytes = 0;
};

}  // namespace VO50::host
