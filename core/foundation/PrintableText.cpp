/*
 * Escapes text byte by byte into a std::string, so the result is pure ASCII, up to four times the
 * bytes taken.
 */
#include "core/foundation/PrintableText.h"

#include <string>

namespace VO50 {

str PrintableText(const str& text, int maxBytes) {
    static const char kHex[] = "0123456789ABCDEF";
    const char* bytes = text.CStr();
    std::string out;
    int i = 0;
    for (; bytes[i] && i < maxBytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    // A byte left over means the limit ended the loop: with maxBytes 3, "abcd" gives "abc..." but
    // "abc" stays whole.
    if (bytes[i]) out += "...";
    return str(out.c_str());
}

}  // namespace VO50
