#pragma once

#include <memory>
#include <string>

#include "core/foundation/str.h"

namespace VO50 {

// A compiled Lua chunk kept in the cache: the bytes of a lua_dump image
// without line numbers and local names (they may hold zero bytes). Loaded from the moment it exists.
class TScriptCode {
public:
    TScriptCode(const char* bytes, int byteCount);
    virtual ~TScriptCode() = default;

    virtual const char* GetClassName() const { return "TScriptCode"; }
    int GetLoadState() const { return 1; }

    const char* GetCode() const { return mCode.CStr(); }
    int GetByteCount() const { return mByteCount; }

private:
    str mCode;
    int mByteCount;
};

// The compiled chunk of a script file, compiled once and cached under the
// file name, a failure too (null). searchPath empty means the default; the
// name is cut at its first "?" (asset options). On a compile failure the
// Lua error text goes to *errorOut when given. Any thread: the compile runs
// in a Lua state of its own.
std::shared_ptr<TScriptCode> LoadScriptCode(const str& fileName, const str& searchPath, str* errorOut);

// The cache behind LoadScriptCode. Find answers whether the name is cached
// at all (*code may then be null: a cached failure).
bool FindCachedScriptCode(const str& name, std::shared_ptr<TScriptCode>* code);
void CacheScriptCode(const str& name, const std::shared_ptr<TScriptCode>& code);

// A copy of a Lua 5.1 binary chunk without its debug information (line
// numbers, local and upvalue names; the source name is kept). Empty when the bytes are
// not a chunk of this build's layout.
std::string StripChunk(const std::string& chunk);

}  // namespace VO50
