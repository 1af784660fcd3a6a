/*
 * Turns the small text mark-up into parser state, one tag at a time. ReadTag collects a tag's
 * characters and MatchTag gives it a kind; Apply then changes the fonts, styles, alignment, link
 * and outline, and returns a TTagEffect with what the layout itself must carry out. Reset has to
 * come before a walk through a text, because it sets the base entries that the two stacks fall
 * back to. The reading and parsing helpers touch no parser state, so only Reset and Apply change
 * it.
 */
#include "core/script/text/TTextMarkup.h"

#include <algorithm>
#include <climits>

namespace VO50 {

namespace {

struct TagName {
    const char* name;
    TTagKind kind;
};

// Matching order matters: "br" before "b", "/center" after "/b".
constexpr TagName kTagNames[] = {
    {"br", kTagBr},
    {"/p", kTagEndP},
    {"a", kTagA},
    {"/a", kTagEndA},
    {"b", kTagB},
    {"/b", kTagEndB},
    {"i", kTagI},
    {"/i", kTagEndI},
    {"u", kTagU},
    {"/u", kTagEndU},
    {"cursor", kTagCursor},
    {"center", kTagCenter},
    {"left", kTagLeft},
    {"right", kTagRight},
    {"/center", kTagEndCenter},
    {"/left", kTagEndLeft},
    {"/right", kTagEndRight},
    {"font", kTagFont},
    {"/font", kTagEndFont},
    {"outline", kTagOutline},
    {"/outline", kTagEndOutline},
    {"tab", kTagTab},
};

void AppendUtf8(std::string& out, uint32_t cp) {
    char bytes[4];
    const int n = Utf8Encode(cp, bytes);
    out.append(bytes, size_t(n));
}

// Each argument is cut to its low byte here, so callers can pass a shifted number without masking
// it.
TColor FromBytes(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return TColor(float(r & 0xFF) / 255.0f, float(g & 0xFF) / 255.0f, float(b & 0xFF) / 255.0f,
                  float(a & 0xFF) / 255.0f);
}

}  // namespace

// Entry 0 of both stacks is written only here: Apply raises the index before it stores, so a tag
// can't overwrite the base font or the -1.
void TTextMarkup::Reset(const str& face, int32_t size, const TColor& color) {
    for (TFontEntry& e : mFonts) e = TFontEntry{};
    mFonts[0] = TFontEntry{face, size, color};
    mDepth = 0;
    bold = italic = underline = false;
    std::fill(std::begin(mAlignments), std::end(mAlignments), 0);
    mAlignments[0] = -1;
    mAlignIndex = 0;
    linkId = str();
    linkColor = TColor();
    outlineSize = 0.0f;
    outlineColor = TColor();
    outlineTrack = 0;
}

// When the answer is false, out is left untouched. A ">" ends the tag even inside quotes.
bool TTextMarkup::ReadTag(const std::vector<uint32_t>& chars, int index, int lastClose, TMarkupTag& out) {
    const int n = int(chars.size());
    if (index < 0 || index >= n || chars[size_t(index)] != '<' || lastClose <= index) return false;
    out.text.clear();
    out.kind = kTagUnknown;
    uint32_t quote = 0;
    bool keepCase = false;
    int collected = 0;
    int j = index + 1;
    for (; j < n; ++j) {
        const uint32_t c = chars[size_t(j)];
        if (c == '>') {
            ++j;
            break;
        }
        if (c == '"' || c == '\'') {
            if (quote == 0)
                quote = c;
            else if (quote == c)
                quote = 0;
        }
        // A space also ends the stretch that keeps its case, even inside a quoted value, where the
        // space itself is kept. The tag font face="Big Font" is therefore collected as
        // fontface="Big font".
        if (c == ' ') {
            keepCase = false;
            if (quote == 0) continue;
        }
        if (c == '=') keepCase = true;
        AppendUtf8(out.text, (!keepCase && c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
        // Characters are counted, not bytes, and dropped spaces don't count. A tag that reaches
        // the limit ends here, and what follows it is left in the text from out.end on.
        if (++collected == kMaxTagChars) {
            ++j;
            break;
        }
    }
    out.end = j;
    out.kind = MatchTag(out.text);
    return true;
}

// Comparing only the beginning is what finds the name at all: the space after it was dropped, so
// font size="12" arrives as fontsize="12".
TTagKind TTextMarkup::MatchTag(std::string_view text) {
    for (const TagName& t : kTagNames)
        if (text.starts_with(t.name)) return t.kind;
    return kTagUnknown;
}

// A plain substring search. In fontsize="12"color="#ff0000" the name size is found at 4, the
// quotes at 9 and 12, and the value is 12. An empty pair of quotes counts as found and gives an
// empty value; on false, value keeps its old content.
bool TTextMarkup::FindAttribute(std::string_view tag, std::string_view name, std::string& value) {
    const size_t at = tag.find(name);
    if (at == std::string_view::npos) return false;
    const size_t open = tag.find_first_of("\"'", at + name.size());
    if (open == std::string_view::npos) return false;
    const size_t close = tag.find_first_of("\"'", open + 1);
    if (close == std::string_view::npos) return false;
    value.assign(tag.substr(open + 1, close - open - 1));
    return true;
}

int TTextMarkup::ParseInt(std::string_view value) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    long long v = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        v = v * 10 + (value[i] - '0');
        // Checked after each digit, so v never exceeds ten times INT_MAX plus 9 and the long long
        // can't overflow. Negative numbers stop at -INT_MAX.
        if (v > INT_MAX) {
            v = INT_MAX;
            break;
        }
    }
    return int(negative ? -v : v);
}

TColor TTextMarkup::ParseColor(std::string_view value, bool allowAlpha) {
    // Measured before the "#" is removed, so the "#" counts as one of the eight characters. With
    // allowAlpha, ff000080 gives full red with alpha 128 / 255.
    const bool eight = allowAlpha && value.size() == 8;
    std::string_view digits = value;
    if (!digits.empty() && digits[0] == '#') digits.remove_prefix(1);
    uint32_t v = 0;
    // The first character that is no hex digit ends the number. Short values fill from the low
    // end: ff alone is pure blue, and no digits at all give opaque black.
    for (char c : digits) {
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else
            break;
        v = (v << 4) | d;  // longer numbers keep their low 32 bits
    }
    if (eight) return FromBytes(v >> 24, v >> 16, v >> 8, v);
    return FromBytes(v >> 16, v >> 8, v, 255);
}

// The string value is shared by the cases, so it may be read only after a FindAttribute that
// answered true.
TTagEffect TTextMarkup::Apply(const TMarkupTag& tag) {
    TTagEffect effect;
    std::string value;
    // Beyond the last slot the index still rises, but nothing is stored. After 40 opening tags
    // entry 31 is current, and the closing tags must first count back below it before an older
    // alignment returns.
    auto pushAlignment = [&](int32_t a) {
        ++mAlignIndex;
        if (mAlignIndex < kStackSize) mAlignments[size_t(mAlignIndex)] = a;
        effect.endsLine = effect.alignment = true;
    };
    // The closing tags are interchangeable: each drops the top entry, whichever tag pushed it. A
    // surplus one leaves the base entry in place but still ends the line.
    auto popAlignment = [&]() {
        if (mAlignIndex > 0) --mAlignIndex;
        effect.endsLine = effect.alignment = true;
    };

    switch (tag.kind) {
        case kTagBr:
            effect.endsLine = true;
            if (FindAttribute(tag.text, "pad", value))
                effect.pad = std::clamp(ParseInt(value), -kMaxPad, kMaxPad);
            break;
        // Only the closing tag has an entry in the table; an opening "p" is unknown and changes
        // nothing.
        case kTagEndP:
            effect.endsLine = true;
            break;
        case kTagA:
            if (FindAttribute(tag.text, "id", value)) linkId = str(value.c_str());
            // Without a colour of its own, a link takes the font colour current at this moment; a
            // font tag inside the link doesn't change linkColor.
            if (FindAttribute(tag.text, "color", value))
                linkColor = ParseColor(value, false);
            else
                linkColor = TopFont().color;
            break;
        case kTagEndA:
            linkId = str();
            linkColor = TopFont().color;
            break;
        // Styles are flags, not counters, so one closing tag ends bold however many opening tags
        // came before it.
        case kTagB:
            bold = true;
            break;
        case kTagEndB:
            bold = false;
            break;
        case kTagI:
            italic = true;
            break;
        case kTagEndI:
            italic = false;
            break;
        case kTagU:
            underline = true;
            break;
        case kTagEndU:
            underline = false;
            break;
        case kTagCursor:
            effect.cursor = true;
            break;
        case kTagCenter:
            pushAlignment(1);
            break;
        case kTagLeft:
            pushAlignment(0);
            break;
        case kTagRight:
            pushAlignment(2);
            break;
        case kTagEndCenter:
        case kTagEndLeft:
        case kTagEndRight:
            popAlignment();
            break;
        case kTagFont: {
            // Starting from a copy of the current entry lets attributes that are left out carry
            // over: a tag with only a colour keeps the surrounding size and face.
            TFontEntry entry = TopFont();
            if (FindAttribute(tag.text, "size", value))
                entry.size = std::clamp(ParseInt(value), 0, kMaxFontSize);
            if (FindAttribute(tag.text, "color", value)) entry.color = ParseColor(value, true);
            if (FindAttribute(tag.text, "face", value)) entry.face = str(value.c_str());
            // Deeper tags are counted but not stored: the top stored entry
            // stays current and the closing tags undo only the count.
            if (mDepth < INT_MAX) ++mDepth;
            if (mDepth < kStackSize) mFonts[size_t(mDepth)] = std::move(entry);
            break;
        }
        case kTagEndFont:
            if (mDepth > 0) --mDepth;
            break;
        case kTagOutline: {
            // Outlines don't stack. A second outline tag without a colour keeps the one set
            // before, whereas the closing tag puts back the default.
            if (FindAttribute(tag.text, "color", value)) outlineColor = ParseColor(value, false);
            // A missing track means narrow, but a value other than wide or narrow leaves the
            // earlier setting as it was.
            if (!FindAttribute(tag.text, "track", value))
                outlineTrack = 0;
            else if (value == "wide")
                outlineTrack = 1;
            else if (value == "narrow")
                outlineTrack = 0;
            // Set before the attribute is looked up, so a tag without a size gets 2 and not the
            // size of an earlier outline.
            outlineSize = 2.0f;
            if (FindAttribute(tag.text, "size", value))
                outlineSize = std::clamp(float(ParseInt(value)), 0.0f, kMaxOutline);
            break;
        }
        case kTagEndOutline:
            outlineSize = 0.0f;
            outlineTrack = 0;
            outlineColor = TColor();
            break;
        case kTagTab:
            effect.tab = true;
            if (FindAttribute(tag.text, "pos", value))
                effect.tabPos = std::clamp(ParseInt(value), 0, kMaxTabPos);
            break;
        case kTagUnknown:
            break;
    }
    return effect;
}

}  // namespace VO50
