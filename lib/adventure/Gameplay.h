#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TVec.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TTexture.h"
#include "core/render/TVertexSet.h"
#include "core/script/windows/TWindowRef.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayCallback.h"
#include "lib/adventure/PlaceSource.h"
#include "lib/frame/KeptPress.h"
#include "lib/frame/RepeatedLines.h"
#include "lib/adventure/ScenePreloader.h"
#include "lib/widgets/GameWindow.h"

struct lua_State;

namespace VO50 {
class TGameState;
class TLuaTable;
class TScript;
class TSprite;
}  // namespace VO50

namespace zvlib {

using VO50::TDrawSpec;
using VO50::TVec2;

class CursorOverlay;
class CursorOverlayController;
class GameplayAnimation;
class GameplayArea;
class GameplayAreaTooltip;
class GameplayEntity;
class GameplayFactory;
class GameplayHud;
class GameplayInventory;
class GameplayItem;
class GameplayLayer;
class GameplayParticle;
class GameplayScene;
class GameplaySound;
class GameplayToolTip;
class GameplayTutorialController;
class KTButton;
class ModelPortalController;
class PlaylistController;
class SoundEffect;
class TM_Transform2D;
class ToolTip;
struct NamingCall;
struct PlaceTables;

// The window in which one location is played. It reads the location from
// its window table and the main script's "gameplayinstructions", owns the
// scenes, inventory, sounds and animations, runs the location's events in
// a Lua state of its own, and moves through its states once a frame:
// start (7), scene transition (2: fade-out, 8: loading, 9: fade-in), play
// (0), conversation (1), waiting for animated changes (6), hints (4, 5);
// 3, 10 and 11 are the game's. The game's play window derives from it.
//
// Five functions are globals of the main script, bound to the most recent
// play window; an older window destroyed late leaves them alone. Main
// thread only.
class Gameplay : public GameWindow {
public:
    enum StateWord : int {
        kPlay = 0,
        kConversation = 1,
        kTransition = 2,
        kHintShown = 4,
        kHintSelect = 5,
        kWaiting = 6,
        kStart = 7,
        kLoading = 8,
        kFadingIn = 9,
    };
    enum CursorKind : int {
        kCursorDefault = 0,
        kCursorPortal = 1,
        kCursorPickup = 2,
        kCursorHint = 5,
        kCursorLoading = 7,
        kCursorPointer = 8,
        kCursorDefaultBusy = 9,
        // A scene's own pointer, shown by its name.
        kCursorNamed = -1,
    };
    // A missed-click mark: a picture that fades in and out at the pointer.
    struct MissedClick {
        MissedClick();
        ~MissedClick();
        TVec2 position;
        TDrawSpec spec;  // what the transform animates
        std::unique_ptr<TM_Transform2D> transform;
    };

    Gameplay();
    ~Gameplay() override;

    // Shows the loading cursor through the system's pointer: building the
    // location and starting it draw no frame (EndBlockingLoad).
    void Init(VO50::TWindowStyle* style) override;
    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    void PostDraw() override;
    bool OnMessage(VO50::TMessage* message) override;
    bool Update() override;
    bool OnMouseDown(const VO50::TPoint& point) override;
    // The wheel scrolls the open conversation log.
    bool OnMouseButton(const VO50::TPoint& point, int code) override;
    bool OnMouseUp(const VO50::TPoint& point) override;
    bool OnKeyDown(unsigned char key, int modifiers) override;
    // Enter or Space for an info box that waits (the game's key handling
    // asks first too); true when taken.
    bool OnInfoBoxKey(unsigned char key);
    // Whether the point (in this window) lies on the current scene's skip
    // button while it is shown: such a press is the button's, taken or not.
    bool IsOnSkipButton(const VO50::TPoint& point) const;
    // Whether the point lies on the panel of an info box on its way out,
    // while the panel is still drawn.
    bool IsOnGoingBox(const VO50::TPoint& point) const;
    void OnCovered() override { Pause(); }
    void OnUncovered() override { Resume(); }
    void OnExit() override;
    bool RecreateTextures() override;
    void OnOpened() override;

