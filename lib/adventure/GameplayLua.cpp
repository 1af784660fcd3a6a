/*
 * Binds script names to Gameplay methods and carries out what those calls ask of areas, layers,
 * sounds, inventories, scenes and animations. Most changing handlers look their object up by name
 * and treat it by scene: in the current one the change gets a true flag and a counted wait,
 * elsewhere it is made at once with nobody waiting. Animation starts go further: one that names
 * successors gets an AnimationChain record, and when it ends RunAnimationChain starts those
 * successors and then answers whoever waited. Ends that arrive while chainDepth is above zero are
 * queued in deferredChains, so RunDeferredAnimationChains has to be called regularly for such
 * chains to go on.
 */
#include "lib/adventure/Gameplay.h"

#include <algorithm>

#include "core/foundation/Log.h"
#include "core/script/lua/LuaBinding.h"
#include "lib/adventure/GameplayAnimation.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayAreaTooltip.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayParticle.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplaySound.h"
#include "lib/visuals/AnimatedBitmap.h"

namespace zvlib {

using namespace VO50;

// The Lua functions of the play window: five in the main script, the
// location's vocabulary in the location script. A function that names an
// object no list holds writes one log line and changes nothing: event texts
// are written by hand and a typo must not take the location down.

namespace {

// The first object of that name, scene by scene in list order.
template <class T>
T* FindInScenes(const std::vector<std::shared_ptr<GameplayScene>>& scenes, const str& name, str& sceneName,
                T* (GameplayScene::*find)(const str&) const) {
    for (const auto& s : scenes)
        if (T* found = (s.get()->*find)(name)) {
            // The scene's name goes back with the object because callers choose between a waited
            // change and an immediate one by comparing it with the current scene. A name used in
            // two scenes yields the object of the earlier scene.
            sceneName = s->GetName();
            return found;
        }
    // On a miss sceneName keeps what the caller passed in, so it means something only when the
    // result is not null.
    return nullptr;
}

}  // namespace

// A null state registers nothing. The bindings are given this object, so it has to outlive the
// last script call made through them.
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
    LuaBinding::Register(L, "ActivateArea", this, &Gameplay::ActivateArea);
    LuaBinding::Register(L, "DeactivateArea", this, &Gameplay::DeactivateArea);
    LuaBinding::Register(L, "ActivateAreaTooltip", this, &Gameplay::ActivateAreaTooltip);
    LuaBinding::Register(L, "DeactivateAreaTooltip", this, &Gameplay::DeactivateAreaTooltip);
    LuaBinding::Register(L, "CompleteArea", this, &Gameplay::CompleteArea);
    LuaBinding::Register(L, "IncompleteArea", this, &Gameplay::IncompleteArea);
    LuaBinding::Register(L, "ActivateInventory", this, &Gameplay::ActivateInventory);
    // This name and three more inventory names share one empty handler. Without a binding, a
    // script that calls them would stop with a Lua error on a nil value; with it, the call passes
    // and changes nothing.
    LuaBinding::Register(L, "DeactivateInventory", this, &Gameplay::IgnoreInventoryCall);
    LuaBinding::Register(L, "EquipInventory", this, &Gameplay::LuaEquipInventory);
    LuaBinding::Register(L, "MakeInventoryVisible", this, &Gameplay::IgnoreInventoryCall);
    LuaBinding::Register(L, "MakeInventoryInvisible", this, &Gameplay::IgnoreInventoryCall);
    LuaBinding::Register(L, "AddInventoryToScene", this, &Gameplay::IgnoreInventoryCall);
    LuaBinding::Register(L, "ActivateLayer", this, &Gameplay::ActivateLayer);
    LuaBinding::Register(L, "DeactivateLayer", this, &Gameplay::DeactivateLayer);
    LuaBinding::Register(L, "ActivateLayerNow", this, &Gameplay::ActivateLayerNow);
    LuaBinding::Register(L, "DeactivateLayerNow", this, &Gameplay::DeactivateLayerNow);
    LuaBinding::Register(L, "ActivateParticle", this, &Gameplay::ActivateParticle);
    LuaBinding::Register(L, "DeactivateParticle", this, &Gameplay::DeactivateParticle);
    LuaBinding::Register(L, "ShowScene", this, &Gameplay::LuaShowScene);
    LuaBinding::Register(L, "ShowSceneZoom", this, &Gameplay::LuaShowSceneZoom);
    LuaBinding::Register(L, "ShowConversation", this, &Gameplay::ShowConversation);
    LuaBinding::Register(L, "FirstFireDialog", this, &Gameplay::FirstFireDialog);
    LuaBinding::Register(L, "ShowInfoConversation", this, &Gameplay::LuaShowInfoConversation);
    LuaBinding::Register(L, "ShowCompleteArea", this, &Gameplay::ShowCompleteArea);
    LuaBinding::Register(L, "CompleteLocation", this, &Gameplay::CompleteLocation);
    // The cast fixes the two-string signature, since the address of an overloaded method cannot be
    // deduced by a template on its own.
    LuaBinding::Register(L, "ActivateAnimation", this,
                         static_cast<void (Gameplay::*)(str, str)>(&Gameplay::ActivateAnimation));
    LuaBinding::Register(L, "DeactivateAnimation", this, &Gameplay::DeactivateAnimation);
    LuaBinding::Register(L, "ActivateSound", this, &Gameplay::ActivateSound);
    LuaBinding::Register(L, "DeactivateSound", this, &Gameplay::DeactivateSound);
    LuaBinding::Register(L, "ActivateLocationSound", this, &Gameplay::ActivateLocationSound);
    LuaBinding::Register(L, "DeactivateLocationSound", this, &Gameplay::DeactivateLocationSound);
    LuaBinding::Register(L, "NextEvent", this, &Gameplay::NextEvent);
    LuaBinding::Register(L, "ActivateEvent", this, &Gameplay::ActivateEvent);
    LuaBinding::Register(L, "IsAreaActive", this, &Gameplay::IsAreaActive);
    LuaBinding::Register(L, "IsAreaComplete", this, &Gameplay::IsAreaComplete);
    LuaBinding::Register(L, "ItemUsedOnArea", this, &Gameplay::ItemUsedOnArea);
    LuaBinding::Register(L, "IsLayerActive", this, &Gameplay::IsLayerActive);
    LuaBinding::Register(L, "ActivateScene", this, &Gameplay::ActivateScene);
    LuaBinding::Register(L, "DeactivateScene", this, &Gameplay::DeactivateScene);
    LuaBinding::Register(L, "AddEventToScene", this, &Gameplay::AddEventToScene);
    LuaBinding::Register(L, "CancelAllQueuedEvents", this, &Gameplay::CancelAllQueuedEvents);
    LuaBinding::Register(L, "CancelQueuedEvent", this, &Gameplay::CancelQueuedEvent);
    LuaBinding::Register(L, "IsInInventory", this, &Gameplay::IsInInventory);
    LuaBinding::Register(L, "IsSceneActive", this, &Gameplay::IsSceneActive);
}

