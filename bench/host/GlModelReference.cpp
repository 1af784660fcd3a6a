/*
 * Draws skinned models straight on OpenGL, in a hidden window and context apart from the engine's.
 * Create keeps the mesh, builds the GL objects and leaves its context current. For each world
 * matrix DrawFrame runs Pose, which fills the joint palette, then Skin, which turns the rest
 * vertices into mSkinned, then uploads and draws the result. DrawInk reads that same mSkinned, so
 * it has to run before the next model is skinned. GL calls go to whichever context is current, so
 * MakeCurrent must come first after the engine's context was in use.
 */
#include "GlModelReference.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "core/host/gpu/gl/GlShaders.h"
#include "core/host/gpu/gl/GlSlimShaders.h"
#include "core/host/gpu/gl/GlToonShaders.h"

namespace VO50::bench {
namespace {

// As the GL device: pixel centres half a pixel less a sliver away.
constexpr float kPixelBias = 0.5f - 1.0f / 256.0f;

// Returns the shader's name, or 0 with up to 1023 characters of the compile log in error. GL never
// hands out 0 as a shader name, so callers can test for it.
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

// When the vertex shader fails, the fragment shader is not compiled, so error keeps the log of the
// first failure.
uint32_t Link(const char* vertex, const std::string& fragment, std::string& error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragment.c_str(), error) : 0;
    if (!vs || !fs) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) error = "link failed";
    return ok ? p : 0;
}

// GL answers -1 for a name that is not an active uniform, and the glUniform calls ignore -1, so a
// uniform dropped by the linker does no harm.
GLint U(uint32_t program, const char* name) {
    return glGetUniformLocation(program, name);
}

// With row vectors the product applies a first and then b. out must not overlap a or b, whose
// elements are still being read while it is written.
void Multiply(const float* a, const float* b, float* out) {  // out = a * b, row-major
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = s;
        }
}

// Inverse transpose of the upper 3x3 of a row-major 4x4, row-major 3x3 out.
void NormalMatrix(const float* m, float* out) {
    float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    // Cofactors left in their own places, not transposed, and divided by the determinant are
    // already the inverse transpose. A uniform scale of 2 has cofactors of 4 and a determinant of
    // 8, which puts 0.5 on the diagonal.
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    // A matrix that flattens space has no inverse; it gives all zeros here instead of a division
    // by zero.
    float k = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    float r[9] = {A, B, C, D, E, F, G, H, I};
    for (int n = 0; n < 9; ++n) out[n] = r[n] * k;
}

// The worlds are a uniform scale and a move: their inverse is as plain.
void InverseScaleMove(const float* m, float* out) {
    // The scale is read from the first element alone, so a turn or an uneven scale in m would be
    // lost. For a scale of 2 and a move of 10, s is 0.5 and the move back is -10 * 0.5 = -5. A
    // scale of 0 yields zeros apart from the last element.
    const float s = m[0] != 0.0f ? 1.0f / m[0] : 0.0f;
    for (int n = 0; n < 16; ++n) out[n] = 0.0f;
    out[0] = out[5] = out[10] = s;
    out[12] = -m[12] * s;
    out[13] = -m[13] * s;
    out[14] = -m[14] * s;
    out[15] = 1.0f;
}

// p (row vector, w = 1) times m.
void Transform(const float* m, const float p[3], float out[4]) {
    // m[12 + c] is added whole because w is 1. No perspective division happens here: out[3] is the
    // w the caller divides by.
    for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

uint32_t MakeTexture(const uint32_t* texels, uint32_t edge, GLenum wrap, GLenum filter = GL_LINEAR) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // BGRA with the reversed packed type reads each texel as one 32-bit word, blue in the low byte
    // and alpha in the high one, which is 0xAARRGGBB whatever the byte order.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(edge), GLsizei(edge), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, texels);
    return t;
}

}  // namespace

// Also copes with a Create that stopped half way: names still 0 are skipped or ignored by GL. The
// objects belong to this context, so it is made current before they are deleted, and it goes
// before its window.
GlModelReference::~GlModelReference() {
    if (mContext) {
        MakeCurrent();
        for (uint32_t p : {mLit, mToon, mSlim})
            if (p) glDeleteProgram(p);
        const GLuint vaos[2] = {mVao, mInkVao}, buffers[3] = {mVbo, mIbo, mInkVbo},
                     textures[3] = {mSurface, mRamp, mWhite};
        glDeleteVertexArrays(2, vaos);
        glDeleteBuffers(3, buffers);
        glDeleteTextures(3, textures);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mContext));
    }
    if (mWindow) SDL_DestroyWindow(static_cast<SDL_Window*>(mWindow));
    // Deleting the current context leaves none current, so the engine's is put back for whatever
    // it draws next.
    if (mEngineContext) MakeEngineCurrent();
}

