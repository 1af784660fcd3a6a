#pragma once

#include <memory>
#include <vector>

#include "core/foundation/TAssetMap.h"
#include "core/foundation/str.h"
#include "lib/frame/Singleton.h"

namespace VO50 {
class TPrefsDB;
}

namespace zvlib {

using VO50::str;

class CursorOverlayController;

// The player profiles and global options in the preferences database
// ("user:prefsdb.dat"), the options applied at start-up, the 21 Lua
// functions the menus are written with, the game cursor window, and the
// input flags that the game's event callback keeps up to date.
//
// Profiles are users 0..1023 of the database; the global "curuser" names
// the current one (-1 none): the one this copy of the game chose, and the
// one the next start takes. Another copy running beside this one (the
// program's --multiple) keeps its own: its choice rewrites "curuser" but
// not the player whose values this copy reads and writes. With no current
// user the per-user functions read and write the database's global
// section. Every write made from Lua is committed at once. The database's
// cipher under "encryptionkey" only hides the values from casual reading;
// nothing secret is stored in it.
//
// The Lua functions are globals of the window script bound to this object;
// its destructor clears them while they are still its own. Main thread only.
class Settings : public Singleton<Settings> {
public:
    // The profile store's index of the values no player owns, and the sound
    // levels' default (of 1000).
    static constexpr int kGlobal = -1;
    static constexpr int kDefaultLevel = 964;

    Settings();
    // The database file taken from folder (tests); empty: "user:".
    explicit Settings(const str& prefsFolder);
    ~Settings() override;

    // Screen mode, cursor, mute and the two root volume groups (0 sound
    // effects, 1 music) from the stored options.
    void ApplySettings();
    // Queues the quit message through the window script.
    static void Quit();
    // "fullscreen" from the platform's mode (after Alt+Enter).
    void SyncFullScreen();
    // Keeps a sound (audio handle) or any other asset loaded for the run.
    void Preload(bool isSound, const str& name);
    // The game's window got or lost the focus: without it the game draws no
    // pointer of its own (again from the pointer's next move in the focused
    // window) and the system's shows over the window.
    void OnFocusChanged(bool focus);
    // The pointer left the window: the frame without the drawn pointer is
    // asked for, as a window without the focus draws only when asked.
    void OnPointerLeft();
    // Whether the game's pointer is drawn now.
    bool IsPointerDrawn() const { return hasFocus && cursorInWindow; }

    // The input flags written by the game's event callback.
    bool hasFocus = true;
    bool leftButtonDown = false;
    bool cursorInWindow = true;
    int mouseX = 0;
    int mouseY = 0;

    bool IsUsingOSCursor() const { return useOSCursor; }
    bool IsMuted() const { return muteAll; }
    VO50::TPrefsDB* GetPrefs() const { return prefs.get(); }
    CursorOverlayController* GetCursorOverlay() const { return cursorOverlay; }
    // This copy's current user, -1 none.
    int GetCurrentUser();

    // --- the Lua functions ------------------------------------------------
    void CreateNewUser(str name);
    str GetCurrentUserName();
    void SetCurrentUser(int index);
    int GetNumUsers();
    void DeleteUser(int index);
    bool IsUserNameInUse(str name);
    bool ToggleFullScreen();
    bool IsFullScreen();
    void DeletePlayerData(str key);
    bool HasPlayerData(str key);
    void SetGameMode(int mode, str text);
    int GetGameMode();
    str GetGameVersion();
    bool IsUsingCursorOS();
    void SetCursorOSuse(bool flag);
    bool IsMuteAllSound();
    void SetMuteAllSound(bool flag);
    void SetDifficulty(int value);
    int GetDifficulty();
    bool IsForeglance();
    bool IsPreRelease();

private:
    void Construct(const str& prefsFolder);
    void RegisterFunctions();
    void CheckVersion();
    void SetCursorFlags(bool osCursor);

    VO50::TAssetMap preloadAssets;
    std::vector<int> preloadSounds;
    std::unique_ptr<VO50::TPrefsDB> prefs;
    // Owned by the engine window manager once handed to it as a top-level
    // window; owned here until then.
    CursorOverlayController* cursorOverlay = nullptr;
    bool overlayHandedOver = false;
    bool useOSCursor = false;
    bool muteAll = false;
    // "gamedifficulty" as last read, and the store's list version then.
    int difficulty = 1;
    uint64_t difficultyVersion = 0;
    bool difficultyKnown = false;
};

}  // namespace zvlib
