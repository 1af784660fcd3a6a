#include "game/puzzles/PuzzleSceneLoader.h"

#include <memory>

#include "core/script/lua/TScript.h"
#include "game/puzzles/CloudGatheringScene.h"
#include "game/puzzles/CrystalPuzzleScene.h"
#include "game/puzzles/FireAltarScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "game/puzzles/GrimoireScene.h"
#include "game/puzzles/HealingRitualScene.h"
#include "game/puzzles/PlanetaryScene.h"
#include "game/puzzles/PuzzleLua.h"
#include "game/puzzles/WayofMagicScene.h"
#include "lib/adventure/Gameplay.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/widgets/GameWindow.h"
#include "lib/widgets/KTButton.h"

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

}  // namespace

std::shared_ptr<PuzzleScene> CreatePuzzleScene(zvlib::GameWindow& window, const str& name,
                                               const TLuaTable& table, zvlib::GameplayFactory& factory,
                                               const TLuaTable& entityInfo, const TLuaTable* playlist,
                                               const TLuaTable* sceneInfo, const str& minigame) {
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
    // A key its description gives twice (a copy left below the first)
    // plays what the copy says: the play window says so as it is built.
    if (auto* place = dynamic_cast<zvlib::Gameplay*>(&window)) place->SayKeysGivenTwiceIn(file);
    std::shared_ptr<PuzzleScene> scene;
    {
        const PuzzleScene::DescriptionFile described(file);
        scene = kind->make(name, factory, table, entityInfo, playlist, sceneInfo, *script);
    }
    script.reset();

    if (auto* skip = WindowCast<zvlib::KTButton>(window.FindChild("minigameskip", -1))) {
        scene->SetSkipButton(skip);
        skip->SetFlags(skip->GetFlags() & ~uint32_t(kWindowVisible));
    }
    return scene;
}

str PuzzleKindNames() {
    str names;
    for (const PuzzleKind& k : kPuzzleKinds) names += (names.IsEmpty() ? "" : ", ") + str(k.kind);
    return names;
}

}  // namespace velmora
