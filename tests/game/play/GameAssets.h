// The game's own content under the play-screen tests: every file of assets/
// in the test's file list, its string table, the play window's types, and a
// dofile that reads them as the program's does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TScriptCode.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalTabButton.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNHintButton.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/PlaceScript.h"
#include "tests/lib/adventure/GameplayTestSupport.h"
#include "tests/tools/contentkit/DecodedPicture.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace velmora::test {

inline std::filesystem::path AssetsFolder() {
    return std::filesystem::path(ZV_SOURCE_DIR) / "assets";
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's dofile (the main script's, as the program's start-up
// installs it): the engine's files compiled and cached by LoadScriptCode,
// here the files of assets/ and those a test registers over them.
inline int ProgramDoFile(lua_State* L) {
    return VO50::DoScriptCodeFile(L, VO50::str());
}

// A picture of assets/, decoded (0xAARRGGBB).
using Picture = contentkit::test::Picture;
inline Picture DecodeAsset(const std::string& name) {
    return contentkit::test::Decode(AssetsFolder() / name);
}

inline int Channel(uint32_t p, int shift) {
    return int((p >> shift) & 0xFF);
}

// Largest difference of the colour channels.
inline int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

// A location played headless on the offscreen GL device, over assets/.
class GameAssetsGl : public zvlib::test::GameplayLocationGl {
protected:
    // The play window's types, every file of assets/, the strings, the
    // program's dofile (doFile: another reader of the test's own) and
    // DoPlaceScript over it.
    void UseGameAssets(lua_CFunction doFile = &ProgramDoFile) {
        namespace fs = std::filesystem;
        manager->RegisterWindowType("Gameplay", &QLNGameplay::Create);
        manager->RegisterWindowType("GameplayHud", &QLNGameplayHud::Create);
        manager->RegisterWindowType("HintButton", &QLNHintButton::Create);
        manager->RegisterWindowType("TabButton", &JournalTabButton::Create);
        manager->RegisterWindowType("GameplayJournal", &GameplayJournal::Create);
        const fs::path assets = AssetsFolder();
        for (const auto& entry : fs::recursive_directory_iterator(assets))
            if (entry.is_regular_file())
                AddFile(fs::relative(entry.path(), assets).generic_string(), entry.path());
        ASSERT_TRUE(strings.LoadFile("strings.xml"));
        lua_pushcfunction(L, doFile);
        lua_setfield(L, LUA_GLOBALSINDEX, "dofile");
        // As the program's start-up: a place's script runs through that
        // dofile, its reads of globals nothing has set noted.
        zvlib::RegisterPlaceScriptFunction(L);
    }
};

// The first place's scripts read as the front end reads them, for a player
// who has seen every tutorial; the main script waits for messages as the
// program's does, so the buttons' commands reach it and run there.
class FirstPlaceGl : public GameAssetsGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        UseGameAssets();
        if (HasFatalFailure()) return;
        data = new QLNPlayerData();
        data->record.tutorialsShown = 0xFFFFFFFFu;
        ASSERT_EQ(Exec("dofile('scripts/play/playwindow.lua'); dofile(kLocationScripts[1])"), "");
        ASSERT_EQ(Start("while true do WaitForMessage() end"), 0);
        logBefore = Log().size();
    }
    void TearDown() override {
        delete data;
        GameplayLocationGl::TearDown();
    }
    std::string NewLog() const { return Log().substr(logBefore); }
    // The table the Lua expression gives, or null.
    std::unique_ptr<VO50::TLuaTable> Table(const std::string& expression) {
        const int top = lua_gettop(L);
        const std::string code = "return " + expression;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 || !lua_istable(L, -1)) {
            lua_settop(L, top);
            return nullptr;
        }
        auto table = std::make_unique<VO50::TLuaTable>(L);
        lua_settop(L, top);
        return table;
    }
    // The first place opened as the front end opens it, in play, the
    // elder's welcome heard out.
    QLNGameplay* OpenInPlay() {
        EXPECT_EQ(Exec("PushModal('location'); MakeDialog { LocationPlayWindow(1) }"), "");
        VO50::TModalWindow* top = manager->GetTopModal();
        QLNGameplay* gp = top ? VO50::WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
        if (!gp || !gp->IsInitialised() || gp->IsFailed()) {
            ADD_FAILURE() << "the play window did not open: " << NewLog();
            return nullptr;
        }
        if (!RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 400)) {
            ADD_FAILURE() << "never in play: " << gp->GetStateWord() << NewLog();
            return nullptr;
        }
        auto conversation = gp->GetConversationController();
        if (!conversation ||
            !RunUntil([&] { return conversation->GetState() == zvlib::ConversationController::kIdle; }, 3000))
            ADD_FAILURE() << "the welcome never ended";
        return gp;
    }

    QLNPlayerData* data = nullptr;
    size_t logBefore = 0;
};

}  // namespace velmora::test
