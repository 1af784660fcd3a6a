// The game's program entry: the engine's pre-initialisation, the game's own
// settings, then the engine with the game's five callbacks.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/engine/EngineMain.h"
#include "core/foundation/Log.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/platform/TPlatform.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "lib/AudioManager.h"
#include "lib/LibraryFrame.h"
#include "lib/LibraryWindowTypes.h"
#include "lib/TransformManager.h"

using namespace VO50;

namespace {

int SettingInt(const char* key, int def) {
    const int value = GetSetting(key, str()).ToInt();
    return value > 0 ? value : def;
}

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
    TPlatform* platform = TPlatform::Instance();
    platform->SetScreenMode(SettingInt(SettingKeys::kScreenWidth, 1024),
                            SettingInt(SettingKeys::kScreenHeight, 768), false, true, 0);
    zvlib::StartLibrary();
    zvlib::RegisterLibraryWindowTypes();
    TWindowManager* manager = TWindowManager::Instance();
    return manager && manager->GetScript() && manager->GetScript()->RunScript("scripts/mainloop.lua");
}

bool GameEvent(TPlatformEvent* event) {
    // An inactive window freezes the library's frame work and holds the tweens
    // and the library's sounds.
    if (event->type == kEventActivate) {
        zvlib::SetGameFocus(event->key != 0);
        if (zvlib::TransformManager* tweens = zvlib::TransformManager::Instance())
            event->key != 0 ? tweens->ResumeAll() : tweens->PauseAll();
        if (zvlib::AudioManager* audio = zvlib::AudioManager::Instance())
            event->key != 0 ? audio->ResumeAll() : audio->PauseAll();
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
    std::string commandLine = argc > 0 ? argv[0] : "velmora";
    for (int i = 1; i < argc; ++i) commandLine += std::string(" ") + argv[i];
    return EngineMain(nullptr, nullptr, commandLine.c_str(), 1, &GameInit, &GameEvent, &GameDraw, &GameUpdate,
                      &GameExit, false);
}
