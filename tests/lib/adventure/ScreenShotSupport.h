#pragma once

// A read-back screen written as a PNG for the eye: tests that check
// pictures can leave them in a folder when asked to.

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace zvlib::test {

// The w x h pixels (0xRRGGBB in the low bytes) as an RGB PNG at path.
inline void WriteScreenPng(const std::vector<uint32_t>& px, int w, int h, const std::string& path) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = px[size_t(y) * w + x];
            raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        }
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, raw.data(), uLong(raw.size()));
    packed.resize(size);
    std::ofstream out(path, std::ios::binary);
    auto chunk = [&](const char* type, const std::vector<uint8_t>& body) {
        const uint32_t n = uint32_t(body.size());
        const uint8_t len[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        out.write(reinterpret_cast<const char*>(len), 4);
        std::vector<uint8_t> all(type, type + 4);
        all.insert(all.end(), body.begin(), body.end());
        out.write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size()));
        const uLong crc = crc32(0, all.data(), uInt(all.size()));
        const uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        out.write(reinterpret_cast<const char*>(c), 4);
    };
    out.write("\x89PNG\r\n\x1a\n", 8);
    chunk("IHDR", {0, 0, uint8_t(w >> 8), uint8_t(w & 0xFF), 0, 0, uint8_t(h >> 8), uint8_t(h & 0xFF), 8, 2,
                   0, 0, 0});
    chunk("IDAT", packed);
    chunk("IEND", {});
}

}  // namespace zvlib::test
