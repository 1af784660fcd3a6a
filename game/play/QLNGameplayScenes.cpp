#include <algorithm>
#include <memory>
#include <vector>

#include "core/foundation/Log.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/play/QLNGameplay.h"
#include "game/puzzles/PuzzleScene.h"
#include "game/puzzles/PuzzleSceneLoader.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using namespace VO50;

namespace {

// The tutorials whose first one not yet shown fades on after a restore.
const char* const kFadeOnTutorials[] = {"tutorial_usemagic", "tutorial_pickupmagic", "tutorial_openjournal",
                                        "tutorial_solve",    "tutorial_inventory",   "tutorial_portal",
                                        "tutorial_itemtwo",  "tutorial_hintselect",  "tutorial_hint",
                                        "tutorial_item"};

bool SameRecord(const PlayerDataRecord& a, const PlayerDataRecord& b) {
    uint8_t x[PlayerDataRecord::kSize], y[PlayerDataRecord::kSize];
    a.ToBytes(x);
    b.ToBytes(y);
    return std::equal(x, x + sizeof x, y);
}

// Two streams of the same step: alike but for the play time, their first
// four bytes.
bool SameStep(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && a.size() >= 4 && std::equal(a.begin() + 4, a.end(), b.begin() + 4);
}

}  // namespace

std::shared_ptr<zvlib::GameplayScene> QLNGameplay::CreateScene(
    const str& name, const TLuaTable& table, zvlib::GameplayFactory& factory, const TLuaTable& entityInfo,
    const TLuaTable* playlist, const TLuaTable* sceneInfo, const str& minigame) {
    if (auto scene =
            CreatePuzzleScene(*this, name, table, factory, entityInfo, playlist, sceneInfo, minigame))
        return scene;
    // A kind misspelled leaves the puzzle's keys and signs drawn on a scene
    // that never plays them.
    if (minigame.IsNotEmpty())
        SayPlaceMistake(str::Format("minigames.%s names the puzzle kind '%s', which is none of %s; scene "
                                    "'%s' is built as a plain scene and its puzzle never plays",
                                    name.CStr(), minigame.CStr(), PuzzleKindNames().CStr(), name.CStr()),
                        str(), SpotOf("gameplayinstructions.minigames", name));
    return Gameplay::CreateScene(name, table, factory, entityInfo, playlist, sceneInfo, minigame);
}

void QLNGameplay::MinigameSkipButtonPressed() {
    if (auto* puzzle = dynamic_cast<PuzzleScene*>(currentScene)) puzzle->SetSkipPressed();
}

// --- the saved location --------------------------------------------------------

bool QLNGameplay::LoadSavedState() {
    zvlib::Settings* settings = zvlib::Settings::Instance();
    QLNPlayerData* player = QLNPlayerData::Instance();
    if (!settings || !player || !settings->HasPlayerData("gamedata")) return false;
    const int size = player->ReadGameData(nullptr, 0);
    if (size <= 0) return false;
    std::vector<uint8_t> bytes(size_t(size), 0);
    if (player->ReadGameData(bytes.data(), size) != 0) {
        WriteLog("QLNGameplay: the saved location could not be read; the location starts fresh");
        return false;
    }
    // A stream that does not fit the location is dropped with a log line
    // and the location starts fresh.
    if (!LoadState(bytes.data(), bytes.size())) return false;
    // The record was saved with this stream: they are one moment.
    NoteCommitted();

    if (auto* controller = dynamic_cast<QLNGameplayTutorialController*>(tutorials.get()))
        for (const char* name : kFadeOnTutorials)
            if ((player->record.tutorialsShown & TutorialBit(controller->GetTutorialIndex(name))) == 0) {
                controller->SetFadeOn(name, true);
                break;
            }
    return true;
}

void QLNGameplay::OnFrame() {
    UpdateTutorials();
    // A change to the player's record (a tutorial's step, "Skip tutorials")
    // is a step of its own.
    const QLNPlayerData* player = QLNPlayerData::Instance();
    if (player && !committedState.empty() && !SameRecord(player->record, committedRecord)) savePending = true;
    // So is what the player does in a puzzle that asks for no save of its
    // own (a stone turned, a round sung back): kept as leaving the scene
    // keeps it, it comes back after a quit or a kill.
    for (const auto& scene : scenes)
        if (auto* puzzle = dynamic_cast<PuzzleScene*>(scene.get()); puzzle && puzzle->TakeProgressChanged())
            savePending = true;
    // So are the magic board's turns, and the board once dealt, as each
    // comes to rest: the journal open, the place is kept as its close
    // would leave it.
    JournalMagicTab* tab = journalOpen && journal ? journal->GetMagicTab() : nullptr;
    if (tab && tab->IsBoardAtRest() && BoardNotCommitted(*tab)) SaveUnderJournal();
}

