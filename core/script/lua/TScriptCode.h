#pragma once

#include <memory>
#include <string>

#include "core/foundation/TAsset.h"
#include "core/foundation/str.h"

namespace VO50 {

// A compiled Lua chunk, an asset cached by its file name: the bytes of a
// lua_dump image without line numbers and local names (they may hold zero
// bytes). Loaded (state 1) from the moment it exists; it has nothing for the
// background loader to do.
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

// A copy of a Lua 5.1 binary chunk without its debug information (line
// numbers, local and upvalue names; the source name is kept). Empty when the bytes are
// not a chunk of this build's layout.
std::string StripChunk(const std::string& chunk);

}  // namespace VO50
