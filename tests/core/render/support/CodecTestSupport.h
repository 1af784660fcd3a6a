#pragma once

// Image fixtures made by the libraries themselves, held in memory and
// registered as engine memory files, plus a temporary "user:" folder whose
// log the tests read.

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>
#include <zlib.h>

#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"

namespace VO50::test {

using Bytes = std::vector<uint8_t>;

// --- PNG --------------------------------------------------------------------

struct PngFixture {
    uint32_t width = 2;
    uint32_t height = 2;
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    Bytes rows;  // packed rows as the file stores them
    std::vector<png_color> palette;
    Bytes trnsAlpha;        // palette transparency
    bool greyTrns = false;  // grey transparency for the value trnsGrey
    uint16_t trnsGrey = 0;
};

inline void PngAppend(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline Bytes MakePng(const PngFixture& fixture) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngAppend, nullptr);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty())
        png_set_PLTE(png, info, fixture.palette.data(), int(fixture.palette.size()));
    if (!fixture.trnsAlpha.empty()) {
        png_set_tRNS(png, info, fixture.trnsAlpha.data(), int(fixture.trnsAlpha.size()), nullptr);
    }
    png_color_16 grey{};
    grey.gray = fixture.trnsGrey;
    if (fixture.greyTrns) png_set_tRNS(png, info, nullptr, 0, &grey);
    png_write_info(png, info);
    const size_t rowBytes = fixture.rows.size() / fixture.height;
    for (uint32_t y = 0; y < fixture.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(fixture.rows.data() + y * rowBytes));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// One chunk with its length and CRC.
inline Bytes PngChunk(const char* type, const Bytes& data) {
    Bytes out;
    const uint32_t n = uint32_t(data.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(crc >> s));
    return out;
}

inline void PutBe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// A signature and an IHDR stating the given size (8-bit RGBA), then nothing.
inline Bytes PngHeaderOnly(uint32_t width, uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr(13, 0);
    PutBe32(ihdr, 0, width);
    PutBe32(ihdr, 4, height);
    ihdr[8] = 8;
    ihdr[9] = 6;
    const Bytes chunk = PngChunk("IHDR", ihdr);
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// --- JPEG -------------------------------------------------------------------

// components 3 (RGB) or 1 (grey); sample(x, y, c) gives each value.
inline Bytes MakeJpeg(uint32_t width, uint32_t height, int components,
                      const std::function<uint8_t(uint32_t, uint32_t, int)>& sample, int quality = 95,
                      bool progressive = false) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(width) * components);
    while (cinfo.next_scanline < height) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) row[x * components + c] = sample(x, cinfo.next_scanline, c);
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The offset of the first byte after the marker FF <code>, or 0.
inline size_t FindMarker(const Bytes& b, uint8_t code) {
    for (size_t i = 0; i + 1 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == code) return i + 2;
    }
    return 0;
}

// --- JPEG-2000 ---------------------------------------------------------------

struct Jp2Component {
    uint32_t prec = 8;
    uint32_t dx = 1;
    uint32_t dy = 1;
    bool alpha = false;
};

struct Jp2Sink {
    Bytes bytes;
    size_t pos = 0;
};

inline OPJ_SIZE_T Jp2SinkWrite(void* buffer, OPJ_SIZE_T n, void* data) {
    auto* sink = static_cast<Jp2Sink*>(data);
    if (sink->bytes.size() < sink->pos + n) sink->bytes.resize(sink->pos + n);
    std::memcpy(sink->bytes.data() + sink->pos, buffer, n);
    sink->pos += n;
    return n;
}
inline OPJ_OFF_T Jp2SinkSkip(OPJ_OFF_T n, void* data) {
    auto* sink = static_cast<Jp2Sink*>(data);
    sink->pos += size_t(n);
    if (sink->bytes.size() < sink->pos) sink->bytes.resize(sink->pos);
    return n;
}
inline OPJ_BOOL Jp2SinkSeek(OPJ_OFF_T n, void* data) {
    static_cast<Jp2Sink*>(data)->pos = size_t(n);
    return OPJ_TRUE;
}