    virtual void DrawOverlay() {}
    virtual void HideTooltips(bool now);
    virtual bool CanShowConversation() { return true; }
    virtual void ShowConversation(str name);
    virtual void BeginHint();
    virtual void HintInventory(GameplayInventory* inventory, bool argument);
    virtual void EndHint();
    virtual bool HasHintableInventory();
    virtual bool IsInventoryHintable(GameplayInventory* inventory);
    // True when the game restored a saved state of the location.
    virtual bool RestoreLocationState() = 0;
    // A saved location was just restored, before its first scene shows:
    // runs gameplayinstructions "restore_event", which announces again what
    // the saved state does not keep.
    virtual void OnLocationRestored();
    virtual void RefreshSavedState();
    virtual void SaveState(bool playTimeOnly);
    // No step under way: nothing waited for, no event waiting to run, no
    // scene change between its scenes, no hint being given and no end due
    // that is not yet told. A full save taken otherwise would keep half a
    // step (a key gone, its door not yet done, the group's event not yet
    // run), so the last settled state stands then, and the step is saved
    // once it settles.
    virtual bool IsStateSettled() const;
    virtual void LoadGameState(const uint8_t*, size_t) {}
    virtual void SaveGameState(std::vector<uint8_t>&) {}
    virtual std::shared_ptr<GameplayInventory> CreateInventory(const VO50::TLuaTable& table,
                                                               const VO50::TLuaTable& inventoryInfo);
    virtual std::shared_ptr<GameplayScene> CreateScene(const str& name, const VO50::TLuaTable& table,
                                                       GameplayFactory& factory,
                                                       const VO50::TLuaTable& entityInfo,
                                                       const VO50::TLuaTable* playlist,
                                                       const VO50::TLuaTable* sceneInfo, const str& minigame);
    virtual std::shared_ptr<GameplayTutorialController> CreateTutorialController();
    virtual std::shared_ptr<GameplayFactory> CreateFactory() = 0;
    virtual std::shared_ptr<ConversationController> CreateConversationController(
        const VO50::TLuaTable& windowTable, const VO50::TLuaTable& conversations,
        const VO50::TLuaTable& characterInfo, const GameplayCallback* closed);
    virtual void SetCurrentScene(GameplayScene* scene) { currentScene = scene; }
    virtual bool UpdateHudHover(bool handled, const TVec2& point, str& tooltip, str& cursorName,
                                bool& forceTooltip);
    virtual bool IsLocationFinished();
    virtual void FinishLocation();
    virtual void DropHeldInventory(bool immediate);
    virtual void UseInventoryOnArea(GameplayInventory* inventory, GameplayArea* area);
    virtual void ItemFound(GameplayItem* item);
    virtual void EquipInventory(str name);
    virtual void Pause();
    virtual void Resume();
    virtual void HintItem(GameplayItem* item);
    virtual void GetHintTooltip(str& text);
    virtual void UpdateHintSelect(const TVec2& point, str& tooltip);
    // Stops at the largest time the saved stream holds: a wrapped, negative
    // time would make the next restore refuse the whole place.
    virtual void AddPlayTime(int ms) {
        const int64_t sum = int64_t(playTime) + ms;
        playTime = int32_t(sum > INT32_MAX ? INT32_MAX : sum < 0 ? 0 : sum);
    }
    virtual void OnFrame() {}
    virtual void UpdateGameState(const TVec2&, str&) {}
    virtual void OnCheatSkip() {}
    virtual bool IsInputSuspended() { return false; }
    // The screen is on its way into a state that takes presses (an info
    // box going away): a press now is kept and handed on, where it was
    // made, once it has got there.
    virtual bool IsSettling();
    virtual bool ReservedHook() { return false; }
    virtual void UpdateTooltips(GameplayInventory* hovered, bool forceTooltip, const str& tooltip,
                                const TVec2& point, const VO50::TColor& colour);
    virtual void OnItemReachedHud();
    virtual void OnConversationClosed();
    virtual void OnHudArranged();
    virtual void OnCrazyClickEnded();
    virtual void ShowScene(str name);
    virtual void ShowSceneZoom(str name);
    virtual void SetAreaCursor(GameplayArea* area);
    // The state the screen comes back to once what covered it has gone (a
    // scene change, a wait, a hold, a hint): conversation while a box waits
    // for its button, whose press is served there alone; play otherwise.
    virtual int StateOfWhatShows() const;
    // Every way back to play goes through here: the state of what shows
    // now, the HUD off while a box waits.
    void ReturnToWhatShows();

    virtual void ShowInfoConversation(str text, str area);

    // --- events, callback waits, conversations (GameplayEvents.cpp) ---
    // Runs the event's text now (Lua ActivateEvent: the event that is
    // running asks).
    void ActivateEvent(const str& name);
    // The same; askedBy says who asked, for the log line of a name that
    // names no event.
    void RunEvent(const str& name, const str& askedBy);
    void NextEvent(str name);
    // Makes the event pending; askedBy as for RunEvent.
    void SetPendingEvent(const str& name, const str& askedBy);
    // The file the location's description comes from, for log lines
    // ("gameplayinstructions" when the game does not say).
    const str& GetLocationFile() const { return locationFile; }
    // The keys a file the place gives the game as tables besides its script
    // (a puzzle scene's description) gives twice in one table's braces, said
    // as those of the place's script are: each line once, with the file and
    // the line.
    void SayKeysGivenTwiceIn(const str& file);
    // A wait's time when its owner states none: a change of the place's own
    // (a fade, a flight to the strip, a window script's animation).
    static constexpr int64_t kUnstatedWait = -1;
    static constexpr int64_t kUnstatedWaitMs = 30000;
    // The backstop: a wait still open this far past what it waits for can
    // take, in play time and in frames drawn since that time ran out, is
    // ended with one line. Counted both ways, so that a loaded machine,
    // whose frames last seconds and on which a wait that runs its course
    // ends a frame or two after its time, never trips it.
    static constexpr int64_t kWaitMarginMs = 5000;
    static constexpr int32_t kWaitMarginFrames = 30;
    // Begins a wait of the place for what ("the animation 'x' on the layer
    // 'y'", said by the backstop's line), which takes at most mostMs (its
    // durations and delays; kUnstatedWait when not known). Returns the
    // record the owner fires once, when it has ended.
    const GameplayCallback* BeginCallbackWait(const str& what = "a change of the place",
                                              int64_t mostMs = kUnstatedWait);
    // The same for an owner that ends its wait by ReportCallback: the report
    // ends the oldest such wait still open.
    void BeginReportedWait(const str& what, int64_t mostMs = kUnstatedWait);
    // A report with no record: ends the oldest open wait begun by
    // BeginReportedWait (else the oldest open wait); with none open it is
    // one too many, and said.
    void ReportCallback();
    void CheckGroupEvent(const str& group);
    void FirstFireDialog(str dialog, bool interrupt);
    void ShowPendingInfoConversation(bool force);
    // The end of an area's completion (its animation's callback).
    void OnAreaCompleted();
    // The end of ShowCompleteArea's animation.
    void OnShownComplete();
    // Lua CompleteLocation: the next play update finishes the location.
    void CompleteLocation() { locationComplete = true; }
    bool IsLocationComplete() const { return locationComplete; }
    std::shared_ptr<class GoalText> GetGoalText() const { return goalText; }
    // The info box waiting to be shown; every play update shows it once the
    // conversation controller is idle (the game may fill it itself).
    ConversationController::ShowInfoParam& GetPendingInfo() { return pendingInfo; }

protected:
    void InitEventCallbacks();

    // One wait of the place. The records live as long as the window, so a
    // late answer through one never reaches freed memory: one whose wait
    // ended by its answer serves a later wait; one the backstop or the end
    // of the location ended is kept aside, and its late answer is heard and
    // dropped.
    struct WaitRecord {
        enum State { kFree, kOpen, kSetAside };
        enum Ender { kItsRecord, kAReport, kTheScript };
        Gameplay* owner = nullptr;
        GameplayCallback callback;
        State state = kFree;
        Ender ender = kItsRecord;
        uint64_t serial = 0;  // the order waits began in
        str what;
        str event;  // the event whose text began it, if one did
        int64_t mostMs = kUnstatedWait;
        int64_t playedMs = 0;
        int32_t framesPast = 0;  // frames drawn since its time ran out
        // Set aside while its owner's report (ReportCallback, or the
        // script's end) is still to come: that report ends nothing else.
        bool reportOwed = false;
    };
    // The state and the count of a wait begun, with its record.
    WaitRecord& EnterCallbackWait(const str& what, int64_t mostMs, WaitRecord::Ender ender);
    // The record's owner has fired it.
    void OnWaitRecordFired(WaitRecord& record);
    // Ends one open wait; the last to end leaves the waiting state and
    // saves. setAside: ended by the backstop or the location's end.
    void EndWait(WaitRecord& record, bool setAside);
    // The oldest open wait that ender ends, else (anyEnder) the oldest open.
    WaitRecord* OldestOpenWait(WaitRecord::Ender ender, bool anyEnder);
    // A report of ender's that comes after the backstop ended its wait:
    // taken by the oldest wait set aside that still owes one (true), which
    // serves a later wait from then on.
    bool TakeOwedReport(WaitRecord::Ender ender);
    std::vector<std::unique_ptr<WaitRecord>> waitRecords;
    uint64_t waitSerial = 0;

