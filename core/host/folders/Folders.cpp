/*
 * Checks single folder names and creates folder paths level by level. FakeFolders and XdgFolders
 * test publisher and game names with the first function before joining them into a path for the
 * second. Failures come back as text with an empty path.
 */
#include "core/host/folders/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace VO50::host {

bool IsSafeFolderName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

FolderResult CreateFolderChain(const std::string& path) {
    FolderResult result;
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
        result.error = "not an absolute path: " + path;
        return result;
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();

    // Walk down from the root so each missing level is made in turn.
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // For "/a/b" the search from 1 gives pos 2 and level "/a"; the next finds nothing, so
        // substr takes the whole path and the loop ends after it.
        pos = trimmed.find('/', pos + 1);
        const std::string level = trimmed.substr(0, pos);
        struct stat st;
        if (stat(level.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                result.error = "not a folder: " + level;
                return result;
            }
            continue;
        }
        // Only ENOENT means the level is missing; another error, such as no right to search the
        // parent, ends the walk.
        if (errno != ENOENT) {
            result.error = level + ": " + std::strerror(errno);
            return result;
        }
        // Another process may make it at the same moment; that is fine.
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            // Levels made before a failure stay on disk.
            result.error = "cannot create " + level + ": " + std::strerror(errno);
            return result;
        }
    }
    result.path = trimmed;
    return result;
}

}  // namespace VO50::host
