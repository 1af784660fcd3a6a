// The journal's tab base: its fade time, the fades and their records, the
// done report once per opening, pause and resume, and the deferred texture
// loads.

#include "game/journal/JournalTab.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/render/TAnimatedSprite.h"
#include "core/render/TSprite.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/TM_Transform.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

// A tab that does nothing of its own.
class PlainTab : public JournalTab {
public:
    using JournalTab::JournalTab;
    void Update() override {}
    void Draw(bool) override {}
    bool OnMouseDown(const TPoint&) override { return false; }
    void OnShown() override {}
    void SaveState(std::vector<uint8_t>&) override {}
    void LoadState(const uint8_t*) override {}
    int GetStateSize() override { return 0; }
};

// Each call appends its value, so the length of values is the number of calls. The record holds
// this Counter's own address as its owner, so a copied Counter would still report into the one it
// was copied from; keep it in place while a tab holds the record.
struct Counter {
    Counter() {
        record.owner = this;
        record.function = [](void* owner, int value) {
            static_cast<Counter*>(owner)->values.push_back(value);
        };
    }
    JournalCallback record;
    std::vector<int> values;
};

class JournalTabTest : public zvlib::test::WidgetGl {
protected:
    JournalTabTest() : WidgetGl(16, 16) {}
    void SetUp() override {
        WidgetGl::SetUp();
        L = luaL_newstate();
    }
    // The tables were built on L, so they are dropped while the Lua state is still open.
    void TearDown() override {
        tables.clear();
        lua_close(L);
        WidgetGl::TearDown();
    }
    // Assigns the expression to the global gT, pushes it and wraps it from the stack. The fixture
    // owns the result; the pointer stays valid until TearDown even when the vector grows, because
    // the vector holds unique_ptrs.
    TLuaTable* Table(const std::string& expression) {
        EXPECT_EQ(luaL_dostring(L, ("gT = " + expression).c_str()), 0);
        lua_getglobal(L, "gT");
        tables.push_back(std::make_unique<TLuaTable>(L));
        return tables.back().get();
    }

    lua_State* L = nullptr;
    std::vector<std::unique_ptr<TLuaTable>> tables;
    Counter disable, enable;
};

TEST_F(JournalTabTest, ATabStartsHiddenAtFullAlphaWithItsFadeTime) {
    PlainTab tab(Table("{ fadetime = 250.9 }"), &disable.record, &enable.record);
    EXPECT_FALSE(tab.visible);
    // The fraction is cut off, not rounded: 250.9 gives 250, where rounding would give 251.
    EXPECT_EQ(tab.fadetime, 250);
    EXPECT_EQ(tab.drawState.alpha, 1.0f);
    EXPECT_EQ(tab.doneCallback, nullptr);
    EXPECT_EQ(tab.disableButtons, &disable.record);
    EXPECT_EQ(tab.enableButtons, &enable.record);
    // Without a description table the tab can still be built, and its fade time is 0.
    PlainTab bare(nullptr, nullptr, nullptr);
    EXPECT_EQ(bare.fadetime, 0);
}

TEST_F(JournalTabTest, FadesRunOverTheFadeTimeAndCallTheirRecordAtTheEnd) {
    PlainTab tab(Table("{ fadetime = 200 }"), nullptr, nullptr);
    Counter faded;
    tab.drawState.alpha = 0.3f;
    tab.FadeOut(&faded.record);
    EXPECT_EQ(tab.drawState.alpha, 1.0f);  // a fade-out starts from full
    // Whether or not the first 10 ms count, 100 or 110 of the 200 ms have passed after the second
    // frame, so the alpha must lie near the middle.
    Frame(10);
    Frame(100);
    EXPECT_GT(tab.drawState.alpha, 0.2f);
    EXPECT_LT(tab.drawState.alpha, 0.8f);
    EXPECT_TRUE(faded.values.empty());
    // Even without the first frame this makes 210 ms, past the end of the fade.
    Frame(110);
    EXPECT_EQ(tab.drawState.alpha, 0.0f);
    EXPECT_EQ(faded.values, std::vector<int>{0});

    tab.FadeIn(&faded.record);
    EXPECT_EQ(tab.drawState.alpha, 0.0f);
    Frame(10);
    Frame(210);
    EXPECT_EQ(tab.drawState.alpha, 1.0f);
    // The same record serves every fade.
    EXPECT_EQ(faded.values, (std::vector<int>{0, 0}));
}