    // The backstop, once a frame of play (not while the play window is
    // covered, nor while the open log pauses the scene): the open waits age
    // by dt, and each past its time by kWaitMarginMs and kWaitMarginFrames
    // is ended with one line naming what it waited for and the file.
    void BoundWaits(int32_t dtMs);
    // The answer under way is a wait of the place's, an open record that
    // the backstop bounds: a press kept behind it waits as long as it does
    // (a 20 s fade, a minute's pan), and the kept press's own bound counts
    // none of that time.
    bool InBoundedWait() const { return outstandingCallbacks > 0; }

    // Every event name the location's description gives (areas, rollovers,
    // groups, inventory, scenes' first events, puzzles' own events, and the
    // names in event texts' NextEvent, ActivateEvent and AddEventToScene
    // calls) checked against its events, and every event text against
    // Lua's parser: a line for each fault, once.
    void CheckEventNames();
    // The rest of the description checked as the location is built: items'
    // inventory objects and the parts they bring, names two areas share,
    // scene names written in event texts (ShowScene, ShowSceneZoom) and as
    // the keys of minigames, conversation lines without a text or with a
    // speaker who has no portrait, and areas' masks and highlights without a
    // file. A line for each fault, naming the file and the key.
    void CheckPlaceContent();
    // (event, name) for each literal argument number index (0 the first) of
    // the calls of function in the events' texts, in event-name order.
    std::vector<std::pair<str, str>> LiteralsInEvents(const char* function, int index) const;
    // A fault of the location's description, logged once after its file,
    // or after the file and the line of the place's source that spot names.
    // With a key ("kind:name"), the run-time report of the same fault stays
    // quiet: the author reads one line for it.
    // True when it is said now (or held, to be said).
    bool SayPlaceMistake(const str& what, const str& key = str(), const PlaceSpot& spot = PlaceSpot());
    // Where the place's source writes key (or the value at place index of
    // the list) of the table the checks name where ("scene 'hall', item
    // 'key'"; nth: of the tables of that name, in the order checked), while
    // the place is built. The spot keeps where: the lines that say the same
    // of tables one source line writes are said once.
    PlaceSpot SpotOf(const str& where, const str& key, size_t nth = 0) const;
    PlaceSpot SpotOf(const str& where, int index) const;
    // Where an event is written: its key in the braces of the events.
    PlaceSpot EventSpot(const str& event) const;
    // What a line starts with for spot: the file and the line, or the
    // place's file when the spot names none.
    str Where(const PlaceSpot& spot) const;
    // While one lives, the place's lines are held, then said in their order,
    // those that say the same of several tables written by one line of the
    // source as one that names them all.
    class HeldPlaceMistakes {
    public:
        explicit HeldPlaceMistakes(Gameplay& gameplay);
        ~HeldPlaceMistakes();
        HeldPlaceMistakes(const HeldPlaceMistakes&) = delete;
        HeldPlaceMistakes& operator=(const HeldPlaceMistakes&) = delete;

