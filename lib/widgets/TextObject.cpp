/*
 * Lays a text out in a box with an engine text sprite, shrinks the font until it fits, and draws
 * either that sprite or a texture rendered from it. Init builds the sprites and the transform,
 * then hands over to SetText, which runs the whole chain of fitting, balancing, alignment, shadow
 * and texture. The text sprite is also the measuring tool, so fitting and balancing change its
 * text, size and alignment on the way and must leave it in its final state. Init has to come
 * first, since SetText does nothing without a sprite.
 */
#include "lib/widgets/TextObject.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/render/TDrawSpec.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/text/TTextSprite.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/WindowManager.h"

namespace zvlib {

using namespace VO50;

namespace {

const char kBreak[] = "<br />";
constexpr int kRenderTargetKind = 1;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    size_t at = 0;
    // The search resumes behind the inserted text, so a replacement containing the searched string
    // cannot loop. An empty search string would match forever and must not be passed.
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// n over k, or limit + 1 once it passes limit.
uint64_t Choices(uint64_t n, uint64_t k, uint64_t limit) {
    if (k > n) return 0;
    // Taking k or leaving out k gives the same count, so the loop uses the smaller. For 5 over 2
    // the result goes 1, 4 (1 * 4 / 1), 10 (4 * 5 / 2).
    k = std::min(k, n - k);
    uint64_t result = 1;
    for (uint64_t i = 1; i <= k; ++i) {
        result = result * (n - k + i) / i;  // exact: a product of i consecutive numbers divides by i!
        // Partial results never shrink, so passing the limit once settles the answer and keeps the
        // products small.
        if (result > limit) return limit + 1;
    }
    return result;
}

}  // namespace

TextObject::TextObject() : mTextureSprite(TSprite::Create(0)) {}

TextObject::~TextObject() = default;

void TextObject::Init(bool allowBreaks, const str& fontName, int32_t width, int32_t height, int32_t flags,
                      int32_t fontSize, const str& text, uint32_t dropShadowOffset, bool toTexture,
                      float textureScale, bool evenLines, const TColor& color, const TColor& shadowColor) {
    allowLineBreaks = allowBreaks;
    drawToTexture = toTexture;
    evenLineLength = evenLines;
    maxTextureScale = textureScale;
    layoutFlags = flags;
    initialFontSize = fontSize;
    // Holds a usable size even when SetText returns early and no fitting runs.
    fittedFontSize = fontSize;
    box = TRect(0, 0, width, height);

    // A second Init starts over: the old transform lets go of its tweens first.
    transform.reset();
    mShadowSprite.reset();
    mTextSprite = TTextSprite::Create(width, height, uint32_t(flags), fontName, fontSize, color, 0);
    // The transform points straight into the text sprite's spec, so it must be rebuilt whenever
    // the sprite is replaced.
    transform = std::make_unique<TM_Transform2D>(&mTextSprite->spec);
    if (dropShadowOffset != 0) {
        mShadowSprite =
            TTextSprite::Create(width, height, uint32_t(flags), fontName, fontSize, shadowColor, 0);
        mShadowSprite->spec.matrix.m[2][0] = float(dropShadowOffset);
        mShadowSprite->spec.matrix.m[2][1] = float(dropShadowOffset);
        mShadowSprite->SetLayer(-1);
        // As a child the shadow is drawn along with the text sprite, which is why Draw and
        // RenderToTexture name only the latter.
        mTextSprite->AddChild(mShadowSprite);
    }
    SetText(text);
}

void TextObject::InitFromFontTable(const TLuaTable* fontTable, bool allowBreaks, int32_t width,
                                   int32_t height, int32_t flags, const str& text, uint32_t dropShadowOffset,
                                   bool toTexture, float textureScale, bool evenLines,
                                   const TColor& shadowColor) {
    str fontName;
    int32_t fontSize = 0;
    TColor color(0.0f, 0.0f, 0.0f, 0.0f);
    if (fontTable) {
        fontName = fontTable->GetStringAt(1, str());
        fontSize = TruncateWithin2e9(fontTable->GetNumberAt(2, 0.0));
        color = fontTable->GetColorAt(3, color);
    }
    Init(allowBreaks, fontName, width, height, flags, fontSize, text, dropShadowOffset, toTexture,
         textureScale, evenLines, color, shadowColor);
}

void TextObject::LoadFromTable(const TLuaTable* table) {
    const TColor defaultShadow(0.0f, 0.0f, 0.0f, 0.5f);
    if (!table) {
        InitFromFontTable(nullptr, true, 0, 0, 0, str(), 0, false, 1.0f, false, defaultShadow);
        return;
    }
    const TColor shadowColor = table->GetColor("dropshadowcolor", defaultShadow);
    const bool evenLines = table->GetBool("evenlinelength", false);
    const float textureScale = float(table->GetNumber("maxtexturescale", 1.0));
    const bool toTexture = table->GetBool("drawtotexture", false);
    // A negative offset is no shadow rather than one four billion pixels away.
    const int32_t offset = std::max(TruncateWithin2e9(table->GetNumber("dropshadowoffset", 0.0)), 0);
    const bool allowBreaks = table->GetBool("allowlinebreaks", true);
    const str text = table->GetString("text", str());
    std::unique_ptr<TLuaTable> font(table->GetTable("font"));
    const int32_t flags = TruncateWithin2e9(table->GetNumber("flags", 0.0));
    const int32_t height = TruncateWithin2e9(table->GetNumber("h", 0.0));
    const int32_t width = TruncateWithin2e9(table->GetNumber("w", 0.0));
    InitFromFontTable(font.get(), allowBreaks, width, height, flags, text, uint32_t(offset), toTexture,
                      textureScale, evenLines, shadowColor);
    // These come after the initialisation because Init creates the transform.
    transform->SetX(float(table->GetNumber("x", 0.0)));
    transform->SetY(float(table->GetNumber("y", 0.0)));
    transform->SetAlpha(float(table->GetNumber("alpha", 1.0)));
}

str TextObject::ShadowText(const str& text) {
    const std::string in = text.CStr();
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const size_t open = in.find('<', i);
        if (open == std::string::npos) {
            out.append(in, i, std::string::npos);
            break;
        }
        out.append(in, i, open - i);
        // Only the opening tag matches; the closing one is copied like ordinary text.
        const size_t close = in.compare(open, 5, "<font") == 0 ? in.find('>', open) : std::string::npos;
        if (close == std::string::npos) {
            // Another tag, or a font tag without its end, loses nothing: the bracket is copied and
            // the scan moves on by one character.
            out.push_back('<');
            i = open + 1;
            continue;
        }
        i = close;
        while (i < in.size() && in[i] == '>') ++i;
    }
    return out.empty() ? text : str(out.c_str());
}