// --- main script ---------------------------------------------------------------------

void Gameplay::HudLeftClick() {
    if (!hud) return;
    // Raised before Scroll, so a done callback that comes back from inside the call already finds
    // it set. Nothing here lowers it again; the end of the scroll is reported through
    // hudScrollDoneCallback.
    hudBusy = true;
    hud->Scroll(true, 1, &hudScrollDoneCallback);
}

void Gameplay::HudRightClick() {
    if (!hud) return;
    hudBusy = true;
    // Differs from HudLeftClick in the direction alone, minus one instead of one.
    hud->Scroll(true, -1, &hudScrollDoneCallback);
}

void Gameplay::GameplayActivateEvent(str event) {
    const str scene = DescribeCurrentScene();
    // The event is not run here but stored as pending, together with a text that says where it
    // came from. If the scene is described as "cellar" the text is "GameplayActivateEvent in
    // cellar"; with an empty description both placeholders print nothing and the function name
    // stands alone.
    SetPendingEvent(event,
                    str::Format("GameplayActivateEvent%s%s", scene.IsEmpty() ? "" : " in ", scene.CStr()));
}

// --- look-ups --------------------------------------------------------------------------

GameplayAreaTooltip* Gameplay::FindAreaTooltip(const str& name, str& sceneName) const {
    return FindInScenes(scenes, name, sceneName, &GameplayScene::FindAreaTooltip);
}

GameplayLayer* Gameplay::FindLayer(const str& name, str& sceneName) const {
    return FindInScenes(scenes, name, sceneName, &GameplayScene::FindLayer);
}

GameplayItem* Gameplay::FindItem(const str& name, str& sceneName) const {
    return FindInScenes(scenes, name, sceneName, &GameplayScene::FindItem);
}

