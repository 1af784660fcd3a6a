#pragma once

// The checks a player's eye makes on one screen of the game, drawn
// offscreen: every text lies inside its frame (a text window's laid-out
// lines inside the window, no line cut off; no drawn text clipped by the
// window it is drawn in or spilling off the screen; a box's text on its
// box), every button lies inside the 1024 x 768 screen and not under
// another shown button, a button of a dialog is drawn inside the picture of
// that dialog, no raw string label is shown, and a tooltip's text
// stands out from its box by a contrast of 4.5:1 at least (the relative
// luminance of the pixels drawn).
//
// The text drawn is recorded by a glyph device over the renderer's: each
// batch of spans the rasteriser sends is one text, with its colour and the
// viewport it was drawn in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/TRect.h"
#include "core/render/TRenderer.h"
#include "core/script/text/TGlyphDevice.h"
#include "core/script/text/TRendererGlyphDevice.h"
#include "core/script/text/TTextGraphic.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TText.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/WindowList.h"
#include "core/render/TSprite.h"
#include "lib/frame/DeltaTime.h"
#include "lib/widgets/DialogWindow.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/TextObject.h"
#include "tests/game/play/Explorer.h"

namespace velmora::test {

// One text as the rasteriser drew it: its spans (pairs of points on a
// row), their colour, and the viewport it was drawn in.
struct DrawnText {
    VO50::TRect viewport;
    VO50::TRect extent;  // the spans' bounding box, screen pixels
    uint32_t colour = 0;
    std::vector<VO50::TSpanVertex> spans;
};

// The renderer's glyph device, recording what it draws while asked to.
class RecordingGlyphDevice : public VO50::TRendererGlyphDevice {
public:
    void DrawLines(const VO50::TSpanVertex* vertices, int count) override {
        VO50::TRenderer* renderer = VO50::TRenderer::Peek();
        // Texts drawn into a picture (a render target) are looked at where
        // the picture is drawn, not here.
        // A text drawn wholly transparent (a faded scroll's words) shows nothing.
        bool seen = false;
        for (int i = 0; i < count && !seen; ++i) seen = (vertices[i].color >> 24) != 0;
        if (recording && seen && (!renderer || renderer->IsScreenTarget())) {
            DrawnText t;
            t.viewport = renderer ? renderer->GetViewport() : VO50::TRect(0, 0, 1024, 768);
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (int i = 0; i < count; ++i) {
                x0 = std::min(x0, vertices[i].x), x1 = std::max(x1, vertices[i].x);
                y0 = std::min(y0, vertices[i].y), y1 = std::max(y1, vertices[i].y);
            }
            t.extent = VO50::TRect(int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)),
                                   int(std::ceil(y1)) + 1);
            t.colour = vertices[0].color;
            t.spans.assign(vertices, vertices + count);
            drawn.push_back(std::move(t));
        }
        TRendererGlyphDevice::DrawLines(vertices, count);
    }
    bool recording = false;
    std::vector<DrawnText> drawn;
};

