#include "core/script/assets/TAssetLoader.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include "core/foundation/AssetNames.h"
#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/TAsset.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TFile.h"
#include "core/foundation/TypedFormat.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TSurfaceTexture.h"
#include "core/script/assets/AssetLoaderSupport.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TScript.h"

namespace VO50 {

namespace {

TLoaderAtlasMaker& AtlasMaker() {
    static TLoaderAtlasMaker maker;
    return maker;
}

std::string_view View(const str& s) {
    return std::string_view(s.CStr(), size_t(s.ByteLength()));
}

bool StartsWith(const str& s, const str& prefix) {
    const std::string_view v = View(s), p = View(prefix);
    return v.size() >= p.size() && v.compare(0, p.size(), p) == 0;
}

int64_t FileSize(const str& name) {
    TFile file;
    if (!file.Open(name)) return 0;
    const int64_t size = file.GetSize();
    return size > 0 ? size : 0;
}

// What a listed asset weighs in the progress: the bytes of the file its
// name stands for, found as the asset manager finds it (a name may leave
// out its extension, as a layer names its animation), and at least one, so
// that the progress waits for every asset it asked for.
int64_t AssetWeight(const str& name) {
    const std::string_view full = View(name);
    const str key = str::FromBytes(full.data(), int(full.substr(0, full.find('<')).size()));
    const str file = ResolveAssetFile(key);
    return std::max<int64_t>(file.IsNotEmpty() ? FileSize(file) : 0, 1);
}

}  // namespace

TAssetLoader::TAssetLoader() = default;
TAssetLoader::~TAssetLoader() = default;

void TAssetLoader::SetAtlasMaker(TLoaderAtlasMaker maker) {
    AtlasMaker() = std::move(maker);
}

str TAssetLoader::GetNextFile(str pattern, str previous, bool recursive) {
    str cursor = previous;
    return FindNextAssetFile(pattern, cursor, recursive) ? cursor : str();
}

str TAssetLoader::ApplyFlags(const str& name) const {
    str named = name;
    bool hasOptions = named.FindChar('?') >= 0;
    // Every key that starts the name sorts at or before it; keys that do
    // not start it may sort between them, so they are skipped, not a stop.
    for (auto it = mFlags.upper_bound(name); it != mFlags.begin();) {
        --it;
        if (it->second.IsEmpty() || !StartsWith(name, it->first)) continue;
        named += hasOptions ? str(",") : str("?");
        named += it->second;
        hasOptions = true;
    }
    return named;
}

void TAssetLoader::AddFiles(str pattern, bool exclude, bool recursive) {
    NameSet& target = mAtlasDepth > 0 ? mAtlasSet : mLoadSet;
    for (str name = GetNextFile(pattern, str(), recursive); name.IsNotEmpty();
         name = GetNextFile(pattern, name, recursive)) {
        if (exclude)
            target.erase(name);
        else if (target.find(name) == target.end())
            target.emplace(name, ApplyFlags(name));
    }
}

void TAssetLoader::AddFile(str name) {
    if (name.IsEmpty()) return;
    NameSet& target = mAtlasDepth > 0 ? mAtlasSet : mLoadSet;
    if (target.find(name) == target.end()) target.emplace(name, ApplyFlags(name));
}

void TAssetLoader::SetFlags(str prefix, str options) {
    mFlags[prefix] = options;
}

void TAssetLoader::RemoveDescribedFiles(NameSet& set) {
    for (auto it = set.begin(); it != set.end(); ++it) {
        const std::string_view key = View(it->first);
        if (key.size() < 4 || key.compare(key.size() - 4, 4, ".xml") != 0) continue;
        const str stem = str::FromBytes(key.data(), int(key.size() - 4));
        for (auto other = set.lower_bound(stem); other != set.end() && StartsWith(other->first, stem);) {
            if (other == it)
                ++other;
            else
                other = set.erase(other);
        }
    }
}

void TAssetLoader::StartAtlas(str name) {
    ++mAtlasDepth;
    if (name.IsNotEmpty() && mAtlasName.IsEmpty()) mAtlasName = name;
}

void TAssetLoader::EndAtlas() {
    if (mAtlasDepth <= 0) return;
    if (--mAtlasDepth > 0) return;
    RemoveDescribedFiles(mAtlasSet);
    if (!mAtlasSet.empty()) {
        const TLoaderAtlasMaker& maker = AtlasMaker();
        std::shared_ptr<TLoaderAtlas> atlas = maker ? maker(mAtlasName) : nullptr;
        if (!atlas) {
            // No atlases to be had: the images still load, one by one.
            for (const auto& entry : mAtlasSet) mLoadSet.insert(entry);
        } else {
            int64_t size = 0;
            for (const auto& entry : mAtlasSet) {
                atlas->AddImage(entry.second);
                size += FileSize(entry.first);
            }
            mAtlases.push_back(atlas);
            mAtlasSizes.push_back(size);
            atlas->Start();
        }
        mAtlasSet.clear();
    }
    // A group that made nothing must not name the next one either.
    mAtlasName = str();
}

void TAssetLoader::Start() {
    if (mAtlasDepth > 0) EndAtlas();
    if (mLoadSet.empty() && mCountedAtlases == mAtlases.size()) return;
    RemoveDescribedFiles(mLoadSet);
    TAssetManager* const manager = TAssetManager::Instance();
    for (const auto& [file, named] : mLoadSet) {
        std::shared_ptr<TAsset> asset = manager ? manager->LoadAsset(named, false, false) : nullptr;
        if (!asset) {
            if (!IsAssetReported(named)) WriteLog(TypedFormat("TAssetLoader Failed to load %s", named));
            continue;
        }
        // Two names may give one asset (an alias): it counts once.
        if (mSizes.count(asset.get())) continue;
        int64_t size = AssetWeight(file);
        // An animation made while pictures were held has its frames but not
        // yet their picture: the picture is asked for now and waited for.
        if (asset->IsClass(TAnimatedTexture::TypeId()))
            if (std::shared_ptr<TSurfaceTexture> image =
                    std::static_pointer_cast<TAnimatedTexture>(asset)->RequestImage()) {
                size += AssetWeight(StripAssetOptions(image->GetName()));
                mImages[asset.get()] = std::move(image);
            }
        mSizes[asset.get()] = size;
        mLoading.push_back(std::move(asset));
        mTotal += size;
    }
    mLoadSet.clear();
    // Each atlas counts once, however often Start runs.
    for (; mCountedAtlases < mAtlases.size(); ++mCountedAtlases) mTotal += mAtlasSizes[mCountedAtlases];
}

float TAssetLoader::Progress() {
    // Nothing to wait for is finished: a loading screen must not wait for
    // ever on 0 of 0.
    if (mTotal <= 0) return 1.0f;
    int64_t loaded = 0;
    for (const auto& asset : mLoading) {
        if (asset->GetState() == TAsset::kNotLoaded) continue;
        const auto image = mImages.find(asset.get());
        if (image != mImages.end() && image->second->GetState() == TAsset::kNotLoaded) continue;
        loaded += mSizes[asset.get()];
    }
    for (size_t i = 0; i < mCountedAtlases; ++i) {
        float done = mAtlases[i]->GetProgress();
        done = done < 0.0f ? 0.0f : (done > 1.0f ? 1.0f : done);
        loaded += int64_t(double(mAtlasSizes[i]) * double(done));
    }
    if (loaded < mTotal) {
        const int delay = GetSetting(SettingKeys::kAssetLoaderDelay, "25").ToInt();
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        return float(double(loaded) / double(mTotal));
    }
    return 1.0f;
}

bool TAssetLoader::RunScript(const str& fileName, const str& tableName) {
    // A host of its own: the list script's globals vanish with it.
    auto script = std::make_unique<TScript>();
    lua_State* L = script->GetOwnState();
    if (!L) return false;
    LuaBinding::Register(L, "_AddFiles", this, &TAssetLoader::AddFiles);
    LuaBinding::Register(L, "SetFlags", this, &TAssetLoader::SetFlags);
    LuaBinding::Register(L, "Start", this, &TAssetLoader::Start);
    LuaBinding::Register(L, "GetNextFile", this, &TAssetLoader::GetNextFile);
    LuaBinding::Register(L, "_StartAtlas", this, &TAssetLoader::StartAtlas);
    LuaBinding::Register(L, "_EndAtlas", this, &TAssetLoader::EndAtlas);

    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, kAssetLoaderSupport, kAssetLoaderSupportLength, "assetloadersupport.lua") == 0)
        script->RunFunction(0, LUA_MULTRET);
    lua_settop(L, top);

    if (!script->RunScript(fileName)) return false;
    if (tableName.IsEmpty()) return true;

    lua_State* S = script->GetState();
    const int base = lua_gettop(S);
    // Read raw: a list script's metatable on the globals runs no code here.
    RawGetGlobal(S, tableName.CStr());
    if (!lua_istable(S, -1)) {
        lua_settop(S, base);
        return false;
    }
    RawGetGlobal(S, "Load");
    lua_insert(S, -2);
    script->RunFunction(1, 0);
    lua_settop(S, base);
    return true;
}

}  // namespace VO50