GameplayParticle* Gameplay::FindParticle(const str& name, str& sceneName) const {
    return FindInScenes(scenes, name, sceneName, &GameplayScene::FindParticle);
}

GameplaySound* Gameplay::FindSceneSound(const str& name, str& sceneName) const {
    return FindInScenes(scenes, name, sceneName, &GameplayScene::FindSound);
}

// With no current scene the answer is false for whatever name is asked, so callers then treat the
// object as being elsewhere. The test compares names, not scene pointers.
bool Gameplay::IsCurrentSceneName(const str& sceneName) const {
    return currentScene && currentScene->GetName() == sceneName;
}

// Common path of the activate and deactivate handlers; entity must not be null. The change is a
// pointer to a method of the base class, and for a virtual one such as Deactivate the call still
// reaches the override of the entity's own class.
void Gameplay::ChangeInScene(GameplayEntity* entity, const str& sceneName,
                             void (GameplayEntity::*change)(bool, const GameplayCallback*),
                             const char* function, int64_t mostMs) {
    // The wait is begun while the arguments are evaluated, so it exists before the change runs,
    // even for a change that finishes inside its own call. Its text names the call, for example
    // DeactivateArea('door'). In another scene no wait is begun, so the script is not held up by
    // something outside the current scene.
    if (IsCurrentSceneName(sceneName))
        (entity->*change)(
            true, BeginCallbackWait(str::Format("%s('%s')", function, entity->GetName().CStr()), mostMs));
    else
        (entity->*change)(false, nullptr);
}

// --- areas and area tooltips ---------------------------------------------------------------

void Gameplay::ActivateArea(str name) {
    str sceneName;
    GameplayArea* area = FindArea(name, sceneName);
    if (!area) return SayNoObject("ActivateArea", "area", name);
    ChangeInScene(area, sceneName, &GameplayEntity::Activate, "ActivateArea");
}

void Gameplay::DeactivateArea(str name) {
    str sceneName;
    GameplayArea* area = FindArea(name, sceneName);
    if (!area) return SayNoObject("DeactivateArea", "area", name);
    ChangeInScene(area, sceneName, &GameplayEntity::Deactivate, "DeactivateArea");
}

void Gameplay::ActivateAreaTooltip(str name) {
    str sceneName;
    GameplayAreaTooltip* tooltip = FindAreaTooltip(name, sceneName);
    if (!tooltip) return SayNoObject("ActivateAreaTooltip", "area tooltip", name);
    ChangeInScene(tooltip, sceneName, &GameplayEntity::Activate, "ActivateAreaTooltip");
}

void Gameplay::DeactivateAreaTooltip(str name) {
    str sceneName;
    GameplayAreaTooltip* tooltip = FindAreaTooltip(name, sceneName);
    if (!tooltip) return SayNoObject("DeactivateAreaTooltip", "area tooltip", name);
    ChangeInScene(tooltip, sceneName, &GameplayEntity::Deactivate, "DeactivateAreaTooltip");
}

void Gameplay::CompleteArea(str name) {
    str sceneName;
    GameplayArea* area = FindArea(name, sceneName);
    if (!area) return SayNoObject("CompleteArea", "area", name);
    if (IsCurrentSceneName(sceneName)) {
        // The wait is counted as usual; its report comes through the
        // completion's own record, which also checks the area's group.
        BeginReportedWait(str::Format("CompleteArea('%s')", name.CStr()));
        // The wait has to be begun before this call, because the completion may report through
        // areaCompletedCallback as soon as it runs.
        area->Complete(true, &areaCompletedCallback);
    } else {
        // Outside the current scene no wait is begun, and so no callback is passed either.
        SetCursorDefaultBusy();
        area->Complete(false, nullptr);
    }
}

void Gameplay::IncompleteArea(str name) {
    str sceneName;
    GameplayArea* area = FindArea(name, sceneName);
    if (!area) return SayNoObject("IncompleteArea", "area", name);
    // Clears the complete bit and leaves the other flags, such as active, as they are. The masking
    // is done in int, hence the cast back to the byte. This happens at once in whichever scene the
    // area is, without a wait.
    area->SetFlags(uint8_t(area->GetFlags() & ~GameplayEntity::kComplete));
}

