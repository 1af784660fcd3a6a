// The splash screen on the GL device: the volume groups it makes (an odd
// trailing id gets volume 0), its phases on the frame clock, the particle
// canvas fading by 4 alpha steps a heartbeat, a click that skips to the
// fade-out, the wait for the preload, and the formed logo on screen.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/SplashScreen.h"
#include "tests/lib/audio/FakeAudio.h"
#include "tests/lib/frame/LibTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// 8 x 4: the left half opaque red, the right half clear.
uint32_t HalfRed(uint32_t x, uint32_t) {
    return x < 4 ? 0xFFFF0000u : 0x00000000u;
}
uint32_t Blue(uint32_t, uint32_t) {
    return 0xFF0000FFu;
}

// Description tables from Lua expressions, alive as long as the holder.
class LuaTables {
public:
    LuaTables() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~LuaTables() {
        tables.clear();
        lua_close(L);
    }
    TLuaTable& operator()(const std::string& expression) {
        if (luaL_dostring(L, ("return " + expression).c_str()) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
            lua_newtable(L);
        }
        tables.push_back(std::make_unique<TLuaTable>(L));
        return *tables.back();
    }

private:
    lua_State* L;
    std::vector<std::unique_ptr<TLuaTable>> tables;
};

const char kSplash[] =
    "{ soundgroups = { music = { 10, 0.5, 11 }, sfx = { 20, 0.75 } }, trevikintro = 200, "
    "trevikduration = 200, trevikoutro = 100, screen1 = 'logo.png', screen2 = 'pic.png', soundlogo = 'logo' "
    "%s }";

class SplashGl : public WidgetGl {
protected:
    SplashGl() : WidgetGl(1024, 768) {}
    void SetUp() override {
        WidgetGl::SetUp();
        world.AddPng("logo.png", 8, 4, HalfRed);
        world.AddPng("pic.png", 16, 16, Blue);
    }
    void TearDown() override {
        splash.reset();
        Settings::Destroy();
        WidgetGl::TearDown();
    }
    void Make(const char* extra = "") {
        char text[512];
        snprintf(text, sizeof text, kSplash, extra);
        TWindowStyle style(&lua(text));
        splash.reset(static_cast<SplashScreen*>(SplashScreen::Create()));
        splash->Init(&style);
        splash->PostChildrenInit(&style);
    }
    // One heartbeat ms after the last.
    void Beat(uint32_t ms) {
        Frame(ms);
        splash->Update();
    }
    uint32_t& CanvasAt(uint32_t* pixels, int pitch, int x, int y) { return pixels[size_t(y) * pitch + x]; }

    LuaTables lua;
    FakeAudio audio;
    LogFolder log;
    std::unique_ptr<SplashScreen> splash;
};

TEST_F(SplashGl, GroupsAndParticlesFromTheDescription) {
    Make();
    ASSERT_EQ(audio.groups.size(), 3u);
    EXPECT_EQ(std::vector<int>({audio.groups[0].id, audio.groups[0].parent}), std::vector<int>({10, 1}));
    EXPECT_FLOAT_EQ(audio.groups[0].volume, 0.5f);
    EXPECT_EQ(std::vector<int>({audio.groups[1].id, audio.groups[1].parent}), std::vector<int>({11, 1}));
    EXPECT_FLOAT_EQ(audio.groups[1].volume, 0.0f);  // the odd trailing id
    EXPECT_EQ(std::vector<int>({audio.groups[2].id, audio.groups[2].parent}), std::vector<int>({20, 0}));
    EXPECT_FLOAT_EQ(audio.groups[2].volume, 0.75f);
    // One particle per opaque logo pixel, home around the logo's centre.
    ASSERT_EQ(splash->GetParticleCount(), 16u);
    EXPECT_FLOAT_EQ(splash->GetParticles()[0].x, -4.0f);
    EXPECT_FLOAT_EQ(splash->GetParticles()[0].y, -2.0f);
    EXPECT_EQ(splash->GetParticles()[0].color, 0xFFFF0000u);
    EXPECT_EQ(splash->GetPhase(), SplashScreen::kSoundLogo);
}

TEST_F(SplashGl, ASplashWithoutSoundGroupsIsFatal) {
    TWindowStyle style(&lua("{ trevikintro = 10 }"));
    splash.reset(static_cast<SplashScreen*>(SplashScreen::Create()));
    splash->PostChildrenInit(&style);
    EXPECT_TRUE(log.Has("ERROR:soundgroups   FILE:splashscreen.cpp LINE:90"));
}

