#pragma once

#include <string>

namespace VO50::host {

struct PlugInFileResult {
    std::string path;   // the file's real path (links resolved); empty on refusal
    std::string error;  // why the file was refused; empty on success

    bool Ok() const { return error.empty(); }
};

// Whether a file may be loaded as a plug-in: after resolving links it must
// lie directly in folder (not below it), be a regular file whose name ends
// in extension, and be writable by its owner alone (no group or other write
// bit); the folder too. Both paths may be relative to the current folder. Nothing is
// logged; the file is not opened. Any thread.
PlugInFileResult CheckPlugInFile(const std::string& path, const std::string& folder,
                                 const std::string& extension);

}  // namespace VO50::host
