#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/TRect.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "lib/adventure/GameplayCallback.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;
using VO50::TDrawSpec;
using VO50::TRect;

struct TM_CallBack;

// Everything a scene shows or plays: a flags byte that scripts and saved
// games switch, a drawing depth, a name by which scripts find it, a kind,
// and the completion callbacks through which animated changes report. Each
// change may bring a callback; the entity keeps every one it was given
// until its changes are done and then fires each once, in the order given,
// so a second change of the same object never drops the first one's
// waiter. A callback is never answered inside the call that received it: a
// change without animation sets deferredPending, and the entity's next
// Update fires them. Owned by its scene's GameplayEntityList; main thread
// only.
class GameplayEntity {
public:
    // Flag bits (one byte shared by every kind).
    enum Flags : uint8_t {
        kActive = 0x01,       // updated, hit-tested, its images wanted
        kEnabled = 0x02,      // drawn, holds its textures
        kComplete = 0x04,     // an area completed, an item found
        kHighlighted = 0x08,  // an area's hilite shown, an item flashing
        kPlaced = 0x10,       // an item has its inventory parts
        kCollecting = 0x20,   // an item on its way to the HUD
    };
    // Kinds, fixed by each subclass.
    enum Kind : int32_t {
        kSoundKind = 10,
        kParticleKind = 20,
        kLayerKind = 30,
        kItemKind = 40,
        kAreaKind = 50,
        kTextKind = 60,
        kAreaTooltipKind = 70,
    };

    // Reads "depth" (truncated toward zero and kept as a 32-bit pattern, so
    // -1 is the greatest depth) and "name".
    GameplayEntity(const VO50::TLuaTable& table, int32_t kind);
    virtual ~GameplayEntity();
    GameplayEntity(const GameplayEntity&) = delete;
    GameplayEntity& operator=(const GameplayEntity&) = delete;

    // Fires the deferred callback.
    virtual void Update(uint32_t dtMs);
    virtual void Draw(const TDrawSpec& parentSpec) = 0;
    virtual void PostDraw(const TDrawSpec& parentSpec) {}
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Kinds without a picture give the zero rectangle.
    virtual TRect GetBounds(const TDrawSpec& parentSpec) = 0;
    // Appends the record (the flags byte).
    virtual void SaveState(std::vector<uint8_t>& blob);
    // Reads exactly GetStateSize() bytes.
    virtual void LoadState(const uint8_t* bytes);
    virtual uint32_t GetStateSize();
    // The length of the saved record at bytes (available bytes there), 0
    // when those bytes cannot be this entity's record. Saved records come
    // from the player's profile: the scene measures every record before any
    // LoadState reads one.
    virtual uint32_t MeasureState(const uint8_t* bytes, size_t available);
    // Set or clear one flag, remembering a callback that is not null.
    virtual void Activate(bool fade, const GameplayCallback* callback);
    virtual void Deactivate(bool fade, const GameplayCallback* callback);
    virtual void Enable(bool fade, const GameplayCallback* callback);
    virtual void Disable(bool fade, const GameplayCallback* callback);
    // The names of the plain images (and animated textures) that the entity
    // needs in its present state; out is emptied first.
    virtual void GetImageNames(std::vector<str>& out);
    virtual void GetAnimationNames(std::vector<str>& out);
    virtual void Load() {}
    // False when the mask could not be built (reported by the entity).
    virtual bool CreateCollisionMask() { return true; }
    // One slice of preparation; false asks to be called again.
    virtual bool CreateCollisionMaskStep() { return true; }
    virtual void Reload() = 0;
    virtual void Unload() = 0;

    // The function of ownCallback: fires every remembered callback (all are
    // taken before the first call, so a callback may remember a new one).
    static void FireDeferredCallback(void* entity, int value);

    uint8_t GetFlags() const { return mFlags; }
    void SetFlags(uint8_t f) { mFlags = f; }
    bool HasFlag(uint8_t bit) const { return (mFlags & bit) != 0; }
    uint32_t GetDepth() const { return mDepth; }
    const str& GetName() const { return mName; }
    int32_t GetKind() const { return mKind; }
    // The callback remembered last, null when none waits.
    const GameplayCallback* GetCallback() const { return mCallbacks.empty() ? nullptr : mCallbacks.back(); }
    size_t GetCallbackCount() const { return mCallbacks.size(); }
    bool IsDeferredPending() const { return mDeferredPending; }
    const GameplayCallback* GetOwnCallback() const { return &mOwnCallback; }

protected:
    // Adds a waiter; earlier ones keep waiting (a null callback adds none).
    void Remember(const GameplayCallback* cb) {
        if (cb) mCallbacks.push_back(cb);
    }
    void RememberIfSet(const GameplayCallback* cb) { Remember(cb); }
    // Fires and forgets every remembered callback.
    void FireCallbacks();
    // A tween completion record that fires the remembered callback; the
    // tween manager owns it.
    TM_CallBack* NewOwnTweenCallback();
    // The deferred-callback step of Update.
    void RunDeferred();

    uint8_t mFlags = 0;
    std::vector<const GameplayCallback*> mCallbacks;
    uint32_t mDepth = 0;
    bool mDeferredPending = false;
    str mName;
    GameplayCallback mOwnCallback;
    int32_t mKind;
};

}  // namespace zvlib
