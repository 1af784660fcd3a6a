#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/script/assets/ScriptAssetLoaders.h"
#include "core/script/lua/TScript.h"

namespace VO50::test {

// A temporary folder that holds the log file and any script files, an asset
// manager (it caches compiled scripts) and a fresh script for each test.
class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zvscriptXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        SetLogFolder(mDir.c_str());
        RegisterScriptAssetLoaders();
        assets = std::make_unique<TAssetManager>();
        script = new TScript();
        L = script->GetOwnState();
    }
    void TearDown() override {
        delete script;
        assets.reset();
        SetLogFolder(nullptr);
        std::filesystem::remove_all(mDir);
    }

    std::string Log() const {
        std::ifstream in(mDir + "/logfile.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Writes a file in the temporary folder; returns its real path.
    std::string WriteFile(const std::string& name, const std::string& text) const {
        const std::string path = mDir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The engine name of a file in the temporary folder.
    std::string EngineName(const std::string& name) const { return "::" + mDir + "/" + name; }

    double Number(const char* global) { return script->GetGlobalNumber(global); }
    std::string String(const char* global) { return script->GetGlobalString(global).CStr(); }

    std::string mDir;
    std::unique_ptr<TAssetManager> assets;
    TScript* script = nullptr;
    lua_State* L = nullptr;
};

}  // namespace VO50::test
