// CPU skinning of a model of 5,000 vertices bound to a chain of 30 joints,
// animated: per frame the skeleton is posed from an animation, its world
// matrices worked out and every vertex skinned (two influences each). The
// reference, timed in the same run, moves the same vertices by one matrix
// each (position and normal), the least a CPU skinning pass can do.
// Reported: ms per frame and the ratio to the reference.
//
// BM_SkinnedModels: N tubes bent by such a chain (1,536 vertices each), each
// posed at a time of its own, skinned and drawn per frame through the
// renderer in the plain lit look or the toon look, with or without ink
// outlines, alternating frame by frame with a reference that draws the same
// on GL itself (bench/host/GlModelReference). Every frame is presented and
// waited for. Counters: ms per frame of each side and their ratio, the CPU
// (wall time until the last draw is submitted) per model of each side, and
// the largest channel difference of one frame against the reference's.
//
// Run: SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 bench_model3d --benchmark_filter=SkinnedModels
// (ZV_MODELBENCH_DUMP=<prefix> writes the compared frames to <prefix>_ref.ppm and _engine.ppm).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/host/GlModelReference.h"
#include "core/foundation/TZvLinkList.h"
#include "core/host/gpu/gl/GlDevice.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkeleton.h"
#include "core/model3d/TSkinMesh.h"
#include "core/render/T3dEffect.h"
#include "core/render/TDxTextureData.h"
#include "core/render/TRenderer.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TSurfaceTexture.h"

using namespace VO50;

