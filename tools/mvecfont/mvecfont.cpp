// Converts a TrueType or OpenType font into an ".mvec" vector font, and
// optionally into a C++ source holding the same bytes.
//
//   mvecfont --font F.ttf --codes 32-126,160-255 --out font.mvec
//            [--cpp data.cpp] [--note "text for the source's header"]
//
// One em becomes 64 font units (stored x128 as int16), y grows downwards.
// Outlines become one fill layer with colour 1: move, line and quadratic
// curve codes; cubic curves are split into quadratics.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kUnitsPerEm = 64.0;
constexpr double kStoredPerUnit = 128.0;

struct Glyph {
    uint32_t code = 0;
    int16_t left = 0, right = 0, top = 0, bottom = 0, advance = 0;
    std::vector<uint8_t> path;
};

struct PathBuilder {
    std::vector<uint8_t>* out = nullptr;
    double scale = 1.0;  // font design units -> stored units
    bool colored = false;
    double curX = 0, curY = 0;

    int16_t X(double x) const { return Clamp(std::lround(x * scale)); }
    int16_t Y(double y) const { return Clamp(std::lround(-y * scale)); }
    static int16_t Clamp(long v) { return int16_t(std::clamp<long>(v, -32768, 32767)); }
    void Op(uint8_t op) { out->push_back(op); }
    void Coord(int16_t v) {
        out->push_back(uint8_t(uint16_t(v) & 0xFF));
        out->push_back(uint8_t(uint16_t(v) >> 8));
    }
};

int MoveTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<PathBuilder*>(user);
    b->Op(4);
    b->Coord(b->X(to->x));
    b->Coord(b->Y(to->y));
    if (!b->colored) {
        b->Op(2);
        b->out->push_back(1);
        b->colored = true;
    }
    b->curX = to->x;
    b->curY = to->y;
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<PathBuilder*>(user);
    b->Op(5);
    b->Coord(b->X(to->x));
    b->Coord(b->Y(to->y));
    b->curX = to->x;
    b->curY = to->y;
    return 0;
}

void Quad(PathBuilder* b, double cx, double cy, double x, double y) {
    b->Op(6);
    b->Coord(b->X(cx));
    b->Coord(b->Y(cy));
    b->Coord(b->X(x));
    b->Coord(b->Y(y));
    b->curX = x;
    b->curY = y;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    Quad(static_cast<PathBuilder*>(user), control->x, control->y, to->x, to->y);
    return 0;
}

// A cubic split into four pieces, each taken as the quadratic whose control
// point is the mean of the two that the piece's tangents give.
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* b = static_cast<PathBuilder*>(user);
    const double p0x = b->curX, p0y = b->curY;
    auto at = [&](double t, double& x, double& y) {
        const double u = 1 - t;
        x = u * u * u * p0x + 3 * u * u * t * c1->x + 3 * u * t * t * c2->x + t * t * t * to->x;
        y = u * u * u * p0y + 3 * u * u * t * c1->y + 3 * u * t * t * c2->y + t * t * t * to->y;
    };
    auto slope = [&](double t, double& x, double& y) {
        const double u = 1 - t;
        x = 3 * u * u * (c1->x - p0x) + 6 * u * t * (c2->x - c1->x) + 3 * t * t * (to->x - c2->x);
        y = 3 * u * u * (c1->y - p0y) + 6 * u * t * (c2->y - c1->y) + 3 * t * t * (to->y - c2->y);
    };
    const int pieces = 4;
    for (int i = 0; i < pieces; ++i) {
        const double t0 = double(i) / pieces, t1 = double(i + 1) / pieces, h = (t1 - t0) / 3;
        double ax, ay, bx, by, dax, day, dbx, dby;
        at(t0, ax, ay);
        at(t1, bx, by);
        slope(t0, dax, day);
        slope(t1, dbx, dby);
        const double cx = ((ax + dax * h) + (bx - dbx * h)) / 2 * 1.5 - (ax + bx) / 4;
        const double cy = ((ay + day * h) + (by - dby * h)) / 2 * 1.5 - (ay + by) / 4;
        Quad(b, cx, cy, bx, by);
    }
    return 0;
}

bool ParseCodes(const std::string& text, std::vector<uint32_t>& codes) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(at, end - at);
        char* rest = nullptr;
        const unsigned long lo = std::strtoul(part.c_str(), &rest, 0);
        unsigned long hi = lo;
        if (*rest == '-') hi = std::strtoul(rest + 1, &rest, 0);
        if (*rest != 0 || hi < lo || hi > 0x10FFFF) return false;
        for (unsigned long c = lo; c <= hi; ++c) codes.push_back(uint32_t(c));
        at = end + 1;
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return !codes.empty();
}

