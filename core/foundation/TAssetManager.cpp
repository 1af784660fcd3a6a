#include "core/foundation/TAssetManager.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/foundation/Log.h"
#include "core/foundation/TAssetContainer.h"
#include "core/foundation/TLoader.h"
#include "core/foundation/TypedFormat.h"

namespace VO50 {

namespace {

std::atomic<TAssetManager*> gInstance{nullptr};

// The cache lock, one per process, made by the first manager and kept to the
// end so that an asset dying late can still reach it.
// A plain recursive mutex: a lookup is the hot path, and an asset dying
// under the lock may come back for it.
std::recursive_mutex& CacheLock() {
    static auto* const lock = new std::recursive_mutex();
    return *lock;
}
using CacheHold = std::lock_guard<std::recursive_mutex>;

struct LoaderRegistry {
    std::shared_mutex lock;
    std::map<str, TAssetLoadFn, TAssetNameLess> byExtension;
};

LoaderRegistry& Registry() {
    static LoaderRegistry registry;
    return registry;
}

TAssetLoadFn FindLoader(const str& extension) {
    LoaderRegistry& registry = Registry();
    std::shared_lock<std::shared_mutex> lock(registry.lock);
    const auto it = registry.byExtension.find(extension);
    return it == registry.byExtension.end() ? TAssetLoadFn() : it->second;
}

// Names are cut at ASCII separators, which never occur inside a multi-byte
// UTF-8 character, so byte positions are safe.
std::string_view View(const str& s) {
    return std::string_view(s.CStr(), size_t(s.ByteLength()));
}

str Make(std::string_view v) {
    return str::FromBytes(v.data(), int(v.size()));
}

}  // namespace

TAssetManager::TAssetManager() {
    CacheLock();
    gInstance.store(this);
}

TAssetManager::~TAssetManager() {
    ReleaseAll();
    // Stops and joins the loader thread; what it still held dies here.
    mLoader.store(nullptr);
    mLoaderOwner.reset();
    TAssetManager* self = this;
    gInstance.compare_exchange_strong(self, nullptr);
    CacheHold lock(CacheLock());
    mCache.clear();
}

TAssetManager* TAssetManager::Instance() {
    return gInstance.load();
}

void TAssetManager::RegisterLoader(const str& extension, TAssetLoadFn loader) {
    LoaderRegistry& registry = Registry();
    std::unique_lock<std::shared_mutex> lock(registry.lock);
    if (loader)
        registry.byExtension[extension] = std::move(loader);
    else
        registry.byExtension.erase(extension);
}

std::shared_ptr<TAsset> TAssetManager::LoadAsset(const str& name, bool load, bool quiet) {
    if (std::shared_ptr<TAsset> cached = FindAsset(name)) {
        if (load && cached->GetState() == TAsset::kNotLoaded) cached->LoadIfNotLoaded();
        return cached;
    }

    // name = key [selector] [options]
    const std::string_view full = View(name);
    const size_t question = full.find('?');
    const str options = question == std::string_view::npos ? str() : Make(full.substr(question));
    const std::string_view keyAndSelector = full.substr(0, question);
    const size_t angle = keyAndSelector.find('<');
    const str selector = angle == std::string_view::npos ? str() : Make(keyAndSelector.substr(angle));
    const str key = Make(keyAndSelector.substr(0, angle));

    const str file = ResolveAssetFile(key);
    if (file.IsEmpty()) {
        if (!quiet && !IsAssetReported(key))
            WriteLog(
                TypedFormat("TAssetManager::LoadAsset: Failed to find assetName %s with any standard "
                            "extension (jpg/jp2/png/anm/xml/ogg/mod/p3d/dae)",
                            name));
        return nullptr;
    }
    const std::string_view fileView = View(file);
    const size_t dot = fileView.rfind('.');
    const str extension = dot == std::string_view::npos ? str() : Make(fileView.substr(dot + 1));

    const TAssetLoadFn loader = FindLoader(extension);
    if (!loader) return nullptr;
    std::shared_ptr<TAsset> asset = loader(file + options);
    if (!asset) return nullptr;
    if (load && asset->GetState() == TAsset::kNotLoaded) asset->LoadIfNotLoaded();

    if (selector.IsEmpty()) {
        AddAsset(name, asset, true);
        return asset;
    }
    // The scene file goes under its own names; the full name keeps the
    // object it selects, so asking again gives the same answer.
    AddAsset(key + options, asset, true);
    if (!asset->IsClass(TAssetContainer::TypeId())) return nullptr;
    std::shared_ptr<TAsset> object = static_cast<TAssetContainer*>(asset.get())->FindAsset(selector);
    if (object) AddAsset(name, object, false);
    return object;
}

std::shared_ptr<TAsset> TAssetManager::FindAsset(const str& name) {
    CacheHold lock(CacheLock());
    const auto it = mCache.find(name);
    return it == mCache.end() ? nullptr : it->second.lock();
}

bool TAssetManager::FindEntry(const str& name, std::shared_ptr<TAsset>* asset) {
    CacheHold lock(CacheLock());
    const auto it = mCache.find(name);
    if (it == mCache.end()) return false;
    *asset = it->second.lock();
    if (*asset) return true;
    // An entry made from an empty pointer never had an owner; one whose
    // asset died did, and no longer answers.
    const std::weak_ptr<TAsset> none;
    return !it->second.owner_before(none) && !none.owner_before(it->second);
}

void TAssetManager::AddAsset(const str& name, const std::shared_ptr<TAsset>& asset, bool alias) {
    const std::weak_ptr<TAsset> weak = asset;
    str base, bare;
    if (alias) {
        base = StripAssetOptions(name);
        const std::string_view v = View(base);
        if (v.empty() || v.back() != ']') {
            // Only a dot of the file part starts an extension ("a.b/c" has none).
            const size_t dot = v.rfind('.');
            const size_t slash = v.rfind('/');
            const bool hasExtension =
                dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
            bare = hasExtension ? Make(v.substr(0, dot)) : base;
        }
    }
    CacheHold lock(CacheLock());
    mCache[name] = weak;
    if (!alias) return;
    mCache[base] = weak;
    if (bare.IsNotEmpty()) mCache[bare] = weak;
}

void TAssetManager::RemoveAsset(const str& name) {
    CacheHold lock(CacheLock());
    mCache.erase(name);
}

TLoader* TAssetManager::EnsureLoader() {
    if (TLoader* loader = mLoader.load()) return loader;
    std::lock_guard<std::mutex> make(mLoaderMake);
    if (!mLoaderOwner) {
        mLoaderOwner = std::make_unique<TLoader>();
        mLoader.store(mLoaderOwner.get());
    }
    return mLoaderOwner.get();
}

void TAssetManager::Update() {
    EnsureLoader()->ProcessFinished();
}

std::vector<std::shared_ptr<TAsset>> TAssetManager::LiveAssets(bool sweepDead) {
    std::vector<std::pair<str, std::shared_ptr<TAsset>>> named;
    {
        CacheHold lock(CacheLock());
        for (auto it = mCache.begin(); it != mCache.end();) {
            if (std::shared_ptr<TAsset> asset = it->second.lock()) {
                named.emplace_back(it->first, std::move(asset));
                ++it;
            } else if (sweepDead) {
                it = mCache.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first.Less(b.first); });
    // An asset cached under several names is told once.
    std::unordered_set<const TAsset*> seen;
    std::vector<std::shared_ptr<TAsset>> live;
    for (auto& entry : named)
        if (seen.insert(entry.second.get()).second) live.push_back(std::move(entry.second));
    return live;
}

void TAssetManager::ReleaseAll() {
    // The hooks run outside the lock: they may use the cache.
    for (const auto& asset : LiveAssets(true)) asset->OnDeviceLost();
}

void TAssetManager::RestoreAll() {
    for (const auto& asset : LiveAssets(false)) asset->OnDeviceRestored();
}

void TAssetManager::QueueAsset(const std::shared_ptr<TAsset>& asset, bool urgent, bool reload) {
    EnsureLoader()->Queue(asset, urgent, reload);
}

void TAssetManager::AddLoaded(std::shared_ptr<TAsset> asset) {
    if (TLoader* loader = mLoader.load()) loader->AddFinished(std::move(asset));
}

int TAssetManager::GetCacheSize() {
    CacheHold lock(CacheLock());
    return int(mCache.size());
}

std::vector<str> TAssetManager::GetLiveNames() {
    CacheHold lock(CacheLock());
    std::vector<str> names;
    for (const auto& [name, asset] : mCache)
        if (!asset.expired()) names.push_back(name);
    return names;
}

}  // namespace VO50