namespace {

constexpr int kVertices = 5000;
constexpr int kJoints = 30;
// Frames in one benchmark iteration. Both sides are timed over the whole block and divided by
// this, so the clock is read three times an iteration and not once a frame.
constexpr int kFrames = 200;

// Time grows without limit and is folded only on reading, to the 2 seconds that Build gives the
// animation: after 130 updates time is about 2.167 and GetTime returns about 0.167.
class Playing : public T3dAnimationInstance {
public:
    explicit Playing(std::shared_ptr<TAnimation> a) : animation(std::move(a)) {}
    void Update() override { time += 1.0f / 60.0f; }
    float GetTime() const override { return std::fmod(time, 2.0f); }
    std::shared_ptr<TAnimation> GetAnimation() const override { return animation; }
    float GetWeight() const override { return 1.0f; }
    std::shared_ptr<TAnimation> animation;
    float time = 0.0f;
};

str Name(const char* prefix, int i) {
    return str::Format("%s%d", prefix, i);
}

struct Scene {
    std::shared_ptr<TSkeleton> skeleton;
    std::shared_ptr<TSkinMesh> skin;
    TZvLinkList<std::shared_ptr<T3dAnimationInstance>> instances;
};

// Builds a straight chain of joints up the y axis from 0, and a flat ribbon of vertices beside it
// bound to the chain. Joints, inverse bind matrices, names and channels are pushed in the same
// loop, so entry j of each list belongs to joint j.
void Build(Scene& scene) {
    const float spacing = 1.0f / kJoints;
    std::vector<TBone> bones;
    std::vector<TMat4> inverseBind;
    std::vector<str> names;
    std::vector<TSkeletalAnimation::TChannel> channels;
    for (int j = 0; j < kJoints; ++j) {
        TMat4 rest;
        // A joint's rest matrix holds only its step from the parent, while its inverse bind matrix
        // undoes the whole way from the root. Joint 3 rests 1/30 above joint 2, stands at 0.1 in
        // all, and has an inverse move of -0.1. Only the move is written; the other cells are what
        // TMat4's constructor leaves.
        rest.m[1][3] = j == 0 ? 0.0f : spacing;
        bones.emplace_back(Name("j", j), Name("n", j), j - 1, rest);
        TMat4 inverse;
        inverse.m[1][3] = -spacing * float(j);
        inverseBind.push_back(inverse);
        names.push_back(Name("j", j));
        TSkeletalAnimation::TChannel c;
        // The channel carries the bone's second name and the skin's name list the first, so both
        // must follow any renaming of the bones.
        c.bone = Name("n", j);
        for (int k = 0; k < 8; ++k) {
            // A turn about z of at most 0.05 radians, stored as a quaternion and so by half its
            // angle. The translation keys repeat the rest step, so the animation bends the chain
            // without stretching it.
            const float a = 0.05f * std::sin(float(k) * 0.8f + float(j) * 0.3f);
            c.rotations.push_back(TVec4(0, 0, std::sin(a / 2), std::cos(a / 2)));
            c.translations.push_back(TVec3(0, j == 0 ? 0.0f : spacing, 0));
            c.scales.push_back(TVec3(1, 1, 1));
        }
        channels.push_back(c);
    }
    scene.skeleton = std::make_shared<TSkeleton>("bench", std::move(bones));

    std::unique_ptr<TVertex[]> vertices(new TVertex[kVertices]);
    std::vector<TSkinVertex> skin(kVertices);
    std::vector<uint16_t> indices;
    for (int i = 0; i < kVertices; ++i) {
        // Two vertices share a height: i / 2 is the row and i % 2 the side. Vertices 10 and 11
        // both lie at 5 / 2500 = 0.002, at x -0.05 and 0.05.
        const float y = float(i / 2) / float(kVertices / 2);
        vertices[i] = TVertex{i % 2 ? 0.05f : -0.05f, y, 0.5f, 0, 0, -1, float(i % 2), y};
        const float along = y / spacing;
        // Capped so that below + 1 is still a joint. At y = 0.98, along is 29.4: below becomes 28
        // and f is cut from 1.4 to 1, which hands the tip to the last joint. The added 1e-3 keeps
        // the first weight above zero even there.
        const int below = std::min(int(along), kJoints - 2);
        const float f = std::min(along - float(below), 1.0f);
        skin[size_t(i)].joints[0] = uint16_t(below);
        skin[size_t(i)].joints[1] = uint16_t(below + 1);
        skin[size_t(i)].weights[0] = 1.0f - f + 1e-3f;
        skin[size_t(i)].weights[1] = f;
    }
    // Joins a row to the next with two triangles. The last i is 4996, so the highest index is
    // 4999, the last vertex.
    for (int i = 0; i + 3 < kVertices; i += 2)
        for (int k : {0, 1, 3, 0, 3, 2}) indices.push_back(uint16_t(i + k));
    auto base = std::make_shared<TMeshImpl>("base", std::move(vertices), kVertices, std::move(indices),
                                            kPrimTriangleList);
    scene.skin = std::make_shared<TSkinMesh>("skin", base, std::move(skin), inverseBind, std::move(names));
    scene.instances.PushBack(
        std::make_shared<Playing>(std::make_shared<TSkeletalAnimation>("sway", std::move(channels), 2.0f)));
}

// One matrix per vertex: the reference.
void Reference(const TVertex* in, TVertex* out, const TMat4& m) {
    for (int i = 0; i < kVertices; ++i) {
        const TVertex& v = in[i];
        TVertex& o = out[i];
        o.x = m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z + m.m[0][3];
        o.y = m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z + m.m[1][3];
        o.z = m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z + m.m[2][3];
        // The normal takes the 3 x 3 part alone, since a move must not turn a direction. Using the
        // matrix itself is right for rotations and moves; uneven scaling would need the inverse
        // transpose.
        TVec3 n(m.m[0][0] * v.nx + m.m[0][1] * v.ny + m.m[0][2] * v.nz,
                m.m[1][0] * v.nx + m.m[1][1] * v.ny + m.m[1][2] * v.nz,
                m.m[2][0] * v.nx + m.m[2][1] * v.ny + m.m[2][2] * v.nz);
        n.Normalize();
        o.nx = n.x;
        o.ny = n.y;
        o.nz = n.z;
    }
}

// Runs a block of skinned frames and then a block of reference frames in the same iteration, so
// both meet much the same machine conditions. The benchmark's own time covers the two together;
// the counters tell them apart.
void BM_SkinningPerFrame(benchmark::State& state) {
    Scene scene;
    Build(scene);
    // The reference writes to a buffer of its own, because its input is the mesh's base vertices,
    // which must stay unchanged for the next frame.
    std::vector<TVertex> out(kVertices);
    const TVertex* base = scene.skin->GetBaseMesh()->GetVertices();
    double skinMs = 0.0, referenceMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            // The order matters: the world matrices are worked out from the pose just applied, and
            // skinning reads those matrices. Swapped, a frame would be skinned with the matrices
            // of the one before.
            scene.skeleton->ApplyAnimations(scene.instances);
            scene.skeleton->UpdateWorldMatrices();
            scene.skin->Skin(*scene.skeleton);
            benchmark::DoNotOptimize(scene.skin->GetVertices());
        }
        const auto middle = std::chrono::steady_clock::now();
        TMat4 m;
        for (int f = 0; f < kFrames; ++f) {
            // A different move on each frame, from 0 to 0.199, so the compiler cannot treat the
            // passes as one repeated result.
            m.m[0][3] = float(f) * 1e-3f;
            Reference(base, out.data(), m);
            benchmark::DoNotOptimize(out.data());
        }
        const auto end = std::chrono::steady_clock::now();
        skinMs += std::chrono::duration<double, std::milli>(middle - start).count() / kFrames;
        referenceMs += std::chrono::duration<double, std::milli>(end - middle).count() / kFrames;
    }
    const double n = double(state.iterations());
    state.counters["skin_ms_per_frame"] = skinMs / n;
    state.counters["reference_ms"] = referenceMs / n;
    // Both sums cover the same iterations, so their count cancels out and no division by n is
    // needed.
    state.counters["ratio_to_reference"] = skinMs / referenceMs;
}
BENCHMARK(BM_SkinningPerFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

namespace {

// ------------------------------------------------------------ models drawn

constexpr uint32_t kWidth = 1024, kHeight = 768;
// 128 rings of 12 make 1,536 vertices and 127 * 12 * 6 = 9,144 indices. The vertex count must stay
// within 65,536 for the 16-bit indices.
constexpr int kRings = 128, kSegments = 12;
constexpr float kRadius = 0.08f;
constexpr int kKeys = 8;
constexpr float kLength = 2.0f;

// An animation instance whose time the benchmark sets.
class Posed : public T3dAnimationInstance {
public:
    explicit Posed(std::shared_ptr<TAnimation> a) : animation(std::move(a)) {}
    // Left empty so that nothing but EngineModels::Frame moves the time; both sides can then be
    // posed at exactly the same moment.
    void Update() override {}
    float GetTime() const override { return time; }
    std::shared_ptr<TAnimation> GetAnimation() const override { return animation; }
    float GetWeight() const override { return 1.0f; }
    std::shared_ptr<TAnimation> animation;
    float time = 0.0f;
};

// The bend of a joint at a key, in radians and at most 0.12. The 0.3 step per joint shifts the
// phase, so a wave runs along the chain: joint 0 at key 0 is straight, while joint 5 at key 0
// turns by 0.12 * sin(1.5), about 0.1197.
float KeyAngle(int joint, int key) {
    return 0.12f * std::sin(float(key) * 0.8f + float(joint) * 0.3f);
}

// What both sides draw: the tube, its binding, the chain's keys, textures
// and the scene.
struct ModelData {
    std::vector<bench::ModelVertex> vertices;
    std::vector<bench::ModelSkin> skin;
    std::vector<uint16_t> indices;
    bench::ModelChain chain;
    std::vector<uint32_t> surface, ramp;
    bench::ModelScene scene{};

    // Fills the one set of data that EngineModels::Init and the GL reference both take, so a
    // difference between their pictures comes from the drawing and not from the input.
    ModelData() {
        const float spacing = 1.0f / kJoints;
        for (int r = 0; r < kRings; ++r) {
            // Divided by kRings - 1 so that the last ring lies at exactly 1. Ring 64 is at about
            // 0.504, which is 15.118 joints along: joints 15 and 16 with weights of about 0.883
            // and 0.118.
            const float y = float(r) / float(kRings - 1);
            const float along = y / spacing;
            const int below = std::min(int(along), kJoints - 2);
            const float f = std::min(along - float(below), 1.0f);
            for (int k = 0; k < kSegments; ++k) {
                const float a = 6.2831853f * float(k) / kSegments;
                const float c = std::cos(a), n = std::sin(a);
                // The normal is the ring's own unit direction without the radius, so it needs no
                // normalizing; its y is 0 because the tube's wall is upright at rest.
                vertices.push_back({kRadius * c, y, kRadius * n, c, 0.0f, n, float(k) / kSegments, y});
                skin.push_back({{uint16_t(below), uint16_t(below + 1)}, {1.0f - f + 1e-3f, f}});
            }
        }
        for (int r = 0; r + 1 < kRings; ++r)
            for (int k = 0; k < kSegments; ++k) {
                // The remainder closes the ring by going back to its first vertex: for r = 0 and k
                // = 11, a is 11 and b is 0, not 12, which would be on the next ring.
                const int a = r * kSegments + k, b = r * kSegments + (k + 1) % kSegments;
                for (int i : {a, a + kSegments, b, b, a + kSegments, b + kSegments})
                    indices.push_back(uint16_t(i));
            }
        chain.joints = kJoints;
        chain.spacing = spacing;
        chain.keyCount = kKeys;
        chain.length = kLength;
        for (int j = 0; j < kJoints; ++j)
            for (int k = 0; k < kKeys; ++k) {
                // Stored joint by joint, all keys of one before the next, so joint j's key k is at
                // j * kKeys + k: joint 2, key 3 is entry 19. Init reads them back by this same
                // rule.
                chain.halfAngleSin.push_back(std::sin(KeyAngle(j, k) / 2));
                chain.halfAngleCos.push_back(std::cos(KeyAngle(j, k) / 2));
            }
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                surface.push_back(((x / 8 + y / 8) % 2) ? 0xFFE0C090u : 0xFF9060A0u);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                // Three flat grey bands across x, the same in all 16 rows: texels 0 to 5, 6 to 11
                // and 12 to 15. They give the toon look its steps of light.
                const uint32_t level = x < 6 ? 0x50 : x < 12 ? 0xA0 : 0xFF;
                ramp.push_back(0xFF000000u | level << 16 | level << 8 | level);
            }
        // The camera at the origin looking along +z; 60 degrees high.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(scene.view, identity, sizeof identity);
        // 0.5236 radians is half of the 60 degrees, so yScale is about 1.732, and xScale about
        // 1.299 for the 4:3 picture. Change the 768 and 1024 here along with kWidth and kHeight.
        const float zn = 0.1f, zf = 100.0f, yScale = 1.0f / std::tan(0.5236f),
                    xScale = yScale * 768.0f / 1024.0f;
        // Row vectors: the 1 at the end of the third row puts view z into w, and the fourth row
        // holds the depth offset. After the division z = 0.1 becomes depth 0 and z = 100 becomes
        // 1.
        const float projection[16] = {
            xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0};
        std::memcpy(scene.projection, projection, sizeof projection);
        // The length of (0.4, -0.6, 0.7), about 1.005; dividing by it gives a unit direction,
        // pointing right, down and away from the camera.
        const float l = std::sqrt(0.4f * 0.4f + 0.6f * 0.6f + 0.7f * 0.7f);
        const float direction[3] = {0.4f / l, -0.6f / l, 0.7f / l};
        std::memcpy(scene.lightDirection, direction, sizeof direction);
        const float diffuse[4] = {1, 1, 1, 1}, ambient[4] = {0.3f, 0.3f, 0.3f, 1};
        std::memcpy(scene.lightDiffuse, diffuse, sizeof diffuse);
        std::memcpy(scene.lightAmbient, ambient, sizeof ambient);
        const float md[4] = {0.9f, 0.8f, 0.7f, 1}, ma[4] = {0.5f, 0.5f, 0.5f, 1},
                    ink[4] = {0.05f, 0.02f, 0.1f, 1};
        std::memcpy(scene.materialDiffuse, md, sizeof md);
        std::memcpy(scene.materialAmbient, ma, sizeof ma);
        std::memcpy(scene.inkColor, ink, sizeof ink);
        scene.inkWidth = 3.0f;
    }

    // Model i of n on a grid in front of the camera: a scale and a move.
    static std::vector<float> World(int i, int n) {
        // The smallest square grid that holds n. For n = 16 there are 4 columns, a cell of 0.75
        // and a scale of 0.675; model 5 is in column 1, row 1, so x is -0.375 and y is 0.05 before
        // the 0.75 factor.
        const int cols = int(std::ceil(std::sqrt(double(n))));
        const float cell = 3.0f / float(cols), scale = cell * 0.9f;
        const float x = -1.5f + cell * (float(i % cols) + 0.5f),
                    y = 1.5f - cell * float(i / cols + 1) + 0.05f;
        // The move is in the last four values, the fourth row, as row vectors need. The skeleton's
        // matrices keep theirs in the fourth column instead, so the two kinds cannot be mixed
        // without transposing.
        return {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, x, y * 0.75f, 3.2f, 1};
    }
};

TColor Color(const float* c) {
    return TColor(c[0], c[1], c[2], c[3]);
}

// Makes a square texture from edge * edge packed texels, or returns null when it cannot be created
// or locked, which Init reports as an error.
std::shared_ptr<TSurfaceTexture> Texture(const std::vector<uint32_t>& texels, unsigned edge) {
    auto t = TSurfaceTexture::CreateBlank(edge, edge, true, 0, true, true);
    uint32_t* p = nullptr;
    int pitch = 0;
    if (!t || !t->Lock(&p, &pitch, 2)) return nullptr;
    // Copied row by row because a texture row may be longer than the picture's. The pitch is added
    // to a uint32_t pointer, so it counts texels and not bytes, while memcpy's size is in bytes.
    for (unsigned y = 0; y < edge; ++y) std::memcpy(p + size_t(y) * pitch, &texels[y * edge], edge * 4);
    t->Unlock();
    return t;
}

// The engine side: a renderer on the GL device, the shared skin mesh, and
// per model a skeleton of its own with its animation instance.
struct EngineModels {
    std::unique_ptr<gpu::GpuDevice> device;
    // Not owned by a smart pointer: it is the shared instance, which the destructor ends by
    // DestroyInstance. Null until the device has been created.
    TRenderer* renderer = nullptr;
    std::shared_ptr<TSurfaceTexture> surface, ramp;
    std::shared_ptr<TSkinMesh> skin;
    std::shared_ptr<TSkeletalAnimation> animation;
    // Entry i of skeletons, instances, posed and worlds belongs to model i; Init pushes to all
    // four in one pass and Frame reads them by the same index.
    std::vector<std::shared_ptr<TSkeleton>> skeletons;
    std::vector<std::unique_ptr<TZvLinkList<std::shared_ptr<T3dAnimationInstance>>>> instances;
    std::vector<std::shared_ptr<Posed>> posed;
    std::vector<TMat4> worlds;
    std::shared_ptr<TEffect> plain, toon, plainInk, toonInk;

    // Sets up the device first, then the renderer on it, then the textures, the shared model and
    // the effects. On failure it returns false with the reason in error, and the destructor clears
    // up whatever was already made.
    bool Init(const ModelData& d, int n, std::string& error) {
        gpu::GlDeviceOptions o;
        o.width = kWidth;
        o.height = kHeight;
        if (gpu::GlDevice::Create(o, device, &error) != gpu::Result::Ok) return false;
        renderer = TRenderer::Instance();
        // The renderer gets a bare pointer while this struct keeps ownership, so it must be told
        // to let go before the device is destroyed.
        renderer->GetImpl()->SetDevice(device.get());
        renderer->SetOption("width", std::to_string(kWidth).c_str());
        renderer->SetOption("height", std::to_string(kHeight).c_str());
        renderer->SetOption("initcache", "1");
        renderer->SetOption("fps", "0");
        renderer->SetViewport(TRect(0, 0, int(kWidth), int(kHeight)));
        TDxTextureData::ChooseFormats(*device);
        surface = Texture(d.surface, 64);
        ramp = Texture(d.ramp, 16);
        if (!surface || !ramp) {
            error = "no textures";
            return false;
        }

        std::vector<TBone> bones;
        std::vector<TMat4> inverseBind;
        std::vector<str> names;
        std::vector<TSkeletalAnimation::TChannel> channels;
        for (int j = 0; j < kJoints; ++j) {
            TMat4 rest;
            rest.m[1][3] = j == 0 ? 0.0f : d.chain.spacing;
            bones.emplace_back(Name("j", j), Name("n", j), j - 1, rest);
            TMat4 inverse;
            inverse.m[1][3] = -d.chain.spacing * float(j);
            inverseBind.push_back(inverse);
            names.push_back(Name("j", j));
            TSkeletalAnimation::TChannel c;
            c.bone = Name("n", j);
            for (int k = 0; k < kKeys; ++k) {
                const size_t at = size_t(j * kKeys + k);
                c.rotations.push_back(TVec4(0, 0, d.chain.halfAngleSin[at], d.chain.halfAngleCos[at]));
                c.translations.push_back(TVec3(0, j == 0 ? 0.0f : d.chain.spacing, 0));
                c.scales.push_back(TVec3(1, 1, 1));
            }
            channels.push_back(c);
        }
        // A pattern that is copied for each model below, so that the models can hold different
        // poses at the same time. The skin mesh and the animation keys are shared.
        const TSkeleton skeleton("tube", std::move(bones));
        std::unique_ptr<TVertex[]> vertices(new TVertex[d.vertices.size()]);
        for (size_t i = 0; i < d.vertices.size(); ++i) {
            const bench::ModelVertex& v = d.vertices[i];
            vertices[i] = TVertex{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
        }
        std::vector<TSkinVertex> binding(d.skin.size());
        for (size_t i = 0; i < d.skin.size(); ++i)
            for (int k = 0; k < 2; ++k) {
                binding[i].joints[k] = d.skin[i].joints[k];
                binding[i].weights[k] = d.skin[i].weights[k];
            }
        // The data is const and the reference still needs its indices, so a copy is made for the
        // mesh to take over.
        std::vector<uint16_t> indices = d.indices;
        auto base = std::make_shared<TMeshImpl>("tube", std::move(vertices), int(d.vertices.size()),
                                                std::move(indices), kPrimTriangleList);
        skin =
            std::make_shared<TSkinMesh>("tubeskin", base, std::move(binding), inverseBind, std::move(names));
        animation = std::make_shared<TSkeletalAnimation>("bend", std::move(channels), kLength);
        for (int i = 0; i < n; ++i) {
            instances.push_back(std::make_unique<TZvLinkList<std::shared_ptr<T3dAnimationInstance>>>());
            skeletons.push_back(std::make_shared<TSkeleton>(skeleton));
            posed.push_back(std::make_shared<Posed>(animation));
            instances.back()->PushBack(posed.back());
            const std::vector<float> w = ModelData::World(i, n);
            TMat4 m;
            // Copies the 16 values in order, so values 12 to 14, the model's place, land in
            // m[3][0] to m[3][2].
            std::memcpy(m.m, w.data(), sizeof m.m);
            worlds.push_back(m);
        }

        LightDesc light;
        light.type = LightDesc::kDirectional;
        light.direction =
            TVec3(d.scene.lightDirection[0], d.scene.lightDirection[1], d.scene.lightDirection[2]);
        light.diffuse = Color(d.scene.lightDiffuse);
        light.ambient = Color(d.scene.lightAmbient);
        MaterialDesc material;
        material.diffuse = Color(d.scene.materialDiffuse);
        material.ambient = Color(d.scene.materialAmbient);
        // Returns a new effect on each call. The inked looks need their own, because SetNext
        // changes the effect it is called on: hanging the ink on the shared plain one would give
        // the plain look outlines too.
        auto makePlain = [&] {
            auto e = CreateT3dEffect();
            e->SetTexture(surface);
            e->SetMaterial(material);
            e->SetLight(0, &light);
            return e;
        };
        auto makeToon = [&] {
            auto e = CreateToonShadingEffect();
            e->SetTexture(surface);
            e->SetRampTexture(ramp);
            e->SetMaterial(material);
            e->SetLight(0, &light);
            return e;
        };
        auto makeInk = [&] {
            auto e = CreateInkingEffect();
            e->SetInkColor(Color(d.scene.inkColor));
            e->SetInkWidth(d.scene.inkWidth);
            return e;
        };
        plain = makePlain();
        toon = makeToon();
        plainInk = makePlain();
        plainInk->SetNext(makeInk());
        toonInk = makeToon();
        toonInk->SetNext(makeInk());
        return true;
    }
    // The effects are dropped before the textures they use, and both before the device. The
    // renderer is then parted from the device, the device destroyed and the renderer's instance
    // ended last. When no device could be created the renderer is null and that last part is
    // skipped.
    ~EngineModels() {
        plain.reset();
        toon.reset();
        plainInk.reset();
        toonInk.reset();
        surface.reset();
        ramp.reset();
        if (renderer) {
            renderer->GetImpl()->SetDevice(nullptr);
            device.reset();
            TRenderer::DestroyInstance();
        }
    }

    // Poses and draws all models for one moment but does not present, so the caller can time the
    // submission apart from the wait and read the back buffer before the swap.
    void Frame(const ModelData& d, float time, const std::shared_ptr<TEffect>& effect) {
        renderer->BeginDraw();
        device->Clear(gpu::ClearFlag::Target | gpu::ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
        renderer->Begin3d();
        TMat4 view, projection;
        std::memcpy(view.m, d.scene.view, sizeof view.m);
        std::memcpy(projection.m, d.scene.projection, sizeof projection.m);
        renderer->SetViewMatrix(view);
        renderer->SetProjectionMatrix(projection);
        for (size_t i = 0; i < skeletons.size(); ++i) {
            // Models run 0.1 seconds apart, so no two neighbours share a pose, and the sum is
            // folded into the animation's length: time 1.95 for model 3 gives 2.25, which becomes
            // 0.25.
            posed[i]->time = std::fmod(time + 0.1f * float(i), kLength);
            // A model is posed, given its matrix and effect and drawn before the next one is
            // touched, as they all go through the same skin mesh and the same renderer state.
            skeletons[i]->ApplyAnimations(*instances[i]);
            skeletons[i]->UpdateWorldMatrices();
            renderer->SetWorldMatrix(worlds[i]);
            renderer->SetEffect(effect);
            skeletons[i]->DrawMesh(skin, str());
        }
        renderer->End3d();
        renderer->EndDraw();
    }
};

int MaxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Pictures of different sizes count as the worst possible difference. Otherwise the shifts 0,
    // 8 and 16 compare blue, green and red and leave alpha out: 0xFF102030 against 0xFF142030
    // gives 4.
    if (a.size() != b.size()) return 255;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            worst = std::max(worst, std::abs(int((a[i] >> s) & 0xFF) - int((b[i] >> s) & 0xFF)));
    return worst;
}

// Pixels that differ by more than 8 in a channel.
int CountDifferent(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((a[i] >> s) & 0xFF) - int((b[i] >> s) & 0xFF)) > 8) {
                // Leaving the channel loop here counts a pixel once, however many of its channels
                // are off. A difference of exactly 8 is not counted.
                ++n;
                break;
            }
    return n;
}