void Gameplay::ShowCompleteArea(str name) {
    str sceneName;
    GameplayArea* area = FindArea(name, sceneName);
    if (!area) return SayNoObject("ShowCompleteArea", "area", name);
    // Unlike CompleteArea this does not ask whether the area's scene is current: the wait is begun
    // in both cases and answered through shownCompleteCallback.
    BeginReportedWait(str::Format("ShowCompleteArea('%s')", name.CStr()));
    area->ShowComplete(&shownCompleteCallback);
}

bool Gameplay::IsAreaActive(str name) {
    str sceneName;
    GameplayArea* area = FindArea(name, sceneName);
    // An unknown name gives the same false as an inactive area, so a script cannot tell the two
    // apart. The null test must come first, as it guards the flag access.
    return area && area->HasFlag(GameplayEntity::kActive);
}

bool Gameplay::IsAreaComplete(str name) {
    str sceneName;
    GameplayArea* area = FindArea(name, sceneName);
    return area && area->HasFlag(GameplayEntity::kComplete);
}

bool Gameplay::ItemUsedOnArea(str inventory, str areaName) {
    str sceneName;
    GameplayArea* area = FindArea(areaName, sceneName);
    // The inventory name is handed to the area without a look-up of its own, so a mistyped one is
    // not reported here.
    return area && area->IsEventUsed(inventory);
}

// --- inventory ---------------------------------------------------------------------------

void Gameplay::ActivateInventory(str name) {
    GameplayInventory* inventory = FindInventory(name);
    if (!inventory) return SayNoObject("ActivateInventory", "inventory", name);
    if (!hud) return;
    // An inventory that is already in the strip ends the call before the scene items are touched,
    // so repeating the script call activates no item again and begins no further wait.
    if (hud->ContainsInventory(name)) return;
    // A second activation before the next update brings the first into the
    // strip would put it there twice.
    auto& waiting = hud->GetWaitingList();
    if (std::find(waiting.begin(), waiting.end(), inventory) != waiting.end()) return;
    // The list is taken by reference so that this entry lands in the hud's own waiting list and
    // not in a copy.
    waiting.push_back(inventory);
    // Items are searched in all scenes, since the parts of one inventory may be spread over
    // several. Each matching item of the current scene begins its own wait: with two matches here
    // and one in another scene, two waits are begun and the third item is activated at once.
    for (const auto& scene : scenes) {
        const bool here = scene.get() == currentScene;
        for (GameplayItem* item : scene->GetItems()) {
            if (item->GetInventory() != name) continue;
            if (here)
                item->Activate(true, BeginCallbackWait(str::Format("the item '%s' of ActivateInventory('%s')",
                                                                   item->GetName().CStr(), name.CStr())));
            else
                item->Activate(false, nullptr);
        }
    }
}

void Gameplay::IgnoreInventoryCall(str) {}

void Gameplay::LuaEquipInventory(str name) {
    if (!FindInventory(name)) return SayNoObject("EquipInventory", "inventory", name);
    EquipInventory(name);
}

bool Gameplay::IsInInventory(str name) {
    GameplayInventory* inventory = FindInventory(name);
    // True when the counted parts reach the full number: 2 of 3 answers false, 3 of 3 true. The
    // hud strip is not asked, so this can differ from whether the inventory is shown there.
    return inventory && inventory->GetPartsCounted() == inventory->GetPartCount();
}

// --- layers and particles ------------------------------------------------------------------

void Gameplay::ActivateLayer(str name) {
    str sceneName;
    GameplayLayer* layer = FindLayer(name, sceneName);
    if (!layer) return SayNoObject("ActivateLayer", "layer", name);
    // Show is called directly because it takes the pulse and duration arguments that the common
    // path has no room for. The -1 makes Show use the layer's own fade time, and the same time
    // goes to the wait: with a fadetime of 500, both the fade and the wait's limit get 500.
    if (IsCurrentSceneName(sceneName))
        layer->Show(true,
                    BeginCallbackWait(str::Format("ActivateLayer('%s')", name.CStr()), layer->GetFadeTime()),
                    false, -1);
    else
        layer->Show(false, nullptr, false, -1);
}

void Gameplay::DeactivateLayer(str name) {
    str sceneName;
    GameplayLayer* layer = FindLayer(name, sceneName);
    if (!layer) return SayNoObject("DeactivateLayer", "layer", name);
    // A fading hide runs over the layer's fade time, so that number is also what the wait is given
    // as its longest duration.
    ChangeInScene(layer, sceneName, &GameplayEntity::Deactivate, "DeactivateLayer", layer->GetFadeTime());
}

