#pragma once

// The magic tab's drawn pieces under test: the texture world (memory files,
// the asset manager with the texture and script loaders, a null or GL
// device), the library's frame clock and tween manager moved by the test,
// Lua tables from expressions, the fixtures of tests/data/magic, and
// particle functions evaluated on a value stack laid out as the engine
// lays it out.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/particles/TLuaParticleSystem.h"
#include "core/particles/TParticleFunction.h"
#include "core/script/assets/ScriptAssetLoaders.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "game/base/JournalCallback.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/TransformManager.h"
#include "tests/core/render/support/TextureTestSupport.h"

namespace velmora::test {

using Floats = std::vector<float>;

// The function's result for the arguments, or nothing when it refuses.
inline std::optional<Floats> Eval(VO50::TParticleFunction& function, const std::vector<Floats>& args = {}) {
    float data[VO50::TParticleStack::kMaxFloats] = {};
    uint8_t sizes[VO50::TParticleStack::kMaxEntries] = {};
    VO50::TParticleStack stack;
    stack.data = data;
    stack.sizes = sizes;
    stack.capacity = VO50::TParticleStack::kMaxEntries;
    stack.dataCapacity = VO50::TParticleStack::kMaxFloats;
    int at = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        sizes[i] = uint8_t(args[i].size());
        stack.offsets[i] = at;
        for (float v : args[i]) data[at++] = v;
    }
    stack.offsets[args.size()] = at;
    stack.count = int(args.size());
    VO50::TParticleContext context;
    VO50::TParticleCursor cursor;
    cursor.stack = &stack;
    cursor.top = uint8_t(args.size());
    cursor.argumentCount = uint8_t(args.size());
    if (!function.Evaluate(context, cursor)) return std::nullopt;
    return Floats(data, data + sizes[0]);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Everything above on a null device; GL tests call UseGl first.
class MagicViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VO50::RegisterScriptAssetLoaders();
        VO50::TLuaParticleSystem::SetRandomSeed(4242u);
        zvlib::DeltaTime::Create();
        zvlib::TransformManager::Create();
        zvlib::DeltaTime::Instance()->lastTime = 1000;
        if (!mGl) world.UseNullDevice();
    }
    void TearDown() override {
        zvlib::TransformManager::Destroy();
        zvlib::DeltaTime::Destroy();
        VO50::TLuaParticleSystem::SetRandomSeed(std::nullopt);
        tables.clear();
        if (L) lua_close(L);
    }

    // One frame ms after the last: the clock moves, the tweens follow.
    void Frame(uint32_t ms) {
        zvlib::DeltaTime::Instance()->delta = int32_t(ms);
        zvlib::DeltaTime::Instance()->lastTime += ms;
        zvlib::TransformManager::Instance()->Update();
    }
    // Frames of step ms until ms have passed.
    void Run(uint32_t ms, uint32_t step = 10) {
        for (uint32_t t = 0; t < ms; t += step) Frame(step);
    }

    // The table a Lua expression makes; kept until the test ends.
    VO50::TLuaTable& Table(const std::string& expression) {
        if (!L) {
            L = luaL_newstate();
            luaL_openlibs(L);
        }
        const std::string code = "return " + expression;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
            lua_newtable(L);
        }
        tables.push_back(std::make_unique<VO50::TLuaTable>(L));
        return *tables.back();
    }

    // A file of tests/data served under its own name ("magic/tiles.xml").
    void AddData(const std::string& name) {
        const std::string bytes = ReadFile(std::string(ZV_TEST_DATA_DIR) + "/" + name);
        EXPECT_FALSE(bytes.empty()) << name;
        world.files.Add(name, VO50::test::Bytes(bytes.begin(), bytes.end()));
    }
    // The test tile sheet: 16 x 16 frames registered at their centre.
    void AddTileSheet() {
        AddData("magic/tiles.xml");
        AddData("magic/tiles.png");
    }

    std::vector<std::string> LogLines() const {
        std::vector<std::string> out;
        std::istringstream in(world.files.Log());
        std::string line;
        while (std::getline(in, line)) {
            const size_t at = line.find(": ", 20);
            if (at != std::string::npos) out.push_back(line.substr(at + 2));
        }
        return out;
    }
    bool LogHas(const std::string& text) const {
        for (const std::string& l : LogLines())
            if (l == text) return true;
        return false;
    }

    bool mGl = false;
    VO50::test::TextureWorld world;
    lua_State* L = nullptr;
    std::vector<std::unique_ptr<VO50::TLuaTable>> tables;
};

// A record that counts its calls and the values it got.
struct CountingCallback {
    CountingCallback() {
        record.owner = this;
        record.function = [](void* owner, int value) {
            auto* self = static_cast<CountingCallback*>(owner);
            self->values.push_back(value);
            if (self->log) self->log->push_back(self->name);
        };
    }
    CountingCallback(const CountingCallback&) = delete;
    int Count() const { return int(values.size()); }

    JournalCallback record;
    std::vector<int> values;
    std::vector<std::string>* log = nullptr;
    std::string name;
};

}  // namespace velmora::test
