#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/foundation/AssetNames.h"
#include "core/foundation/str.h"

namespace VO50 {

class TAsset;

// What the asset loader needs of a texture atlas: a name list and a build
// that reports how far it has got.
class TLoaderAtlas {
public:
    virtual ~TLoaderAtlas() = default;
    // One image or animation by asset name (options kept).
    virtual void AddImage(const str& name) = 0;
    // Queues the build on the background loader (not urgent).
    virtual void Start() = 0;
    // Fraction built, 0 to 1.
    virtual float GetProgress() = 0;
};

// Makes an empty atlas under a name (empty: a name of its own); null when
// it cannot.
using TLoaderAtlasMaker = std::function<std::shared_ptr<TLoaderAtlas>(const str& name)>;

// Loads a list of assets ahead of time (a level, a screen) and tells how far
// the loading has got, in bytes of the listed files.
//
// The list comes from a Lua list script (RunScript) or from native calls:
// names are file-name map keys found by prefix; per-prefix flags append
// asset options; names collected inside atlas groups go into one texture
// atlas per outermost group. An animation description "x.xml" in a set
// hides every other name of the set that starts with "x" (it loads its own
// images). Names are kept by their plain file name: a name is listed once,
// and an exclusion removes it whatever options it received.
//
// Life: fill, Start, poll Progress until it is 1, destroy. The requested
// assets stay alive while the loader lives. Main thread only.
class TAssetLoader {
public:
    TAssetLoader();
    virtual ~TAssetLoader();
    TAssetLoader(const TAssetLoader&) = delete;
    TAssetLoader& operator=(const TAssetLoader&) = delete;

    // The map key after previous that starts with pattern (with recursive,
    // also below further folders); empty at the end. Keys come in map order.
    virtual str GetNextFile(str pattern, str previous, bool recursive);

    // Adds every name the walk of pattern finds (with the flags applied) to
    // the open atlas group, or to the load list when no group is open; with
    // exclude set, removes them from it instead.
    void AddFiles(str pattern, bool exclude, bool recursive);
    // Queues one file name (flags applied) for the next Start, into the open
    // atlas group when there is one; an empty name is ignored.
    void AddFile(str name);
    // Names starting with prefix get options appended ("?a" or ",a"), the
    // longest matching prefix first. Applies to names added later.
    void SetFlags(str prefix, str options);

    // Opens an atlas group (groups nest); the first non-empty name names
    // the atlas.
    void StartAtlas(str name);
    // Closes a group; closing the outermost makes and starts the atlas of
    // its names. An extra close is ignored.
    void EndAtlas();

    // Closes one open group level, then asks the asset manager for every
    // listed name ("TAssetLoader Failed to load %s" when it gives nothing)
    // and counts its file size; the list is then empty. An animation whose
    // picture was held (TAnimatedTexture) has the picture sent to the loader
    // and counted with it. May be called again for names added later;
    // nothing is counted twice.
    void Start();

    // Fraction of the counted bytes whose assets have finished (loaded or
    // failed, an animation with its picture) or whose atlases are built; 1
    // when nothing was counted. While below 1 the caller sleeps for the
    // setting "assetloaderdelay" milliseconds (default 25) to give the
    // loader thread time.
    float Progress();

    // Runs the list script file in a script host of its own with the list
    // functions, then, when tableName is not empty, loads the global table
    // of that name ("Load"). False when the script fails or the global is
    // not a table; an error inside the list itself goes to "_ALERT" and the
    // result stays true.
    bool RunScript(const str& fileName, const str& tableName);

    // The atlas maker of every loader; without one an atlas group's names
    // load on their own. Main thread, before loaders are used.
    static void SetAtlasMaker(TLoaderAtlasMaker maker);

private:
    // Plain file name -> name with its flag options.
    using NameSet = std::map<str, str, TAssetNameLess>;

    str ApplyFlags(const str& name) const;
    static void RemoveDescribedFiles(NameSet& set);

    std::map<str, str, TAssetNameLess> mFlags;
    NameSet mLoadSet;
    NameSet mAtlasSet;
    std::vector<std::shared_ptr<TLoaderAtlas>> mAtlases;
    std::vector<int64_t> mAtlasSizes;
    size_t mCountedAtlases = 0;
    std::vector<std::shared_ptr<TAsset>> mLoading;
    std::map<const TAsset*, int64_t> mSizes;
    // The held pictures of animations asked for, by animation.
    std::map<const TAsset*, std::shared_ptr<TAsset>> mImages;
    int mAtlasDepth = 0;
    str mAtlasName;
    int64_t mTotal = 0;
};

}  // namespace VO50
