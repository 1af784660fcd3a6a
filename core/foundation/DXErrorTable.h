#pragma once

#include "core/foundation/str.h"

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

// Name and description of a GPU device result code ("NAME: description"),
// from the table behind FindDXError; "unknown error 0x%x" for any other code.
// Returned by value.
str DXErrorText(int code);

// Writes "DX Error: %s (0x%x), File %s, Line %d" to the log for a failed
// device call.
void LogDXError(int code, const char* file, int line);

}  // namespace VO50
