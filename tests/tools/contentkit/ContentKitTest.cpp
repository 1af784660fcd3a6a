// The content kit as the project uses it: the sample recipes made twice
// give the same bytes, and what they make loads through the engine's own
// readers: the background and the area's pictures as textures, the sheet
// as an animation, the chime as a sound, the models as scene files, the
// table as Lua. Recipes with faults are refused and said.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/model3d/TContainerFile.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TModel.h"
#include "core/render/ImageCodecs.h"
#include "core/render/T3dEffect.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TKeyFramedAnimation.h"
#include "core/script/lua/Lua.h"
#include "core/sound/TOggDataSource.h"
#include "tests/core/foundation/support/FakeAssets.h"
#include "core/foundation/TZvList.h"
#include "core/model3d/ModelLibrary.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/tools/contentkit/DecodedPicture.h"

namespace contentkit::test {
namespace {

using namespace VO50;
using VO50::test::AssetLogCapture;
using VO50::test::TextureWorld;
namespace fs = std::filesystem;

// Copies the elements between Begin and End into a vector, in list order, so a test can check the
// count with size() and index an entry directly. The iterators are held through holders, so the
// loop compares what they point at with Equals.
template <class T>
std::vector<T> Items(TZvList<T>& list) {
    std::vector<T> out;
    IteratorHolder<T> it, end;
    list.Begin(it.Out());
    list.End(end.Out());
    for (; !it->Equals(*end); it->Next()) out.push_back(*it->Get());
    return out;
}

// Reads in binary mode so no byte is translated. A file that cannot be opened gives an empty
// string rather than an error, so a missing file shows up only in the caller's comparison.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The status stays -1 unless the shell command ended normally, so it can never be mistaken for an
// exit code, which is 0 or more. The output holds what the kit wrote to both standard output and
// standard error.
struct KitRun {
    int status = -1;
    std::string output;
};

// The kit on the recipes, into folder; its exit code and what it said.
KitRun RunKit(const fs::path& folder, const std::vector<fs::path>& recipes) {
    // The log lies beside the folder, not in it: root/first gives root/first.txt. Inside the
    // folder, Files() would count it among the made files and the byte comparison would cover it
    // too.
    const fs::path said = folder.string() + ".txt";
    // Single quotes keep each path one shell word even if it holds spaces. This relies on no path
    // containing a single quote itself.
    std::string command = std::string("'") + ZV_CONTENTKIT + "' -o '" + folder.string() + "'";
    for (const fs::path& r : recipes) command += " '" + r.string() + "'";
    // The order matters: standard output is sent to the file first, then standard error is pointed
    // at the same place. The other way round, error messages would miss the file and the checks on
    // the output would not find them.
    command += " > '" + said.string() + "' 2>&1";
    KitRun run;
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not the exit code, so the code has to be unpacked. A kit
    // that exits with 1 gives 1 here; a command that could not be started or did not exit normally
    // gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadBytes(said);
    return run;
}

// Every file below folder, by its path relative to it.
std::map<std::string, std::string> Files(const fs::path& folder) {
    // A map sorts by name, so the order in which the directory is walked has no effect on a
    // comparison. The keys use forward slashes and leave out the folder, so the same file made in
    // two folders has the same key.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).generic_string()] = ReadBytes(e.path());
    return out;
}

using Image = Picture;

// Pixels are packed as alpha, red, green, blue from the highest byte down: 0xFFFFF0A8 gives red
// 0xFF, green 0xF0, blue 0xA8 and alpha 0xFF.
int Red(uint32_t p) {
    return int((p >> 16) & 0xFF);
}
int Green(uint32_t p) {
    return int((p >> 8) & 0xFF);
}
int Blue(uint32_t p) {
    return int(p & 0xFF);
}
// The value is unsigned and alpha is its top byte, so the shift fills with zeros and no mask is
// needed.
int Alpha(uint32_t p) {
    return int(p >> 24);
}

// The kit runs on the samples twice for the whole suite, not once per test. The tests share those
// two output folders and only read them; a test that needs recipes of its own writes them under
// root and gives each run a new folder there.
class ContentKitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Lower case only: the engine compares asset names without case.
        root = fs::temp_directory_path() / ("zv_contentkit_" + std::to_string(getpid()));
        // Process ids are reused, so a folder left by an earlier process could have the same name.
        // Old files in it would otherwise be counted as made by this run.
        fs::remove_all(root);
        // The root must exist before RunKit is called, because the shell opens the log file in it
        // before it starts the kit.
        fs::create_directories(root);
        const fs::path samples = fs::path(ZV_SOURCE_DIR) / "tools/contentkit/samples/samples.lua";
        first = RunKit(root / "first", {samples});
        // Only the test that compares the bytes checks how this second run ended; SetUp looks at
        // the first run alone.
        second = RunKit(root / "second", {samples});
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        // The overload with an error code does not throw on a failed removal, so a leftover folder
        // cannot turn a passed suite into a failed one.
        fs::remove_all(root, ignored);
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so when the kit fails each
    // test reports the kit's own output instead of a string of missing files.
    void SetUp() override { ASSERT_EQ(first.status, 0) << first.output; }
    static fs::path Made(const std::string& name) { return root / "first" / name; }
    // The engine's name of a made file.
    static str EngineName(const std::string& name) { return str("::") + Made(name).string().c_str(); }

