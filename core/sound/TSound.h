#pragma once

#include <memory>
#include <mutex>

#include "core/foundation/TAsset.h"
#include "core/foundation/str.h"

namespace VO50 {

class TSoundDataSource;
class TSoundInstance;

// A loadable sound: one sound file, its volume group and whether its data is
// held in memory. Loading makes its data source, shared by its instances.
// Main thread, except Process (the loader thread).
class TSound : public TAsset {
public:
    TSound(const str& file, int group, bool inMemory);
    ~TSound() override;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TSound"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TAsset::IsClass(id); }
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }
    bool Process() override;

    // Seconds; loads a sound never loaded first. 0 for a failed sound.
    float GetDuration();
    std::shared_ptr<TSoundDataSource> GetDataSource() const;
    // A new instance, started and handed to the sound manager; the caller
    // may drop it. Empty when the sound cannot load.
    std::shared_ptr<TSoundInstance> Play(bool loop, float fadeIn);

    int GetGroup() const { return mGroup; }
    const str& GetFile() const { return mFile; }
    bool IsInMemory() const { return mInMemory; }

    // Loads now on the loader's urgent path (on the caller without an asset
    // manager); a sound whose load has ended is left as it is.
    void LoadNow();

private:
    int mGroup;
    str mFile;
    bool mInMemory;
    mutable std::mutex mSourceMutex;  // the loader thread sets the source
    std::shared_ptr<TSoundDataSource> mSource;
};

// The sound of a name such as "door.ogg", "music/theme" or
// "door?group=1,inmemory": from the asset cache (the whole name as written)
// or made, cached and queued for loading (loaded before returning with
// loadNow). Empty for an empty name or when no file is found. A cached asset
// of another kind is not taken for a sound.
std::shared_ptr<TSound> GetSound(const str& name, bool loadNow);

// Registers "ogg" and "spx" with the asset manager's loaders.
void RegisterSoundAssetLoaders();

// Seconds as whole milliseconds, truncated, within the int range.
int DurationToMilliseconds(double seconds);

// Base of everything that wants to hear that an instance has ended. The
// manager delivers on the main thread. Destroying a callback withdraws it
// from every instance and queued event.
class TSoundCallBack {
public:
    TSoundCallBack() = default;
    virtual ~TSoundCallBack();
    TSoundCallBack(const TSoundCallBack&) = delete;
    TSoundCallBack& operator=(const TSoundCallBack&) = delete;

    // timed: the event waited until the instance's play clock reached the
    // sound's end.
    virtual void OnSoundEvent(std::shared_ptr<TSoundInstance> instance, bool timed) = 0;
    virtual void Notify(std::shared_ptr<TSoundInstance> instance) {
        OnSoundEvent(std::move(instance), false);
    }
    virtual void NotifyTimed(std::shared_ptr<TSoundInstance> instance) {
        OnSoundEvent(std::move(instance), true);
    }
};

}  // namespace VO50
