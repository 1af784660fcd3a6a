#pragma once

#include <memory>

#include "core/foundation/str.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {
class GameWindow;
class GameplayFactory;
}  // namespace zvlib

namespace velmora {

class PuzzleScene;

// The play screen's puzzle-scene loader. For a puzzle kind (matched exactly:
// "crystalpuzzlescene", "cloudgatheringscene", "fivehornsscene",
// "firealtar", "planetaryscene", "healingritualscene", "grimoirescene",
// "wayofmagicscene") it runs the puzzle's description file in a fresh
// script of its own (the five horns' with Lua "rand"), builds the scene
// with the library's scene arguments and that script, deletes the script,
// and gives the scene window's "minigameskip" button, hidden. Null for any
// other kind. A script that fails is reported with the quit flag; the
// scene is still built from what it set. Main thread only.
std::shared_ptr<PuzzleScene> CreatePuzzleScene(zvlib::GameWindow& window, const VO50::str& name,
                                               const VO50::TLuaTable& table, zvlib::GameplayFactory& factory,
                                               const VO50::TLuaTable& entityInfo,
                                               const VO50::TLuaTable* playlist,
                                               const VO50::TLuaTable* sceneInfo, const VO50::str& minigame);

// The puzzle kinds above, in that order, separated by ", ".
VO50::str PuzzleKindNames();

}  // namespace velmora
