#pragma once

// A scripted player for the play-screen walks: it finds what to click by
// name in the live window tree and the location (an area's, an item's, a
// strip inventory's or a button's place), moves the pointer there and
// presses, as the program's event callback hands platform events to the
// window manager, while the test's clock runs frame by frame. Waits run
// whole frames up to a limit and fail naming what was awaited.
//
// Use it as the fixture's base: ScriptedPlayer<zvlib::test::GameplayLocationGl>
// or ScriptedPlayer<PlayLocationGl>.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "core/foundation/TRect.h"
#include "core/render/TDrawSpec.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/game/puzzles/HitGrid.h"

namespace velmora::test {

template <class Fixture>
class ScriptedPlayer : public Fixture {
protected:
    using Point = VO50::TPoint;

    // --- input, as the event callback delivers it ---
    void PointerTo(int x, int y) { this->Send(VO50::kEventMouseMove, x, y); }
    void Press(int x, int y) { this->Send(VO50::kEventMouseDown, x, y); }
    void Release(int x, int y) { this->Send(VO50::kEventMouseUp, x, y); }
    // The pointer moves there and rests a few frames (rollovers need a
    // frame or two before a press counts), then a press and its release a
    // frame apart, and a frame after.
    void ClickPoint(Point p, int restFrames = 3) {
        PointerTo(p.x, p.y);
        for (int i = 0; i < restFrames; ++i) this->Frame();
        Press(p.x, p.y);
        this->Frame();
        Release(p.x, p.y);
        this->Frame();
    }
    // A key down and up with its character, as the program sends a key.
    void Key(int key, int modifiers = 0) {
        for (int type : {int(VO50::kEventKeyDown), int(VO50::kEventKeyUp)}) {
            VO50::TPlatformEvent e;
            e.type = type;
            e.key = key;
            e.modifiers = modifiers;
            this->manager->HandleEvent(&e);
        }
    }

    // The main script waits for messages as the program's does: the
    // buttons' commands reach it as messages and run there.
    void RunMainLoop() { ASSERT_EQ(this->Start("while true do WaitForMessage() end"), 0); }

    // --- waits ---
    // Frames until done says so; fails naming what was awaited and how
    // far the play window got.
    ::testing::AssertionResult Await(const std::string& what, const std::function<bool()>& done,
                                     int frames = 1500) {
        for (int i = 0; i < frames && !done() && !QuitAsked(); ++i) this->Frame();
        if (const std::optional<std::string> line = QuitAsked()) return QuitFailure(what, *line);
        if (done()) return ::testing::AssertionSuccess();
        std::ostringstream out;
        out << "never happened within " << frames << " frames: " << what;
        if (play) out << " (play state " << play->GetStateWord() << ", scene " << SceneName() << ")";
        return ::testing::AssertionFailure() << out.str();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) this->Frame();
    }

    // --- where things are, by name ---
    std::string SceneName() const {
        const zvlib::GameplayScene* scene = play ? play->GetCurrentScene() : nullptr;
        return scene ? scene->GetName().CStr() : "(none)";
    }
    // The point of the scene's area nearest the middle of what its mask
    // takes, away from the HUD.
    std::optional<Point> AreaPoint(const char* name) const {
        zvlib::GameplayScene* scene = play ? play->GetCurrentScene() : nullptr;
        zvlib::GameplayArea* area = scene ? scene->FindArea(name) : nullptr;
        if (!area) return std::nullopt;
        return Middle([&](const VO50::TVec2& p) { return area->HitTest(p); });
    }
    // The point of the scene's item nearest the middle of what it takes,
    // away from the HUD.
    std::optional<Point> ItemPoint(const char* name) const {
        zvlib::GameplayScene* scene = play ? play->GetCurrentScene() : nullptr;
        zvlib::GameplayItem* item = scene ? scene->FindItem(name) : nullptr;
        if (!item) return std::nullopt;
        return Middle([&](const VO50::TVec2& p) { return item->HitTest(VO50::TDrawSpec(), p); });
    }
    // The middle of the strip slot that shows the named inventory.
    std::optional<Point> StripPoint(const char* name) const {
        zvlib::GameplayHud* hud = play ? play->GetHud() : nullptr;
        if (!hud) return std::nullopt;
        int n = 0;
        long sx = 0, sy = 0;
        for (int y = 600; y < 768; y += 4)
            for (int x = 0; x < 1024; x += 4) {
                zvlib::GameplayInventory* g = hud->GetInventoryAt(VO50::TVec2(float(x), float(y)));
                if (g && g->GetName() == VO50::str(name)) {
                    ++n;
                    sx += x;
                    sy += y;
                }
            }
        if (n == 0) return std::nullopt;
        return Point(int(sx / n), int(sy / n));
    }
    // The middle of the shown window of that name in the top modal.
    std::optional<Point> ButtonPoint(const char* name) const {
        VO50::TModalWindow* top = this->manager->GetTopModal();
        VO50::TWindow* w = top ? top->FindChild(name, -1) : nullptr;
        if (!w || !w->IsShownInTree()) return std::nullopt;
        const VO50::TRect r = w->ScreenRect();
        // A script may move it to the edge of the int range.
        return Point(int((int64_t(r.left) + r.right) / 2), int((int64_t(r.top) + r.bottom) / 2));
    }

