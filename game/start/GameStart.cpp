/*
 * Carries the game from its settings to its exit through the callbacks the engine calls.
 * GameSettings fills in settings before the engine runs, then GameInit builds the shared
 * instances, hooks the heartbeat into the platform and hands control to the main Lua script. From
 * then on GameEvent brings the library's pointer and focus state up to date before the window
 * manager sees the same event, while GameUpdate and GameDraw pass straight through to that
 * manager. GameExit saves the player first and takes the heartbeat down last. The instances are
 * reached through static accessors that may give null, so the helpers here check before use.
 */
#include "game/start/GameStart.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/foundation/TStringTable.h"
#include "core/platform/TPlatform.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "game/base/GameMessages.h"
#include "game/base/QLNPlayerData.h"
#include "lib/adventure/PlaceScript.h"
#include "lib/audio/AudioManager.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Random.h"
#include "lib/frame/TransformManager.h"
#include "lib/frame/WindowManager.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using namespace VO50;

namespace {

// The preferences database's key when settings.xml gives none.
constexpr const char* kDefaultEncryptionKey = "Wq7tRn2LbXZK";
constexpr const char* kMainScript = "scripts/mainloop.lua";

// Compared with the event's key in GameEvent, where it has the same effect as Escape.
constexpr int kKeyPause = 19;

// Standard error for a player at a terminal, and the log.
void SayFailure(const str& reason) {
    std::fprintf(stderr, "velmora: %s\n", reason.CStr());
    WriteLog(reason);
}

// Trailing slashes are cut before the check, so "/data/game//" is tested as "/data/game", while a
// lone "/" is kept by the size test. An empty setting fails too, since stat finds nothing under an
// empty path.
bool AssetsFolderExists() {
    std::string assets = GetSetting(SettingKeys::kWorkingDir, str()).CStr();
    while (assets.size() > 1 && assets.back() == '/') assets.pop_back();
    struct stat info;
    if (stat(assets.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    SayFailure(str::Format("No assets folder at %s: the game cannot start.", assets.c_str()));
    return false;
}

// The string table's text of a label (five empty arguments).
str TableText(const char* label) {
    // The "#####" marker stands in when there is no platform or no string table. GameExit compares
    // against the same text, so the two must change together.
    TPlatform* platform = TPlatform::Instance();
    TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
    return strings ? strings->GetString(label) : str("#####");
}

// Null until a window manager with a script exists; callers must test the result.
TWindowScript* WindowScript() {
    TWindowManager* manager = TWindowManager::Instance();
    return manager ? manager->GetScript() : nullptr;
}

// The message is allocated only once a manager is known to exist, so nothing is left over without
// one.
void PostToWindows(int type) {
    if (TWindowManager* manager = TWindowManager::Instance())
        manager->PostMessage(new TMessage(type, str(), nullptr));
}

// The library's heartbeat stops while the focus flag is clear.
void OnActivation(bool active) {
    // The focus flag changes before any tween or sound is touched, and the windows are told last,
    // so a window handling either message finds tweens and sounds already in their new state.
    zvlib::SetGameFocus(active);
    zvlib::TransformManager* tweens = zvlib::TransformManager::Instance();
    zvlib::AudioManager* audio = zvlib::AudioManager::Instance();
    if (active) {
        if (tweens) tweens->ResumeAll();
        if (audio) audio->ResumeAll();
        PostToWindows(kMessageActivated);
        return;
    }
    if (tweens) tweens->PauseAll();
    if (audio) audio->PauseAll();
    // Done only on losing the focus; the activation branch has no counterpart that starts a movie
    // again.
    if (TWindowScript* script = WindowScript()) script->StopMovieKeepStack();
    PostToWindows(kMessageDeactivated);
}

}  // namespace

void GameSettings() {
    SetSetting(SettingKeys::kSoftwareTextureCulling, "1");
    // The key only keeps the profile's values from casual reading; an
    // installation may give its own in settings.xml.
    if (GetSetting(SettingKeys::kEncryptionKey, str()).IsEmpty())
        SetSetting(SettingKeys::kEncryptionKey, kDefaultEncryptionKey);
    // The same pre-release setting is read again in GameExit, where it decides whether the survey
    // opens.
    SetSetting(SettingKeys::kGameName,
               IsSettingTrue(SettingKeys::kPreRelease) ? "quillane-survey" : "quillane");
}

bool GameInit(const char*) {
    // Checked before anything is created, so this failure leaves no instances behind.
    if (!AssetsFolderExists()) return false;
    zvlib::Random::Create();
    zvlib::DeltaTime::Create();
    zvlib::Settings::Create();
    QLNPlayerData::Create();
    // Needs the platform's string table; without it the title becomes the "#####" marker.
    SetSetting(SettingKeys::kWindowTitle, TableText("windowtitle"));
    zvlib::AudioManager::Create();
    zvlib::TransformManager::Create();
    zvlib::WindowManager* heartbeat = zvlib::WindowManager::Create();
    // Both instances must exist by now, because the heartbeat is handed their pointers here.
    heartbeat->AddUpdater(zvlib::TransformManager::Instance(), true);
    heartbeat->AddUpdater(zvlib::AudioManager::Instance(), true);
    // The renderer is optional at this point: without one the options are skipped and the start
    // goes on.
    if (TRenderer* renderer = TRenderer::Peek()) {
        renderer->SetOption("fps", "0");
        renderer->SetOption("new_subtractive", "1");
        renderer->SetOption("new_render_blend", "1");
        renderer->SetOption("mac_use_hw_cursors", "1");
    }
    if (TPlatform* platform = TPlatform::Instance()) platform->AddTask(heartbeat);
    if (zvlib::Settings* settings = zvlib::Settings::Instance()) settings->ApplySettings();
    zvlib::InitColorChannelShifts();
    // Animated bitmaps play their sounds as sound effects.
    zvlib::InstallSoundEffectBitmapSounds();
    // The window types and the file-reading "dofile" must be in place before the main script runs,
    // since that script can create windows by name and load further scripts at once.
    RegisterGameWindowTypes();
    InstallScriptFileReader();
    zvlib::RegisterPlaceScriptFunction(WindowScript() ? WindowScript()->GetOwnState() : nullptr);
    TWindowScript* script = WindowScript();
    // A missing window script and a main script that fails to run end the same way, with the
    // message and false.
    if (!script || !script->RunScript(kMainScript)) {
        // Without its first screen the game would sit with no window.
        SayFailure(str::Format("The main script %s could not run: the game cannot start.", kMainScript));
        return false;
    }
    return true;
}

// Each case that touches the library's settings tests the pointer first, so events arriving before
// GameInit has made them are still passed on. The cases leave by break, not return, because the
// window manager must get the event whatever was done with it here.
bool GameEvent(TPlatformEvent* event) {
    zvlib::Settings* settings = zvlib::Settings::Instance();
    switch (event->type) {
        case kEventClose:
            zvlib::Settings::Quit();
            break;
        case kEventMouseDown:
            if (settings) {
                settings->mouseX = event->x;
                settings->mouseY = event->y;
                settings->leftButtonDown = true;
                settings->cursorInWindow = settings->hasFocus;
            }
            break;
        case kEventMouseUp:
            if (settings) settings->leftButtonDown = false;
            break;
        case kEventMouseMove:
            if (settings) {
                settings->mouseX = event->x;
                settings->mouseY = event->y;
                // Without the focus the system's pointer shows, not the game's.
                settings->cursorInWindow = settings->hasFocus;
            }
            break;
        case kEventMouseLeave:
            if (settings) settings->OnPointerLeft();
            break;
        case kEventKeyDown:
            if (event->key == kKeyEscape || event->key == kKeyPause) {
                TWindowManager* manager = TWindowManager::Instance();
                TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
                // With another modal window on top the key opens nothing here, which keeps a
                // second press from stacking pause dialogs over a differently named window. The
                // key still reaches the window manager below.
                if (top && top->GetName().Equals(str("gameplay")))
                    if (TWindowScript* script = WindowScript()) script->DoLuaString("ShowPauseDialog();");
            }
            break;
        case kEventActivate:
            // A key value other than zero means the focus was gained. Tweens and sounds are
            // switched before the settings object hears of the change.
            OnActivation(event->key != 0);
            if (settings) settings->OnFocusChanged(event->key != 0);
            break;
        case kEventFullScreenToggle:
            if (settings) settings->SyncFullScreen();
            break;
        default:
            break;
    }
    if (TWindowManager* manager = TWindowManager::Instance()) manager->HandleEvent(event);
    return true;
}

bool GameUpdate(float elapsedSeconds) {
    (void)elapsedSeconds;  // the window manager keeps its own clock
    // Without a window manager the result is false, as in GameDraw.
    TWindowManager* manager = TWindowManager::Instance();
    return manager && manager->Update();
}

bool GameDraw() {
    TWindowManager* manager = TWindowManager::Instance();
    return manager && manager->Draw();
}

void GameExit() {
    if (QLNPlayerData* data = QLNPlayerData::Instance()) data->SaveProfile();
    if (IsSettingTrue(SettingKeys::kPreRelease)) {
        // An empty text or the marker for a missing table means there is no survey to open.
        const str survey = TableText("exit_survey_url");
        if (survey.IsNotEmpty() && survey.Compare(str("#####")) != 0)
            if (TPlatform* platform = TPlatform::Instance()) platform->OpenURL(survey);
    }
    if (zvlib::WindowManager* heartbeat = zvlib::WindowManager::Instance()) {
        // The task is removed before the heartbeat is destroyed; otherwise the platform would keep
        // a pointer to a deleted object.
        if (TPlatform* platform = TPlatform::Instance()) platform->RemoveTask(heartbeat);
        zvlib::WindowManager::Destroy();
    }
}

}  // namespace velmora
