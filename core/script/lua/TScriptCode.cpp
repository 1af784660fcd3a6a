#include "core/script/lua/TScriptCode.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TFile.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/ScriptLibs.h"
#include "core/script/lua/TScript.h"

namespace VO50 {

TScriptCode::TScriptCode(const char* bytes, int byteCount)
    : mCode(str::FromBytes(bytes, byteCount)), mByteCount(byteCount < 0 ? 0 : byteCount) {
    SetState(kLoaded);
}

TScriptCode::~TScriptCode() = default;

TTypeId TScriptCode::TypeId() {
    return reinterpret_cast<TTypeId>(&TScriptCode::TypeId);
}

namespace {

// Feeds lua_load from an engine file, skipping a first "#" line as
// luaL_loadfile does (a newline stands in for it, so line numbers hold).
struct FileReader {
    TFile file;
    char buffer[4096];
    bool first = true;
};

const char* ReadFile(lua_State*, void* data, size_t* size) {
    auto* reader = static_cast<FileReader*>(data);
    size_t n = reader->file.Read(reader->buffer, sizeof reader->buffer);
    if (reader->first) {
        reader->first = false;
        if (n > 0 && reader->buffer[0] == '#') {
            size_t i = 0;
            for (;;) {
                while (i < n && reader->buffer[i] != '\n') ++i;
                if (i < n) break;
                n = reader->file.Read(reader->buffer, sizeof reader->buffer);
                i = 0;
                if (n == 0) break;
            }
            // Keep the newline itself, drop what came before it.
            if (n > 0) {
                *size = n - i;
                return reader->buffer + i;
            }
        }
    }
    *size = n;
    return n > 0 ? reader->buffer : nullptr;
}

int WriteDump(lua_State*, const void* bytes, size_t size, void* data) {
    static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), size);
    return 0;
}

int OpenPackage(lua_State* L) {
    lua_pushcfunction(L, luaopen_package);
    lua_pushstring(L, LUA_LOADLIBNAME);
    lua_call(L, 1, 0);
    return 0;
}

}  // namespace

std::shared_ptr<TScriptCode> LoadScriptCode(const str& fileName, const str& searchPath, str* errorOut) {
    if (fileName.IsEmpty()) return nullptr;
    TAssetManager* const manager = TAssetManager::Instance();
    if (manager) {
        std::shared_ptr<TAsset> cached;
        if (manager->FindEntry(fileName, &cached)) {
            if (!cached) return nullptr;  // a failure, remembered
            if (cached->IsClass(TScriptCode::TypeId())) return std::static_pointer_cast<TScriptCode>(cached);
        }
    }
    std::shared_ptr<TScriptCode> code;

    lua_State* L = luaL_newstate();
    if (!L) {
        if (errorOut) *errorOut = "not enough memory";
        return nullptr;
    }
    if (lua_cpcall(L, OpenPackage, nullptr) != 0) lua_pop(L, 1);
    SetPackagePath(L, searchPath.IsEmpty() ? str(kDefaultSearchPath) : searchPath);

    str name = fileName;
    const int options = name.FindChar('?');
    if (options >= 0) name = name.Substring(0, options);

    auto reader = std::make_unique<FileReader>();
    int status = LUA_ERRFILE;
    if (reader->file.Open(name)) {
        const str chunkName = str("@") + name;
        status = lua_load(L, ReadFile, reader.get(), chunkName.CStr());
    } else {
        lua_pushstring(L, str::Format("cannot open %s", name.CStr()).CStr());
    }
    reader.reset();

    if (status != 0) {
        if (errorOut) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            *errorOut = text ? str::FromBytes(text, int(length)) : str("error loading script");
        }
    } else {
        // With its debug part: a line that names a place in the script
        // (an error, a read the place's check notes) names its line.
        std::string bytes;
        lua_dump(L, WriteDump, &bytes);
        if (bytes.size() < size_t(INT32_MAX))
            code = std::make_shared<TScriptCode>(bytes.data(), int(bytes.size()));
    }
    lua_close(L);
    if (TAssetManager* const now = TAssetManager::Instance()) now->AddAsset(fileName, code, false);
    return code;
}

int DoScriptCodeFile(lua_State* L, const str& searchPath) {
    const str name = ToStr(L, 1);
    if (name.IsEmpty()) return luaL_error(L, "dofile: no script name given");
    str error;
    const std::shared_ptr<TScriptCode> code = LoadScriptCode(name, searchPath, &error);
    if (!code) {
        // A file that is there was read: what failed is Lua's parse, and
        // its message says where. A failure remembered from an earlier
        // read comes back without a message (it was logged then).
        const bool unread = error.Find("cannot open ") == 0 || (error.IsEmpty() && !FileExists(name));
        if (unread)
            return luaL_error(L, "dofile: the script %s cannot be read%s%s", name.CStr(),
                              error.IsNotEmpty() ? ": " : "", error.CStr());
        return luaL_error(L, "dofile: the script %s does not parse%s%s", name.CStr(),
                          error.IsNotEmpty() ? ": " : "", error.CStr());
    }
    const int base = lua_gettop(L);
    if (luaL_loadbuffer(L, code->GetCode(), size_t(code->GetByteCount()), name.CStr()) != 0)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

}  // namespace VO50