    // --- clicks by name: "click the cavern entrance" ---
    ::testing::AssertionResult ClickArea(const char* name) {
        return ClickFound("area", name, AreaPoint(name));
    }
    ::testing::AssertionResult ClickItem(const char* name) {
        return ClickFound("item", name, ItemPoint(name));
    }
    ::testing::AssertionResult ClickStrip(const char* name) {
        return ClickFound("strip inventory", name, StripPoint(name));
    }
    ::testing::AssertionResult ClickButton(const char* name) {
        return ClickFound("button", name, ButtonPoint(name));
    }

    // The content asked the program to quit (ReportError with its quit
    // flag): the program closes there, so a walk cannot go on. The log's
    // last error line, the one that asked.
    std::optional<std::string> QuitAsked() const {
        if (!stopAtQuit || !this->facade || !this->facade->Data().IsQuitPosted(nullptr)) return std::nullopt;
        const std::string log = this->Log();
        const size_t at = log.rfind("ERROR:");
        if (at == std::string::npos) return std::string("(no error line in the log)");
        return log.substr(at, log.find('\n', at) - at);
    }
    static ::testing::AssertionResult QuitFailure(const std::string& what, const std::string& line) {
        return ::testing::AssertionFailure()
               << "the content asked the program to quit, which closes here, before " << what << ": " << line;
    }

    // The play window the name lookups read.
    zvlib::Gameplay* play = nullptr;
    // A walk of a place stops where its content asks the program to quit;
    // a fixture whose own stand-in content asks it does not.
    bool stopAtQuit = false;

private:
    ::testing::AssertionResult ClickFound(const char* kind, const char* name, const std::optional<Point>& p) {
        if (const std::optional<std::string> line = QuitAsked())
            return QuitFailure(std::string("a click on ") + kind + " '" + name + "'", *line);
        if (!p)
            return ::testing::AssertionFailure()
                   << "no " << kind << " '" << name << "' to click in scene " << SceneName();
        ClickPoint(*p);
        return ::testing::AssertionSuccess();
    }

protected:
    // Of the screen's points on a 4-pixel grid that hit and that the HUD
    // does not cover, the one nearest their mean.
    std::optional<Point> Middle(const std::function<bool(const VO50::TVec2&)>& hits) const {
        zvlib::GameplayHud* hud = play ? play->GetHud() : nullptr;
        std::vector<Point> points;
        double sx = 0, sy = 0;
        for (const auto& [x, y] : HitGrid(0, 0, 4, 256, 192, [&](int x, int y) {
                 return hits(VO50::TVec2{float(x), float(y)});
             })) {
            if (hud && hud->HitTest(VO50::TVec2{float(x), float(y)})) continue;
            points.emplace_back(x, y);
            sx += x;
            sy += y;
        }
        if (points.empty()) return std::nullopt;
        const double mx = sx / double(points.size()), my = sy / double(points.size());
        return *std::min_element(points.begin(), points.end(), [&](const Point& a, const Point& b) {
            return std::hypot(a.x - mx, a.y - my) < std::hypot(b.x - mx, b.y - my);
        });
    }
};

}  // namespace velmora::test
