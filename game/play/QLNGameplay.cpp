/*
 * Sets up the play screen of a location from its description table and ties it to the scripts, the
 * journal and the saved state. The constructor binds the Lua functions; PostChildrenInit then
 * reads the description, builds the magics, runs the library's set-up and only after that checks
 * the event scripts and hands out the shared buttons, since those steps need what the library has
 * built. An error on the way sets the failed flag, which the drawing, update and input methods
 * test before passing control on. The saved part is a byte stream of the magic tab's state
 * followed by the journal request, so saving, checking and loading must agree on the size of the
 * first piece.
 */
#include "game/play/QLNGameplay.h"

#include <cmath>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/TStringTable.h"
#include "core/platform/TPlatform.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/windows/TWindowStyle.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/play/QLNGameplayFactory.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNJournalRequestRecord.h"
#include "game/play/QLNMagicInventory.h"
#include "game/play/QLNPlayMetrics.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayAudio.h"
#include "lib/adventure/ScriptTextCalls.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/ToolTip.h"
#include "lib/adventure/PlaceContentCheck.h"

extern "C" {
#include <lua.h>
}

namespace velmora {

using namespace VO50;
using zvlib::KTButton;

// The destructor walks this list to unbind what RegisterGameFunctions bound in the main script
// state. A function added there has to be added here as well, and the array size changed both here
// and in the header's declaration.
const char* const kQLNGameplayMainFunctions[3] = {"CreateMagic", "HudJournalPressed",
                                                  "MinigameSkipButtonPressed"};

namespace {

// Null while there is no window manager or it has no script, so callers test the result before
// touching Lua.
lua_State* MainState() {
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    return script ? script->GetState() : nullptr;
}

// The file of the location's script, for the log lines about its
// description: the front end's kLocationScripts names it by the location's
// number ("" when it does not).
str LocationScriptFile(int number) {
    // The Lua stack is left as it was found: the global is popped whether or not it is a table,
    // and the entry is popped inside the branch that pushed it.
    lua_State* L = MainState();
    if (!L) return str();
    str out;
    lua_getfield(L, LUA_GLOBALSINDEX, "kLocationScripts");
    if (lua_istable(L, -1)) {
        lua_rawgeti(L, -1, number);
        // The type is compared directly because lua_isstring would accept a number as well.
        if (lua_type(L, -1) == LUA_TSTRING) out = str(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return out;
}

// Integer keys are truncated toward zero.
int IntKey(const TWindowStyle& style, const char* key) {
    // For example 2.9 gives 2 and -2.9 gives -2, where rounding down would give -3. The default
    // passed for a key that is not there is 0.
    return int(std::trunc(style.GetNumber(key, 0)));
}

// The position in this list is the magic's index in magicParticleScripts, so reordering the keys
// would give a magic another one's flight particles.
const char* const kMagicParticleKeys[QLNGameplay::kMagicCount] = {
    "particlemagictodestinationearth", "particlemagictodestinationair", "particlemagictodestinationwater",
    "particlemagictodestinationfire", "particlemagictodestinationaether"};

// The order must follow the Text enum, because PostChildrenInit stores key i in texts[i] and
// GetText reads it back by enum value. A text added to the enum without a key here would leave a
// null pointer at the end of the array.
const char* const kTextKeys[QLNGameplay::kTextCount] = {"hinttooltipnoitem",
                                                        "hinttooltipnotcharged",
                                                        "hinttooltipcharged",
                                                        "journaltooltip",
                                                        "pentagram_tooltip_charge_magic",
                                                        "pentagram_tooltip_not_usable_in_area",
                                                        "pentagram_tooltip_use_magic",
                                                        "pentagram_tooltip_not_usable",
                                                        "dialog_tooltip",
                                                        "chargeyourmagic",
                                                        "chargeyourmagictext",
                                                        "usemagicon"};

}  // namespace

// Identity returns this function's address as the window class id, so it does double duty as the
// maker and as the mark by which IsKindOf recognises the class.
TWindow* QLNGameplay::Create() {
    return new QLNGameplay();
}

// The functions are bound before PostChildrenInit has read the description, so at this point the
// magics are still empty and the journal is null.
QLNGameplay::QLNGameplay() {
    InitBehaviour();
    RegisterGameFunctions();
}

// Two separate Lua states are served, and a state that is missing just has its group skipped. The
// main state is shared with other windows, which is why the destructor takes those three names
// back; it does not do so for the names bound in the location's own script.
void QLNGameplay::RegisterGameFunctions() {
    if (lua_State* L = MainState()) {
        LuaBinding::Register(L, "CreateMagic", this, &QLNGameplay::CreateMagic);
        LuaBinding::Register(L, "HudJournalPressed", this, &QLNGameplay::HudJournalPressed);
        LuaBinding::Register(L, "MinigameSkipButtonPressed", this, &QLNGameplay::MinigameSkipButtonPressed);
    }
    if (lua_State* L = locationScript ? locationScript->GetState() : nullptr) {
        LuaBinding::Register(L, "ActivateMagic", this, &QLNGameplay::ActivateMagic);
        LuaBinding::Register(L, "ActivateJournalEntry", this, &QLNGameplay::ActivateJournalEntry);
        LuaBinding::Register(L, "DeactivateJournalEntry", this, &QLNGameplay::DeactivateJournalEntry);
        LuaBinding::Register(L, "AmberSpireComplete", this, &QLNGameplay::AmberSpireComplete);
        LuaBinding::Register(L, "IsMagicCharged", this, &QLNGameplay::IsMagicCharged);
        LuaBinding::Register(L, "ShowJournalMagicPage", this, &QLNGameplay::ShowJournalMagicPage);
        LuaBinding::Register(L, "Cleanup", this, &QLNGameplay::Cleanup);
        LuaBinding::Register(L, "ShowMagicConversation", this, &QLNGameplay::ShowMagicConversation);
        LuaBinding::Register(L, "OnJournalCloseEvent", this, &QLNGameplay::OnJournalCloseEvent);
        // Replaces the library's own, so that the game's override runs.
        LuaBinding::Register(L, "ShowInfoConversation", this, &QLNGameplay::LuaShowInfoConversationGame);
    }
}

QLNGameplay::~QLNGameplay() {
    // The save comes first, while the journal and the magics are still whole. It also has to
    // precede KeepCommittedRecord, which puts the player's record back to the one last saved with
    // the place.
    if (saveOnExit) RefreshSavedState();
    // A newer play screen may have taken the names already: they go only
    // while they are still ours.
    if (lua_State* L = MainState())
        for (const char* name : kQLNGameplayMainFunctions) zvlib::ClearBindingOf(L, name, this);
    // A handle of 0 stands for a sound that was not loaded, because its key was empty or the
    // set-up stopped before the sounds were read.
    if (zvlib::GameplayAudio* audio = zvlib::GetGameplayAudio())
        for (uint32_t h : {soundHintTrail, soundHintHover, soundMagicGet})
            if (h != 0) audio->Release(h);
    KeepCommittedRecord();
    StopBehaviour();
    // These are plain pointers to objects that inventoryList shares ownership of, so clearing the
    // list frees no magic; it only drops the pointers before the base class is taken down.
    magics.clear();
    MetricsPlayEnded();
}

// Reporting does not end the caller: each caller returns right after, as in "return Fail(...)".
// The line is simply the number the caller passes on for the report.
void QLNGameplay::Fail(const char* message, int line) {
    failed = true;
    zvlib::ReportError(message, "qlngameplay", line, true);
}

// The order of the steps matters: plain keys, then the magics, then the library's set-up, then
// whatever needs its results. Where a required table is missing, GameWindow's set-up is run in
// place of Gameplay's, so the window itself is completed without the play part, and the failed
// flag keeps that part from being used.
void QLNGameplay::PostChildrenInit(TWindowStyle* style) {
    // Without a description there is nothing to set up, not even the base window, so this exit
    // only sets the flag and reports nothing.
    if (!style) {
        failed = true;
        return;
    }
    std::unique_ptr<TLuaTable> tooltipTable(style->GetTable("tooltiphint"));
    if (!tooltipTable) {
        zvlib::GameWindow::PostChildrenInit(style);
        return Fail("No tooltiphint table!", 178);
    }
    hintToolTip = std::make_shared<zvlib::ToolTip>(tooltipTable.get());
    tooltipOffsetX = IntKey(*style, "tooltipoffsetx");
    tooltipOffsetY = IntKey(*style, "tooltipoffsety");
    hudBackgroundOffset = IntKey(*style, "hudbackgroundoffset");
    // Null when there is no such child or it is of another class; the location then plays without
    // a journal, and later uses test for it.
    journal = WindowCast<GameplayJournal>(FindChild("journal", -1));

    for (int i = 0; i < kMagicCount; ++i)
        magicParticleScripts[i] = style->GetString(kMagicParticleKeys[i], "");
    particleHintShow = style->GetString("particlehintshowdestination", "");
    particleHintToDestination = style->GetString("particlehinttodestination", "");
    particleGeneric = style->GetString("particlemagictodestinationgeneric", "");
    particleTimeMove = IntKey(*style, "particletimemove");
    particleHintMoveTime = IntKey(*style, "particlehintmovetime");
    particlesArcAmount = float(style->GetNumber("particlesarcamount", 0));
    for (int i = 0; i < kTextCount; ++i) texts[i] = style->GetString(kTextKeys[i], "");
    magicActivationX = IntKey(*style, "magicactivationpointx");
    magicActivationY = IntKey(*style, "magicactivationpointy");
    magicActivationBob = float(style->GetNumber("magicactivationbob", 0));
    magicActivationBobTime = IntKey(*style, "magicactivationbobtime");

    // Slot i is filled from its own table, so i = 4 reads "flytopositions4". Unlike the tooltip
    // and magic tables, a missing one does not fail the window.
    for (int i = kMagicCount - 1; i >= 0; --i) {
        const str key = str::Format("flytopositions%d", i);
        std::unique_ptr<TLuaTable> position(style->GetTable(key));
        if (!position) {
            // Reported like the other required tables; the flight then
            // aims at the corner instead of reading a missing table.
            WriteLog(str::Format("QLNGameplay: no '%s' table, the target is (0, 0)", key.CStr()));
            flyToPositions[i] = TVec2(0, 0);
            continue;
        }
        flyToPositions[i] = TVec2(float(position->GetNumber("x", 0)), float(position->GetNumber("y", 0)));
    }

    const char* soundKeys[3] = {"soundhinttrail", "soundhinthover", "soundmagicget"};
    uint32_t* sounds[3] = {&soundHintTrail, &soundHintHover, &soundMagicGet};
    // An empty name leaves the handle at 0, the value the destructor takes to mean that there is
    // nothing to release.
    for (int i = 0; i < 3; ++i) {
        const str name = style->GetString(soundKeys[i], "");
        if (!name.IsEmpty()) *sounds[i] = zvlib::AudioLoad(name);
    }

    lua_State* L = MainState();
    std::unique_ptr<TLuaTable> magicInventory;
    if (L) {
        // Only the branch for a value that is not a table pops it here. A table stays on top of
        // the stack for the TLuaTable built from L, so a pop added for both cases would upset the
        // stack.
        lua_getfield(L, LUA_GLOBALSINDEX, "magicinventory");
        if (lua_istable(L, -1))
            magicInventory = std::make_unique<TLuaTable>(L);
        else
            lua_pop(L, 1);
    }
    if (!magicInventory) {
        zvlib::GameWindow::PostChildrenInit(style);
        return Fail("Cannot find 'magicinventory' in QLNGameplay!", 236);
    }
    std::unique_ptr<TLuaTable> magicInfo(magicInventory->GetTable("magicinfo"));
    if (!magicInfo) {
        zvlib::GameWindow::PostChildrenInit(style);
        return Fail("Cannot find 'magicinfo' in Gameplay!", 245);
    }
    // The magics enter inventoryList before Gameplay::PostChildrenInit runs, so the library's
    // set-up already finds them there.
    ReadMagics(*magicInfo);

    locationNumber = IntKey(*style, "locationnumber");
    // The file name is replaced only when the front end's table has one, and before the library's
    // set-up, so that messages logged during it can already use the name.
    if (const str file = LocationScriptFile(locationNumber); file.IsNotEmpty()) locationFile = file;
    Gameplay::PostChildrenInit(style);
    // Past this test the code relies on what the library builds, such as the HUD, the tutorials
    // and the events, so a set-up that was undone must not go on.
    if (!initialised) {
        // The library reported its own error and undid its part.
        failed = true;
        return;
    }
    CheckMagicNames();

    // The cast gives null for a controller of another type, and the uses below test for that.
    auto* tutorialController = dynamic_cast<QLNGameplayTutorialController*>(tutorials.get());
    // One button serves two tutorial controllers, the play screen's and the one in the journal's
    // magic tab, so a change either makes to it is seen by both.
    if (auto* skip = WindowCast<KTButton>(FindChild("tutorialskip", -1))) {
        // Unseen and untouchable until a pop-up shows it.
        skip->Enable(false, false);
        skip->SetAlpha(0.0f);
        if (tutorialController) tutorialController->SetDialogButton(skip);
        if (journal && journal->GetMagicTab()) journal->GetMagicTab()->Tutorials().SetDialogButton(skip);
    }
    // The conversation controller gets its box button from here. If the child is missing the magic
    // dialog has no button, and the controller refuses to show a magic conversation.
    if (auto* ok = WindowCast<KTButton>(FindChild("pentagramdialogok", -1))) {
        ok->Enable(false, false);
        ok->SetAlpha(0.0f);
        if (auto controller = GetConversationController()) controller->SetBoxButton(ok);
    }

    QLNPlayerData* player = QLNPlayerData::Instance();
    auto* gameHud = dynamic_cast<QLNGameplayHud*>(hud.Get());
    // What a script's loop makes the HUD and the journal say counts with
    // the place's own lines.
    if (gameHud) gameHud->SetRepeatedLines(&repeatedLines);
    if (journal) journal->SetRepeatedLines(&repeatedLines);
    // Only the first location locks the journal, and only until the player's record has the bit of
    // "tutorial_openjournal". A negative index means the tutorial is not known; the lock is then
    // left off, as no tutorial could be counted on to lift it.
    if (gameHud && player && locationNumber == 1 && tutorialController) {
        const int index = tutorialController->GetTutorialIndex("tutorial_openjournal");
        if (index >= 0 && (player->record.tutorialsShown & TutorialBit(index)) == 0) {
            gameHud->journalLocked = true;
            if (KTButton* button = gameHud->GetJournalButton()) button->Enable(false, false);
        }
    }
    if (player) player->record.gameState = 3;
    // This has to follow the lock above, because it undoes it for any difficulty but 1. With
    // difficulty 2 in location 1 and the tutorial unseen, the button is disabled above and enabled
    // again here. Without settings 1 is assumed, so the lock stays.
    const int difficulty = zvlib::Settings::Instance() ? zvlib::Settings::Instance()->GetDifficulty() : 1;
    if (gameHud && difficulty != 1) {
        gameHud->journalLocked = false;
        if (KTButton* button = gameHud->GetJournalButton()) button->Enable(true, true);
    }
    // A window that failed returns before this step, yet the destructor calls StopBehaviour on it
    // all the same, so StopBehaviour must cope with a window that only went through InitBehaviour.
    SetUpBehaviour();
}

// Reads the event scripts as text, without running them, and reports names that lead nowhere. It
// changes nothing in the location: a mistake found here does not mark the window failed. It needs
// the events and the conversation controller, hence its place after the library's set-up.
void QLNGameplay::CheckMagicNames() {
    std::string magics;
    for (int i = 0; i < kMagicCount; ++i) magics += (i ? ", " : "") + std::string(MagicIndexToName(i).CStr());
    for (const auto& [event, text] : events)
        for (const zvlib::ScriptTextCall& call : zvlib::CallsIn(text.CStr(), "ShowMagicConversation")) {
            // A call with one argument, such as ShowMagicConversation("a"), is reported here and
            // then left. A call whose end was not found in the text is not judged by its argument
            // count.
            if (call.closed && call.arguments.size() < 2) {
                SayPlaceMistake(str::Format("events.%s, ShowMagicConversation gives no magic after the "
                                            "conversation; the dialog gives none (one of %s)",
                                            event.CStr(), magics.c_str()),
                                "magic:", EventSpot(event));
                continue;
            }
            // Only a magic written out as a literal can be checked now. One that the script
            // computes is known first when the event runs, so it is passed over. The size test
            // also guards the index that follows it.
            if (call.literal.size() < 2 || !call.literal[1]) continue;
            const str magic(call.arguments[1].c_str());
            // Known magics have the indices 0 to 4, so a result of kMagicCount or more means that
            // the name is unknown.
            if (MagicNameToIndex(magic) < kMagicCount) continue;
            SayPlaceMistake(
                str::Format("events.%s, ShowMagicConversation names the magic '%s', which is none of %s",
                            event.CStr(), magic.CStr(), magics.c_str()),
                "magic:" + magic, EventSpot(event));
        }
    // The journal's magic page and the event its closing runs, written out
    // in the events: said now, and not again when they run.
    for (const auto& [event, name] : LiteralsInEvents("ShowJournalMagicPage", 0))
        if (MagicNameToIndex(name) >= kMagicCount && !WasSaidWhenBuilt("magic:" + name))
            SayPlaceMistake(
                str::Format("events.%s, ShowJournalMagicPage names the magic '%s', which is none of "
                            "%s; the journal opens on no magic's page",
                            event.CStr(), name.CStr(), magics.c_str()),
                "magic:" + name, EventSpot(event));
    // An empty name is accepted without a report. The key given to WasSaidWhenBuilt must be the
    // same as the one passed to SayPlaceMistake, or a mistake already reported would not be
    // recognised.
    for (const auto& [event, name] : LiteralsInEvents("OnJournalCloseEvent", 0))
        if (name.IsNotEmpty() && events.find(name) == events.end() && !WasSaidWhenBuilt("event:" + name))
            SayPlaceMistake(
                str::Format("events.%s, OnJournalCloseEvent names the event '%s', which is not among "
                            "gameplayinstructions.events; nothing runs when the journal closes",
                            event.CStr(), name.CStr()),
                "event:" + name, EventSpot(event));
    // The dialog shows its conversation's first line, and only that.
    const std::shared_ptr<zvlib::ConversationController> controller = GetConversationController();
    // Only the check of line counts needs the controller, so the checks of names above have been
    // made even when there is none.
    if (!controller) return;
    for (const auto& [event, name] : LiteralsInEvents("ShowMagicConversation", 0)) {
        // An unknown conversation gives null and is passed over here, since AddNamingCalls already
        // lists this argument for the library's check of names. A conversation of three lines is
        // reported, one of a single line is not.
        const std::shared_ptr<zvlib::Conversation> conversation = controller->FindConversation(name);
        if (conversation && conversation->GetLineCount() > 1)
            SayPlaceMistake(str::Format("events.%s, ShowMagicConversation shows the conversation '%s' of %u "
                                        "lines; the dialog shows "
                                        "the first, and the others are never on screen",
                                        event.CStr(), name.CStr(), unsigned(conversation->GetLineCount())),
                            str(), EventSpot(event));
    }
}

// A magic's place in the magics list is the number in its table's name, which holds because
// reading stops at the first gap. With magic_0, magic_1 and magic_3 described, the list gets two
// entries and magic_3 is not read.
void QLNGameplay::ReadMagics(const TLuaTable& magicInfo) {
    // Five magic types exist: the tables are read up to the first gap and
    // never past the fifth, so a sixth cannot index past the magic arrays.
    for (int i = 0;; ++i) {
        std::unique_ptr<TLuaTable> own(magicInfo.GetTable(str::Format("magic_%d", i)));
        if (!own) break;
        // The test comes after the lookup, so the message is logged only when a sixth table,
        // magic_5, is really there. Exactly five magics end the loop silently at the break above.
        if (i >= kMagicCount) {
            WriteLog(
                str::Format("QLNGameplay: 'magic_%d' and later are ignored: a location has at most %d "
                            "magics",
                            i, kMagicCount));
            break;
        }
        auto magic = std::make_shared<QLNMagicInventory>(magicInfo, *own);
        // inventoryList shares ownership and keeps the magic alive, while magics holds a plain
        // pointer for quick access. Taking a magic out of inventoryList alone could leave a
        // dangling pointer in the other list.
        inventoryList.push_back(magic);
        magics.push_back(magic.get());
    }
    // The textures are made in a second pass, when the list is complete, from the last magic to
    // the first.
    for (auto it = magics.rbegin(); it != magics.rend(); ++it) (*it)->CreateTextures();
}

// The tables passed in must already hold the library's own item keys: the entry for "image" is
// looked up and changed in place, without a test for its absence.
void AddGamePlaceKeys(zvlib::PlaceTables& tables) {
    using V = zvlib::PlaceValue;
    // It is static because the item table keeps its address, which must stay valid after this
    // function has returned.
    static const zvlib::PlaceTable kDifficultyPicture = {
        "an item's picture for a difficulty",
        "picture",
        {{"depth", V::kNumber},
         {"image", V::kString, nullptr, nullptr, zvlib::PlaceFile::kAnimation,
          "it is not drawn, and a click on its place finds it"},
         {"x", V::kNumber},
         {"y", V::kNumber}}};
    tables.area.keys.push_back({"outlinepath", V::kString});
    tables.item.numbered = &kDifficultyPicture;
    // The game's items take their picture from those tables: their own is
    // read and not shown.
    tables.item.Find("image")->file = zvlib::PlaceFile::kNone;
}

// Each entry gives the function, the position of the argument that is a name, the kind of thing
// named and what follows when it names nothing. The kind is matched as text in IsNamed and
// OnNameSaid, so a kind renamed here must be renamed there too.
void QLNGameplay::AddNamingCalls(std::vector<zvlib::NamingCall>& calls) const {
    calls.push_back({"ShowMagicConversation", 0, "conversation", "no dialog shows and no magic is given"});
    calls.push_back({"ActivateMagic", 0, "magic", "nothing flies"});
    calls.push_back({"ActivateJournalEntry", 0, "text", "the goals page shows ##### for it"});
    calls.push_back({"DeactivateJournalEntry", 0, "journal entry", "no goal is taken away"});
}

// The reason is filled in for the game's own kinds even when the name is good, so it means
// something only when the result is false. Kinds not handled here, such as "conversation", go on
// to the library.
bool QLNGameplay::IsNamed(const std::string& kind, const str& name, str& why) const {
    if (kind == "magic") {
        std::string magics;
        for (int i = 0; i < kMagicCount; ++i)
            magics += (i ? ", " : "") + std::string(MagicIndexToName(i).CStr());
        why = str(("is none of " + magics).c_str());
        return MagicNameToIndex(name) < kMagicCount;
    }
    if (kind == "text" || kind == "journal entry") {
        // An entry is a text of the string table; without one, none is known.
        TStringTable* strings = TPlatform::Instance() ? TPlatform::Instance()->GetStringTable() : nullptr;
        why = "is no text of the string table";
        // With no string table to look in, the name passes, so a missing table does not turn every
        // journal entry into a reported mistake.
        return !strings || strings->Find(name);
    }
    return Gameplay::IsNamed(kind, name, why);
}

// Lets the string table know that the name has been reported. Only the two kinds that IsNamed
// looks up there are passed on.
void QLNGameplay::OnNameSaid(const std::string& kind, const str& name) {
    if (kind != "text" && kind != "journal entry") return;
    if (TStringTable* strings = TPlatform::Instance() ? TPlatform::Instance()->GetStringTable() : nullptr)
        strings->MarkReported(name);
}

void QLNGameplay::ExtendPlaceTables(zvlib::PlaceTables& tables) {
    AddGamePlaceKeys(tables);
}

const char* QLNGameplay::AreaEventKeyOthers() const {
    // The pointer handed out must outlive the call, so the text is built once, on the first call,
    // and kept in a static string. It starts with " nor" because it continues a sentence begun by
    // the caller.
    static const std::string others = [] {
        std::string names;
        for (int i = 0; i < kMagicCount; ++i)
            names += (i ? ", " : "") + std::string(MagicIndexToName(i).CStr());
        return " nor a magic (" + names + ")";
    }();
    return others.c_str();
}

std::shared_ptr<zvlib::GameplayFactory> QLNGameplay::CreateFactory() {
    return std::make_shared<QLNGameplayFactory>();
}

std::shared_ptr<zvlib::GameplayTutorialController> QLNGameplay::CreateTutorialController() {
    return std::make_shared<QLNGameplayTutorialController>();
}

// --- the game's part of the saved state ---------------------------------------

size_t QLNGameplay::JournalStateSize() const {
    // Without a journal or its magic tab the size is 0, and the journal request then stands at the
    // very start of the game's part. The value marks where one piece ends and the next begins, so
    // it has to match the bytes the tab writes in SaveState.
    JournalMagicTab* tab = journal ? journal->GetMagicTab() : nullptr;
    return tab ? size_t(tab->GetStateSize()) : 0;
}

// The tab's bytes go first and the request after them; the reading side relies on this order. If
// the tab writes 40 bytes, the request starts at offset 40, which is where JournalStateSize makes
// the reader look for it.
void QLNGameplay::SaveGameState(std::vector<uint8_t>& out) {
    // The goals and map tabs save nothing.
    if (JournalMagicTab* tab = journal ? journal->GetMagicTab() : nullptr) tab->SaveState(out);
    QLNJournalRequestRecord record;
    record.closeEvent = journalCloseEvent;
    record.pending = journalPending;
    record.tab = journalTab;
    record.page = journalPage;
    record.Write(out);
}

// The record read here is thrown away: the stream is only tested, and neither the journal nor the
// pending request is touched.
bool QLNGameplay::CheckGameState(const uint8_t* bytes, size_t size) {
    QLNJournalRequestRecord record;
    return record.ReadGamePart(bytes, size, JournalStateSize());
}

void QLNGameplay::LoadGameState(const uint8_t* bytes, size_t size) {
    // The whole stream was checked before; a part that does not read is
    // still refused here rather than read past its end.
    const size_t tabs = JournalStateSize();
    QLNJournalRequestRecord record;
    // The request is read in full before anything is changed, so a damaged stream leaves both the
    // journal and the request fields as they were, not half restored.
    if (!record.ReadGamePart(bytes, size, tabs)) {
        WriteLog("QLNGameplay: the saved journal state is damaged; the journal starts fresh");
        return;
    }
    // LoadState is given no length, so it may be called only after ReadGamePart has accepted the
    // stream for this tab size. Without a journal the request fields below are still restored.
    if (journal && tabs > 0) journal->LoadState(bytes);
    journalCloseEvent = record.closeEvent;
    journalPending = record.pending;
    journalTab = record.tab;
    journalPage = record.page;
}

// --- a failed window stays still ---------------------------------------------

void QLNGameplay::Draw() {
    // A set-up that stopped early may have left the HUD, the tutorials or the particles unmade, so
    // the play code must not run on them.
    if (failed) return;
    Gameplay::Draw();
}

void QLNGameplay::PostDraw() {
    if (failed) return;
    PostDrawPlay();
}

bool QLNGameplay::Update() {
    // A failed window answers true here, while the input handlers below answer false and so do not
    // claim the press or key.
    if (failed) return true;
    return UpdatePlay();
}

bool QLNGameplay::OnMouseDown(const TPoint& point) {
    if (failed) return false;
    return MouseDownPlay(point);
}

bool QLNGameplay::OnMouseUp(const TPoint& point) {
    if (failed) return false;
    return Gameplay::OnMouseUp(point);
}

bool QLNGameplay::OnKeyDown(unsigned char key, int modifiers) {
    if (failed) return false;
    return KeyDownPlay(key, modifiers);
}

// --- the Lua functions -------------------------------------------------------
// The rest are the play behaviour's (QLNGameplayBehaviour.cpp).

// The game's scripts name the area first, then the text: the reverse of the
// library window's own function, which this one replaces.
void QLNGameplay::LuaShowInfoConversationGame(str area, str text) {
    // The arguments change places here. ShowInfoConversation("gate", "gate_text") in a script
    // arrives with "gate" as the area and goes on with "gate_text" first. InfoBoxNameArgument
    // returns 1 for the same reason: counted from 0, the text is the script call's second
    // argument, so the two must be changed together.
    ShowInfoConversation(text, area);
}

}  // namespace velmora