bool GlModelReference::Create(uint32_t width, uint32_t height, const std::vector<ModelVertex>& vertices,
                              const std::vector<ModelSkin>& skin, const std::vector<uint16_t>& indices,
                              const ModelChain& chain, const std::vector<uint32_t>& surface,
                              uint32_t surfaceEdge, const std::vector<uint32_t>& ramp, uint32_t rampEdge,
                              std::string& error) {
    // Read before anything else, because SDL_GL_CreateContext below makes the new context current
    // and the engine's could no longer be asked for.
    mEngineWindow = SDL_GL_GetCurrentWindow();
    mEngineContext = SDL_GL_GetCurrentContext();
    mWidth = width;
    mHeight = height;
    // mBase stays the untouched rest pose; mSkinned starts as a copy to have the right size and is
    // overwritten for each model.
    mBase = vertices;
    mSkinned = vertices;
    mSkin = skin;
    mIndices = indices;
    mChain = chain;
    mPalette.assign(size_t(chain.joints) * 12, 0.0f);
    // SDL applies these attributes to windows and contexts created afterwards, so they have to
    // precede SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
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
    // The swap interval belongs to the current context, hence after MakeCurrent. With 0 a swap
    // does not wait for the display's refresh, which would otherwise be part of the measured time.
    SDL_GL_SetSwapInterval(0);

    using namespace gpu;
    // Each program is built only if the one before succeeded, so a non-zero mSlim means that all
    // three exist, and error tells of the first failure.
    mLit = Link(kGlVertexShader, kGlFragmentShader, error);
    mToon = mLit ? Link(kGlToonVertexShader, kGlToonFragmentShader, error) : 0;
    mSlim = mToon
                ? Link(kGlSlimVertexShader, std::string("#version 330 core\n") + kGlSlimFragmentShader, error)
                : 0;
    if (!mSlim) return false;

    mSurface = MakeTexture(surface.data(), surfaceEdge, GL_REPEAT);
    // The ramp's stage keeps the device's default point sampling: hard bands.
    mRamp = MakeTexture(ramp.data(), rampEdge, GL_CLAMP_TO_EDGE, GL_NEAREST);
    // One white texel for the ribbons, whose vertices all carry 0, 0 as texture coordinates.
    const uint32_t white = 0xFFFFFFFFu;
    mWhite = MakeTexture(&white, 1, GL_CLAMP_TO_EDGE);

    glGenVertexArrays(1, &mVao);
    glBindVertexArray(mVao);
    glGenBuffers(1, &mVbo);
    glGenBuffers(1, &mIbo);
    glBindBuffer(GL_ARRAY_BUFFER, mVbo);
    // The index buffer's binding is stored in the bound vertex array, so DrawFrame gets it back
    // just by binding mVao. The array buffer's binding is not stored, only captured by each
    // glVertexAttribPointer below.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    auto off = [](size_t o) { return reinterpret_cast<const void*>(o); };
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(3);
    // The byte offsets follow ModelVertex: three floats of position end at 12, three of normal at
    // 24, then two of texture. Changing the struct means changing these too.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ModelVertex), off(0));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(ModelVertex), off(12));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(ModelVertex), off(24));
    // Attribute 2 has no array enabled in mVao, so the model's vertices take this constant white
    // as their colour.
    glVertexAttrib4f(2, 1, 1, 1, 1);

    glGenVertexArrays(1, &mInkVao);
    glBindVertexArray(mInkVao);
    glGenBuffers(1, &mInkVbo);
    glBindBuffer(GL_ARRAY_BUFFER, mInkVbo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(InkVertex), off(0));
    // A size of GL_BGRA reads the four bytes as blue, green, red, alpha, the order of a
    // little-endian 0xAARRGGBB word, and normalises them to 0..1. The colour follows 12 bytes of
    // position, and the texture coordinates start at 16.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(InkVertex), off(12));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(InkVertex), off(16));

    // Fixed uniforms.
    const float viewport[4] = {0, 0, float(width), float(height)};
    // glUniform writes to the program in use, and a program keeps its values, so what does not
    // change between frames is set once for each program.
    glUseProgram(mLit);
    glUniform1i(U(mLit, "uTex0"), 0);
    glUniform1f(U(mLit, "uBias"), kPixelBias);
    glUniform4fv(U(mLit, "uViewport"), 1, viewport);
    glUniform1i(U(mLit, "uLighting"), 1);
    glUniform3i(U(mLit, "uColorOp"), 4, 2, 0);  // texture times diffuse
    glUniform3i(U(mLit, "uAlphaOp"), 4, 2, 0);
    glUseProgram(mToon);
    // These texture units have to match the glActiveTexture calls in DrawFrame's toon branch.
    glUniform1i(U(mToon, "uRamp"), 2);
    glUniform1i(U(mToon, "uSurface"), 3);
    glUniform1f(U(mToon, "uBias"), kPixelBias);
    glUniform4fv(U(mToon, "uViewport"), 1, viewport);
    glUseProgram(mSlim);
    glUniform1i(U(mSlim, "uTex0"), 0);
    glUniform1f(U(mSlim, "uBias"), kPixelBias);
    glUniform4fv(U(mSlim, "uViewport"), 1, viewport);
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    // The shaders mirror the rows for an upper-left origin, as the device
    // sets it when it draws into the window.
    if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"))
        glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    // GL keeps an error flag until it is read, so this one check covers the calls above. On an
    // error the comma expression sets the text and yields false.
    return glGetError() == GL_NO_ERROR || (error = "GL error", false);
}

