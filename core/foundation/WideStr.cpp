/*
 * Converts text between UTF-8 and UTF-16 one code point at a time and builds absolute paths.
 * Malformed input is replaced as it is met, so a conversion runs on to the end of the text. The
 * FullPath overloads convert their argument to str and meet in one function.
 */
#include "core/foundation/WideStr.h"

#include <filesystem>

namespace VO50 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from UTF-8 at text[i], advancing i.
char32_t DecodeUtf8(const unsigned char* text, size_t n, size_t& i) {
    const unsigned char lead = text[i++];
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so decoding resumes at it: E2 41 gives U+FFFD and
        // then "A".
        if (i >= n || (text[i] & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (text[i++] & 0x3F);
    }
    // The smallest value each length may carry; overlong forms such as C0 80 are refused.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string WideStr(const str& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.CStr());
    const size_t n = size_t(text.ByteLength());
    std::u16string out;
    // One unit per byte is enough, as each unit uses up at least one byte.
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        const char32_t cp = DecodeUtf8(bytes, n, i);
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

str StrFromWide(const char16_t* text) {
    if (!text) return str("");
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        char32_t cp = text[i];
        // On the last unit, text[i + 1] is the terminator and fails the range test.
        if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return str(out.c_str());
}

str StrFromWide(const std::u16string& text) {
    return StrFromWide(text.c_str());
}

str FullPath(const str& path) {
    if (path.IsEmpty()) return str();
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path.CStr(), ec);
    if (ec) return str();
    // Normalising works on the text alone: "/a/../b" becomes "/b" without a look at the disk.
    return str(full.lexically_normal().c_str());
}

str FullPath(const char* path) {
    return FullPath(str(path));
}

str FullPath(const char16_t* path) {
    return FullPath(StrFromWide(path));
}

}  // namespace VO50
