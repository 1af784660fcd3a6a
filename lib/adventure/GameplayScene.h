#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/script/windows/TWindowRef.h"
#include "lib/adventure/GameplayEntityList.h"
#include "lib/frame/RepeatedLines.h"
#include "lib/adventure/SceneState.h"

namespace VO50 {
class TGameState;
}

namespace zvlib {

using VO50::TVec2;

class GameplayArea;
class GameplayAreaTooltip;
class GameplayInventory;
class GameplayItem;
class GameplayLayer;
class GameplayParticle;
class GameplaySound;
class KTButton;
class ProgressBar;

// One scene of a location: owns its entities (depth-sorted), keeps typed
// lists of them for look-ups and hit tests, plays its ambient sounds while
// it is current, queues Lua events until it is current, remembers
// animations started while it was not shown, flashes its active areas when
// shown, and saves and restores all of this as one SceneState record. The
// game's scene classes derive from it. Main thread only.
class GameplayScene {
public:
    // playlistTable and sceneInfo may be null (empty lists, zero delays).
    GameplayScene(const str& name, GameplayFactory& factory, const VO50::TLuaTable& sceneTable,
                  const VO50::TLuaTable& entityInfo, const VO50::TLuaTable* playlistTable,
                  const VO50::TLuaTable* sceneInfo);
    virtual ~GameplayScene();
    GameplayScene(const GameplayScene&) = delete;
    GameplayScene& operator=(const GameplayScene&) = delete;

    virtual void Update(uint32_t dtMs, bool isCurrent, bool isPlayState);
    virtual void Draw(const TDrawSpec& parentSpec);
    virtual void PostDraw(const TDrawSpec& parentSpec);
    virtual bool OnMouseDown(const TVec2&) { return false; }
    // The scene's own pressable thing under the point (a puzzle's stone),
    // -1 when none: what a press there is made on, when it is kept for
    // later.
    virtual int TargetAt(const TVec2&) { return -1; }
    virtual bool OnMouseUp(const TVec2&) { return false; }
    virtual bool OnKeyDown(int, int) { return false; }
    virtual void Pause(bool withSounds);
    virtual void Resume(bool withSounds);
    // "" when the queue is empty.
    virtual str PopQueuedEvent();
    // Empty names are dropped; so are names longer than 255 bytes and
    // events beyond 255 waiting (logged): the saved record could not hold
    // them.
    virtual void QueueEvent(const str& event);
    // Where the scene's lines that a script can repeat are said (its play
    // window's bound; not owned); without one each is written.
    void SetRepeatedLines(RepeatedLines* lines) { mRepeatedLines = lines; }
    virtual void OnShown();
    virtual void OnHidden();
    virtual bool PrepareStep();
    virtual void LoadEntities();
    virtual void UnloadEntities();
    // Appends this scene's SceneState record.
    virtual void SaveState(std::vector<uint8_t>& blob);
    // Checks the record at bytes against this scene and restores it; false,
    // logged and nothing changed, when the bytes do not fit (the play
    // window then starts the location fresh). used = the record's length.
    virtual bool LoadState(const uint8_t* bytes, size_t size, size_t& used);
    virtual uint32_t GetStateSize();
    virtual bool HasQueuedEvents() const { return !mEventQueue.empty(); }
    // The events the scene fires by itself that the location must define,
    // each with where it is named (a puzzle's completion event): the play
    // window checks them when the location is built. None for a scene of
    // the library.
    struct OwnEvent {
        str event;
        str namedBy;
    };
    virtual void GetOwnEvents(std::vector<OwnEvent>&) const {}
    virtual bool RecreateMasks();
    virtual const str& GetCursorName() const;
    virtual bool IsItemKind(int32_t kind) const { return kind == GameplayEntity::kItemKind; }
    virtual bool IsAreaKind(int32_t kind) const { return kind == GameplayEntity::kAreaKind; }
    virtual bool IsLayerKind(int32_t kind) const {
        return kind == GameplayEntity::kLayerKind || kind == GameplayEntity::kTextKind;
    }
    virtual bool IsParticleKind(int32_t kind) const { return kind == GameplayEntity::kParticleKind; }

    // Reads a saved record at bytes (size available) without restoring
    // anything: state = the library's part, used = the whole record's
    // length. The play window reads every scene's record with it before it
    // restores any; animationCount bounds the deferred animation indices. A
    // scene that saves bytes of its own before or after the library's part
    // checks them here and hands the library's part, from where it starts,
    // to this base.
    virtual bool ReadState(const uint8_t* bytes, size_t size, SceneState& state, size_t& used,
                           size_t animationCount = 256);
    // Whether ReadState takes the record; used = its length.
    bool CheckState(const uint8_t* bytes, size_t size, size_t& used, size_t animationCount = 256);
    // The layout of the library's part of the record for this scene.
    virtual SceneState::Shape GetStateShape(size_t animationCount = 256);