void Gameplay::ActivateLayerNow(str name) {
    str sceneName;
    GameplayLayer* layer = FindLayer(name, sceneName);
    if (!layer) return SayNoObject("ActivateLayerNow", "layer", name);
    // No scene test and no wait: the layer stands at full alpha at once, wherever it is. Show
    // drops a fade that is still running, and those who waited for that fade are answered by this
    // change instead.
    layer->Show(false, nullptr, false, -1);
}

void Gameplay::DeactivateLayerNow(str name) {
    str sceneName;
    GameplayLayer* layer = FindLayer(name, sceneName);
    if (!layer) return SayNoObject("DeactivateLayerNow", "layer", name);
    // Without a fade the flags are cleared and the bitmap is unloaded inside this call, work that
    // a fading hide leaves to its end callback.
    layer->Deactivate(false, nullptr);
}

bool Gameplay::IsLayerActive(str name) {
    str sceneName;
    GameplayLayer* layer = FindLayer(name, sceneName);
    // The active bit is set at the start of a show but cleared only at the end of a fading hide,
    // so a layer that is still fading out answers true.
    return layer && layer->HasFlag(GameplayEntity::kActive);
}

void Gameplay::ActivateParticle(str name) {
    str sceneName;
    GameplayParticle* particle = FindParticle(name, sceneName);
    if (!particle) return SayNoObject("ActivateParticle", "particle", name);
    // Particles are switched the same way in whichever scene they are, and the script does not
    // wait for them.
    particle->Activate(false, nullptr);
}

void Gameplay::DeactivateParticle(str name) {
    str sceneName;
    GameplayParticle* particle = FindParticle(name, sceneName);
    if (!particle) return SayNoObject("DeactivateParticle", "particle", name);
    particle->Deactivate(false, nullptr);
}

// --- scenes, conversations, the location -----------------------------------------------------

void Gameplay::LuaShowScene(str name) {
    ShowScene(name);
}

void Gameplay::LuaShowSceneZoom(str name) {
    ShowSceneZoom(name);
}

void Gameplay::LuaShowInfoConversation(str text, str areaName) {
    str sceneName;
    if (!FindArea(areaName, sceneName)) {
        // The log line is left out when the same area was already reported under this key, which
        // for an area "well" is "infobox:well". The conversation is dropped in both cases.
        if (!WasSaidWhenBuilt("infobox:" + areaName)) SayNoObject("ShowInfoConversation", "area", areaName);
        return;
    }
    ShowInfoConversation(text, areaName);
}

void Gameplay::ActivateScene(str name) {
    if (GameplayScene* scene = FindScene(name)) scene->SetActive(true);
}

void Gameplay::DeactivateScene(str name) {
    if (GameplayScene* scene = FindScene(name)) scene->SetActive(false);
}

bool Gameplay::IsSceneActive(str name) {
    GameplayScene* scene = FindScene(name);
    return scene && scene->IsActive();
}

// --- events ------------------------------------------------------------------------------------

void Gameplay::AddEventToScene(str event, str sceneName) {
    GameplayScene* scene = FindScene(sceneName);
    if (!scene) return SayNoObject("AddEventToScene", "scene", sceneName);
    // The result is not used, so the event is queued whether it is known or not. The second
    // argument tells where the name was written: while the event "open" runs it is "events.open,
    // AddEventToScene", otherwise just the function name.
    IsKnownEvent(event, runningEvent.IsEmpty()
                            ? str("AddEventToScene")
                            : str::Format("events.%s, AddEventToScene", runningEvent.CStr()));
    scene->QueueEvent(event);
}

void Gameplay::CancelAllQueuedEvents() {
    for (const auto& scene : scenes) scene->ClearQueuedEvents();
    // The pending event is kept apart from the scenes' queues, so clearing the queues alone would
    // leave it waiting to run.
    pendingEvent = str();
}

void Gameplay::CancelQueuedEvent(str event) {
    for (const auto& scene : scenes) scene->CancelQueuedEvent(event);
    // The pending slot holds one event and is emptied only if it is the one named; another pending
    // event stays.
    if (pendingEvent == event) pendingEvent = str();
}

// --- sounds --------------------------------------------------------------------------------------

