#include "core/engine/EngineMain.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <tinyxml.h>

#include "core/engine/DeviceCallbacks.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineSound.h"
#include "core/model3d/ModelLibrary.h"
#include "core/engine/FrameworkCallbacks.h"
#include "core/engine/HostBackEnds.h"
#include "core/engine/WindowProc.h"
#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/ThreadIndex.h"
#include "core/foundation/WholeFile.h"
#include "core/host/app/null/NullApp.h"
#include "core/host/app/sdl/SdlApp.h"
#include "core/host/dynlib/PlugInFile.h"
#include "core/host/dynlib/posix/PosixLibraryLoader.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/platform/TClipboard.h"
#include "core/platform/TDllGameState.h"
#include "core/platform/TGameState.h"
#include "core/platform/TMsnZylomHandler.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "core/foundation/XmlText.h"
#include "core/render/TRenderer.h"
#include "core/host/signals/QuitSignal.h"
#include "core/host/signals/QuitWatchdog.h"
#include "core/script/lua/TScriptWatch.h"
#include "core/script/windows/TWindowManager.h"

namespace VO50 {

namespace {

TEngineEnvironment gEnvironment;

void RecordProgramPaths() {
    char path[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    const str exePath = length > 0 ? str::FromBytes(path, static_cast<int>(length)) : str();
    SetSetting(SettingKeys::kExePath, exePath);
    const char* text = exePath.CStr();
    const char* slash = std::strrchr(text, '/');
    const str programDir = slash ? str::FromBytes(text, static_cast<int>(slash - text + 1)) : str();
    SetSetting(SettingKeys::kProgramDir, programDir);

    char cwd[PATH_MAX + 1];
    const str startup = getcwd(cwd, sizeof cwd) ? str(cwd) : str();
    if (programDir.IsNotEmpty() && chdir(programDir.CStr()) != 0)
        WriteLog(str::Format("Cannot change to the program folder %s", PrintableText(programDir).CStr()));
    SetSetting(SettingKeys::kStartupDir, startup);
}

// The harness runs only when asked for by name, and only from the program
// folder: no search path and no other folder can put a library in its place.
// It is looked at before the log has its folder, so what went wrong is
// handed back for the log once it has one.
str LoadTestHarness(str& commandLine) {
    const char* name = std::getenv("ZV_HARNESS");
    if (!name || !*name) return str();
    if (std::strchr(name, '/') || std::strstr(name, ".."))
        return str::Format("Test harness %s refused: not a plain file name.", PrintableText(name).CStr());
    const std::string folder = GetSetting(SettingKeys::kProgramDir, str()).CStr();
    const host::PlugInFileResult file = host::CheckPlugInFile(folder + name, folder, ".so");
    if (!file.Ok())
        return str::Format("Test harness %s refused: %s", PrintableText(name).CStr(), file.error.c_str());
    // The library stays loaded for the rest of the run.
    static host::PosixLibraryLoader loader;
    static host::LibraryResult library;
    library = loader.Open(file.path);
    if (!library.Ok())
        return str::Format("Test harness %s not loaded: %s", PrintableText(name).CStr(),
                           PrintableText(library.error.c_str()).CStr());
    using TestHookFn = int (*)(char**);
    auto hook = reinterpret_cast<TestHookFn>(library.library->Symbol("TestHook"));
    if (!hook) return str();
    std::string buffer = commandLine.CStr();
    std::vector<char> line(buffer.begin(), buffer.end());
    line.push_back('\0');
    char* pointer = line.data();
    hook(&pointer);
    commandLine = pointer ? str(pointer) : str();
    return str();
}

void LoadPlugInHandlers(const str& assetFolder) {
    // The handlers use it until the game state goes, at the end of the run.
    static const std::unique_ptr<host::LibraryLoader> loader = MakeLibraryLoader();
    str cursor;
    while (FindNextAssetFile("", cursor, true)) {
        if (cursor.Equals("foreglance.zvmod") || !std::strstr(cursor.CStr(), ".zvmod")) continue;
        TDllGameState* handler = new TDllGameState(loader.get(), assetFolder);
        if (handler->Load(cursor))
            TGameState::AddHandler(handler);
        else
            delete handler;
    }
}

// A reason the program cannot go on: on standard error, where a player who
// started it from a terminal sees it, and in the log.
void SayFailure(const str& reason) {
    std::fprintf(stderr, "velmora: %s\n", reason.CStr());
    WriteLog(reason);
}

// Deletes what the entry made before the facade exists (early ends).
void DiscardPlatformData(TPlatformData* data) {
    if (const TPlatformHooks& hooks = GetPlatformHooks(); hooks.deleteWindowManager)
        hooks.deleteWindowManager(*data);
    delete data;
}

}  // namespace

namespace {

// A settings file that is there but cannot be used leaves the game on the
// defaults for everything it would have set, and the log alone would say so.
// The log keeps the line until it has a folder; a player at a terminal reads
// it on standard error now.
void SayUnusableSettings(const str& what) {
    const str reason = str::Format("%s: the game runs with the default settings.", what.CStr());
    std::fprintf(stderr, "velmora: %s\n", reason.CStr());
    WriteLog(reason);
}

}  // namespace

void ReadSettingsFile(const str& name) {
    // Read before the log has its folder: the log keeps these lines until then.
    const str path = ResolveFileName(name, true);
    if (path.IsEmpty()) {
        WriteLog(
            str::Format("Settings file %s not found; the defaults hold", PrintableText(name, 80).CStr()));
        return;
    }
    // A settings file is a few lines; anything past a megabyte is not one.
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(name, 1 << 20, &bytes)) {
        SayUnusableSettings(str::Format("Settings file %s cannot be read", PrintableText(name, 80).CStr()));
        return;
    }
    TiXmlDocument document;
    if (ParseXmlText(document, reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
            TXmlTextCheck::kParsed ||
        document.Error()) {
        SayUnusableSettings(str::Format("Settings file %s is not readable XML; it is ignored",
                                        PrintableText(name, 80).CStr()));
        return;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root) return;
    EvaluateDeveloperMode();
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* value = e->GetText();
        SetSetting(e->Value(), value ? value : "");
    }
}

void ApplyScriptRunLimit() {
    const str text = GetSetting(SettingKeys::kScriptRunLimit);
    double seconds = TScriptWatch::kDefaultRunLimit;
    if (text.IsNotEmpty()) {
        char* end = nullptr;
        const double read = std::strtod(text.CStr(), &end);
        if (end && end != text.CStr() && *end == '\0' && std::isfinite(read) && read >= 0)
            seconds = read;
        else
            WriteLog(str::Format("Setting %s: '%s' is no number of seconds; %g s is used",
                                 SettingKeys::kScriptRunLimit, PrintableText(text, 40).CStr(), seconds));
    }
    TScriptWatch::SetRunLimit(seconds);
}

void SetEngineEnvironment(const TEngineEnvironment& environment) {
    gEnvironment = environment;
}

std::unique_ptr<host::App> CreateFramework() {
    if (gEnvironment.makeFramework) return gEnvironment.makeFramework();
    auto app = std::make_unique<host::SdlApp>();
    if (app->Started()) return app;
    // No log folder exists yet: the line waits for it, and standard error
    // tells a player at a terminal now.
    const str reason =
        str::Format("The window system cannot start (%s): running without a window, ending at once.",
                    app->StartError().c_str());
    std::fprintf(stderr, "velmora: %s\n", reason.CStr());
    WriteLog(reason);
    auto fallback = std::make_unique<host::NullApp>();
    fallback->PostQuit(-1);
    return fallback;
}

void ApplyOptionsSwitch(const str& commandLine) {
    const char* at = std::strstr(commandLine.CStr(), "options=");
    if (!at) return;
    std::string rest(at + 8);
    while (!rest.empty() && rest[0] != ' ') {
        const size_t equals = rest.find('=');
        if (equals == std::string::npos) break;
        const std::string key = rest.substr(0, equals);
        rest = rest.substr(equals + 1);
        size_t end = rest.find('&');
        if (end == std::string::npos) end = rest.find(' ');
        const std::string value = end == std::string::npos ? rest : rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        SetSetting(str(key.c_str()), str(value.c_str()));
    }
}

str CheatCodeSwitch(const str& commandLine) {
    const char* at = std::strstr(commandLine.CStr(), "--cheat");
    if (!at) return str();
    // The switch and one separator; a line that ends sooner gives no code.
    for (int i = 0; i < 8; ++i)
        if (at[i] == '\0') return str();
    const char* code = at + 8;
    const char* end = code;
    while (*end && *end != ' ') ++end;
    return str::FromBytes(code, static_cast<int>(end - code));
}

namespace {

// The "-wnd=" switch as written, up to the next space.
str WndSwitchText(const str& commandLine) {
    const char* at = std::strstr(commandLine.CStr(), "-wnd=");
    if (!at) return str();
    const char* end = at;
    while (*end && *end != ' ') ++end;
    return str::FromBytes(at, static_cast<int>(end - at));
}

}  // namespace

uintptr_t EmbeddingWindowSwitch(const str& commandLine) {
    const char* at = std::strstr(commandLine.CStr(), "-wnd=");
    if (!at) return 0;
    return static_cast<uintptr_t>(std::strtoull(at + 5, nullptr, 16));
}

void EnginePreInit() {
    KeepEarlyLogLines();
    AssignThreadIndex();
    RecordProgramPaths();
    ReadSettingsFile("::assets/settings.xml");
}

int EngineMain(void* instance, void* previousInstance, const char* commandLineText, int showCommand,
               GameInitFn init, GameEventFn event, GameDrawFn draw, GameUpdateFn update, GameExitFn exit,
               bool allowMultiple) {
    str commandLine = commandLineText ? str(commandLineText) : str();
    const str harnessNote = LoadTestHarness(commandLine);
    const char* line = commandLine.CStr();
    const bool embeddedSwitch = std::strstr(line, "-wnd=") != nullptr;
    if (embeddedSwitch || std::strstr(line, "--multiple")) allowMultiple = true;

    // Before the window system starts, which leaves a caught signal alone.
    InstallQuitSignals();
    SetQuitSignalsAnswered(host::QuitSignalCount());
    // The quit watch lasts until the engine returns, whichever way.
    struct QuitWatchEnd {
        ~QuitWatchEnd() { StopQuitWatch(); }
    } quitWatchEnd;

    TPlatformHooks hooks = MakeEngineHooks();
    if (gEnvironment.adjustHooks) gEnvironment.adjustHooks(hooks);
    SetPlatformHooks(hooks);

    // The host's back ends, chosen here and nowhere else.
    TPlatformServices services;
    services.app = CreateFramework();
    if (!gEnvironment.makeFramework) {
        services.launcher = MakeUrlLauncher();
        services.clipboard = MakeClipboard();
    }
    services.folders = MakeHostFolders();
    if (!allowMultiple) services.instance = MakeSingleInstance(*services.folders);
    services.system = MakeSystemInfo();
    InstallHttpTransport();
    TPlatformDataResult made = CreatePlatformData(instance, previousInstance, commandLine, showCommand,
                                                  allowMultiple, std::move(services));
    if (made.status == TPlatformDataResult::Status::AnotherRunning) {
        SetPlatformHooks(TPlatformHooks());
        return 0;
    }
    TPlatformData* data = made.data;
    TGameCallbacks& callbacks = data->GetCallbacks();
    callbacks.draw = draw;
    callbacks.update = update;
    callbacks.event = event;
    callbacks.exit = exit;

    if (embeddedSwitch) {
        // There is no host window to live in here: a handle only marks the run.
        data->SetEmbeddingWindow(EmbeddingWindowSwitch(commandLine));
        data->SetEmbedded(true);
        SetSetting(SettingKeys::kActiveX, "1");
        if (data->GetEmbeddingWindow() == 0) {
            // No log exists yet for an embedded run.
            std::fprintf(stderr, "velmora: %s is no window handle (a hexadecimal number, not 0): ending.\n",
                         PrintableText(WndSwitchText(commandLine), 80).CStr());
            DiscardPlatformData(data);
            SetPlatformHooks(TPlatformHooks());
            return -1;
        }
    }
    SetPortalChannel(MakePortalChannel());
    if (std::strstr(line, "-msn")) StartMsnPortal();
    if (std::strstr(line, "-zylom")) StartZylomPortal();
    if (std::strstr(line, "-aol")) StartAolPortal();
    if (std::strstr(line, "--axtest")) {
        data->SetEmbedded(true);
        data->SetActiveXTest(true);
    }
    data->SetupFolders(data->GetGameName());
    if (!(data->IsEmbedded() && !data->HasSwitch("-pq="))) {
        const str userFolder = data->GetUserFolder();
        // Nothing is safe to put in its place: saves elsewhere would be lost
        // to the player. The game runs, without log or saves.
        if (userFolder.IsEmpty()) {
            const str why = data->GetUserFolderError();
            std::fprintf(
                stderr,
                "velmora: there is no folder for the player's data (%s): there is no log, and nothing "
                "will be saved.\n",
                why.IsEmpty() ? "no folder service" : PrintableText(why, 300).CStr());
        } else {
            std::error_code error;
            std::filesystem::create_directories(userFolder.CStr(), error);
            const bool writable = !error && access(userFolder.CStr(), W_OK) == 0;
            // The reason read at once, before another call changes errno.
            const std::string why = error ? error.message() : writable ? std::string() : std::strerror(errno);
            if (!writable)
                std::fprintf(stderr,
                             "velmora: the user data folder %s cannot be used (%s): there is no log, and "
                             "nothing will be saved.\n",
                             PrintableText(userFolder, 200).CStr(), why.c_str());
        }
        SetLogFolder(userFolder.CStr());
    }
    if (harnessNote.IsNotEmpty()) WriteLog(harnessNote);

    TPlatform* platform = new TPlatform(data, TPlatform::EngineStartUp{});
    if (data->IsActiveXTest()) {
        // The framework has no window yet, so the handle is null.
        data->SetEmbeddingWindow(0);
        SetSetting(SettingKeys::kActiveX, "1");
    }
    TRenderer::Instance();
    CreateSoundManager();
    SetSetting(SettingKeys::kInstallKey, data->GetProgramFolder());
    SetSetting(SettingKeys::kStartupDir, data->GetStartupFolder());
    if (std::strstr(line, "--cheat")) SetSetting(SettingKeys::kCheatCode, CheatCodeSwitch(commandLine));
    ApplyOptionsSwitch(commandLine);
    ApplyScriptRunLimit();
    if (std::strstr(line, "-pq=")) StartMsnPortal();
    LoadPlugInHandlers(data->GetAssetFolder());
    if (TGameState* state = TGameState::Instance()) {
        state->SetState("cmdline", commandLine);
        state->SetState("commondatadir", data->GetCommonFolder());
        state->SetState("userdatadir", data->GetUserFolder());
    }
    InstallFrameworkCallbacks(*data);
    // Alt+Enter and the cursor after a reset go through the facade, which
    // records the mode and owns the cursor image.
    SetFullScreenHook([](bool fullScreen) {
        TPlatform* facade = TPlatform::Instance();
        return facade && facade->SetFullScreen(fullScreen);
    });
    TDeviceHooks deviceHooks;
    deviceHooks.soundUpdate = &UpdateSoundManager;
    deviceHooks.applyCursorImage = [] {
        if (TPlatform* facade = TPlatform::Instance()) facade->ApplyCursorImage();
    };
    SetDeviceHooks(std::move(deviceHooks));
    // The cursor shows by itself, and there are no system shortcut keys to
    // allow on this platform: both framework defaults stand.
    platform->InitSound();
    // A script that keeps the loop from running still sees the window's close.
    TScriptWatch::SetQuitProbe([data] {
        host::App* app = data->GetApp();
        const bool close = app && app->PeekCloseRequest();
        if (close) host::NoteQuitRequest();
        return close;
    });

    int exitCode = 0;
    if (init && init(commandLine.CStr())) {
        TRenderer* renderer = TRenderer::Instance();
        renderer->PushViewport(renderer->GetViewport());
        // The clip stack gets its base entry too: windows draw only inside
        // the current clip rectangle, and an empty stack answers an empty one.
        renderer->PushClipRect(renderer->GetViewport());
        exitCode = RunMainLoop(*data);
    } else {
        WriteLog("zvInit returned FALSE: going to immediate shutdown.");
        if (host::App* app = data->GetApp()) exitCode = app->GetExitCode();
        // A start that failed is no success, whatever was asked to end it.
        if (exitCode == 0) exitCode = 1;
        SayFailure("The game could not start: its initialisation failed (the log says why).");
    }
    if (exit) exit();
    if (TWindowManager* manager = data->GetWindowManager()) manager->Shutdown();
    TGameState::DeleteInstance();
    TScriptWatch::SetQuitProbe(nullptr);
    RemoveQuitSignalHook();
    delete platform;
    ShutdownModelLibrary();
    SetPortalChannel(nullptr);
    ResetPortalState();
    SetPlatformHooks(TPlatformHooks());
    return exitCode;
}

}  // namespace VO50
