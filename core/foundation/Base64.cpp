/*
 * Turns bytes into Base64 text and back, three bytes to four characters at a time through one
 * 24-bit value. Encoding indexes kAlphabet and decoding inverts it through Value, so the two must
 * change together. The caller sizes the buffers with the two length functions.
 */
#include "core/foundation/Base64.h"

#include <cstdint>

namespace VO50 {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

bool IsBase64Char(char c) {
    return Value(c) >= 0;
}

int Base64EncodedLength(int n) {
    return n <= 0 ? 0 : (n + 2) / 3 * 4;
}

int Base64DecodedLength(int n) {
    return n <= 0 ? 0 : (n + 3) / 4 * 3;
}

int Base64Encode(char* dst, const void* src, int n) {
    const auto* s = static_cast<const uint8_t*>(src);
    int out = 0;
    for (int i = 0; i < n; i += 3) {
        const int left = n - i;
        // Missing bytes count as zero. The single byte 0x4D gives v = 0x4D0000, indices 19 and 16,
        // and so "TQ==".
        const uint32_t v = (uint32_t(s[i]) << 16) | (left > 1 ? uint32_t(s[i + 1]) << 8 : 0) |
                           (left > 2 ? uint32_t(s[i + 2]) : 0);
        dst[out++] = kAlphabet[(v >> 18) & 63];
        dst[out++] = kAlphabet[(v >> 12) & 63];
        dst[out++] = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        dst[out++] = left > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

int Base64Decode(void* dst, const char* src, int n) {
    if (n <= 0) return 0;
    auto* d = static_cast<uint8_t*>(dst);
    // Rounds up to whole groups: "TQ" is read as "TQ==". Five characters become eight places, and
    // the "=" assumed at place 5 is refused, since one character cannot hold a byte.
    const int padded = (n + 3) / 4 * 4;
    int out = 0;
    for (int i = 0; i < padded; i += 4) {
        uint32_t v = 0;
        int pads = 0;
        for (int j = 0; j < 4; ++j) {
            const int pos = i + j;
            const char c = pos < n ? src[pos] : '=';
            int x = 0;
            if (c == '=') {
                // Padding only closes the text: the last one or two places.
                if (pos < padded - 2) return -1;
                ++pads;
            } else {
                // Refuses text such as "TQ=A". Groups decoded before a failure are already in dst.
                if (pads > 0) return -1;
                x = Value(c);
                if (x < 0) return -1;
            }
            v = (v << 6) | uint32_t(x);
        }
        d[out++] = uint8_t(v >> 16);
        if (pads < 2) d[out++] = uint8_t(v >> 8);
        if (pads < 1) d[out++] = uint8_t(v);
    }
    return out;
}

}  // namespace VO50