    static inline fs::path root;
    static inline KitRun first, second;
};

TEST_F(ContentKitTest, TheSameRecipesMakeTheSameBytes) {
    ASSERT_EQ(second.status, 0) << second.output;
    const auto a = Files(root / "first"), b = Files(root / "second");
    std::set<std::string> kinds;
    for (const auto& [name, bytes] : a) {
        auto other = b.find(name);
        // This has to be fatal, since the next line dereferences the iterator.
        ASSERT_NE(other, b.end()) << name;
        // The comparison sits inside EXPECT_TRUE so that a failure prints the name and not the
        // contents of two binary files.
        EXPECT_TRUE(bytes == other->second) << name << " differs between two runs";
        kinds.insert(fs::path(name).extension().string());
    }
    // The loop looks up the first run's files in the second, so a file made only by the second run
    // is caught here.
    EXPECT_EQ(a.size(), b.size());
    // The sets must be equal, so a sample of a new kind fails here as surely as a kind that is no
    // longer made. The list has to change together with the samples.
    EXPECT_EQ(kinds, (std::set<std::string>{".dae", ".jpg", ".lua", ".ogg", ".path", ".png", ".xml"}));
    // Committed small: the whole set stays well under a megabyte.
    size_t total = 0;
    for (const auto& [name, bytes] : a) total += bytes.size();
    EXPECT_LT(total, 400u * 1024u);
}

TEST_F(ContentKitTest, TheBackgroundLoadsAsAPaintedScene) {
    TextureWorld world;
    world.UseNullDevice();
    const std::shared_ptr<TSurfaceTexture> texture =
        TSurfaceTexture::Get(EngineName("images/samples/dusk_lake.jpg"), true);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetState(), TAsset::kLoaded);
    EXPECT_EQ(texture->GetWidth(), 1024u);
    EXPECT_EQ(texture->GetHeight(), 768u);

