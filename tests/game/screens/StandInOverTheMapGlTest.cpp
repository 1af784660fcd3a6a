// The journey goes on from the map into a place whose story is not written
// yet (the front end's own script and content): the scroll that stands in
// for it unrolls over the map, which stays drawn under it as it was, its
// picture at the ball, its lit places and its path, only darkened; "Journey
// on" leads to the map again, on to the next place.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/screens/ScreensTestSupport.h"

namespace velmora::test {
namespace {

class StandInOverTheMapGl : public ScreensGl {
protected:
    void SetUp() override {
        ScreensGl::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseGameAssets());
        const std::filesystem::path assets = Assets();
        // The scripts the front end reads on the way, run here; the play
        // screen's own files are not needed for the map.
        ASSERT_EQ(Exec(ReadText(assets / "scripts/cursors.lua")), "");
        ASSERT_EQ(Exec(ReadText(assets / "scripts/mapinfo.lua")), "");
        ASSERT_EQ(Exec("kLocationScripts = { [1] = 'scripts/locations/location01.lua', "
                       "[2] = 'scripts/locations/location02.lua' }"),
                  "");
        // The map's script is read as the program reads it; the description
        // it reads in turn is in already.
        script->SetGlobalString("gMapScript", ReadText(assets / "scripts/map.lua").c_str());
        ASSERT_EQ(Exec("dofile = function(file) "
                       "if file == 'scripts/map.lua' then return assert(loadstring(gMapScript))() end end"),
                  "");
        ASSERT_EQ(Exec(ReadText(assets / "scripts/mainloop.lua")), "");
        // The script's timer does not follow the test's clock: its pauses
        // are left out.
        ASSERT_EQ(Exec("function Pause() end"), "");
        // The second place just finished: the five magics owned.
        ASSERT_EQ(Exec("CreateNewUser('Ann'); LoadProfile(); SetCurrentLocation(2); SaveProfile()"), "");
        Record().magicsOwned = 0x1Fu;
    }
    std::vector<uint32_t> DrawnFrame() {
        RunFor(16);
        return Screen();
    }
    void Click(TPoint p) {
        zvlib::Settings::Instance()->mouseX = p.x;
        zvlib::Settings::Instance()->mouseY = p.y;
        for (int type : {kEventMouseDown, kEventMouseUp}) {
            TPlatformEvent e;
            e.type = type;
            e.x = p.x;
            e.y = p.y;
            manager->HandleEvent(&e);
            DrawnFrame();
        }
    }
    std::string TopName() const {
        TModalWindow* top = manager->GetTopModal();
        return top ? top->GetName().CStr() : "";
    }
    // How closely the brightness of the pixels in a box on one screen
    // follows that on another (Pearson's r, 1 for the same picture however
    // darkened).
    static double Likeness(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int left, int top,
                           int right, int bottom) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x, ++n) {
                const uint32_t ca = At(a, x, y), cb = At(b, x, y);
                const double la = Red(ca) + Green(ca) + Blue(ca), lb = Red(cb) + Green(cb) + Blue(cb);
                sa += la;
                sb += lb;
                saa += la * la;
                sbb += lb * lb;
                sab += la * lb;
            }
        const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
        if (va <= 0 || vb <= 0) return 0;
        return (sab - sa * sb / n) / std::sqrt(va * vb);
    }
};

TEST_F(StandInOverTheMapGl, TheThirdPlacesScrollUnrollsOverTheMapAsItWas) {
    ASSERT_EQ(Start("PlayJourney('map'); gDone = true"), 0);
    QLNMap* map = nullptr;
    for (int i = 0; i < 400 && !(map && map->GetFlyStage() == 4); ++i) {
        DrawnFrame();
        map = Find<QLNMap>("worldmap");
    }
    ASSERT_NE(map, nullptr) << "no map: " << TopName();
    ASSERT_EQ(map->GetFlyStage(), 4) << "the journey to the third place never ended";
    ASSERT_EQ(map->GetCurrentLocation(), 3);
    std::vector<uint32_t> before;
    for (int i = 0; i < 60; ++i) before = DrawnFrame();

    // The third place lit on the map, clicked: its stand-in comes.
    Click(TPoint(478, 506));
    QLNDialogWindow* scroll = nullptr;
    for (int i = 0; i < 400 && !(scroll && scroll->GetDialogState() == QLNDialogWindow::kOpen); ++i) {
        DrawnFrame();
        scroll = Find<QLNDialogWindow>("scrolldialog");
    }
    ASSERT_NE(scroll, nullptr) << "no stand-in scroll: " << TopName();
    ASSERT_EQ(scroll->GetDialogState(), QLNDialogWindow::kOpen);
    ASSERT_NE(Find<zvlib::KTButton>("journeyon"), nullptr);
    std::vector<uint32_t> over;
    for (int i = 0; i < 30; ++i) over = DrawnFrame();

    // Clear of the scroll (the view's picture at the top left, the first
    // place with the path from it, the first place's key in the tray, the
    // ring of the magics owned), the map is what it was, darkened by the
    // scrim alone; the picture bobs on its ball meanwhile.
    struct Box {
        const char* what;
        int left, top, right, bottom;
        double like;
    };
    for (const Box& b :
         {Box{"the view's picture", 46, 44, 226, 174, 0.6}, Box{"the first place", 150, 488, 262, 560, 0.95},
          Box{"the first place's key", 238, 688, 286, 736, 0.95},
          Box{"the ring of the magics", 804, 36, 968, 200, 0.95}}) {
        EXPECT_GT(Likeness(before, over, b.left, b.top, b.right, b.bottom), b.like) << b.what;
    }

    // "Journey on": the map again, now on its way to the fourth place.
    zvlib::KTButton* on = Find<zvlib::KTButton>("journeyon");
    ASSERT_NE(on, nullptr);
    for (int i = 0; i < 200 && on->IsDisabled(); ++i) DrawnFrame();
    const TRect r = on->ScreenRect();
    Click(TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    auto next = [&] {
        QLNMap* m = Find<QLNMap>("worldmap");
        return m && m->GetCurrentLocation() == 4;
    };
    for (int i = 0; i < 400 && !next(); ++i) DrawnFrame();
    EXPECT_TRUE(next()) << "no map on to the fourth place: " << TopName();
    EXPECT_EQ(Eval("gDone"), "nil");
}

}  // namespace
}  // namespace velmora::test
