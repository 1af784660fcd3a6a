#pragma once

// The game's screens over the real window script and the library's
// heartbeat: the player record and the settings over a temporary "user:",
// a string table, the screens' window types, and a recording audio
// manager. The GL fixture adds the offscreen device of 1024 x 768, the
// game's font and pictures served from memory, and reads the screen back.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/foundation/TStringTable.h"
#include "core/platform/TPlatform.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TMessage.h"
#include "core/script/text/TRendererGlyphDevice.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TScreen.h"
#include "core/script/windows/TWindowManager.h"
#include "game/base/QLNPlayerData.h"
#include "game/screens/HelpScreen.h"
#include "game/screens/MagicHelpScreen.h"
#include "game/screens/QLNDialogWindow.h"
#include "game/screens/QLNMainMenu.h"
#include "game/screens/QLNMap.h"
#include "game/screens/ZVTextScroll.h"
#include "lib/widgets/LibraryWindowTypes.h"
#include "lib/widgets/Settings.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/lib/audio/FakeAudio.h"
#include "tests/lib/frame/HeartbeatSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace velmora::test {

using namespace VO50;

inline void RegisterScreenTypes(TWindowManager* manager) {
    manager->RegisterWindowType("DialogWindow", &QLNDialogWindow::Create);
    manager->RegisterWindowType("HelpWindow", &HelpScreen::Create);
    manager->RegisterWindowType("MagicHelpWindow", &MagicHelpScreen::Create);
    manager->RegisterWindowType("MainMenu", &QLNMainMenu::Create);
    manager->RegisterWindowType("Map", &QLNMap::Create);
    manager->RegisterWindowType("TextScroll", &ZVTextScroll::Create);
}

inline std::string Row(const std::string& label, const std::string& text) {
    return "<Row><Cell><Data>" + label + "</Data></Cell><Cell><Data>" + text + "</Data></Cell></Row>";
}

class ScreensFixture : public zvlib::test::HeartbeatFixture {
protected:
    void SetUp() override {
        HeartbeatFixture::SetUp();
        SetSetting("encryptionkey", "U2NyZWVuc0tleQ");
        new zvlib::Settings(str(prefsFolder.Dir().c_str()));
        QLNPlayerData::Create();
        zvlib::RegisterLibraryWindowTypes();
        RegisterScreenTypes(manager);
        facade->Data().SetStringTable(&strings);
        ASSERT_EQ(Exec("function MousePointer(on) gPointer = on end\n"
                       "function ContinueMap() gContinued = (gContinued or 0) + 1 end\n"),
                  "");
    }
    void TearDown() override {
        QLNPlayerData::Destroy();
        zvlib::Settings::Destroy();
        facade->Data().SetStringTable(nullptr);
        HeartbeatFixture::TearDown();
        ClearSettings();
    }
    void LoadStrings(const std::string& rows) {
        const std::string xml = "<Workbook><Table>" + rows + "</Table></Workbook>";
        ASSERT_TRUE(strings.LoadBytes(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), "test"));
    }
    // The window of that name in the top modal, when it is a T.
    template <typename T>
    T* Find(const char* name) {
        TModalWindow* top = manager->GetTopModal();
        return WindowCast<T>(top ? top->FindChild(name, -1) : nullptr);
    }
    // Opens a modal window with the description list (Lua text).
    void Open(const std::string& modal, const std::string& windows) {
        ASSERT_EQ(Exec("PushModal('" + modal + "'); MakeDialog { " + windows + " }"), "");
    }
    // Frames of the window system every 16 ms up to platform time ms.
    void RunTo(uint32_t ms) {
        for (; now <= ms; now += 16) FrameAt(now);
    }
    void RunFor(uint32_t ms) { RunTo(now + ms); }
    void Post(int type) {
        manager->PostMessage(new TMessage(type, str(), nullptr));
        manager->ProcessMessages();
    }
    PlayerDataRecord& Record() { return QLNPlayerData::Instance()->record; }

    zvlib::test::LogFolder prefsFolder;
    zvlib::test::FakeAudio audio;
    TStringTable strings;
    uint32_t now = 16;
};

// The same over the GL device: the screen drawn through the window tree and
// read back.
class ScreensGl : public ScreensFixture {
protected:
    static constexpr int kW = 1024, kH = 768;

    void SetUp() override {
        // The window system's services come after the world's.
        world = std::make_unique<VO50::test::TextureWorldWith<VO50::TestRenderServices>>();
        ScreensFixture::SetUp();
        std::string error;
        ASSERT_TRUE(UseGlScreen(*world, kW, kH, &error)) << "no GL device: " << error;
        TZvMiniVecDraw::Instance()->SetDevice(&glyphs);
        TZvMiniVecDraw::Instance()->Calibrate();
    }
    void TearDown() override {
        TZvMiniVecDraw::Instance()->SetDevice(nullptr);
        ScreensFixture::TearDown();
        world.reset();
    }
    // A picture filled with one colour (0xAARRGGBB).
    void AddPicture(const std::string& name, uint32_t w, uint32_t h, uint32_t colour) {
        sColour = colour;
        world->AddPng(name, w, h, [](uint32_t, uint32_t) { return sColour; });
    }
    // Loads waiting pictures, draws the tree and reads the screen back.
    std::vector<uint32_t> Screen() {
        for (int i = 0; i < 3; ++i) world->manager.Update();
        EXPECT_TRUE(manager->Draw());
        return world->ReadScreen(kW, kH);
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
        return px[size_t(y) * kW + x] & 0xFFFFFFu;
    }
    static int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
    static int Green(uint32_t c) { return int((c >> 8) & 0xFF); }
    static int Blue(uint32_t c) { return int(c & 0xFF); }
    void PointAt(int x, int y) {
        zvlib::Settings::Instance()->mouseX = x;
        zvlib::Settings::Instance()->mouseY = y;
    }

    // The game's own content in place of the pictures made here: every file
    // of assets/ served from memory, its string table, labels translated as
    // the program's start turns them on.
    void UseGameAssets() {
        const std::filesystem::path assets = Assets();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(assets))
            if (entry.is_regular_file()) {
                const std::string bytes = ReadText(entry.path());
                world->files.Add(std::filesystem::relative(entry.path(), assets).generic_string(),
                                 VO50::test::Bytes(bytes.begin(), bytes.end()));
            }
        ASSERT_TRUE(strings.LoadFile("strings.xml"));
        script->SetLabelTranslation(true);
    }
    static std::filesystem::path Assets() { return std::filesystem::path(ZV_SOURCE_DIR) / "assets"; }
    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<VO50::test::TextureWorldWith<VO50::TestRenderServices>> world;
    TRendererGlyphDevice glyphs;
    static inline uint32_t sColour = 0;
};

}  // namespace velmora::test
