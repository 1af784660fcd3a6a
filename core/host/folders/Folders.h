#pragma once

#include <string>

namespace VO50::host {

// A folder path, or the reason there is none.
struct FolderResult {
    std::string path;   // absolute, no trailing '/'; empty on failure
    std::string error;  // empty on success

    bool Ok() const { return error.empty(); }
};

// The special folders the engine keeps its files in.
//
// - publisher and game become one folder level each; they must be safe
//   folder names (IsSafeFolderName). An empty publisher means no publisher
//   level. Anything else fails without touching the disk.
// - The data folders are created when missing, with every missing parent,
//   private to the user (0700); the desktop folder is only looked up.
// - Results are absolute paths without a trailing '/'. Nothing is logged.
// - Main thread, or one thread at a time.
class Folders {
public:
    virtual ~Folders() = default;

    // The user's data for a game: $XDG_DATA_HOME/<publisher>/<game>
    // ($XDG_DATA_HOME defaults to ~/.local/share).
    virtual FolderResult UserDataFolder(const std::string& publisher, const std::string& game) = 0;

    // Data shared by every user account's runs of the game, in a "common"
    // folder beside the game folders: $XDG_DATA_HOME/<publisher>/common/<game>.
    // One level per game, because the engine reads string tables from it.
    virtual FolderResult CommonDataFolder(const std::string& publisher, const std::string& game) = 0;

    // The user's desktop (XDG_DESKTOP_DIR, else ~/Desktop). It may not exist.
    virtual FolderResult DesktopFolder() = 0;

    // The running program's file, and the folder it is in.
    virtual FolderResult ProgramPath() = 0;
    virtual FolderResult ProgramFolder() = 0;

    // A folder only this user can enter, for sockets and lock files:
    // $XDG_RUNTIME_DIR when it is safe, else a private folder in /tmp.
    virtual FolderResult RuntimeFolder() = 0;
};

// True for a name that can be exactly one folder level: not empty, not "."
// or "..", no '/' and no NUL.
bool IsSafeFolderName(const std::string& name);

// Creates an absolute folder path with every missing level (0700). Levels
// that exist must be folders (or links to folders). The path on success.
FolderResult CreateFolderChain(const std::string& path);

}  // namespace VO50::host