bool QLNGameplay::BoardNotCommitted(JournalMagicTab& tab) {
    if (committedState.empty()) return false;
    std::vector<uint8_t> board;
    tab.SaveState(board);
    PlayerDataRecord record = committedRecord;
    tab.KeepTutorialsAsClosing(record);
    return board != committedBoard || !SameRecord(record, committedRecord);
}

void QLNGameplay::SaveUnderJournal() {
    QLNPlayerData* player = QLNPlayerData::Instance();
    JournalMagicTab* tab = journal ? journal->GetMagicTab() : nullptr;
    if (!player || locationComplete || locationFinished) return;
    // The record goes on as it is: a tutorial still on the board is shown
    // until the player answers it.
    const PlayerDataRecord live = player->record;
    savingUnderJournal = true;
    if (IsStateSettled()) {
        if (tab) tab->KeepTutorialsAsClosing(player->record);
        SaveState(false);
    } else if (tab && tab->IsBoardAtRest() && !committedState.empty() &&
               gamePartOffset <= stateStream.size()) {
        // The place's step under way is not written: its last settled
        // state stands, with the journal's part (the board, the request
        // that opened the journal, taken) as it stands now, and the record
        // of that moment with the board's tutorials.
        stateStream.resize(gamePartOffset);
        SaveGameState(stateStream);
        PlayerDataRecord record = committedRecord;
        tab->KeepTutorialsAsClosing(record);
        if (!SameStep(stateStream, committedState) || !SameRecord(record, committedRecord)) {
            player->record = record;
            CommitSavedState();
        }
    }
    savingUnderJournal = false;
    player->record = live;
}

void QLNGameplay::RefreshSavedState() {
    QLNPlayerData* player = QLNPlayerData::Instance();
    if (locationFinished) {
        if (player) player->SaveProfile();
        return;
    }
    // Left while its last lines still show, a complete location is done:
    // its state (the ending spent) would come back with nothing left to do.
    if (locationComplete) {
        RecordLocationDone();
        locationFinished = true;
        return;
    }
    // The journal open: the place is saved as closing the journal would
    // leave it (the board as it stands, the journal shut), as each turn of
    // the board at rest was. A solved board's charge, which the close
    // gives, is given first: a kill loses that step, a clean end keeps it.
    if (journalOpen && journal) {
        journal->GiveSolvedChargeNow();
        SaveUnderJournal();
    }
    // A step that has settled since the last frame is saved first. The last
    // settled step then stands, with the time played since: a step under
    // way is played again.
    if (savePending && IsStateSettled()) SaveState(false);
    const bool now = committedState.empty();
    Gameplay::SaveState(true);
    if (!player) return;
    if (stateStream.empty()) {
        player->SaveProfile();
        return;
    }
    // The record goes back with the place to the moment saved, with the
    // tutorial of the step under way.
    if (!now) player->record = committedRecord;
    CommitSavedState();
}

void QLNGameplay::SaveState(bool playTimeOnly) {
    // The library keeps the last settled state while a step is under way.
    const bool full = !playTimeOnly && IsStateSettled();
    Gameplay::SaveState(playTimeOnly);
    if (!full || locationComplete || locationFinished || stateStream.size() < 4) return;
    // Only a step taken is written: the play time alone waits for the exit.
    const QLNPlayerData* player = QLNPlayerData::Instance();
    if (SameStep(stateStream, committedState) && (!player || SameRecord(player->record, committedRecord)))
        return;
    CommitSavedState();
}

bool QLNGameplay::IsStateSettled() const {
    return Gameplay::IsStateSettled() && saveOnExit && waitingMagicConversation.IsEmpty() &&
           (stateWord != kJournalState || savingUnderJournal) && !hintTrailFlying && !hintedItem &&
           !itemTwoShown;
}

void QLNGameplay::CommitSavedState() {
    QLNPlayerData* player = QLNPlayerData::Instance();
    if (!player || stateStream.empty()) return;
    // One commit: a kill never leaves the record of one moment beside the
    // location state of another.
    player->SaveProfileAndGameData(stateStream.data(), int(stateStream.size()));
    NoteCommitted();
}

void QLNGameplay::NoteCommitted() {
    committedState = stateStream;
    if (const QLNPlayerData* player = QLNPlayerData::Instance()) committedRecord = player->record;
    const size_t size = JournalStateSize();
    committedBoard.clear();
    if (gamePartOffset + size <= stateStream.size())
        committedBoard.assign(stateStream.begin() + long(gamePartOffset),
                              stateStream.begin() + long(gamePartOffset + size));
}

void QLNGameplay::KeepCommittedRecord() {
    // The window ends: what stays of the player's record in memory is what
    // was saved with the place, so that the menu's "Continue" brings back
    // the same moment a new start would.
    QLNPlayerData* player = QLNPlayerData::Instance();
    if (player && !committedState.empty() && !locationFinished && !locationComplete)
        player->record = committedRecord;
}

}  // namespace velmora