// Lossless; codeStream true writes a bare ".jpc" code stream, else a ".jp2";
// tile > 0 cuts the image into square tiles of that side; layers > 1 writes
// that many quality layers, the last one lossless.
inline Bytes MakeJp2(uint32_t width, uint32_t height, const std::vector<Jp2Component>& comps,
                     OPJ_COLOR_SPACE space, const std::function<int(uint32_t, uint32_t, int)>& sample,
                     bool codeStream = false, uint32_t tile = 0, uint32_t layers = 1) {
    std::vector<opj_image_cmptparm_t> params(comps.size());
    for (size_t c = 0; c < comps.size(); ++c) {
        std::memset(&params[c], 0, sizeof(params[c]));
        params[c].dx = comps[c].dx;
        params[c].dy = comps[c].dy;
        params[c].w = (width + comps[c].dx - 1) / comps[c].dx;
        params[c].h = (height + comps[c].dy - 1) / comps[c].dy;
        params[c].prec = comps[c].prec;
        params[c].sgnd = 0;
    }
    opj_image_t* image = opj_image_create(OPJ_UINT32(comps.size()), params.data(), space);
    image->x0 = image->y0 = 0;
    image->x1 = width;
    image->y1 = height;
    for (size_t c = 0; c < comps.size(); ++c) {
        image->comps[c].alpha = comps[c].alpha ? 1 : 0;
        for (uint32_t y = 0; y < params[c].h; ++y) {
            for (uint32_t x = 0; x < params[c].w; ++x)
                image->comps[c].data[y * params[c].w + x] = sample(x, y, int(c));
        }
    }
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = int(layers);
    // Each layer at half the compression ratio of the one before.
    for (uint32_t l = 0; l < layers; ++l) cp.tcp_rates[l] = float(uint32_t(1) << (layers - 1 - l));
    cp.tcp_rates[layers - 1] = 0;
    cp.cp_disto_alloc = 1;
    cp.numresolution = 2;
    cp.tcp_mct = comps.size() >= 3 && comps[0].dx == 1 ? 1 : 0;
    if (tile > 0) {
        cp.tile_size_on = OPJ_TRUE;
        cp.cp_tdx = int(tile);
        cp.cp_tdy = int(tile);
    }
    opj_codec_t* codec = opj_create_compress(codeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    Jp2Sink sink;
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, Jp2SinkWrite);
    opj_stream_set_skip_function(stream, Jp2SinkSkip);
    opj_stream_set_seek_function(stream, Jp2SinkSeek);
    bool ok = opj_setup_encoder(codec, &cp, image) && opj_start_compress(codec, image, stream) &&
              opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? sink.bytes : Bytes();
}

// A code stream written by hand from the header fields alone, for files that
// state more than an encoder would make: SOC, SIZ, COD, QCD (unless left
// out), then tile-parts of tiles 0, 1, ... (each with partHeader's marker
// segments and tileData bytes of data, each tileByte; the last one runs to
// the end) and EOC.
struct J2kSpec {
    uint32_t width = 64;
    uint32_t height = 64;
    uint32_t tileWidth = 64;  // 0: the image's width
    uint32_t tileHeight = 64;
    uint32_t components = 1;
    uint32_t levels = 1;
    uint32_t layers = 1;
    uint32_t blockLog = 6;  // code block width and height, log2 (2..10)
    int precinctLog = -1;   // precinct width and height, log2 (0..15); -1: none stated
    bool withQcd = true;
    uint32_t tileParts = 1;
    uint32_t tileData = 0;
    std::vector<uint8_t> partHeader = {};
    uint8_t tileByte = 0;
};