// WCAG relative luminance of a pixel 0xRRGGBB.
inline double Luminance(uint32_t p) {
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(int((p >> 16) & 0xFF)) + 0.7152 * channel(int((p >> 8) & 0xFF)) +
           0.0722 * channel(int(p & 0xFF));
}
inline double Contrast(uint32_t a, uint32_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline std::string RectText(const VO50::TRect& r) {
    std::ostringstream out;
    out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
    return out.str();
}

// The checks, over a fixture with the explorer's window walks.
template <class Base>
class ScreenChecks : public Base {
protected:
    using Point = VO50::TPoint;

    void SetUp() override {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure()) return;
        VO50::TZvMiniVecDraw::Instance()->SetDevice(&recorder);
    }
    void TearDown() override {
        VO50::TZvMiniVecDraw::Instance()->SetDevice(&this->glyphs);
        Base::TearDown();
    }

    // The screen drawn with its texts recorded.
    std::vector<uint32_t> DrawRecorded() {
        recorder.drawn.clear();
        recorder.recording = true;
        std::vector<uint32_t> px = this->Screen();
        recorder.recording = false;
        return px;
    }
    // With ZV_SCREEN_SHOTS set to a folder, the screen as a PNG there.
    static void Keep(const std::vector<uint32_t>& px, const std::string& name) {
        if (const char* folder = std::getenv("ZV_SCREEN_SHOTS"))
            zvlib::test::WriteScreenPng(px, 1024, 768, std::string(folder) + "/" + name + ".png");
    }

    // Every check of one screen; screen names it in the messages.
    void CheckScreen(const std::string& screen) {
        SCOPED_TRACE("screen: " + screen);
        // The checks compare several drawings of one moment: what moves with
        // the clock (the menu's motes) holds still meanwhile.
        zvlib::DeltaTime& clock = *zvlib::DeltaTime::Instance();
        const int32_t delta = clock.delta;
        clock.delta = 0;
        struct Resume {
            zvlib::DeltaTime& clock;
            int32_t delta;
            ~Resume() { clock.delta = delta; }
        } resume{clock, delta};
        const std::vector<uint32_t> px = DrawRecorded();
        Keep(px, screen);
        CheckTextWindows(screen);
        CheckDrawnTexts(screen);
        CheckButtons(screen);
        CheckDialogButtons(screen);
        CheckLabels(screen);
    }

    // A text window's lines inside the window, none cut off at its foot.
    void CheckTextWindows(const std::string& screen) {
        this->ForEachShown(this->RootModal(), [&](VO50::TWindow* w) {
            auto* t = VO50::WindowCast<VO50::TText>(w);
            if (!t || !t->GetTextGraphic() || !w->IsShownInTree()) return;
            const std::string label = t->GetLabel().CStr();
            if (label.empty()) return;
            VO50::TRect b;
            t->GetTextBounds(b);
            const int wide = w->GetWidth(), high = w->GetHeight();
            const bool cut = t->GetTextGraphic()->GetFirstLineForEnd(t->GetScale()) > 0;
            if (b.left < -1 || b.top < -1 || b.right > wide + 1 || b.bottom > high + 1 || cut)
                ADD_FAILURE() << screen << ": the text window '" << this->Name(w) << "' (" << wide << " x "
                              << high << " at " << RectText(w->ScreenRect()) << ") lays out \""
                              << label.substr(0, 60) << "\" over " << RectText(b)
                              << (cut ? ", its last lines cut off" : "");
        });
    }

    // No drawn text clipped by the window it is drawn in or off the screen.
    void CheckDrawnTexts(const std::string& screen) {
        for (const DrawnText& t : recorder.drawn) {
            const VO50::TRect& v = t.viewport;
            const VO50::TRect& e = t.extent;
            const bool offScreen = e.left < 0 || e.top < 0 || e.right > 1024 || e.bottom > 768;
            const bool clipped =
                e.left < v.left - 1 || e.top < v.top - 1 || e.right > v.right + 1 || e.bottom > v.bottom + 1;
            if (offScreen || clipped)
                ADD_FAILURE() << screen << ": a text drawn over " << RectText(e)
                              << (offScreen ? " runs off the screen" : "") << (clipped ? " is cut by " : "")
                              << (clipped ? WindowOfRect(v) : "");
        }
    }
    // The shown window whose screen rectangle the viewport is.
    std::string WindowOfRect(const VO50::TRect& r) {
        std::string found = "the viewport " + RectText(r);
        this->ForEachShown(this->RootModal(), [&](VO50::TWindow* w) {
            const VO50::TRect s = w->ScreenRect();
            if (s.left == r.left && s.top == r.top && s.right == r.right && s.bottom == r.bottom)
                found = std::string("its window ") + w->GetClassName() + " '" + this->Name(w) + "' " +
                        RectText(r);
        });
        return found;
    }
    // The texts that touch the frame lie wholly inside it.
    void CheckTextsInside(const std::string& screen, const std::string& frameName, const VO50::TRect& frame) {
        for (const DrawnText& t : recorder.drawn) {
            const VO50::TRect& e = t.extent;
            const bool touches =
                e.left < frame.right && frame.left < e.right && e.top < frame.bottom && frame.top < e.bottom;
            if (!touches) continue;
            if (e.left < frame.left - 1 || e.top < frame.top - 1 || e.right > frame.right + 1 ||
                e.bottom > frame.bottom + 1)
                ADD_FAILURE() << screen << ": a text drawn over " << RectText(e) << " spills out of "
                              << frameName << " " << RectText(frame);
        }
    }

    // Shown buttons inside the screen, none under another.
    void CheckButtons(const std::string& screen) {
        std::vector<VO50::TWindow*> buttons;
        this->ForEachShown(Wm()->GetTopModal(), [&](VO50::TWindow* w) {
            if (!w->IsShownInTree() || !w->HasFlags(VO50::kWindowEnabled)) return;
            if (auto* b = VO50::WindowCast<zvlib::KTButton>(w)) {
                if (b->hidden || b->IsDisabled() || b->GetGraphicSpec().alpha < 0.05f) return;
                buttons.push_back(w);
            } else if (VO50::WindowCast<VO50::TButton>(w)) {
                buttons.push_back(w);
            }
        });
        for (size_t i = 0; i < buttons.size(); ++i) {
            const VO50::TRect r = buttons[i]->ScreenRect();
            if (r.left < 0 || r.top < 0 || r.right > 1024 || r.bottom > 768)
                ADD_FAILURE() << screen << ": the button '" << this->Name(buttons[i]) << "' at "
                              << RectText(r) << " lies partly off the 1024 x 768 screen";
            for (size_t j = i + 1; j < buttons.size(); ++j) {
                const VO50::TRect s = buttons[j]->ScreenRect();
                const int dx = std::min(r.right, s.right) - std::max(r.left, s.left);
                const int dy = std::min(r.bottom, s.bottom) - std::max(r.top, s.top);
                if (dx > 2 && dy > 2)
                    ADD_FAILURE() << screen << ": the buttons '" << this->Name(buttons[i]) << "' "
                                  << RectText(r) << " and '" << this->Name(buttons[j]) << "' " << RectText(s)
                                  << " lie over each other";
            }
        }
    }
    VO50::TWindowManager* Wm() const { return this->Base::manager; }

    // A dialog's buttons are drawn on its picture (a scroll's parchment):
    // where the picture is drawn is found by drawing the screen, without
    // the dialog's buttons, with the picture, without it and with it tinted
    // black (what lies under it may have the picture's colour at a pixel,
    // a mote behind the parchment); where each button is, by drawing the
    // screen with and without the button. Every pixel of a button lies on
    // the picture or next to it.
    void CheckDialogButtons(const std::string& screen) {
        std::vector<zvlib::DialogWindow*> dialogs;
        this->ForEachShown(Wm()->GetTopModal(), [&](VO50::TWindow* w) {
            auto* d = VO50::WindowCast<zvlib::DialogWindow>(w);
            if (d && w->IsShownInTree() && d->GetImage() && d->GetImage()->GetTexture()) dialogs.push_back(d);
        });
        for (zvlib::DialogWindow* d : dialogs) {
            std::vector<zvlib::KTButton*> buttons;
            this->ForEachShown(d, [&](VO50::TWindow* w) {
                auto* b = VO50::WindowCast<zvlib::KTButton>(w);
                if (b && !b->hidden && !b->IsDisabled() && b->GetGraphicSpec().alpha >= 0.05f)
                    buttons.push_back(b);
            });
            std::vector<uint32_t> flags;
            for (zvlib::KTButton* b : buttons) {
                flags.push_back(b->GetFlags());
                b->hidden = true;
                b->SetFlags(b->GetFlags() & ~uint32_t(VO50::kWindowVisible));
            }
            // The picture taken away for one drawing (its fade is set anew
            // at every update).
            VO50::TSprite* picture = d->GetImage();
            const std::vector<uint32_t> with = this->Screen();
            const auto texture = picture->GetTexture();
            picture->SetTexture(nullptr);
            const std::vector<uint32_t> without = this->Screen();
            picture->SetTexture(texture);
            const VO50::TColor tint = picture->spec.color;
            picture->spec.color = VO50::TColor(0.0f, 0.0f, 0.0f, 1.0f);
            const std::vector<uint32_t> dark = this->Screen();
            picture->spec.color = tint;
            for (size_t i = 0; i < buttons.size(); ++i) {
                buttons[i]->SetFlags(flags[i]);
                buttons[i]->hidden = false;
            }
            std::vector<bool> onPicture(size_t(1024) * 768, false);
            VO50::TRect frame(1024, 768, 0, 0);
            for (int y = 0; y < 768; ++y)
                for (int x = 0; x < 1024; ++x) {
                    const size_t i = size_t(y) * 1024 + size_t(x);
                    if (Distance(with[i], without[i]) <= 40 && Distance(with[i], dark[i]) <= 40) continue;
                    onPicture[i] = true;
                    frame.left = std::min(frame.left, x), frame.top = std::min(frame.top, y);
                    frame.right = std::max(frame.right, x + 1), frame.bottom = std::max(frame.bottom, y + 1);
                }
            if (frame.right <= frame.left) {
                ADD_FAILURE() << screen << ": the dialog '" << this->Name(d) << "' draws no picture";
                continue;
            }
            auto near = [&](const VO50::TPoint& p) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.x + dx, y = p.y + dy;
                        if (x >= 0 && x < 1024 && y >= 0 && y < 768 &&
                            onPicture[size_t(y) * 1024 + size_t(x)])
                            return true;
                    }
                return false;
            };
            for (zvlib::KTButton* b : buttons) {
                VO50::TRect off(1024, 768, 0, 0);
                int outside = 0;
                for (const VO50::TPoint& p : this->DrawnPixels(b)) {
                    if (near(p)) continue;
                    ++outside;
                    off.left = std::min(off.left, p.x), off.top = std::min(off.top, p.y);
                    off.right = std::max(off.right, p.x + 1), off.bottom = std::max(off.bottom, p.y + 1);
                }
                if (outside > 0)
                    ADD_FAILURE() << screen << ": the button '" << this->Name(b)
                                  << "' is drawn off its dialog '" << this->Name(d) << "' (its picture over "
                                  << RectText(frame) << "): " << outside << " pixels over " << RectText(off);
            }
        }
    }

    // No shown text is a raw label.
    void CheckLabels(const std::string& screen) {
        this->ForEachShown(this->RootModal(), [&](VO50::TWindow* w) {
            std::string text;
            if (auto* t = VO50::WindowCast<VO50::TText>(w))
                text = t->GetLabel().CStr();
            else if (auto* b = VO50::WindowCast<zvlib::KTButton>(w))
                text = b->GetShownText() ? b->GetShownText()->GetText().CStr() : "";
            if (!text.empty() && LooksLikeRawLabel(text))
                ADD_FAILURE() << screen << ": the window '" << this->Name(w) << "' shows the raw label \""
                              << text << "\"";
        });
    }

    // The contrast of a tooltip's text against its box, measured on the
    // pixels: the texts drawn now that were not drawn before (the pointer
    // elsewhere) are the tooltip's. NaN when no tooltip showed.
    double TooltipContrast(const std::vector<DrawnText>& before, const std::vector<uint32_t>& px,
                           VO50::TRect* where) {
        return TextContrast(FreshTexts(before), px, where);
    }
    // The texts drawn now that were not drawn before.
    std::vector<const DrawnText*> FreshTexts(const std::vector<DrawnText>& before) const {
        std::vector<const DrawnText*> fresh;
        for (const DrawnText& t : recorder.drawn) {
            bool old = false;
            for (const DrawnText& b : before)
                old = old || (b.extent.left == t.extent.left && b.extent.top == t.extent.top &&
                              b.colour == t.colour);
            if (!old) fresh.push_back(&t);
        }
        return fresh;
    }
    // The contrast of the texts against what is drawn round them, on the
    // screen's pixels: the pixels the rasteriser covered fully (its spans of
    // the highest coverage) are the text's, the rest of their box (3 pixels
    // more each way) away from every span the ground; each side's middle
    // luminance. Only the columns from fromX to toX count. NaN when there is
    // no text there.
    static double TextContrast(const std::vector<const DrawnText*>& texts, const std::vector<uint32_t>& px,
                               VO50::TRect* where, int fromX = 0, int toX = 1024) {
        if (texts.empty()) return std::nan("");
        VO50::TRect box = texts.front()->extent;
        for (const DrawnText* t : texts) {
            box.left = std::min(box.left, t->extent.left), box.top = std::min(box.top, t->extent.top);
            box.right = std::max(box.right, t->extent.right),
            box.bottom = std::max(box.bottom, t->extent.bottom);
        }
        if (where) *where = box;
        fromX = std::max(0, fromX), toX = std::min(1024, toX);
        std::vector<uint32_t> ink, ground;
        std::vector<bool> onText(size_t(1024) * 768, false);
        uint32_t full = 0;
        for (const DrawnText* t : texts)
            for (const VO50::TSpanVertex& v : t->spans) full = std::max(full, v.color >> 24);
        for (const DrawnText* t : texts)
            for (size_t i = 0; i + 1 < t->spans.size(); i += 2) {
                const float a = std::min(t->spans[i].x, t->spans[i + 1].x),
                            b = std::max(t->spans[i].x, t->spans[i + 1].x);
                const int y = int(t->spans[i].y), x0 = int(std::ceil(a)), x1 = int(std::floor(b));
                if (y < 0 || y >= 768) continue;
                for (int x = std::max(0, x0 - 1); x <= std::min(1023, x1 + 1); ++x)
                    onText[size_t(y) * 1024 + size_t(x)] = true;
                if ((t->spans[i].color >> 24) * 10 >= full * 9)
                    for (int x = std::max(fromX, int(std::lround(a))); x < std::min(toX, int(std::lround(b)));
                         ++x)
                        ink.push_back(px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu);
            }
        for (int y = std::max(0, box.top - 3); y < std::min(768, box.bottom + 3); ++y)
            for (int x = std::max(fromX, box.left - 3); x < std::min(toX, box.right + 3); ++x) {
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    if (y + dy >= 0 && y + dy < 768) near = onText[size_t(y + dy) * 1024 + size_t(x)];
                if (!near) ground.push_back(px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu);
            }
        if (ink.empty() || ground.empty()) return std::nan("");
        // The ground's colour: its middle luminance; the ink: the drawn text's.
        auto middle = [](std::vector<uint32_t> v) {
            std::sort(v.begin(), v.end(), [](uint32_t a, uint32_t b) { return Luminance(a) < Luminance(b); });
            return v[v.size() / 2];
        };
        return Contrast(middle(ink), middle(ground));
    }

    RecordingGlyphDevice recorder;
};

}  // namespace velmora::test
