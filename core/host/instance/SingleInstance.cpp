/*
 * Derives the names from the path's text alone, so copies given the same text agree on them.
 */
#include "core/host/instance/SingleInstance.h"

namespace VO50::host {

std::string InstanceBaseName(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        // For example, "C:\Games\A.exe" becomes "cgamesa.exe"; NUL bytes are dropped too.
        if (c == '/' || c == '\\' || c == ':' || c == '\0') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::string InstanceMutexName(const std::string& path) {
    return InstanceBaseName(path) + "_MUTEX";
}

std::string InstanceChannelName(const std::string& path) {
    return InstanceBaseName(path) + "_WNDCLASS";
}

}  // namespace VO50::host
