// The game's own "magictab" description over the committed content: every
// picture, sheet and particle script it names loads, and a board made from
// it appears, is skipped and flies to its finale.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/render/TAnimatedSprite.h"
#include "core/script/text/FontCache.h"
#include "game/magic/JournalMagicColor.h"
#include "game/magic/JournalMagicTopGem.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/widgets/ToolTip.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/game/journal/MagicTabTestSupport.h"

namespace velmora::test {
namespace {

using State = JournalMagicTab::State;

class MagicTabContent : public MagicTabFixture {
protected:
    void SetUp() override {
        MagicTabFixture::SetUp();
        const std::filesystem::path assets = std::filesystem::path(ZV_SOURCE_DIR) / "assets";
        for (const char* folder : {"images/journal/magic", "fx/magic"})
            for (const auto& entry : std::filesystem::directory_iterator(assets / folder)) {
                const std::string bytes = ReadFile(entry.path().string());
                world.files.Add(std::filesystem::relative(entry.path(), assets).generic_string(),
                                VO50::test::Bytes(bytes.begin(), bytes.end()));
            }
        // The game's own font, so that texts take the room the player sees.
        const std::string font = ReadFile((assets / "fonts/default.mvec").string());
        fonts.files["fonts/default.mvec"] = std::vector<uint8_t>(font.begin(), font.end());
        VO50::FreeFonts();
        const std::string script = ReadFile((assets / "scripts/journal/magictab.lua").string());
        ASSERT_EQ(luaL_dostring(L, script.c_str()), 0) << lua_tostring(L, -1);
        lua_getglobal(L, "magictab");
        ASSERT_TRUE(lua_istable(L, -1));
        tables.push_back(std::make_unique<VO50::TLuaTable>(L));
        description = tables.back().get();
    }
};

TEST_F(MagicTabContent, TheGamesDescriptionLoadsItsContentAndPlaysToItsFinale) {
    Player().record.magicsOwned = 0b01011;
    Player().record.tutorialsShown = 0xFFFFFFFFu;
    MakeTab();
    ASSERT_EQ(tab->Colours().size(), 5u);
    tab->Open({}, {}, 1, true, &done.record);
    tab->OnShown();
    // The intro, air's padlock falling, then the board appearing.
    ASSERT_TRUE(PlayUntil([&] { return tab->ChargeColour() == JournalMagicTab::kNoColourIndex; }, 20000));
    EXPECT_EQ(tab->SelectedColour(), 1);
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kIdle; }, 20000));
    const MagicBoard& board = tab->Board();
    EXPECT_GE(board.Columns(), 3);
    EXPECT_LE(board.Columns(), 6);
    EXPECT_LE(board.Rows(), 5);
    for (const JournalTilePtr& tile : tab->Tiles()) EXPECT_EQ(tile->GetScale(), 1.0f);
    VO50::SetSetting("cheatmode", "1");
    tab->Skip();
    EXPECT_EQ(tab->state, State::kFinale);
    ASSERT_TRUE(PlayUntil([&] { return done.Count() > 0; }, 20000));
    EXPECT_EQ(Calls(), "close;");
    for (const std::string& line : LogLines()) {
        EXPECT_EQ(line.find("did not load"), std::string::npos) << line;
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
        EXPECT_EQ(line.find("not found"), std::string::npos) << line;
    }
}

// A text object shows its text as written: the header and footer carry the
// words the player reads, not a string-table label that would be drawn raw.
TEST_F(MagicTabContent, TheHeaderAndFooterAreTheWordsThePlayerReads) {
    const std::string strings =
        ReadFile((std::filesystem::path(ZV_SOURCE_DIR) / "assets/strings.xml").string());
    ASSERT_FALSE(strings.empty());
    for (const char* key : {"headertext", "footertext"}) {
        std::unique_ptr<VO50::TLuaTable> t{description->GetTable(key)};
        ASSERT_TRUE(t) << key;
        const std::string text = t->GetString("text", VO50::str()).CStr();
        EXPECT_NE(text.find(' '), std::string::npos) << key << ": " << text;
        EXPECT_EQ(strings.find("<Data>" + text + "</Data></Cell><Cell>"), std::string::npos)
            << key << " names the label " << text;
    }
}

// The finale's trails are left alone while switched off and died out; what
// the player sees of them frame by frame is what trails updated every frame
// show: none before the finale, as many sparks of each owned magic after
// each frame of the flight, dying out after it, none while the journal is
// closed.
TEST_F(MagicTabContent, TheFinaleTrailsShowFrameByFrameWhatTrailsUpdatedEveryFrameShow) {
    Player().record.magicsOwned = 0b01011;
    Player().record.tutorialsShown = 0xFFFFFFFFu;
    MakeTab();
    const auto& finale = tab->FinaleSystems();
    ASSERT_EQ(finale.size(), 5u);
    std::vector<std::unique_ptr<zvlib::ParticleSystem>> reference;
    for (const auto& f : finale) {
        reference.push_back(std::make_unique<zvlib::ParticleSystem>(f->GetScript(), nullptr, false));
        reference.back()->AddVector("dLocus", 2);
        reference.back()->Build(false);
        reference.back()->SetScriptNumber("gActive", 0);
        ASSERT_TRUE(f->GetSystem() && reference.back()->GetSystem());
    }
    std::vector<int> counts, expected;
    int most = 0;
    auto frame = [&] {
        Frame(20);  // the flight's end switches the trails off here
        std::vector<double> active;
        for (const auto& f : finale) active.push_back(f->GetScriptNumber("gActive"));
        tab->Update();
        for (size_t i = 0; i < finale.size(); ++i) {
            const zvlib::ParticleVector* locus = finale[i]->GetVector("dLocus");
            reference[i]->SetVectorComponent("dLocus", 0, locus->values[0]);
            reference[i]->SetVectorComponent("dLocus", 1, locus->values[1]);
            reference[i]->SetScriptNumber("gActive", active[i]);
            reference[i]->GetSystem()->Update(20);
            counts.push_back(finale[i]->GetSystem()->GetParticleCount());
            expected.push_back(reference[i]->GetSystem()->GetParticleCount());
            most = std::max(most, counts.back());
        }
    };
    tab->Open({}, {}, 1, true, &done.record);
    tab->OnShown();
    for (int i = 0; i < 40; ++i) frame();
    VO50::SetSetting("cheatmode", "1");
    tab->Skip();
    for (int i = 0; i < 400 && done.Count() == 0; ++i) frame();
    ASSERT_GT(done.Count(), 0);
    for (int i = 0; i < 60; ++i) frame();
    tab->visible = false;
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(counts, expected);
    EXPECT_GT(most, 0);
    for (size_t i = counts.size() - 5; i < counts.size(); ++i) EXPECT_EQ(counts[i], 0);
}