    const Image image = Decode(Made("images/samples/dusk_lake.jpg"));
    ASSERT_EQ(image.width, 1024u);
    // Night blue at the top, warm light above the range, the sun's glow
    // brighter than the sky as high up far from it, blue water below.
    const uint32_t top = image.At(300, 10), horizon = image.At(250, 385);
    const uint32_t sun = image.At(730, 330), sky = image.At(250, 330);
    EXPECT_GT(Blue(top), Red(top) + 20);
    EXPECT_GT(Red(horizon), Blue(horizon) + 30);
    // Both points lie on row 330, so a gradient that runs from top to bottom cancels out and the
    // difference comes from the place along the row. The margin of 90 is out of a possible 765 for
    // three channels.
    EXPECT_GT(Red(sun) + Green(sun) + Blue(sun), Red(sky) + Green(sky) + Blue(sky) + 90);
    const uint32_t water = image.At(500, 660);
    EXPECT_GT(Blue(water), Red(water));
    // Painted, not flat: many colours, and no 32 x 32 block of one colour.
    std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
    EXPECT_GT(colours.size(), 20000u);
    // The picture divides evenly into 32 by 24 blocks, so no strip at the right or bottom edge
    // goes unchecked.
    for (uint32_t by = 0; by + 32 <= image.height; by += 32)
        for (uint32_t bx = 0; bx + 32 <= image.width; bx += 32) {
            std::set<uint32_t> block;
            for (uint32_t y = by; y < by + 32; ++y)
                for (uint32_t x = bx; x < bx + 32; ++x) block.insert(image.At(x, y));
            EXPECT_GT(block.size(), 1u) << "a flat block at " << bx << "," << by;
        }
}

TEST_F(ContentKitTest, TheSheetLoadsAsAnAnimationThatPulses) {
    TextureWorld world;
    world.UseNullDevice();
    const auto animation = TAnimatedTexture::Get(EngineName("images/samples/crystal_pulse.xml"), true);
    ASSERT_TRUE(animation);
    ASSERT_EQ(animation->GetFrameCount(), 8);
    for (int i = 0; i < 8; ++i) {
        // The rectangle is relative to the point the frame is drawn at. From -48 to 48 and from
        // -88 to 8 is a 96 by 96 frame whose registration point lies 48 across and 88 down.
        const TRect r = animation->GetFrameRect(i);
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({-48, -88, 48, 8}))
            << i;
        // The frames lie side by side in one row: frame 7 starts at 672 and ends at 768, the width
        // of the sheet.
        const TRect source = animation->GetFrameSourceRect(i);
        EXPECT_EQ(std::vector<int>({source.left, source.top}), std::vector<int>({96 * i, 0})) << i;
    }
    const auto& timelines = animation->GetSequence().timelines;
    auto main = timelines.find(str("main"));
    ASSERT_NE(main, timelines.end());
    // Eight frames of 90 ms, then back to the first.
    EXPECT_EQ(main->second->GetKeyFrames().Count(), 9);
    // Eight times 0.09 s is 0.72 s. The ninth key only marks the end, where the first frame
    // returns, and adds no time of its own.
    EXPECT_NEAR(main->second->GetDuration(), 0.72f, 0.001f);

    // The glow swells to its height half way round and fades again.
    const Image sheet = Decode(Made("images/samples/crystal_pulse.png"));
    ASSERT_EQ(sheet.width, 768u);
    // Weighs each pixel's colour by its alpha, so a clear pixel adds nothing whatever colour it
    // carries. A fully white, opaque frame would sum to 1,797,811,200; the comparisons below
    // multiply by 11, which would not fit in 32 bits.
    auto light = [&](int frame) {
        int64_t sum = 0;
        for (uint32_t y = 0; y < 96; ++y)
            for (uint32_t x = 0; x < 96; ++x) {
                const uint32_t p = sheet.At(uint32_t(frame) * 96 + x, y);
                sum += int64_t(Alpha(p)) * (Red(p) + Green(p) + Blue(p));
            }
        return sum;
    };
    EXPECT_GT(light(4), light(0) * 11 / 10);
    EXPECT_GT(light(4), light(7) * 11 / 10);
    // Frames 1 and 7 are one step either side of frame 0, so a swell that rises and falls evenly
    // gives them the same light, here within two percent of frame 0's.
    EXPECT_NEAR(double(light(1)), double(light(7)), double(light(0)) * 0.02);
}

