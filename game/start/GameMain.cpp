#include "core/engine/EngineMain.h"
#include "game/start/GameStart.h"

namespace velmora {

int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand) {
    VO50::EnginePreInit();
    GameSettings();
    // A second running copy is refused unless the command line asks for one.
    return VO50::EngineMain(instance, previousInstance, commandLine, showCommand, &GameInit, &GameEvent,
                            &GameDraw, &GameUpdate, &GameExit, false);
}

}  // namespace velmora
