// The game's program entry: the engine's pre-initialisation, the game's own
// settings, then the engine with the game's five callbacks.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/engine/EngineMain.h"
#include "core/foundation/Log.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/platform/TPlatform.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "lib/audio/LibraryAudio.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/LibraryStart.h"
#include "lib/widgets/LibraryWindowTypes.h"
#include "lib/widgets/Settings.h"

using namespace VO50;

namespace {

// Standard error for a player at a terminal, and the log.
void SayFailure(const str& reason) {
    std::fprintf(stderr, "velmora: %s\n", reason.CStr());
    WriteLog(reason);
}

bool GameInit(const char*) {
    std::string assets = GetSetting(SettingKeys::kWorkingDir, str()).CStr();
    while (assets.size() > 1 && assets.back() == '/') assets.pop_back();
    struct stat info;
    if (stat(assets.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SayFailure(str::Format("No assets folder at %s: the game cannot start.", assets.c_str()));
        return false;
    }
    zvlib::StartLibrary();
    // The stored options: screen mode, cursor, mute and volume groups.
    if (zvlib::Settings* settings = zvlib::Settings::Instance()) settings->ApplySettings();
    zvlib::RegisterLibraryWindowTypes();
    TWindowManager* manager = TWindowManager::Instance();
    return manager && manager->GetScript() && manager->GetScript()->RunScript("scripts/mainloop.lua");
}

// The input flags that buttons, sliders and the game cursor read.
void TrackInput(const TPlatformEvent& event) {
    zvlib::Settings* settings = zvlib::Settings::Instance();
    if (!settings) return;
    switch (event.type) {
        case kEventMouseDown:
            settings->mouseX = event.x;
            settings->mouseY = event.y;
            settings->leftButtonDown = true;
            break;
        case kEventMouseUp:
            settings->leftButtonDown = false;
            break;
        case kEventMouseMove:
            settings->mouseX = event.x;
            settings->mouseY = event.y;
            settings->cursorInWindow = true;
            break;
        case kEventMouseLeave:
            settings->cursorInWindow = false;
            break;
        case kEventFullScreenToggle:
            settings->SyncFullScreen();
            break;
        default:
            break;
    }
}

bool GameEvent(TPlatformEvent* event) {
    TrackInput(*event);
    // An inactive window freezes the library's frame work and holds the
    // tweens and sounds.
    if (event->type == kEventActivate) {
        const bool active = event->key != 0;
        zvlib::SetGameFocus(active);
        if (zvlib::TransformManager* tweens = zvlib::TransformManager::Instance())
            active ? tweens->ResumeAll() : tweens->PauseAll();
        if (zvlib::LibraryAudio* audio = zvlib::GetLibraryAudio())
            active ? audio->ResumeAll() : audio->PauseAll();
        if (TWindowManager* manager = TWindowManager::Instance())
            manager->PostMessage(new TMessage(kUserMessageBase + (active ? 2 : 1), str(), nullptr));
    }
    if (TWindowManager* manager = TWindowManager::Instance()) manager->HandleEvent(event);
    // Closing the window ends the game whatever the screen is doing.
    if (event->type == kEventClose)
        if (TPlatform* platform = TPlatform::Instance()) platform->PostQuitMessage(0);
    return true;
}

bool GameDraw() {
    TWindowManager* manager = TWindowManager::Instance();
    return manager && manager->Draw();
}

bool GameUpdate(float) {
    TWindowManager* manager = TWindowManager::Instance();
    return manager && manager->Update();
}

void GameExit() {}

}  // namespace

int main(int argc, char** argv) {
    EnginePreInit();
    SetSetting(SettingKeys::kSoftwareTextureCulling, "1");
    // The profile file's cipher only keeps its values from casual reading;
    // settings.xml may give a key of its own.
    if (GetSetting(SettingKeys::kEncryptionKey, str()).IsEmpty())
        SetSetting(SettingKeys::kEncryptionKey, "VmVsbW9yYVByb2ZpbGVz");
    std::string commandLine = argc > 0 ? argv[0] : "velmora";
    for (int i = 1; i < argc; ++i) commandLine += std::string(" ") + argv[i];
    return EngineMain(nullptr, nullptr, commandLine.c_str(), 1, &GameInit, &GameEvent, &GameDraw, &GameUpdate,
                      &GameExit, false);
}
