#pragma once

#include <filesystem>

#include "core/foundation/str.h"

namespace VO50 {

// The entries of one folder, in the order the file system gives them; "."
// and ".." are never returned. An empty folder name, or one that cannot be
// read, gives no entries.
class DirectoryIterator {
public:
    explicit DirectoryIterator(const str& folder);
    ~DirectoryIterator() = default;
    DirectoryIterator(const DirectoryIterator&) = delete;
    DirectoryIterator& operator=(const DirectoryIterator&) = delete;

    // The next entry's name (UTF-8). With isDirectory given, folders are
    // returned too and the flag says which; without it they are skipped.
    bool Next(str& name, bool* isDirectory = nullptr);

private:
    std::filesystem::directory_iterator mIt;
    bool mOpen = false;
};

}  // namespace VO50
