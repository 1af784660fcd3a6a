/*
 * Turns a Result code into static text for logs and error lines. One constant table holds a row
 * per known code, and the three getters each look the code up there and return one column of the
 * row. A code with no row gets fixed fallback strings, so callers never receive null and never
 * free anything.
 */
#include "core/host/gpu/GpuResult.h"

namespace VO50::gpu {
namespace {

struct Entry {
    Result code;
    const char* name;
    const char* description;
    const char* text;
};

// The joined text is built by literal concatenation at compile time, so name and desc must be
// string literals. DeviceLost yields "GPUERR_DEVICELOST: The device is lost and cannot be reset
// yet."
#define ZV_ENTRY(code, name, desc) \
    { Result::code, name, desc, name ": " desc }
// An enumerator added to Result needs a row here too; without one it still compiles but reports as
// unknown.
constexpr Entry kEntries[] = {
    ZV_ENTRY(Ok, "GPU_OK", "The call succeeded."),
    ZV_ENTRY(NotReady, "GPU_NOTREADY", "The call succeeded but its data is not ready yet."),
    ZV_ENTRY(InvalidCall, "GPUERR_INVALIDCALL",
             "The call is invalid: a parameter or the device's state does not allow it."),
    ZV_ENTRY(DeviceLost, "GPUERR_DEVICELOST", "The device is lost and cannot be reset yet."),
    ZV_ENTRY(DeviceNotReset, "GPUERR_DEVICENOTRESET", "The device is lost and can be reset now."),
    ZV_ENTRY(NotAvailable, "GPUERR_NOTAVAILABLE", "The requested feature is not available on this device."),
    ZV_ENTRY(OutOfMemory, "GPUERR_OUTOFMEMORY", "Not enough system memory for the call."),
    ZV_ENTRY(WrongThread, "GPUERR_WRONGTHREAD",
             "The call must be made on the thread that created the device."),
    ZV_ENTRY(AlreadyLocked, "GPUERR_ALREADYLOCKED", "The resource is already locked."),
    ZV_ENTRY(NotLocked, "GPUERR_NOTLOCKED", "The resource is not locked."),
    ZV_ENTRY(UnsupportedFormat, "GPUERR_UNSUPPORTEDFORMAT",
             "The device cannot use this format for this usage."),
    ZV_ENTRY(DriverError, "GPUERR_DRIVERERROR", "The graphics driver reported an internal error."),
    ZV_ENTRY(TexelsDropped, "GPUERR_TEXELSDROPPED",
             "The texture's copy in system memory was freed once the device had it."),
    ZV_ENTRY(OutOfVideoMemory, "GPUERR_OUTOFVIDEOMEMORY", "Not enough video memory for the call."),
};
#undef ZV_ENTRY

const Entry* Find(Result r) {
    for (const Entry& e : kEntries)
        if (e.code == r) return &e;
    // Reached for any value without a row, such as a raw 7 cast to Result.
    return nullptr;
}

}  // namespace

const char* GetResultName(Result r) {
    const Entry* e = Find(r);
    return e ? e->name : "GPUERR_UNKNOWN";
}

const char* GetResultDescription(Result r) {
    const Entry* e = Find(r);
    return e ? e->description : "Unknown result code.";
}

const char* GetResultText(Result r) {
    const Entry* e = Find(r);
    return e ? e->text : "GPUERR_UNKNOWN: Unknown result code.";
}

}  // namespace VO50::gpu