void Gameplay::ActivateSound(str name) {
    str sceneName;
    GameplaySound* sound = FindSceneSound(name, sceneName);
    if (!sound) return SayNoObject("ActivateSound", "sound", name);
    ChangeInScene(sound, sceneName, &GameplayEntity::Activate, "ActivateSound");
}

void Gameplay::DeactivateSound(str name) {
    str sceneName;
    GameplaySound* sound = FindSceneSound(name, sceneName);
    if (!sound) return SayNoObject("DeactivateSound", "sound", name);
    ChangeInScene(sound, sceneName, &GameplayEntity::Deactivate, "DeactivateSound");
}

void Gameplay::ActivateLocationSound(str name) {
    GameplaySound* sound = FindLocationSound(name);
    if (!sound) return SayNoObject("ActivateLocationSound", "location sound", name);
    // A location sound belongs to no scene, so there is no current scene to compare with: the flag
    // is true, and the null callback means the script does not wait.
    sound->Activate(true, nullptr);
}

void Gameplay::DeactivateLocationSound(str name) {
    GameplaySound* sound = FindLocationSound(name);
    if (!sound) return SayNoObject("DeactivateLocationSound", "location sound", name);
    sound->Deactivate(true, nullptr);
}

// --- animations ------------------------------------------------------------------------------------

void Gameplay::ActivateAnimation(str layer, str animationName) {
    GameplayAnimation* animation = FindAnimation(animationName);
    // The animation is looked up before the layer, so a call with both names wrong reports the
    // animation alone.
    if (!animation) return SayNoObject("ActivateAnimation", "animation", animationName);
    ActivateAnimationOn(layer, animation);
}

void Gameplay::ActivateAnimationOn(const str& layerName, GameplayAnimation* animation) {
    if (!animation) return;
    str sceneName;
    GameplayLayer* layer = FindLayer(layerName, sceneName);
    if (!layer) return SayNoObject("ActivateAnimation", "layer", layerName);
    StartAnimation(animation, layer, sceneName, nullptr);
}

// The records are marked before the tracks are stopped because stopping ends their waits, which
// can lead straight back into OnAnimationChainEnded and from there into RunAnimationChain. Marked
// later, a chain could already have started its successors. Records queued in deferredChains are
// marked too, as animationChains owns them until they run.
void Gameplay::DeactivateAnimation(str layerName) {
    str sceneName;
    GameplayLayer* layer = FindLayer(layerName, sceneName);
    if (!layer) return SayNoObject("DeactivateAnimation", "layer", layerName);
    // The layer stops here: what its animations would have chained does
    // not start, but whoever waits for them is still answered.
    for (const auto& chain : animationChains)
        if (chain->layer == layer) chain->stopped = true;
    // An animation's tracks run on the layer's bitmap: stopping them stops
    // it where it is, and ends their waits.
    if (const auto& bitmap = layer->GetAnimatedBitmap()) bitmap->StopTracks();
}

void Gameplay::StartAnimation(GameplayAnimation* animation, GameplayLayer* layer, const str& sceneName,
                              const GameplayCallback* callback) {
    // The null run marks a fresh start rather than a link of a chain, so loop detection begins
    // anew.
    StartAnimationIn(animation, layer, sceneName, callback, nullptr);
}