void GlModelReference::MakeCurrent() {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(mWindow), static_cast<SDL_GLContext>(mContext));
}

void GlModelReference::MakeEngineCurrent() {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(mEngineWindow), static_cast<SDL_GLContext>(mEngineContext));
}

// Joint j turns about z by the keys' angle at `time` and sits `spacing`
// above its parent; the skinning matrix is its world times the inverse of
// its rest place (column vectors, top three rows kept).
void GlModelReference::Pose(float time) {
    const ModelChain& c = mChain;
    // Key k sits at k * length / keyCount. With 10 keys over 2 seconds, time 0.5 gives x = 2.5:
    // halfway between keys 2 and 3. Past the last key both indices are 9, so that key is held
    // until the animation wraps. time must not be negative, or i0 would index before the joint's
    // keys.
    const float x = float(c.keyCount) / c.length * time;
    const int i0 = std::min(int(x), c.keyCount - 1), i1 = std::min(i0 + 1, c.keyCount - 1);
    const float f = x - float(i0);
    float world[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (int j = 0; j < c.joints; ++j) {
        const size_t k0 = size_t(j * c.keyCount + i0), k1 = size_t(j * c.keyCount + i1);
        // The keys hold the sine and cosine of half the angle; atan2 recovers that half-angle, and
        // h stays a half-angle after the interpolation.
        const float h0 = std::atan2(c.halfAngleSin[k0], c.halfAngleCos[k0]);
        const float h1 = std::atan2(c.halfAngleSin[k1], c.halfAngleCos[k1]);
        const float h = h0 + (h1 - h0) * f;
        const float z = std::sin(h), w = std::cos(h);
        // The double-angle formulas turn the half-angle into the full turn: for a half-angle of 30
        // degrees z is 0.5 and w 0.866, so a = 0.5 and b = 0.866, the cosine and sine of 60.
        const float a = 1 - 2 * z * z, b = 2 * w * z;
        const float ty = j == 0 ? 0.0f : c.spacing;
        const float local[12] = {a, b, 0, 0, -b, a, 0, ty, 0, 0, 1, 0};
        float next[12];
        // world * local with an implied last row of 0 0 0 1, which is why the parent's move enters
        // only in the fourth column. The result goes to next first, since each row of world is
        // read for all four columns.
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 4; ++col)
                next[r * 4 + col] =
                    world[r * 4 + 0] * local[0 * 4 + col] + world[r * 4 + 1] * local[1 * 4 + col] +
                    world[r * 4 + 2] * local[2 * 4 + col] + (col == 3 ? world[r * 4 + 3] : 0.0f);
        // world now serves as the parent of joint j + 1, so the joints must be walked from the
        // root upwards.
        std::copy(next, next + 12, world);
        float* s = &mPalette[size_t(j) * 12];
        std::copy(world, world + 12, s);
        // Times the inverse rest place: a move down by j spacings.
        const float down = -c.spacing * float(j);
        // Only the y column matters, as the rest place is a move along y. In an unturned chain
        // with spacing 1, joint 2 has a world y of 2 and down is -2, which leaves the identity:
        // the rest pose moves no vertex.
        for (int r = 0; r < 3; ++r) s[r * 4 + 3] += s[r * 4 + 1] * down;
    }
}

