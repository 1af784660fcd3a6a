#pragma once

#include <cstdint>

namespace VO50::gpu {

// Result of every device call that can fail. Values are 32-bit codes; a code
// with the top bit set is a failure. OutOfVideoMemory keeps the number the
// engine tests for.
enum class Result : uint32_t {
    Ok = 0,
    NotReady = 1,  // success, but the data is not there yet
    InvalidCall = 0x8A500001,
    DeviceLost = 0x8A500002,
    DeviceNotReset = 0x8A500003,
    NotAvailable = 0x8A500004,
    OutOfMemory = 0x8A500005,
    WrongThread = 0x8A500006,
    AlreadyLocked = 0x8A500007,
    NotLocked = 0x8A500008,
    UnsupportedFormat = 0x8A500009,
    DriverError = 0x8A50000A,
    TexelsDropped = 0x8A50000B,  // the CPU copy was freed; see GpuTexture::SetTexelsReloadable
    OutOfVideoMemory = 0x8876017C,
};

inline bool Failed(Result r) {
    return (static_cast<uint32_t>(r) & 0x80000000u) != 0;
}
inline bool Succeeded(Result r) {
    return !Failed(r);
}

// Short constant-like name of a code ("GPU_OK", "GPUERR_DEVICELOST", ...), and a
// one-sentence description. Unknown codes give "GPUERR_UNKNOWN" and a text that
// says so. The returned strings are static.
const char* GetResultName(Result r);
const char* GetResultDescription(Result r);
// "name: description", static storage, for the engine's error line.
const char* GetResultText(Result r);

}  // namespace VO50::gpu