    private:
        Gameplay& gameplay;
    };
    // A key "kind:" (no name: what a nil gives at run time) counts as said
    // too while an event runs whose code reads a global nothing sets, said
    // as the place was built.
    bool WasSaidWhenBuilt(const str& key) const {
        return placeMistakeKeys.count(key) != 0 ||
               (key.ByteLength() > 0 && key.CStr()[key.ByteLength() - 1] == ':' &&
                eventsReadingNil.count(runningEvent) != 0);
    }
    // The description's tables checked whole before anything of them is
    // built: every key of every table, at every level, against the keys its
    // kind takes, the kind of every value, and the keys a kind cannot do
    // without (an area's events, a sound's list: said first, with the file
    // and the key, when the game ends for them); then the files its keys
    // name (pictures, sounds), looked up without loading them, and the times
    // of the animations it waits for that never end. Nothing is refused.
    void CheckPlaceTables(const VO50::TLuaTable& instructions);
    // The keys the game's own classes read, added to the library's kinds.
    virtual void ExtendPlaceTables(PlaceTables&) {}
    // The names the built place gives, resolved against what it holds: an
    // area's events keys, held inventory, parent layers, an inventory
    // object's scene, layer and animation, the animations' layers, chains
    // and sounds, the journal entries' areas and objects, conversation
    // chains, and the names written as literals in the events' calls of the
    // location's functions (a call that gives none too). Each said once
    // with the file; the call's run-time line then stays quiet.
    void CheckPlaceNames();
    void CheckEventCalls();
    // The game's functions whose quoted arguments name things, checked with
    // the library's (ShowMagicConversation's conversation, say).
    virtual void AddNamingCalls(std::vector<NamingCall>&) const {}
    // Whether name is a thing of kind ("area", "conversation", ... and the
    // game's own kinds) that the place holds; when not, why: what follows
    // "which" in the line ("is not among gameplayinstructions.scenes").
    virtual bool IsNamed(const std::string& kind, const str& name, str& why) const;
    // A name that IsNamed did not know, said as the place is built: its
    // readers can be kept from saying it again.
    virtual void OnNameSaid(const std::string&, const str&) {}
    // Why name is no conversation of the controller: a later line of one, a
    // line of one whose chain comes back on itself, or no line at all.
    static str WhyNoConversation(const ConversationController& controller, const str& name);
    // The lines of a conversation's cycle: "b, c, back to b".
    static str CycleShown(const Conversation& conversation);
    // Whether an area's events table may have key: "default" (a click with
    // nothing held) or an inventory object's name; the game adds its
    // magics. others: what else a key may be, for the line.
    virtual bool IsAreaEventKey(const str& key) const;
    virtual const char* AreaEventKeyOthers() const { return ""; }
    // The areas and area tooltips of a scene just built whose picture lies
    // wholly outside the play window: they never take the pointer.
    void CheckAreaPlaces(const GameplayScene& scene);
    // The reads of globals nothing had set that the place's script made as
    // it ran (DoPlaceScript), each said with the file and the line.
    void SayPlaceScriptReads();
    // The items of a scene just built whose clickable part lies wholly
    // outside the play window (the scene's picture): never found. Read
    // while the scenes' pictures are held, so that an item's description
    // is read without its picture.
    void CheckItemPlaces(const GameplayScene& scene);
    // Each part the item brings that its inventory object does not have (by
    // its partcount, or by its picture once read when it states none), said
    // once; true when there is one. where is "scene 'x'".
    bool SayLackingParts(const str& where, const GameplayItem& item, const GameplayInventory& inventory);
    // The conversations and areas that ShowInfoConversation calls name.
    void CheckInfoBoxCalls();
    // Which argument of ShowInfoConversation is the conversation's name
    // (the other names the area): the library's takes (text, area).
    virtual int InfoBoxNameArgument() const { return 0; }
    // False, logged once per name, when the name is not empty and names no
    // event of the location.
    // spot: where the place's source names it, when it is a table's.
    bool IsKnownEvent(const str& name, const str& askedBy, const PlaceSpot& spot = PlaceSpot());
    // "scene 'x'" for the scene shown, "" with none.
    str DescribeCurrentScene() const;
    // A name that a function of the location's scripts was given and that
    // names nothing: ReportError (not quitting) with the event that asks
    // (when one runs) and the place's file after the message, once per
    // message; the same message again is quiet, however often it comes.
    void ReportNameOnce(const str& message, const char* source);
    // A name given to a function of the place's scripts that names no
    // object: "ActivateLayer: no layer 'x'", said as repeatedLines allows.
    void SayNoObject(const char* function, const char* kind, const str& name);
    // An animation's chain names an animation the location lacks.
    void SayNoChainedAnimation(const GameplayAnimation& animation, const str& name);
    // The lines a script call can make the place say over and over, each
    // kind bounded by one rule (names that name nothing, event names, events
    // and animations a scene cannot keep, events that failed).
    RepeatedLines repeatedLines;
    // Takes the floating text or the info box away for another box.
    void CloseShownConversation();
    // Counts a link of the chain of events the play step runs in place of
    // the pointer's; true when the chain is stopped there (said in one line
    // naming the event; what it asked for next dropped).
    bool StopsEventChain(const str& event, const str& askedBy);
    // Links a chain may run whatever its time: twice a scene's queue.
    static constexpr int32_t kMostChainedEvents = 2 * 255;

    GameplayCallback areaCompletedCallback;
    GameplayCallback shownCompleteCallback;
    ConversationController::ShowInfoParam pendingInfo;
    std::shared_ptr<class GoalText> goalText;
    // FinishLocation's work has been done; the play step asks every frame.
    bool locationFinished = false;
    // The game's refresh may write the whole state; the game clears it
    // while a magic is being handed over.
    bool saveOnExit = true;

public:
    // --- end of events ---

    // --- location functions (GameplayLua.cpp) ---
    // The location script's functions that the game's window overrides.
    virtual void ActivateArea(str name);
    virtual void ActivateAreaTooltip(str name);
    virtual void DeactivateAreaTooltip(str name);
    virtual void CompleteArea(str name);

    // Starts animation on layer (of the scene named sceneName): at its end
    // state while the location starts (state 7); kept in that scene's
    // waiting list when it is not the current one; else it runs, with
    // callback when the animation's "callback" key is set, or, given none,
    // with a callback wait. Every start made is recorded. A start on the
    // scene shown starts and stops the animation's sounds; when it ends,
    // its chained animations start on the same layer, then callback fires.
    // One cut short by another start on the layer, or whose layer has been
    // hidden since, chains nothing. One run of a chain waits for each of its
    // animations once: a start of one the run has started already (a loop
    // coming round, and what the loop starts beside it) plays on without a
    // wait.
    void StartAnimation(GameplayAnimation* animation, GameplayLayer* layer, const str& sceneName,
                        const GameplayCallback* callback);
    // ActivateAnimation with the animation itself, not its name.
    void ActivateAnimationOn(const str& layer, GameplayAnimation* animation);

    // Scene by scene in list order, the first match with its scene's name.
    GameplayAreaTooltip* FindAreaTooltip(const str& name, str& sceneName) const;
    GameplayLayer* FindLayer(const str& name, str& sceneName) const;
    GameplayItem* FindItem(const str& name, str& sceneName) const;
    GameplayParticle* FindParticle(const str& name, str& sceneName) const;
    GameplaySound* FindSceneSound(const str& name, str& sceneName) const;

    // The started animations: parallel lists, oldest first, each animation
    // once.
    const std::vector<uint8_t>& GetStartedAnimationIndices() const { return startedAnimationIndices; }
    const std::vector<str>& GetStartedAnimationLayers() const { return startedAnimationLayers; }

protected:
    // Location-script functions (names as in Lua).
    void DeactivateArea(str name);
    void IncompleteArea(str name);
    void ActivateInventory(str name);
    // DeactivateInventory, MakeInventoryVisible, MakeInventoryInvisible and
    // AddInventoryToScene take their argument and change nothing.
    void IgnoreInventoryCall(str name);
    void LuaEquipInventory(str name);
    void ActivateLayer(str name);
    void DeactivateLayer(str name);
    void ActivateLayerNow(str name);
    void DeactivateLayerNow(str name);
    void ActivateParticle(str name);
    void DeactivateParticle(str name);
    void LuaShowInfoConversation(str text, str area);
    void ShowCompleteArea(str name);
    void ActivateAnimation(str layer, str animation);
    void DeactivateAnimation(str layer);
    void ActivateSound(str name);
    void DeactivateSound(str name);
    void ActivateLocationSound(str name);
    void DeactivateLocationSound(str name);
    bool IsAreaActive(str name);
    bool IsAreaComplete(str name);
    bool ItemUsedOnArea(str inventory, str area);
    bool IsLayerActive(str name);
    void ActivateScene(str name);
    void DeactivateScene(str name);
    void AddEventToScene(str event, str scene);
    void CancelAllQueuedEvents();
    void CancelQueuedEvent(str event);
    bool IsInInventory(str name);
    bool IsSceneActive(str name);

