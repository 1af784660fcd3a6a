#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The reference of the skinned-model benchmark (bench/model3d/SkinningBench.cpp):
// the same meshes posed by a plain chain of joints, skinned by a plain loop
// and drawn straight on OpenGL with the GL device's own shader sources (the
// lit program for the plain look, the toon program for the cartoon one, the
// slim program for the ink ribbons), the same uniforms, one draw per model.
// Host code: only it may talk to SDL and GL.
namespace VO50::bench {

// A vertex as the engine's meshes keep it: position, normal, texture.
struct ModelVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Two influences per vertex.
struct ModelSkin {
    uint16_t joints[2];
    float weights[2];
};

// Matrices are the engine's: row-major with row vectors (the translation in
// the fourth row), world * view * projection, depth 0..1.
struct ModelScene {
    float view[16];
    float projection[16];
    float lightDirection[3];  // where the light travels, world space
    float lightDiffuse[4];
    float lightAmbient[4];
    float materialDiffuse[4];
    float materialAmbient[4];
    float inkColor[4];
    float inkWidth;
};

// What the reference needs to pose a chain of joints: joint j sits `spacing`
// above joint j - 1 (joint 0 at the origin) and turns about z by the angle
// keys[j][k], k = 0..keyCount-1, evenly spaced over `length` seconds.
struct ModelChain {
    int joints;
    float spacing;
    int keyCount;
    float length;
    std::vector<float> halfAngleSin, halfAngleCos;  // joints * keyCount, the keys as quaternions about z
};

class GlModelReference {
public:
    ~GlModelReference();
    // A window and context of its own beside the engine's (remembered for
    // MakeEngineCurrent). Textures are 0xAARRGGBB, row 0 on top. Leaves the
    // reference's context current.
    bool Create(uint32_t width, uint32_t height, const std::vector<ModelVertex>& vertices,
                const std::vector<ModelSkin>& skin, const std::vector<uint16_t>& indices,
                const ModelChain& chain, const std::vector<uint32_t>& surface, uint32_t surfaceEdge,
                const std::vector<uint32_t>& ramp, uint32_t rampEdge, std::string& error);
    void MakeCurrent();
    void MakeEngineCurrent();
    // Clears, then poses, skins and draws each model at its world matrix at
    // `time` seconds into the chain's animation; the toon look or the plain
    // one, with or without ink. Returns when the draws are submitted.
    void DrawFrame(const ModelScene& scene, const std::vector<const float*>& worlds, float time, bool toon,
                   bool ink);
    void PresentAndFinish();
    // The back buffer, row 0 on top, alpha forced opaque (before the swap).
    void ReadPixels(std::vector<uint32_t>& out);

private:
    void Pose(float time);
    void Skin();
    void DrawInk(const ModelScene& scene, const float* world);

    void* mWindow = nullptr;
    void* mContext = nullptr;
    void* mEngineWindow = nullptr;
    void* mEngineContext = nullptr;
    uint32_t mWidth = 0, mHeight = 0;
    uint32_t mLit = 0, mToon = 0, mSlim = 0;
    uint32_t mVao = 0, mVbo = 0, mIbo = 0, mInkVao = 0, mInkVbo = 0;
    uint32_t mSurface = 0, mRamp = 0, mWhite = 0;
    std::vector<ModelVertex> mBase, mSkinned;
    std::vector<ModelSkin> mSkin;
    std::vector<uint16_t> mIndices;
    ModelChain mChain;
    std::vector<float> mPalette;  // joints * 12: the skinning matrices' top three rows (column vectors)
    std::vector<float> mFacing;
    struct InkVertex {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    std::vector<InkVertex> mRibbons;
};

void FinishModelGl();

}  // namespace VO50::bench
