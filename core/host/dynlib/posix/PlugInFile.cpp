/*
 * Decides whether a file may be loaded as a plug-in. File and folder are first resolved to their
 * real paths, and the later tests work on those, names first and permission bits after. The first
 * failed test returns its reason with an empty path.
 */
#include "core/host/dynlib/PlugInFile.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace VO50::host {

namespace {

std::string RealPath(const std::string& path) {
    // c_str() ends at the first NUL, so a path holding one would resolve as a shorter, different
    // path.
    if (path.empty() || path.find('\0') != std::string::npos) return std::string();
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

PlugInFileResult Refuse(std::string why) {
    return PlugInFileResult{std::string(), std::move(why)};
}

}  // namespace

PlugInFileResult CheckPlugInFile(const std::string& path, const std::string& folder,
                                 const std::string& extension) {
    const std::string realFolder = RealPath(folder);
    if (realFolder.empty()) return Refuse("the plug-in folder does not exist");
    const std::string real = RealPath(path);
    if (real.empty()) return Refuse("the file does not exist");

    const size_t slash = real.rfind('/');
    const std::string parent = slash == 0 ? std::string("/") : real.substr(0, slash);
    const std::string name = real.substr(slash + 1);
    // A file in a subfolder, or a link that leads out of the folder, fails here.
    if (parent != realFolder) return Refuse("the file is not in the plug-in folder");
    // The size test keeps the subtraction below from wrapping; a file named just ".so" is refused
    // for the extension ".so", as 3 <= 3.
    if (extension.empty() || name.size() <= extension.size() ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return Refuse("the file name does not end in " + extension);

    struct stat info {};
    // A folder others may write lets them swap the file after this check.
    if (stat(realFolder.c_str(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)))
        return Refuse("the plug-in folder is writable by group or others");
    if (stat(real.c_str(), &info) != 0) return Refuse("the file cannot be examined");
    if (!S_ISREG(info.st_mode)) return Refuse("not a regular file");
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return Refuse("the file is writable by group or others");
    // The resolved path lets the caller open the file that was tested, not a link to it.
    return PlugInFileResult{real, std::string()};
}

}  // namespace VO50::host
