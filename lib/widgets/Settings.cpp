#include "lib/widgets/Settings.h"

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TPrefsDB.h"
#include "core/platform/TPlatform.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/windows/TWindowManager.h"
#include "core/sound/TSoundManager.h"
#include "lib/audio/LibraryAudio.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/widgets/CursorOverlay.h"

namespace zvlib {

using namespace VO50;

namespace {

const char* const kFunctionNames[] = {
    "CreateNewUser",   "GetCurrentUserName", "SetCurrentUser", "GetNumUsers",      "DeleteUser",
    "IsUserNameInUse", "ToggleFullScreen",   "IsFullScreen",   "DeletePlayerData", "HasPlayerData",
    "SetGameMode",     "GetGameMode",        "GetGameVersion", "IsUsingCursorOS",  "SetCursorOSuse",
    "IsMuteAllSound",  "SetMuteAllSound",    "SetDifficulty",  "GetDifficulty",    "IsForeglance",
    "IsPreRelease"};

void SetMasterVolume(float volume) {
    if (TSoundManager* sound = TSoundManager::Instance()) sound->SetVolume(volume);
}

}  // namespace

Settings::Settings() {
    Register(this);
    SetGameFocusFlag(&hasFocus);
    Construct(str());
}

Settings::Settings(const str& prefsFolder) {
    Register(this);
    SetGameFocusFlag(&hasFocus);
    Construct(prefsFolder);
}

void Settings::Construct(const str& prefsFolder) {
    leftButtonDown = false;
    cursorInWindow = true;
    prefs = prefsFolder.IsEmpty() ? std::make_unique<TPrefsDB>(true)
                                  : std::make_unique<TPrefsDB>(true, prefsFolder);
    mouseX = mouseY = 0;
    cursorOverlay = static_cast<CursorOverlayController*>(CursorOverlayController::Create());
    RegisterFunctions();
    const int current = prefs->GetInt("curuser", -1, kGlobal);
    if (unsigned(current) < unsigned(prefs->GetUserCount())) prefs->SetInt("curuser", current, kGlobal, true);
    CheckVersion();
    if (TWindowManager* manager = TWindowManager::Instance()) {
        manager->AddTopLevelWindow(cursorOverlay);
        overlayHandedOver = true;
    }
}

Settings::~Settings() {
    SetGameFocusFlag(nullptr);
    lua_State* L = WindowScriptState();
    for (const char* name : kFunctionNames) ClearBindingOf(L, name, this);
    prefs.reset();
    preloadSounds.clear();
    if (!overlayHandedOver) delete cursorOverlay;
    cursorOverlay = nullptr;
}

void Settings::RegisterFunctions() {
    lua_State* L = WindowScriptState();
    if (!L) return;
    LuaBinding::Register(L, "CreateNewUser", this, &Settings::CreateNewUser);
    LuaBinding::Register(L, "GetCurrentUserName", this, &Settings::GetCurrentUserName);
    LuaBinding::Register(L, "SetCurrentUser", this, &Settings::SetCurrentUser);
    LuaBinding::Register(L, "GetNumUsers", this, &Settings::GetNumUsers);
    LuaBinding::Register(L, "DeleteUser", this, &Settings::DeleteUser);
    LuaBinding::Register(L, "IsUserNameInUse", this, &Settings::IsUserNameInUse);
    LuaBinding::Register(L, "ToggleFullScreen", this, &Settings::ToggleFullScreen);
    LuaBinding::Register(L, "IsFullScreen", this, &Settings::IsFullScreen);
    LuaBinding::Register(L, "DeletePlayerData", this, &Settings::DeletePlayerData);
    LuaBinding::Register(L, "HasPlayerData", this, &Settings::HasPlayerData);
    LuaBinding::Register(L, "SetGameMode", this, &Settings::SetGameMode);
    LuaBinding::Register(L, "GetGameMode", this, &Settings::GetGameMode);
    LuaBinding::Register(L, "GetGameVersion", this, &Settings::GetGameVersion);
    LuaBinding::Register(L, "IsUsingCursorOS", this, &Settings::IsUsingCursorOS);
    LuaBinding::Register(L, "SetCursorOSuse", this, &Settings::SetCursorOSuse);
    LuaBinding::Register(L, "IsMuteAllSound", this, &Settings::IsMuteAllSound);
    LuaBinding::Register(L, "SetMuteAllSound", this, &Settings::SetMuteAllSound);
    LuaBinding::Register(L, "SetDifficulty", this, &Settings::SetDifficulty);
    LuaBinding::Register(L, "GetDifficulty", this, &Settings::GetDifficulty);
    LuaBinding::Register(L, "IsForeglance", this, &Settings::IsForeglance);
    LuaBinding::Register(L, "IsPreRelease", this, &Settings::IsPreRelease);
}

void Settings::CheckVersion() {
    const str version = GetGameVersion();
    const str stored = prefs->GetValue("version", str(), kGlobal);
    if (stored == version) return;
    // A version that is not there (its row or its table lost, or one that
    // cannot be read) is damage, not an older game's: the profiles stay.
    if (prefs->GetData("version", nullptr, 0, kGlobal) < 0) {
        const int users = prefs->GetUserCount();
        if (users > 0)
            WriteLog(
                str::Format("Settings: the game version stored in the preferences is missing; the %d "
                            "profiles are kept and version '%s' is stored",
                            users, PrintableText(version, 100).CStr()));
        prefs->SetValue("version", version, kGlobal, true);
        return;
    }
    // A first run has nothing to clear: it only stores the version.
    if (prefs->GetUserCount() > 0)
        ReportError("Clearing profiles because of version mismatch", ".\\lib\\src\\settings.cpp", 324, false);
    while (prefs->GetUserCount() > 0) {
        const int before = prefs->GetUserCount();
        DeleteUser(0);
        if (prefs->GetUserCount() >= before) break;  // a database that refuses writes
    }
    prefs->SetValue("version", version, kGlobal, true);
}

void Settings::ApplySettings() {
    const bool fullScreen = prefs->GetInt("fullscreen", 1, kGlobal) == 1;
    TPlatform* platform = TPlatform::Instance();
    if (platform) platform->SetScreenMode(1024, 768, fullScreen, true, 0);
    useOSCursor = prefs->GetInt("cursorosuse", 0, kGlobal) == 1;
    if (platform) platform->ShowCursor(useOSCursor);
    SetCursorFlags(useOSCursor);
    muteAll = prefs->GetInt("muteallsound", 0, kGlobal) == 1;
    SetMasterVolume(muteAll ? 0.0f : 1.0f);
    if (LibraryAudio* audio = GetLibraryAudio()) {
        audio->AddGroup(0, -1, float(prefs->GetInt("soundlevel", kDefaultLevel, kGlobal) / 1000.0));
        audio->AddGroup(1, -1, float(prefs->GetInt("musiclevel", kDefaultLevel, kGlobal) / 1000.0));
    }
}

void Settings::Quit() {
    QuitGame();
}

void Settings::SyncFullScreen() {
    TPlatform* platform = TPlatform::Instance();
    const bool full = platform && platform->IsFullScreen();
    if (full) cursorInWindow = true;
    prefs->SetInt("fullscreen", full ? 1 : 0, kGlobal, true);
}

void Settings::Preload(bool isSound, const str& name) {
    if (isSound) {
        preloadSounds.push_back(AudioLoad(name, false));
        return;
    }
    preloadAssets.AddAsset(name);
}

void Settings::OnFocusChanged(bool focus) {
    hasFocus = focus;
    // Drawn again from the next move of the pointer in the window.
    if (!focus) cursorInWindow = false;
    if (TPlatform* platform = TPlatform::Instance()) platform->ShowCursor(useOSCursor || !focus);
}

void Settings::OnPointerLeft() {
    cursorInWindow = false;
    if (TWindowManager* manager = TWindowManager::Instance()) manager->MarkRedraw();
}

void Settings::SetCursorFlags(bool osCursor) {
    if (!cursorOverlay) return;
    cursorOverlay->active = !osCursor;
    cursorOverlay->overlayMode = !osCursor;
}

int Settings::GetCurrentUser() {
    // This copy's own player: another copy of the game choosing its player
    // rewrites "curuser" (for the next start), not the one played here.
    return prefs->GetCurrentUser();
}

// --- the Lua functions ------------------------------------------------------

void Settings::CreateNewUser(str name) {
    // A new user is added under the file's write lock, after the users that
    // another copy of the game may have added since this one last looked:
    // the two never share a slot. The user, its values and the choice of it
    // reach the file in one commit, under that lock: no other copy renumbers
    // the users in between, and a kill never leaves a nameless player.
    const int n = prefs->AddUser();
    if (n < 0) return;
    if (prefs->SetValue("name", name, n, false) && prefs->SetInt("gamemode", 1, n, false))
        prefs->SetInt("curuser", n, kGlobal, false);
    // Committed whatever failed, so that the lock is not kept.
    prefs->Commit();
}

str Settings::GetCurrentUserName() {
    return prefs->GetValue("name", str(), GetCurrentUser());
}

void Settings::SetCurrentUser(int index) {
    if (index >= 0 && index < prefs->GetUserCount()) prefs->SetInt("curuser", index, kGlobal, true);
}

int Settings::GetNumUsers() {
    return prefs->GetUserCount();
}

void Settings::DeleteUser(int index) {
    int current = GetCurrentUser();
    prefs->RemoveUser(index);
    const int count = prefs->GetUserCount();
    if (current >= index && current > 0 && current - 1 < count) {
        current -= 1;
        prefs->SetInt("curuser", current, kGlobal, true);
    }
    // A current user that no longer exists (the last one was deleted) is
    // none: a later per-user write would otherwise make a nameless profile.
    if (current >= count && current != -1) prefs->SetInt("curuser", -1, kGlobal, true);
}

bool Settings::IsUserNameInUse(str name) {
    name.ToLower();
    for (int i = prefs->GetUserCount() - 1; i >= 0; --i) {
        str stored = prefs->GetValue("name", str(), i);
        stored.ToLower();
        if (stored == name) return true;
    }
    return false;
}

bool Settings::ToggleFullScreen() {
    TPlatform* platform = TPlatform::Instance();
    if (!platform) return false;
    const bool was = platform->IsFullScreen();
    if (!platform->SetFullScreen(!was)) return false;
    if (was) {
        prefs->SetInt("fullscreen", 0, kGlobal, true);
    } else {
        cursorInWindow = true;
        prefs->SetInt("fullscreen", 1, kGlobal, true);
    }
    return true;
}

bool Settings::IsFullScreen() {
    TPlatform* platform = TPlatform::Instance();
    return platform && platform->IsFullScreen();
}

void Settings::DeletePlayerData(str key) {
    const uint8_t empty = 0;
    prefs->SetData(key, &empty, 1, GetCurrentUser(), true);
}

bool Settings::HasPlayerData(str key) {
    const int length = prefs->GetData(key, nullptr, 0, GetCurrentUser());
    return length != -1 && length != 1;
}

void Settings::SetGameMode(int mode, str) {
    prefs->SetInt("gamemode", mode, GetCurrentUser(), true);
}

int Settings::GetGameMode() {
    return prefs->GetInt("gamemode", 1, GetCurrentUser());
}

str Settings::GetGameVersion() {
    return GetSetting(SettingKeys::kVersion, str());
}

bool Settings::IsUsingCursorOS() {
    return useOSCursor;
}

void Settings::SetCursorOSuse(bool flag) {
    prefs->SetInt("cursorosuse", flag ? 1 : 0, kGlobal, true);
    useOSCursor = flag;
    if (TPlatform* platform = TPlatform::Instance()) platform->ShowCursor(flag);
    SetCursorFlags(flag);
}

bool Settings::IsMuteAllSound() {
    return muteAll;
}

void Settings::SetMuteAllSound(bool flag) {
    prefs->SetInt("muteallsound", flag ? 1 : 0, kGlobal, true);
    muteAll = flag;
    SetMasterVolume(flag ? 0.0f : 1.0f);
}

void Settings::SetDifficulty(int value) {
    prefs->SetInt("gamedifficulty", value, kGlobal, true);
    difficultyKnown = false;
}

int Settings::GetDifficulty() {
    // The play screen asks every frame: the stored value is read again only
    // after a write here or once another copy of the game has committed.
    const uint64_t version = prefs->GetUserListVersion();
    if (!difficultyKnown || difficultyVersion != version) {
        difficulty = prefs->GetInt("gamedifficulty", 1, kGlobal);
        difficultyVersion = version;
        difficultyKnown = true;
    }
    return difficulty;
}

bool Settings::IsForeglance() {
    return IsSettingTrue(SettingKeys::kForeglance);
}

bool Settings::IsPreRelease() {
    return IsSettingTrue(SettingKeys::kPreRelease);
}

}  // namespace zvlib
