#pragma once

// A particle world for the tests: a temporary folder for the log and for
// script files, an asset manager (it caches compiled scripts), the settings
// store emptied afterwards and the particle generator on a fixed seed.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/Log.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TAssetManager.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/particles/TParticleCollection.h"
#include "core/script/assets/ScriptAssetLoaders.h"
#include "core/script/lua/TScript.h"

namespace VO50::test {

class ParticleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zvparticlesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        SetLogFolder(mDir.c_str());
        RegisterScriptAssetLoaders();
        assets = std::make_unique<TAssetManager>();
        TLuaParticleSystem::SetRandomSeed(12345u);
    }
    void TearDown() override {
        assets.reset();
        TLuaParticleSystem::SetRandomSeed(std::nullopt);
        for (const char* key : {"lpsonescript", "brokenindexedverts"}) SetSetting(key, "");
        SetLogFolder(nullptr);
        std::filesystem::remove_all(mDir);
    }

    std::string Log() const {
        std::ifstream in(mDir + "/logfile.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int LogCount(const std::string& needle) const {
        const std::string text = Log();
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }
    // Writes a file in the temporary folder; answers its engine name.
    std::string WriteFile(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = std::filesystem::path(mDir) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return "::" + path.string();
    }

    // Lua run on the system's own state; the error text, or empty.
    static std::string Exec(TLuaParticleSystem& system, const std::string& code) {
        lua_State* L = system.GetScript()->GetState();
        const int top = lua_gettop(L);
        std::string error;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
            error = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_settop(L, top);
        return error;
    }
    // A global number of the system's state.
    static double Global(TLuaParticleSystem& system, const char* name) {
        return system.GetScript()->GetGlobalNumber(name);
    }

    // The live records, oldest first, as copies of their first n floats.
    static std::vector<std::vector<float>> Live(const TLuaParticleSystem& system, int n) {
        std::vector<std::vector<float>> out;
        for (float* r : system.GetCollection()->GetLiveList()) out.emplace_back(r, r + n);
        return out;
    }

    std::string mDir;
    std::unique_ptr<TAssetManager> assets;
};

}  // namespace VO50::test
