#pragma once

// Test support for text windows and text fields: the window-script fixture
// with the round-metric test fonts, and helpers that read a text graphic's
// layout.

#include <string>

#include "core/script/windows/TText.h"
#include "core/script/windows/TTextEdit.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "tests/core/script/TextTestSupport.h"
#include "WindowScriptSupport.h"

namespace VO50::test {

// Description of the test font at size 10 (letters 6 pixels wide, every
// line shifted 1 pixel).
constexpr const char* kTestFont = "font = { 'fonts/test.mvec', 10 }";

class TextWindowFixture : public WindowScriptFixture {
protected:
    void TearDown() override {
        WindowScriptFixture::TearDown();
        TZvMiniVecDraw::DestroyInstance();
    }

    // Pushes a dialog built from the entries (Lua) and returns it.
    TModalWindow* Dialog(const std::string& entries) {
        const std::string error = Exec("PushModal('dlg'); MakeDialog { " + entries + " }");
        EXPECT_EQ(error, "");
        return manager->GetTopModal();
    }
    template <class T>
    T* Find(const char* name) {
        TModalWindow* top = manager->GetTopModal();
        return top ? WindowCast<T>(top->FindChild(name, -1)) : nullptr;
    }
    // The centre of a window in screen coordinates, moved by (dx, dy).
    static TPoint ScreenPoint(const TWindow* w, int dx, int dy) {
        const TRect r = w->ScreenRect();
        return TPoint(r.left + dx, r.top + dy);
    }
    void Click(const TPoint& p) {
        Send(kEventMouseDown, p.x, p.y);
        Send(kEventMouseUp, p.x, p.y);
    }
    // Records every message no window takes; the manager deletes it.
    void Listen() { manager->AddMessageListener(new ProbeListener(&calls, false)); }

    texttest::TestFonts fonts;
};

// The right edge of the first line's last run, pixels from the line start;
// 0 without lines.
inline int LineWidth(const TTextGraphic& g) {
    if (g.GetLines().empty() || g.GetLines()[0]->runs.empty()) return 0;
    return g.GetLines()[0]->runs.back().xEnd;
}

// True when any run of the layout is a link.
inline bool HasLink(const TTextGraphic& g) {
    for (const auto& line : g.GetLines())
        for (const TTextRun& run : line->runs)
            if (run.linkId.IsNotEmpty()) return true;
    return false;
}

}  // namespace VO50::test
