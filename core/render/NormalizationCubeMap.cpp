/*
 * Builds a cube map of unit vectors coded as colours and serves it as six PNG files held in
 * memory. RegisterNormalizationImages has EncodeFace run each face's texels through
 * NormalizationTexel, deflate the rows with zlib and wrap them in PNG chunks. The finished bytes
 * are registered under the name at the same face index, so the order of the names must match the
 * cases in NormalizationTexel.
 */
#include "core/render/NormalizationCubeMap.h"

#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"

namespace VO50 {

const char* const kNormalizationFaceNames[6] = {
    "normalize_posx.png", "normalize_negx.png", "normalize_posy.png",
    "normalize_negy.png", "normalize_posz.png", "normalize_negz.png",
};

uint32_t NormalizationTexel(int face, uint32_t s, uint32_t t) {
    // The half texel aims at the centre: with an edge of 128, s = 0 gives -0.996 and s = 127 gives
    // +0.996, so -1 and 1 are never reached.
    const float sc = 2.0f * (float(s) + 0.5f) / float(kNormalizationCubeEdge) - 1.0f;
    const float tc = 2.0f * (float(t) + 0.5f) / float(kNormalizationCubeEdge) - 1.0f;
    float v[3] = {0, 0, 0};
    switch (face) {
        case 0:
            v[0] = 1;
            v[1] = -tc;
            v[2] = -sc;
            break;
        case 1:
            v[0] = -1;
            v[1] = -tc;
            v[2] = sc;
            break;
        case 2:
            v[0] = sc;
            v[1] = 1;
            v[2] = tc;
            break;
        case 3:
            v[0] = sc;
            v[1] = -1;
            v[2] = -tc;
            break;
        case 4:
            v[0] = sc;
            v[1] = -tc;
            v[2] = 1;
            break;
        default:
            v[0] = -sc;
            v[1] = -tc;
            v[2] = -1;
            break;
    }
    // One component is always 1 or -1, so the length is at least 1 and the division below cannot
    // be by zero.
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    uint32_t c[3];
    // A component of -1 gives 0 and 1 gives 253, so each result fits its byte without a clamp.
    for (int i = 0; i < 3; ++i) c[i] = static_cast<uint32_t>(std::lround(126.5f * (v[i] / length + 1.0f)));
    return 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
}

namespace {

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
    // Highest byte first, the order PNG uses for its integers.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutWord(out, static_cast<uint32_t>(data.size()));
    // Taken after the length word, because a chunk's CRC covers its type and data but not its
    // length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutWord(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// One face as an 8-bit RGB PNG.
std::vector<uint8_t> EncodeFace(int face) {
    const uint32_t edge = kNormalizationCubeEdge;
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(edge) * (edge * 3 + 1));
    for (uint32_t t = 0; t < edge; ++t) {
        raw.push_back(0);  // no filter
        for (uint32_t s = 0; s < edge; ++s) {
            const uint32_t p = NormalizationTexel(face, s, t);
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // packedSize goes in as the buffer's capacity and comes back as the bytes written, hence the
    // resize below.
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutWord(header, edge);
    PutWord(header, edge);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

}  // namespace

void RegisterNormalizationImages() {
    // Kept for the program's life: the file map points into them.
    static const std::vector<std::vector<uint8_t>> images = [] {
        std::vector<std::vector<uint8_t>> out;
        for (int face = 0; face < 6; ++face) out.push_back(EncodeFace(face));
        return out;
    }();
    for (int face = 0; face < 6; ++face)
        RegisterMemoryFile(kNormalizationFaceNames[face], images[face].data(), images[face].size());
}

}  // namespace VO50
