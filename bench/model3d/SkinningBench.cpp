// CPU skinning of a model of 5,000 vertices bound to a chain of 30 joints,
// animated: per frame the skeleton is posed from an animation, its world
// matrices worked out and every vertex skinned (two influences each). The
// reference, timed in the same run, moves the same vertices by one matrix
// each (position and normal), the least a CPU skinning pass can do.
// Reported: ms per frame and the ratio to the reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "core/foundation/TZvLinkList.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkeleton.h"
#include "core/model3d/TSkinMesh.h"

using namespace VO50;

namespace {

constexpr int kVertices = 5000;
constexpr int kJoints = 30;
constexpr int kFrames = 200;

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

void Build(Scene& scene) {
    const float spacing = 1.0f / kJoints;
    std::vector<TBone> bones;
    std::vector<TMat4> inverseBind;
    std::vector<str> names;
    std::vector<TSkeletalAnimation::TChannel> channels;
    for (int j = 0; j < kJoints; ++j) {
        TMat4 rest;
        rest.m[1][3] = j == 0 ? 0.0f : spacing;
        bones.emplace_back(Name("j", j), Name("n", j), j - 1, rest);
        TMat4 inverse;
        inverse.m[1][3] = -spacing * float(j);
        inverseBind.push_back(inverse);
        names.push_back(Name("j", j));
        TSkeletalAnimation::TChannel c;
        c.bone = Name("n", j);
        for (int k = 0; k < 8; ++k) {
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
        const float y = float(i / 2) / float(kVertices / 2);
        vertices[i] = TVertex{i % 2 ? 0.05f : -0.05f, y, 0.5f, 0, 0, -1, float(i % 2), y};
        const float along = y / spacing;
        const int below = std::min(int(along), kJoints - 2);
        const float f = std::min(along - float(below), 1.0f);
        skin[size_t(i)].joints[0] = uint16_t(below);
        skin[size_t(i)].joints[1] = uint16_t(below + 1);
        skin[size_t(i)].weights[0] = 1.0f - f + 1e-3f;
        skin[size_t(i)].weights[1] = f;
    }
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
        TVec3 n(m.m[0][0] * v.nx + m.m[0][1] * v.ny + m.m[0][2] * v.nz,
                m.m[1][0] * v.nx + m.m[1][1] * v.ny + m.m[1][2] * v.nz,
                m.m[2][0] * v.nx + m.m[2][1] * v.ny + m.m[2][2] * v.nz);
        n.Normalize();
        o.nx = n.x;
        o.ny = n.y;
        o.nz = n.z;
    }
}

void BM_SkinningPerFrame(benchmark::State& state) {
    Scene scene;
    Build(scene);
    std::vector<TVertex> out(kVertices);
    const TVertex* base = scene.skin->GetBaseMesh()->GetVertices();
    double skinMs = 0.0, referenceMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            scene.skeleton->ApplyAnimations(scene.instances);
            scene.skeleton->UpdateWorldMatrices();
            scene.skin->Skin(*scene.skeleton);
            benchmark::DoNotOptimize(scene.skin->GetVertices());
        }
        const auto middle = std::chrono::steady_clock::now();
        TMat4 m;
        for (int f = 0; f < kFrames; ++f) {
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
    state.counters["ratio_to_reference"] = skinMs / referenceMs;
}
BENCHMARK(BM_SkinningPerFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
