#include "core/engine/HostBackEnds.h"

#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/TSimpleHttp.h"
#include "core/host/clipboard/sdl/SdlClipboard.h"
#include "core/host/dynlib/posix/PosixLibraryLoader.h"
#include "core/host/folders/xdg/XdgFolders.h"
#include "core/host/http/curl/CurlHttpTransport.h"
#include "core/host/instance/posix/PosixSingleInstance.h"
#include "core/host/launcher/xdg/XdgUrlLauncher.h"
#include "core/host/signals/QuitSignal.h"
#include "core/host/sysinfo/linux/LinuxSystemInfo.h"
#include "core/script/lua/TScriptWatch.h"

namespace VO50 {

namespace {

// The engine's clipboard over the window system's.
class THostClipboard : public TClipboard {
public:
    std::string GetText() override { return mClipboard.GetText(); }
    bool SetText(const std::string& text) override { return mClipboard.SetText(text); }

private:
    host::SdlClipboard mClipboard;
};

}  // namespace

void InstallQuitSignals() {
    std::string error;
    if (!host::InstallQuitSignalHandlers(&error))
        WriteLog(
            str::Format("A signal that asks the program to end cannot be caught (%s): it ends the "
                        "program at once, without saving.",
                        error.c_str()));
    host::SetQuitSignalHook(&TScriptWatch::RequestQuit);
}

void RemoveQuitSignalHook() {
    host::SetQuitSignalHook(nullptr);
}

std::unique_ptr<host::Folders> MakeHostFolders() {
    return std::make_unique<host::XdgFolders>();
}

std::unique_ptr<host::SingleInstance> MakeSingleInstance(host::Folders& folders) {
    const host::FolderResult runtime = folders.RuntimeFolder();
    if (!runtime.Ok()) {
        WriteLog(str::Format("Single instance check skipped: %s", runtime.error.c_str()));
        return nullptr;
    }
    return std::make_unique<host::PosixSingleInstance>(runtime.path);
}

std::unique_ptr<host::SystemInfo> MakeSystemInfo() {
    return std::make_unique<host::LinuxSystemInfo>();
}

std::unique_ptr<host::LibraryLoader> MakeLibraryLoader() {
    return std::make_unique<host::PosixLibraryLoader>();
}

std::unique_ptr<host::UrlLauncher> MakeUrlLauncher() {
    return std::make_unique<host::XdgUrlLauncher>();
}

std::unique_ptr<TClipboard> MakeClipboard() {
    return std::make_unique<THostClipboard>();
}

void InstallHttpTransport() {
    TSimpleHttp::SetTransport(std::make_shared<host::CurlHttpTransport>());
}

std::unique_ptr<TPortalChannel> MakePortalChannel() {
    return std::make_unique<TNullPortalChannel>();
}

}  // namespace VO50
