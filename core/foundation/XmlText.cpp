#include "core/foundation/XmlText.h"

#include <tinyxml.h>

#include <cstring>

namespace VO50 {

int XmlNestingDepth(const std::string& text, int limit) {
    const size_t n = text.size();
    int depth = 0, deepest = 0;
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
            for (++i; i < n; ++i) {
                const char c = text[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                    last = c;
                }
            }
            ++i;
            if (last != '/' && ++depth > deepest) {
                deepest = depth;
                if (deepest > limit) return -1;
            }
        }
    }
    return deepest;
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
    const std::string source(text ? text : "", size);
    if (XmlNestingDepth(source, maxDepth) < 0) return TXmlTextCheck::kTooDeep;
    doc.Parse(source.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return TXmlTextCheck::kParsed;
}

}  // namespace VO50
