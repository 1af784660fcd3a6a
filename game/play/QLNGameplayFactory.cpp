/*
 * Turns one scene's Lua lists into the entities of the play screen. CreateEntities walks kSteps,
 * fetches each step's description table from the info table and hands MakeEach a small maker for
 * that step's class; MakeEach runs it once per table entry and appends the result. The output
 * therefore holds the kinds in step order, with the particles last. A step is known by its index
 * alone, so the rows of kSteps and the cases of the switch must change together.
 */
#include "game/play/QLNGameplayFactory.h"

#include <functional>

#include "core/foundation/Log.h"
#include "core/script/lua/TLuaObjectWrapper.h"
#include "core/script/lua/TLuaTable.h"
#include "game/play/QLNGameplayArea.h"
#include "game/play/QLNGameplayItem.h"
#include "lib/adventure/GameplayAreaTooltip.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayParticle.h"
#include "lib/adventure/GameplayText.h"
#include "lib/frame/LibraryFrame.h"

namespace velmora {

using VO50::TLuaObjectWrapper;
using VO50::TLuaTable;
using zvlib::GameplayEntity;

namespace {

using Entities = std::vector<std::shared_ptr<GameplayEntity>>;
using Maker = std::function<std::shared_ptr<GameplayEntity>(const TLuaTable& entry)>;

// One entity per table of the scene's list, in the list's traversal order.
void MakeEach(Entities& out, const TLuaTable& scene, const char* list, const Maker& make) {
    std::unique_ptr<TLuaTable> entries(scene.GetTable(list));
    if (!entries) return;
    TLuaObjectWrapper* key = nullptr;
    while (TLuaObjectWrapper* value = entries->Next(&key)) {
        // Takes ownership of the wrapper, so that it is freed on both ways out of the loop body,
        // the skipped entry included.
        std::unique_ptr<TLuaObjectWrapper> held(value);
        lua_State* L = value->GetState();
        value->Push();
        // An entry that is no table is left out; the play window said so,
        // with the file and the scene, as it checked the place's tables.
        if (!lua_istable(L, -1)) {
            // Push left the value on the Lua stack and no TLuaTable is built from it on this path.
            // Without the pop, the stack would grow by one slot per skipped entry.
            lua_pop(L, 1);
            continue;
        }
        const TLuaTable entry(L);
        out.push_back(make(entry));
    }
    delete key;
}

// message and line serve only the report made when the table named by info is missing.
struct Step {
    const char* info;
    const char* list;
    const char* message;
    int line;
};

const Step kSteps[] = {
    {"iteminfo", "items", "Cannot find 'iteminfo' table for QLNGameplayFactory!", 30},
    {"areatooltipinfo", "areatooltips", "Cannot find 'areatooltipinfo' table for QLNGameplayFactory!", 51},
    {"areainfo", "areas", "Cannot find 'areainfo' table for QLNGameplayFactory!", 73},
    {"layerinfo", "layers", "Cannot find 'layerinfo' table for QLNGameplayFactory!", 95},
    {"textinfo", "text", "Cannot find 'textinfo' table for QLNGameplayFactory!", 117},
};

}  // namespace

void QLNGameplayFactory::CreateEntities(Entities& out, const TLuaTable& scene, const TLuaTable& info) {
    for (size_t step = 0; step < std::size(kSteps); ++step) {
        const Step& s = kSteps[step];
        std::unique_ptr<TLuaTable> kind(info.GetTable(s.info));
        if (!kind) {
            zvlib::ReportError(s.message, "qlngameplayfactory", s.line, true);
            return;
        }
        // The makers may hold k by reference: MakeEach calls them before it returns, and kind
        // lives until the end of this pass.
        const TLuaTable& k = *kind;
        switch (step) {
            case 0:
                MakeEach(out, scene, s.list,
                         [&](const TLuaTable& e) { return std::make_shared<QLNGameplayItem>(e, k); });
                break;
            case 1:
                // This maker takes no description table, yet a missing one still ends the making,
                // since the check above runs before the switch.
                MakeEach(out, scene, s.list,
                         [](const TLuaTable& e) { return std::make_shared<zvlib::GameplayAreaTooltip>(e); });
                break;
            case 2:
                MakeEach(out, scene, s.list,
                         [&](const TLuaTable& e) { return std::make_shared<QLNGameplayArea>(k, e); });
                break;
            case 3:
                MakeEach(out, scene, s.list, [&](const TLuaTable& e) {
                    return std::make_shared<zvlib::GameplayLayer>(e, k, GameplayEntity::kLayerKind);
                });
                break;
            default:
                MakeEach(out, scene, s.list,
                         [&](const TLuaTable& e) { return std::make_shared<zvlib::GameplayText>(e, k); });
                break;
        }
    }
    MakeEach(out, scene, "particles",
             [](const TLuaTable& e) { return std::make_shared<zvlib::GameplayParticle>(e); });
}

}  // namespace velmora