TEST_F(ContentKitTest, ASheetsRegistrationPointMayMoveFromFrameToFrame) {
    TextureWorld world;
    world.UseNullDevice();
    const auto animation = TAnimatedTexture::Get(EngineName("images/samples/sparks.xml"), true);
    ASSERT_TRUE(animation);
    ASSERT_EQ(animation->GetFrameCount(), 4);
    // Drawn at one point, the four frames lie on the four corners of a square.
    const std::vector<std::vector<int>> rects = {
        {-32, -32, -8, -8}, {8, -32, 32, -8}, {8, 8, 32, 32}, {-32, 8, -8, 32}};
    // Each rectangle is 24 by 24 and keeps 8 from the drawing point, clockwise from the upper
    // left. Frame 0 starts at -32, so its registration point is 32 from its left edge, outside the
    // frame itself.
    for (int i = 0; i < 4; ++i) {
        const TRect r = animation->GetFrameRect(i);
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), rects[size_t(i)]) << i;
    }
}

TEST_F(ContentKitTest, TheAreaMaskIsItsPictureAndTheHighlightGlowsAroundIt) {
    TextureWorld world;
    world.UseNullDevice();
    for (const char* name :
         {"images/samples/chest.png", "images/samples/chest_m.png", "images/samples/chest_h.png"}) {
        const auto texture = TSurfaceTexture::Get(EngineName(name), true);
        ASSERT_TRUE(texture) << name;
        EXPECT_EQ(texture->GetWidth(), 176u) << name;
        EXPECT_EQ(texture->GetHeight(), 136u) << name;
    }
    const Image picture = Decode(Made("images/samples/chest.png"));
    const Image mask = Decode(Made("images/samples/chest_m.png"));
    const Image highlight = Decode(Made("images/samples/chest_h.png"));
    int inside = 0;
    for (uint32_t y = 0; y < 136; ++y)
        for (uint32_t x = 0; x < 176; ++x) {
            const uint32_t m = mask.At(x, y);
            // Opaque white or nothing: a hit test at 255 sees the chest.
            ASSERT_TRUE(m == 0xFFFFFFFFu || Alpha(m) == 0) << x << "," << y;
            // The picture's alpha is cut at 128: a pixel of 127 must be absent from the mask and
            // one of 128 must be in it. Soft edges thus become a hard yes or no.
            ASSERT_EQ(Alpha(m) == 255, Alpha(picture.At(x, y)) >= 128) << x << "," << y;
            inside += Alpha(m) == 255;
        }
    // The comparison above would also pass for an empty picture with an empty mask. More than
    // 11968 of the 23936 pixels must be inside.
    EXPECT_GT(inside, 176 * 136 / 2);
    EXPECT_EQ(Alpha(mask.At(88, 80)), 255);  // the lock
    EXPECT_EQ(Alpha(mask.At(88, 128)), 0);   // its shadow is no part of it
    // The glow just outside the lid, none far away; its colour the tint.
    const uint32_t glow = highlight.At(88, 19);
    // This point must lie outside the mask, or the alpha measured next could come from the veil
    // over the chest instead of the glow around it.
    EXPECT_EQ(Alpha(mask.At(88, 19)), 0);
    EXPECT_GT(Alpha(glow), 40);
    EXPECT_EQ(std::vector<int>({Red(glow), Green(glow), Blue(glow)}), std::vector<int>({0xFF, 0xF0, 0xA8}));
    EXPECT_EQ(Alpha(highlight.At(0, 0)), 0);
    EXPECT_GT(Alpha(highlight.At(88, 70)), 50);  // a veil over the chest
}

