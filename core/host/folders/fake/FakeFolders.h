#pragma once

#include <string>

#include "core/host/folders/Folders.h"

namespace VO50::host {

// Every folder lives under one root (a test's temp folder):
//   user data    <root>/data/<publisher>/<game>
//   common data  <root>/data/<publisher>/common/<game>
//   desktop      <root>/desktop
//   program      <root>/program/game
//   runtime      <root>/runtime
// The folders are created when asked for, and names are checked like the
// real ones. SetUnavailable(true) makes every call fail, as on a system
// without a home folder.
class FakeFolders : public Folders {
public:
    explicit FakeFolders(std::string root);

    void SetUnavailable(bool unavailable) { mUnavailable = unavailable; }

    FolderResult UserDataFolder(const std::string& publisher, const std::string& game) override;
    FolderResult CommonDataFolder(const std::string& publisher, const std::string& game) override;
    FolderResult DesktopFolder() override;
    FolderResult ProgramPath() override;
    FolderResult ProgramFolder() override;
    FolderResult RuntimeFolder() override;

private:
    FolderResult Make(const std::string& path);
    FolderResult GameFolder(const std::string& publisher, const std::string& game, bool common);

    std::string mRoot;
    bool mUnavailable = false;
};

}  // namespace VO50::host
