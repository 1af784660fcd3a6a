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
// Names and texts are the GPU device layer's and the sound output's own.
const DXErrorEntry* FindDXError(int code);

}  // namespace VO50
