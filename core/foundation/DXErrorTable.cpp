#include "core/foundation/DXErrorTable.h"

namespace VO50 {

namespace {

// The result codes the engine logs, with the values the device layer reports.
constexpr DXErrorEntry kEntries[] = {
    {0x00000000u, "S_OK", "the call succeeded"},
    {0x80004001u, "E_NOTIMPL", "the call is not implemented"},
    {0x80004005u, "E_FAIL", "the call failed for an unspecified reason"},
    {0x8007000Eu, "E_OUTOFMEMORY", "not enough system memory to complete the call"},
    {0x80070057u, "E_INVALIDARG", "an argument passed to the call is not valid"},
    {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY", "not enough video memory to complete the call"},
    {0x8876021Cu, "D3DERR_WASSTILLDRAWING", "the device is still busy with an earlier drawing call"},
    {0x88760827u, "D3DERR_DRIVERINTERNALERROR", "the display driver reported an internal fault"},
    {0x88760866u, "D3DERR_NOTFOUND", "the requested item was not found"},
    {0x88760867u, "D3DERR_MOREDATA", "more data is available than the given buffer holds"},
    {0x88760868u, "D3DERR_DEVICELOST", "the device is lost and cannot be used until it is reset"},
    {0x88760869u, "D3DERR_DEVICENOTRESET", "the device was lost and can be reset now"},
    {0x8876086Au, "D3DERR_NOTAVAILABLE", "the device does not support the requested feature"},
    {0x8876086Cu, "D3DERR_INVALIDCALL", "the call is not valid, for instance an argument is out of range"},
};

}  // namespace

const DXErrorEntry* FindDXError(int code) {
    for (const DXErrorEntry& entry : kEntries)
        if (entry.code == unsigned(code)) return &entry;
    return nullptr;
}

}  // namespace VO50
