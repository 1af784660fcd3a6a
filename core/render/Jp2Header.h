#pragma once

#include <cstdint>

#include "core/render/ImageCodecs.h"

namespace VO50 {

class TFile;

// What a JPEG-2000 file's headers promise, read from its bytes before the
// decoder sees them (not part of the public interface). The decoder's own
// allocations follow these numbers and it offers no way to cap them, so the
// loader refuses a file whose numbers would cost more than a real image of
// ours does.
struct Jp2Header {
    uint32_t width = 0;  // of the image area
    uint32_t height = 0;
    uint32_t components = 0;  // of the code stream
    uint64_t tiles = 0;
    // Across the main and every tile-part header, the coding that costs the
    // most: the most decomposition levels and layers, the smallest code
    // blocks and precincts (log2 sizes).
    uint32_t levels = 0;
    uint32_t layers = 0;
    uint32_t blockWidthLog = 6;
    uint32_t blockHeightLog = 6;
    uint32_t precinctWidthLog = 15;
    uint32_t precinctHeightLog = 15;
    // What the decoder would set up for it.
    uint64_t codeBlocks = 0;
    uint64_t precincts = 0;
    uint64_t packetSlots = 0;  // layers x precincts of a tile's largest level
    // Packets the decoder reads: layers x precincts of every tile, component
    // and level.
    uint64_t packets = 0;
    // Code blocks the decoder walks: layers x code blocks of every tile,
    // component and level. A packet whose header says it holds data makes
    // the decoder read every code block of its precinct.
    uint64_t blockLayers = 0;
    // Components after a JP2 palette (0: no palette box).
    uint32_t paletteComponents = 0;
    // The bytes the decoder is given: the file up to the end of the code
    // stream's box. What lies past a box that states a shorter length was
    // never checked.
    int64_t streamEnd = 0;
};

// Most tiles. The decoder sets up every tile's every component while it
// reads the header (some kilobytes and a tenth of a millisecond each), so
// with kJp2MaxComponents this holds that work to 4,096 tile components.
constexpr uint64_t kJp2MaxTiles = 1024;
// Most code blocks and precincts (each with its tables, some hundreds of
// bytes): a 4096 x 4096 RGBA image in 32 x 32 blocks has 65,536 blocks.
constexpr uint64_t kJp2MaxCodeBlocks = 131072;
constexpr uint64_t kJp2MaxPrecincts = 131072;
// Most quality layers times the precincts of one tile's resolution level:
// the decoder keeps a packet table of that size for each tile.
constexpr uint64_t kJp2MaxPacketSlots = uint64_t(16) << 20;
// Most packets over all tiles: the decoder reads each one, even with no data
// for it (some tens of nanoseconds each). A 4096 x 4096 RGBA image in 1,024
// tiles of six levels may have 40 quality layers.
constexpr uint64_t kJp2MaxPackets = uint64_t(1) << 20;
// Most code blocks times layers: the walk of every packet read as holding
// data (some tens of nanoseconds a block, for a byte of the file a packet).
// That 4096 x 4096 RGBA image in 32 x 32 blocks may have 64 layers, and 40
// in 1,024 tiles of six levels.
constexpr uint64_t kJp2MaxBlockLayers = uint64_t(1) << 22;
// Boxes before the code stream's box of a JP2 file, and inside a header box:
// the decoder reads every one, so a file of more is refused rather than
// read in part.
constexpr int kJp2MaxBoxes = 64;
// Code stream components the loader turns into pixels.
constexpr uint32_t kJp2MaxComponents = 4;

// Reads the code stream's headers (inside the JP2 boxes when jp2 is true)
// and checks every count and size against the limits above and the image
// limits of ImageCodecs.h. Every header the decoder reads from the bytes up
// to streamEnd is read here: the main and every tile-part header, every box
// before the code stream's; a marker segment the decoder would read another
// way than by its length is refused. false with one log line "LoadJp2Image: ... [name]"
// when the file is refused or its headers are broken. The file is left at
// its start either way.
bool ReadJp2Header(TFile& file, bool jp2, const char* name, uint32_t maxSide, Jp2Header& header);

}  // namespace VO50
