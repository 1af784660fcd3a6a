#pragma once

#include <cstdint>

#include "core/foundation/str.h"
#include "game/base/PlayerDataRecord.h"
#include "lib/frame/RepeatedLines.h"
#include "lib/frame/Singleton.h"

namespace VO50 {
class TPrefsDB;
}

namespace velmora {

using VO50::str;

// The player's progress record and the profile functions around it. The
// record is the current user's raw value "playerdata" in the preferences
// database that Settings owns; the current user is read afresh before every
// per-user access (-1, no user, reads and writes the global section). It is
// the player this copy of the game chose: a second copy (--multiple) that
// chooses another rewrites "curuser" for the next start, and this copy's
// record and saved place still go to its own player. The
// play screen, HUD, journal, magic tab and map read and write `record`
// directly and call SaveProfile when they want a change kept; nothing is
// saved on its own.
//
// The constructor registers nine Lua functions in the window script
// (LoadProfile, SaveProfile, NewGame, GetGameState, GetCurrentLocation,
// GetFullCharacterDialogState, SetFullCharacterDialogState,
// SetCurrentLocation, DeleteUser) and loads the current user's profile; the
// destructor clears those names while they are still its own. Without
// Settings every database access does nothing. Main thread only.
class QLNPlayerData : public zvlib::Singleton<QLNPlayerData> {
public:
    QLNPlayerData();
    ~QLNPlayerData() override;

    // The current user's stored record. A user with no record gets a
    // zeroed one (nothing is written), so another player's progress never
    // carries over; a value of the wrong size is reported and replaced by
    // a new game.
    void LoadProfile();
    // Writes the record as "playerdata" of the current user and commits;
    // nothing while the database has no users.
    void SaveProfile();
    // Clears every field (the padding stays), saves, and empties the
    // current user's "gamedata".
    void NewGame();
    // Removes the user's conversation log and the user (Settings'
    // DeleteUser: the current user moves down when it pointed past it).
    void DeleteUser(int index);

    // The current user's "gamedata": the database's two-call protocol (a
    // null buffer asks for the stored length; 0 when copied; -1 none).
    int ReadGameData(void* buffer, int size);
    // Writes and commits "gamedata"; nothing while there are no users.
    void WriteGameData(const void* buffer, int size);
    // The record and "gamedata" (emptied, as DeletePlayerData does, when
    // buffer is null or size below 1) in one commit, so that a kill never
    // pairs the record of one step with the location state of another.
    // Nothing while there are no users.
    void SaveProfileAndGameData(const void* buffer, int size);
    void MarkAllTutorialsShown() { record.tutorialsShown = 0xFFFFFFFFu; }

    // The conversation log's file name of the current user, or of the user
    // at index: the "journal_dialog" text filled with the user's name.
    str GetCurrentUserDialogText();
    str GetUserDialogText(int index);

    // --- the Lua functions' own forms -------------------------------------
    // (Non-const: the Lua bindings take plain member functions.)
    uint32_t GetGameState() { return record.gameState; }
    // currentLocation when exact, else currentLocation + 1 (the location's
    // number as players count).
    double GetCurrentLocation(bool exact);
    bool GetFullCharacterDialogState();
    void SetFullCharacterDialogState(bool flag);
    // A negative number is kept as the record's unsigned field holds it,
    // with a log line: no place has it.
    void SetCurrentLocation(int location);

    PlayerDataRecord record;

private:
    // DeleteUser and SetCurrentLocation of numbers that name nothing, in a
    // script's loop.
    zvlib::RepeatedLines repeatedLines{"QLNPlayerData"};
    VO50::TPrefsDB* Prefs() const;
    int CurrentUser() const;
};

// The Lua names, in registration order.
extern const char* const kPlayerDataFunctions[9];
void RegisterPlayerDataFunctions(QLNPlayerData* data);
void ClearPlayerDataFunctions(QLNPlayerData* data);

}  // namespace velmora
