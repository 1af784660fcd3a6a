/*
 * Draws textured, tinted quads straight on OpenGL, in a hidden window and context apart from the
 * engine's. Create builds the program, buffers and atlas texture and leaves them bound, and
 * DrawFrame relies on those bindings instead of repeating them. Each frame computes the corners on
 * the CPU through SpriteCorners, writes them into a mapped buffer and draws them with one indexed
 * call. ReadPixels belongs between the draw and the swap. ReferenceFirstFrame runs the whole path
 * once, from starting SDL's video to a finished frame.
 */
#include "GlSpriteReference.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

namespace VO50::bench {
namespace {

// Where the engine's 2D projection puts vertex x in GL window coordinates:
// x - 1/256 (half a pixel from the projection, half a pixel less a sliver
// back in the GL device), so that both sample the same points.
constexpr float kPixelBias = -1.0f / 256.0f;

// 20 bytes without padding; the attribute offsets 0, 8 and 16 in MakeObjects depend on this order.
struct Vertex {
    float x, y, u, v;
    uint32_t color;
};

uint32_t Compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// The bias is spliced in as text, with six decimals: -0.003906. uScale takes pixels to 0..2, and
// the last step moves that to -1..1 with y turned over, so at a width of 800 an x of 400 lands
// near 0 and row 0 is on top.
std::string VertexSource() {
    return std::string(R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScale;
out vec2 vUV;
out vec4 vColor;
void main() {
    vec2 p = (aPos + vec2()") +
           std::to_string(kPixelBias) + R"()) * uScale;
    gl_Position = vec4(p.x - 1.0, 1.0 - p.y, 0.0, 1.0);
    vUV = aUV;
    vColor = aColor;
}
)";
}

const char* const kFragment = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vUV) * vColor; }
)";

// The program, buffers and atlas texture; the context must be current.
bool MakeObjects(uint32_t width, uint32_t height, const uint32_t* atlas, uint32_t& program, uint32_t& vao,
                 uint32_t& vbo, uint32_t& ibo, uint32_t& texture, std::string& error) {
    // Kept in a variable because c_str() points into it.
    const std::string vsText = VertexSource();
    GLuint vs = Compile(GL_VERTEX_SHADER, vsText.c_str(), error);
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, kFragment, error) : 0;
    if (!vs || !fs) return false;
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "link failed";
        return false;
    }
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "uScale"), 2.0f / float(width), 2.0f / float(height));
    glUniform1i(glGetUniformLocation(program, "uTex"), 0);

    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The size is fixed, so atlas has to hold 256 * 256 texels, each 0xAARRGGBB.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, atlas);

    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
    // Set once for the life of the context, as nothing later in the class changes it. With depth
    // testing off, sprites blend in the order they are given.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    return glGetError() == GL_NO_ERROR;
}

// Indices for `quads` quads (0 1 2, 0 2 3 each), made once.
void EnsureIndices(uint32_t ibo, uint32_t& have, uint32_t quads) {
    // The buffer only grows: a smaller count draws from the front of the indices already there.
    if (have >= quads) return;
    std::vector<uint32_t> idx(size_t(quads) * 6);
    for (uint32_t q = 0; q < quads; ++q) {
        // Four vertices a quad, so quad 1 gets 4 5 6 and 4 6 7. The indices are 32-bit because 16
        // bits would end at 16384 quads.
        const uint32_t b = q * 4;
        const uint32_t k[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        std::memcpy(&idx[size_t(q) * 6], k, sizeof k);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    have = quads;
}

void Draw(uint32_t vbo, uint32_t ibo, uint32_t& indexQuads, const SpriteParams* sprites, int count) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // With no sprites the frame is just the clear; mapping an empty range would be a GL error.
    if (count <= 0) return;
    EnsureIndices(ibo, indexQuads, uint32_t(count));
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizeiptr bytes = GLsizeiptr(count) * 4 * GLsizeiptr(sizeof(Vertex));
    // Fresh storage without data, so that mapping need not wait for a draw still reading the last
    // frame's vertices.
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    auto* v = static_cast<Vertex*>(
        glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    if (!v) return;
    for (int i = 0; i < count; ++i) {
        const SpriteParams& s = sprites[i];
        float c[8];
        SpriteCorners(s, c);
        // The atlas is a grid of 8 x 8 cells, each an eighth of the edge. Cell 10 is column 2, row
        // 1, so u0 = 0.25 and v0 = 0.125; valid cells run from 0 to 63.
        const float u0 = float(s.cell % 8) * 0.125f, v0 = float(s.cell / 8) * 0.125f;
        const float uv[8] = {u0, v0, u0 + 0.125f, v0, u0 + 0.125f, v0 + 0.125f, u0, v0 + 0.125f};
        for (int k = 0; k < 4; ++k)
            v[i * 4 + k] = Vertex{c[k * 2], c[k * 2 + 1], uv[k * 2], uv[k * 2 + 1], s.color};
    }
    // GL does not allow drawing from a buffer that is still mapped this way.
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glDrawElements(GL_TRIANGLES, GLsizei(count) * 6, GL_UNSIGNED_INT, nullptr);
}

}  // namespace

// The corners of a 32 x 32 square turned and scaled about its centre, in the order top left, top
// right, bottom right, bottom left that Draw's uv array shares. Scale 2 without rotation at (100,
// 50) puts the first corner at (68, 18) and the third at (132, 82).
void SpriteCorners(const SpriteParams& s, float out[8]) {
    const float c = std::cos(s.rotation) * s.scale, n = std::sin(s.rotation) * s.scale;
    const float p[4][2] = {{-16, -16}, {16, -16}, {16, 16}, {-16, 16}};
    for (int k = 0; k < 4; ++k) {
        out[k * 2] = p[k][0] * c - p[k][1] * n + s.x;
        out[k * 2 + 1] = p[k][0] * n + p[k][1] * c + s.y;
    }
}

// The context must be current while its objects are deleted, and the engine's is restored at the
// end. Names still 0 after a failed Create are ignored by GL.
GlSpriteReference::~GlSpriteReference() {
    if (mContext) {
        MakeCurrent();
        glDeleteProgram(mProgram);
        glDeleteVertexArrays(1, &mVao);
        glDeleteBuffers(1, &mVbo);
        glDeleteBuffers(1, &mIbo);
        glDeleteTextures(1, &mTexture);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mContext));
    }
    if (mWindow) SDL_DestroyWindow(static_cast<SDL_Window*>(mWindow));
    if (mEngineContext) MakeEngineCurrent();
}

