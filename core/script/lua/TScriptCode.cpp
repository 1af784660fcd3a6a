#include "core/script/lua/TScriptCode.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TFile.h"
#include "core/script/lua/Lua.h"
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

// --- chunk stripping -------------------------------------------------------

// Walks one function of a 5.1 chunk, copying it with empty debug parts.
class ChunkStripper {
public:
    explicit ChunkStripper(const std::string& in) : mIn(in) {}

    bool Run(std::string* out) {
        // Header: signature, version 0x51, format 0, endianness, sizes of
        // int, size_t, Instruction, lua_Number, integral flag.
        if (mIn.size() < 12 || mIn.compare(0, 4, LUA_SIGNATURE) != 0 || Byte(4) != 0x51 || Byte(5) != 0)
            return false;
        if (Byte(6) != 1 || Byte(7) != sizeof(int) || Byte(8) != sizeof(size_t) || Byte(9) != 4 ||
            Byte(10) != sizeof(lua_Number))
            return false;
        mOut.assign(mIn, 0, 12);
        mPos = 12;
        if (!Function(0)) return false;
        if (mPos != mIn.size()) return false;
        *out = std::move(mOut);
        return true;
    }

private:
    unsigned Byte(size_t at) const { return static_cast<unsigned char>(mIn[at]); }

    bool Take(size_t n, bool copy) {
        if (n > mIn.size() - mPos) return false;
        if (copy) mOut.append(mIn, mPos, n);
        mPos += n;
        return true;
    }

    bool Int(int* value, bool copy) {
        if (sizeof(int) > mIn.size() - mPos) return false;
        std::memcpy(value, mIn.data() + mPos, sizeof(int));
        return Take(sizeof(int), copy) && *value >= 0;
    }

    bool String(bool copy) {
        size_t size = 0;
        if (sizeof size > mIn.size() - mPos) return false;
        std::memcpy(&size, mIn.data() + mPos, sizeof size);
        return Take(sizeof size, copy) && Take(size, copy);
    }

    void PutInt(int value) { mOut.append(reinterpret_cast<const char*>(&value), sizeof value); }

    bool Function(int depth) {
        if (depth > 200) return false;
        // The source name stays, so that errors still name the file.
        if (!String(true)) return false;
        int n = 0;
        // line defined, last line defined, then nups, params, vararg, stack
        if (!Take(2 * sizeof(int) + 4, true)) return false;
        if (!Int(&n, true) || !Take(size_t(n) * 4, true)) return false;  // code
        if (!Int(&n, true)) return false;                                // constants
        for (int i = 0; i < n; ++i) {
            if (mPos >= mIn.size()) return false;
            const unsigned type = Byte(mPos);
            if (!Take(1, true)) return false;
            bool ok = true;
            switch (type) {
                case LUA_TNIL:
                    break;
                case LUA_TBOOLEAN:
                    ok = Take(1, true);
                    break;
                case LUA_TNUMBER:
                    ok = Take(sizeof(lua_Number), true);
                    break;
                case LUA_TSTRING:
                    ok = String(true);
                    break;
                default:
                    ok = false;
            }
            if (!ok) return false;
        }
        if (!Int(&n, true)) return false;  // nested functions
        for (int i = 0; i < n; ++i)
            if (!Function(depth + 1)) return false;
        // Debug parts: line info, locals, upvalue names; all emptied.
        if (!Int(&n, false) || !Take(size_t(n) * sizeof(int), false)) return false;
        if (!Int(&n, false)) return false;
        for (int i = 0; i < n; ++i)
            if (!String(false) || !Take(2 * sizeof(int), false)) return false;
        if (!Int(&n, false)) return false;
        for (int i = 0; i < n; ++i)
            if (!String(false)) return false;
        PutInt(0);
        PutInt(0);
        PutInt(0);
        return true;
    }

    const std::string& mIn;
    std::string mOut;
    size_t mPos = 0;
};

}  // namespace

std::string StripChunk(const std::string& chunk) {
    std::string out;
    if (!ChunkStripper(chunk).Run(&out)) return std::string();
    return out;
}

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
        std::string dump;
        lua_dump(L, WriteDump, &dump);
        std::string stripped = StripChunk(dump);
        const std::string& bytes = stripped.empty() ? dump : stripped;
        if (bytes.size() < size_t(INT32_MAX))
            code = std::make_shared<TScriptCode>(bytes.data(), int(bytes.size()));
    }
    lua_close(L);
    if (TAssetManager* const now = TAssetManager::Instance()) now->AddAsset(fileName, code, false);
    return code;
}

}  // namespace VO50
