/*
 * Walks one folder with std::filesystem, turning errors into an early end instead of exceptions.
 */
#include "core/foundation/DirectoryIterator.h"

namespace VO50 {

DirectoryIterator::DirectoryIterator(const str& folder) {
    if (folder.IsEmpty()) return;
    std::error_code ec;
    mIt = std::filesystem::directory_iterator(folder.CStr(), ec);
    mOpen = !ec;
}

bool DirectoryIterator::Next(str& name, bool* isDirectory) {
    std::error_code ec;
    while (mOpen && mIt != std::filesystem::directory_iterator()) {
        // Copied first, because the increment moves the iterator off this entry.
        const std::filesystem::directory_entry entry = *mIt;
        mIt.increment(ec);
        // A failed step ends the walk only after the entry already read has been handled.
        if (ec) mOpen = false;
        const bool folder = entry.is_directory(ec);
        if (folder && !isDirectory) continue;
        name = str(entry.path().filename().c_str());
        if (isDirectory) *isDirectory = folder;
        return true;
    }
    mOpen = false;
    mIt = std::filesystem::directory_iterator();
    return false;
}

}  // namespace VO50
