#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/host/folders/Folders.h"

namespace VO50::host {

// Folders after the XDG base-directory and user-dirs conventions. The
// environment is read through a lookup function so tests can give their own
// HOME and XDG_* values; relative XDG paths are ignored, as the convention
// says.
class XdgFolders : public Folders {
public:
    using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

    struct Config {
        EnvLookup env;                  // empty: the process environment
        std::string tempBase = "/tmp";  // where the private runtime fallback goes
    };

    XdgFolders();
    explicit XdgFolders(Config config);

    FolderResult UserDataFolder(const std::string& publisher, const std::string& game) override;
    FolderResult CommonDataFolder(const std::string& publisher, const std::string& game) override;
    FolderResult DesktopFolder() override;
    FolderResult ProgramPath() override;
    FolderResult ProgramFolder() override;
    FolderResult RuntimeFolder() override;

private:
    std::optional<std::string> Env(const std::string& name) const;
    std::optional<std::string> AbsoluteEnv(const std::string& name) const;
    FolderResult Home() const;
    FolderResult DataHome() const;
    FolderResult GameFolder(const std::string& publisher, const std::string& game, bool common);

    Config mConfig;
};

}  // namespace VO50::host
