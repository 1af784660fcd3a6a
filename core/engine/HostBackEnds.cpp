/*
 * Picks the concrete host implementations and returns them as interface pointers that the caller
 * owns; the HTTP transport goes to TSimpleHttp instead. It also sets up how a request to quit is
 * answered: handlers catch the signals, a hook passes them to the script watch, and a watchdog
 * ends a process that does not answer. The hook and the watchdog are taken down by separate calls.
 */
#include "core/engine/HostBackEnds.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/foundation/Log.h"
#include "core/foundation/TSimpleHttp.h"
#include "core/host/clipboard/sdl/SdlClipboard.h"
#include "core/host/dynlib/posix/PosixLibraryLoader.h"
#include "core/host/folders/xdg/XdgFolders.h"
#include "core/host/http/curl/CurlHttpTransport.h"
#include "core/host/instance/posix/PosixSingleInstance.h"
#include "core/host/launcher/xdg/XdgUrlLauncher.h"
#include "core/host/signals/QuitSignal.h"
#include "core/host/signals/QuitWatchdog.h"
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

// Said on the watchdog's thread while the main thread is held: the log is
// written on a thread of its own and given a moment, so that a log that
// cannot be written (its lock held, its disk stuck) does not keep the
// program from ending.
void SayQuitUnanswered() {
    // Both are static because the detached thread may still use them after this function has given
    // up waiting and returned.
    static str line;
    static std::atomic<bool> written{false};
    const int signal = host::LastQuitSignal();
    // Signal number 0 means that no signal asked for the quit, so the message names the window's
    // close.
    const std::string asked = signal ? host::QuitSignalName(signal) : std::string("The window's close");
    line = str::Format(
        "%s: the program has not answered for %g s (a script or a native call keeps it busy); it ends "
        "now, with what it saved at its last settled step.",
        asked.c_str(), kQuitAnswerSeconds);
    // Printed before the log is tried, so the message does not depend on the log being writable.
    std::fprintf(stderr, "velmora: %s\n", line.CStr());
    // Detached, since joining would wait for a stuck log, which is what this thread is there to
    // avoid.
    std::thread([] {
        WriteLog(line);
        written.store(true);
    }).detach();
    // Looks every 5 ms and gives up after 2 s, so a blocked log can add about that much to the 5 s
    // of kQuitAnswerSeconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!written.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

void InstallQuitSignals() {
    std::string error;
    // A failure here is only logged; the hook and the watchdog are still set up.
    if (!host::InstallQuitSignalHandlers(&error))
        WriteLog(
            str::Format("A signal that asks the program to end cannot be caught (%s): it ends the "
                        "program at once, without saving.",
                        error.c_str()));
    host::SetQuitSignalHook(&TScriptWatch::RequestQuit);
    // Cleared so that the second message cannot show the reason of the first failure.
    error.clear();
    if (!host::StartQuitWatchdog(kQuitAnswerSeconds, &SayQuitUnanswered, kQuitUnansweredExitCode, &error))
        WriteLog(
            str::Format("The watch over a quit the program does not answer cannot start (%s): while a "
                        "script keeps the program busy, only SIGKILL ends it.",
                        error.c_str()));
}

// The watchdog is not touched here; it runs on until StopQuitWatch.
void RemoveQuitSignalHook() {
    host::SetQuitSignalHook(nullptr);
}

void StopQuitWatch() {
    host::StopQuitWatchdog();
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
