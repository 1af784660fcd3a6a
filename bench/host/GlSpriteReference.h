#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The reference of the sprite benchmark (bench/render/SpriteBench.cpp): the
// same rotated, tinted quads drawn straight on OpenGL by the smallest program
// that does the job (one streaming buffer, indexed quads, one textured and
// tinted shader, straight alpha blending). It lives here because only host
// code may talk to SDL and GL.
namespace VO50::bench {

// One sprite of a frame: centre, rotation about it (radians), scale of the
// 32 x 32 cell, packed 0xAARRGGBB tint with the alpha, atlas cell 0..63.
struct SpriteParams {
    float x, y, rotation, scale;
    uint32_t color;
    uint32_t cell;
};

// The corners of a sprite's quad (top-left, top-right, bottom-right,
// bottom-left before rotation) as x, y pairs; what both sides draw.
void SpriteCorners(const SpriteParams& s, float out[8]);

class GlSpriteReference {
public:
    ~GlSpriteReference();
    // A window and context of its own beside the current one (the engine's,
    // remembered for MakeEngineCurrent). atlas: 256 x 256 engine pixels
    // (0xAARRGGBB), row 0 on top. Leaves the reference's context current.
    bool Create(uint32_t width, uint32_t height, const uint32_t* atlas, std::string& error);
    void MakeCurrent();
    void MakeEngineCurrent();
    // Clears, builds the frame's vertices into the streaming buffer and
    // draws them (count 0: the clear alone); returns when the draw is
    // submitted.
    void DrawFrame(const SpriteParams* sprites, int count);
    // Swap and glFinish.
    void PresentAndFinish();
    // Swap alone.
    void Present();
    // The back buffer, row 0 on top, alpha forced opaque (before the swap).
    void ReadPixels(std::vector<uint32_t>& out);

private:
    void* mWindow = nullptr;
    void* mContext = nullptr;
    void* mEngineWindow = nullptr;
    void* mEngineContext = nullptr;
    uint32_t mWidth = 0, mHeight = 0;
    uint32_t mProgram = 0, mVao = 0, mVbo = 0, mIbo = 0, mTexture = 0;
    uint32_t mIndexQuads = 0;
};

// glFinish on the current context.
void FinishGl();

// Starts SDL's video for a reference in a process that has none yet; false
// with the reason when it cannot.
bool StartReferenceVideo(std::string& error);

// Start to first presented frame of the bare program: SDL, a window, a
// context, one minimal program compiled and one frame of the sprites drawn.
// False with the reason when it cannot start.
bool ReferenceFirstFrame(uint32_t width, uint32_t height, const uint32_t* atlas, const SpriteParams* sprites,
                         int count, std::string& error);

}  // namespace VO50::bench