    GameplayItem* FindItem(const str& name) const;
    GameplayArea* FindArea(const str& name) const;
    GameplayAreaTooltip* FindAreaTooltip(const str& name) const;
    GameplayLayer* FindLayer(const str& name) const;
    GameplayParticle* FindParticle(const str& name) const;
    GameplaySound* FindSound(const str& name) const;

    void PauseSounds();
    void ResumeSounds();
    void CancelQueuedEvent(const str& event);
    void ClearQueuedEvents() { mEventQueue.clear(); }
    void ShowAreas();
    // An animation started while the scene was not current; an index or
    // name that a saved record could not hold, or a 256th entry, is refused
    // (logged).
    bool AddDeferredAnimation(uint32_t index, const str& layer);
    // Takes the animation added last; false when none waits.
    bool PopDeferredAnimation(uint8_t& index, str& layer);

    // The callback (not owned) hears when the inventory has settled.
    void PlaceInventory(GameplayInventory* inventory, const TVec2& position, bool animated,
                        const GameplayCallback* callback = nullptr);
    void RemovePlacedInventory(GameplayInventory* inventory);
    void PlacedInventoryAt(const TVec2& point, std::vector<GameplayInventory*>& out) const;
    GameplayArea* FindAreaHolding(const GameplayInventory* inventory) const;

    void StartSkipTimer();
    void StopSkipTimer();

    GameplayEntityList& GetEntityList() { return mEntityList; }
    const str& GetName() const { return mName; }
    bool IsActive() const { return mActive; }
    void SetActive(bool active) { mActive = active; }
    bool IsShowAreasPending() const { return mShowAreasPending; }
    int32_t GetShowAreaDelay() const { return mShowAreaDelay; }
    int32_t GetShowAreaPreDelay() const { return mShowAreaPreDelay; }
    int32_t GetPlaylistId() const { return mPlaylistId; }
    void SetPlaylistId(int32_t id) { mPlaylistId = id; }
    int32_t GetSkipButtonMaxTime() const { return mSkipButtonMaxTime; }
    const std::vector<str>& GetPlaylist() const { return mPlaylist; }
    const std::vector<std::shared_ptr<GameplaySound>>& GetSounds() const { return mSounds; }
    const std::vector<GameplayItem*>& GetItems() const { return mItems; }
    const std::vector<GameplayArea*>& GetAreas() const { return mAreas; }
    const std::vector<GameplayAreaTooltip*>& GetAreaTooltips() const { return mAreaTooltips; }
    const std::vector<GameplayLayer*>& GetLayers() const { return mLayers; }
    const std::vector<GameplayParticle*>& GetParticles() const { return mParticles; }
    const std::vector<GameplayInventory*>& GetPlacedInventory() const { return mPlacedInventory; }
    const std::vector<uint8_t>& GetDeferredAnimationIndices() const { return mDeferredAnimationIndices; }
    const std::vector<str>& GetDeferredAnimationLayers() const { return mDeferredAnimationLayers; }
    const std::vector<str>& GetEventQueue() const { return mEventQueue; }
    ProgressBar& GetSkipTimerBar() { return *mSkipTimerBar; }
    // The puzzle scene's skip button (not owned); null in the library scene.
    void SetSkipButton(KTButton* button);
    KTButton* GetSkipButton() const { return mSkipButton.Get(); }

    uint8_t gameFlagA = 0;
    uint8_t gameFlagB = 0;

protected:
    GameplayEntityList mEntityList;
    VO50::TGameState* mGameState = nullptr;
    bool mActive = false;
    bool mShowAreasPending = false;
    str mName;
    int32_t mShowAreaDelay = 0;
    int32_t mShowAreaPreDelay = 0;
    int32_t mPlaylistId = 0;
    int32_t mSkipButtonMaxTime = 0;
    std::vector<str> mPlaylist;
    std::vector<std::shared_ptr<GameplaySound>> mSounds;
    std::vector<GameplayItem*> mItems;
    std::vector<GameplayArea*> mAreas;
    std::vector<GameplayAreaTooltip*> mAreaTooltips;
    std::vector<GameplayLayer*> mLayers;
    std::vector<GameplayParticle*> mParticles;
    std::vector<GameplayInventory*> mPlacedInventory;
    std::vector<uint8_t> mDeferredAnimationIndices;
    std::vector<str> mDeferredAnimationLayers;
    std::vector<str> mEventQueue;
    std::shared_ptr<ProgressBar> mSkipTimerBar;
    // The game's window: it reads null once a script destroys it.
    VO50::TWindowHandle<KTButton> mSkipButton;
    RepeatedLines* mRepeatedLines = nullptr;
    void SayRepeated(const char* kind, const str& line);
};

}  // namespace zvlib