// Needs the palette of a preceding Pose and one mSkin entry for each vertex. It starts from mBase
// every time, so poses do not pile up on one another.
void GlModelReference::Skin() {
    for (size_t i = 0; i < mBase.size(); ++i) {
        const ModelVertex& v = mBase[i];
        const ModelSkin& k = mSkin[i];
        float p[3] = {}, n[3] = {};
        // A zero weight ends the loop, so a single influence has to be in slot 0. The position is
        // not divided by the sum of the weights, which therefore have to add up to 1.
        for (int e = 0; e < 2 && k.weights[e] != 0.0f; ++e) {
            const float* m = &mPalette[size_t(k.joints[e]) * 12];
            const float w = k.weights[e];
            float q[3];
            for (int r = 0; r < 3; ++r) {
                p[r] += w * (m[r * 4] * v.x + m[r * 4 + 1] * v.y + m[r * 4 + 2] * v.z + m[r * 4 + 3]);
                q[r] = m[r * 4] * v.nx + m[r * 4 + 1] * v.ny + m[r * 4 + 2] * v.nz;
            }
            // Each joint's normal is brought to unit length before weighting, so that a scale in
            // one matrix cannot outweigh the other joint.
            const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            for (int r = 0; r < 3; ++r) n[r] += w * (l > 0.0f ? q[r] / l : 0.0f);
        }
        // The blend of two unit normals is shorter than 1 when they differ: two at right angles
        // with weights of 0.5 give 0.707. Hence the second normalisation; a zero blend stays zero.
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        ModelVertex& o = mSkinned[i];
        // The whole vertex is copied first to carry the texture coordinates over.
        o = v;
        o.x = p[0];
        o.y = p[1];
        o.z = p[2];
        o.nx = l > 0.0f ? n[0] / l : 0.0f;
        o.ny = l > 0.0f ? n[1] / l : 0.0f;
        o.nz = l > 0.0f ? n[2] / l : 0.0f;
    }
}

void GlModelReference::DrawFrame(const ModelScene& scene, const std::vector<const float*>& worlds, float time,
                                 bool toon, bool ink) {
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    // glClear leaves the depth buffer alone while depth writes are masked, so the mask is opened
    // first.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    const GLsizeiptr modelBytes = GLsizeiptr(mSkinned.size() * sizeof(ModelVertex));
    for (size_t m = 0; m < worlds.size(); ++m) {
        const float* world = worlds[m];
        // Each model runs 0.1 seconds ahead of the one before, so each needs its own pose and
        // skinning. fmod wraps the time: with a length of 2, model 1 at 1.95 is posed at 0.05.
        Pose(std::fmod(time + 0.1f * float(m), mChain.length));
        Skin();
        glBindVertexArray(mVao);
        glBindBuffer(GL_ARRAY_BUFFER, mVbo);
        // Giving the buffer new data for each model leaves the draws already submitted with the
        // vertices they were given, and the driver need not wait for them.
        glBufferData(GL_ARRAY_BUFFER, modelBytes, mSkinned.data(), GL_STREAM_DRAW);
        float wv[16];
        Multiply(world, scene.view, wv);
        if (toon) {
            float wvp[16], inverse[16];
            Multiply(wv, scene.projection, wvp);
            InverseScaleMove(world, inverse);
            glUseProgram(mToon);
            // No transpose is asked for: a row-major matrix for row vectors has the same memory
            // layout as GL's column-major one for column vectors.
            glUniformMatrix4fv(U(mToon, "uWvp"), 1, GL_FALSE, wvp);
            glUniformMatrix4fv(U(mToon, "uInvWorld"), 1, GL_FALSE, inverse);
            // Negated, so it points towards the light, while the scene stores where the light
            // travels.
            const float light0[4] = {-scene.lightDirection[0], -scene.lightDirection[1],
                                     -scene.lightDirection[2], 1.0f};
            const float zero[4] = {};
            glUniform4fv(U(mToon, "uLight0"), 1, light0);
            glUniform4fv(U(mToon, "uLight1"), 1, zero);
            glUniform4fv(U(mToon, "uLightColor"), 1, scene.lightDiffuse);
            // The alpha is a fixed 0.4 here; the material's own alpha is not used in this look.
            const float diffuse[4] = {scene.materialDiffuse[0], scene.materialDiffuse[1],
                                      scene.materialDiffuse[2], 0.4f};
            glUniform4fv(U(mToon, "uMatDiffuse"), 1, diffuse);
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_2D, mRamp);
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, mSurface);
            // Unit 0 is made active again, so that later binds do not land on the toon units.
            glActiveTexture(GL_TEXTURE0);
        } else {
            float normal[9];
            NormalMatrix(wv, normal);
            glUseProgram(mLit);
            glUniformMatrix4fv(U(mLit, "uWorldView"), 1, GL_FALSE, wv);
            glUniformMatrix4fv(U(mLit, "uProj"), 1, GL_FALSE, scene.projection);
            glUniformMatrix3fv(U(mLit, "uNormalMat"), 1, GL_FALSE, normal);
            float dir[3];
            // The light is turned into view space to match normals transformed by the world-view
            // matrix. The view's fourth row is left out, because a direction does not move.
            for (int c = 0; c < 3; ++c)
                dir[c] = scene.lightDirection[0] * scene.view[c] +
                         scene.lightDirection[1] * scene.view[4 + c] +
                         scene.lightDirection[2] * scene.view[8 + c];
            glUniform1i(U(mLit, "uLightCount"), 1);
            glUniform1i(U(mLit, "uLightType[0]"), 3);
            glUniform4fv(U(mLit, "uLightDiffuse[0]"), 1, scene.lightDiffuse);
            glUniform4fv(U(mLit, "uLightAmbient[0]"), 1, scene.lightAmbient);
            glUniform3fv(U(mLit, "uLightDir[0]"), 1, dir);
            glUniform4fv(U(mLit, "uMatDiffuse"), 1, scene.materialDiffuse);
            glUniform4fv(U(mLit, "uMatAmbient"), 1, scene.materialAmbient);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, mSurface);
        }
        // Back faces culled as the 3D effects ask (counter-clockwise on
        // screen), the ink's ribbons drawn from both sides.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        glDrawElements(GL_TRIANGLES, GLsizei(mIndices.size()), GL_UNSIGNED_SHORT, nullptr);
        glDisable(GL_CULL_FACE);
        // Ink changes the program, vertex array and texture; the next turn of the loop binds its
        // own again.
        if (ink) DrawInk(scene, world);
    }
}

