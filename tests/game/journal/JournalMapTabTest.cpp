// The journal's map tab: the map from its own script, markers and paths
// hidden from the current location on, the effect on the current marker,
// the names under the pointer (hidden markers too), the pictures let go at
// Release, and broken map scripts.

#include "game/journal/JournalMapTab.h"

#include <gtest/gtest.h>

#include <string>

#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TSprite.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/game/journal/JournalGlSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

// The pixel callbacks ignore their coordinates and return one solid ARGB colour with full alpha.
// The rendered checks further down compare only the lower 24 bits, so 0xFF0000FF here is expected
// there as 0x0000FF.
uint32_t MapBlue(uint32_t, uint32_t) {
    return 0xFF0000FFu;
}
uint32_t MapRed(uint32_t, uint32_t) {
    return 0xFFFF0000u;
}
uint32_t Green(uint32_t, uint32_t) {
    return 0xFF00FF00u;
}

// Gives each test a small map whose positions can be worked out by hand. A test may add further
// scripts before it makes its tab.
class MapTabTest : public JournalGl {
protected:
    void SetUp() override {
        JournalGl::SetUp();
        world->AddPng("map.png", 200, 100, MapBlue);
        world->AddPng("marker.png", 10, 10, MapRed);
        world->AddPng("path.png", 20, 4, Green);
        // gActive starts at 0 and the script's empty Update never changes it, so a later reading
        // of 1 shows that opening the tab switched the effect on.
        AddText("fx/here.lua", "gActive = 0\nSetNumParticles(4)\nfunction Update(seconds) end\n");
        // Ten locations 20 pixels apart along y = 80, seven paths below them.
        std::string script =
            "journalmap = { particles = 'fx/here.lua',"
            " map = { image = 'map.png', x = 150, y = 100 }, locations = {";
        // Marker i is centred at x = 60 + 20 * i, from 60 to 240. At 10 pixels wide, marker 2
        // covers about 95 to 105, which leaves a 10 pixel gap before the next one.
        for (int i = 0; i < 10; ++i)
            script += " location0" + std::to_string(i) +
                      " = { image = 'marker.png', x = " + std::to_string(60 + 20 * i) + ", y = 80 },";
        script += " }, paths = {";
        // Path i is centred at x = 70 + 20 * i and is 20 wide, so neighbours meet end to end: path
        // 2 runs from 100 to 120 and path 3 from 120 to 140. A pixel check has to sample a path's
        // centre to be clear of its neighbour.
        for (int i = 0; i < 7; ++i)
            script += " path0" + std::to_string(i) +
                      " = { image = 'path.png', x = " + std::to_string(70 + 20 * i) + ", y = 120 },";
        AddText("scripts/journalmap.lua", script + " } }");
    }
    // The caller owns the tab and must call Open before looking at its sprites.
    std::unique_ptr<JournalMapTab> Make(int currentLocation,
                                        const std::string& mapInfo = "scripts/journalmap.lua") {
        return std::make_unique<JournalMapTab>(
            Table("{ fadetime = 50, currentlocation = " + std::to_string(currentLocation) + ", mapinfo = '" +
                  mapInfo + "' }"),
            nullptr, nullptr);
    }
    // Returns "-" when no marker is hit. A result of "untouched" would mean that the tab reported
    // a hit without writing a label.
    std::string LabelAt(JournalMapTab& tab, int x, int y) {
        str label("untouched");
        if (!tab.GetLocationHeaderAt(TPoint(x, y), label)) return "-";
        return label.CStr();
    }
};