// An area's "hit" layers take clicks where nothing opaque is painted: the
// glade's lit gap between its trunks is in the mask and under the
// highlight's veil, and still clear in its picture.
TEST_F(ContentKitTest, AnAreasHitLayersTakeClicksWhereItsPictureIsFaint) {
    const Image picture = Decode(Made("images/samples/glade.png"));
    const Image mask = Decode(Made("images/samples/glade_m.png"));
    const Image highlight = Decode(Made("images/samples/glade_h.png"));
    struct Case {
        uint32_t x, y;
        bool painted, hit;
    };
    const Case cases[] = {
        {30, 90, true, true},    // a trunk
        {60, 90, false, true},   // the lit gap
        {60, 30, false, false},  // the sky above it
        {6, 90, false, false},   // beside the trunks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Not painted means an alpha below 128, so faint light in the gap is allowed. The second
        // case is the one that matters: not painted, and yet hit.
        EXPECT_EQ(Alpha(picture.At(c.x, c.y)) >= 128, c.painted);
        EXPECT_EQ(mask.At(c.x, c.y), c.hit ? 0xFFFFFFFFu : 0u);
        if (c.hit) {
            EXPECT_GT(Alpha(highlight.At(c.x, c.y)), 50);
        }
    }
}

TEST_F(ContentKitTest, TheChimeLoadsAsASoundThatRingsOut) {
    AssetLogCapture log;
    TOggDataSource source;
    ASSERT_TRUE(source.Open(EngineName("audio/samples/chime.ogg"), false));
    EXPECT_EQ(source.GetRate(), 44100);
    EXPECT_EQ(source.GetChannels(), 1);
    EXPECT_NEAR(source.GetDuration(), 1.6, 0.01);
    // The length is in bytes and a mono sample takes two, so 1.6 s at 44100 Hz is about 70560
    // samples in 141120 bytes.
    std::vector<int16_t> samples(size_t(source.GetLength() / 2));
    // One call must deliver the whole sound; a short read would leave zeros at the end that the
    // fading check would take for silence.
    ASSERT_EQ(source.Read(reinterpret_cast<uint8_t*>(samples.data()), 0, uint32_t(samples.size() * 2)),
              samples.size() * 2);
    int peak = 0;
    // The sample is widened to int before abs, because -32768 has no positive counterpart in 16
    // bits.
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    // Allows a peak from about 22282 to 30146: clearly loud, yet below full scale, so nothing is
    // clipped.
    EXPECT_NEAR(peak, 0.8 * 32767, 0.12 * 32767);
    auto rms = [&](double from, double to) {
        double sum = 0;
        const size_t a = size_t(from * 44100), b = size_t(to * 44100);
        for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(b - a));
    };
    // Struck, then fading: loud at first, near silence at the end.
    EXPECT_GT(rms(0.0, 0.3), 2000.0);
    // A factor of 20 in amplitude is a fall of about 26 dB between the first and the last 0.3 s.
    EXPECT_GT(rms(0.0, 0.3), 20.0 * rms(1.3, 1.6));
}