TEST_F(JournalTabTest, WithFadeTimeZeroASwitchEndsInTheNextFrames) {
    PlainTab tab(Table("{}"), nullptr, nullptr);
    Counter faded;
    tab.FadeIn(&faded.record);
    Frame(16);
    Frame(16);
    EXPECT_EQ(tab.drawState.alpha, 1.0f);
    EXPECT_EQ(faded.values.size(), 1u);
}

TEST_F(JournalTabTest, DoneIsReportedOncePerOpening) {
    PlainTab tab(Table("{}"), nullptr, nullptr);
    Counter done;
    tab.ReportDone();  // before any opening: nothing to call
    tab.Open({}, {}, 5, false, &done.record);
    EXPECT_EQ(tab.doneCallback, &done.record);
    tab.ReportDone();
    // The first report has cleared doneCallback, so the second finds nothing to call and adds no
    // value.
    tab.ReportDone();
    EXPECT_EQ(done.values, std::vector<int>{0});
    EXPECT_EQ(tab.doneCallback, nullptr);
    // Opening with a context sets the record again, so one more report gets through.
    tab.OpenWithContext({}, {}, {}, 2, true, &done.record);
    tab.ReportDone();
    EXPECT_EQ(done.values, (std::vector<int>{0, 0}));
}

TEST_F(JournalTabTest, APausedTabHoldsItsFade) {
    PlainTab tab(Table("{ fadetime = 100 }"), nullptr, nullptr);
    tab.FadeOut(nullptr);
    Frame(10);
    Frame(40);
    const float held = tab.drawState.alpha;
    tab.Pause();
    // Five times the whole fade time: a fade that kept running would have reached 0 here.
    Frame(500);
    EXPECT_EQ(tab.drawState.alpha, held);
    tab.Resume();
    Frame(30);
    EXPECT_LT(tab.drawState.alpha, held);
    // With the 30 ms since Resume and the 40 ms before Pause this passes the 100 ms, so the fade
    // ends where it would have without the pause.
    Frame(100);
    EXPECT_EQ(tab.drawState.alpha, 0.0f);
}

// Ignores the pixel's coordinates, so the whole page is opaque blue and a single pixel read back
// is enough to recognise it.
uint32_t Blue(uint32_t, uint32_t) {
    return 0xFF0000FFu;
}

TEST_F(JournalTabTest, DeferredLoadsGiveTheirSpritesTexturesOnlyWhileAssigned) {
    world.AddPng("page.png", 4, 4, Blue);
    // Two 4x4 frames side by side on an 8x4 sheet, which is where the frame count of 2 below comes
    // from.
    Animation("gem", 8, 4, {{0, 0, 4, 4, 2, 2, 0xFFFF0000u}, {4, 0, 4, 4, 2, 2, 0xFF00FF00u}});
    auto sprite = TSprite::Create(0);
    auto animated = TAnimatedSprite::Create(0);
    std::vector<std::shared_ptr<JournalTab::DeferredLoad>> loads{
        std::make_shared<JournalTab::DeferredLoadSprite>("page.png", sprite),
        std::make_shared<JournalTab::DeferredLoadAnimatedSprite>("gem.xml", animated),
        std::make_shared<JournalTab::DeferredLoadSprite>("", TSprite::Create(0))};
    // Creating a load only notes the file and the sprite; the texture arrives with Assign.
    EXPECT_FALSE(sprite->GetTexture());
    for (auto& load : loads) load->Assign();
    ASSERT_TRUE(sprite->GetTexture());
    ASSERT_TRUE(animated->GetAnimatedTexture());
    EXPECT_EQ(animated->GetFrameCount(), 2);
    auto px = Render([&] { sprite->Draw(TDrawSpec(TVec2(8, 8), 1.0f, 1.0f, 0), -1); });
    EXPECT_EQ(At(px, 8, 8), 0x0000FFu);
    for (auto& load : loads) load->Release();
    EXPECT_FALSE(sprite->GetTexture());
    EXPECT_FALSE(animated->GetAnimatedTexture());
    // The sprite outlives its texture, and drawing it then must leave the pixel black.
    px = Render([&] { sprite->Draw(TDrawSpec(TVec2(8, 8), 1.0f, 1.0f, 0), -1); });
    EXPECT_EQ(At(px, 8, 8), 0u);
}

}  // namespace
}  // namespace velmora::test
