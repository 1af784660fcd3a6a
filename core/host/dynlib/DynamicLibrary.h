#pragma once

#include <memory>
#include <string>

namespace VO50::host {

// A loaded shared library (a plug-in). Destroying it closes it.
// Symbol addresses are valid only while the library is open.
class DynamicLibrary {
public:
    virtual ~DynamicLibrary() = default;

    // The address of an exported symbol; null when absent or when closed.
    virtual void* Symbol(const std::string& name) = 0;

    // Unloads the library (when no other handle keeps it). False, with the
    // reason in *error when given, if the system refused; the library counts
    // as closed either way. Closing twice does nothing and answers true.
    virtual bool Close(std::string* error = nullptr) = 0;
};

struct LibraryResult {
    std::unique_ptr<DynamicLibrary> library;  // null on failure
    std::string error;                        // the system's text on failure

    bool Ok() const { return library != nullptr; }
};

// Opens shared libraries by absolute path only, so no search path (and no
// current folder) can put another file in its place. All symbols are bound
// at load time, so a library with missing dependencies fails here, not at a
// later call. Any thread; nothing is logged.
class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;

    virtual LibraryResult Open(const std::string& absolutePath) = 0;
};

}  // namespace VO50::host