TEST_F(ContentKitTest, TheModelsLoadWithTheirMeshesAndSkin) {
    AssetLogCapture log;
    TextureWorld world;
    world.UseNullDevice();
    RegisterModelLoaders();
    {
        const auto file = TContainerFile::Get(EngineName("models/samples/ember_planet.dae"), true);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->GetState(), TAsset::kLoaded);
        const auto model = file->FindModel("ember_planet-scene");
        ASSERT_TRUE(model);
        const auto entries = Items(model->GetMeshes());
        ASSERT_EQ(entries.size(), 1u);
        TMesh& mesh = *entries[0].mesh;
        // Seventeen rings of 33, less the two pole corners on the seam that
        // no triangle uses.
        EXPECT_EQ(mesh.GetVertexCount(), 17 * 33 - 2);
        for (int i = 0; i < mesh.GetVertexCount(); ++i) {
            const TVertex& v = mesh.GetVertices()[i];
            ASSERT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f, 1e-3f) << i;
            // The position has length 1 here, so its dot product with a unit normal is 1 when the
            // two point the same way and -1 when the normal faces inward.
            ASSERT_NEAR(v.nx * v.x + v.ny * v.y + v.nz * v.z, 1.0f, 1e-3f) << i;  // normals point out
        }
        const auto effect = std::dynamic_pointer_cast<T3dEffect>(entries[0].effect);
        ASSERT_TRUE(effect);
        ASSERT_TRUE(effect->GetTexture());
        EXPECT_NE(std::string(effect->GetTexture()->GetName().CStr()).find("textures/ember_planet.png"),
                  std::string::npos);
    }
    {
        const auto file = TContainerFile::Get(EngineName("models/samples/pedestal.dae"), true);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->GetState(), TAsset::kLoaded);
        const auto model = file->FindModel("pedestal-scene");
        ASSERT_TRUE(model);
        const auto entries = Items(model->GetMeshes());
        ASSERT_EQ(entries.size(), 1u);
        TMesh& mesh = *entries[0].mesh;
        // Seven profile segments, each two rings of 25.
        EXPECT_EQ(mesh.GetVertexCount(), 7 * 2 * 25);
        float low = 1e9f, high = -1e9f, widest = 0;
        for (int i = 0; i < mesh.GetVertexCount(); ++i) {
            const TVertex& v = mesh.GetVertices()[i];
            low = std::min(low, v.y);
            high = std::max(high, v.y);
            // Measures the distance from the y axis and leaves out the height, so this is the
            // largest radius of the turned shape.
            widest = std::max(widest, std::sqrt(v.x * v.x + v.z * v.z));
        }
        EXPECT_NEAR(low, 0.0f, 1e-4f);
        EXPECT_NEAR(high, 1.1f, 1e-4f);
        EXPECT_NEAR(widest, 0.6f, 1e-4f);
        const auto effect = std::dynamic_pointer_cast<T3dEffect>(entries[0].effect);
        ASSERT_TRUE(effect);
        EXPECT_NEAR(effect->GetMaterial().diffuse.r, 0x9c / 255.0f, 0.01f);
    }
    // Leaving out the first letter matches both "Error" and "error". The capture was made before
    // the loads, so their messages are among these lines.
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("rror"), std::string::npos) << line;
    // Loaders are registered by extension for the whole process, so both are set back to null
    // before other tests run.
    for (const char* ext : {"p3d", "dae"}) TAssetManager::RegisterLoader(ext, nullptr);
}