// A colour's tooltip reads on one line in a box wider than tall, whatever
// the colour button it names: locked, unlocked or the mana pool's gem.
TEST_F(MagicTabContent, TheColoursTooltipsAreOneLineWiderThanTall) {
    Player().record.magicsOwned = 0b00011;
    Player().record.tutorialsShown = 0xFFFFFFFFu;
    MakeTab();
    tab->Open({}, {}, 5, false, &done.record);
    tab->OnShown();
    ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating && tab->state == State::kIdle; }, 20000));
    ASSERT_TRUE(tab->Tooltip());
    struct Case {
        const char* what;
        VO50::TVec2 at;
    };
    const Case cases[] = {
        {"locked colour", tab->Colours()[3]->Centre(tab->ColourSpec())},
        {"unlocked colour", tab->Colours()[1]->Centre(tab->ColourSpec())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointAt(int(c.at.x), int(c.at.y));
        ASSERT_TRUE(PlayUntil([&] { return tab->Tooltip()->state == zvlib::ToolTip::kVisible; }));
        const auto& q = tab->Tooltip()->quad;
        const float width = q[1].x - q[0].x, height = q[2].y - q[1].y;
        EXPECT_GT(width, 3.0f * height) << tab->TooltipText().CStr();
        EXPECT_LT(height, 40.0f) << tab->TooltipText().CStr();
        // The box lies on the screen, beside the point and not under it.
        EXPECT_GE(q[0].x, 0.0f);
        EXPECT_LE(q[1].x, c.at.x + 1.0f);
        PointAt(-100, -100);
        ASSERT_TRUE(PlayUntil([&] { return tab->Tooltip()->state == zvlib::ToolTip::kHidden; }));
    }
}

// Under the board every owned colour shows its gem in its slot: the one
// owned before, and the one this opening charges, once its padlock fell,
// in this opening and the next. A slot of a colour not owned stays empty.
TEST_F(MagicTabContent, EveryOwnedColourShowsItsGemUnderTheBoard) {
    Player().record.magicsOwned = 0b00011;
    Player().record.tutorialsShown = 0xFFFFFFFFu;
    MakeTab();
    const auto slot = [&](int i) {
        VO50::TDrawSpec s;
        tab->TopGems()[size_t(i)]->placeSpec.Compose(s, tab->BracketSpec(true));
        VO50::TRect r;
        tab->TopGems()[size_t(i)]->sprite->GetBoundingRect(r, s, -1);
        return VO50::TVec2(float(r.left + r.right) * 0.5f, float(r.top + r.bottom) * 0.5f);
    };
    // Pixels of a square around a slot's centre that its gem changes: the
    // tab drawn as it is, and drawn again without that gem.
    const auto gemPixels = [&](int i) {
        const VO50::TVec2 at = slot(i);
        tab->transform->SetX(tab->transform->GetX() + 80.0f - at.x);
        tab->transform->SetY(tab->transform->GetY() + 80.0f - at.y);
        const std::vector<uint32_t> with = RenderTab();
        JournalMagicTopGem& gem = *tab->TopGems()[size_t(i)];
        const bool active = gem.active;
        gem.active = false;
        const std::vector<uint32_t> without = RenderTab();
        gem.active = active;
        tab->transform->SetX(0.0f);
        tab->transform->SetY(0.0f);
        int differ = 0;
        for (int y = 70; y < 90; ++y)
            for (int x = 70; x < 90; ++x)
                if (!VO50::test::Near(with[size_t(y) * kW + size_t(x)] & 0xFFFFFFu,
                                      without[size_t(y) * kW + size_t(x)] & 0xFFFFFFu, 24))
                    ++differ;
        return differ;
    };
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "the opening that charges air" : "the next opening");
        tab->Open({}, {}, opening == 0 ? 1 : 5, opening == 0, &done.record);
        tab->OnShown();
        // The intro, the padlock's fall, the tiles' appearance, the gem's fade.
        ASSERT_TRUE(PlayUntil([&] { return tab->ChargeColour() == JournalMagicTab::kNoColourIndex; }, 20000));
        ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kIdle; }, 20000));
        Play(600);
        EXPECT_GT(gemPixels(0), 100);
        EXPECT_GT(gemPixels(1), 100);
        EXPECT_EQ(gemPixels(2), 0);
        tab->OnJournalClosing();
        ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kNew; }, 20000));
    }
}

}  // namespace
}  // namespace velmora::test
