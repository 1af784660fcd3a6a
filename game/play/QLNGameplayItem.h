#pragma once

#include "lib/adventure/GameplayItem.h"

namespace velmora {

using VO50::str;

// The game's findable item: the library item whose picture, place and
// depth come from its entry's sub-table for the player's difficulty
// ("gamedifficulty", default 1), whose flight to the HUD is an arc with a
// late fade and shrink, and which, when it is one of the five magic stones
// ("earthstone_1" .. "aetherstone_1"), trails its element's particles
// ("scripts/particles/magicfly<element>.lua"). Made by the scene factory.
// Main thread only.
class QLNGameplayItem : public zvlib::GameplayItem {
public:
    // entry: the item's entry of the scene's "items"; itemInfo: "iteminfo".
    QLNGameplayItem(const VO50::TLuaTable& entry, const VO50::TLuaTable& itemInfo);
    ~QLNGameplayItem() override;

    // The flight to destination's place in the HUD strip over
    // "timetoinventory" (t): a fade out over t - t/4 while the collected
    // picture takes over, then a fade to "foundalpha" and a shrink to
    // "foundscale" over the last t/4; meanwhile it turns to "rotatefound"
    // and travels in an arc "distancearc" high. At the end the library's
    // arrival runs (callback, fade away).
    void Found(const zvlib::GameplayCallback* callback, zvlib::GameplayInventory* destination) override;

    // The flight script of a magic stone's name; empty for any other name.
    static str StoneScript(const str& name);

    static void OnFadedOut(void* self, zvlib::TM_Transform*, int);
    static void OnArrived(void* self, zvlib::TM_Transform*, int);
};

}  // namespace velmora