// A shape is built about y; "axis" z turns that axis to z, with the
// normals, for a body that spins about z.
TEST_F(ContentKitTest, AModelTurnedToTheZAxisStandsAlongZ) {
    const fs::path recipe = root / "axis.lua";
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // recipe is complete on disk before the kit reads it.
    std::ofstream(recipe)
        << "local p = { { 0, 0 }, { 0.5, 0 }, { 0.5, 2 }, { 0, 2 } }\n"
           "return { model { out = 'along_y.dae', shape = 'lathe', profile = p },\n"
           "         model { out = 'along_z.dae', shape = 'lathe', profile = p, axis = 'z' } }";
    const KitRun run = RunKit(root / "axis", {recipe});
    ASSERT_EQ(run.status, 0) << run.output;
    AssetLogCapture log;
    TextureWorld world;
    world.UseNullDevice();
    RegisterModelLoaders();
    struct Extent {
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        float top[3] = {0, 0, 0};  // the normal at the middle of the top
    };
    // The argument up is the index of the axis the body should stand along: 0 for x, 1 for y, 2
    // for z.
    auto measure = [&](const char* name, int up) {
        Extent e;
        const std::string file = (root / "axis" / (std::string(name) + ".dae")).string();
        const auto container = TContainerFile::Get(str("::") + file.c_str(), true);
        EXPECT_TRUE(container);
        const auto model = container ? container->FindModel(str(name) + "-scene") : nullptr;
        EXPECT_TRUE(model);
        // The lambda returns a value, so a fatal ASSERT, which returns nothing, cannot be used in
        // it. The extents returned here still hold their starting values of 1e9 and -1e9, which
        // fail the checks below without a null dereference.
        if (!model) return e;
        for (auto& entry : Items(model->GetMeshes())) {
            TMesh& mesh = *entry.mesh;
            for (int i = 0; i < mesh.GetVertexCount(); ++i) {
                const TVertex& v = mesh.GetVertices()[i];
                const float p[3] = {v.x, v.y, v.z}, n[3] = {v.nx, v.ny, v.nz};
                for (int a = 0; a < 3; ++a) {
                    e.low[a] = std::min(e.low[a], p[a]);
                    e.high[a] = std::max(e.high[a], p[a]);
                }
                // What remains is the offset from the up axis, as the sum of the other two
                // coordinates' sizes. With y up, (0, 2, 0) gives 0 and the rim point (0.5, 2, 0)
                // gives 0.5, so only the centre of the top passes the next line.
                const float across = std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]) - std::fabs(p[up]);
                if (p[up] > 1.99f && across < 1e-4f) std::copy(n, n + 3, e.top);
            }
        }
        return e;
    };
    const Extent y = measure("along_y", 1), z = measure("along_z", 2);
    EXPECT_NEAR(y.low[1], 0.0f, 1e-4f);
    EXPECT_NEAR(y.high[1], 2.0f, 1e-4f);
    EXPECT_NEAR(y.high[2], 0.5f, 1e-4f);
    // Two units tall along z now, half a unit round in x and y.
    EXPECT_NEAR(z.low[2], 0.0f, 1e-4f);
    EXPECT_NEAR(z.high[2], 2.0f, 1e-4f);
    EXPECT_NEAR(z.high[0], 0.5f, 1e-4f);
    EXPECT_NEAR(z.high[1], 0.5f, 1e-4f);
    // Unturned, the body would run from 0 to 2 along y and never go below 0. Reaching -0.5 shows
    // that y is now a direction across it.
    EXPECT_NEAR(z.low[1], -0.5f, 1e-4f);
    // The normals turned with it: the top faces up its axis.
    EXPECT_NEAR(y.top[1], 1.0f, 1e-4f);
    EXPECT_NEAR(z.top[2], 1.0f, 1e-4f);
    EXPECT_NEAR(z.top[1], 0.0f, 1e-4f);
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("rror"), std::string::npos) << line;
    for (const char* ext : {"p3d", "dae"}) TAssetManager::RegisterLoader(ext, nullptr);
}

TEST_F(ContentKitTest, TheTableReadsBackAsLua) {
    // No standard libraries are opened, so the made scripts must load with the bare language; the
    // queries below use only indexing, # and concatenation.
    lua_State* L = luaL_newstate();
    const std::string text = ReadBytes(Made("scripts/samples/planets.lua"));
    ASSERT_EQ(luaL_dostring(L, text.c_str()), 0) << lua_tostring(L, -1);
    ASSERT_EQ(luaL_dostring(L,
                            "return #gSamplePlanets .. ' ' .. gSamplePlanets[2].name .. ' ' .. "
                            "gSamplePlanets[2].moons .. ' ' .. gSamplePlanets[1].orbit .. ' ' .. "
                            "gSamplePlanets.center.x"),
              0);
    // The # operator counts only the list part, so the named field center does not add to the 2
    // planets.
    EXPECT_STREQ(lua_tostring(L, -1), "2 tide 2 0.05 512");
    // Several globals in one script, in name order.
    const std::string puzzle = ReadBytes(Made("scripts/samples/puzzle.lua"));
    // Checks that the assignment starts a line. After a newline, both searches meet at the same
    // place; at the very start of the text the second finds nothing, and npos + 1 wraps to 0,
    // which is also where the first one found it.
    EXPECT_EQ(puzzle.find("gs_cursorPointer = "), puzzle.find("\ngs_cursorPointer") + 1) << puzzle;
    EXPECT_LT(puzzle.find("gs_cursorPointer"), puzzle.find("samplepuzzle"));
    EXPECT_LT(puzzle.find("samplepuzzle"), puzzle.find("timebetweenflashes"));
    ASSERT_EQ(luaL_dostring(L, puzzle.c_str()), 0) << lua_tostring(L, -1);
    ASSERT_EQ(luaL_dostring(L,
                            "return timebetweenflashes .. ' ' .. gs_cursorPointer .. ' ' .. "
                            "samplepuzzle.stones.stone00.y"),
              0);
    EXPECT_STREQ(lua_tostring(L, -1), "150 cursor_pointer 200");
    lua_close(L);
}