// The silhouette as ribbons of the ink's width, made from the skinned
// vertices: where a triangle's edges cross from facing the eye to facing
// away, a quad between the two crossings, in viewport pixels.
void GlModelReference::DrawInk(const ModelScene& scene, const float* world) {
    float wv[16], wvp[16];
    Multiply(world, scene.view, wv);
    Multiply(wv, scene.projection, wvp);
    // The eye in model space: the world-view is a scale and a move here.
    const float s = wv[0] != 0.0f ? 1.0f / wv[0] : 0.0f;
    // The eye is the point that the world-view takes to the origin: p * scale + move = 0. With a
    // scale of 2 and a z move of 10 it lies at z = -5.
    const float eye[3] = {-wv[12] * s, -wv[13] * s, -wv[14] * s};
    mFacing.resize(mSkinned.size());
    for (size_t i = 0; i < mSkinned.size(); ++i) {
        const ModelVertex& v = mSkinned[i];
        const float d[3] = {v.x - eye[0], v.y - eye[1], v.z - eye[2]};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The cosine between the line of sight and the normal: negative where the vertex faces the
        // eye, positive where it faces away, and 0 for a vertex at the eye itself.
        mFacing[i] = l > 0.0f ? (d[0] * v.nx + d[1] * v.ny + d[2] * v.nz) / l : 0.0f;
    }
    uint32_t color = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t byte = uint32_t(std::clamp(scene.inkColor[c], 0.0f, 1.0f) * 255.0f + 0.5f);
        // The shifts are 16, 8 and 0 for red, green and blue and 24 for alpha, making 0xAARRGGBB.
        color |= byte << (c == 3 ? 24 : 16 - 8 * c);
    }
    mRibbons.clear();
    const float half = scene.inkWidth * 0.5f, vw = float(mWidth), vh = float(mHeight);
    for (size_t t = 0; t + 2 < mIndices.size(); t += 3) {
        float crossings[2][3];
        int found = 0;
        for (int e = 0; e < 3; ++e) {
            const uint16_t a = mIndices[t + size_t(e)], b = mIndices[t + size_t((e + 1) % 3)];
            const float fa = mFacing[a], fb = mFacing[b];
            // Zero counts as facing away. One of the two is therefore strictly negative from here
            // on, and sum cannot be 0.
            if ((fa >= 0.0f) == (fb >= 0.0f)) continue;
            const float wa = std::fabs(fa), wb = std::fabs(fb), sum = wa + wb;
            if (found < 2) {
                const ModelVertex &va = mSkinned[a], &vb = mSkinned[b];
                // Each end is weighted by the other's distance from zero, which finds where the
                // facing passes 0. With fa = -0.2 and fb = 0.6, a gets 0.75 and b 0.25: a quarter
                // of the way along the edge.
                crossings[found][0] = va.x * (wb / sum) + vb.x * (wa / sum);
                crossings[found][1] = va.y * (wb / sum) + vb.y * (wa / sum);
                crossings[found][2] = va.z * (wb / sum) + vb.z * (wa / sum);
            }
            ++found;
        }
        // Going round three corners the sign changes either twice or not at all, so this drops the
        // triangles that lie wholly on one side.
        if (found != 2) continue;
        float screen[2][3];
        for (int i = 0; i < 2; ++i) {
            float c[4];
            Transform(wvp, crossings[i], c);
            // From -1..1 to pixels with row 0 on top: in 800 x 600, x = 0.5 lands at 600 and y =
            // 0.5 at 150.
            screen[i][0] = (c[0] / c[3] + 1.0f) * 0.5f * vw;
            screen[i][1] = (1.0f - c[1] / c[3]) * 0.5f * vh;
            screen[i][2] = c[2] / c[3];
        }
        float dx = screen[1][0] - screen[0][0], dy = screen[1][1] - screen[0][1];
        const float l = std::sqrt(dx * dx + dy * dy);
        // When both crossings fall on one pixel position the direction stays 0, and the quad
        // shrinks to a point that covers nothing.
        if (l > 0.0f) dx /= l, dy /= l;
        // The direction turned by a right angle and scaled to half the width. A horizontal ribbon
        // of width 4 has offsets of 0 and 2, so its corners lie 2 pixels above and below the line.
        const float ox = -dy * half, oy = dx * half;
        // Pairs of crossing and side: two triangles that share the diagonal from crossing 0, side
        // -1, to crossing 1, side 1. The depth of each crossing goes along, so the ribbons are
        // depth-tested against the models.
        const int side[6][2] = {{0, -1}, {0, 1}, {1, 1}, {1, 1}, {1, -1}, {0, -1}};
        for (const auto& k : side)
            mRibbons.push_back(InkVertex{screen[k[0]][0] + float(k[1]) * ox,
                                         screen[k[0]][1] + float(k[1]) * oy, screen[k[0]][2], color, 0.0f,
                                         0.0f});
    }
    if (mRibbons.empty()) return;
    // The engine's ortho projection of the viewport, then the device's
    // conversion (half-pixel bias, rows mirrored, depth 0..1 to -1..1).
    const float ortho[16] = {2.0f / vw, 0, 0, 0, 0, -2.0f / vh, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    const float kx = 2.0f * kPixelBias / vw, ky = 2.0f * kPixelBias / vh;
    const float conv[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, kx, ky, -1, 1};
    float mvp[16];
    Multiply(ortho, conv, mvp);
    glUseProgram(mSlim);
    glUniformMatrix4fv(U(mSlim, "uMvp"), 1, GL_FALSE, mvp);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mWhite);
    glBindVertexArray(mInkVao);
    glBindBuffer(GL_ARRAY_BUFFER, mInkVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mRibbons.size() * sizeof(InkVertex)), mRibbons.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(mRibbons.size()));
}

// glFinish blocks until the GPU has completed the frame; the swap alone may return earlier.
void GlModelReference::PresentAndFinish() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(mWindow));
    glFinish();
}

void GlModelReference::ReadPixels(std::vector<uint32_t>& out) {
    std::vector<uint32_t> rows(size_t(mWidth) * mHeight);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, GLsizei(mWidth), GLsizei(mHeight), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    out.resize(rows.size());
    // GL's row 0 is the bottom one, so the rows are turned over: at a height of 600, output row 0
    // comes from row 599.
    for (uint32_t y = 0; y < mHeight; ++y)
        for (uint32_t x = 0; x < mWidth; ++x)
            out[size_t(y) * mWidth + x] = rows[size_t(mHeight - 1 - y) * mWidth + x] | 0xFF000000u;
}

// Waits for the context that is current, which can be the engine's as well as the reference's.
void FinishModelGl() {
    glFinish();
}

}  // namespace VO50::bench
