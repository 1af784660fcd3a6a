/*
 * Keeps the current player's progress in memory and moves it to and from the preferences database.
 * Callers change the record directly, and SaveProfile or SaveProfileAndGameData writes it out.
 * Database access goes through Prefs, which gives null without Settings, and the per-user calls
 * ask CurrentUser again each time. The location state is a second value, "gamedata", that is
 * committed together with the record when the two must match.
 */
#include "game/base/QLNPlayerData.h"

#include <cstring>

#include "core/foundation/FileNames.h"
#include "core/foundation/TPrefsDB.h"
#include "core/foundation/TStringTable.h"
#include "core/platform/TPlatform.h"
#include "game/base/ConversationLogFile.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using namespace VO50;

namespace {

// As a user index this picks the section shared by the players, so the character dialog flag is
// not kept per player.
constexpr int kGlobal = -1;
constexpr const char* kPlayerDataKey = "playerdata";
constexpr const char* kGameDataKey = "gamedata";

}  // namespace

QLNPlayerData::QLNPlayerData() {
    Register(this);
    RegisterPlayerDataFunctions(this);
    LoadProfile();
}

QLNPlayerData::~QLNPlayerData() {
    ClearPlayerDataFunctions(this);
}

TPrefsDB* QLNPlayerData::Prefs() const {
    zvlib::Settings* settings = zvlib::Settings::Instance();
    return settings ? settings->GetPrefs() : nullptr;
}

int QLNPlayerData::CurrentUser() const {
    // The player this copy of the game plays, read afresh: another copy
    // that chose another player since writes "curuser", not this one's.
    TPrefsDB* prefs = Prefs();
    return prefs ? prefs->GetCurrentUser() : -1;
}

void QLNPlayerData::LoadProfile() {
    TPrefsDB* prefs = Prefs();
    if (!prefs) return;
    // A null buffer asks for the stored length alone, so the size is checked before anything is
    // copied into the fixed array below.
    const int length = prefs->GetData(kPlayerDataKey, nullptr, 0, CurrentUser());
    if (length < 1) {
        // This user has no record yet: what the record held belongs to
        // whoever played before, and must not be saved under this name.
        record = PlayerDataRecord();
        return;
    }
    if (length != int(PlayerDataRecord::kSize)) {
        zvlib::ReportError("PlayerData sizeof mismatch!  Deleting profile...", "qlnplayerdata", 87, false);
        // NewGame stores a record of the right size, and the read below then picks that one up.
        NewGame();
    }
    uint8_t bytes[PlayerDataRecord::kSize];
    // A value that cannot be read (or, with no users, the wrong-sized one
    // NewGame could not replace) gives a fresh record.
    if (prefs->GetData(kPlayerDataKey, bytes, int(sizeof bytes), CurrentUser()) == 0)
        record = PlayerDataRecord::FromBytes(bytes);
    else
        record = PlayerDataRecord();
}

void QLNPlayerData::SaveProfile() {
    TPrefsDB* prefs = Prefs();
    if (!prefs || prefs->GetUserCount() < 1) return;
    uint8_t bytes[PlayerDataRecord::kSize];
    record.ToBytes(bytes);
    prefs->SetData(kPlayerDataKey, bytes, int(sizeof bytes), CurrentUser(), true);
}

void QLNPlayerData::NewGame() {
    const PlayerDataRecord kept = record;
    record = PlayerDataRecord();
    // The padding bytes are the one part of the old record that a new game carries over.
    std::memcpy(record.padding, kept.padding, sizeof record.padding);
    TPrefsDB* prefs = Prefs();
    if (prefs && prefs->GetUserCount() > 0) {
        // One commit: a kill never pairs the new record with the old game's
        // location state.
        SaveProfileAndGameData(nullptr, 0);
        return;
    }
    SaveProfile();
    if (zvlib::Settings* settings = zvlib::Settings::Instance()) settings->DeletePlayerData(kGameDataKey);
}

void QLNPlayerData::DeleteUser(int index) {
    zvlib::Settings* settings = zvlib::Settings::Instance();
    if (!settings) return;
    if (index < 0 || index >= settings->GetNumUsers()) {
        repeatedLines.Say("names that name nothing", str::Format("DeleteUser: no user %d", index));
        return;
    }
    // The log goes first because its file name is built from the user's name at this index, which
    // Settings' DeleteUser takes away.
    ConversationLogFile::Remove(GetUserDialogText(index));
    settings->DeleteUser(index);
}

int QLNPlayerData::ReadGameData(void* buffer, int size) {
    TPrefsDB* prefs = Prefs();
    return prefs ? prefs->GetData(kGameDataKey, buffer, size, CurrentUser()) : -1;
}

void QLNPlayerData::WriteGameData(const void* buffer, int size) {
    TPrefsDB* prefs = Prefs();
    if (!prefs || prefs->GetUserCount() < 1) return;
    prefs->SetData(kGameDataKey, buffer, size, CurrentUser(), true);
}

void QLNPlayerData::SaveProfileAndGameData(const void* buffer, int size) {
    TPrefsDB* prefs = Prefs();
    if (!prefs || prefs->GetUserCount() < 1) return;
    // Emptied state is stored as a single zero byte, so it has length 1 and not 0.
    static const uint8_t kEmptied = 0;
    if (!buffer || size < 1) {
        buffer = &kEmptied;
        size = 1;
    }
    // The record's write commits both.
    prefs->SetData(kGameDataKey, buffer, size, CurrentUser(), false);
    SaveProfile();
}

str QLNPlayerData::GetCurrentUserDialogText() {
    return GetUserDialogText(CurrentUser());
}

str QLNPlayerData::GetUserDialogText(int index) {
    TPrefsDB* prefs = Prefs();
    const str name = prefs ? prefs->GetValue("name", str(), index) : str();
    TPlatform* platform = TPlatform::Instance();
    TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
    // Without a platform or string table a fixed format stands in, so a file name still comes out.
    const str format = strings ? strings->GetString("journal_dialog") : str("#####");
    return ConversationLogFile::FormatFileName(format, name);
}

double QLNPlayerData::GetCurrentLocation(bool exact) {
    // Stored location 0 gives 0 when exact and 1 otherwise.
    return exact ? double(record.currentLocation) : double(record.currentLocation) + 1.0;
}

void QLNPlayerData::SetCurrentLocation(int location) {
    // The cast wraps negative numbers: -1 is stored as 4294967295, and GetCurrentLocation(true)
    // then answers that number.
    record.currentLocation = uint32_t(location);
    if (location < 0)
        repeatedLines.Say(
            "names that name nothing",
            str::Format("SetCurrentLocation: %d is no place's number; the record holds it as %u", location,
                        record.currentLocation));
}

bool QLNPlayerData::GetFullCharacterDialogState() {
    TPrefsDB* prefs = Prefs();
    // The flag counts as set when it was never stored or there is no database.
    return (prefs ? prefs->GetInt("characterdialog", 1, kGlobal) : 1) != 0;
}

void QLNPlayerData::SetFullCharacterDialogState(bool flag) {
    if (TPrefsDB* prefs = Prefs()) prefs->SetInt("characterdialog", flag ? 1 : 0, kGlobal, true);
}

}  // namespace velmora
