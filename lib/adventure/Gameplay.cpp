/*
 * Builds the play window from its style and the place's global gameplayinstructions table, reports
 * mistakes in that table, and finds scenes, areas, inventory, animations and sounds by name. Init
 * puts up a loading cursor; PostChildrenInit then builds the parts in order, leaves through
 * StopInit when a required table is lacking, and sets initialised at its very end. The checks run
 * during and after the building of the scenes, using source positions from placeSource, which is
 * dropped afterwards. Their lines go through SayPlaceMistake, which holds and joins them while a
 * HeldPlaceMistakes lives. The destructor saves first, then undoes bindings, sounds and cursors.
 */
#include "lib/adventure/Gameplay.h"

#include <algorithm>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/TPoint.h"
#include "core/platform/TGameState.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "core/render/TAnimatedSprite.h"
#include "core/foundation/AssetNames.h"
#include "core/foundation/TFile.h"
#include "core/render/TAnimSequence.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TMessage.h"
#include "core/script/lua/TScript.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/adventure/AdventureTables.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ScriptTextCalls.h"
#include "lib/adventure/GameplayAnimation.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayAreaTooltip.h"
#include "lib/adventure/GameplayAudio.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplaySound.h"
#include "lib/adventure/GameplayToolTip.h"
#include "lib/adventure/GameplayTutorialController.h"
#include "lib/adventure/GoalText.h"
#include "lib/adventure/PlaceContentCheck.h"
#include "lib/adventure/PlaceScript.h"
#include "lib/audio/PlaylistController.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_MovePath.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/visuals/ModelPortal.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/ToolTip.h"

