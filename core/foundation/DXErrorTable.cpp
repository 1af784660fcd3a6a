/*
 * Gives result codes of the graphics device and the sound output a readable name and text, for
 * messages and the log. MakeTable gathers both layers' codes into one array, FindDXError searches
 * it, DXErrorText formats what was found, and LogDXError writes that to the log. A code missing
 * from the two lists is reported as unknown, even if its layer has a text for it.
 */
#include "core/foundation/DXErrorTable.h"

#include <array>
#include <cstddef>

#include "core/foundation/Log.h"
#include "core/foundation/TypedFormat.h"
#include "core/host/audio/AudioOutput.h"
#include "core/host/gpu/GpuResult.h"

namespace VO50 {

namespace {

using gpu::Result;

// Every code the device layer reports; names and texts come from its table.
constexpr Result kCodes[] = {
    Result::Ok,
    Result::NotReady,
    Result::InvalidCall,
    Result::DeviceLost,
    Result::DeviceNotReset,
    Result::NotAvailable,
    Result::OutOfMemory,
    Result::WrongThread,
    Result::AlreadyLocked,
    Result::NotLocked,
    Result::UnsupportedFormat,
    Result::DriverError,
    Result::TexelsDropped,
    Result::OutOfVideoMemory,
};

// The sound output's failures (its success shares the code 0 above).
constexpr audio::Result kAudioCodes[] = {
    audio::Result::InvalidCall, audio::Result::NoDevice,      audio::Result::OutOfMemory,
    audio::Result::BadFormat,   audio::Result::AlreadyLocked, audio::Result::NotLocked,
};

using Table = std::array<DXErrorEntry, std::size(kCodes) + std::size(kAudioCodes)>;

// The audio entries start right behind the graphics ones; the array type takes its size from both
// lists, so a new code needs only its line there.
Table MakeTable() {
    Table table{};
    for (std::size_t i = 0; i < std::size(kCodes); ++i)
        table[i] = DXErrorEntry{static_cast<unsigned>(kCodes[i]), gpu::GetResultName(kCodes[i]),
                                gpu::GetResultDescription(kCodes[i])};
    for (std::size_t i = 0; i < std::size(kAudioCodes); ++i)
        table[std::size(kCodes) + i] =
            DXErrorEntry{static_cast<unsigned>(kAudioCodes[i]), audio::GetResultName(kAudioCodes[i]),
                         audio::GetResultDescription(kAudioCodes[i])};
    return table;
}

}  // namespace

const DXErrorEntry* FindDXError(int code) {
    // Built once, on the first call; later calls only read it.
    static const Table table = MakeTable();
    for (const DXErrorEntry& entry : table)
        if (entry.code == unsigned(code)) return &entry;
    return nullptr;
}

str DXErrorText(int code) {
    if (const DXErrorEntry* entry = FindDXError(code))
        return TypedFormat("%s: %s", entry->name, entry->description);
    return TypedFormat("unknown error 0x%x", unsigned(code));
}

// The code is not tested, so a success code is logged too. An unknown code shows its hex value
// twice, once in the text and once in the brackets.
void LogDXError(int code, const char* file, int line) {
    WriteLog(
        TypedFormat("DX Error: %s (0x%x), File %s, Line %d", DXErrorText(code), unsigned(code), file, line));
}

}  // namespace VO50
