#include "lib/adventure/Gameplay.h"

#include "core/script/lua/LuaBinding.h"
#include "lib/adventure/GameplayHud.h"

namespace zvlib {

using namespace VO50;

void Gameplay::RegisterMainFunctions(lua_State* L) {
    if (!L) return;
    LuaBinding::Register(L, "HudLeftClick", this, &Gameplay::HudLeftClick);
    LuaBinding::Register(L, "HudRightClick", this, &Gameplay::HudRightClick);
    LuaBinding::Register(L, "GameplayStartAnimation", this, &Gameplay::GameplayStartAnimation);
    LuaBinding::Register(L, "GameplayEndAnimation", this, &Gameplay::GameplayEndAnimation);
    LuaBinding::Register(L, "GameplayActivateEvent", this, &Gameplay::GameplayActivateEvent);
}

void Gameplay::RegisterLocationFunctions(lua_State* L) {
    if (!L) return;
    LuaBinding::Register(L, "NextEvent", this, &Gameplay::NextEvent);
    LuaBinding::Register(L, "ShowScene", this, &Gameplay::LuaShowScene);
    LuaBinding::Register(L, "ShowSceneZoom", this, &Gameplay::LuaShowSceneZoom);
}

void Gameplay::HudLeftClick() {
    if (!hud) return;
    hudBusy = true;
    hud->Scroll(true, 1, &hudScrollDoneCallback);
}

void Gameplay::HudRightClick() {
    if (!hud) return;
    hudBusy = true;
    hud->Scroll(true, -1, &hudScrollDoneCallback);
}

void Gameplay::GameplayActivateEvent(str event) {
    pendingEvent = event;
}

void Gameplay::LuaShowScene(str name) {
    ShowScene(name);
}

void Gameplay::LuaShowSceneZoom(str name) {
    ShowSceneZoom(name);
}

}  // namespace zvlib