namespace zvlib {

using namespace VO50;

namespace {

// Globals of the main Lua state that the destructor clears, each where it is still bound to this
// window.
const char* const kMainFunctions[] = {"HudLeftClick", "HudRightClick", "GameplayStartAnimation",
                                      "GameplayEndAnimation", "GameplayActivateEvent"};

// Null while there is no window manager or it has no script; the users below test for it before
// touching the stack.
lua_State* MainState() {
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    return script ? script->GetState() : nullptr;
}

// Takes ownership of the table GetTable returns. Null stands for a lacking table, which callers
// treat as optional or as a reason to stop.
std::unique_ptr<TLuaTable> Sub(const TLuaTable& table, const char* key) {
    return std::unique_ptr<TLuaTable>(table.GetTable(key));
}

}  // namespace

Gameplay::MissedClick::MissedClick() = default;
Gameplay::MissedClick::~MissedClick() = default;

// Prepares what must exist before the style is read: the script's own Lua state, the two
// full-screen specs at alpha 0, the callbacks and the cursor overlay. The functions go to two
// separate states, the window scripts' main one and the location script's.
Gameplay::Gameplay() {
    locationScript = std::make_unique<TScript>();
    fadeSpec = TDrawSpec();
    fadeTransform = std::make_unique<TM_Transform2D>(&fadeSpec);
    fadeTransform->SetAlpha(0.0f);
    // The corners run round the 1024 x 768 picture: (0, 0), (1024, 0), (1024, 768), (0, 768). The
    // vertices are opaque black; it is fadeSpec's alpha, 0 for now, that decides how much of it
    // shows.
    const float xs[4] = {0, 1024, 1024, 0}, ys[4] = {0, 0, 768, 768};
    for (int i = 0; i < 4; ++i) {
        fadeQuad[i] = T2dVertex();
        fadeQuad[i].x = xs[i];
        fadeQuad[i].y = ys[i];
        fadeQuad[i].color = 0xff000000u;
    }
    transitionSpec = TDrawSpec();
    transitionTransform = std::make_unique<TM_Transform2D>(&transitionSpec);
    transitionTransform->SetAlpha(0.0f);
    portalCursors = std::make_unique<ModelPortalController>();
    // The lambdas capture nothing and get the window through the self pointer, so both callbacks
    // are good only while this window lives.
    conversationClosedCallback = {
        this, [](void* self, int) { static_cast<Gameplay*>(self)->OnConversationClosed(); }};
    hudScrollDoneCallback = {this, [](void* self, int) {
                                 auto* g = static_cast<Gameplay*>(self);
                                 g->hudBusy = false;
                                 if (g->hud) g->hud->SetEnabled(true);
                             }};
    InitInventoryCallbacks();
    InitEventCallbacks();
    if (Settings* settings = Settings::Instance()) cursorOverlay = settings->GetCursorOverlay();
    gameState = TGameState::Instance();
    AddConstructionFlags(kWindowFocusOnClick);
    if (TWindowManager* manager = TWindowManager::Instance()) manager->SetFocus(this);
    RegisterMainFunctions(MainState());
    RegisterLocationFunctions(locationScript->GetState());
}

Gameplay::~Gameplay() {
    // The platform's own cursor is given back first, in case the window goes before its loading
    // has ended.
    EndBlockingLoad();
    // Saved while scenes and inventory are still whole. OnExit clears stateSaveable once it has
    // dropped scenes, so a window left that way does not save again here.
    if (stateSaveable && !locationComplete) SaveState(true);
    if (TWindowManager* manager = TWindowManager::Instance()) manager->RemoveMouseListener(this);
    if (lua_State* L = MainState()) {
        // "ToggleConversationLog" belongs to the scripts; it goes with this
        // window only while no newer play window has taken the functions.
        if (IsBoundTo(L, "HudLeftClick", this)) {
            lua_pushnil(L);
            lua_setfield(L, LUA_GLOBALSINDEX, "ToggleConversationLog");
        }
        for (const char* name : kMainFunctions) ClearBindingOf(L, name, this);
    }
    if (GameplayAudio* audio = GetGameplayAudio()) {
        // A handle of 0 was never loaded, for want of a name or of the audio, and has nothing to
        // release.
        for (int32_t h : {soundInventoryAppear, soundInventoryHover, soundInventoryUnequip, soundMouseOver,
                          soundHint, crazyClickSound})
            if (h != 0) audio->Release(uint32_t(h));
    }
    // The overlay is touched only while it is still the one Settings holds; another one set since
    // then keeps its cursors.
    if (cursorOverlay && Settings::Instance() && Settings::Instance()->GetCursorOverlay() == cursorOverlay) {
        cursorOverlay->SetCurrent(cursorDefault);
        cursorOverlay->RemoveOverlay(cursorPickup);
        // The screens after this one show their pointer, even when a scene
        // of this one had switched it off.
        SetOverlayFlags(true);
    }
    missedClicks.clear();
    // The HUD, a child window, is deleted after this: it keeps no pointer
    // into the inventory freed here.
    if (GameplayHud* h = GetHud()) h->ForgetInventory();
    scenes.clear();
    inventoryList.clear();
}

// --- initialisation ----------------------------------------------------------

void Gameplay::StopInit(const char* message, int line) {
    // Set-up may fail with the loading cursor still up, so the player's cursor comes back before
    // anything is reported.
    EndBlockingLoad();
    ReportError(message, "gameplay", line, true);
    // Nothing half-built stays: the window is left unfinished.
    scenes.clear();
    inventoryList.clear();
    animations.clear();
    locationSounds.clear();
    events.clear();
    groupEvents.clear();
    journalEntries.clear();
    tutorials.reset();
    inventoryTooltip.reset();
    hintTooltip.reset();
    basicTooltip.reset();
    playlist.reset();
    crazyClickOverlay.reset();
    crazyClickTransform.reset();
    factory.reset();
    // These two are raw pointers. The scene it pointed to was freed with the list above, so the
    // pointer must not outlive it.
    currentScene = nullptr;
    conversationLog = nullptr;
}

// Reads two kinds of sound. The first five are sub-tables, each made into a SoundEffect, or null
// where the table is lacking. The others are plain names loaded to a handle, 0 when the name is
// empty or there is no audio; the destructor releases those handles.
void Gameplay::ReadAudio(const TLuaTable& audio) {
    auto effect = [&](const char* key) -> std::shared_ptr<SoundEffect> {
        auto t = Sub(audio, key);
        return t ? std::make_shared<SoundEffect>(*t) : nullptr;
    };
    itemClickHit = effect("itemclickhit");
    itemMiss = effect("itemmiss");
    hintShowItem = effect("hintshowitem");
    soundInventoryEquip = effect("soundinventoryequip");
    soundInventoryHint = effect("soundinventoryhint");
    auto handle = [&](const char* key) -> int32_t {
        const str name = audio.GetString(key, "");
        GameplayAudio* a = GetGameplayAudio();
        return (name.IsEmpty() || !a) ? 0 : int32_t(a->Load(name));
    };
    soundInventoryAppear = handle("inventoryappear");
    soundInventoryHover = handle("inventoryhover");
    soundInventoryUnequip = handle("inventoryunequip");
    crazyClickSound = handle("crazyclick");
    soundMouseOver = handle("mouseover");
    soundHint = handle("soundhint");
}

// Runs before PostChildrenInit, which does the long work, so the loading cursor can already be up
// during it. Without a style nothing is begun.
void Gameplay::Init(TWindowStyle* style) {
    GameWindow::Init(style);
    if (!style) return;
    const str loadingName = style->GetString("cursorloading", "");
    // The loading cursor among the window's own cursors is wanted now, before
    // the others come with the rest of the set-up.
    std::unique_ptr<TLuaTable> cursors(style->GetTable("cursors"));
    if (cursors && cursorOverlay && !loadingName.IsEmpty() && !cursorOverlay->FindOverlay(loadingName))
        ForEachTableEntry(*cursors, [&](TLuaTable& entry) {
            // Cursor entries are told apart by the name inside their "main" table, the same name
            // cursorloading gives.
            std::unique_ptr<TLuaTable> main(entry.GetTable("main"));
            if (main && main->GetString("name", "") == loadingName) cursorOverlay->AddOverlay(&entry);
        });
    BeginBlockingLoad(loadingName);
}

// Puts the loading cursor up as the platform's own cursor for the time of the set-up, and
// remembers what it replaces. Each thing it needs may be lacking, and then it does nothing and
// blockingLoad stays false, which makes EndBlockingLoad do nothing too.
void Gameplay::BeginBlockingLoad(const str& loadingName) {
    TPlatform* platform = TPlatform::Instance();
    TPlatformData* data = platform ? platform->GetPlatformData() : nullptr;
    // A second call is refused while one load is on: it would remember the loading cursor as the
    // one to give back.
    if (blockingLoad || !data || !cursorOverlay || loadingName.IsEmpty()) return;
    // The loading cursor's picture as the game would draw it, its hot spot
    // where the game would put the pointer.
    const std::shared_ptr<CursorOverlay> loading = cursorOverlay->FindOverlay(loadingName);
    if (!loading || !loading->main) return;
    VO50::TAnimatedSprite& sprite = loading->main->GetSprite();
    std::shared_ptr<TTexture> picture = sprite.GetTexture();
    if (!picture) return;
    // With kDrawOrigin set the sprite's origin is the hot spot; otherwise it is the middle, so a
    // picture of 64 x 48 gets (32, 24).
    const bool origin = (sprite.spec.flags & VO50::kDrawOrigin) != 0;
    blockingLoad = true;
    blockingLoadStart = platform->GetTime();
    // Visibility, image and hot spot are read before the two calls below change them.
    blockingLoadCursorShown = data->IsCursorVisible();
    blockingLoadCursorImage = data->GetCursorImage();
    blockingLoadHotX = data->GetCursorHotX();
    blockingLoadHotY = data->GetCursorHotY();
    platform->SetCursorImage(picture, origin ? int(sprite.spec.origin.x) : int(picture->GetWidth() / 2),
                             origin ? int(sprite.spec.origin.y) : int(picture->GetHeight() / 2));
    platform->ShowCursor(true);
}

// May be called at any time and more than once: the flag lets only the first call after a begin do
// anything. StopInit and the destructor rely on this.
void Gameplay::EndBlockingLoad() {
    if (!blockingLoad) return;
    blockingLoad = false;
    TPlatform* platform = TPlatform::Instance();
    if (!platform) return;
    platform->SetCursorImage(blockingLoadCursorImage, blockingLoadHotX, blockingLoadHotY);
    platform->ShowCursor(blockingLoadCursorShown);
    blockingLoadCursorImage.reset();
    // The player has waited all that time already.
    const uint32_t waited = platform->GetTime() - blockingLoadStart;
    // Adds the blocked time to the wait, held to the largest int32_t: 200 ms waited before and
    // 1500 ms blocked give 1700, and a sum above 0x7FFFFFFF becomes 0x7FFFFFFF instead of turning
    // negative.
    loadingWait = int32_t(std::min<uint32_t>(uint32_t(loadingWait) + waited, 0x7FFFFFFFu));
    // The longer wait counts at once for the loading states; in other states the cursor is left
    // alone.
    if (stateWord == kLoading || stateWord == kFadingIn) UpdateLoadingCursor();
}

// Builds the window once its children exist. The order carries meaning: the HUD comes first
// because the conversation controller is given to it, the factory and playlist come before the
// scenes that use them, and the checks come last because they compare finished parts. A lacking
// required table returns through StopInit, which empties what was built so far; the optional ones
// leave their member null.
void Gameplay::PostChildrenInit(TWindowStyle* style) {
    GameWindow::PostChildrenInit(style);
    if (!style) return;
    hud = WindowCast<GameplayHud>(FindChild("hud", -1));
    portalScaleTime = style->GetInt("portalscaletime", 0);
    inventoryToAreaFadeTime = style->GetInt("mininventorytoareafadetime", 0);
    portalEndScale = float(style->GetNumber("portalendscale", 0));
    portalStartScale = float(style->GetNumber("portalstartscale", 0));
    if (!hud) return StopInit("Cannot find GameplayHud in Gameplay!", 279);
    SayPlaceScriptReads();
    // The collector of repeated lines learns its place before the first check below can say
    // anything.
    repeatedLines.SetPlace(locationFile);

    lua_State* L = MainState();
    std::unique_ptr<TLuaTable> instructions;
    if (L) {
        lua_getfield(L, LUA_GLOBALSINDEX, "gameplayinstructions");
        // TLuaTable's constructor takes the value from the top of the stack, so the other branch
        // alone has to pop it.
        if (lua_istable(L, -1))
            instructions = std::make_unique<TLuaTable>(L);
        else
            lua_pop(L, 1);
    }
    if (!instructions) return StopInit("Cannot find gameplayinstructions global table!", 285);
    CheckPlaceTables(*instructions);
    std::unique_ptr<TLuaTable> characterInfo(style->GetTable("characterinfo"));
    if (!characterInfo) return StopInit("Cannot find 'dialoginfo' in Gameplay!", 291);

    tooltipHintValidTarget = style->GetString("tooltiphintvalidtarget", "");
    tooltipHintNoValidTarget = style->GetString("tooltiphintnovalidtarget", "");
    tooltipHintSelect = style->GetString("tooltiphintselect", "");
    tooltipProgressBar = style->GetString("tooltipprogressbar", "");
    tooltipItemProgressBar = style->GetString("tooltipitemprogressbar", "");
    tooltipAreaProgressBar = style->GetString("tooltipareaprogressbar", "");
    cursorDefault = style->GetString("cursordefault", "");
    cursorPickup = style->GetString("cursorpickup", "");
    cursorHint = style->GetString("cursorhint", "");
    cursorLoading = style->GetString("cursorloading", "");
    cursorPointer = style->GetString("cursorpointer", "");
    cursorDefaultBusy = style->GetString("cursordefaultbusy", "");
    hintTooltipX = style->GetInt("hinttooltippositionx", 0);
    hintTooltipY = style->GetInt("hinttooltippositiony", 0);
    tooltipColor = style->GetColor("tooltipcolor", TColor(0, 0, 0, 1));
    sceneTransitionTime = style->GetInt("timescenetransition", 0);
    loadingCursorDelay = style->GetInt("loadingcursortimetoshow", 500);
    boxDialogX = style->GetInt("boxdialogpositionx", 0);
    boxDialogY = style->GetInt("boxdialogpositiony", 0);

    if (std::unique_ptr<TLuaTable> t{style->GetTable("tooltipinventory")})
        inventoryTooltip = std::make_shared<GameplayToolTip>(*t);
    if (std::unique_ptr<TLuaTable> t{style->GetTable("tooltiphint")})
        hintTooltip = std::make_shared<ToolTip>(t.get());
    if (std::unique_ptr<TLuaTable> t{style->GetTable("tooltipbasic")})
        basicTooltip = std::make_shared<ToolTip>(t.get());
    if (std::unique_ptr<TLuaTable> t{style->GetTable("playlistinfo")})
        playlist = std::make_shared<PlaylistController>(t.get());
    if (std::unique_ptr<TLuaTable> t{style->GetTable("goaltext")})
        goalText = std::make_shared<GoalText>(t.get());
    if (std::unique_ptr<TLuaTable> t{style->GetTable("tutorials")}) {
        // The creator may return null, and the place then runs without tutorials.
        tutorials = CreateTutorialController();
        if (tutorials) tutorials->Init(*t);
    }

    auto conversationTable = Sub(*instructions, "conversations");
    if (!conversationTable) return StopInit("Cannot find 'conversations' in location script!", 355);
    // Found before the controller is made, because the HUD gets the button together with it. It
    // may be null when the window has no such child.
    conversationLog = WindowCast<KTButton>(FindChild("conversationlog", -1));
    hud->SetConversationController(CreateConversationController(*style->GetLuaTable(), *conversationTable,
                                                                *characterInfo, &conversationClosedCallback),
                                   conversationLog);

    if (std::unique_ptr<TLuaTable> cursors{style->GetTable("cursors")}) {
        if (cursorOverlay)
            ForEachTableEntry(*cursors, [&](TLuaTable& entry) { cursorOverlay->AddOverlay(&entry); });
    }
    if (std::unique_ptr<TLuaTable> crazy{style->GetTable("crazyclick")}) {
        crazyClickOverlay = std::make_shared<CursorOverlay>(*crazy);
        // The transform works on the overlay's own spec, so the overlay has to live as long as the
        // transform is used.
        crazyClickTransform = std::make_shared<TM_Transform2D>(&crazyClickOverlay->spec);
        crazyClickPathDuration = style->GetInt("crazyclickpathduration", 0);
        crazyClickCountToActivate = style->GetInt("crazyclickcounttoactivate", 0);
        crazyClickTimeToRemoveClick = style->GetInt("crazyclicktimetoremoveclick", 0);
        crazyClickPath = style->GetString("crazyclickpath", "");
    }
    if (auto list = Sub(*instructions, "animations")) {
        ForEachTableEntry(*list, [&](TLuaTable& entry) {
            // An animation's index is its position in the list and must fit a uint8_t. The test
            // lets 256 in, with indices 0 to 255; at a size of 256 a further entry is reported and
            // skipped. FindAnimationByIndex relies on index and position being the same.
            if (animations.size() > 255) {
                ReportError("Too many animations in the location.", "gameplay", 0, false);
                return;
            }
            animations.push_back(std::make_shared<GameplayAnimation>(entry, uint8_t(animations.size())));
        });
    }
    if (std::unique_ptr<TLuaTable> audio{style->GetTable("audio")}) ReadAudio(*audio);
    if (auto list = Sub(*instructions, "sounds")) {
        const double groupId = style->GetNumber("groupid", 0);
        ForEachTableEntry(*list, [&](TLuaTable& entry) {
            // A group id other than 0 in the style is written into the entry before the sound
            // reads it, replacing the entry's own; 0 leaves the entry as it is.
            if (int32_t(groupId) != 0) entry.SetNumber("groupid", double(int32_t(groupId)));
            locationSounds.push_back(std::make_shared<GameplaySound>(entry));
        });
    }
    // Copies a Lua table of texts into a map. An entry whose key or value is neither string nor
    // number gives a null pointer and is passed over.
    auto copyMap = [](const TLuaTable& table, std::map<str, str>& out) {
        ForEachEntry(table, [&](TLuaObjectWrapper& key, TLuaObjectWrapper& value) {
            lua_State* S = key.GetState();
            // lua_tolstring turns a number into a string in place. It works on pushed copies here,
            // so the table's own keys stay as they are.
            key.Push();
            value.Push();
            size_t kn = 0, vn = 0;
            const char* k = lua_tolstring(S, -2, &kn);
            const char* v = lua_tolstring(S, -1, &vn);
            // The bytes are copied before the pop below, after which Lua may free the strings.
            if (k && v) out[str::FromBytes(k, int(kn))] = str::FromBytes(v, int(vn));
            lua_pop(S, 2);
        });
    };
    if (auto t = Sub(*instructions, "events")) copyMap(*t, events);
    if (auto t = Sub(*instructions, "groupevents")) copyMap(*t, groupEvents);
    if (auto list = Sub(*instructions, "inventory")) {
        std::unique_ptr<TLuaTable> info(style->GetTable("inventoryinfo"));
        // Needed only by a place that has inventory; without an inventory list its lack does not
        // stop the set-up.
        if (!info) return StopInit("Cannot find 'inventoryinfo' in Gameplay!", 483);
        ForEachTableEntry(*list, [&](TLuaTable& entry) {
            // An object for which CreateInventory gives null is left out of the list.
            if (auto inventory = CreateInventory(entry, *info)) inventoryList.push_back(inventory);
        });
    }
    std::unique_ptr<TLuaTable> sceneInfo(style->GetTable("sceneinfo"));
    if (!sceneInfo) return StopInit("Cannot find 'sceneinfo' table for Gameplay!", 501);
    std::unique_ptr<TLuaTable> playlists(style->GetTable("playlist"));
    if (!playlists) return StopInit("Cannot find 'playlist' table for Gameplay!", 506);
    // Two digits at least: location number 3 looks for "location03" and 12 for "location12".
    const str locationKey = str::Format("location%02d", style->GetInt("locationnumber", 0));
    auto locationPlaylist = Sub(*playlists, locationKey.CStr());
    if (!locationPlaylist) return StopInit("Cannot find playlist for current location!", 512);
    std::unique_ptr<TLuaTable> entityInfo(style->GetTable("entityinfo"));
    if (!entityInfo) return StopInit("Cannot find 'entityinfo' table for Gameplay!", 517);
    factory = CreateFactory();
    auto minigames = Sub(*instructions, "minigames");
    // Kept by scene name after the set-up, and compared with the scenes in CheckPlaceContent.
    if (minigames) copyMap(*minigames, minigameKinds);
    auto sceneTables = Sub(*instructions, "scenes");
    if (!sceneTables) return StopInit("Cannot find 'scenes' for current location!", 525);
    if (!factory) return StopInit("Cannot find GameplayFactory in Gameplay!", 0);
    // The scenes' pictures, their animations' included, wait until their
    // scene is loaded to be shown, or until the location plays: the first
    // scene is not held up by them.
    struct HoldScenePictures {
        // Holds the pictures for as long as the object lives, so the release in the destructor
        // cannot be forgotten on the way out of the block.
        ScenePreloader& preloader;
        explicit HoldScenePictures(ScenePreloader& p) : preloader(p) { preloader.HoldPictures(true); }
        ~HoldScenePictures() { preloader.HoldPictures(false); }
    };
    // Builds one scene from one entry of the scenes table. Entries whose key gives no text or
    // whose value is no table are passed over, and so is a scene for which CreateScene returns
    // null.
    const auto buildScene = [&](TLuaObjectWrapper& key, TLuaObjectWrapper& value) {
        lua_State* S = key.GetState();
        key.Push();
        value.Push();
        const char* k = lua_tostring(S, -2);
        const bool isTable = lua_istable(S, -1);
        // The key's text is copied before the pop; after it k is only tested for null and no
        // longer read.
        const str name = k ? str(k) : str();
        lua_pop(S, 2);
        if (!k || !isTable) return;
        // Pushed a second time because the TLuaTable below takes the value off the stack.
        value.Push();
        TLuaTable entry(S);
        // Empty for an ordinary scene; otherwise the kind the minigames table gives under the
        // scene's name.
        const str minigame = minigames ? minigames->GetString(name.CStr(), "") : str();
        auto scene = CreateScene(name, entry, *factory, *entityInfo, locationPlaylist.get(), sceneInfo.get(),
                                 minigame);
        if (!scene) return;
        scene->SetRepeatedLines(&repeatedLines);
        // Run while placeSource still exists, so the lines can name where an item or area is
        // written.
        CheckItemPlaces(*scene);
        CheckAreaPlaces(*scene);
        scenes.push_back(scene);
        // The scene keeps the id under which its playlist was added; without a playlist controller
        // none is set.
        if (playlist) scene->SetPlaylistId(playlist->AddPlaylist(scene->GetPlaylist()));
    };
    {
        // The block ends the hold as soon as the last scene is built, before the rest of the
        // set-up goes on.
        HoldScenePictures hold(preloader);
        ForEachEntry(*sceneTables, buildScene);
    }
    if (auto list = Sub(*instructions, "journalentries")) {
        ForEachTableEntry(*list, [&](TLuaTable& entry) {
            journalEntries.push_back(
                {entry.GetString("area", ""), entry.GetString("item", ""), entry.GetString("string", "")});
        });
    }
    std::unique_ptr<TLuaTable> animatedCursorInfo(style->GetTable("animatedcursorinfo"));
    if (!animatedCursorInfo) return StopInit("Cannot find 'animatedcursorinfo' in Gameplay!", 561);
    // Goes over the areas of all scenes, not just the active one, so a portal's cursor is there
    // before the player first reaches it.
    for (const auto& scene : scenes)
        for (GameplayArea* area : scene->GetAreas())
            if (!area->GetPortalCursor().IsEmpty())
                portalCursors->AddPortal(*animatedCursorInfo, area->GetPortalCursor());
    SetPendingEvent(instructions->GetString("initial_event", ""), "initial_event");
    restoreEvent = instructions->GetString("restore_event", "");
    const str activeName = instructions->GetString("active_scene", "");
    GameplayScene* active = FindScene(activeName);
    if (!active && !scenes.empty()) {
        // Never start without a scene: the first one stands in.
        ReportError(str::Format("Cannot find active scene '%s'.", activeName.CStr()), "gameplay", 0, false);
        active = scenes.front().get();
    }
    SetCurrentScene(active);
    stateWord = kStart;
    // Added late, so a set-up that stopped earlier never listens to the mouse; the destructor
    // removes it.
    if (TWindowManager* manager = TWindowManager::Instance()) manager->AddMouseListener(this);
    const str missedImage = style->GetString("missedclickimage", "");
    if (!missedImage.IsEmpty()) {
        missedClickImage = std::make_shared<TSprite>(0);
        missedClickImage->SetTexture(TTexture::Get(missedImage));
    }
    missedDelayIn = style->GetInt("delayin", 0);
    missedFadeInTime = style->GetInt("fadeintime", 0);
    missedDelayOut = style->GetInt("delayout", 0);
    missedFadeOutTime = style->GetInt("fadeouttime", 0);
    missedFadeInAlpha = float(style->GetNumber("fadeinalpha", 0));
    missedFadeOutAlpha = float(style->GetNumber("fadeoutalpha", 0));
    CheckEventNames();
    {
        // While this lives, mistakes are collected instead of said, so the same mistake made by
        // one source line for many tables can be joined into a single line. It covers the three
        // checks here and lets go at the end of the block.
        const HeldPlaceMistakes held(*this);
        CheckPlaceContent();
        CheckPlaceNames();
        CheckEventCalls();
    }
    // The keys the place's source gives twice, and the globals its events'
    // code reads that nothing sets, or only the first event (the initial
    // event, pending still).
    for (const str& line : TakePlaceScriptLines(locationScript->GetState(), events, locationFile,
                                                pendingEvent, restoreEvent, &eventsReadingNil))
        if (placeMistakesSaid.insert(line).second) WriteLog(line);
    // What is said of the events later names where they are written; the
    // tables the source was matched to may go from now on.
    for (const auto& [name, text] : events) eventSpots[name] = EventSpot(name);
    placeSource.reset();
    // Set last, so it is true only for a window that got past each return above.
    initialised = true;
}

// --- the description's checks ----------------------------------------------------

bool Gameplay::SayPlaceMistake(const str& what, const str& key, const PlaceSpot& spot) {
    // The key is recorded whether the line is said now or held, so the mistake counts as known
    // from here on.
    if (key.IsNotEmpty()) placeMistakeKeys.insert(key);
    const str line = str::Format("%s: %s", Where(spot).CStr(), what.CStr());
    if (holdingMistakes == 0) {
        // A script that makes its tables in a loop can give mistakes without
        // end: of them the first RepeatedLines::kMostSaid are said.
        return repeatedLines.Say("mistakes in the place's tables", line);
    }
    // A line can be joined with others when its source line is known and its text begins with the
    // table's name, as in "scene 'a', item 'x' names ...". A text that begins otherwise is held by
    // itself with a count of 0.
    const int length = spot.where.ByteLength();
    const bool ofTable = spot.line > 0 && length > 0 && what.ByteLength() > length &&
                         std::strncmp(what.CStr(), spot.where.CStr(), size_t(length)) == 0;
    if (!ofTable) {
        heldMistakes.push_back({line, {}, 0});
    } else {
        // Said of another table from the same line already: one line more.
        const std::string same = str::Format("%s:%d:", spot.file.CStr(), spot.line).CStr() +
                                 std::string(what.CStr() + length, size_t(what.ByteLength() - length));
        // emplace is given the index the new entry is about to have. If the key is there already,
        // it keeps the older index and nothing is pushed, so at->second is right in both cases.
        const auto [at, added] = heldGroups.emplace(same, heldMistakes.size());
        if (added) heldMistakes.push_back({line, {}, 0});
        HeldMistake& held = heldMistakes[at->second];
        if (std::find(held.tables.begin(), held.tables.end(), spot.where) == held.tables.end()) {
            // The names kept are limited to kMostTablesNamed, while the count goes on;
            // SayHeldMistakes gives the difference as "and N more".
            if (held.tables.size() < kMostTablesNamed) held.tables.push_back(spot.where);
            ++held.count;
        }
    }
    // Past what the log takes, held lines are said as they come.
    if (heldMistakes.size() > RepeatedLines::kMostSaid) SayHeldMistakes();
    // A held line counts as said, so a caller that acts on the answer does so before the line
    // reaches the log.
    return true;
}

// Says the held lines in the order they came and starts empty again. It runs when the last holder
// goes, and earlier when too many lines are held.
void Gameplay::SayHeldMistakes() {
    std::vector<HeldMistake> held;
    // The list and the index map into it are emptied together, since the map's positions would
    // mean nothing for a new list.
    held.swap(heldMistakes);
    heldGroups.clear();
    for (const HeldMistake& h : held) {
        str line = h.line;
        // A count of 0 (not joinable) or 1 (one table) leaves the line as it was first written.
        if (h.count > 1) {
            str named;
            for (const str& table : h.tables) named += (named.IsEmpty() ? "" : "; ") + table;
            // With 7 tables counted and 3 names kept, the list ends in "; and 4 more".
            if (h.count > h.tables.size())
                named += str::Format("; and %u more", unsigned(h.count - h.tables.size()));
            line += str::Format(" (said once for the %u tables this line writes: %s)", unsigned(h.count),
                                named.CStr());
        }
        repeatedLines.Say("mistakes in the place's tables", line);
    }
}

// Holders may nest, so they are counted instead of switched on and off.
Gameplay::HeldPlaceMistakes::HeldPlaceMistakes(Gameplay& g) : gameplay(g) {
    ++gameplay.holdingMistakes;
}

Gameplay::HeldPlaceMistakes::~HeldPlaceMistakes() {
    // Only the outermost holder lets the lines out; an inner one just counts down.
    if (--gameplay.holdingMistakes == 0) gameplay.SayHeldMistakes();
}

// Finds where a key of the named table is written. nth counts tables of the same name from 0, so 1
// means the second. Once placeSource is gone the answer is an empty spot, and Where then falls
// back on the location file.
PlaceSpot Gameplay::SpotOf(const str& where, const str& key, size_t nth) const {
    if (!placeSource) return {};
    PlaceSpot spot = placeSource->Find(placeSource->Named(where, nth), key);
    // The name is put into the spot because SayPlaceMistake compares it with the start of the text
    // to join lines.
    spot.where = where;
    return spot;
}

// The same for an entry given by its index instead of its key.
PlaceSpot Gameplay::SpotOf(const str& where, int index) const {
    if (!placeSource) return {};
    PlaceSpot spot = placeSource->Find(placeSource->Named(where), index);
    spot.where = where;
    return spot;
}

void Gameplay::SayKeysGivenTwiceIn(const str& file) {
    // Shares placeMistakesSaid with the end of PostChildrenInit, so a line found by both is
    // written once.
    for (const str& line : KeysGivenTwiceIn(file))
        if (placeMistakesSaid.insert(line).second) WriteLog(line);
}

// Gives "file:line" when the line is known, and otherwise just the location file.
str Gameplay::Where(const PlaceSpot& spot) const {
    return spot.line > 0 ? str::Format("%s:%d", spot.file.CStr(), spot.line) : locationFile;
}

PlaceSpot Gameplay::EventSpot(const str& event) const {
    // The remembered spots come first because they still answer after placeSource has been
    // dropped.
    const auto found = eventSpots.find(event);
    if (found != eventSpots.end()) return found->second;
    return SpotOf("gameplayinstructions.events", event);
}

// Reports items whose click area lies wholly outside the window. It tries the cheap test first and
// reads a picture's description from disk only for an item placed outside whose texture gives no
// frame.
void Gameplay::CheckItemPlaces(const GameplayScene& scene) {
    const TRect picture(0, 0, GetWidth(), GetHeight());
    // A window without a size gives nothing to compare with, and each item would seem to lie
    // outside.
    if (picture.right <= 0 || picture.bottom <= 0) return;
    for (GameplayItem* item : scene.GetItems()) {
        // An item placed in the picture is clicked round its place.
        const TRect place = item->GetHitBox(TRect(0, 0, 1, 1));
        if (picture.Contains(place.left, place.top)) continue;
        // Placed outside, its hit frame may still reach in: its description
        // says, read alone (its picture is not wanted before it shows).
        TRect frame;
        if (const std::shared_ptr<TAnimatedTexture> texture = item->GetAnimatedTexture())
            frame = texture->GetFrameRect(2);
        str file = StripAssetOptions(item->GetImage());
        // Still empty means there is no texture yet or its frame has no width. The name gets
        // ".xml" unless it contains it already, in any case of letters.
        if (frame.right <= frame.left && file.IsNotEmpty()) {
            if (file.Find(".xml", str::Flags::kIgnoreCase) < 0) file = file + ".xml";
            TAnimSequence description(item->GetImage());
            if (FileExists(file) && description.ReadXml(file, false)) frame = description.GetFrameRect(2);
        }
        const TRect box = item->GetHitBox(frame);
        // Boxes that merely touch the edge do not overlap: in a window 1024 wide, a box from 1024
        // to 1060 fails box.left < picture.right and is reported.
        if (box.right > picture.left && box.left < picture.right && box.bottom > picture.top &&
            box.top < picture.bottom)
            continue;
        SayPlaceMistake(
            str::Format("scene '%s', item '%s' takes its clicks in %d x %d at (%d, %d), wholly "
                        "outside the scene's %d x %d; it can never be clicked, so it is never found",
                        scene.GetName().CStr(), item->GetName().CStr(), box.right - box.left,
                        box.bottom - box.top, box.left, box.top, picture.right, picture.bottom),
            str(),
            SpotOf(str::Format("scene '%s', item '%s'", scene.GetName().CStr(), item->GetName().CStr()),
                   "x"));
    }
}

bool Gameplay::SayLackingParts(const str& where, const GameplayItem& item,
                               const GameplayInventory& inventory) {
    // Tells whether the item brings a part the inventory object lacks, and says so for each such
    // part.
    bool lacking = false;
    for (int32_t part : item.GetInventoryParts()) {
        if (!inventory.LacksPart(part)) continue;
        // Set before the test for lines already said, so the answer stays true on later calls that
        // write nothing.
        lacking = true;
        // Said as the place was built, or the first time the item is found.
        const str said = str::Format("part:%s:%d", item.GetName().CStr(), int(part));
        if (WasSaidWhenBuilt(said)) continue;
        // The number comes from the stated part count when that is above 0, and otherwise from the
        // parts found in the picture; the text tells the maker of the place which of the two was
        // used.
        const bool stated = inventory.GetPartCount() > 0;
        const int count = stated ? int(inventory.GetPartCount()) : int(inventory.GetPartsFound().size());
        const str has = stated ? str::Format("which has %d part%s (partcount)", count, count == 1 ? "" : "s")
                               : str::Format("which has %d part%s by its picture %s (no partcount)", count,
                                             count == 1 ? "" : "s", inventory.GetImage().CStr());
        SayPlaceMistake(
            str::Format("%s, item '%s' brings part %d (inventoryparts) of the inventory object "
                        "'%s', %s; the item stays where it is and cannot be taken",
                        where.CStr(), item.GetName().CStr(), int(part), inventory.GetName().CStr(),
                        has.CStr()),
            said,
            SpotOf(str::Format("%s, item '%s'", where.CStr(), item.GetName().CStr()), "inventoryparts"));
    }
    return lacking;
}

// Gives pairs of an event's name and a literal that its code passes to the function at the given
// argument position. A name used in several calls comes up once for each literal found, so callers
// deal with repeats themselves.
std::vector<std::pair<str, str>> Gameplay::LiteralsInEvents(const char* function, int index) const {
    std::vector<std::pair<str, str>> out;
    for (const auto& [event, text] : events)
        for (const std::string& name : LiteralArguments(text.CStr(), function, index))
            out.emplace_back(event, str(name.c_str()));
    return out;
}

// Compares the finished parts with one another: names given twice, names that lead nowhere,
// missing pictures, and lines without text or portrait. It changes little itself: an area without
// its mask is marked, and a missing highlight is noted as reported.
void Gameplay::CheckPlaceContent() {
    std::map<str, size_t> inventoryNames;
    for (const auto& inventory : inventoryList)
        if (inventoryNames[inventory->GetName()]++ > 0)
            SayPlaceMistake(
                str::Format("gameplayinstructions.inventory has two objects named '%s'; the place's "
                            "functions and items act on the first, and the second never comes to "
                            "the strip",
                            inventory->GetName().CStr()),
                str(),
                SpotOf(str::Format("inventory '%s'", inventory->GetName().CStr()), "name",
                       inventoryNames[inventory->GetName()] - 1));
    // Remembers for each area name the first scene that has it, across the whole place.
    std::map<str, GameplayScene*> areaScenes;
    for (const auto& scene : scenes) {
        const str s = str::Format("scene '%s'", scene->GetName().CStr());
        for (GameplayItem* item : scene->GetItems()) {
            const str& inventory = item->GetInventory();
            // An item that belongs to no inventory object has nothing to check.
            if (inventory.IsEmpty()) continue;
            const str i = str::Format("%s, item '%s'", s.CStr(), item->GetName().CStr());
            if (const GameplayInventory* object = FindInventory(inventory)) {
                SayLackingParts(s, *item, *object);
                continue;
            }
            SayPlaceMistake(
                str::Format("%s names the inventory object '%s', which is not among "
                            "gameplayinstructions.inventory; the item never shows and cannot be found",
                            i.CStr(), inventory.CStr()),
                str(), SpotOf(i, "inventory"));
        }
        std::map<str, size_t> areasHere;
        for (GameplayArea* area : scene->GetAreas()) {
            const str a = str::Format("%s, area '%s'", s.CStr(), area->GetName().CStr());
            // The line names the area seen second: where its name is written.
            const PlaceSpot second = SpotOf(a, "name", areasHere[area->GetName()]++);
            // emplace leaves an existing entry alone, so first->second stays the scene that had
            // the name first.
            const auto [first, added] = areaScenes.emplace(area->GetName(), scene.get());
            if (added) continue;
            if (first->second == scene.get()) {
                SayPlaceMistake(
                    str::Format("%s has two areas named '%s'; the place's functions act on one of "
                                "them",
                                s.CStr(), area->GetName().CStr()),
                    str(), second);
                continue;
            }
            // What the location's functions find by that name.
            str found;
            // Asked for instead of assumed, so the line names the scene FindArea really answers
            // with.
            FindArea(area->GetName(), found);
            SayPlaceMistake(
                str::Format("two areas are named '%s', in scene '%s' and in %s; the place's "
                            "functions act on the one in scene '%s'",
                            area->GetName().CStr(), first->second->GetName().CStr(), s.CStr(), found.CStr()),
                str(), second);
        }
        std::map<str, size_t> layerNames;
        for (GameplayLayer* layer : scene->GetLayers())
            if (layerNames[layer->GetName()]++ > 0)
                SayPlaceMistake(str::Format("%s has two layers named '%s'; the place's functions act on the "
                                            "first, and the second is never shown",
                                            s.CStr(), layer->GetName().CStr()),
                                str(),
                                SpotOf(str::Format("%s, layer '%s'", s.CStr(), layer->GetName().CStr()),
                                       "name", layerNames[layer->GetName()] - 1));
        for (GameplayArea* area : scene->GetAreas()) {
            const str mask = area->GetMaskPicture();
            // A mask counts as present when its file can be resolved or a texture of that name
            // exists already, so pictures made at run time are not reported.
            if (mask.IsEmpty() || !ResolveImageFile(mask, true).IsEmpty() || TTexture::Find(mask)) continue;
            area->SetMaskMissing();
            const str a = str::Format("%s, area '%s'", s.CStr(), area->GetName().CStr());
            SayPlaceMistake(
                str::Format("%s: its mask %s is missing; the area takes no clicks", a.CStr(), mask.CStr()),
                str(), SpotOf(a, "image"));
        }
        for (GameplayArea* area : scene->GetAreas()) {
            const str hilite = area->GetHilitePicture();
            if (hilite.IsEmpty() || !ResolveImageFile(hilite, true).IsEmpty() || TTexture::Find(hilite))
                continue;
            const str a = str::Format("%s, area '%s'", s.CStr(), area->GetName().CStr());
            if (SayPlaceMistake(str::Format("%s: its highlight %s is missing; it does not glow under "
                                            "the pointer",
                                            a.CStr(), hilite.CStr()),
                                str(), SpotOf(a, "image")))
                MarkAssetReported(hilite);
        }
    }
    for (const char* call : {"ShowScene", "ShowSceneZoom"})
        for (const auto& [event, name] : LiteralsInEvents(call, 0))
            if (!FindScene(name) && !WasSaidWhenBuilt("scene:" + name))
                SayPlaceMistake(str::Format("events.%s, %s names the scene '%s', which is not among "
                                            "gameplayinstructions.scenes; no scene is shown for it",
                                            event.CStr(), call, name.CStr()),
                                "scene:" + name, EventSpot(event));
    // The other direction of the minigames table: a kind given for a scene that was not built.
    for (const auto& [scene, kind] : minigameKinds)
        if (!FindScene(scene))
            SayPlaceMistake(
                str::Format("minigames.%s names the scene '%s', which is not among "
                            "gameplayinstructions.scenes; no scene is a puzzle of kind '%s' for it",
                            scene.CStr(), scene.CStr(), kind.CStr()),
                str(), SpotOf("gameplayinstructions.minigames", scene));
    CheckInfoBoxCalls();
    if (std::shared_ptr<ConversationController> controller = GetConversationController()) {
        // One line for each speaker. The insert is reached only for a line that lacks a portrait,
        // so a speaker whose earlier lines were complete is still reported at the first one that
        // is not.
        std::set<str> speakers;
        for (const auto& conversation : controller->GetConversations())
            for (size_t i = 0; i < conversation->GetLineCount(); ++i) {
                const std::shared_ptr<ConversationDialog> line = conversation->GetDialog(i);
                const str where =
                    str::Format("conversation '%s', conversations.%s", conversation->GetName().CStr(),
                                conversation->GetLineKey(i).CStr());
                const str table = "conversations." + conversation->GetLineKey(i);
                if (line->textKey.IsEmpty())
                    SayPlaceMistake(where + " has no text; the line shows none", str(),
                                    SpotOf(table, "text"));
                if (!line->missingPortraits.IsEmpty() && speakers.insert(line->speaker).second)
                    SayPlaceMistake(
                        str::Format("%s names the speaker '%s', who has no portrait %s; the line "
                                    "shows none",
                                    where.CStr(), line->speaker.CStr(), line->missingPortraits.CStr()),
                        str(), SpotOf(table, "charactertospeak"));
            }
    }
}

// Checks the two names events pass to ShowInfoConversation, and recognises the case where they
// were given in the wrong order.
void Gameplay::CheckInfoBoxCalls() {
    const std::shared_ptr<ConversationController> controller = GetConversationController();
    // The name is argument 0 or 1 and the area is the other one: 1 - 0 = 1 and 1 - 1 = 0.
    const int nameAt = InfoBoxNameArgument(), areaAt = 1 - nameAt;
    const auto isArea = [&](const std::string& n) {
        str scene;
        return FindArea(str(n.c_str()), scene) != nullptr;
    };
    const auto isConversation = [&](const std::string& n) {
        // Without a controller no name counts as a conversation.
        return controller && controller->FindConversation(str(n.c_str())) != nullptr;
    };
    for (const auto& [event, text] : events)
        for (const ScriptTextCall& call : CallsIn(text.CStr(), "ShowInfoConversation")) {
            // Only calls with both arguments written as literals can be judged from the text;
            // computed ones are left alone.
            if (call.literal.size() < 2 || !call.literal[0] || !call.literal[1]) continue;
            const std::string& name = call.arguments[size_t(nameAt)];
            const std::string& area = call.arguments[size_t(areaAt)];
            if (isConversation(name) && isArea(area)) continue;
            // Reached only when the written order does not fit. With the name expected first,
            // ('door', 'talk'), where door is an area and talk a conversation, is said to give the
            // area first.
            if (isConversation(area) && isArea(name)) {
                SayPlaceMistake(
                    str::Format("events.%s, ShowInfoConversation('%s', '%s') gives the %s first; it takes "
                                "(%s), so no info box opens",
                                event.CStr(), call.arguments[0].c_str(), call.arguments[1].c_str(),
                                nameAt == 0 ? "area" : "conversation",
                                nameAt == 0 ? "conversation, area" : "area, conversation"),
                    str(("infobox:" + area).c_str()), EventSpot(event));
                // Skips the two checks below, which could otherwise report both names of a swapped
                // call as unknown.
                continue;
            }
            if (!isConversation(name))
                SayPlaceMistake(
                    str::Format("events.%s, ShowInfoConversation names the conversation '%s', "
                                "which %s; no info box opens for it",
                                event.CStr(), name.c_str(),
                                controller ? WhyNoConversation(*controller, str(name.c_str())).CStr()
                                           : "is not among gameplayinstructions.conversations"),
                    str(("conversation:" + name).c_str()), EventSpot(event));
            // No else here: a call with both names wrong gets a line for each.
            if (!isArea(area))
                SayPlaceMistake(str::Format("events.%s, ShowInfoConversation names the area '%s', which "
                                            "is no area of the place; no info box opens for it",
                                            event.CStr(), area.c_str()),
                                str(("infobox:" + area).c_str()), EventSpot(event));
        }
}

// --- creators ------------------------------------------------------------------

std::shared_ptr<GameplayInventory> Gameplay::CreateInventory(const TLuaTable& table, const TLuaTable&) {
    // The second table, the style's inventoryinfo, is not used by this creator.
    return std::make_shared<GameplayInventory>(table);
}

std::shared_ptr<GameplayScene> Gameplay::CreateScene(const str& name, const TLuaTable& table,
                                                     GameplayFactory& sceneFactory,
                                                     const TLuaTable& entityInfo,
                                                     const TLuaTable* playlistTable,
                                                     const TLuaTable* sceneInfo, const str&) {
    // The last argument, the minigame's kind, is not used here: each scene is an ordinary
    // GameplayScene.
    return std::make_shared<GameplayScene>(name, sceneFactory, table, entityInfo, playlistTable, sceneInfo);
}

std::shared_ptr<GameplayTutorialController> Gameplay::CreateTutorialController() {
    return std::make_shared<GameplayTutorialController>();
}

std::shared_ptr<ConversationController> Gameplay::CreateConversationController(
    const TLuaTable& windowTable, const TLuaTable& conversationTable, const TLuaTable& characterInfo,
    const GameplayCallback* closed) {
    // The controller reads its box position from the window table while it is built.
    const TWindowStyle windowStyle(const_cast<TLuaTable*>(&windowTable));
    return std::make_shared<ConversationController>(&windowStyle, conversationTable, &characterInfo,
                                                    closed ? *closed : GameplayCallback());
}

std::shared_ptr<ConversationController> Gameplay::GetConversationController() const {
    // Null before PostChildrenInit has found the HUD, so callers test the result.
    return hud ? hud->GetConversationController() : nullptr;
}

// --- look-ups --------------------------------------------------------------------

GameplayInventory* Gameplay::FindInventory(const str& name) const {
    // The first of several objects with one name wins, which is what CheckPlaceContent tells the
    // maker of the place. The pointer stays owned by the list.
    for (const auto& i : inventoryList)
        if (i->GetName() == name) return i.get();
    return nullptr;
}

GameplayScene* Gameplay::FindScene(const str& name) const {
    for (const auto& s : scenes)
        if (s->GetName() == name) return s.get();
    return nullptr;
}

GameplayArea* Gameplay::FindArea(const str& name, str& sceneName) const {
    // Searches the scenes in the order they were built. sceneName is written only on a hit and
    // otherwise keeps the caller's value.
    for (const auto& s : scenes)
        if (GameplayArea* a = s->FindArea(name)) {
            sceneName = s->GetName();
            return a;
        }
    return nullptr;
}

GameplayAnimation* Gameplay::FindAnimation(const str& name) const {
    for (const auto& a : animations)
        if (a->GetName() == name) return a.get();
    return nullptr;
}

GameplayAnimation* Gameplay::FindAnimationByIndex(uint8_t index) const {
    // An index past the end gives null; a valid one is the number the animation got when it was
    // built.
    return index < animations.size() ? animations[index].get() : nullptr;
}

GameplaySound* Gameplay::FindLocationSound(const str& name) const {
    for (const auto& s : locationSounds)
        if (s->GetName() == name) return s.get();
    return nullptr;
}

TVec2 Gameplay::Pointer() const {
    if (Settings* settings = Settings::Instance())
        return TVec2(float(settings->mouseX), float(settings->mouseY));
    return TVec2(0, 0);
}

// Over an inventory object the anchor is the middle of its picture, so the tooltip does not wander
// with the pointer: a picture from (100, 700) to (160, 750) gives (130, 725). Elsewhere it is the
// pointer itself.
TVec2 Gameplay::GetTooltipAnchor() const {
    const TVec2 p = Pointer();
    if (hud)
        if (GameplayInventory* inv = hud->GetInventoryAt(p)) {
            TRect r;
            inv->GetImageSprite().GetBoundingRect(r, TDrawSpec(), -1);
            return TVec2(float(r.left + r.right) / 2.0f, float(r.top + r.bottom) / 2.0f);
        }
    return p;
}

// --- hooks whose behaviour the game's window completes -------------------------------

void Gameplay::HideTooltips(bool now) {
    if (hintTooltip) hintTooltip->Hide(now);
    if (inventoryTooltip) inventoryTooltip->Hide(now);
    if (basicTooltip) basicTooltip->Hide(now);
}

void Gameplay::OnHudArranged() {
    // Comes before the test for kConversation below because it may change stateWord. While a hint
    // shows, the state is left as it is.
    if (stateWord != kHintShown) ReturnToWhatShows();
    hudBusy = false;
    // A conversation keeps the HUD as it is, though the strip has stopped moving.
    if (hud && stateWord != kConversation) hud->SetEnabled(true);
    SaveState(false);
}

void Gameplay::OnExit() {
    // Refreshed while each scene still exists; what is erased below could no longer be asked.
    RefreshSavedState();
    // Frees the scenes but the current one, which still shows while the window goes away.
    scenes.erase(
        std::remove_if(scenes.begin(), scenes.end(),
                       [&](const std::shared_ptr<GameplayScene>& s) { return s.get() != currentScene; }),
        scenes.end());
    // Keeps the destructor from saving a place whose scenes are gone by then.
    stateSaveable = false;
}

bool Gameplay::RecreateTextures() {
    // During a scene transition just the transition's picture is captured again, and the rest is
    // not visited.
    if (stateWord == kTransition) {
        CaptureTransitionImage();
        return true;
    }
    // Stops at the first failure and passes it on, so the steps after it have not been tried when
    // false comes back.
    for (const auto& inventory : inventoryList)
        if (!inventory->CreateTextures()) return false;
    if (currentScene && !currentScene->RecreateMasks()) return false;
    return inventoryTooltip ? inventoryTooltip->CreateTextures() : true;
}

void Gameplay::OnOpened() {
    GameWindow::OnOpened();
    // The strip in place at once, without scrolling.
    if (hud) hud->Scroll(false, 0, nullptr);
}

}  // namespace zvlib