void Put16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool WriteCpp(const std::string& file, const std::vector<uint8_t>& bytes, const std::string& note) {
    std::ofstream out(file, std::ios::binary);
    if (!out) return false;
    out << "// Generated by tools/mvecfont; do not edit.\n";
    if (!note.empty()) out << "// " << note << "\n";
    out << "#include \"core/script/FontCache.h\"\n\n"
           "namespace VO50 {\n\nnamespace {\n\nconst uint8_t kData["
        << bytes.size() << "] = {\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) out << "   ";
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02x,", bytes[i]);
        out << hex;
        if (i % 16 == 15 || i + 1 == bytes.size()) out << "\n";
    }
    out << "};\n\n}  // namespace\n\n"
           "const uint8_t* GetBuiltinFontData() { return kData; }\n"
           "size_t GetBuiltinFontSize() { return sizeof(kData); }\n\n"
           "}  // namespace VO50\n";
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string fontFile, codesText = "32-126", outFile, cppFile, note;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--font")
            fontFile = argv[i + 1];
        else if (key == "--codes")
            codesText = argv[i + 1];
        else if (key == "--out")
            outFile = argv[i + 1];
        else if (key == "--cpp")
            cppFile = argv[i + 1];
        else if (key == "--note")
            note = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }
    std::vector<uint32_t> codes;
    if (fontFile.empty() || outFile.empty() || !ParseCodes(codesText, codes)) {
        std::fprintf(stderr,
                     "usage: mvecfont --font F --codes 32-126,... --out F.mvec [--cpp F.cpp] [--note T]\n");
        return 2;
    }

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, fontFile.c_str(), 0, &face)) {
        std::fprintf(stderr, "cannot open %s\n", fontFile.c_str());
        return 1;
    }
    const double scale = kUnitsPerEm * kStoredPerUnit / face->units_per_EM;

    std::vector<Glyph> glyphs;
    for (uint32_t code : codes) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0 && code != 32) continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) continue;
        Glyph g;
        g.code = code;
        g.advance = PathBuilder::Clamp(std::lround(face->glyph->metrics.horiAdvance * scale));
        FT_Outline& outline = face->glyph->outline;
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && outline.n_points > 0) {
            FT_BBox box;
            FT_Outline_Get_BBox(&outline, &box);
            g.left = PathBuilder::Clamp(std::lround(box.xMin * scale));
            g.right = PathBuilder::Clamp(std::lround(box.xMax * scale));
            g.top = PathBuilder::Clamp(std::lround(-box.yMax * scale));
            g.bottom = PathBuilder::Clamp(std::lround(-box.yMin * scale));
            PathBuilder builder;
            builder.out = &g.path;
            builder.scale = scale;
            FT_Outline_Funcs funcs{};
            funcs.move_to = MoveTo;
            funcs.line_to = LineTo;
            funcs.conic_to = ConicTo;
            funcs.cubic_to = CubicTo;
            FT_Outline_Decompose(&outline, &funcs, &builder);
        }
        g.path.push_back(8);
        glyphs.push_back(std::move(g));
    }
    if (glyphs.empty() || glyphs.size() > 65535) {
        std::fprintf(stderr, "no glyphs\n");
        return 1;
    }

    std::vector<uint8_t> out = {'M', 'V', 'C', '4'};
    Put16(out, int(glyphs.size()));
    out.resize(12, 0);
    size_t pathAt = 12 + 18 * glyphs.size();
    for (const Glyph& g : glyphs) {
        Put32(out, g.code);
        Put16(out, g.left);
        Put16(out, g.right);
        Put16(out, g.top);
        Put16(out, g.bottom);
        Put16(out, g.advance);
        Put32(out, uint32_t(pathAt));
        pathAt += g.path.size();
    }
    for (const Glyph& g : glyphs) out.insert(out.end(), g.path.begin(), g.path.end());

    std::ofstream file(outFile, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", outFile.c_str());
        return 1;
    }
    if (!cppFile.empty() && !WriteCpp(cppFile, out, note)) {
        std::fprintf(stderr, "cannot write %s\n", cppFile.c_str());
        return 1;
    }
    std::printf("%s: %zu glyphs, %zu bytes\n", outFile.c_str(), glyphs.size(), out.size());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
