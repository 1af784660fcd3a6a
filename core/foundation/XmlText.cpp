#include "core/foundation/XmlText.h"

#include <tinyxml.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"

namespace VO50 {

namespace {

// The value of the numeric reference whose digits run from first to last
// (exclusive) as the parser reads it: decimal, or hexadecimal after a small
// "x". Saturates instead of wrapping. false when a character is no digit.
bool ReferenceValue(const std::string& text, size_t first, size_t last, bool hex, uint64_t& value) {
    value = 0;
    for (size_t k = first; k < last; ++k) {
        const char c = text[k];
        unsigned d = 0;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = unsigned(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10);
        else
            return false;
        value = value * (hex ? 16 : 10) + d;
        if (value > 0x10FFFF) value = 0x110000;
    }
    return true;
}

// The parser turns "&#...;" into UTF-8 without checking the number: past
// U+10FFFF or a surrogate it writes invalid UTF-8, and zero cuts the text.
// Such a reference is escaped so the value keeps it as written; a log line
// names it. Comments, CDATA and declarations decode nothing and are left.
void EscapeNonCharacterReferences(std::string& text) {
    std::string out;
    size_t copied = 0;
    auto skipPast = [&](size_t& i, const char* end) {
        const size_t at = text.find(end, i);
        i = at == std::string::npos ? text.size() : at + std::strlen(end);
    };
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 4, "<!--") == 0) {
            skipPast(i, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            skipPast(i, "]]>");
        } else if (text.compare(i, 2, "<!") == 0 || text.compare(i, 2, "<?") == 0) {
            skipPast(i, ">");
        } else if (text.compare(i, 2, "&#") == 0) {
            const bool hex = i + 2 < text.size() && text[i + 2] == 'x';
            const size_t first = i + (hex ? 3 : 2);
            size_t semi = first;
            while (semi < text.size() && std::isxdigit(static_cast<unsigned char>(text[semi]))) ++semi;
            uint64_t value = 0;
            if (semi == text.size() || text[semi] != ';' || semi == first ||
                !ReferenceValue(text, first, semi, hex, value) ||
                (value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))) {
                i += 2;
                continue;
            }
            WriteLog(str::Format("XML character reference %s is not a character; kept as written",
                                 PrintableText(str(text.substr(i, semi + 1 - i).c_str()), 40).CStr()));
            out.append(text, copied, i - copied);
            out += "&amp;";
            copied = i + 1;
            i = semi + 1;
        } else {
            ++i;
        }
    }
    if (copied == 0) return;
    out.append(text, copied, std::string::npos);
    text.swap(out);
}

}  // namespace

namespace {

// What a scan of the tags found: the deepest nesting and the most attributes
// of one element, each counted only up to one past its limit.
struct TXmlShape {
    int depth = 0;
    int attributes = 0;
};

// Reads the tags the way the parser does: comments, CDATA, declarations and
// quoted attribute values are skipped. An attribute is counted by its "="
// outside quotes, which every attribute the parser accepts has. Stops as
// soon as either limit is passed.
TXmlShape ScanXmlShape(const std::string& text, int depthLimit, int attributeLimit) {
    const size_t n = text.size();
    TXmlShape shape;
    int depth = 0;
    size_t i = 0;
    auto skipPast = [&](const char* end) {
        const size_t at = text.find(end, i);
        i = at == std::string::npos ? n : at + std::strlen(end);
    };
    while (i < n) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            skipPast("-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            skipPast("]]>");
        } else if (i + 1 < n && (text[i + 1] == '!' || text[i + 1] == '?')) {
            skipPast(">");
        } else if (i + 1 < n && text[i + 1] == '/') {
            if (depth > 0) --depth;
            skipPast(">");
        } else {
            char quote = 0, last = 0;
            int attributes = 0;
            for (++i; i < n; ++i) {
                const char c = text[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                    if (c == '=' && ++attributes > shape.attributes) {
                        shape.attributes = attributes;
                        if (attributes > attributeLimit) return shape;
                    }
                    last = c;
                }
            }
            ++i;
            if (last != '/' && ++depth > shape.depth) {
                shape.depth = depth;
                if (depth > depthLimit) return shape;
            }
        }
    }
    return shape;
}

}  // namespace

int XmlNestingDepth(const std::string& text, int limit) {
    const int depth = ScanXmlShape(text, limit, INT_MAX).depth;
    return depth > limit ? -1 : depth;
}

bool IsWellFormedUtf8(const char* text, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < size;) {
        const unsigned lead = p[i];
        size_t len = 1;
        if (lead >= 0xF8) return false;
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        else if (lead >= 0x80)
            return false;  // a continuation byte without its lead
        if (len > size - i) return false;
        for (size_t k = 1; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

TXmlTextCheck ParseXmlText(TiXmlDocument& doc, const char* text, size_t size, int maxDepth) {
    if (!text) size = 0;
    if (!IsWellFormedUtf8(text, size)) return TXmlTextCheck::kNotUtf8;
    // The parser reads up to the first zero byte; the copy ends in one.
    std::string source(text ? text : "", size);
    const TXmlShape shape = ScanXmlShape(source, maxDepth, kMaxXmlAttributes);
    if (shape.depth > maxDepth) return TXmlTextCheck::kTooDeep;
    if (shape.attributes > kMaxXmlAttributes) {
        // The parser looks each new attribute up among the element's others:
        // thousands of them would stall the loader for seconds or minutes.
        WriteLog(str::Format("XML text refused: an element has more than %d attributes", kMaxXmlAttributes));
        return TXmlTextCheck::kTooManyAttributes;
    }
    EscapeNonCharacterReferences(source);
    doc.Parse(source.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return TXmlTextCheck::kParsed;
}

}  // namespace VO50
