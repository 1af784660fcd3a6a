#include "core/render/Jp2Header.h"

#include <algorithm>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/render/DecodedPixels.h"

namespace VO50 {

namespace {

constexpr uint16_t kMarkerSot = 0xFF90;
constexpr uint16_t kMarkerSod = 0xFF93;
constexpr uint16_t kMarkerCod = 0xFF52;
constexpr uint16_t kMarkerCoc = 0xFF53;
constexpr uint32_t kJp2MaxLevels = 32;

uint16_t J2kBe16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t J2kBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// a / b rounded up and down for any sign of a; b > 0.
int64_t J2kCeilDiv(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

int64_t J2kFloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Reads exactly count bytes at an absolute offset.
bool J2kReadAt(TFile& file, int64_t at, void* buffer, size_t count) {
    file.Seek(at, kSeekStart);
    return file.Read(buffer, count) == count;
}

struct J2kReader {
    TFile& file;
    int64_t size;
    const char* name;

    bool Refuse(const char* what) const {
        WriteLog(str::Format("LoadJp2Image: %s [%s]", what, name));
        return false;
    }
};

struct J2kBox {
    char type[4];
    int64_t body;  // after the box's header
    int64_t end;
};

// The box at at, which must end by to; false when its length does not fit.
bool J2kReadBox(J2kReader& in, int64_t at, int64_t to, J2kBox& box) {
    uint8_t head[16];
    if (at + 8 > to || !J2kReadAt(in.file, at, head, 8)) return false;
    uint64_t length = J2kBe32(head);
    int64_t start = at + 8;
    if (length == 1) {
        if (at + 16 > to || !J2kReadAt(in.file, at + 8, head + 8, 8)) return false;
        length = uint64_t(J2kBe32(head + 8)) << 32 | J2kBe32(head + 12);
        start += 8;
    } else if (length == 0) {
        length = uint64_t(to - at);  // to the end
    }
    if (length < uint64_t(start - at) || length > uint64_t(to - at)) return false;
    std::memcpy(box.type, head + 4, 4);
    box.body = start;
    box.end = at + int64_t(length);
    return true;
}

bool J2kIsBox(const J2kBox& box, const char* type) {
    return std::memcmp(box.type, type, 4) == 0;
}

bool J2kRefuseBoxCount(J2kReader& in, const char* what, const char* where) {
    WriteLog(str::Format("LoadJp2Image: refused %s of more than %d boxes%s [%s]", what, kJp2MaxBoxes, where,
                         in.name));
    return false;
}

// A header box, every box of it as the decoder reads them. A palette turns
// one code stream component into as many as its columns (the component
// mapping box says how many are made); each is a whole image plane of the
// decoder's.
bool J2kCheckHeaderBox(J2kReader& in, const J2kBox& headerBox, Jp2Header& header) {
    int count = 0;
    for (int64_t at = headerBox.body; at < headerBox.end;) {
        if (++count > kJp2MaxBoxes) return J2kRefuseBoxCount(in, "header box", "");
        J2kBox box;
        if (!J2kReadBox(in, at, headerBox.end, box)) return in.Refuse("bad box in the header box");
        if (J2kIsBox(box, "pclr")) {
            uint8_t p[3];
            if (box.end - box.body < 3 || !J2kReadAt(in.file, box.body, p, 3))
                return in.Refuse("bad palette box");
            header.paletteComponents = std::max<uint32_t>(header.paletteComponents, p[2]);
        } else if (J2kIsBox(box, "cmap")) {
            header.paletteComponents =
                std::max<uint32_t>(header.paletteComponents, uint32_t((box.end - box.body) / 4));
        }
        at = box.end;
    }
    if (header.paletteComponents > kJp2MaxComponents) {
        WriteLog(str::Format("LoadJp2Image: refused palette of %u components (at most %u) [%s]",
                             header.paletteComponents, kJp2MaxComponents, in.name));
        return false;
    }
    return true;
}

// The boxes of a JP2 file up to its code stream's box, which gives the code
// stream's bytes; every header box on the way is checked.
bool J2kFindCodeStream(J2kReader& in, Jp2Header& header, int64_t& start, int64_t& end) {
    int64_t at = 0;
    for (int count = 0;; ++count) {
        if (at >= in.size) return in.Refuse("no SIZ marker");
        if (count == kJp2MaxBoxes) return J2kRefuseBoxCount(in, "file", " before its code stream");
        J2kBox box;
        if (!J2kReadBox(in, at, in.size, box)) return in.Refuse("bad box");
        if (J2kIsBox(box, "jp2c")) {
            start = box.body;
            end = box.end;
            return true;
        }
        if (J2kIsBox(box, "jp2h") && !J2kCheckHeaderBox(in, box, header)) return false;
        at = box.end;
    }
}

// One coding style segment (COD or COC): the parameters that set what the
// decoder allocates. The worst seen so far is kept.
bool J2kReadCodingStyle(J2kReader& in, uint16_t marker, int64_t at, uint16_t length, Jp2Header& header) {
    // COD: Scod, progression, layers (2), transform; COC: component, Scoc.
    // Then levels, code block width and height, style, wavelet.
    const size_t fixed = marker == kMarkerCod ? 5 : 2;
    if (length < 2 + fixed + 5) return in.Refuse("bad coding style marker");
    uint8_t seg[2 + 5 + 5 + 33];
    const size_t want = std::min<size_t>(length - 2, sizeof(seg));
    if (!J2kReadAt(in.file, at + 4, seg, want)) return in.Refuse("bad coding style marker");
    const bool precincts = (seg[marker == kMarkerCod ? 0 : 1] & 1) != 0;
    if (marker == kMarkerCod) header.layers = std::max<uint32_t>(header.layers, J2kBe16(seg + 2));
    const uint8_t* sp = seg + fixed;
    const uint32_t levels = sp[0];
    const uint32_t blockWidth = sp[1] + 2, blockHeight = sp[2] + 2;
    if (levels > kJp2MaxLevels || blockWidth > 10 || blockHeight > 10 || blockWidth + blockHeight > 12)
        return in.Refuse("bad coding style marker");
    header.levels = std::max(header.levels, levels);
    header.blockWidthLog = std::min(header.blockWidthLog, blockWidth);
    header.blockHeightLog = std::min(header.blockHeightLog, blockHeight);
    if (precincts) {
        if (want < fixed + 5 + levels + 1) return in.Refuse("bad coding style marker");
        for (uint32_t r = 0; r <= levels; ++r) {
            const uint8_t size = sp[5 + r];
            header.precinctWidthLog = std::min<uint32_t>(header.precinctWidthLog, size & 15);
            header.precinctHeightLog = std::min<uint32_t>(header.precinctHeightLog, size >> 4);
        }
    }
    return true;
}

// Marker segments the decoder reads by their length in a main or tile-part
// header. It reads any other marker another way (an unknown one by looking
// for the next marker it knows, skipping what lies between), or with costs
// of its own: such a header is refused.
bool J2kIsSegmentMarker(uint16_t marker) {
    switch (marker) {
        case kMarkerCod:
        case kMarkerCoc:
        case 0xFF55:  // TLM
        case 0xFF57:  // PLM
        case 0xFF58:  // PLT
        case 0xFF5C:  // QCD
        case 0xFF5D:  // QCC
        case 0xFF5E:  // RGN
        case 0xFF5F:  // POC
        case 0xFF60:  // PPM
        case 0xFF61:  // PPT
        case 0xFF63:  // CRG
        case 0xFF64:  // COM
            return true;
    }
    return false;
}

// The marker segments from at up to the end marker (SOT for the main
// header, SOD for a tile-part's), coding styles read on the way. stop is
// where the end marker stands; false for a broken or refused segment.
bool J2kReadSegments(J2kReader& in, int64_t at, int64_t limit, uint16_t endMarker, Jp2Header& header,
                     int64_t& stop) {
    while (at + 2 <= limit) {
        uint8_t m[4];
        if (!J2kReadAt(in.file, at, m, 2)) break;
        const uint16_t marker = J2kBe16(m);
        if (marker == endMarker) {
            stop = at;
            return true;
        }
        if (marker < 0xFF30 || at + 4 > limit || !J2kReadAt(in.file, at + 2, m + 2, 2))
            return in.Refuse("bad marker in the code stream header");
        if (!J2kIsSegmentMarker(marker)) {
            WriteLog(str::Format("LoadJp2Image: unsupported marker %04X in the code stream header [%s]",
                                 unsigned(marker), in.name));
            return false;
        }
        const uint16_t length = J2kBe16(m + 2);
        if (length < 2 || at + 2 + length > limit) return in.Refuse("bad marker in the code stream header");
        if ((marker == kMarkerCod || marker == kMarkerCoc) &&
            !J2kReadCodingStyle(in, marker, at, length, header))
            return false;
        at += 2 + length;
    }
    stop = -1;  // cut short: the decoder finds no data there
    return true;
}

// What the decoder sets up for one resolution level's bands and precincts
// of every tile, by the worst coding style.
void J2kCountBlocks(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t tileX0, uint32_t tileY0,
                    uint32_t tileWidth, uint32_t tileHeight, Jp2Header& header) {
    const uint64_t across = (uint64_t(x1) - tileX0 + tileWidth - 1) / tileWidth;
    const uint64_t down = (uint64_t(y1) - tileY0 + tileHeight - 1) / tileHeight;
    const uint32_t levels = header.levels;
    uint64_t blocks = 0, precincts = 0, worstSlots = 0;
    for (uint64_t q = 0; q < down; ++q) {
        const int64_t ty0 = std::max<int64_t>(int64_t(tileY0) + int64_t(q * tileHeight), y0);
        const int64_t ty1 = std::min<int64_t>(int64_t(tileY0) + int64_t((q + 1) * tileHeight), y1);
        for (uint64_t p = 0; p < across; ++p) {
            const int64_t tx0 = std::max<int64_t>(int64_t(tileX0) + int64_t(p * tileWidth), x0);
            const int64_t tx1 = std::min<int64_t>(int64_t(tileX0) + int64_t((p + 1) * tileWidth), x1);
            for (uint32_t r = 0; r <= levels; ++r) {
                const uint32_t scale = levels - r;
                const int64_t rx0 = J2kCeilDiv(tx0, int64_t(1) << scale);
                const int64_t rx1 = J2kCeilDiv(tx1, int64_t(1) << scale);
                const int64_t ry0 = J2kCeilDiv(ty0, int64_t(1) << scale);
                const int64_t ry1 = J2kCeilDiv(ty1, int64_t(1) << scale);
                if (rx1 <= rx0 || ry1 <= ry0) continue;
                const int64_t pw = int64_t(1) << header.precinctWidthLog;
                const int64_t ph = int64_t(1) << header.precinctHeightLog;
                const uint64_t resPrecincts = uint64_t(J2kCeilDiv(rx1, pw) - J2kFloorDiv(rx0, pw)) *
                                              uint64_t(J2kCeilDiv(ry1, ph) - J2kFloorDiv(ry0, ph));
                precincts += resPrecincts;
                worstSlots = std::max(worstSlots, resPrecincts);
                // Blocks never span precincts: above the lowest level a
                // precinct's band is half its size.
                const uint32_t cbgw = r == 0
                                          ? header.precinctWidthLog
                                          : (header.precinctWidthLog > 0 ? header.precinctWidthLog - 1 : 0);
                const uint32_t cbgh = r == 0
                                          ? header.precinctHeightLog
                                          : (header.precinctHeightLog > 0 ? header.precinctHeightLog - 1 : 0);
                const int64_t bw = int64_t(1) << std::min(header.blockWidthLog, cbgw);
                const int64_t bh = int64_t(1) << std::min(header.blockHeightLog, cbgh);
                // The low band at level 0, else the three detail bands of
                // decomposition level levels - r + 1.
                const int bands = r == 0 ? 1 : 3;
                for (int b = 0; b < bands; ++b) {
                    int64_t bx0 = rx0, bx1 = rx1, by0 = ry0, by1 = ry1;
                    if (r > 0) {
                        const uint32_t n = scale + 1;
                        const int64_t xo = (b == 0 || b == 2) ? int64_t(1) << (n - 1) : 0;
                        const int64_t yo = (b == 1 || b == 2) ? int64_t(1) << (n - 1) : 0;
                        bx0 = J2kCeilDiv(tx0 - xo, int64_t(1) << n);
                        bx1 = J2kCeilDiv(tx1 - xo, int64_t(1) << n);
                        by0 = J2kCeilDiv(ty0 - yo, int64_t(1) << n);
                        by1 = J2kCeilDiv(ty1 - yo, int64_t(1) << n);
                    }
                    if (bx1 <= bx0 || by1 <= by0) continue;
                    blocks += uint64_t(J2kCeilDiv(bx1, bw) - J2kFloorDiv(bx0, bw)) *
                              uint64_t(J2kCeilDiv(by1, bh) - J2kFloorDiv(by0, bh));
                }
            }
        }
        // Far past every limit: no need to count on.
        if (blocks > kJp2MaxCodeBlocks || precincts > kJp2MaxPrecincts) break;
    }
    header.codeBlocks = blocks * header.components;
    header.precincts = precincts * header.components;
    // Layers x the largest level's precincts: a packet table per tile.
    header.packetSlots = (uint64_t(header.layers) + 1) * worstSlots * header.components * (levels + 1);
}

// The code stream at [start, end): its SIZ marker, then the coding styles
// of the main header and of every tile-part header.
bool J2kCheckCodeStream(J2kReader& in, int64_t start, int64_t end, uint32_t maxSide, Jp2Header& header) {
    // SOC, SIZ, Lsiz, Rsiz, then Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz,
    // XTOsiz, YTOsiz (4 bytes each), Csiz (2), then 3 bytes a component.
    uint8_t m[42 + 3 * kJp2MaxComponents];
    if (end - start < 42 || !J2kReadAt(in.file, start, m, 42) || J2kBe32(m) != 0xFF4FFF51u)
        return in.Refuse("no SIZ marker");
    const uint32_t length = J2kBe16(m + 4);
    const uint32_t x1 = J2kBe32(m + 8), y1 = J2kBe32(m + 12);
    const uint32_t x0 = J2kBe32(m + 16), y0 = J2kBe32(m + 20);
    const uint32_t tileWidth = J2kBe32(m + 24), tileHeight = J2kBe32(m + 28);
    const uint32_t tileX = J2kBe32(m + 32), tileY = J2kBe32(m + 36);
    const uint32_t components = J2kBe16(m + 40);
    if (length != 38 + 3 * components || components == 0) return in.Refuse("bad SIZ marker");
    if (x1 <= x0 || y1 <= y0) return in.Refuse("empty image area");
    if (tileWidth == 0 || tileHeight == 0 || tileX > x0 || tileY > y0 || uint64_t(tileX) + tileWidth <= x0 ||
        uint64_t(tileY) + tileHeight <= y0)
        return in.Refuse("bad SIZ marker");
    if (!CheckImageSize(uint64_t(x1) - x0, uint64_t(y1) - y0, "LoadJp2Image", in.name, maxSide)) return false;
    if (components > kJp2MaxComponents) {
        WriteLog(str::Format("LoadJp2Image: unsupported component count %u [%s]", components, in.name));
        return false;
    }
    const uint64_t across = (uint64_t(x1) - tileX + tileWidth - 1) / tileWidth;
    const uint64_t down = (uint64_t(y1) - tileY + tileHeight - 1) / tileHeight;
    header.width = x1 - x0;
    header.height = y1 - y0;
    header.components = components;
    header.tiles = across * down;
    if (header.tiles > kJp2MaxTiles) {
        WriteLog(str::Format("LoadJp2Image: refused tile count %llu (%llux%llu tiles of %ux%u) [%s]",
                             static_cast<unsigned long long>(header.tiles),
                             static_cast<unsigned long long>(across), static_cast<unsigned long long>(down),
                             tileWidth, tileHeight, in.name));
        return false;
    }
    if (!J2kReadAt(in.file, start + 42, m + 42, 3 * components)) return in.Refuse("bad SIZ marker");
    for (uint32_t c = 0; c < components; ++c) {
        const uint8_t* s = m + 42 + 3 * c;
        const uint32_t precision = (s[0] & 0x7Fu) + 1u;
        if (s[1] == 0 || s[2] == 0) return in.Refuse("bad SIZ marker");
        if (s[1] != 1 || s[2] != 1) return in.Refuse("subsampled components are not supported");
        if (precision > 31) {
            WriteLog(str::Format("LoadJp2Image: unsupported precision %u [%s]", precision, in.name));
            return false;
        }
    }
    int64_t sot = -1;
    if (!J2kReadSegments(in, start + 4 + length, end, kMarkerSot, header, sot)) return false;
    // Each tile-part states its length; a length of 0 runs to the end.
    while (sot >= 0 && sot + 12 <= end) {
        uint8_t t[12];
        if (!J2kReadAt(in.file, sot, t, 12) || J2kBe16(t) != kMarkerSot) break;  // past the last tile
        const uint32_t partLength = J2kBe32(t + 6);
        if (J2kBe16(t + 2) != 10 || J2kBe16(t + 4) >= header.tiles || (partLength != 0 && partLength < 14))
            return in.Refuse("bad tile-part header");
        const int64_t partEnd = partLength ? std::min<int64_t>(sot + partLength, end) : end;
        int64_t sod = -1;
        if (!J2kReadSegments(in, sot + 12, partEnd, kMarkerSod, header, sod)) return false;
        if (partLength == 0) break;
        sot += partLength;
    }
    J2kCountBlocks(x0, y0, x1, y1, tileX, tileY, tileWidth, tileHeight, header);
    if (header.codeBlocks > kJp2MaxCodeBlocks || header.precincts > kJp2MaxPrecincts ||
        header.packetSlots > kJp2MaxPacketSlots) {
        WriteLog(str::Format(
            "LoadJp2Image: refused coding of %llu code blocks in %llu precincts "
            "(%u levels, %u layers) [%s]",
            static_cast<unsigned long long>(header.codeBlocks),
            static_cast<unsigned long long>(header.precincts), header.levels, header.layers, in.name));
        return false;
    }
    // The decoder reads a packet for every layer of every precinct of every
    // tile, component and level, data or none.
    header.packets = header.precincts * std::max<uint32_t>(header.layers, 1);
    if (header.packets > kJp2MaxPackets) {
        WriteLog(str::Format("LoadJp2Image: refused coding of %llu packets (%llu tiles, %u layers) [%s]",
                             static_cast<unsigned long long>(header.packets),
                             static_cast<unsigned long long>(header.tiles), header.layers, in.name));
        return false;
    }
    // A packet whose header says it holds data is read block by block over
    // its precinct, every layer of it.
    header.blockLayers = header.codeBlocks * std::max<uint32_t>(header.layers, 1);
    if (header.blockLayers > kJp2MaxBlockLayers) {
        WriteLog(str::Format(
            "LoadJp2Image: refused coding of %llu code block layers (%llu code blocks, %u layers) [%s]",
            static_cast<unsigned long long>(header.blockLayers),
            static_cast<unsigned long long>(header.codeBlocks), header.layers, in.name));
        return false;
    }
    return true;
}

}  // namespace

bool ReadJp2Header(TFile& file, bool jp2, const char* name, uint32_t maxSide, Jp2Header& header) {
    header = Jp2Header();
    J2kReader in{file, file.GetSize(), name};
    int64_t start = 0, end = in.size;
    const bool ok = (!jp2 || J2kFindCodeStream(in, header, start, end)) &&
                    J2kCheckCodeStream(in, start, end, maxSide, header);
    header.streamEnd = end;
    file.Seek(0, kSeekStart);
    return ok;
}

}  // namespace VO50
