/*
 * Runs a Lua recipe and turns each asset table it returns into files below an output folder.
 * RunRecipe sets up a restricted Lua state, loads the constructors that tag tables, runs the
 * recipe and passes the resulting tables one by one to a Maker, which picks a method by the
 * asset's kind. The methods read their settings through Fields, paint or build the result in
 * memory, and ask Out for the path, which also records it in the caller's list. Random seeds come
 * from the recipe or from a hash of the output name, so they do not vary between runs. Faults
 * travel up as RecipeError and gain the recipe's name on the way out.
 */
#include "tools/contentkit/Kit.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/contentkit/Canvas.h"
#include "tools/contentkit/Fields.h"
#include "tools/contentkit/ImageFiles.h"
#include "tools/contentkit/LuaTable.h"
#include "tools/contentkit/Model.h"
#include "tools/contentkit/Painter.h"
#include "tools/contentkit/Sound.h"

namespace contentkit {

namespace {

namespace fs = std::filesystem;

// The constructors a recipe is written with: each tags its table.
const char* const kPrelude = R"lua(
local function tagged(field, value)
  return function(t)
    if type(t) ~= "table" then error(value .. " takes a table", 2) end
    t[field] = value
    return t
  end
end
for _, kind in ipairs { "picture", "sheet", "area", "sound", "model", "luatable", "path" } do
  _G[kind] = tagged("kind", kind)
end
for _, layer in ipairs { "sky", "fill", "glow", "stars", "rays", "clouds", "mist", "hills", "water",
                         "trees", "rocks", "crystals", "orb", "shape", "vignette", "grain" } do
  _G[layer] = tagged("layer", layer)
end
for _, voice in ipairs { "chime", "tone", "noise", "click" } do
  _G[voice] = tagged("voice", voice)
end
-- Helpers for animated values: t runs from 0 to just under 1 over a sheet.
function wave(lo, hi, cycles, phase)
  return function(t) return lo + (hi - lo) * (0.5 - 0.5 * math.cos(2 * math.pi * ((cycles or 1) * t + (phase or 0)))) end
end
function ramp(lo, hi)
  return function(t) return lo + (hi - lo) * t end
end
)lua";

// The 32-bit FNV-1a hash, with unsigned wrap-around. Being spelled out here, it gives the same
// seed on each platform, which std::hash does not promise. An empty text gives the starting value.
uint32_t NameSeed(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// The output path below the folder; recipes name relative paths only.
fs::path OutPath(const std::string& out, const std::string& folder) {
    if (out.empty()) throw RecipeError("an asset has no \"out\"");
    const fs::path p(out);
    // A backslash separates folders on Windows but is an ordinary character elsewhere, so such a
    // name would mean different files on different systems.
    if (p.is_absolute() || out.find('\\') != std::string::npos)
        throw RecipeError("out \"" + out + "\" must be a relative path");
    // Compares whole path components: "a/../b" is refused, while a file called "a..b" is accepted.
    for (const fs::path& part : p)
        if (part == "..") throw RecipeError("out \"" + out + "\" leaves the output folder");
    const fs::path full = fs::path(folder) / p;
    std::error_code error;
    fs::create_directories(full.parent_path(), error);
    return full;
}

// Case counts, so "x.PNG" does not end with ".png". The size test comes first to keep the
// subtraction from wrapping below zero.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Holds what the assets of one recipe share: the output folder and the list of written paths.
// Settings of a single asset stay local to the method that makes it, so nothing carries over from
// one asset to the next.
class Maker {
public:
    Maker(const std::string& folder, std::vector<std::string>* written)
        : mFolder(folder), mWritten(written) {}

    // A table without a kind reads as an empty string and ends in the error below, just like a
    // misspelt one.
    void Make(const Fields& asset) {
        const std::string kind = asset.Str("kind", "");
        if (kind == "picture") return Picture(asset);
        if (kind == "sheet") return Sheet(asset);
        if (kind == "area") return Area(asset);
        if (kind == "sound") return Sound(asset);
        if (kind == "model") return Model(asset);
        if (kind == "luatable") return Table(asset);
        if (kind == "path") return Path(asset);
        throw RecipeError(asset.Describe() + ": unknown kind \"" + kind +
                          "\" (picture, sheet, area, sound, model, luatable, path)");
    }

private:
    // Tests for presence, not for a nonzero value, so seed = 0 is honoured. Without a seed the
    // picture depends on the output name: renaming an asset changes its random details, and two
    // assets with different names usually differ.
    uint32_t Seed(const Fields& f) const {
        return f.Has("seed") ? uint32_t(f.Num("seed", 0)) : NameSeed(f.Str("out", ""));
    }

    // Creates the parent folder and records the path before the file exists. Callers should
    // therefore ask for it only when the content is ready, or the list would name files that a
    // fault kept from being made.
    fs::path Out(const std::string& out) {
        const fs::path p = OutPath(out, mFolder);
        mWritten->push_back(p.string());
        return p;
    }

    static void PaintAll(Canvas& canvas, const Fields& f, uint32_t seed) {
        // The null key walks the asset's own array part, so layers are painted in the order
        // written, later ones over earlier ones. Nested tables without a "layer" field are passed
        // over without an error.
        f.ForEach(nullptr, [&](const Fields& layer) {
            if (layer.Has("layer")) PaintLayer(canvas, layer, seed);
        });
    }

    static std::vector<uint8_t> Pixels(const Canvas& canvas, bool dither) {
        if (!dither) return canvas.ToRgba8();
        // An ordered dither keeps long soft gradients free of bands.
        static const float kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        Canvas copy = canvas;
        for (int y = 0; y < copy.Height(); ++y)
            for (int x = 0; x < copy.Width(); ++x) {
                // The offset runs from -0.469 to +0.469 of one 8-bit step. As that is under half a
                // step, a colour already on an exact 8-bit value rounds back to itself, and only
                // values in between are spread over neighbouring pixels. Alpha is left alone.
                const float d = ((kBayer[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f) / 255.0f;
                Rgba& p = copy.At(x, y);
                p.r += d;
                p.g += d;
                p.b += d;
            }
        return copy.ToRgba8();
    }

    // A picture's optional soft edge: "feather" pixels, "feathershape"
    // "box" (default) or "ellipse".
    static void Feather(Canvas& canvas, const Fields& f) {
        // With no "feather" field the width is 0 and FeatherEdges returns at once, but a wrong
        // shape name is still reported.
        const std::string shape = f.Str("feathershape", "box");
        if (shape != "box" && shape != "ellipse")
            throw RecipeError(f.Describe() + ": feathershape is \"box\" or \"ellipse\"");
        canvas.FeatherEdges(float(f.Num("feather", 0.0)), shape == "ellipse");
    }

    static void Size(const Fields& f, int dw, int dh, int* w, int* h) {
        *w = f.Int("width", dw);
        *h = f.Int("height", dh);
        // The lower limit also protects callers that divide by the width, as Sheet does; the upper
        // one bounds the memory a recipe can ask for.
        if (*w < 1 || *h < 1 || *w > 4096 || *h > 4096)
            throw RecipeError(f.Describe() + ": width and height must be 1..4096");
    }

    void Picture(const Fields& f) {
        const std::string out = f.Str("out", "");
        int w = 0, h = 0;
        Size(f, 1024, 768, &w, &h);
        const bool jpeg = EndsWith(out, ".jpg") || EndsWith(out, ".jpeg");
        if (!jpeg && !EndsWith(out, ".png"))
            throw RecipeError(f.Describe() + ": a picture is a .png or a .jpg");
        // JPEG has no alpha, so its default background is opaque black, where a PNG starts out
        // fully transparent. For the same reason the feather, which changes alpha alone, is
        // applied to PNG only.
        Canvas canvas(w, h, f.Color("background", jpeg ? Rgba{0, 0, 0, 1} : Rgba{0, 0, 0, 0}));
        PaintAll(canvas, f, Seed(f));
        if (!jpeg) Feather(canvas, f);
        const std::vector<uint8_t> pixels = Pixels(canvas, f.Bool("dither", true));
        // Asked for only after painting and conversion, so a faulty layer throws before a path is
        // recorded.
        const fs::path path = Out(out);
        if (jpeg)
            WriteJpeg(path.string(), w, h, pixels, std::clamp(f.Int("quality", 88), 1, 100));
        else
            WritePng(path.string(), w, h, pixels);
    }

    void Sheet(const Fields& f) {
        const std::string out = f.Str("out", "");
        int w = 0, h = 0;
        Size(f, 64, 64, &w, &h);
        const int frames = f.Int("frames", 8);
        if (frames < 1 || frames > 256) throw RecipeError(f.Describe() + ": frames must be 1..256");
        // The default fits as many frames side by side as 2048 pixels hold. Frames 64 wide allow
        // 32 columns, so 8 frames make one row and 40 frames make two: (40 + 31) / 32 = 2. For
        // frames wider than 2048 the division gives 0, which the inner max raises to 1.
        const int columns = std::clamp(f.Int("columns", std::max(1, std::min(frames, 2048 / w))), 1, frames);
        const int rows = (frames + columns - 1) / columns;
        if (columns * w > 4096 || rows * h > 4096)
            throw RecipeError(f.Describe() + ": the sheet is over 4096 pixels");
        // One seed serves all the frames, so differences between them come from t and not from
        // fresh random numbers.
        const uint32_t seed = Seed(f);
        Canvas sheet(columns * w, rows * h);
        for (int i = 0; i < frames; ++i) {
            // The background is read from f itself and not from AtTime, so a function there is
            // evaluated at the same time for each frame. The feather below works the same way.
            Canvas frame(w, h, f.Color("background", Rgba{0, 0, 0, 0}));
            // With 8 frames t takes the values 0, 0.125 up to 0.875. It stops short of 1 so that a
            // value with a period of 1 does not show the same frame twice when the sheet loops.
            PaintAll(frame, f.AtTime(float(i) / float(frames)), seed);
            Feather(frame, f);
            // Frames fill the grid row by row. With 32 columns of 64 pixels, frame 33 goes to
            // column 1 of row 1, at (64, 64). The XML below must use the same formula to find it.
            const int ox = (i % columns) * w, oy = (i / columns) * h;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) sheet.At(ox + x, oy + y) = frame.At(x, y);
        }
        // The XML names the picture without its folder, as both files are written side by side.
        const std::string base = fs::path(out).filename().string();
        // Dithering is off by default here, unlike for a picture.
        WritePng(Out(out + ".png").string(), sheet.Width(), sheet.Height(),
                 Pixels(sheet, f.Bool("dither", false)));
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sequence name=\"" + base +
                          "\">\n  <img name=\"" + base + ".png\" w=\"" + std::to_string(sheet.Width()) +
                          "\" h=\"" + std::to_string(sheet.Height()) + "\"/>\n  <framelist>\n";
        for (int i = 0; i < frames; ++i) {
            // The registration point may move from frame to frame (a
            // function of t), so that each frame sits at a place of its own.
            const Fields at = f.AtTime(float(i) / float(frames));
            // The default is the middle of the frame. Int cuts fractions toward zero, so a moving
            // point advances in whole pixels.
            const int regx = at.Int("regx", w / 2), regy = at.Int("regy", h / 2);
            xml += "    <frame x=\"" + std::to_string((i % columns) * w) + "\" y=\"" +
                   std::to_string((i / columns) * h) + "\" w=\"" + std::to_string(w) + "\" h=\"" +
                   std::to_string(h) + "\" regx=\"" + std::to_string(regx) + "\" regy=\"" +
                   std::to_string(regy) + "\"/>\n";
        }
        xml += "  </framelist>\n  <timeline name=\"main\" frametime=\"" +
               std::to_string(f.Int("frametime", 80)) + "\">\n";
        // Keyframes count frames from 1 while the loop counts from 0. The first one carries the
        // name that the jump below refers to, so the two must change together.
        for (int i = 0; i < frames; ++i)
            xml += "    <keyframe frame=\"" + std::to_string(i + 1) + "\"" +
                   (i == 0 ? " name=\"first\"" : "") + "/>\n";
        if (f.Bool("loop", true)) xml += "    <keyframe jumpto=\"first\"/>\n";
        xml += "  </timeline>\n</sequence>\n";
        // The temporary stream is closed at the end of the statement. Binary mode keeps the line
        // ends as a single newline on Windows too.
        std::ofstream(Out(out + ".xml"), std::ios::binary) << xml;
    }

    // Produces up to three pictures of equal size from one list of layers: the visible one, a hit
    // mask ("_m") and a highlight ("_h"). The mask is taken from the painted alpha before
    // feathering, and the highlight is derived from the mask, so the order of the steps below
    // matters.
    void Area(const Fields& f) {
        const std::string out = f.Str("out", "");
        int w = 0, h = 0;
        Size(f, 128, 128, &w, &h);
        Canvas canvas(w, h);
        PaintAll(canvas, f, Seed(f));
        // "hit": layers that take clicks without being painted, where what
        // the player sees as the object is faint (the lit gap between two
        // trunks, a glow).
        Canvas hit(w, h);
        // With returns false both when "hit" is missing and when it is not a table; Has tells the
        // two apart, so that leaving it out is fine and a wrong type is an error.
        if (!f.With("hit", [&](const Fields& layers) { PaintAll(hit, layers, Seed(f)); }) && f.Has("hit"))
            throw RecipeError(f.Describe() + ": hit is a list of layers");
        // The mask: fully opaque white wherever the shape is at least half
        // there, so a hit test with threshold 255 matches the shape (a
        // feathered edge softens the picture, not where a click lands).
        Canvas mask(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (canvas.At(x, y).a >= 0.5f || hit.At(x, y).a >= 0.5f) mask.At(x, y) = Rgba{1, 1, 1, 1};
        Feather(canvas, f);
        // picture = false leaves out the visible picture, while the mask and the highlight are
        // still written.
        if (f.Bool("picture", true)) WritePng(Out(out + ".png").string(), w, h, canvas.ToRgba8());
        WritePng(Out(out + "_m.png").string(), w, h, mask.ToRgba8());
        // The highlight: a glow around the shape and a light veil over it,
        // brighter toward its rim.
        const Rgba colour = f.Color("highlight", ParseColor("#fff2b8"));
        // Kept between 1 and 64 pixels. The same number sets the blur radius, doubled, and the
        // width of the fade at the picture's border.
        const int glow = std::clamp(f.Int("glow", 8), 1, 64);
        const float veil = float(f.Num("veil", 0.3));
        const std::vector<float> blurred = mask.BlurredAlpha(glow * 2);
        Canvas highlight(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The blurred mask is near 1 deep inside the shape, near 0 far outside and about
                // 0.5 along a straight edge, so it serves as a measure of the distance to the rim.
                const float b = blurred[size_t(y) * size_t(w) + size_t(x)];
                const bool inside = mask.At(x, y).a > 0.5f;
                // Deep inside, b = 1 leaves just the veil, 0.3 by default. At a straight rim b =
                // 0.5 gives 0.5 * 2.5 = 1.25, clamped to 1, so the alpha rises to 1. Outside, the
                // glow starts near 0.9 and falls with b: 0.1 gives 0.18.
                const float a =
                    inside ? veil + (1.0f - veil) * Clamp01((1.0f - b) * 2.5f) : Clamp01(b * 2.0f) * 0.9f;
                // Clamped again because a recipe may set a veil outside 0..1.
                highlight.At(x, y) = Rgba{colour.r, colour.g, colour.b, Clamp01(a) * colour.a};
            }
        // The glow fades out before the box's edge, which would cut it
        // straight where the shape comes near it.
        highlight.FeatherEdges(float(glow), false);
        WritePng(Out(out + "_h.png").string(), w, h, highlight.ToRgba8());
    }

    void Sound(const Fields& f) {
        const std::string out = f.Str("out", "");
        if (!EndsWith(out, ".ogg")) throw RecipeError(f.Describe() + ": a sound is an .ogg");
        const int rate = f.Int("rate", 44100);
        if (rate < 8000 || rate > 48000) throw RecipeError(f.Describe() + ": rate must be 8000..48000");
        // Rendered before Out is called, so a faulty voice throws before a path is recorded.
        const std::vector<float> samples = RenderSound(f, rate, Seed(f));
        // The stream's serial number is hashed from the output name unless the recipe gives one,
        // so it stays the same from run to run.
        WriteOgg(Out(out).string(), samples, rate, float(f.Num("quality", 0.4)),
                 f.Has("serial") ? uint32_t(f.Num("serial", 0)) : NameSeed(out));
    }

    void Model(const Fields& f) {
        const std::string out = f.Str("out", "");
        if (!EndsWith(out, ".dae")) throw RecipeError(f.Describe() + ": a model is a .dae");
        // Defaults to the file name without folder and extension: "props/lamp.dae" gives "lamp".
        // The skin's file name is built from it as well.
        const std::string name = f.Str("name", fs::path(out).stem().string());
        std::string texture;
        // The skin is optional. Without one the texture name stays empty, which also decides the
        // default colour further down: white under a skin, light grey otherwise.
        f.With("skin", [&](const Fields& skin) {
            int w = 0, h = 0;
            Size(skin, 256, 128, &w, &h);
            Canvas canvas(w, h, skin.Color("background", Rgba{0.5f, 0.5f, 0.5f, 1}));
            // The skin has no output name of its own, so its seed is derived from the model's, one
            // higher.
            PaintAll(canvas, skin, Seed(f) + 1);
            texture = name + ".png";
            // Where the model reader looks: "textures" beside the document.
            const std::string folder = fs::path(out).parent_path().string();
            WritePng(Out((folder.empty() ? "" : folder + "/") + "textures/" + texture).string(), w, h,
                     Pixels(canvas, true));
        });
        const Mesh mesh = BuildMesh(f);
        const std::string doc = DaeDocument(
            name, mesh, f.Color("color", texture.empty() ? ParseColor("#c8c8c8") : Rgba{1, 1, 1, 1}),
            f.Color("specular", ParseColor("#333333")), float(f.Num("shininess", 20)), texture);
        std::ofstream(Out(out), std::ios::binary) << doc;
    }

    // The Lua source of the recipe's field key, which must be of type want.
    static std::string SourceOf(const Fields& f, const char* key, int want) {
        // Fetches the field straight from Lua and not through Fields, so a function stored there
        // is not called but fails the type test. The empty string returned in that case is what
        // Table recognises as an error.
        lua_State* L = f.State();
        lua_getfield(L, f.Index(), key);
        if (lua_type(L, -1) != want) {
            lua_pop(L, 1);
            return std::string();
        }
        std::string text;
        try {
            text = LuaSource(L, -1);
        } catch (...) {
            // No guard object watches the stack here, so the value is popped by hand before the
            // exception moves on.
            lua_pop(L, 1);
            throw;
        }
        lua_pop(L, 1);
        return text;
    }

    // "globals": several globals of one script, in name order.
    static std::string GlobalsSource(const Fields& f) {
        lua_State* L = f.State();
        lua_getfield(L, f.Index(), "globals");
        std::vector<std::string> names;
        if (lua_type(L, -1) == LUA_TTABLE)
            for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1)) {
                // The type is tested before lua_tostring, because converting a numeric key in
                // place would confuse the following lua_next.
                if (lua_type(L, -2) != LUA_TSTRING || !IsLuaName(lua_tostring(L, -2))) {
                    // Value, key and the globals table are all still on the stack.
                    lua_pop(L, 3);
                    throw RecipeError(f.Describe() + ": globals are named by Lua names");
                }
                names.push_back(lua_tostring(L, -2));
            }
        // lua_next visits keys in no fixed order, so without sorting the output could differ
        // between runs.
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names) {
            lua_getfield(L, -1, name.c_str());
            try {
                text += name + " = " + LuaSource(L, -1) + "\n";
            } catch (...) {
                // Takes off the value and the globals table, as the iteration key is gone by now.
                lua_pop(L, 2);
                throw;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return text;
    }

    void Table(const Fields& f) {
        const std::string out = f.Str("out", "");
        if (!EndsWith(out, ".lua")) throw RecipeError(f.Describe() + ": a table is written as .lua");
        const bool several = f.Has("globals");
        const std::string text = several ? GlobalsSource(f) : SourceOf(f, "value", LUA_TTABLE);
        // An empty globals table ends here too, since it yields no text.
        if (text.empty())
            throw RecipeError(f.Describe() +
                              (several ? ": globals must be a table of values" : ": value must be a table"));
        std::string doc;
        const std::string comment = f.Str("comment", "");
        size_t start = 0;
        // Each line of the comment gets its own dashes, otherwise a second line would be read as
        // Lua code. "a\nb" becomes two comment lines, and a newline at the very end adds no empty
        // one.
        while (start < comment.size()) {
            size_t end = comment.find('\n', start);
            if (end == std::string::npos) end = comment.size();
            doc += "-- " + comment.substr(start, end - start) + "\n";
            start = end + 1;
        }
        // Without a name the file returns the table; with one it assigns a global. In the
        // "globals" case the names come from the keys and this field is not used.
        const std::string name = f.Str("name", "");
        if (several)
            doc += text;
        else
            doc += (name.empty() ? "return " : name + " = ") + text + "\n";
        std::ofstream(Out(out), std::ios::binary) << doc;
    }

    // A polyline for the engine's path moves: the point count, then x and y
    // of each point, all separated by commas.
    void Path(const Fields& f) {
        const std::string out = f.Str("out", "");
        if (!EndsWith(out, ".path")) throw RecipeError(f.Describe() + ": a path is written as .path");
        const auto points = f.Points("points");
        // Points has already skipped entries that are not tables, so this counts usable points.
        // Two points give the number 2 followed by four coordinates.
        if (points.size() < 2) throw RecipeError(f.Describe() + ": a path has two points at least");
        std::string text = std::to_string(points.size());
        for (const auto& [x, y] : points) text += "," + NumberText(x) + "," + NumberText(y);
        std::ofstream(Out(out), std::ios::binary) << text << "\n";
    }

    std::string mFolder;
    // Borrowed from the caller: it must not be null, since Out writes to it unchecked, and must
    // outlive the Maker.
    std::vector<std::string>* mWritten;
};

// Only what a description needs: no files, no processes, no modules.
void OpenSafeLibraries(lua_State* L) {
    const luaL_Reg libraries[] = {{"", luaopen_base},
                                  {LUA_TABLIBNAME, luaopen_table},
                                  {LUA_STRLIBNAME, luaopen_string},
                                  {LUA_MATHLIBNAME, luaopen_math}};
    // Lua 5.1 expects its library openers to be called through Lua with the library name as
    // argument, not directly from C; the base library takes an empty name.
    for (const luaL_Reg& lib : libraries) {
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }
    // These come with the base library, so they can be removed only after it has been opened. They
    // would let a recipe read other files, compile code at run time, control the garbage collector
    // or swap function environments.
    for (const char* name :
         {"dofile", "loadfile", "load", "loadstring", "collectgarbage", "getfenv", "setfenv"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
}

// Closes the Lua state on each way out of RunRecipe, exceptions included. Error texts are copied
// into std::string before that, as Lua's own strings die with the state.
struct State {
    lua_State* L = luaL_newstate();
    ~State() {
        if (L) lua_close(L);
    }
};

}  // namespace

void RunRecipe(const std::string& recipe, const std::string& outFolder, std::vector<std::string>* written) {
    State state;
    lua_State* L = state.L;
    if (!L) throw RecipeError(recipe + ": no memory for Lua");
    OpenSafeLibraries(L);
    // Has to run before the recipe, which uses the constructors as global functions.
    if (luaL_loadbuffer(L, kPrelude, std::strlen(kPrelude), "=prelude") != 0 || lua_pcall(L, 0, 0, 0) != 0)
        throw RecipeError(std::string("the prelude fails: ") + lua_tostring(L, -1));
    // Exactly one result is asked for, so a recipe that returns nothing leaves nil and is refused
    // by the type test below.
    if (luaL_loadfile(L, recipe.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        throw RecipeError(lua_tostring(L, -1) ? lua_tostring(L, -1) : recipe + ": cannot run");
    if (lua_type(L, -1) != LUA_TTABLE) throw RecipeError(recipe + ": returns no list of assets");
    // The list stays on the stack for the whole run, which keeps the index valid and the tables
    // out of reach of the garbage collector.
    const Fields list(L, lua_gettop(L), 0.0f);
    Maker maker(outFolder, written);
    try {
        // Assets are made in list order, and the first fault ends the run: files of earlier assets
        // remain, later assets are not tried.
        list.ForEach(nullptr, [&](const Fields& asset) { maker.Make(asset); });
    } catch (const RecipeError& e) {
        throw RecipeError(recipe + ": " + e.what());
    }
}

}  // namespace contentkit
