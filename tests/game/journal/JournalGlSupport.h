/*
 * Sets up and takes down the surroundings a journal tab needs, with helpers to drive it. A
 * subclass supplies text rows through Strings(); SetUp hands members of the fixture to global
 * singletons by raw pointer, and TearDown unhooks them again. In between, a test describes a tab
 * with Table(), moves time with Tween() and checks pixels with Render() and At().
 */
#pragma once

// The journal's tabs on the offscreen GL device of 1024 x 768, over the
// real window script and services facade: pictures and scripts served from
// memory, the game's font, a string table of the test's own, the real
// settings with a user "Ann", and the player record.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TStringTable.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/text/TRendererGlyphDevice.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "game/base/QLNPlayerData.h"
#include "lib/widgets/LibraryWindowTypes.h"
#include "lib/widgets/Settings.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/lib/frame/HeartbeatSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace velmora::test {

using namespace VO50;

class JournalGl : public zvlib::test::HeartbeatFixture {
protected:
    static constexpr int kW = 1024, kH = 768;

    // Rows of the string table: label, text.
    virtual std::vector<std::pair<std::string, std::string>> Strings() const { return {}; }

    // A failed ASSERT only returns from this function: an override that called it runs on, but
    // gtest then skips the test body and still calls TearDown.
    void SetUp() override {
        world = std::make_unique<VO50::test::TextureWorldWith<VO50::TestRenderServices>>();
        HeartbeatFixture::SetUp();
        zvlib::RegisterLibraryWindowTypes();
        std::string error;
        ASSERT_TRUE(world->UseGlDevice(kW, kH, &error)) << "no GL device: " << error;
        facade->Data().SetScreenMode(kW, kH, false, false, 0);
        world->renderer->SetViewport(TRect(0, 0, kW, kH));
        world->renderer->PushClipRect(TRect(0, 0, kW, kH));
        manager->SetRenderer(nullptr);
        screen->SetSize(kW, kH);
        VO50::TZvMiniVecDraw::Instance()->SetDevice(&glyphs);
        VO50::TZvMiniVecDraw::Instance()->Calibrate();
        AddFile("fonts/default.mvec", std::filesystem::path(ZV_SOURCE_DIR) / "assets/fonts/default.mvec");
        std::string xml = "<Workbook><Table>";
        auto rows = Strings();
        // For the user Ann this leads to talk_Ann.log in UserDir(), the file the goals tests cut
        // short.
        rows.push_back({"journal_dialog", "user:talk_%%s.log"});
        // Nothing is escaped here, so a row must not hold '<' or '&', which would break the XML.
        for (const auto& row : rows)
            xml += "<Row><Cell><Data>" + row.first + "</Data></Cell><Cell><Data>" + row.second +
                   "</Data></Cell></Row>";
        xml += "</Table></Workbook>";
        ASSERT_TRUE(strings.LoadBytes(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), "test"));
        facade->Data().SetStringTable(&strings);
        std::filesystem::create_directories(UserDir());
        SetFileFolders(str(UserDir().c_str()), str(), str());
        SetSetting("encryptionkey", "Sm91cm5hbEtleQ");
        new zvlib::Settings(str(prefsFolder.Dir().c_str()));
        ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
        new QLNPlayerData();
    }
    void TearDown() override {
        QLNPlayerData::Destroy();
        zvlib::Settings::Destroy();
        SetFileFolders(str(), str(), str());
        ClearFileMap();
        facade->Data().SetStringTable(nullptr);
        VO50::TZvMiniVecDraw::Instance()->SetDevice(nullptr);
        // These were made over the Lua state, so they go before the base teardown; an override
        // releases what it built from them before calling this one.
        tables.clear();
        HeartbeatFixture::TearDown();
        world.reset();
    }
    std::string UserDir() const { return prefsFolder.Dir() + "/user"; }
    void AddFile(const std::string& name, const std::filesystem::path& path) {
        // A path that cannot be opened raises no error here: the name is added with empty
        // contents.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        AddText(name, text.str());
    }
    void AddText(const std::string& name, const std::string& text) {
        world->files.Add(name, VO50::test::Bytes(text.begin(), text.end()));
    }
    // A table made by a Lua expression in the window script.
    TLuaTable* Table(const std::string& expression) {
        // The same global is overwritten by each call; a failing expression leaves its former
        // value there. The returned pointer belongs to tables and stays valid until TearDown, even
        // as the vector grows.
        EXPECT_EQ(Exec("gJournalTestTable = " + expression), "");
        lua_getglobal(L, "gJournalTestTable");
        tables.push_back(std::make_unique<TLuaTable>(L));
        return tables.back().get();
    }
    // One tween frame ms after the last.
    void Tween(uint32_t ms) {
        // Time moves by hand, not by the real clock: twenty calls of Tween(20) make 400 ms.
        Clock().delta = int32_t(ms);
        Clock().lastTime += ms;
        zvlib::TransformManager::Instance()->Update();
    }
    // Draws on black inside a 2D block; the screen read back.
    template <typename Draw>
    std::vector<uint32_t> Render(Draw draw) {
        // ASSERT cannot be used in a function that returns a value, so a failed step is recorded
        // and the drawing goes on.
        EXPECT_TRUE(world->renderer->BeginDraw());
        EXPECT_EQ(world->device->Clear(VO50::gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0),
                  VO50::gpu::Result::Ok);
        EXPECT_TRUE(world->renderer->Begin2d());
        draw();
        world->renderer->End2d();
        world->renderer->EndDraw();
        return world->ReadScreen(kW, kH);
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
        // Rows of kW pixels follow one another: (100, 2) is index 2 * 1024 + 100 = 2148. The mask
        // drops the alpha byte, so Render's opaque black reads as 0. The caller keeps x and y on
        // the screen.
        return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu;
    }

    std::unique_ptr<VO50::test::TextureWorldWith<VO50::TestRenderServices>> world;
    VO50::TRendererGlyphDevice glyphs;
    VO50::TStringTable strings;
    zvlib::test::LogFolder prefsFolder;
    std::vector<std::unique_ptr<TLuaTable>> tables;
};

}  // namespace velmora::test
