#pragma once

#include <atomic>
#include <functional>
#include <unordered_map>
#include <vector>
#include <memory>
#include <mutex>

#include "core/foundation/AssetNames.h"
#include "core/foundation/TAsset.h"
#include "core/foundation/str.h"

namespace VO50 {

class TLoader;
class TMutex;

// Makes the asset for one file (options appended to the name); empty when it
// cannot. Called on the main or the loader thread.
using TAssetLoadFn = std::function<std::shared_ptr<TAsset>(const str& file)>;

// The manager's four device and loader operations.
class TAssetManagerBase {
public:
    virtual void RestoreAll() = 0;
    virtual void ReleaseAll() = 0;
    // reload false: only while the asset's state is 0 (TAsset::LoadIfNotLoaded).
    virtual void QueueAsset(const std::shared_ptr<TAsset>& asset, bool urgent, bool reload = true) = 0;
    virtual void AddLoaded(std::shared_ptr<TAsset> asset) = 0;
    virtual ~TAssetManagerBase() = default;
};

// The single cache of assets by name, and the way in to the loader.
//
// The cache maps a name to a weak pointer: it never keeps an asset alive, and
// a dead entry stays until ReleaseAll sweeps it or AddAsset replaces it. One
// process-wide lock guards it and is taken alone; loaders and asset
// operations are called outside it.
//
// Loaders register per extension (lower case, without the dot); a kind
// without one (also ".mesh") gives an empty result without a message.
//
// Threads: LoadAsset, FindAsset, AddAsset and RemoveAsset from any thread
// (the main one and the loader's); Update, ReleaseAll, RestoreAll and the
// destructor on the main thread. One manager at a time (Instance).
class TAssetManager : public TAssetManagerBase {
public:
    TAssetManager();
    ~TAssetManager() override;
    TAssetManager(const TAssetManager&) = delete;
    TAssetManager& operator=(const TAssetManager&) = delete;

    // Null before the first manager is made and after it is gone.
    static TAssetManager* Instance();

    // Registers (or, with an empty function, removes) the loader of an
    // extension such as "png". Any thread.
    static void RegisterLoader(const str& extension, TAssetLoadFn loader);

    // The asset of a name, from the cache or from its file. With load set the
    // asset is loaded (waiting) before it is returned. Empty when there is no
    // file ("Failed to find assetName" logged unless quiet), no loader for
    // its kind, or no object for its selector. A failed load still returns
    // the asset, in state 2.
    std::shared_ptr<TAsset> LoadAsset(const str& name, bool load = false, bool quiet = false);
    // The cached asset of exactly this name; empty when missing or dead.
    std::shared_ptr<TAsset> FindAsset(const str& name);
    // Whether the name has an entry that still answers: a live asset (given
    // in *asset) or an empty result cached on purpose (AddAsset with an empty
    // pointer, a remembered failure; *asset empty). False when the name is
    // not cached or its asset has died.
    bool FindEntry(const str& name, std::shared_ptr<TAsset>* asset);
    // Caches the asset under the name; with alias also under the name
    // without options and that without its extension (bg.png?alpha is found
    // as bg.png and bg). An empty asset is remembered as an empty result.
    void AddAsset(const str& name, const std::shared_ptr<TAsset>& asset, bool alias);
    void RemoveAsset(const str& name);

    // Main thread: makes the loader the first time, then drops the loader's
    // finished assets here.
    void Update();
    // The loader, null before the first Update or QueueAsset.
    TLoader* GetLoader() const { return mLoader.load(); }

    void RestoreAll() override;
    void ReleaseAll() override;
    // To the loader, made on first use so that no request is lost.
    void QueueAsset(const std::shared_ptr<TAsset>& asset, bool urgent, bool reload = true) override;
    void AddLoaded(std::shared_ptr<TAsset> asset) override;

    // Entries of the cache, dead ones included (tests and diagnostics).
    int GetCacheSize();
    // The names under which a live asset is cached (tests and diagnostics).
    std::vector<str> GetLiveNames();

private:
    // Hashed: a lookup is the hot path (every LoadAsset); the device hooks,
    // the only walks, sort the names first.
    struct NameHash {
        size_t operator()(const str& s) const { return s.Hash(); }
    };
    struct NameEqual {
        bool operator()(const str& a, const str& b) const { return a.Equals(b); }
    };
    using Cache = std::unordered_map<str, std::weak_ptr<TAsset>, NameHash, NameEqual>;

    // The live assets, each once, in name order.
    std::vector<std::shared_ptr<TAsset>> LiveAssets(bool sweepDead);

    TLoader* EnsureLoader();

    Cache mCache;
    std::mutex mLoaderMake;
    std::unique_ptr<TLoader> mLoaderOwner;
    std::atomic<TLoader*> mLoader{nullptr};
};

}  // namespace VO50
