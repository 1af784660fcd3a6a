/*
 * Answers the hardware questions from kernel interfaces. Processor and memory take the same path:
 * a /proc file is read whole, split into name and value fields, and searched by a parser that
 * needs only the text. The network address and system name come straight from library calls.
 * Nothing is cached, so each query reads the system again, and a failed read ends as an empty or
 * zero answer.
 */
#include "core/host/sysinfo/linux/LinuxSystemInfo.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace VO50::host {

namespace {

// /proc texts are small; the cap keeps a strange file from growing memory.
constexpr size_t kMaxProcText = 1 << 20;

std::string ReadProcText(const char* path) {
    std::string text;
    FILE* f = std::fopen(path, "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    // Reads until fread gives nothing instead of asking for a size first, as /proc files report a
    // size of 0. The cap is tested before each read, so the last block may pass it by less than
    // 4096 bytes.
    while (text.size() < kMaxProcText && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Calls f(name, value) for each "name : value" line.
template <typename F>
void ForEachField(std::string_view text, F&& f) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Splits at the first colon, so later colons stay in the value; lines without one, such as
        // the blank lines between processors, are skipped.
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        f(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
}

}  // namespace

std::string ProcessorFromCpuInfo(std::string_view cpuinfo) {
    std::string model;
    int count = 0;
    // Each logical processor has its own block, so two blocks with the same model name give one
    // model and a count of 2.
    ForEachField(cpuinfo, [&](std::string_view name, std::string_view value) {
        if (name == "processor") {
            ++count;
        } else if (model.empty() && !value.empty() &&
                   (name == "model name" || name == "Hardware" || name == "cpu model")) {
            model.assign(value);
        }
    });
    if (model.empty()) return model;
    if (count > 0) model += " (" + std::to_string(count) + (count == 1 ? " CPU)" : " CPUs)");
    return model;
}

uint64_t MemoryFromMemInfo(std::string_view meminfo) {
    uint64_t bytes = 0;
    ForEachField(meminfo, [&](std::string_view name, std::string_view value) {
        if (name != "MemTotal" || bytes != 0) return;
        uint64_t kb = 0;
        size_t i = 0;
        for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
            // Keeps kb * 10 + 9 within UINT64_MAX / 1024, so neither adding the next digit nor the
            // later multiplication by 1024 can overflow.
            if (kb > (UINT64_MAX / 1024 - 9) / 10) return;  // absurd; leave unknown
            kb = kb * 10 + uint64_t(value[i] - '0');
        }
        // Digits end at the first other character: "2048 kB" gives kb = 2048 and 2097152 bytes.
        // Without a leading digit the answer stays 0.
        if (i > 0) bytes = kb * 1024;
    });
    return bytes;
}

std::vector<uint8_t> LinuxSystemInfo::FirstHardwareAddress() {
    std::vector<uint8_t> address;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return address;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
        if (it->ifa_flags & IFF_LOOPBACK) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        // sll_addr holds 8 bytes, while the reported length can be larger for some link types.
        const size_t length = link->sll_halen < 8 ? link->sll_halen : 8;
        if (length == 0) continue;
        address.assign(link->sll_addr, link->sll_addr + length);
        break;
    }
    freeifaddrs(list);
    return address;
}

std::string LinuxSystemInfo::OperatingSystem() {
    utsname names{};
    if (uname(&names) != 0) return std::string();
    // The node name (the host name) stays out on purpose.
    return std::string(names.sysname) + " " + names.release + " (" + names.machine + ")";
}

std::string LinuxSystemInfo::Processor() {
    return ProcessorFromCpuInfo(ReadProcText("/proc/cpuinfo"));
}

uint64_t LinuxSystemInfo::MemoryBytes() {
    return MemoryFromMemInfo(ReadProcText("/proc/meminfo"));
}

}  // namespace VO50::host