// With current location 3, indexes 0 to 2 are shown and 3 onward hidden, so the effect belongs on
// index 2, the last marker reached.
TEST_F(MapTabTest, MarkersAndPathsFromTheCurrentLocationOnAreHiddenAndTheEffectSitsOnTheCurrentOne) {
    auto tab = Make(3);
    tab->Open({}, {}, 0, false, nullptr);
    // These sizes are asserted, not just expected, because the loops below index the vectors up to
    // these counts.
    ASSERT_EQ(tab->locationSprites.size(), 10u);
    ASSERT_EQ(tab->pathSprites.size(), 7u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(tab->locationSprites[size_t(i)]->spec.alpha, i < 3 ? 1.0f : 0.0f) << i;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(tab->pathSprites[size_t(i)]->spec.alpha, i < 3 ? 1.0f : 0.0f) << i;
    ASSERT_TRUE(tab->particles);
    EXPECT_EQ(tab->particles->GetScriptNumber("gActive"), 1.0);
    const zvlib::ParticleVector* locus = tab->particles->GetVector("dLocus");
    ASSERT_NE(locus, nullptr);
    EXPECT_EQ(locus->values[0], 100.0f);  // marker 2's centre
    EXPECT_EQ(locus->values[1], 80.0f);

    // Drawn: the map, reached markers and paths; the others not.
    tab->visible = true;
    // The sample points are centres: x 120 is marker 3 (60 + 20 * 3) and x 130 is path 3 (70 + 20
    // * 3). The map is 200 wide around x 150, so its left edge is at 50 and x 20 misses it.
    const auto px = Render([&] { tab->Draw(false); });
    EXPECT_EQ(At(px, 60, 80), 0xFF0000u);    // marker 0
    EXPECT_EQ(At(px, 100, 80), 0xFF0000u);   // marker 2
    EXPECT_EQ(At(px, 120, 80), 0x0000FFu);   // marker 3 hidden: the map shows
    EXPECT_EQ(At(px, 110, 120), 0x00FF00u);  // path 2
    EXPECT_EQ(At(px, 130, 120), 0x0000FFu);  // path 3 hidden
    EXPECT_EQ(At(px, 20, 20), 0u);           // outside the map
}

// The label is a fixed "0" followed by index + 1, not a two-digit number: x 80 hits index 1 and
// gives "02", while x 240 hits index 9 and gives "010". Indexes from the current location on also
// get "unknown".
TEST_F(MapTabTest, TheNameUnderThePointerCountsFromOneAndHiddenOnesAreUnknown) {
    auto tab = Make(3);
    tab->Open({}, {}, 0, false, nullptr);
    EXPECT_EQ(LabelAt(*tab, 80, 80), "locationheader02");
    EXPECT_EQ(LabelAt(*tab, 160, 80), "locationheader06unknown");
    EXPECT_EQ(LabelAt(*tab, 240, 80), "locationheader010unknown");
    EXPECT_EQ(LabelAt(*tab, 90, 80), "-");  // between markers
    // The hidden marker keeps its alpha after the test.
    EXPECT_EQ(tab->locationSprites[5]->spec.alpha, 0.0f);

    // Release lets the pictures go; the next open builds them again.
    tab->Release();
    EXPECT_TRUE(tab->locationSprites.empty());
    EXPECT_TRUE(tab->pathSprites.empty());
    // The background sprite itself outlives Release; only its texture is gone.
    EXPECT_EQ(tab->background->GetTexture(), nullptr);
    EXPECT_EQ(LabelAt(*tab, 80, 80), "-");
    tab->Open({}, {}, 0, false, nullptr);
    EXPECT_EQ(tab->locationSprites.size(), 10u);
}

TEST_F(MapTabTest, NumberingMustStartAtZeroAndNoLocationReachedPlacesNoEffect) {
    AddText("scripts/from01.lua",
            "journalmap = { particles = 'fx/here.lua', map = { image = 'map.png' },"
            " locations = { location01 = { image = 'marker.png' } } }");
    // Current location 1 would put the effect on index 0. The script starts at location01, so no
    // marker is built and gActive stays 0.
    auto late = Make(1, "scripts/from01.lua");
    late->Open({}, {}, 0, false, nullptr);
    EXPECT_TRUE(late->locationSprites.empty());
    EXPECT_EQ(late->particles->GetScriptNumber("gActive"), 0.0);  // no marker to sit on

    // Current location 0 still builds all ten markers, but hides even the first, leaving none
    // reached for the effect.
    auto none = Make(0);
    none->Open({}, {}, 0, false, nullptr);
    EXPECT_EQ(none->locationSprites.size(), 10u);
    EXPECT_EQ(none->locationSprites[0]->spec.alpha, 0.0f);
    EXPECT_EQ(none->particles->GetScriptNumber("gActive"), 0.0);
}

// Each case fails one step later than the one before: the script cannot be run, it runs without
// defining journalmap, or journalmap has no map table.
TEST_F(MapTabTest, BrokenMapScriptsAreReportedAndTheMapStaysAsItWas) {
    struct Case {
        const char* script;
        const char* message;
    };
    AddText("scripts/notable.lua", "x = 1");
    AddText("scripts/nomap.lua", "journalmap = { particles = 'fx/here.lua' }");
    const Case cases[] = {
        {"scripts/missing.lua", "ERROR:Failed running mapinfo in JournalMapTab!   FILE:journalmaptab"},
        {"scripts/notable.lua",
         "ERROR:Failed finding journalmap table in JournalMapTab!   FILE:journalmaptab"},
        {"scripts/nomap.lua", "ERROR:Failed finding map table in JournalMapTab!   FILE:journalmaptab"},
    };
    for (const Case& c : cases) {
        auto tab = Make(2, c.script);
        tab->Open({}, {}, 0, false, nullptr);
        // The log is searched for a substring, so other lines in it do no harm. The three messages
        // differ, so one case's report cannot satisfy another's check.
        EXPECT_NE(Log().find(c.message), std::string::npos) << c.script;
        EXPECT_TRUE(tab->locationSprites.empty()) << c.script;
    }
}

}  // namespace
}  // namespace velmora::test