    // The named object is in the scene shown: its change is animated and
    // waited for.
    bool IsCurrentSceneName(const str& sceneName) const;
    // The change of an object found in sceneName: animated, with a wait, in
    // the current scene; at once elsewhere.
    // function names the change in the wait's line ("DeactivateArea");
    // mostMs is what it takes, when known.
    void ChangeInScene(GameplayEntity* entity, const str& sceneName,
                       void (GameplayEntity::*change)(bool, const GameplayCallback*), const char* function,
                       int64_t mostMs = kUnstatedWait);
    void RecordStartedAnimation(uint8_t index, const str& layer);

    // The animations one run of a chain has started, from the start that
    // began it, each once: shared by the run's links.
    using ChainRun = std::vector<const GameplayAnimation*>;
    // One running start of an animation that chains others. Its completion
    // starts the chained animations on the same layer first and then fires
    // the start's own callback, so a wait carried through the chain never
    // drops to zero in between.
    struct AnimationChain {
        Gameplay* owner = nullptr;
        GameplayAnimation* animation = nullptr;
        GameplayLayer* layer = nullptr;
        str sceneName;
        const GameplayCallback* forward = nullptr;  // may be null
        int value = 0;
        // DeactivateAnimation, or a start that cut this one short: nothing
        // more is chained.
        bool stopped = false;
        std::shared_ptr<ChainRun> run;
        GameplayCallback callback;
    };
    // StartAnimation as a link of run (null: a run of its own begins).
    void StartAnimationIn(GameplayAnimation* animation, GameplayLayer* layer, const str& sceneName,
                          const GameplayCallback* callback, const std::shared_ptr<ChainRun>& run);
    // The animation's "activatesounds" and "deactivatesounds", as the Lua
    // sound functions do them but never waited for. Restoring (state 7):
    // only looping sounds start and nothing fades.
    void StartAnimationSounds(const GameplayAnimation& animation, bool restoring);
    // State 7: the animation and, once each, what it chains, at their ends.
    void StartAnimationAtEnd(GameplayAnimation* animation, GameplayLayer* layer,
                             std::vector<GameplayAnimation*>& done);
    void OnAnimationChainEnded(AnimationChain* chain, int value);
    void RunAnimationChain(AnimationChain* chain);

    std::list<std::unique_ptr<AnimationChain>> animationChains;
    // Chains whose animation ended inside a start; run by the next update.
    std::vector<AnimationChain*> deferredChains;
    int chainDepth = 0;

public:
    // The chains deferred by the last frame (the play window's update).
    void RunDeferredAnimationChains();

public:
    // --- end of location functions ---

    // --- inventory use (GameplayInventoryUse.cpp) ---
    // A click with the held inventory on an area that takes it (the play
    // step's area walk): back onto its hold point when the area holds it
    // already, into its hold slot when it can hold it, else used on it.
    void ClickAreaWithInventory(GameplayArea* area);
    // Set when a found item reaches the HUD; the game reads and clears it.
    bool IsItemArrived() const { return itemArrived; }
    void ClearItemArrived() { itemArrived = false; }
    GameplayItem* GetItemFlying() const { return itemFlying; }
    GameplayInventory* GetInventoryReturning() const { return inventoryReturning; }
    GameplayInventory* GetInventoryInUse() const { return inventoryInUse; }
    bool IsInventoryUseRunning() const { return inventoryUseRunning; }

protected:
    // Binds the callback records of inventory use and hints (construction).
    void InitInventoryCallbacks();
    // The held inventory goes back to its strip position (the dropped
    // callback ends it); nothing while it returns already or is in use.
    void ReturnHeldInventory(bool instant);
    // Unequip with the dropped callback; an inventory that is not flagged
    // held has nothing to animate and ends at once.
    void UnequipWithDropCallback(GameplayInventory* inventory, bool instant);
    void OnInventoryUsed();
    void OnInventoryDropped();

    GameplayCallback inventoryUseEndedCallback;
    GameplayCallback itemReachedHudCallback;
    GameplayCallback inventoryUsedCallback;
    GameplayCallback inventoryDroppedCallback;

public:
    // --- end of inventory use ---

    // --- hints (GameplayHints.cpp) ---
    // The inventory of the HUD strip that can be hinted, in strip order.
    void GetHintableInventory(std::vector<GameplayInventory*>& out);
    GameplayItem* GetHintedItem() const { return hintedItem; }
    GameplayInventory* GetInventoryToHint() const { return inventoryToHint; }
    bool IsHintInventoryRequested() const { return hintInventoryRequest; }
    bool IsHintChoice() const { return hintChoice; }
    bool IsHudBusy() const { return hudBusy; }

protected:
    void InitHintCallbacks();

    GameplayCallback hudBusyOffCallback;
    GameplayCallback hudArrangedCallback;

public:
    // --- end of hints ---

    // --- saved state (GameplayState.cpp) ---
    // Rebuilds the location from a saved stream (state 7, before the first
    // scene shows). The whole stream is checked first: one that does not fit
    // the location is dropped with a log line, nothing of it is applied and
    // false is returned; the first update then starts the location fresh.
    bool LoadState(const uint8_t* bytes, size_t size);
    // Whether the bytes after the library's part of a saved stream are a
    // game part that LoadGameState can read. The library writes none, so it
    // takes only none; a window whose SaveGameState writes a part takes any
    // bytes there (its LoadGameState reads them) unless it answers itself.
    virtual bool CheckGameState(const uint8_t* bytes, size_t size);
    // LoadState dropped the stream it was given.
    bool IsSavedStateDropped() const { return savedStateDropped; }

private:
    // The whole stream rebuilt from the location as it is now.
    void WriteStateStream();
    bool savedStateDropped = false;
    // The waiting state, once no wait is open, gives way to what it left.
    void LeaveCallbackWait();

public:
    // --- end of saved state ---

