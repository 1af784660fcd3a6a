#pragma once

#include <memory>
#include <vector>

#include "lib/adventure/GameplayEntityList.h"

namespace velmora {

// The play screen's maker of a scene's entities: from the scene's lists
// "items", "areatooltips", "areas", "layers", "text" and "particles", in
// that order, with the description tables "iteminfo", "areatooltipinfo",
// "areainfo", "layerinfo" and "textinfo" of "entityinfo". A missing
// description table is reported (quit flag) and ends the making there:
// the entities made so far are kept, the later kinds are not made (the
// particles need "textinfo" found). A missing scene list makes nothing of
// its kind. Items and areas are the game's own classes.
class QLNGameplayFactory : public zvlib::GameplayFactory {
public:
    void CreateEntities(std::vector<std::shared_ptr<zvlib::GameplayEntity>>& out,
                        const VO50::TLuaTable& sceneTable, const VO50::TLuaTable& entityInfo) override;
};

}  // namespace velmora
