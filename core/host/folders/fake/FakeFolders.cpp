/*
 * Provides the folder interface beneath a single root, with real folders on disk. The public calls
 * only build a path, and those for game data share GameFolder. The path then goes to Make, which
 * tests the unavailable switch and creates the chain.
 */
#include "core/host/folders/fake/FakeFolders.h"

#include <utility>

namespace VO50::host {

// The root must be absolute, or CreateFolderChain refuses the paths built from it.
FakeFolders::FakeFolders(std::string root) : mRoot(std::move(root)) {}

FolderResult FakeFolders::Make(const std::string& path) {
    if (mUnavailable) {
        FolderResult r;
        r.error = "folders unavailable";
        return r;
    }
    return CreateFolderChain(path);
}

FolderResult FakeFolders::GameFolder(const std::string& publisher, const std::string& game, bool common) {
    FolderResult r;
    // Names are tested before Make, so an unsafe name gives its own error even while folders are
    // unavailable.
    if ((!publisher.empty() && !IsSafeFolderName(publisher)) || !IsSafeFolderName(game)) {
        r.error = "unsafe folder name";
        return r;
    }
    std::string path = mRoot + "/data";
    if (!publisher.empty()) path += "/" + publisher;
    if (common) path += "/common";
    return Make(path + "/" + game);
}

FolderResult FakeFolders::UserDataFolder(const std::string& publisher, const std::string& game) {
    return GameFolder(publisher, game, false);
}

FolderResult FakeFolders::CommonDataFolder(const std::string& publisher, const std::string& game) {
    return GameFolder(publisher, game, true);
}

FolderResult FakeFolders::DesktopFolder() {
    return Make(mRoot + "/desktop");
}

FolderResult FakeFolders::ProgramPath() {
    FolderResult r = ProgramFolder();
    // Only the folder is created; the file is just named, so a test that needs it must make it.
    if (r.Ok()) r.path += "/game";
    return r;
}

FolderResult FakeFolders::ProgramFolder() {
    return Make(mRoot + "/program");
}

FolderResult FakeFolders::RuntimeFolder() {
    return Make(mRoot + "/runtime");
}

}  // namespace VO50::host
