#pragma once

#include <atomic>
#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

// Identity of an asset class: the address of a static function of that class
// (its TypeId). Compared, never called.
using TTypeId = const void*;

// Base of everything loaded from a file and shared by name: textures, sounds,
// scripts, scene files and their contents. Always owned by shared pointers
// (made with std::make_shared or a shared_ptr constructor), cached by name in
// TAssetManager as weak pointers, loaded by the background loader (TLoader).
//
// The load state is atomic: the loader thread writes it after processing and
// a thread waiting for an urgent load polls it.
//
// A derived class declares its own `static TTypeId TypeId()` returning the
// address of that function, answers its name from GetClassName and, in
// IsClass, compares its own identifier before asking its base.
class TAsset : public std::enable_shared_from_this<TAsset> {
public:
    enum State : int {
        kNotLoaded = 0,  // also: load requested or in progress
        kLoaded = 1,
        kFailed = 2,
    };

    TAsset() = default;
    TAsset(const TAsset&) = delete;
    TAsset& operator=(const TAsset&) = delete;

    static TTypeId TypeId();

    // Declared in this order so the virtual slots read as the class does:
    // class name, class test, kind test, destructor, device hooks, load step.
    virtual const char* GetClassName() const { return "TAsset"; }
    virtual bool IsClass(TTypeId id) const { return id == TypeId(); }
    virtual bool IsKindOf(TTypeId id) const { return IsClass(id); }
    virtual ~TAsset();
    // Main thread, when the GPU device is lost / back; default: nothing.
    virtual void OnDeviceLost() {}
    virtual void OnDeviceRestored() {}
    // The load step, run by the loader thread (or its caller for an urgent
    // load made on the loader thread itself). True on success. The base has
    // nothing to load and fails.
    virtual bool Process() { return false; }

    int GetState() const { return mState.load(std::memory_order_acquire); }
    void SetState(int state) { mState.store(state, std::memory_order_release); }
    bool IsLoaded() const { return GetState() == kLoaded; }

    // Asks the asset manager's loader to (re)load this asset: the state goes
    // back to 0 and the request joins the loader's queue, or with urgent set
    // jumps it and returns once the load is done (see TLoader::Queue). Needs
    // a live TAssetManager; without one nothing is queued.
    void QueueLoad(bool urgent);
    // QueueLoad(true).
    void Load() { QueueLoad(true); }
    // The load that a use of an asset not loaded yet asks for: as QueueLoad,
    // but an asset whose load has ended (loaded or failed) is left as it is.
    // The state is tested by the loader under its lock, with its hand-over,
    // so a load that ends after the caller's own test of the state is not
    // made again (a picture's device texture would be made anew on the
    // loader thread while the device may still draw the old one).
    void LoadIfNotLoaded(bool urgent = true);

private:
    std::atomic<int> mState{kNotLoaded};
};

}  // namespace VO50
