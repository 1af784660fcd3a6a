#include "core/platform/ComputerId.h"

#include <cstring>
#include <vector>

#include "core/foundation/TThread.h"
#include "core/host/sysinfo/SystemInfo.h"

namespace VO50 {

namespace {

// 32 signs for the low five bits, 64 for the high three bits with the
// position; none is a blank, a comma or a double quote.
constexpr char kLow[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr char kHigh[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
static_assert(sizeof kLow == 33 && sizeof kHigh == 65);

}  // namespace

str ComputerIdFromBytes(const uint8_t address[8]) {
    uint8_t a[8];
    std::memcpy(a, address, 8);
    a[6] = a[3];
    a[7] = a[4];
    // Each byte against its neighbour: an address XORed through with one
    // value keeps its identifier.
    char text[17];
    for (int i = 0; i < 8; ++i) {
        const uint8_t b = a[i] ^ a[(i + 1) % 8];
        text[2 * i] = kLow[b & 0x1F];
        text[2 * i + 1] = kHigh[(b >> 5) | (i << 3)];
    }
    text[16] = 0;
    return str(text);
}

str MakeComputerId(host::SystemInfo& system) {
    uint8_t bytes[8] = {};
    const std::vector<uint8_t> address = system.FirstHardwareAddress();
    if (!address.empty()) {
        std::memcpy(bytes, address.data(), address.size() < 8 ? address.size() : 8);
    } else {
        unsigned guid[4];
        CreateGuid(guid);
        for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(guid[i / 4] >> (8 * (i % 4)));
    }
    return ComputerIdFromBytes(bytes);
}

}  // namespace VO50