// Takes one of three paths, tested in this order: during kStart the animation is put into its end
// state, for a layer outside the current scene the start is left with that scene, and otherwise it
// really starts. The callback and the run matter only to the third path.
void Gameplay::StartAnimationIn(GameplayAnimation* animation, GameplayLayer* layer, const str& sceneName,
                                const GameplayCallback* callback, const std::shared_ptr<ChainRun>& run) {
    if (!animation || !layer) return;
    if (stateWord == kStart) {
        std::vector<GameplayAnimation*> done;
        StartAnimationAtEnd(animation, layer, done);
        return;
    }
    if (!IsCurrentSceneName(sceneName)) {
        // The scene is given the animation's index and the layer's name, not pointers, and learns
        // nothing of the callback or the run.
        if (GameplayScene* scene = FindScene(sceneName))
            scene->AddDeferredAnimation(animation->GetIndex(), layer->GetName());
        return;
    }
    if (!layer->HasFlag(GameplayEntity::kActive)) {
        // A layer without the active flag does not update its bitmap, so an animation started on
        // it would stand still. It is shown without a fade and without a callback.
        layer->Show(false, nullptr, false, -1);
        layer->Load();
    }
    // A chain that comes back to an animation it has started loops: it plays
    // on as a looping track does, its wait ended by the link that closed the
    // loop, or a place with a pulse would take no click for the whole visit.
    // What the loop starts beside it (a spark each round, the other branch
    // of a fan) is held once too: the run knows every animation it started.
    const bool loops = run && std::find(run->begin(), run->end(), animation) != run->end();
    // For a chain A, B, A the run opens as {A} and becomes {A, B} when B starts. The second A is
    // then found in it, so it counts as a loop, is not added again and begins no wait.
    if (run && !loops) run->push_back(animation);
    // What the end of this animation will answer. It stays null when the animation asks for no
    // wait or closes a loop; otherwise it is the caller's callback, or a newly counted wait if the
    // caller gave none.
    const GameplayCallback* given = nullptr;
    if (animation->GetWaitForCallback() && !loops)
        given = callback
                    ? callback
                    : BeginCallbackWait(str::Format("the animation '%s' on the layer '%s'",
                                                    animation->GetName().CStr(), layer->GetName().CStr()),
                                        animation->GetMostMs(layer->GetAnimatedBitmap().get()));
    if (!animation->GetNextAnimations().empty()) {
        // The chain needs to hear the end even when nobody else waits for it.
        auto chain = std::make_unique<AnimationChain>();
        chain->owner = this;
        chain->animation = animation;
        chain->layer = layer;
        chain->sceneName = sceneName;
        // The animation itself will report to the chain record, so the callback it would have had
        // is kept here and fired by RunAnimationChain once the successors are started.
        chain->forward = given;
        // The first link opens the list with itself and later links share the same list, so the
        // branches of a fan see what the others have started.
        chain->run = run ? run : std::make_shared<ChainRun>(ChainRun{animation});
        chain->callback = {chain.get(), [](void* self, int value) {
                               auto* c = static_cast<AnimationChain*>(self);
                               c->owner->OnAnimationChainEnded(c, value);
                           }};
        // This points into the record, which lives on the heap: its address stays the same when
        // the owning pointer moves into animationChains and when that vector grows.
        given = &chain->callback;
        animationChains.push_back(std::move(chain));
    }
    // Recorded first: a start that ends at once may save the location.
    RecordStartedAnimation(animation->GetIndex(), layer->GetName());
    StartAnimationSounds(*animation, false);
    // An animation that ends inside its own start chains at the next update,
    // so a loop of animations without duration cannot recurse.
    ++chainDepth;
    animation->Start(given, false, layer->GetAnimatedBitmap());
    // A counter and not a flag, because this method also runs inside RunAnimationChain: the depth
    // then goes from 1 to 2 and back to 1, and the outer guard still holds.
    --chainDepth;
}

void Gameplay::StartAnimationAtEnd(GameplayAnimation* first, GameplayLayer* layer,
                                   std::vector<GameplayAnimation*>& done) {
    // The end state of an animation includes the start of what it chains;
    // each animation once, so a loop ends.
    std::vector<GameplayAnimation*> queue{first};
    // Walks by index because push_back inside the loop may move the vector's storage, which would
    // break iterators. If A chains B and C, and B chains A, the queue becomes A, B, C, A and the
    // last entry is skipped as done.
    for (size_t i = 0; i < queue.size(); ++i) {
        GameplayAnimation* animation = queue[i];
        if (std::find(done.begin(), done.end(), animation) != done.end()) continue;
        done.push_back(animation);
        // The true flag asks for the end state, and with a null callback nothing waits for it.
        // Successors are started on the same layer.
        animation->Start(nullptr, true, layer->GetAnimatedBitmap());
        RecordStartedAnimation(animation->GetIndex(), layer->GetName());
        StartAnimationSounds(*animation, true);
        for (const str& name : animation->GetNextAnimations()) {
            if (GameplayAnimation* next = FindAnimation(name))
                queue.push_back(next);
            else
                SayNoChainedAnimation(*animation, name);
        }
    }
}

