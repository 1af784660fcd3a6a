#include <memory>
#include <vector>

#include "core/foundation/Log.h"
#include "core/script/lua/TScript.h"
#include "game/base/QLNPlayerData.h"
#include "game/play/QLNGameplay.h"
#include "game/puzzles/CloudGatheringScene.h"
#include "game/puzzles/CrystalPuzzleScene.h"
#include "game/puzzles/FireAltarScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "game/puzzles/GrimoireScene.h"
#include "game/puzzles/HealingRitualScene.h"
#include "game/puzzles/PlanetaryScene.h"
#include "game/puzzles/PuzzleLua.h"
#include "game/puzzles/WayofMagicScene.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using namespace VO50;

namespace {

using MakeScene = std::shared_ptr<PuzzleScene> (*)(const str&, zvlib::GameplayFactory&, const TLuaTable&,
                                                   const TLuaTable&, const TLuaTable*, const TLuaTable*,
                                                   TScript&);

template <class Scene>
std::shared_ptr<PuzzleScene> Make(const str& name, zvlib::GameplayFactory& factory, const TLuaTable& table,
                                  const TLuaTable& entityInfo, const TLuaTable* playlist,
                                  const TLuaTable* sceneInfo, TScript& script) {
    return std::make_shared<Scene>(name, factory, table, entityInfo, playlist, sceneInfo, script);
}

// A puzzle kind: the script it runs (null: the one named after the scene),
// the message and line of a script that fails, and whether the script
// gets Lua "rand".
struct PuzzleKind {
    const char* kind;
    MakeScene make;
    const char* script;
    const char* failure;
    int line;
    bool withRand = false;
};

// Compared exactly and in this order.
const PuzzleKind kPuzzleKinds[] = {
    {"crystalpuzzlescene", &Make<CrystalPuzzleScene>, nullptr, nullptr, 290},
    {"cloudgatheringscene", &Make<CloudGatheringScene>, "scripts/minigames/cloudpuzzle.lua",
     "Failed running cloudpuzzle in QLNGameplay!", 834},
    {"fivehornsscene", &Make<FiveHornsScene>, "scripts/minigames/fivehornspuzzle.lua",
     "Failed running fivehornspuzzle in QLNGameplay!", 851, true},
    {"firealtar", &Make<FireAltarScene>, "scripts/minigames/firealtar.lua",
     "Failed running firealtar in QLNGameplay!", 866},
    {"planetaryscene", &Make<PlanetaryScene>, nullptr, nullptr, 290},
    {"healingritualscene", &Make<HealingRitualScene>, nullptr, nullptr, 290},
    {"grimoirescene", &Make<GrimoireScene>, nullptr, nullptr, 290},
    {"wayofmagicscene", &Make<WayofMagicScene>, nullptr, nullptr, 290},
};

// The tutorials whose first one not yet shown fades on after a restore.
const char* const kFadeOnTutorials[] = {"tutorial_usemagic", "tutorial_pickupmagic", "tutorial_openjournal",
                                        "tutorial_solve",    "tutorial_inventory",   "tutorial_portal",
                                        "tutorial_itemtwo",  "tutorial_hintselect",  "tutorial_hint",
                                        "tutorial_item"};

}  // namespace

std::shared_ptr<PuzzleScene> QLNGameplay::CreatePuzzleScene(
    zvlib::GameWindow& window, const str& name, const TLuaTable& table, zvlib::GameplayFactory& factory,
    const TLuaTable& entityInfo, const TLuaTable* playlist, const TLuaTable* sceneInfo, const str& minigame) {
    const PuzzleKind* kind = nullptr;
    for (const PuzzleKind& k : kPuzzleKinds)
        if (minigame == str(k.kind)) {
            kind = &k;
            break;
        }
    if (!kind) return nullptr;

    // Each puzzle reads its description from a state of its own, which
    // goes as soon as the scene is built.
    auto script = std::make_unique<TScript>();
    if (kind->withRand) RegisterPuzzleRand(script->GetState());
    const str file = kind->script ? str(kind->script) : str::Format("scripts/minigames/%s.lua", name.CStr());
    if (!script->RunScript(file)) {
        const str message = kind->failure ? str(kind->failure)
                                          : str::Format("Failed running %s in QLNGameplay!", name.CStr());
        zvlib::ReportError(message, "qlngameplay", kind->line, true);
    }
    std::shared_ptr<PuzzleScene> scene =
        kind->make(name, factory, table, entityInfo, playlist, sceneInfo, *script);
    script.reset();

    if (auto* skip = WindowCast<zvlib::KTButton>(window.FindChild("minigameskip", -1))) {
        scene->SetSkipButton(skip);
        skip->SetFlags(skip->GetFlags() & ~uint32_t(kWindowVisible));
    }
    return scene;
}

std::shared_ptr<zvlib::GameplayScene> QLNGameplay::CreateScene(
    const str& name, const TLuaTable& table, zvlib::GameplayFactory& factory, const TLuaTable& entityInfo,
    const TLuaTable* playlist, const TLuaTable* sceneInfo, const str& minigame) {
    if (auto scene =
            CreatePuzzleScene(*this, name, table, factory, entityInfo, playlist, sceneInfo, minigame))
        return scene;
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

    if (auto* controller = dynamic_cast<QLNGameplayTutorialController*>(tutorials.get()))
        for (const char* name : kFadeOnTutorials)
            if ((player->record.tutorialsShown & TutorialBit(controller->GetTutorialIndex(name))) == 0) {
                controller->SetFadeOn(name, true);
                break;
            }
    return true;
}

void QLNGameplay::RefreshSavedState() {
    QLNPlayerData* player = QLNPlayerData::Instance();
    if (player) player->SaveProfile();
    if (locationFinished || locationComplete) return;
    SaveState(!(stateWord == 10 && saveOnExit));
    if (player && !stateStream.empty()) player->WriteGameData(stateStream.data(), int(stateStream.size()));
}

}  // namespace velmora
