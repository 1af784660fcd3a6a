#pragma once

// The magic tab under test: its description (tests/data/magic/magictab.lua)
// over the flat tile sheet on the offscreen GL device, a window script that
// records the scripts the tab runs, the player record and the library's
// settings (pointer, difficulty) in a temporary folder, the frame clock and
// tween manager moved by the test, and boards written through the saved
// state so that every test knows its board.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/JournalMagicTab.h"
#include "game/magic/MagicSides.h"
#include "lib/widgets/Settings.h"
#include "core/script/text/TRendererGlyphDevice.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/core/script/TestScriptServices.h"
#include "tests/core/script/TextTestSupport.h"
#include "tests/game/magic/MagicViewTestSupport.h"

namespace velmora::test {

// One cell of a hand-made board: type, colour, quarter turns.
struct CellSpec {
    int x, y, type, colour, turns;
};

class MagicTabFixture : public MagicViewFixture {
protected:
    static constexpr int kW = 160, kH = 160;

    MagicTabFixture() { mGl = true; }

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.UseGlDevice(kW, kH, &error)) << "no GL device: " << error;
        world.renderer->SetViewport(VO50::TRect(0, 0, kW, kH));
        world.renderer->PushClipRect(VO50::TRect(0, 0, kW, kH));
        MagicViewFixture::SetUp();
        VO50::TZvMiniVecDraw::Instance()->SetDevice(&glyphs);
        VO50::TZvMiniVecDraw::Instance()->Calibrate();
        world.AddPng("magic/dialog.png", 40, 20, [](uint32_t, uint32_t) { return 0xFF808080u; });
        AddTileSheet();
        AddData("magic/fx/flow.lua");
        AddData("magic/fx/dot.png");
        // The window script answers for the script layer; the world keeps
        // the render services.
        services = std::make_unique<VO50::TestScriptServices>();
        VO50::SetRenderServices(&world.platform);
        manager = new VO50::TWindowManager();
        services->SetWindowManager(manager);
        manager->SetScript(new VO50::TWindowScript());
        Lua("gCalls = ''\n"
            "function ShowMinigameForFunDialog() gCalls = gCalls .. 'forfun;' end\n"
            "function ShowMinigamePlayAgainDialog() gCalls = gCalls .. 'playagain;' end\n"
            "function JournalCloseButtonPressed(b) gCalls = gCalls .. 'close;' end\n");
        char pattern[] = "/tmp/zvmagictabXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        prefsDir = pattern;
        VO50::SetSetting("encryptionkey", "UGxheUtleQ");
        new zvlib::Settings(VO50::str(prefsDir.c_str()));
        PointAt(-100, -100);
        new QLNPlayerData();
        Player().record = PlayerDataRecord();
        Player().record.magicsOwned = 1;
        Table("{}");
        const std::string file = ReadFile(std::string(ZV_TEST_DATA_DIR) + "/magic/magictab.lua");
        ASSERT_EQ(luaL_dostring(L, file.c_str()), 0) << lua_tostring(L, -1);
        tables.push_back(std::make_unique<VO50::TLuaTable>(L));
        description = tables.back().get();
    }
    void TearDown() override {
        tab.reset();
        QLNPlayerData::Destroy();
        zvlib::Settings::Destroy();
        VO50::SetSetting("cheatmode", "");
        delete manager;
        services->SetWindowManager(nullptr);
        services.reset();
        VO50::SetRenderServices(&world.platform);
        std::error_code ec;
        std::filesystem::remove_all(prefsDir, ec);
        VO50::TZvMiniVecDraw::Instance()->SetDevice(nullptr);
        MagicViewFixture::TearDown();
    }

    QLNPlayerData& Player() { return *QLNPlayerData::Instance(); }
    lua_State* WindowL() { return manager->GetScript()->GetOwnState(); }
    void Lua(const std::string& code) {
        lua_State* s = WindowL();
        if (luaL_dostring(s, code.c_str()) != 0) {
            ADD_FAILURE() << lua_tostring(s, -1);
            lua_pop(s, 1);
        }
    }
    std::string Calls() {
        lua_State* s = WindowL();
        lua_getglobal(s, "gCalls");
        const std::string out = lua_tostring(s, -1) ? lua_tostring(s, -1) : "";
        lua_pop(s, 1);
        return out;
    }
    void PointAt(int x, int y) {
        zvlib::Settings::Instance()->mouseX = x;
        zvlib::Settings::Instance()->mouseY = y;
    }

    // The tab, seeded; visible as the journal shows it.
    JournalMagicTab& MakeTab(uint32_t seed = 7) {
        random = std::make_unique<SeededMagicRandom>(seed);
        tab = std::make_unique<JournalMagicTab>(*description, &disable.record, &enable.record, random.get());
        tab->visible = true;
        return *tab;
    }
    // The journal opens on the tab and shows it.
    void OpenAndShow(int reason = 5, bool canCharge = true) {
        tab->Open({}, {}, reason, canCharge, &done.record);
        tab->OnShown();
    }
    // Frames of step ms (the tab's update after the tweens) until ms passed.
    void Play(uint32_t ms, uint32_t step = 20) {
        for (uint32_t t = 0; t < ms; t += step) {
            Frame(step);
            tab->Update();
        }
    }
    // Frames until the condition holds or limitMs have passed.
    template <class Cond>
    bool PlayUntil(Cond cond, uint32_t limitMs = 10000, uint32_t step = 20) {
        for (uint32_t t = 0; t < limitMs && !cond(); t += step) {
            Frame(step);
            tab->Update();
        }
        return cond();
    }

    // The saved state of a board of cols x rows with the given cells, start
    // and goal at the bottom-centre and top-centre cells.
    std::vector<uint8_t> BoardBytes(int cols, int rows, const std::vector<CellSpec>& cells) {
        const MagicBoardLimits& limits = tab->Limits();
        std::vector<uint8_t> bytes(size_t(limits.StateSize()), 0);
        bytes[0] = uint8_t(cols);
        bytes[1] = uint8_t(rows);
        bytes[2] = uint8_t((cols - 1) / 2);
        bytes[3] = uint8_t(rows - 1);
        bytes[4] = uint8_t((cols - 1) / 2);
        bytes[5] = 0;
        for (const CellSpec& c : cells) {
            uint8_t* cell = &bytes[size_t(6 + 5 * (c.x * limits.rowMax + c.y))];
            cell[0] = 1;
            cell[1] = uint8_t(c.type);
            cell[2] = c.type == MagicTile::kBox ? 1 : 0;
            cell[3] = uint8_t(c.colour);
            cell[4] = uint8_t(c.turns);
        }
        return bytes;
    }
    // The board every flow test plays: a bar under a T under the goal T,
    // boxes of earth left of the middle T and right of the goal. Turned as
    // saved, one click on each of the three pipes solves it.
    std::vector<uint8_t> ThreeClickBoard() {
        return BoardBytes(3, 3,
                          {{1, 2, MagicTile::kBar, 0, 1},
                           {1, 1, MagicTile::kT, 0, 2},
                           {1, 0, MagicTile::kT, 0, 0},
                           {0, 1, MagicTile::kBox, 0, 1},
                           {2, 0, MagicTile::kBox, 0, 3}});
    }
    // The tab drawn live on black, read back; one letter per pixel of row
    // y (x0..x1) or column x (y0..y1): G green, R red, B blue, W white,
    // Y yellow, g the grey base, . black, ? anything else.
    std::vector<uint32_t> RenderTab() {
        EXPECT_TRUE(world.renderer->BeginDraw());
        EXPECT_EQ(world.device->Clear(VO50::gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0),
                  VO50::gpu::Result::Ok);
        EXPECT_TRUE(world.renderer->Begin2d());
        tab->Draw(false);
        world.renderer->End2d();
        world.renderer->EndDraw();
        return world.ReadScreen(kW, kH);
    }
    static char Letter(uint32_t c) {
        static const std::pair<uint32_t, char> legend[] = {{0x00FF00, 'G'}, {0xFF0000, 'R'}, {0x0000FF, 'B'},
                                                           {0xFFFFFF, 'W'}, {0xFFFF00, 'Y'}, {0x404040, 'g'},
                                                           {0x000000, '.'}};
        for (const auto& l : legend)
            if (VO50::test::Near(c & 0xFFFFFFu, l.first, 3)) return l.second;
        return '?';
    }
    static std::string Row(const std::vector<uint32_t>& px, int y, int x0, int x1) {
        std::string out;
        for (int x = x0; x < x1; ++x) out.push_back(Letter(px[size_t(y) * kW + size_t(x)]));
        return out;
    }
    static std::string Column(const std::vector<uint32_t>& px, int x, int y0, int y1) {
        std::string out;
        for (int y = y0; y < y1; ++y) out.push_back(Letter(px[size_t(y) * kW + size_t(x)]));
        return out;
    }

    // Clicks the centre of a cell.
    bool Click(MagicCell cell) {
        const VO50::TVec2 p = tab->CellScreenPoint(cell);
        return tab->OnMouseDown(VO50::TPoint(int(p.x), int(p.y)));
    }

    VO50::TRendererGlyphDevice glyphs;
    VO50::texttest::TestFonts fonts;
    std::unique_ptr<VO50::TestScriptServices> services;
    VO50::TWindowManager* manager = nullptr;
    std::string prefsDir;
    VO50::TLuaTable* description = nullptr;
    std::unique_ptr<SeededMagicRandom> random;
    std::unique_ptr<JournalMagicTab> tab;
    CountingCallback disable, enable, done;
};

}  // namespace velmora::test
