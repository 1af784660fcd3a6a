/*
 * Opens shared libraries with dlopen and wraps each handle in an object that closes it. Open
 * refuses unusable paths before any dl call, then gives the handle to a PosixLibrary, which looks
 * up symbols until Close or its destructor releases it. One mutex is shared by all libraries.
 */
#include "core/host/dynlib/posix/PosixLibraryLoader.h"

#include <dlfcn.h>

#include <mutex>

namespace VO50::host {

namespace {

// dlerror() keeps one message per thread, but a dlopen on another thread can
// still race with reading it on some systems; one lock keeps each call and
// its message together.
std::mutex& DlMutex() {
    static std::mutex m;
    return m;
}

// Call it with DlMutex held, right after the failing call. dlerror clears its message when read,
// so it is called once and the text is copied.
std::string LastDlError(const char* fallback) {
    const char* e = dlerror();
    return e ? std::string(e) : std::string(fallback);
}

class PosixLibrary : public DynamicLibrary {
public:
    explicit PosixLibrary(void* handle) : mHandle(handle) {}
    ~PosixLibrary() override { Close(nullptr); }

    void* Symbol(const std::string& name) override {
        if (!mHandle || name.empty() || name.find('\0') != std::string::npos) return nullptr;
        std::lock_guard<std::mutex> lock(DlMutex());
        return dlsym(mHandle, name.c_str());
    }

    bool Close(std::string* error) override {
        if (!mHandle) return true;
        std::lock_guard<std::mutex> lock(DlMutex());
        void* h = mHandle;
        // Cleared before dlclose, so a later Close, such as the destructor's, returns true and
        // does not close the handle twice, even when dlclose fails.
        mHandle = nullptr;
        if (dlclose(h) != 0) {
            if (error) *error = LastDlError("dlclose failed");
            return false;
        }
        return true;
    }

private:
    void* mHandle;
};

}  // namespace

LibraryResult PosixLibraryLoader::Open(const std::string& absolutePath) {
    LibraryResult result;
    // dlopen searches the system's library paths for a name without a slash; demanding a leading
    // one rules that out.
    if (absolutePath.empty() || absolutePath[0] != '/') {
        result.error = "not an absolute path: " + absolutePath;
        return result;
    }
    if (absolutePath.find('\0') != std::string::npos) {
        result.error = "path contains a NUL byte";
        return result;
    }
    std::lock_guard<std::mutex> lock(DlMutex());
    void* handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        result.error = LastDlError("dlopen failed");
        return result;
    }
    result.library = std::make_unique<PosixLibrary>(handle);
    return result;
}

}  // namespace VO50::host