inline void PutBe16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void AppendBe32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// A COD marker segment: no colour transform, the reversible wavelet.
inline Bytes J2kCod(uint32_t levels, uint32_t layers, uint32_t blockLog, int precinctLog) {
    Bytes b = {0xFF, 0x52};
    const bool precincts = precinctLog >= 0;
    PutBe16(b, 12 + (precincts ? levels + 1 : 0));
    b.push_back(precincts ? 1 : 0);
    b.push_back(0);  // progression
    PutBe16(b, layers);
    b.push_back(0);  // no colour transform
    b.push_back(uint8_t(levels));
    b.push_back(uint8_t(blockLog - 2));
    b.push_back(uint8_t(blockLog - 2));
    b.push_back(0);
    b.push_back(1);  // reversible wavelet
    if (precincts)
        for (uint32_t r = 0; r <= levels; ++r) b.push_back(uint8_t(precinctLog * 17));
    return b;
}

inline Bytes MakeJ2kHeader(const J2kSpec& spec) {
    Bytes b = {0xFF, 0x4F, 0xFF, 0x51};
    PutBe16(b, 38 + 3 * spec.components);
    PutBe16(b, 0);  // Rsiz
    for (uint32_t v : {spec.width, spec.height, 0u, 0u, spec.tileWidth ? spec.tileWidth : spec.width,
                       spec.tileHeight ? spec.tileHeight : spec.height, 0u, 0u})
        AppendBe32(b, v);
    PutBe16(b, spec.components);
    for (uint32_t c = 0; c < spec.components; ++c) {
        b.push_back(7);  // 8-bit unsigned
        b.push_back(1);
        b.push_back(1);
    }
    const Bytes cod = J2kCod(spec.levels, spec.layers, spec.blockLog, spec.precinctLog);
    b.insert(b.end(), cod.begin(), cod.end());
    if (spec.withQcd) {
        b.insert(b.end(), {0xFF, 0x5C});
        PutBe16(b, 3 + 3 * spec.levels + 1);
        b.push_back(0x40);  // no quantisation, 2 guard bits
        for (uint32_t k = 0; k < 3 * spec.levels + 1; ++k) b.push_back(uint8_t(9 << 3));
    }
    for (uint32_t t = 0; t < spec.tileParts; ++t) {
        const bool last = t + 1 == spec.tileParts;
        b.insert(b.end(), {0xFF, 0x90, 0x00, 0x0A});
        PutBe16(b, t);
        AppendBe32(b, last ? 0 : uint32_t(12 + spec.partHeader.size() + 2 + spec.tileData));
        b.insert(b.end(), {0x00, 0x01});
        b.insert(b.end(), spec.partHeader.begin(), spec.partHeader.end());
        b.insert(b.end(), {0xFF, 0x93});
        b.insert(b.end(), spec.tileData, spec.tileByte);
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// A code stream inside a JP2 file's boxes, with a header box holding extra
// boxes (a palette, a component mapping) before its code stream box.
inline Bytes J2kBox(const char* type, const Bytes& body) {
    Bytes b;
    AppendBe32(b, uint32_t(8 + body.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes InJp2File(const Bytes& codeStream, uint32_t width, uint32_t height, uint32_t components,
                       const Bytes& extraHeaderBoxes = {}) {
    Bytes b = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    const Bytes ftyp = J2kBox("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    b.insert(b.end(), ftyp.begin(), ftyp.end());
    Bytes ihdr;
    AppendBe32(ihdr, height);
    AppendBe32(ihdr, width);
    PutBe16(ihdr, components);
    ihdr.insert(ihdr.end(), {7, 7, 0, 0});  // 8 bits, wavelet, colour known, no IPR
    Bytes header = J2kBox("ihdr", ihdr);
    const Bytes colr = J2kBox("colr", {1, 0, 0, 0, 0, 0, 16});  // enumerated sRGB
    header.insert(header.end(), colr.begin(), colr.end());
    header.insert(header.end(), extraHeaderBoxes.begin(), extraHeaderBoxes.end());
    const Bytes jp2h = J2kBox("jp2h", header);
    b.insert(b.end(), jp2h.begin(), jp2h.end());
    const Bytes jp2c = J2kBox("jp2c", codeStream);
    b.insert(b.end(), jp2c.begin(), jp2c.end());
    return b;
}

// A JP2 file whose code stream box states a length of codeStreamBytes, less
// than it holds: the rest of the file is past the box's end.
inline Bytes WithCodeStreamBoxLength(Bytes jp2, uint32_t codeStreamBytes) {
    for (size_t at = 0; at + 8 <= jp2.size();) {
        const uint32_t length =
            uint32_t(jp2[at]) << 24 | uint32_t(jp2[at + 1]) << 16 | uint32_t(jp2[at + 2]) << 8 | jp2[at + 3];
        if (std::memcmp(jp2.data() + at + 4, "jp2c", 4) == 0) {
            PutBe32(jp2, at, 8 + codeStreamBytes);
            return jp2;
        }
        if (length < 8) break;
        at += length;
    }
    return {};
}

// count boxes of a type the decoder passes over, for a header box.
inline Bytes FillerBoxes(uint32_t count) {
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) {
        const Bytes box = J2kBox("free", {uint8_t(i)});
        out.insert(out.end(), box.begin(), box.end());
    }
    return out;
}

// A palette box of entries x columns 8-bit values and the component mapping
// that makes every column a component.
inline Bytes PaletteBoxes(uint32_t entries, uint32_t columns) {
    Bytes pclr;
    PutBe16(pclr, entries);
    pclr.push_back(uint8_t(columns));
    for (uint32_t c = 0; c < columns; ++c) pclr.push_back(7);
    for (uint32_t e = 0; e < entries; ++e)
        for (uint32_t c = 0; c < columns; ++c) pclr.push_back(uint8_t(e * 40 + c));
    Bytes cmap;
    for (uint32_t c = 0; c < columns; ++c) {
        PutBe16(cmap, 0);
        cmap.push_back(1);
        cmap.push_back(uint8_t(c));
    }
    Bytes out = J2kBox("pclr", pclr);
    const Bytes map = J2kBox("cmap", cmap);
    out.insert(out.end(), map.begin(), map.end());
    return out;
}

// --- files and the log ---------------------------------------------------------

// A temporary folder as "user:" and as the log folder, with memory files that
// live as long as the fixture.
class CodecFiles {
public:
    CodecFiles() {
        char pattern[] = "/tmp/zv_codecs_XXXXXX";
        mFolder = mkdtemp(pattern);
        SetFileFolders(str(mFolder.c_str()), str(), str());
        SetLogFolder((mFolder + "/log").c_str());
    }
    ~CodecFiles() {
        for (const std::string& name : mNames) RegisterMemoryFile(str(name.c_str()), nullptr, 0);
        SetLogFolder(nullptr);
        SetFileFolders(str(), str(), str());
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }
    CodecFiles(const CodecFiles&) = delete;
    CodecFiles& operator=(const CodecFiles&) = delete;

    // Registers bytes as a memory file and returns its engine name.
    std::string Add(const std::string& name, Bytes bytes) {
        mBlocks.push_back(std::move(bytes));
        static const uint8_t kEmpty = 0;
        const Bytes& b = mBlocks.back();
        RegisterMemoryFile(str(name.c_str()), b.empty() ? &kEmpty : b.data(), b.size());
        mNames.push_back(name);
        return name;
    }

    const std::string& Folder() const { return mFolder; }

    std::string Log() const {
        std::ifstream in(mFolder + "/log/logfile.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string mFolder;
    std::list<Bytes> mBlocks;
    std::vector<std::string> mNames;
};

inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Byte b (0 blue .. 3 alpha) of pixel i.
inline uint8_t PixelByte(const uint32_t* pixels, size_t i, int b) {
    return uint8_t(pixels[i] >> (8 * b));
}

}  // namespace VO50::test