void Gameplay::StartAnimationSounds(const GameplayAnimation& animation, bool restoring) {
    // As ActivateSound and ActivateLocationSound do it, but the animation's
    // own callback is what the location waits for. A restored location gets
    // its looping sounds back; its one-shot sounds have played already.
    auto change = [&](const std::vector<str>& names,
                      void (GameplayEntity::*apply)(bool, const GameplayCallback*)) {
        // Scene sounds are tried first, so one hides a location sound of the same name. While
        // restoring, the flag is false for both kinds; otherwise it is true for location sounds
        // and, for scene sounds, only in the current scene.
        for (const str& name : names) {
            str sceneName;
            if (GameplaySound* sound = FindSceneSound(name, sceneName))
                (sound->*apply)(!restoring && IsCurrentSceneName(sceneName), nullptr);
            else if (GameplaySound* location = FindLocationSound(name))
                (location->*apply)(!restoring, nullptr);
            else
                SayNoObject(str::Format("Animation %s", animation.GetName().CStr()).CStr(), "sound", name);
        }
    };
    // Activations come before deactivations, so a sound named in both lists gets the deactivation
    // last.
    change(animation.GetActivateSounds(), &GameplayEntity::Activate);
    change(animation.GetDeactivateSounds(), &GameplayEntity::Deactivate);
}

void Gameplay::OnAnimationChainEnded(AnimationChain* chain, int value) {
    // Kept in the record because a deferred chain passes it on only when it is run later.
    chain->value = value;
    // Stopped or replaced by another start on the layer: what it chains
    // belongs to an animation that did not run to its end.
    if (value == AnimatedBitmap::kTrackStopped) chain->stopped = true;
    if (chainDepth > 0) {
        // The entry is a plain pointer; the record stays owned by animationChains until
        // RunAnimationChain takes it out.
        deferredChains.push_back(chain);
        return;
    }
    RunAnimationChain(chain);
}

void Gameplay::RunAnimationChain(AnimationChain* chain) {
    auto it = std::find_if(animationChains.begin(), animationChains.end(),
                           [chain](const std::unique_ptr<AnimationChain>& c) { return c.get() == chain; });
    // The pointer is compared by address and not followed until it is found, so a queued chain
    // whose record is already gone ends here without harm.
    if (it == animationChains.end()) return;
    // Taken out of the list before anything else starts, as new starts append to animationChains
    // and would invalidate the iterator. The local owner keeps the record alive until the last
    // line has used it.
    const std::unique_ptr<AnimationChain> owned = std::move(*it);
    animationChains.erase(it);
    // A layer hidden since its animation started is updated no more: what
    // the animation chains would show it again, or wait on it for good.
    if (!owned->layer->HasFlag(GameplayEntity::kActive)) owned->stopped = true;
    // Chained first, then the start's own callback: a wait that the chain
    // carries on is begun before the one it ends is reported.
    ++chainDepth;
    const std::vector<str>& chained = owned->animation->GetNextAnimations();
    for (size_t i = 0; !owned->stopped && i < chained.size(); ++i) {
        if (GameplayAnimation* next = FindAnimation(chained[i]))
            StartAnimationIn(next, owned->layer, owned->sceneName, nullptr, owned->run);
        else
            SayNoChainedAnimation(*owned->animation, chained[i]);
    }
    --chainDepth;
    // Fired even when the chain was stopped, so that whoever waits is not left hanging, and with
    // the value the animation ended with. The depth is lowered first, so chain ends caused by this
    // callback are not queued on account of this call.
    if (owned->forward) owned->forward->Fire(owned->value);
}

void Gameplay::RunDeferredAnimationChains() {
    // What these start and end at once waits for the update after.
    std::vector<AnimationChain*> due;
    // The swap empties the member list before anything runs, so ends queued meanwhile go into a
    // fresh list. Appended to the list being walked, they would upset the loop, and a cycle of
    // animations without duration would not finish.
    due.swap(deferredChains);
    for (AnimationChain* chain : due) RunAnimationChain(chain);
}

// Keeps two parallel lists in which the same position belongs to the same start, ordered by latest
// start, with an index held at most once. With indices 3, 5 recorded, starting 3 again gives 5, 3,
// and its layer is replaced by the new one.
void Gameplay::RecordStartedAnimation(uint8_t index, const str& layer) {
    for (size_t i = 0; i < startedAnimationIndices.size(); ++i)
        if (startedAnimationIndices[i] == index) {
            // Both lists lose the same position, or the later layers would be paired with the
            // wrong animations.
            startedAnimationIndices.erase(startedAnimationIndices.begin() + std::ptrdiff_t(i));
            startedAnimationLayers.erase(startedAnimationLayers.begin() + std::ptrdiff_t(i));
            break;
        }
    startedAnimationIndices.push_back(index);
    startedAnimationLayers.push_back(layer);
}

}  // namespace zvlib