    // Cursors.
    void SetCursorDefault() { SetCursor(kCursorDefault, cursorDefault); }
    void SetCursorPickup() { SetCursor(kCursorPickup, cursorPickup); }
    void SetCursorHint() { SetCursor(kCursorHint, cursorHint); }
    void SetCursorPointer() { SetCursor(kCursorPointer, cursorPointer); }
    void SetCursorDefaultBusy() { SetCursor(kCursorDefaultBusy, cursorDefaultBusy); }
    // Nothing but the overlay shown again when the kind is already set.
    void SetCursor(int kind, const str& name);
    void ShowOverlayAgain(const str& name);
    void UpdateLoadingCursor();
    void AddMissedClick();

    // Look-ups; names compare exactly, scenes in list order.
    GameplayInventory* FindInventory(const str& name) const;
    GameplayScene* FindScene(const str& name) const;
    GameplayArea* FindArea(const str& name, str& sceneName) const;
    GameplayAnimation* FindAnimation(const str& name) const;
    GameplayAnimation* FindAnimationByIndex(uint8_t index) const;
    GameplaySound* FindLocationSound(const str& name) const;
    TVec2 GetTooltipAnchor() const;

    // Read access for the game and tests.
    int GetStateWord() const { return stateWord; }
    void SetStateWord(int s) { stateWord = s; }
    int GetCursorKind() const { return cursorKind; }
    bool IsPaused() const { return paused; }
    // The scene is drawn, and the conversations over it: no load, no fade
    // between scenes.
    bool IsSceneDrawn() const {
        return stateWord != kStart && stateWord != kTransition && stateWord != kLoading &&
               stateWord != kFadingIn;
    }
    bool IsInputAllowed() const { return inputAllowed; }
    bool IsClickPending() const { return clickPending; }
    bool IsCrazyClickMode() const { return crazyClickMode; }
    bool IsInitialised() const { return initialised; }
    int GetPlayTime() const { return playTime; }
    int GetOutstandingCallbacks() const { return outstandingCallbacks; }
    const str& GetPendingEvent() const { return pendingEvent; }
    bool IsSavePending() const { return savePending; }
    const str& GetNextScene() const { return nextScene; }
    GameplayScene* GetCurrentScene() const { return currentScene; }
    GameplayHud* GetHud() const { return hud; }
    // The controller the HUD holds.
    std::shared_ptr<ConversationController> GetConversationController() const;
    GameplayTutorialController* GetTutorialController() const { return tutorials.get(); }
    GameplayToolTip* GetInventoryToolTip() const { return inventoryTooltip.get(); }
    ToolTip* GetBasicToolTip() const { return basicTooltip.get(); }
    ModelPortalController& GetPortalCursors() { return *portalCursors; }
    GameplayInventory* GetHeldInventory() const { return heldInventory; }
    void SetHeldInventory(GameplayInventory* inventory) { heldInventory = inventory; }
    GameplayArea* GetLastClickedArea() const { return lastClickedArea; }
    VO50::TScript* GetLocationScript() const { return locationScript.get(); }
    const std::vector<std::shared_ptr<GameplayScene>>& GetScenes() const { return scenes; }
    const std::vector<std::shared_ptr<GameplayInventory>>& GetInventoryList() const { return inventoryList; }
    const std::vector<std::shared_ptr<GameplayAnimation>>& GetAnimations() const { return animations; }
    const std::vector<std::shared_ptr<GameplaySound>>& GetLocationSounds() const { return locationSounds; }
    const std::map<str, str>& GetEvents() const { return events; }
    const std::map<str, str>& GetGroupEvents() const { return groupEvents; }
    const std::list<std::shared_ptr<MissedClick>>& GetMissedClicks() const { return missedClicks; }
    const std::vector<int32_t>& GetRecentMissedClicks() const { return recentMissedClicks; }
    const std::vector<uint8_t>& GetStateStream() const { return stateStream; }
    ScenePreloader& GetPreloader() { return preloader; }
    TM_Transform2D& GetFadeTransform() { return *fadeTransform; }
    TM_Transform2D& GetTransitionTransform() { return *transitionTransform; }
    int GetLoadingWait() const { return loadingWait; }
    // The window is still being built or started: no frame drawn since it
    // began, the system's pointer shows the loading cursor.
    bool IsBlockingLoad() const { return blockingLoad; }

    struct JournalEntry {
        str area, item, string;
    };
    const std::vector<JournalEntry>& GetJournalEntries() const { return journalEntries; }

protected:
    // Reports message at line (quitting) and undoes what the initialisation
    // built: the window stays unfinished.
    void StopInit(const char* message, int line);
    // While no frame is drawn the game's own cursor cannot show: the
    // system's pointer takes the loading cursor's picture until the first
    // update has started the location; the time it took counts towards
    // the loading cursor's delay.
    void BeginBlockingLoad(const str& loadingName);
    void EndBlockingLoad();
    // At the start of a frame: a kept press found due goes, with its
    // release when it has come, as a press made between the two frames,
    // through the window manager, when what it was made on lies under it
    // as it did then (a button of the HUD as well as an item or an area);
    // else it is dropped with a line. A press kept as a box went is due
    // once a frame has ended with the box gone; one kept while an answer
    // ran undrawn, once the place takes presses again. A box that answer
    // opened drops them. One a step.
    void HandOnKeptPress();
    // A press refused now (its window not open, a click of this frame
    // pending, the press already answered): it may be the tree's delivery
    // of the press just kept, or a new press on the place drawn at rest
    // while this frame's click waits, which is kept. False.
    bool RefusePress(const VO50::TPoint& p);
    // The press being delivered is answered: its further deliveries through
    // the window tree in this frame take nothing.
    void TakePress() {
        inputAllowed = false;
        releaseSincePress = false;
    }
    void ReadAudio(const VO50::TLuaTable& audio);
    void PlayStep(const TVec2& point, str& tooltip, str& cursorName, bool& forceTooltip,
                  GameplayInventory*& hovered);
    void HandlePointer(const TVec2& point, str& tooltip, str& cursorName, bool& forceTooltip,
                       GameplayInventory*& hovered);
    void ConversationStep(const TVec2& point, str& tooltip, str& cursorName);
    void ShowCursorByName(const str& name);
    void StartCrazyClick();
    void PauseOrResumeAll(bool pause);
    void FadeOutFinished();
    void FadeInFinished();
    void CaptureTransitionImage();
    void DrawFadeQuad(int alphaByte);
    void PlayHandle(int32_t handle);
    TVec2 Pointer() const;
    // A tooltip text is a string-table key.
    static str LookUpString(const str& key);
    void SetOverlayFlags(bool on);

