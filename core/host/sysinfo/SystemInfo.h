#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VO50::host {

// What the machine says about itself, for the hardware report and the
// computer identifier. Every answer comes from what the system reports;
// nothing is started to find out. Nothing here names the machine or its
// user (no host name). Empty answers mean "unknown". Nothing is logged.
// Any thread.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // The hardware address of the first network adapter that has one (the
    // loopback device does not count), 1 to 8 bytes; empty when there is none.
    virtual std::vector<uint8_t> FirstHardwareAddress() = 0;

    // Kernel name, release and machine, e.g. "Linux 6.1.0-13-amd64 (x86_64)".
    virtual std::string OperatingSystem() = 0;

    // Processor model and count, e.g. "AMD Ryzen 5 3600 (12 CPUs)".
    virtual std::string Processor() = 0;

    // Installed memory in bytes; 0 when unknown.
    virtual uint64_t MemoryBytes() = 0;
};

}  // namespace VO50::host