using Clock = std::chrono::steady_clock;

// Arguments: models, look (0 plain, 1 toon), ink (0, 1).
void BM_SkinnedModels(benchmark::State& state) {
    // First draws one frame on each side to compare the pictures, then times the two sides in turn
    // on each pass. The comparison is finished before the loop, so reading pixels back costs the
    // timings nothing.
    const int n = int(state.range(0));
    const bool toon = state.range(1) != 0, ink = state.range(2) != 0;
    const ModelData data;
    EngineModels engine;
    std::string error;
    if (!engine.Init(data, n, error)) {
        state.SkipWithError(("no GL device: " + error).c_str());
        return;
    }
    // Refers to one of the engine's four effects without copying it, so it is valid only while
    // engine lives.
    const std::shared_ptr<TEffect>& effect =
        toon ? (ink ? engine.toonInk : engine.toon) : (ink ? engine.plainInk : engine.plain);
    std::vector<std::vector<float>> worldValues;
    std::vector<const float*> worlds;
    for (int i = 0; i < n; ++i) worldValues.push_back(ModelData::World(i, n));
    // The pointers are taken once worldValues is complete; it must then stay unchanged and alive
    // for as long as the reference draws.
    for (const auto& w : worldValues) worlds.push_back(w.data());
    bench::GlModelReference ref;
    if (!ref.Create(kWidth, kHeight, data.vertices, data.skin, data.indices, data.chain, data.surface, 64,
                    data.ramp, 16, error)) {
        state.SkipWithError(("no reference: " + error).c_str());
        return;
    }

    // One frame of each, compared.
    std::vector<uint32_t> refPx, enginePx;
    uint32_t w = 0, h = 0;
    // No MakeCurrent stands before this draw, so it counts on Create having left the reference's
    // context current. The pixels are read before the swap, since the back buffer's content is
    // undefined after it.
    ref.DrawFrame(data.scene, worlds, 0.3f, toon, ink);
    bench::FinishModelGl();
    ref.ReadPixels(refPx);
    ref.PresentAndFinish();
    ref.MakeEngineCurrent();
    engine.Frame(data, 0.3f, effect);
    engine.device->ReadBackBuffer(enginePx, w, h);
    engine.device->Present();
    bench::FinishModelGl();

    if (const char* dump = std::getenv("ZV_MODELBENCH_DUMP")) {
        auto write = [&](const std::string& name, const std::vector<uint32_t>& px) {
            if (FILE* f = std::fopen(name.c_str(), "wb")) {
                std::fprintf(f, "P6 %u %u 255\n", kWidth, kHeight);
                for (uint32_t p : px) {
                    // Takes red, green and blue from 0xAARRGGBB in the order that PPM wants,
                    // dropping alpha. A file that cannot be opened is passed over without stopping
                    // the benchmark.
                    const unsigned char c[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
                    std::fwrite(c, 1, 3, f);
                }
                std::fclose(f);
            }
        };
        write(std::string(dump) + "_ref.ppm", refPx);
        write(std::string(dump) + "_engine.ppm", enginePx);
    }
    // Sums in seconds, with index 0 for the engine and 1 for the reference: build up to the end of
    // submission, frame up to the end of the wait.
    double build[2] = {}, frame[2] = {};
    long frames = 0;
    float time = 0.0f;
    for (auto _ : state) {
        time = std::fmod(time + 1.0f / 60.0f, kLength);
        for (int side = 0; side < 2; ++side) {
            // The context is switched before the clock starts, so the cost of switching is charged
            // to neither side.
            if (side == 0)
                ref.MakeEngineCurrent();
            else
                ref.MakeCurrent();
            const Clock::time_point t0 = Clock::now();
            if (side == 0)
                engine.Frame(data, time, effect);
            else
                ref.DrawFrame(data.scene, worlds, time, toon, ink);
            const Clock::time_point t1 = Clock::now();
            if (side == 0)
                engine.device->Present();
            else
                ref.PresentAndFinish();
            // Waits on both sides, so a frame's time includes its drawing, and no work left by one
            // side runs on into the other's measurement.
            bench::FinishModelGl();
            const Clock::time_point t2 = Clock::now();
            build[side] += std::chrono::duration<double>(t1 - t0).count();
            frame[side] += std::chrono::duration<double>(t2 - t0).count();
        }
        ++frames;
    }
    // The loop ends with the reference's context current, so the engine's is brought back before
    // the rest of the function and the teardown.
    ref.MakeEngineCurrent();
    // Turns a sum of seconds into milliseconds per frame, or 0 when no frame ran: 0.6 seconds over
    // 120 frames gives 5.
    const double f = frames ? 1000.0 / double(frames) : 0.0;
    state.counters["engine_ms"] = frame[0] * f;
    state.counters["ref_ms"] = frame[1] * f;
    state.counters["ratio"] = frame[0] / frame[1];
    // The further 1000 makes microseconds, shared out over the models: 0.24 seconds of submission
    // over 120 frames of 16 models is 125 per model.
    state.counters["engine_cpu_us_per_model"] = build[0] * f * 1000.0 / n;
    state.counters["ref_cpu_us_per_model"] = build[1] * f * 1000.0 / n;
    // Both figures come from the single pair of frames drawn at 0.3 seconds before the loop, not
    // from the timed ones.
    state.counters["diff"] = MaxDifference(enginePx, refPx);
    state.counters["px_off"] = CountDifferent(enginePx, refPx);
}
// The arguments are read by position as range(0) to range(2), so their order must match. The time
// printed by the library covers both sides together; the counters hold the comparison.
BENCHMARK(BM_SkinnedModels)
    ->ArgNames({"models", "toon", "ink"})
    ->Args({4, 0, 0})
    ->Args({4, 1, 1})
    ->Args({16, 0, 0})
    ->Args({16, 0, 1})
    ->Args({16, 1, 0})
    ->Args({16, 1, 1})
    ->Args({64, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
