#pragma once

namespace VO50 {

// One graphics device result code with its name and a short description.
struct DXErrorEntry {
    unsigned code;
    const char* name;
    const char* description;
};

// The entry of a device result code, or null when the code is not known.
// The table is static; the pointers stay valid for the whole run.
// This is the one place that maps codes to texts: when the device layer
// offers its own table, this lookup forwards to it.
const DXErrorEntry* FindDXError(int code);

}  // namespace VO50
