#pragma once

#include <memory>
#include <string>

#include "core/foundation/TAsset.h"
#include "core/foundation/str.h"

struct lua_State;

namespace VO50 {

// A compiled Lua chunk, an asset cached by its file name: the bytes of a
// lua_dump image with its debug part (the source line of every instruction,
// the names of locals and upvalues), so that what names a place in the
// script names its line; they may hold zero bytes. Loaded (state 1) from the moment it exists; it has nothing
// for the background loader to do.
class TScriptCode : public TAsset {
public:
    TScriptCode(const char* bytes, int byteCount);

    static TTypeId TypeId();

    const char* GetClassName() const override { return "TScriptCode"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TAsset::IsClass(id); }
    ~TScriptCode() override;
    bool Process() override { return false; }

    const char* GetCode() const { return mCode.CStr(); }
    int GetByteCount() const { return mByteCount; }

private:
    str mCode;
    int mByteCount;
};

// The compiled chunk of a script file, null on failure. The asset manager's
// cache answers first; otherwise the file is compiled and the result cached
// there under the file name. The cache holds code only while someone else
// does (it keeps no asset alive), but a failure stays remembered: the name
// answers null without touching the file until the cache is swept
// (TAssetManager::ReleaseAll). Without an asset manager nothing is cached.
// searchPath empty means the default; the name is cut at its first "?"
// (asset options). On a compile failure the Lua error text goes to
// *errorOut when given. Any thread: the compile runs in a Lua state of its
// own.
std::shared_ptr<TScriptCode> LoadScriptCode(const str& fileName, const str& searchPath, str* errorOut);

// The body of the program's dofile(name), called with the name at index 1:
// the chunk of LoadScriptCode(name, searchPath) run with its results, which
// it returns (their count). A file that cannot be read or does not parse is
// a Lua error naming it ("dofile: the script ... does not parse: ...").
int DoScriptCodeFile(lua_State* L, const str& searchPath);

}  // namespace VO50