TEST_F(SplashGl, PhasesFollowTheClockAndTheCanvasFadesByFourAHeartbeat) {
    Make();
    Beat(16);  // the sound logo, then forming
    EXPECT_EQ(splash->GetPhase(), SplashScreen::kForming);
    EXPECT_EQ(audio.Calls("play"), std::vector<std::string>{"play logo"});

    // Two marks in a corner no particle reaches this early: one fades by 4,
    // the other is below 4 and keeps its alpha.
    TTexture* canvas = splash->GetCanvas();
    ASSERT_NE(canvas, nullptr);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(canvas->Lock(&pixels, &pitch, 0));
    CanvasAt(pixels, pitch, 0, 767) = 0x8000FF00u;
    CanvasAt(pixels, pitch, 1, 767) = 0x0300FF00u;
    canvas->Unlock();
    Beat(16);
    Beat(16);
    ASSERT_TRUE(canvas->Lock(&pixels, &pitch, 1));
    EXPECT_EQ(CanvasAt(pixels, pitch, 0, 767), 0x7800FF00u);
    EXPECT_EQ(CanvasAt(pixels, pitch, 1, 767), 0x0300FF00u);
    canvas->Unlock();

    for (int i = 0; i < 12; ++i) Beat(16);  // 224 ms: past the intro
    EXPECT_EQ(splash->GetPhase(), SplashScreen::kFormed);
    for (int i = 0; i < 14; ++i) Beat(16);  // past the duration
    EXPECT_EQ(splash->GetPhase(), SplashScreen::kFadingOut);
    EXPECT_EQ(audio.Calls("fadeout"), std::vector<std::string>{"fadeout logo 100"});
    EXPECT_GT(splash->GetPictureAlpha(), 0.95f);
    for (int i = 0; i < 8; ++i) Beat(16);
    EXPECT_FLOAT_EQ(splash->GetCoverAlpha(), 1.0f);
}

TEST_F(SplashGl, AClickWhileFormingSkipsToTheFadeOut) {
    Make();
    EXPECT_TRUE(splash->OnMouseDown(TPoint{5, 5}));  // the sound logo phase ignores it
    EXPECT_EQ(splash->GetPhase(), SplashScreen::kSoundLogo);
    Beat(16);
    Beat(16);
    EXPECT_TRUE(splash->OnKeyDown(' ', 0));
    EXPECT_EQ(splash->GetPhase(), SplashScreen::kFadingOut);
    for (int i = 0; i < 10; ++i) Beat(16);
    EXPECT_FLOAT_EQ(splash->GetPictureAlpha(), 0.0f);  // the second picture never came
    EXPECT_FLOAT_EQ(splash->GetCoverAlpha(), 1.0f);
}

TEST_F(SplashGl, TheSplashWaitsForItsPreload) {
    new Settings(str(log.Dir().c_str()));
    Make(", assets = { graphics = { 'pic.png' }, audio = { 'one', 'two' } }");
    Beat(16);
    EXPECT_TRUE(splash->OnMouseDown(TPoint{5, 5}));
    for (int i = 0; i < 10; ++i) Beat(16);  // far past the outro: loaded one a heartbeat
    EXPECT_FALSE(splash->IsPreloadPending());
    EXPECT_EQ(audio.Calls("load"), std::vector<std::string>({"load logo", "load two", "load one"}));
    // Without a description of assets nothing is pending.
    Make();
    EXPECT_FALSE(splash->IsPreloadPending());
}

TEST_F(SplashGl, TheFormedLogoIsPaintedAtHomeAndDrawnOverTheSecondPicture) {
    Make();
    for (int i = 0; i < 16; ++i) Beat(16);
    ASSERT_EQ(splash->GetPhase(), SplashScreen::kFormed);
    for (int i = 0; i < 8; ++i) Beat(16);
    ASSERT_EQ(splash->GetPhase(), SplashScreen::kFormed);
    // On the canvas the logo's opaque half sits at its home, centred on the
    // screen: columns 508..511, rows 382..385; its clear half paints nothing.
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(splash->GetCanvas()->Lock(&pixels, &pitch, 1));
    for (int y = 382; y < 386; ++y) {
        std::string row;
        for (int x = 506; x < 514; ++x) row += CanvasAt(pixels, pitch, x, y) == 0xFFFF0000u ? 'r' : '.';
        EXPECT_EQ(row, "..rrrr..") << y;
    }
    splash->GetCanvas()->Unlock();
    // On screen, one screen pixel per picture pixel: the red logo and the
    // 16 x 16 blue picture centred over black (columns 504..519, rows
    // 376..391), the logo's 16 pixels over the picture's and the last of
    // its fading trails tinting a few more.
    auto px = Render([&] { splash->Draw(); });
    int red = 0, blue = 0, strayBlue = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            const uint32_t c = px[size_t(y) * 1024 + size_t(x)];
            if (VO50::test::Near(c & 0xFFFFFFu, 0xFF0000u, 8)) ++red;
            if ((c & 0xFF) > 0x60 && ((c >> 16) & 0xFF) < 0x20)
                ++(x >= 504 && x < 520 && y >= 376 && y < 392 ? blue : strayBlue);
        }
    EXPECT_EQ(red, 16);
    EXPECT_GE(blue, 256 - 16 - 8);
    EXPECT_LE(blue, 256 - 16);
    EXPECT_EQ(strayBlue, 0);
}

}  // namespace
}  // namespace zvlib::test
