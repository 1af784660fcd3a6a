#pragma once

#include <memory>

#include "core/host/dynlib/DynamicLibrary.h"
#include "core/host/folders/Folders.h"
#include "core/host/instance/SingleInstance.h"
#include "core/host/launcher/UrlLauncher.h"
#include "core/host/sysinfo/SystemInfo.h"
#include "core/platform/TClipboard.h"
#include "core/platform/TPortalChannel.h"

namespace VO50 {

// The one place that picks the host's back ends (core/host/<service>/<impl>/):
// every other layer reaches the host through the interfaces at the top of
// each service folder, and gets its implementation from here at start-up.
// A real back end that cannot start is logged and replaced or left out, as
// each function says. Main thread, at start-up.

// XDG data, desktop and runtime folders.
std::unique_ptr<host::Folders> MakeHostFolders();
// The POSIX lock in the runtime folder; null, with "Single instance check
// skipped: <reason>" in the log, when there is no runtime folder.
std::unique_ptr<host::SingleInstance> MakeSingleInstance(host::Folders& folders);
// This machine's facts from /proc and the network adapters.
std::unique_ptr<host::SystemInfo> MakeSystemInfo();
// dlopen.
std::unique_ptr<host::LibraryLoader> MakeLibraryLoader();
// "xdg-open".
std::unique_ptr<host::UrlLauncher> MakeUrlLauncher();
// The window system's clipboard.
std::unique_ptr<TClipboard> MakeClipboard();
// libcurl for every HTTP request (TSimpleHttp).
void InstallHttpTransport();
// SIGTERM, SIGINT and SIGHUP counted instead of ending the process (the
// idle pass answers each as the window's close), and passed on at once to
// a script that keeps the loop from running (TScriptWatch). A request to
// quit that the idle pass has not answered within kQuitAnswerSeconds ends
// the process with kQuitUnansweredExitCode and one log line
// (host::StartQuitWatchdog): what was committed stays. A handler or the
// watch that cannot be set is logged.
inline constexpr double kQuitAnswerSeconds = 5.0;
inline constexpr int kQuitUnansweredExitCode = 1;
void InstallQuitSignals();
// The hook of InstallQuitSignals removed (the handlers keep counting).
void RemoveQuitSignalHook();
// The watch of InstallQuitSignals ended, as the engine returns.
void StopQuitWatch();

// The way to a host portal's game wrapper window. There is none on this
// system, so the channel drops what it is given.
std::unique_ptr<TPortalChannel> MakePortalChannel();

}  // namespace VO50