    void RegisterMainFunctions(lua_State* L);
    void RegisterLocationFunctions(lua_State* L);
    // Main-script functions.
    void HudLeftClick();
    void HudRightClick();
    void GameplayStartAnimation();
    void GameplayEndAnimation();
    void GameplayActivateEvent(str event);
    // Location functions of this window's own part.
    void LuaShowScene(str name);
    void LuaShowSceneZoom(str name);

    static void OnFadeOutDone(void* self, TM_Transform*, int);
    static void OnFadeInDone(void* self, TM_Transform*, int);
    static void OnCrazyClickDone(void* self, TM_Transform*, int);
    static void OnMissedClickDone(void* self, TM_Transform*, int);

    bool hoverTooltip = false;
    bool hintChoice = false;
    bool inputAllowed = true;
    // A release has come since the press answered in this frame: a press
    // now is a new one, not that press handed on again by the window tree.
    bool releaseSincePress = false;
    // A release that came in the frame of its press, handed to the scene at
    // the next frame.
    bool releasePending = false;
    VO50::TPoint releasePendingAt;
    // Presses kept, each with its release when that came (KeptPress): one
    // made while the screen settled (a box going, keptForBox), or, in
    // order, those the place drawn at rest could not take at once because
    // an answer ran that no frame had drawn yet (the click of the same
    // frame, a wait begun since the frame). Each kept for what it was made
    // on (PressTargetAt) and handed on in the update it is due, once the
    // answer before it has ended, read where it was made, when that thing
    // still lies there. Their owner here: dropped, with a line, as the
    // window closes or pauses, when the scene they were made on has gone,
    // or past KeptPress's bounds (the screen never comes to rest).
    KeptPress keptPress{"The play window"};
    // What a press is made on (KeptPress::Target's part, below 0; for the
    // scene's own things, the scene's number for it).
    enum PressOn {
        kOnButton = -9,
        kAreaForHeld,
        kLetGo,
        kInStrip,
        kPlaced,
        kItem,
        kArea,
        kOnHud,
        kOnNothing
    };
    // What a press at p would be taken by, found as the play step and the
    // window tree find it for a press made now (what: in words): a button
    // of this window's tree, the scene's own thing, with an object held the
    // area it is used on or its letting go, an object of the strip, one
    // placed in the scene, an item, an area, the HUD, or nothing.
    KeptPress::Target PressTargetAt(const VO50::TPoint& p, std::string& what);
    // Hands the kept press on through the window tree, with its release.
    void GiveKeptPress(const KeptPress::Press& kept);
    // What this update's click was made on, when made on the place at rest.
    KeptPress::Target clickTarget;
    std::string clickWhat;
    str keptPressSceneName;
    // How many were kept when this update's click was made: a click a wait
    // keeps from its step goes before those kept after it.
    size_t keptBeforeClick = 0;
    bool keptForBox = false;
    const GameplayScene* keptPressScene = nullptr;
    // The press just kept waits for the window tree to hand it on to this
    // window too; it has come (nothing drawn in front of this window, no
    // button answering then, took it): only such a press is handed on.
    bool keptPressAwaitsTree = false;
    bool keptPressUntaken = false;
    bool keptPressDue = false;
    bool keptPressHandedOn = false;
    // Where the press handed on in this update was made.
    VO50::TPoint keptPressAt;
    // Keeps the press at p: heard as a box goes, heard while an answer runs
    // undrawn, or the click of an earlier update that a wait met. False
    // when it is not kept (a press on nothing, save one heard as a box
    // goes; one kept as a box goes already; past the bound).
    enum class KeptFor { kBox, kAnswer, kClick };
    bool KeepPress(const VO50::TPoint& p, KeptFor why);
    // What an earlier press began has run its course as far as a press
    // can meet it: no click, event, queued event or wait of it still to
    // come, no scene change under way. A press kept for it goes then, to
    // what it was made on.
    bool EarlierPressAnswered();
    bool paused = false;
    bool hudHiddenByConversation = false;
    bool locationComplete = false;
    bool clickPending = false;
    // A click that the play step did not get to (it ran an event first in
    // that update) waits for the next update, read where it was pressed; a
    // few frames at most, however long they are.
    bool clickWaits = false;
    // A step has answered the pending click: it is not kept for later.
    bool clickStepped = false;
    // The pointer's step made a click's event pending: it runs in that step.
    bool clickedEvent = false;
    bool clickDeferred = false;
    // The pending click was made while the frame on the screen showed the
    // place at rest: a wait that its update could not get past keeps it.
    bool clickMadeAtRest = false;
    int32_t clickWaitFrames = 0;
    VO50::TPoint clickAt;
    static constexpr int32_t kClickWaitFrames = 30;
    bool hintInventoryRequest = false;
    bool hintInventoryArgument = false;
    bool hudBusy = false;
    bool stateSaveable = true;
    // A step was taken (an event ran, or a full save was asked while a
    // step was under way): the full save is made at the first frame the
    // state has settled.
    bool savePending = false;
    // The conversation controller's state at the last frame.
    int32_t conversationStateSeen = 0;
    bool itemArrived = false;
    bool inventoryUseRunning = false;
    bool initialised = false;
    // The open waits (their records' count).
    int32_t outstandingCallbacks = 0;
    // The state the last answer of a wait returns to.
    int stateAfterWait = kPlay;
    int32_t playTime = 0;
    int32_t loadingWait = 0;
    int32_t loadingCursorDelay = 500;
    bool blockingLoad = false;
    uint32_t blockingLoadStart = 0;
    bool blockingLoadCursorShown = true;
    std::shared_ptr<VO50::TTexture> blockingLoadCursorImage;
    int blockingLoadHotX = 0, blockingLoadHotY = 0;
    int32_t inventoryToAreaFadeTime = 0;
    std::unique_ptr<VO50::TScript> locationScript;
    std::map<str, str> events;
    int32_t stateWord = kPlay;
    // Windows of the description that a script may destroy: they read null
    // once deleted, and the window plays on without them.
    VO50::TWindowHandle<GameplayHud> hud;
    GameplayScene* currentScene = nullptr;
    GameplayInventory* heldInventory = nullptr;
    GameplayInventory* inventoryToHint = nullptr;
    GameplayInventory* inventoryInUse = nullptr;
    GameplayInventory* inventoryReturning = nullptr;
    GameplayItem* itemFlying = nullptr;
    GameplayItem* hintedItem = nullptr;
    GameplayArea* lastClickedArea = nullptr;
    str pendingConversation;
    str pendingEvent;
    // Who made pendingEvent pending, and the event whose text is running.
    str pendingEventAskedBy;
    // The chain of events run since the pointer's step last ran, and the
    // play time it has held the screen.
    int32_t eventChainLinks = 0;
    int32_t eventChainMs = 0;
    str runningEvent;
    // gameplayinstructions "restore_event".
    str restoreEvent;
    str locationFile = "gameplayinstructions";
    std::set<str> placeMistakesSaid;
    std::unique_ptr<PlaceTables> placeTables;
    // Where the place's tables are written, while it is built; where its
    // events are, for the lines said of them later.
    std::unique_ptr<PlaceSource> placeSource;
    std::map<str, PlaceSpot> eventSpots;
    // The lines held while a HeldPlaceMistakes lives: the line and, for one
    // said of several tables that one line of the source writes, how many
    // and the first of them; by the line's file, line and words after its
    // table.
    struct HeldMistake {
        str line;
        std::vector<str> tables;
        size_t count;
    };
    static constexpr size_t kMostTablesNamed = 10;
    std::vector<HeldMistake> heldMistakes;
    std::map<std::string, size_t> heldGroups;
    int holdingMistakes = 0;
    void SayHeldMistakes();
    std::set<str> placeMistakeKeys;
    std::set<str> eventsReadingNil;
    // The event texts that do not parse, each said once.
    std::set<str> unparsedEvents;
    str nextScene;
    str tooltipHintValidTarget, tooltipHintNoValidTarget, tooltipProgressBar, tooltipItemProgressBar,
        tooltipAreaProgressBar, tooltipHintSelect;
    int32_t hintTooltipX = 0, hintTooltipY = 0;
    std::shared_ptr<GameplayTutorialController> tutorials;
    std::shared_ptr<GameplayToolTip> inventoryTooltip;
    std::shared_ptr<ToolTip> hintTooltip;
    std::shared_ptr<ToolTip> basicTooltip;
    VO50::TColor tooltipColor{0, 0, 0, 1};
    std::vector<uint8_t> startedAnimationIndices;
    std::vector<str> startedAnimationLayers;
    std::vector<uint8_t> stateStream;
    // Where the game's part (SaveGameState) begins in stateStream.
    size_t gamePartOffset = 0;
    std::map<str, str> groupEvents;
    // gameplayinstructions.minigames: scene name to puzzle kind.
    std::map<str, str> minigameKinds;
    std::shared_ptr<PlaylistController> playlist;
    ScenePreloader preloader;
    // Held scene pictures sent to the loader each frame of play: a location's
    // last ones arrive within a few seconds, each frame uploading little.
    static constexpr int kHeldPicturesPerFrame = 2;
    int32_t boxDialogX = 0, boxDialogY = 0;
    VO50::TGameState* gameState = nullptr;
    std::vector<JournalEntry> journalEntries;
    TDrawSpec fadeSpec;
    std::unique_ptr<TM_Transform2D> fadeTransform;
    VO50::T2dVertex fadeQuad[4];
    uint16_t fadeIndices[6] = {0, 1, 2, 0, 2, 3};
    std::shared_ptr<VO50::TTexture> transitionImage;
    TDrawSpec transitionSpec;
    std::unique_ptr<TM_Transform2D> transitionTransform;
    int32_t portalScaleTime = 0;
    float portalEndScale = 0.0f;
    float portalStartScale = 0.0f;
    CursorOverlayController* cursorOverlay = nullptr;
    int32_t cursorKind = -1;
    // While a press waits to be answered (this window's, the board's, a
    // puzzle's: KeptPress::AnyKept), the frame drawn shows the busy pointer,
    // as a press taken at once shows its answer; the next update gets back
    // the pointer it had, unless something chose one since.
    void ShowPressesTaken();
    void EndPressesTaken();
    bool pressesTakenShown = false;
    int32_t cursorKindBeforeTaken = -1;
    str cursorNameBeforeTaken;
    bool cursorOnBeforeTaken = false;
    str cursorDefault, cursorPickup, cursorHint, cursorLoading, cursorPointer, cursorDefaultBusy;
    std::unique_ptr<ModelPortalController> portalCursors;
    VO50::TWindowHandle<KTButton> conversationLog;
    std::shared_ptr<CursorOverlay> crazyClickOverlay;
    std::shared_ptr<TM_Transform2D> crazyClickTransform;
    int32_t crazyClickPathDuration = 0, crazyClickCountToActivate = 0, crazyClickTimeToRemoveClick = 0;
    str crazyClickPath;
    std::vector<int32_t> recentMissedClicks;
    bool crazyClickMode = false;
    int32_t crazyClickSound = 0;
    std::vector<std::shared_ptr<GameplayInventory>> inventoryList;
    std::vector<std::shared_ptr<GameplayScene>> scenes;
    std::vector<std::shared_ptr<GameplaySound>> locationSounds;
    std::vector<std::shared_ptr<GameplayAnimation>> animations;
    std::shared_ptr<SoundEffect> hintShowItem, soundInventoryEquip, soundInventoryHint, itemClickHit,
        itemMiss;
    int32_t soundInventoryAppear = 0, soundInventoryHover = 0, soundInventoryUnequip = 0, soundMouseOver = 0,
            soundHint = 0;
    int32_t sceneTransitionTime = 0;
    GameplayCallback conversationClosedCallback;
    GameplayCallback hudScrollDoneCallback;
    std::list<std::shared_ptr<MissedClick>> missedClicks;
    std::shared_ptr<VO50::TSprite> missedClickImage;
    int32_t missedDelayIn = 0, missedFadeInTime = 0, missedDelayOut = 0, missedFadeOutTime = 0;
    float missedFadeInAlpha = 0.0f, missedFadeOutAlpha = 0.0f;
    std::shared_ptr<GameplayFactory> factory;
};

}  // namespace zvlib