TEST_F(ContentKitTest, ThePathIsItsPointCountAndItsPoints) {
    // The leading 4 counts points, not numbers: eight coordinates follow as x,y pairs. The last
    // point repeats the first and closes the triangle. Whole numbers are written without a decimal
    // point, while 520.5 keeps its fraction.
    EXPECT_EQ(ReadBytes(Made("paths/samples/triangle.path")), "4,512,200,700,520,324,520.5,512,200\n");
}

// The name serves as trace label, recipe file name and output folder, so it must be unique and fit
// for a file name. The field said is a part of the expected message, not all of it.
struct BadRecipe {
    const char* name;
    const char* text;
    const char* said;
};

TEST_F(ContentKitTest, ABadRecipeIsRefusedAndSaid) {
    const BadRecipe cases[] = {
        {"UnknownLayer", "return { picture { out = 'a.png', width = 8, height = 8, lava { } } }",
         "attempt to call"},
        {"UnknownKind", "return { { kind = 'movie', out = 'a.mp4' } }", "unknown kind \"movie\""},
        {"OutsideTheFolder", "return { picture { out = '../a.png', width = 8, height = 8 } }",
         "out \"../a.png\" leaves the output folder"},
        {"AbsoluteOut", "return { picture { out = '/tmp/a.png', width = 8, height = 8 } }",
         "out \"/tmp/a.png\" must be a relative path"},
        {"BadColour", "return { picture { out = 'a.png', width = 8, height = 8, fill { color = '#12' } } }",
         "needs 3, 6 or 8 hex digits"},
        {"HugePicture", "return { picture { out = 'a.png', width = 100000, height = 8 } }",
         "width and height must be 1..4096"},
        {"NoList", "return 5", "returns no list of assets"},
        {"NoFiles",
         "return { picture { out = 'a.png', width = 8, height = 8, fill { color = io.open('x') } } }",
         "attempt to index global 'io'"},
        {"LongSound", "return { sound { out = 'a.ogg', seconds = 1000 } }", "seconds must be 0..120"},
        {"BadShape", "return { model { out = 'a.dae', shape = 'teapot' } }", "unknown shape \"teapot\""},
        {"BadAxis", "return { model { out = 'a.dae', shape = 'box', axis = 'x' } }",
         "axis \"x\" is neither \"y\" nor \"z\""},
        {"OnePointPath", "return { path { out = 'a.path', points = { { 1, 2 } } } }",
         "a path has two points at least"},
        {"GlobalNotAName", "return { luatable { out = 'a.lua', globals = { ['not a name'] = 1 } } }",
         "globals are named by Lua names"},
    };
    for (const BadRecipe& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path recipe = root / (std::string(c.name) + ".lua");
        std::ofstream(recipe) << c.text;
        const KitRun run = RunKit(root / c.name, {recipe});
        // Exactly 1 is a refusal by the kit; a crash would give another value, so it does not pass
        // as one.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        // From the case's own folder, '../a.png' would land at this path, so a file here would
        // mean the kit had written outside its output folder.
        EXPECT_FALSE(fs::exists(root / "a.png"));
    }
}

}  // namespace
}  // namespace contentkit::test