// The order matters: FitFont may leave the text merely centred, so the alignment is set after it;
// the shadow then copies size and alignment from the finished text sprite, and the texture is
// rendered last. BalanceLines may call back in here with the breaks taken out.
void TextObject::SetText(const str& text) {
    if (!mTextSprite || mTextSprite->GetText() == text) return;
    mTextSprite->SetText(text);
    if (mShadowSprite) mShadowSprite->SetText(ShadowText(text));
    FitFont();
    mTextSprite->SetAlignment(uint32_t(layoutFlags));
    if (mShadowSprite) {
        mShadowSprite->SetFontSize(fittedFontSize);
        mShadowSprite->SetAlignment(mTextSprite->GetAlignment());
    }
    if (drawToTexture && !RenderToTexture())
        if (WindowManager* heartbeat = WindowManager::Instance()) heartbeat->RequestTextureRefresh();
}

bool TextObject::FitsAt(int32_t size) {
    mTextSprite->SetFontSize(size);
    if (allowLineBreaks) return mTextSprite->GetGraphic().GetFirstLineForEnd(1.0f) <= 0;
    return mTextSprite->GetLineCount() <= 1;
}

// Starts from initialFontSize each time, not from the last fitted size, so a shorter text gets its
// larger font back. kMinFontSize is accepted even if the text does not fit there.
void TextObject::FitFont() {
    if (allowLineBreaks) {
        // Only the centre bit is set while measuring, which drops kNoWrap and the vertical bits;
        // SetText puts layoutFlags back.
        mTextSprite->SetAlignment(kHAlignCenter);
        if (mShadowSprite) mShadowSprite->SetAlignment(kHAlignCenter);
    }
    int32_t size = initialFontSize;
    int32_t steps = 0;
    while (size > kMinFontSize && !FitsAt(size)) {
        // From a start size of 200, the sizes 200 down to 137 are tried singly; when the 64th try
        // fails too, the halving covers 4 to 136 in at most eight layouts.
        if (++steps < kMaxFitSteps) {
            --size;
            continue;
        }
        // A very large start size: search the rest by halves (every size
        // above hi is known not to fit) so one change never lays out
        // thousands of times.
        int32_t lo = kMinFontSize, hi = size - 1;
        while (lo < hi) {
            // Rounded up so that mid lies above lo. Rounded down, lo = 4 and hi = 5 would give mid
            // = 4 again and again once 4 fits.
            const int32_t mid = lo + (hi - lo + 1) / 2;
            if (FitsAt(mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        size = lo;
        break;
    }
    mTextSprite->SetFontSize(size);  // the last size tried may have been one larger
    fittedFontSize = size;
    if (allowLineBreaks && evenLineLength) BalanceLines();
}

// Leaves the measured text in the sprite, so the caller must set the wanted text again afterwards.
int32_t TextObject::MeasureWidth(const str& text) {
    mTextSprite->SetText(text);
    const TRect r = mTextSprite->GetGraphic().GetBounds(1.0f);
    return r.right - r.left;
}

// Keeps the number of lines but moves the breaks so that the widest line becomes as narrow as
// possible, by scoring each way to pick the breaks from the spaces.
void TextObject::BalanceLines() {
    if (!mTextSprite) return;
    const str original = mTextSprite->GetText();
    const std::string text = original.CStr();
    if (text.empty()) return;
    if (text.find(kBreak) != std::string::npos) {
        // Existing breaks become spaces and SetText starts over; the new text has none, so this
        // happens once per text.
        SetText(str(ReplaceAll(text, kBreak, " ").c_str()));
        return;
    }
    const int32_t lines = mTextSprite->GetLineCount();
    if (lines <= 1) return;

    std::vector<size_t> spaces;
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] == ' ') spaces.push_back(i);
    // Three lines need two breaks, which among 30 spaces makes 435 choices; five lines would make
    // 27405, past the limit.
    const size_t breaks = size_t(lines - 1);
    // Too few separators leave the layout as it is; too many would score
    // more choices than a frame can afford: plain wrapping then stands.
    if (spaces.size() < breaks || spaces.size() > size_t(kMaxBalanceSpaces) ||
        Choices(spaces.size(), breaks, kMaxBalanceChoices) > kMaxBalanceChoices)
        return;

    // Must be taken before the first MeasureWidth call replaces the text.
    const TRect whole = mTextSprite->GetGraphic().GetBounds(1.0f);
    const int64_t widest = whole.right - whole.left;
    const int64_t space = MeasureWidth(" ") + 1;
    std::vector<int64_t> prefix(1, 0);  // prefix[i]: widths of words 0..i-1
    size_t start = 0;
    for (size_t s = 0; s <= spaces.size(); ++s) {
        const size_t end = s < spaces.size() ? spaces[s] : text.size();
        prefix.push_back(prefix.back() + MeasureWidth(str(text.substr(start, end - start).c_str())));
        start = end + 1;
    }
    // With words of 30, 20 and 40 and a space of 5, prefix is 0, 30, 50, 90, and words 0 to 1 take
    // 50 - 0 + 5 = 55.
    auto lineWidth = [&](size_t first, size_t last) {  // words first..last
        return prefix[last + 1] - prefix[first] + space * int64_t(last - first);
    };

    // Entries are rising indexes into spaces; s ends a line after word s. With the words above and
    // one break, s = 0 scores 65 and s = 1 scores 55, so the second wins.
    std::vector<size_t> choice(breaks), best;
    for (size_t i = 0; i < breaks; ++i) choice[i] = i;
    int64_t bestScore = std::numeric_limits<int64_t>::max();
    const size_t words = spaces.size() + 1;
    for (;;) {
        int64_t score = 0;
        size_t first = 0;
        for (size_t i = 0; i <= breaks; ++i) {
            const size_t last = i < breaks ? choice[i] : words - 1;
            score = std::max(score, lineWidth(first, last));
            first = last + 1;
        }
        // Strictly less on both counts: a tie keeps the present layout, or the choice found first.
        if (score < widest && score < bestScore) {
            bestScore = score;
            best = choice;
        }
        // The next choice in lexicographic order.
        size_t i = breaks;
        while (i > 0 && choice[i - 1] == spaces.size() - breaks + i - 1) --i;
        if (i == 0) break;
        // With 4 spaces and 2 breaks, 0,3 has its last entry at the maximum, so the first moves to
        // 1 and the second restarts behind it: 1,2. The last choice is 2,3.
        ++choice[i - 1];
        for (size_t j = i; j < breaks; ++j) choice[j] = choice[j - 1] + 1;
    }

    // Measuring has overwritten the text, so it is put back; the shadow was not touched.
    if (best.empty()) {
        mTextSprite->SetText(original);
        return;
    }
    std::string result = text;
    // Runs from the last break to the first, because a break is longer than the space it replaces
    // and would shift later positions.
    for (size_t i = best.size(); i-- > 0;) result.replace(spaces[best[i]], 1, kBreak);
    mTextSprite->SetText(str(result.c_str()));
    // The sums only estimate the real layout. If the line count changes, the spaces return and
    // plain wrapping stands.
    if (mTextSprite->GetLineCount() != lines)
        mTextSprite->SetText(str(ReplaceAll(result, kBreak, " ").c_str()));
    if (mShadowSprite) mShadowSprite->SetText(ShadowText(mTextSprite->GetText()));
}

str TextObject::GetText() const {
    return mTextSprite ? mTextSprite->GetText() : str();
}

bool TextObject::RenderToTexture() {
    if (!drawToTexture) return true;
    if (!mTextSprite) return false;
    // Made once at the size of the box and reused by later calls; an empty box gets none, and the
    // call fails below.
    if (!mTextureSprite->GetTexture() && box.right > 0 && box.bottom > 0)
        mTextureSprite->SetTexture(
            TTexture::Create(unsigned(box.right), unsigned(box.bottom), true, kRenderTargetKind));
    const std::shared_ptr<TTexture> texture = mTextureSprite->GetTexture();
    TRenderer* renderer = TRenderer::Peek();
    if (!texture || !renderer) {
        ReportError("TTexture::Create failed", "textobject", 198, false);
        return false;
    }
    if (const auto effect = renderer->Get2dEffect())
        if (effect->GetTexture()) effect->SetTexture(nullptr);

    const int32_t w = int32_t(texture->GetWidth()), h = int32_t(texture->GetHeight());
    const TRect whole(0, 0, w, h);
    renderer->PushViewport(whole);
    renderer->PushClipRect(whole);
    if (!renderer->BeginRenderTarget(texture)) {
        renderer->PopClipRect();
        renderer->PopViewport();
        ReportError("BeginRenderTarget failed.", "textobject", 207, false);
        return false;
    }
    // Clears to transparent, or the previous text would remain under the new one.
    renderer->FillRect(whole, TColor(0.0f, 0.0f, 0.0f, 0.0f), nullptr);
    // A neutral spec keeps position and alpha out of the texture; Draw applies them later, and
    // they would otherwise count twice.
    const TDrawSpec saved = mTextSprite->spec;
    mTextSprite->spec = TDrawSpec();
    {
        Begin2dGuard guard(renderer->Begin2d());
        // The box lands on the texture: its own anchor point goes where the
        // anchor lies inside the box (the centre for a centred box).
        const TVec2 anchor = mTextSprite->GetTextOrigin();
        mTextSprite->Draw(TDrawSpec(anchor, 1.0f, 1.0f, 0), -1);
    }
    renderer->EndRenderTarget();
    renderer->PopClipRect();
    renderer->PopViewport();
    mTextSprite->spec = saved;

    TDrawSpec& spec = mTextureSprite->spec;
    spec.flags |= kDrawOrigin;
    const uint32_t flags = mTextSprite->GetAlignment();
    // Puts the origin at the text's anchor, so the texture lands where the live text would: a
    // centred 200 by 50 box gets (100, 25).
    spec.origin.x = (flags & kHAlignRight) ? float(w) : (flags & kHAlignCenter) ? float(w / 2) : 0.0f;
    spec.origin.y = (flags & kVAlignBottom) ? float(h) : (flags & kVAlignCenter) ? float(h / 2) : 0.0f;
    return true;
}

void TextObject::Draw(const TDrawSpec& drawSpec) {
    if (!mTextSprite) return;
    if (!drawToTexture) {
        mTextSprite->Draw(drawSpec, -1);
        return;
    }
    if (!mTextureSprite->GetTexture()) return;
    TDrawSpec composed;
    // The transform acts on the text sprite's spec, so that spec must be combined with the
    // caller's to move and fade the texture.
    mTextSprite->spec.Compose(composed, drawSpec);
    mTextureSprite->Draw(composed, -1);
}

void TextObject::SetAlpha(float alpha) {
    if (transform) transform->SetAlpha(alpha);
}

void TextObject::SetSize(int32_t width, int32_t height) {
    if (!mTextSprite) return;
    const TRect r = mTextSprite->GetGraphic().GetBounds(1.0f);
    if (r.right - r.left == width && r.bottom - r.top == height) return;
    mTextSprite->SetSize(width, height);
    if (mShadowSprite) mShadowSprite->SetSize(width, height);
    const str text = mTextSprite->GetText();
    // Emptied so that SetText sees a change; given the same text it would return without fitting
    // the font to the new size.
    mTextSprite->SetText(str());
    SetText(text);
}

std::shared_ptr<TextObject> CreateTextObject(const TLuaTable* table) {
    auto object = std::make_shared<TextObject>();
    object->LoadFromTable(table);
    return object;
}

}  // namespace zvlib
