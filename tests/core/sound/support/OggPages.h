#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace VO50::soundtest {

// One whole page of an Ogg stream: where it starts, its header (with the
// segment table) and its body.
struct OggPageSpan {
    size_t at = 0;
    size_t headerBytes = 0;
    size_t bodyBytes = 0;
};

// The whole pages of bytes, found by their capture pattern "OggS": a pattern
// that starts no whole page is stepped over, so damaged or shifted bytes are
// walked too.
inline std::vector<OggPageSpan> OggPages(const std::vector<uint8_t>& bytes) {
    std::vector<OggPageSpan> pages;
    size_t i = 0;
    while (i + 27 <= bytes.size()) {
        if (std::memcmp(&bytes[i], "OggS", 4) != 0) {
            ++i;
            continue;
        }
        const size_t segments = bytes[i + 26];
        if (i + 27 + segments > bytes.size()) break;
        size_t body = 0;
        for (size_t k = 0; k < segments; ++k) body += bytes[i + 27 + k];
        if (i + 27 + segments + body > bytes.size()) {
            ++i;
            continue;
        }
        pages.push_back({i, 27 + segments, body});
        i += 27 + segments + body;
    }
    return pages;
}

// Writes the right checksum into every whole page, so that changed bytes
// reach the decoder instead of failing the page check.
inline void SetOggChecksums(std::vector<uint8_t>& bytes) {
    for (const OggPageSpan& span : OggPages(bytes)) {
        ogg_page page;
        page.header = &bytes[span.at];
        page.header_len = long(span.headerBytes);
        page.body = &bytes[span.at + span.headerBytes];
        page.body_len = long(span.bodyBytes);
        ogg_page_checksum_set(&page);
    }
}

// The granule position field of the page at span (little-endian, 64 bits).
inline void SetOggGranule(std::vector<uint8_t>& bytes, const OggPageSpan& span, uint64_t granule) {
    for (int k = 0; k < 8; ++k) bytes[span.at + 6 + size_t(k)] = uint8_t(granule >> (8 * k));
}

}  // namespace VO50::soundtest