bool GlSpriteReference::Create(uint32_t width, uint32_t height, const uint32_t* atlas, std::string& error) {
    // Remembered first, since creating the new context replaces the current one.
    mEngineWindow = SDL_GL_GetCurrentWindow();
    mEngineContext = SDL_GL_GetCurrentContext();
    mWidth = width;
    mHeight = height;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Sprites are drawn without a depth test, so no depth buffer is asked for.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* w =
        SDL_CreateWindow("reference", 0, 0, int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) {
        error = SDL_GetError();
        return false;
    }
    mWindow = w;
    mContext = SDL_GL_CreateContext(w);
    if (!mContext) {
        error = SDL_GetError();
        return false;
    }
    MakeCurrent();
    SDL_GL_SetSwapInterval(0);
    return MakeObjects(width, height, atlas, mProgram, mVao, mVbo, mIbo, mTexture, error);
}

void GlSpriteReference::MakeCurrent() {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(mWindow), static_cast<SDL_GLContext>(mContext));
}

void GlSpriteReference::MakeEngineCurrent() {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(mEngineWindow), static_cast<SDL_GLContext>(mEngineContext));
}

void GlSpriteReference::DrawFrame(const SpriteParams* sprites, int count) {
    Draw(mVbo, mIbo, mIndexQuads, sprites, count);
}

void GlSpriteReference::PresentAndFinish() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(mWindow));
    glFinish();
}

// Swaps without waiting for the GPU, so the time of its remaining work is not included, unlike in
// PresentAndFinish.
void GlSpriteReference::Present() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(mWindow));
}

void GlSpriteReference::ReadPixels(std::vector<uint32_t>& out) {
    std::vector<uint32_t> rows(size_t(mWidth) * mHeight);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, GLsizei(mWidth), GLsizei(mHeight), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    out.resize(rows.size());
    // GL returns the bottom row first; the copy reverses the rows and forces the alpha to opaque.
    for (uint32_t y = 0; y < mHeight; ++y)
        for (uint32_t x = 0; x < mWidth; ++x)
            out[size_t(y) * mWidth + x] = rows[size_t(mHeight - 1 - y) * mWidth + x] | 0xFF000000u;
}

void FinishGl() {
    glFinish();
}

// SDL counts the starts of a subsystem, so this also succeeds when video is already running.
bool StartReferenceVideo(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    error = SDL_GetError();
    return false;
}

bool ReferenceFirstFrame(uint32_t width, uint32_t height, const uint32_t* atlas, const SpriteParams* sprites,
                         int count, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // A local object: its context and window are torn down on return, after the frame has
    // finished.
    GlSpriteReference ref;
    if (!ref.Create(width, height, atlas, error)) return false;
    ref.DrawFrame(sprites, count);
    ref.PresentAndFinish();
    return true;
}

}  // namespace VO50::bench
