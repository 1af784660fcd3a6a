/*
 * Breaks marked-up UTF-8 text into lines of uniformly styled runs and draws them as vector glyphs.
 * The constructor and the setters of text, size, font, flags, colour and rotation call Relayout,
 * which decodes the text into mChars and calls LayOutLine until the characters are used up.
 * Queries and Draw then only read mLines. Layout pens are in quarter pixels, run.x and run.xEnd in
 * whole pixels. A line's x is a fixed anchor in the box, while its xShift scales with the text.
 * Draw sets up the shared rasteriser and calls DrawRun twice for a run, first for the outline,
 * then for the fill.
 */
#include "core/script/text/TTextGraphic.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/foundation/Log.h"
#include "core/render/RenderServices.h"
#include "core/render/TRenderer.h"
#include "core/render/TTexture.h"
#include "core/script/text/FontCache.h"
#include "core/script/text/TZvMiniVecDraw.h"

namespace VO50 {

namespace {

// U+00AD, a place where a word may be broken. LayOutLine leaves it out of its run unless the line
// breaks right after it.
constexpr uint32_t kSoftHyphen = 173;

// The integer closest to v, halves away from zero, held inside int32.
int32_t Nearest(double v) {
    // NaN is the one value not equal to itself. It becomes 0, and the clamp below holds the rest
    // in range, because casting a double that int32 cannot hold is undefined.
    if (!(v == v)) return 0;
    return int32_t(std::clamp(std::round(v), double(INT_MIN), double(INT_MAX)));
}

// Whole pixels of a quarter-pixel pen: nearest(pen) / 4, integer division.
int32_t PixelOf(float pen) {
    // Rounds first, then cuts toward zero: a pen of 7.6 becomes 8 and gives pixel 2, 7.4 becomes 7
    // and gives 1, and -3 gives 0.
    return Nearest(pen) / 4;
}

// A square one font unit wide, closed in colour 1: scaled, it draws the
// cursor and underline bars. One static path, so the glyph cache keys it by
// its scales.
const TGlyphPath& UnitSquare() {
    static const uint8_t kBytes[] = {
        4, 0,   0, 0,   0,  // move to (0, 0)
        2, 1,               // left colour 1
        5, 128, 0, 0,   0,  // (1, 0)
        5, 128, 0, 128, 0,  // (1, 1)
        5, 0,   0, 128, 0,  // (0, 1)
        5, 0,   0, 0,   0,  // (0, 0)
        8,
    };
    static const TGlyphPath kPath{kBytes, sizeof(kBytes), 0};
    return kPath;
}

TColor WithAlpha(TColor c, float a) {
    c.a = a;
    return c;
}

}  // namespace

// What a line must remember to be cut at an earlier place: the pen, character index and run index
// of its last space and last soft hyphen. Pens are quarter pixels from the line start. LayOutLine
// resets it for each line.
struct TTextGraphic::LineState {
    int first = 0;  // the line's first character
    float pen = 0.0f;
    // Zero, or negative after a glyph whose ink reaches past its advance; added to the pen before
    // the next glyph.
    float overhang = 0.0f;
    // 0 also means that there is no space to break at.
    float spacePen = 0.0f;
    int spaceIdx = 0;
    int spaceEnd = 0;
    // The index that the run holding the space has, or will have once it is pushed.
    size_t spaceRun = 0;
    bool hyphen = false;
    // The pen after the hyphen itself, since a break here shows it.
    float hyphenPen = 0.0f;
    int hyphenEnd = 0;
    size_t hyphenRun = 0;
    bool italic = false;
    bool shifted = false;
    float firstShift = 0.0f;
    int pad = 0;
    bool alignEnded = false;
    TTextMarkup startMarkup;  // the state at the line start, to go back to on a break
};

std::unique_ptr<TTextGraphic> TTextGraphic::Create(const str& text, int32_t width, int32_t height,
                                                   int32_t flags, const str& fontName, int32_t fontSize,
                                                   const TColor& color) {
    return std::make_unique<TTextGraphic>(text, width, height, flags, fontName, fontSize, color);
}

TTextGraphic::TTextGraphic(const str& text, int32_t width, int32_t height, int32_t flags, const str& fontName,
                           int32_t fontSize, const TColor& color)
    : mText(text),
      mWidth(width),
      mHeight(height),
      mFontName(fontName.IsEmpty() ? str("__DEFAULT") : fontName),
      mFontSize(fontSize),
      mColor(color),
      mFlags(flags) {
    Relayout();
}

TTextGraphic::~TTextGraphic() = default;

// ---------------------------------------------------------------------------
// Setters

void TTextGraphic::SetText(const str& text) {
    // An unchanged value returns early here and in the other setters, because a layout walks the
    // whole text.
    if (text == mText) return;
    mText = text;
    Relayout();
}

void TTextGraphic::SetSize(int32_t width, int32_t height) {
    if (width == mWidth && height == mHeight) return;
    mWidth = width;
    mHeight = height;
    Relayout();
}

void TTextGraphic::SetFontSize(int32_t size) {
    if (size == mFontSize) return;
    mFontSize = size;
    Relayout();
}

void TTextGraphic::SetLayoutFlags(int32_t flags) {
    if (flags == mFlags) return;
    mFlags = flags;
    Relayout();
}

void TTextGraphic::SetFont(const str& name) {
    // The empty name is resolved before the comparison, so setting it on a text that already has
    // the default font is no change.
    const str font = name.IsEmpty() ? str("__DEFAULT") : name;
    if (font == mFontName) return;
    mFontName = font;
    Relayout();
}

void TTextGraphic::SetColor(const TColor& color) {
    if (color == mColor) return;
    mColor = color;
    Relayout();
}

void TTextGraphic::SetRotation(float degrees, int32_t pivotX, int32_t pivotY) {
    const double radians = double(degrees) / 360.0 * 6.283185307179586;
    float c = float(std::cos(radians));
    float s = float(std::sin(radians));
    if (!std::isfinite(c) || !std::isfinite(s)) c = 1.0f, s = 0.0f;
    // Snapped to exactly 1 and 0 because DrawRun tests the sine against 0: at 360 degrees it comes
    // out as a tiny number instead. Angles under about 0.0057 degrees count as none too, and so
    // does an angle that is not finite.
    if (std::fabs(c - 1.0f) < 0.0001f && std::fabs(s) < 0.0001f) c = 1.0f, s = 0.0f;
    if (c == mRotationCos && s == mRotationSin && pivotX == mPivotX && pivotY == mPivotY) return;
    mRotationCos = c;
    mRotationSin = s;
    mPivotX = pivotX;
    mPivotY = pivotY;
    Relayout();
}

// ---------------------------------------------------------------------------
// Layout

namespace {

// Bytes of the well-formed character at p, or 0 when p starts none (a lone
// continuation byte, a lead byte of 0xF8 or above, a sequence cut short).
int WholeUtf8Span(const char* p) {
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    if (b[0] < 0x80) return 1;
    if (b[0] < 0xC0 || b[0] >= 0xF8) return 0;
    const int len = b[0] >= 0xF0 ? 4 : (b[0] >= 0xE0 ? 3 : 2);
    // The closing zero is no continuation byte, so a sequence cut short by the end of the text
    // stops here and nothing past it is read: E2 82 AC gives 3, E2 82 and then the end gives 0.
    for (int k = 1; k < len; ++k)
        if ((b[k] & 0xC0) != 0x80) return 0;
    return len;
}

}  // namespace

// Rebuilds everything from the text: characters, then lines, then the vertical anchor. Mark-up,
// alignment override and font choice start afresh here and then carry on from line to line. An
// empty text has no lines and height 0.
int32_t TTextGraphic::Relayout() {
    ++mLayoutCount;
    mLeft = mTop = mTotalHeight = 0;
    mVerticalOffset = 0.0f;
    mLines.clear();

    mChars.clear();
    mLastClose = -1;
    for (const char* p = mText.CStr(); *p;) {
        // A byte that starts no whole character is skipped alone, so the
        // characters after it are kept.
        const int span = WholeUtf8Span(p);
        if (span == 0) {
            ++p;
            continue;
        }
        const uint32_t cp = Utf8Decode(p);
        if (cp == '>') mLastClose = int(mChars.size());
        mChars.push_back(cp);
        p += span;
    }

    mMarkup.Reset(mFontName, mFontSize, mColor);
    mAlignOverride = -1;
    mDefaultFont = GetFont("fonts/default.mvec");
    mUseDefaultFont = false;

    LineState state;
    // LayOutLine has to move index on each time, or the loop after this would not end. A newline
    // as the last character ends its line and adds no empty one.
    int index = 0;
    while (index < int(mChars.size())) LayOutLine(index, state);

    // mTop is an anchor that does not scale, mVerticalOffset does. Centring 40 of text in a box of
    // 100 gives 50 and -20: the text runs from 30 to 70 at scale 1 and from 10 to 90 at scale 2.
    if (mFlags & kVAlignCenter) {
        mTop = mHeight / 2;
        mVerticalOffset = -float(mTotalHeight) * 0.5f;
    } else if (mFlags & kVAlignBottom) {
        mTop = mHeight;
        mVerticalOffset = -float(mTotalHeight);
    }
    return mTotalHeight;
}

// Lays out one line from idx and leaves idx at the start of the next. The outer loop builds one
// run per pass; the inner loop measures characters until a tag, a font change, a soft hyphen, a
// newline or a full line ends the run. A full line goes back to its last soft hyphen or space,
// whichever came later, and failing both breaks inside the word.
void TTextGraphic::LayOutLine(int& idx, LineState& ls) {
    const int n = int(mChars.size());
    ls = LineState{};
    ls.first = idx;
    ls.spaceIdx = idx;
    ls.startMarkup = mMarkup;

    auto line = std::make_shared<TTextLine>();
    std::vector<TTextRun>& runs = line->runs;
    bool lineDone = false;
    bool placed = false;  // a glyph has been measured on this line

    // After a break the index goes back: the mark-up state must be that of
    // the new line's start, so the tags before it are applied again from
    // the state at this line's start.
    auto rewindMarkup = [&](int to) {
        mMarkup = ls.startMarkup;
        TMarkupTag tag;
        for (int j = ls.first; j < to;) {
            if (mChars[size_t(j)] == '<' && TTextMarkup::ReadTag(mChars, j, mLastClose, tag)) {
                mMarkup.Apply(tag);
                j = tag.end;
            } else {
                // An escaped character is stepped over as a pair, as in the main loop, so an
                // escaped '<' is not read as a tag.
                j += (mChars[size_t(j)] == '\\' && j + 1 < n) ? 2 : 1;
            }
        }
    };

    while (!lineDone && idx < n) {
        // Run start: the mark-up state at the current character.
        const TFontEntry& top = mMarkup.TopFont();
        // Held for the whole run: the inner loop changes mUseDefaultFont only to choose the font
        // of the next run.
        const bool defaultMode = mUseDefaultFont;
        TTextRun run;
        std::shared_ptr<TVectorFont> own = GetFont(top.face);
        if (defaultMode) {
            run.font = mDefaultFont;
            run.ownFont = own;
        } else {
            run.font = own;
        }
        const int32_t size = top.size;
        run.size = size;
        run.color = top.color;
        run.bold = mMarkup.bold;
        run.italic = mMarkup.italic;
        run.underline = mMarkup.underline;
        run.linkId = mMarkup.linkId;
        run.linkColor = mMarkup.linkColor;
        run.outlineSize = mMarkup.outlineSize;
        run.outlineColor = mMarkup.outlineColor;
        run.outlineTrack = mMarkup.outlineTrack;
        run.first = idx;
        // An empty range until a character is taken.
        run.last = idx - 1;
        run.x = PixelOf(ls.pen);
        run.fontDepth = mMarkup.GetDepth();
        if (run.font) {
            const float em = run.font->GetAscent() + run.font->GetDescent();
            // Quarter pixels per font unit, with ascent plus descent covering 0.8 of the font
            // size: size 20 and an em of 1000 give 0.8 * 20 * 4 / 1000 = 0.064.
            run.scale = em > 0.0f ? 0.8f * float(size) * 4.0f / em : 0.0f;
            run.baseline = int32_t((run.font->GetAscent() + run.font->GetMargin(true)) * run.scale);
            // Makes room where the slant changes: a third of the ascent where italic ends, a third
            // of the descent where it starts. DrawRun moves its pen by the same rule, and the two
            // must agree.
            if (run.italic != ls.italic)
                ls.pen += run.scale / 3.0f * (ls.italic ? run.font->GetAscent() : run.font->GetDescent());
        }
        ls.italic = run.italic;
        const int32_t baseline = run.baseline;

        // Stays false for a run of only tags or missing characters, whose size and baseline are
        // zeroed below so that it does not make the line higher.
        bool visible = false;
        bool keepRun = true;
        int tabTo = -1;
        while (idx < n) {
            uint32_t c = mChars[size_t(idx)];
            TMarkupTag tag;
            if (c == '<' && TTextMarkup::ReadTag(mChars, idx, mLastClose, tag)) {
                // The run has already copied its style, so the tag acts from the next run on.
                // Ending the run at each tag keeps a run to one style.
                const TTagEffect e = mMarkup.Apply(tag);
                idx = tag.end;
                if (e.cursor) {
                    run.cursor = true;
                    visible = true;
                }
                if (e.endsLine) {
                    // Keeps the run's size, so a line with nothing else on it still has the height
                    // of the current font. The newline below does the same.
                    visible = true;
                    lineDone = true;
                    ls.pad += e.pad;
                    ls.alignEnded = e.alignment;
                }
                if (e.tab) {
                    run.tabPos = e.tabPos * 4;
                    tabTo = run.tabPos;
                }
                break;
            }
            int step = 1;
            // A backslash makes the next character plain: '<' opens no tag and a newline ends no
            // line. As the last character of the text it stands for itself.
            if (c == '\\' && idx + 1 < n) {
                c = mChars[size_t(idx) + 1];
                step = 2;
            } else if (c == '\n') {
                ++idx;
                visible = true;
                lineDone = true;
                break;
            }
            if (c == ' ') {
                // Taken before the space is measured, so a line broken here is aligned without it.
                // Clearing the hyphen below leaves the later of the two as the place to break.
                ls.spacePen = ls.pen;
                ls.spaceIdx = idx;
                ls.spaceEnd = idx + step;
                ls.spaceRun = runs.size();
                ls.hyphen = false;
            }

            // Characters the run's font lacks come from the default font.
            if (defaultMode && run.ownFont && run.ownFont->FindGlyph(c) >= 0) {
                mUseDefaultFont = false;
                break;
            }
            const int g = run.font ? run.font->FindGlyph(c) : -1;
            // Both switches leave idx on the character and are made only when the other font has
            // it, so the next run takes it and the fonts cannot alternate without end.
            if (g < 0 && !defaultMode && mDefaultFont && mDefaultFont->FindGlyph(c) >= 0) {
                mUseDefaultFont = true;
                break;
            }
            if (g < 0) {
                if (!run.font)
                    WriteLog(str::Format("ERROR: FONT missing in text when attempting to render string %s.",
                                         mText.CStr()));
                // The character stays in the run's range but takes no room, and DrawRun skips it
                // too.
                idx += step;
                run.last = idx - 1;
                continue;
            }

            // Measure the glyph (quarter pixels).
            const float penBefore = ls.pen;
            const float sc = run.scale;
            ls.pen += ls.overhang;
            float advance = run.font->GetAdvance(g);
            // Leaves 2 pixels, 8 quarter pixels, for each pixel of outline, one on either side.
            // Divided by sc because advance is still in font units.
            if (run.outlineTrack == 1 && sc > 0.0f) advance += 8.0f * run.outlineSize / sc;
            const float right = run.font->GetRight(g);
            // The pen goes to the ink's edge so that the fit test covers the ink, and the next
            // glyph gets the difference back. Advance 10 and right 12 at scale 1 move the pen by
            // 12 and set overhang to -2.
            if (advance < right) {
                ls.pen += right * sc;
                ls.overhang = (advance - right) * sc;
            } else {
                ls.pen += advance * sc;
                ls.overhang = 0.0f;
            }
            if (!ls.shifted) {
                // The first glyph's ink starts one pixel from the line start.
                ls.firstShift = 4.0f - run.font->GetLeft(g) * sc;
                ls.pen += ls.firstShift;
                ls.shifted = true;
            }
            visible = true;
            const bool firstOnLine = !placed;
            placed = true;

            // One pixel stays free on the right: a box 100 wide has 400 quarter pixels, so a pen
            // of 396 fits and 397 does not. The 64-bit product cannot overflow.
            const bool fits =
                (mFlags & kNoWrap) || int64_t(mWidth) * 4 >= int64_t(Nearest(double(ls.pen) + 4.0));
            if (fits) {
                if (c == kSoftHyphen) {
                    ls.hyphen = true;
                    ls.hyphenPen = ls.pen;
                    ls.hyphenEnd = idx + step;
                    ls.hyphenRun = runs.size();
                    // The pen goes back as if the hyphen were not there, and run.last still ends
                    // before it. Ending the run here lets a later break show the hyphen just by
                    // moving last over it.
                    ls.pen -= std::max(advance, right) * sc;
                    idx += step;
                    break;
                }
                idx += step;
                run.last = idx - 1;
                continue;
            }

            // The line is full.
            lineDone = true;
            if (ls.hyphen) {
                // Break after the remembered soft hyphen, which is drawn.
                keepRun = false;
                // Keeps the runs up to the one that ends at the hyphen and drops those after it.
                runs.resize(ls.hyphenRun + 1);
                ls.pen = ls.hyphenPen;
                runs.back().last = ls.hyphenEnd - 1;
                runs.back().xEnd = PixelOf(ls.pen);
                idx = ls.hyphenEnd;
                rewindMarkup(idx);
            } else if (ls.spacePen != 0.0f) {
                // Break at the last space, which belongs to neither line.
                ls.pen = ls.spacePen;
                // Equal means that the space is in the run being built, which is not in runs yet
                // and only has to be shortened. Otherwise this run is dropped along with the
                // others after the space.
                if (ls.spaceRun == runs.size()) {
                    run.last = ls.spaceIdx - 1;
                } else {
                    keepRun = false;
                    runs.resize(ls.spaceRun + 1);
                    runs.back().last = ls.spaceIdx - 1;
                    runs.back().xEnd = PixelOf(ls.pen);
                }
                idx = ls.spaceEnd;
                rewindMarkup(idx);
            } else if (firstOnLine) {
                // A character wider than the box stays alone on its line.
                idx += step;
                run.last = idx - 1;
            } else {
                // One long word: break before this character.
                ls.pen = penBefore;
            }
            break;
        }

        if (keepRun) {
            run.xEnd = PixelOf(ls.pen);
            if (!visible) {
                run.size = 0;
                run.baseline = 0;
            } else {
                run.baseline = baseline;
            }
            runs.push_back(std::move(run));
        }
        // Set after xEnd was taken: the run ends where its text ends, and the next one starts at
        // the stop.
        if (tabTo >= 0) ls.pen = float(tabTo);
    }

    // Line end.
    int32_t height = 0;
    for (const TTextRun& r : runs) {
        height = std::max(height, r.size);
        line->baseline = std::max(line->baseline, r.baseline);
        if (r.outlineTrack == 1) line->outline = std::max(line->outline, r.outlineSize);
    }
    // The highest run counts, not the sum: sizes 14 and 20 with an outline of 1.5 and no pad give
    // 20 + 3 = 23.
    line->height = int32_t(float(height) + float(ls.pad) + 2.0f * line->outline);

    const int32_t w = PixelOf(ls.pen);
    const int32_t align = mAlignOverride != -1 ? mAlignOverride : (mFlags & 3);
    if (align & kHAlignCenter) {
        // A box of 200 and a text of 60 give x 100 and xShift -30, so at scale 2 the text starts
        // at 100 - 60 = 40 and stays centred, apart from the small shift added below.
        line->x = mWidth / 2;
        line->xShift = -float(w) * 0.5f;
    } else if (align & kHAlignRight) {
        line->x = mWidth - 1;
        line->xShift = -float(w);
    }
    // DrawRun's pen does not include firstShift, so the line as a whole is moved by it, turned
    // from quarter pixels into pixels.
    line->xShift += ls.firstShift / 4.0f + 0.5f;
    // Done after this line's alignment was read, so the new one starts with the next line.
    if (ls.alignEnded) mAlignOverride = mMarkup.GetAlignment();

    mLeft = mLines.empty() ? line->x : std::min(mLeft, line->x);
    mTotalHeight += line->height;
    mLines.push_back(std::move(line));
}

// ---------------------------------------------------------------------------
// Queries

int32_t TTextGraphic::GetFirstLineForEnd(float scale) const {
    // Adds up heights from the last line upward. Three lines of 20 without spacing in a box of 50
    // reach 20, 40 and 60, so the answer is 1. If even the last line is too high, it is the number
    // of lines.
    float sum = 0.0f;
    for (int i = int(mLines.size()) - 1; i >= 0; --i) {
        sum += scale * float(mLines[size_t(i)]->height + mLineSpacing);
        if (sum > float(mHeight)) return i + 1;
    }
    return 0;
}

TRect TTextGraphic::GetBounds(float scale) const {
    bool any = false;
    float left = 0.0f, right = 0.0f;
    // firstLine narrows only the left and right edges; top and bottom come from the height of the
    // whole layout.
    const size_t start = size_t(std::max(0.0f, std::isfinite(firstLine) ? firstLine : 0.0f));
    for (size_t i = start; i < mLines.size(); ++i) {
        const TTextLine& line = *mLines[i];
        if (line.runs.empty()) continue;
        const float l = float(line.x) + scale * (float(line.runs.front().x) + line.xShift);
        const float r = float(line.x) + scale * (float(line.runs.back().xEnd) + line.xShift);
        left = any ? std::min(left, l) : l;
        right = any ? std::max(right, r) : r;
        any = true;
    }
    TRect out;
    out.left = any ? Nearest(std::trunc(left)) : 0;
    out.right = any ? Nearest(std::trunc(right)) : 0;
    out.top = mTop + int32_t(scale * mVerticalOffset);
    out.bottom = int32_t(scale * float(mTotalHeight) + float(out.top));
    return out;
}

str TTextGraphic::HitTestLink(const TVec2& point) const {
    // The point is compared with positions at scale 1 and without rotation, so it has to be given
    // in that space.
    float y = float(mTop) + mVerticalOffset;
    const size_t start = size_t(std::max(0.0f, std::isfinite(firstLine) ? firstLine : 0.0f));
    for (size_t i = start; i < mLines.size(); ++i) {
        const TTextLine& line = *mLines[i];
        if (y - float(mLineSpacing) <= point.y && point.y < y + float(line.height)) {
            for (const TTextRun& run : line.runs) {
                const float from = float(line.x + run.x) + line.xShift;
                const float to = float(line.x + run.xEnd) + line.xShift;
                if (from <= point.x && point.x < to) return run.linkId;
            }
        }
        y += float(mLineSpacing + line.height);
    }
    return str();
}

bool TTextGraphic::SetHoverLink(const std::optional<TVec2>& point) {
    const str link = point ? HitTestLink(*point) : str();
    // The hovered link only changes the colour that DrawRun picks, so no layout is needed; true
    // tells the caller that the link changed.
    if (link == mHoverLink) return false;
    mHoverLink = link;
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void TTextGraphic::Draw(const TVec2& position, uint32_t maxHeight, float scale, float alpha,
                        const std::shared_ptr<TTexture>& target) {
    // Written so that NaN fails as well; scale is a divisor further down.
    if (!(scale > 0.0f) || !std::isfinite(scale)) return;
    TVec2 pos = position;
    float factor = 1.0f;
    // Viewport, display offset and display scale belong to the screen; a texture gets the position
    // as given.
    if (!target) {
        float ox = 0.0f, oy = 0.0f;
        TRenderServices* platform = RenderServices();
        if (TRenderer* renderer = TRenderer::Peek()) {
            const TRect viewport = renderer->GetViewport();
            ox = float(viewport.left);
            oy = float(viewport.top);
            if (renderer->IsScreenTarget() && platform) {
                const TDisplayOffset offset = platform->GetDisplayOffset();
                ox += float(offset.x);
                oy += float(offset.y);
            }
        }
        float displayScale = 1.0f;
        if (platform && platform->GetDisplayScale(&displayScale) && displayScale > 0.0f &&
            std::isfinite(displayScale)) {
            factor = displayScale;
            pos = TVec2(float(Nearest(pos.x * factor)) + ox * factor,
                        float(Nearest(pos.y * factor)) + oy * factor);
        } else {
            pos = TVec2(pos.x + ox, pos.y + oy);
        }
    }

    TPixelTarget pixels;
    if (target) {
        uint32_t* data = nullptr;
        int pitch = 0;
        if (!target->Lock(&data, &pitch, 0)) return;
        pixels = TPixelTarget{data, int(target->GetWidth()), int(target->GetHeight()), pitch};
    }

    TZvMiniVecDraw* raster = TZvMiniVecDraw::Instance();
    raster->rotationCos = mRotationCos;
    raster->rotationSin = mRotationSin;

    const float first = std::isfinite(firstLine) && firstLine > 0.0f ? firstLine : 0.0f;
    pos.y -= scale * factor * float(mFontSize) * (first - std::floor(first));
    // y is multiplied by scale later, and dividing mTop here cancels that for the anchor.
    float y = mVerticalOffset + float(mTop) / scale;
    const TVec2 origin = pos;
    for (size_t i = size_t(first); i < mLines.size(); ++i) {
        const TTextLine& line = *mLines[i];
        const float bottom = scale * (y + float(mFontSize));
        if (bottom > float(maxHeight)) break;
        if (bottom >= 0.0f) {
            TVec2 pen;
            bool italic = false;
            for (const TTextRun& run : line.runs) {
                // Both passes start from the same pen and slant, so that the fill lands on its
                // outline. The second one leaves them where the next run goes on.
                const TVec2 startPen = pen;
                const bool startItalic = italic;
                DrawRun(line, run, 0, pen, italic, y, origin, scale * factor, factor, alpha,
                        target ? &pixels : nullptr);
                pen = startPen;
                italic = startItalic;
                DrawRun(line, run, 1, pen, italic, y, origin, scale * factor, factor, alpha,
                        target ? &pixels : nullptr);
            }
        }
        y += float(mLineSpacing + line.height);
    }

    if (target) {
        // Comes before Unlock because the rasteriser needs the pixels until End.
        raster->End();
        target->Unlock();
    } else {
        raster->Flush();
    }
}

void TTextGraphic::DrawRun(const TTextLine& line, const TTextRun& run, int pass, TVec2& pen, bool& italic,
                           float y, const TVec2& position, float glyphScale, float factor, float alpha,
                           TPixelTarget* target) {
    // Nothing is lost by not moving the pen, as the fill pass moves it.
    if (pass == 0 && run.outlineSize == 0.0f) return;
    TZvMiniVecDraw* raster = TZvMiniVecDraw::Instance();
    const float cs = mRotationCos, sn = mRotationSin;
    const float layoutScale = glyphScale / factor;

    const bool hover = run.linkId.IsNotEmpty() && run.linkId == mHoverLink;
    const TColor color = hover ? run.linkColor : run.color;
    const float bold = run.bold ? float(run.size) * glyphScale * 0.0125f : 0.0f;
    if (pass == 0) {
        raster->strokeWidths[0] = run.outlineSize;
        raster->strokeWidths[1] = 0.0f;
        raster->SetColor(255, run.outlineColor, alpha);
        // The bold stroke also widens the outline, or the fill pass would cover that much of it.
        // The letter itself gets alpha 0 in this pass.
        if (run.bold) {
            raster->strokeWidths[1] = bold;
            raster->SetColor(254, WithAlpha(color, 0.0f), alpha);
            raster->strokeWidths[0] += bold;
        }
        raster->SetColor(1, WithAlpha(color, 0.0f), alpha);
    } else {
        raster->strokeWidths[0] = bold;
        raster->strokeWidths[1] = 0.0f;
        if (run.bold) raster->SetColor(255, color, alpha);
        raster->SetColor(1, color, alpha);
    }
    raster->italic = run.italic;

    // The run's origin: the line's start on its baseline.
    const float baseline = float(line.baseline) + (run.outlineTrack == 1 ? 4.0f * line.outline : 0.0f);
    float ox = float(line.x) + layoutScale * line.xShift;
    float oy = (baseline / 4.0f + y) * layoutScale;
    if (sn != 0.0f) {
        // Turned about the pivot in box pixels, before factor applies: at 90 degrees a point 10 to
        // the right of the pivot goes to 10 below it.
        const float dx = ox - float(mPivotX), dy = oy - float(mPivotY);
        ox = float(mPivotX) + dx * cs - dy * sn;
        oy = float(mPivotY) + dx * sn + dy * cs;
    }
    raster->Begin(position.x + ox * factor, position.y + oy * factor, target);

    const std::shared_ptr<TVectorFont>& font = run.font;
    if (font && run.italic != italic) {
        const float d = run.scale / 3.0f * (italic ? font->GetAscent() : font->GetDescent()) * glyphScale;
        pen.x += cs * d;
        pen.y += sn * d;
    }
    italic = run.italic;

    const TVec2 runStart = pen;
    // The length along the baseline at any rotation, which the underline needs; the pen splits it
    // into x and y.
    float advanced = 0.0f;
    const int n = int(mChars.size());
    if (font) {
        for (int i = std::max(run.first, 0); i <= run.last && i < n; ++i) {
            uint32_t c = mChars[size_t(i)];
            // Steps over the pair as LayOutLine did, since the run's range counts both characters.
            if (c == '\\' && i + 1 < n) c = mChars[size_t(++i)];
            const int g = font->FindGlyph(c);
            if (g < 0) continue;
            raster->scaleX = run.scale * glyphScale;
            raster->scaleY = raster->scaleX * font->GetHeightFactor(g);
            raster->DrawGlyph(font->GetPath(g), Nearest(pen.x), int32_t(pen.y));
            float advance = font->GetAdvance(g) * run.scale * glyphScale;
            if (run.outlineTrack == 1) advance += 8.0f * run.outlineSize * glyphScale;
            pen.x += cs * advance;
            pen.y += sn * advance;
            advanced += advance;
        }
    }
    if (run.tabPos != 0) {
        // Tab stops are layout quarter pixels: they scale with the text.
        pen.x = cs * float(run.tabPos) * glyphScale;
        pen.y = sn * float(run.tabPos) * glyphScale;
    }
    // Cursor and underline are drawn in the fill pass alone, so outlined text does not get them
    // twice.
    if (pass == 0) return;

    // Bars: no strokes, colour index 1.
    auto bar = [&](const TVec2& at, float down, float width, float height) {
        if (!(width > 0.0f) || !(height > 0.0f)) return;
        // These settings are not put back: DrawRun sets strokes and italic again for each run, and
        // the scales for each glyph.
        raster->strokeWidths[0] = raster->strokeWidths[1] = 0.0f;
        raster->italic = false;
        raster->scaleX = width;
        raster->scaleY = height;
        // down is measured at right angles to the baseline, so the bars turn with the text.
        const float px = at.x - sn * down, py = at.y + cs * down;
        raster->DrawGlyph(UnitSquare(), Nearest(px), int32_t(py));
    };
    if (run.cursor && font) {
        const float ascent = std::round(font->GetAscent()), descent = std::round(font->GetDescent());
        const float unit = run.scale * glyphScale;
        // Reaches from the ascent above the baseline to the descent below it, while the width
        // stays 3 quarter pixels at any scale.
        bar(pen, -ascent * unit, 3.0f, (ascent + descent) * unit);
    }
    // Lies 8 quarter pixels, so 2 pixels, below the baseline. A run that did not advance gets
    // none, through the width test in bar.
    if (run.underline) bar(runStart, 8.0f, advanced, 3.0f);
}

}  // namespace VO50
