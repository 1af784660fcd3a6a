/*
 * Draws the engine's state-based 3D model through OpenGL 3.3 or later, with optional use of newer
 * features. Setters leave dirty bits that ApplyState turns into GL calls and into a set of pending
 * uniform changes per program. DoDraw drops, merges, clears or streams a draw, then picks the toon
 * program, a slim program or the full one. Small lists are held back and merged, so code that
 * changes GL state or reads pixels calls FlushHeld first. DoPresent ends the frame, copies or
 * swaps it to the window and fences it. GL names released on other threads wait in a list for the
 * owner thread.
 */
#include "core/host/gpu/gl/GlDevice.h"

#include "core/host/gpu/gl/GlDriverTuning.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/host/gpu/gl/GlShaders.h"
#include "core/host/gpu/gl/GlSlimShaders.h"
#include "core/host/gpu/gl/GlToonShaders.h"

namespace VO50::gpu {
namespace {

// Pixel centres: engine coordinates are moved by half a pixel, minus a sliver so
// that an edge on an integer never lands exactly on a GL sample point and the
// top-left fill rule holds whatever rule the driver uses.
constexpr float kPixelBias = 0.5f - 1.0f / 256.0f;
// Primitives from which a draw is submitted at once, and the parts a large
// triangle list is sent in.
constexpr uint32_t kFlushPrimitives = 8192;
// Half of kFlushPrimitives, so a list that is split has at least two parts: 8192 triangles go as
// two parts of 12288 indices.
constexpr uint32_t kPartPrimitives = 4096;

// The internal field chooses the driver's storage, while layout and type describe the CPU texels
// given to glTexImage2D. The two flags become swizzles in PrepareTexture, so shaders need not know
// the format.
struct GlFormat {
    Format format;
    GLint internal;
    GLenum layout;
    GLenum type;
    bool opaque;  // alpha reads as 1
    bool alphaOnly;
};

// The packed _REV types read a texel as one word with its last-named component in the top bits:
// 0xAARRGGBB matches GL_BGRA with 8_8_8_8_REV. An X format shares the storage of its A twin and
// differs only in the opaque flag. A format without an entry is refused by FormatSupported and
// PrepareTexture.
constexpr GlFormat kFormats[] = {
    {Format::A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, false},
    {Format::X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true, false},
    {Format::A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, false},
    {Format::X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true, false},
    {Format::R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, true, false},
    {Format::R5G6B5, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true, false},
    {Format::X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, false},
    {Format::A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, false},
    {Format::A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, false},
    {Format::X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true, false},
    {Format::A2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, false, false},
    {Format::A2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, false, false},
    {Format::A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, true},
};

// Null means the format has no GL counterpart here, and callers must test for it. The table is
// short enough for a plain scan.
const GlFormat* FindFormat(Format f) {
    for (const GlFormat& g : kFormats)
        if (g.format == f) return &g;
    return nullptr;
}

// States are stored as plain uint32_t values, so enumerators are converted here before they are
// compared with them.
template <class E>
constexpr uint32_t U(E e) {
    return static_cast<uint32_t>(e);
}
// The enumerator's value is the index into the array, and nothing checks its range.
uint32_t Rs(const GpuDeviceBase::State& s, RenderState r) {
    return s.renderStates[static_cast<size_t>(r)];
}

// Whether blending a source of alpha 1 leaves exactly the source: a source
// factor of one and a destination factor of zero, for colour and alpha.
bool BlendCopiesOpaque(const GpuDeviceBase::State& s) {
    // With a source alpha of 1, SrcAlpha is as good as One and InvSrcAlpha as good as Zero.
    // Ordinary SrcAlpha/InvSrcAlpha blending therefore gives 1 * source + 0 * target.
    auto one = [](uint32_t f) { return f == U(Blend::One) || f == U(Blend::SrcAlpha); };
    auto zero = [](uint32_t f) { return f == U(Blend::Zero) || f == U(Blend::InvSrcAlpha); };
    if (!one(Rs(s, RenderState::SrcBlend)) || !zero(Rs(s, RenderState::DestBlend))) return false;
    // The separate alpha factors count only while their switch is on; otherwise the colour
    // factors, already checked, serve alpha too.
    return !Rs(s, RenderState::SeparateAlphaBlendEnable) ||
           (one(Rs(s, RenderState::SrcBlendAlpha)) && zero(Rs(s, RenderState::DestBlendAlpha)));
}

// Whether blending writes the source whatever its alpha: one and zero.
bool BlendCopies(const GpuDeviceBase::State& s) {
    // Stricter than BlendCopiesOpaque: the alpha-dependent factors are not accepted, so the answer
    // holds for a source of alpha 0.5 as well. DrawAsClear uses it for colours that are not
    // opaque.
    auto copy = [&](RenderState src, RenderState dst) {
        return Rs(s, src) == U(Blend::One) && Rs(s, dst) == U(Blend::Zero);
    };
    return copy(RenderState::SrcBlend, RenderState::DestBlend) &&
           (!Rs(s, RenderState::SeparateAlphaBlendEnable) ||
            copy(RenderState::SrcBlendAlpha, RenderState::DestBlendAlpha));
}

// A value outside the enum falls through the switch and gives GL_ONE, so a bad state value still
// yields a legal GL factor.
GLenum GlBlend(uint32_t b) {
    switch (static_cast<Blend>(b)) {
        case Blend::Zero:
            return GL_ZERO;
        case Blend::One:
            return GL_ONE;
        case Blend::SrcColor:
            return GL_SRC_COLOR;
        case Blend::InvSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case Blend::SrcAlpha:
            return GL_SRC_ALPHA;
        case Blend::InvSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case Blend::DestAlpha:
            return GL_DST_ALPHA;
        case Blend::InvDestAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case Blend::DestColor:
            return GL_DST_COLOR;
        case Blend::InvDestColor:
            return GL_ONE_MINUS_DST_COLOR;
    }
    return GL_ONE;
}

// An unknown value gives GL_LEQUAL.
GLenum GlCmp(uint32_t c) {
    switch (static_cast<Cmp>(c)) {
        case Cmp::Never:
            return GL_NEVER;
        case Cmp::Less:
            return GL_LESS;
        case Cmp::Equal:
            return GL_EQUAL;
        case Cmp::LessEqual:
            return GL_LEQUAL;
        case Cmp::Greater:
            return GL_GREATER;
        case Cmp::NotEqual:
            return GL_NOTEQUAL;
        case Cmp::GreaterEqual:
            return GL_GEQUAL;
        case Cmp::Always:
            return GL_ALWAYS;
    }
    return GL_LEQUAL;
}

// Only wrapping and mirroring have their own GL mode; the other address modes all become clamping
// to the edge texel.
GLenum GlAddress(uint32_t a) {
    if (a == U(TextureAddress::Wrap)) return GL_REPEAT;
    if (a == U(TextureAddress::Mirror)) return GL_MIRRORED_REPEAT;
    return GL_CLAMP_TO_EDGE;
}

// The result must fit the element count of the draw: strips and fans share vertices between
// primitives, which is why DoDraw holds and merges only the list types.
GLenum GlMode(PrimitiveType t) {
    switch (t) {
        case PrimitiveType::PointList:
            return GL_POINTS;
        case PrimitiveType::LineList:
            return GL_LINES;
        case PrimitiveType::LineStrip:
            return GL_LINE_STRIP;
        case PrimitiveType::TriangleList:
            return GL_TRIANGLES;
        case PrimitiveType::TriangleStrip:
            return GL_TRIANGLE_STRIP;
        case PrimitiveType::TriangleFan:
            return GL_TRIANGLE_FAN;
    }
    return GL_POINTS;
}

// Vectors are rows multiplied from the left, so a * b applies a first, then b. The output is
// written while the inputs are still being read, so out must not be the same array as a or b.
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
    // The nine cofactors, with their alternating signs already applied. The first row of them also
    // gives the determinant below.
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    // A matrix that flattens space has no inverse; a factor of 0 then gives zero normals instead
    // of infinities. For a scale of (2, 1, 1) the determinant is 2, the diagonal cofactors are 1,
    // 2, 2 and the result is 0.5, 1, 1.
    float k = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    // inverse = adjugate / det = cofactor^T / det; its transpose is the cofactor matrix / det.
    float r[9] = {A, B, C, D, E, F, G, H, I};
    for (int n = 0; n < 9; ++n) out[n] = r[n] * k;
}

// Takes 0xAARRGGBB and writes red, green, blue, alpha in that order: 0x80FF0000 gives 1, 0, 0 and
// about 0.502.
void ColorToFloats(uint32_t c, float* out) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// GL never hands out the name 0 for a shader that was created, so 0 serves as the failure value.
// On failure the shader is deleted here and error holds the driver's log, cut to what fits the
// buffer.
uint32_t CompileShader(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader compile failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// A program from its two sources (the fragment source after an optional
// prefix); 0 with the reason in error.
uint32_t LinkProgram(const char* vertex, const char* fragmentPrefix, const char* fragment,
                     std::string& error) {
    GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    std::string fsText;
    // The version directive has to come before any other code, so a source used with a prefix must
    // not carry its own. A prefix that is empty but not null still takes this path and gets the
    // directive; a null prefix passes the source through untouched.
    if (fragmentPrefix) fsText = std::string("#version 330 core\n") + fragmentPrefix + fragment;
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragmentPrefix ? fsText.c_str() : fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader is only marked for deletion here. It goes together with the program, so
    // nobody has to keep the two names.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("shader link failed: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

// Any failure of Init is reported as NotAvailable with its reason, and the half-built device is
// destroyed on return, so the destructor has to cope with an Init that stopped at any point. The
// listener is set only after Init succeeds, and it hears Created before the caller's pointer is
// filled.
Result GlDevice::Create(const GlDeviceOptions& options, std::unique_ptr<GpuDevice>& out, std::string* error) {
    out.reset();
    std::unique_ptr<GlDevice> d(new GlDevice());
    std::string why;
    if (!d->Init(options, why)) {
        if (error) *error = why;
        return Result::NotAvailable;
    }
    d->SetEventListener(options.listener);
    d->Fire(DeviceEvent::Created);
    out = std::move(d);
    return Result::Ok;
}

bool GlDevice::Init(const GlDeviceOptions& o, std::string& error) {
    // Tested before the window exists, so a bad size costs nothing to refuse. Both sides must lie
    // in 1 to 16384.
    if (o.width == 0 || o.height == 0 || o.width > 16384 || o.height > 16384) {
        error = "bad back buffer size";
        return false;
    }
    // Must precede the GL calls below: they, and epoxy's version query, need the context that
    // belongs to this window.
    if (!mWindow.Create(o.width, o.height, o.visible, o.title, error)) return false;
    mOwnBackBuffer = o.ownBackBuffer;
    // SDL may return null when no video driver is active. With the offscreen driver DoPresent may
    // skip the copy of an unchanged frame, because no window can be uncovered there.
    const char* driver = SDL_GetCurrentVideoDriver();
    mNoExposure = driver && std::strcmp(driver, "offscreen") == 0;
    // epoxy reports ten times the major version plus the minor one, so 33 is 3.3.
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is not available";
        return false;
    }
    // glGetString may return null, which std::string cannot be built from; hence the fallbacks in
    // the next lines.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    mAdapter = std::string(renderer ? renderer : "OpenGL") + " (" + (vendor ? vendor : "") + ")";

    Caps caps;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // If the query leaves nothing usable, 2048 is taken as the largest texture side.
    caps.maxTextureWidth = caps.maxTextureHeight = static_cast<uint32_t>(maxSize > 0 ? maxSize : 2048);
    SetCapsInternal(caps);

    // The slim programs are built up front, so a shader the driver rejects fails the start. The
    // full and toon programs are left to the first draw that needs them.
    for (int slot = 0; slot < kSlimSlots; ++slot)
        if (!InitSlimProgram(slot, error)) return false;

    // Streaming buffers: written front to back, orphaned when full (and
    // doubled when one draw needs more). Small, because every orphaning hands
    // out fresh storage that a software driver clears: a few MB each time is
    // fresh pages from the system, faulted in at the next frame's cost, where
    // a smaller block comes back from the allocator's free memory.
    mVboCapacity = 512u << 10;
    // Indices are 16 bits wide, so this holds 65536 of them before the stream wraps.
    mIboCapacity = 128u << 10;
    // Persistent mapping needs immutable buffer storage, which is core from 4.4 and an extension
    // before that. The flag decides for the device's whole life which of the two paths RenewStream
    // and Stream take.
    mPersistentStreams = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage");
    glGenVertexArrays(3, mVaos);
    // The index buffer binding is part of the vertex array, so one has to be bound before
    // RenewStream binds that buffer.
    glBindVertexArray(mVaos[0]);
    if (!RenewStream(0, mVboCapacity) || !RenewStream(1, mIboCapacity)) {
        error = "no storage for the stream buffers";
        return false;
    }
    // Without persistent storage RenewStream returns before it sets up the layouts, so they are
    // set here once. The buffer names stay the same on that path, and the layouts stay valid.
    PointLayoutsAtStreams();
    // Constant values for the attributes a layout has no array for: a zero normal and a white
    // colour. They belong to the context and not to a vertex array, so setting them once is
    // enough.
    glVertexAttrib3f(1, 0, 0, 0);
    glVertexAttrib4f(2, 1, 1, 1, 1);

    // Back buffer.
    glGenFramebuffers(1, &mBackFbo);
    glGenRenderbuffers(1, &mBackColor);
    glGenRenderbuffers(1, &mBackDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, mBackColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, o.width, o.height);
    glBindRenderbuffer(GL_RENDERBUFFER, mBackDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, o.width, o.height);
    glBindFramebuffer(GL_FRAMEBUFFER, mBackFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mBackColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mBackDepth);
    // Some drivers refuse a combination of attachments only at this point, so the check is needed
    // although each call above went through.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "back buffer framebuffer incomplete";
        return false;
    }
    // New renderbuffer storage has undefined contents; the clear makes a frame read or shown
    // before any drawing black.
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // What a stage without a texture samples.
    glGenTextures(1, &mWhite);
    glBindTexture(GL_TEXTURE_2D, mWhite);
    const uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
    // Without this limit a texture that has only level 0 is incomplete under a mipmapping filter
    // and would not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    glGenSamplers(kMaxTextureStages, mSamplers);
    // A bound sampler object overrides the texture's own filter and wrap settings, so those are
    // set per unit in ApplySamplers and not per texture. The bindings made here last as long as
    // the device.
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) glBindSampler(i, mSamplers[i]);
    // GL takes flat-shaded values from a primitive's last vertex by default; this moves the choice
    // to the first.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glFrontFace(GL_CCW);
    // Rows of uploaded texels start on multiples of 4 bytes. The uploads give no row length, so a
    // texture's pitch must be its row size rounded up to 4: a 3-texel R5G6B5 row of 6 bytes takes
    // 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    // Zero switches fencing off: FenceFrame then returns at once and FrontIsFree answers no. The
    // upper limit is the size of the fence arrays.
    mFramesInFlight = std::min<uint32_t>(o.framesInFlight, kMaxFramesInFlight);
    // Clip control can turn the window's origin to the upper left. Without it UpdateDirect keeps
    // the scene in the framebuffer and DoPresent flips it while copying.
    mClipControl = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    // The size has to be known before UpdateDirect, which compares it with the window's drawable
    // size.
    SetBackBufferSize(o.width, o.height);
    ApplyState();
    UpdateDirect();
    // The comma expression stores the message and then yields false.
    return glGetError() == GL_NO_ERROR || (error = "OpenGL error during start-up", false);
}

// The slot is a set of bits: kSlimScreen selects the vertex shader for vertices already in pixels,
// kSlimAlphaTest puts a define in front of the shared fragment shader. DoDraw composes the same
// bits to find the program again.
bool GlDevice::InitSlimProgram(int slot, std::string& error) {
    const uint32_t program =
        LinkProgram((slot & kSlimScreen) ? kGlSlimScreenVertexShader : kGlSlimVertexShader,
                    (slot & kSlimAlphaTest) ? kGlSlimAlphaTestDefine : "", kGlSlimFragmentShader, error);
    if (!program) return false;
    mSlimPrograms[slot] = program;
    UseProgram(program);
    // The location is -1 for a uniform that a variant does not have, which glUniform calls ignore.
    auto L = [&](const char* n) { return glGetUniformLocation(program, n); };
    mSlimU[slot] =
        SlimUniforms{L("uMvp"), L("uViewport"), L("uBias"), L("uTex0"), L("uAlphaFunc"), L("uAlphaRef")};
    // Uniform values are stored in the program, so the texture unit and the bias are set once and
    // survive switches to other programs.
    glUniform1i(mSlimU[slot].tex0, 0);
    if (mSlimU[slot].bias >= 0) glUniform1f(mSlimU[slot].bias, kPixelBias);
    // A newly linked program has none of the current state, so its first draw must send all of it.
    mSlimDirty[slot] = kDirtyAll;
    return true;
}

// Called by the first draw that the slim programs cannot serve. On failure mProgram stays 0, so a
// later draw tries again.
bool GlDevice::InitFullProgram(std::string& error) {
    mProgram = LinkProgram(kGlVertexShader, nullptr, kGlFragmentShader, error);
    if (!mProgram) return false;
    UseProgram(mProgram);
    auto L = [&](const char* n) { return glGetUniformLocation(mProgram, n); };
    // Filled by position: the order of names here must be the order of the fields of Uniforms, or
    // values end up in the wrong uniforms without any error.
    mUniforms = Uniforms{L("uScreen"),        L("uLighting"),     L("uHasColor"),   L("uSpecularEnable"),
                         L("uWorldView"),     L("uProj"),         L("uNormalMat"),  L("uViewport"),
                         L("uBias"),          L("uLightCount"),   L("uLightType"),  L("uLightDiffuse"),
                         L("uLightSpecular"), L("uLightAmbient"), L("uLightPos"),   L("uLightDir"),
                         L("uLightAtt"),      L("uLightSpot"),    L("uMatDiffuse"), L("uMatAmbient"),
                         L("uMatSpecular"),   L("uMatEmissive"),  L("uMatPower"),   L("uGlobalAmbient"),
                         L("uTex0"),          L("uFlat"),         L("uColorOp"),    L("uAlphaOp"),
                         L("uTFactor"),       L("uSpecularAdd"),  L("uAlphaFunc"),  L("uAlphaRef")};
    glUniform1i(mUniforms.tex0, 0);
    glUniform1f(mUniforms.bias, kPixelBias);
    mFullDirty = kDirtyAll;
    return true;
}

// mCurrentProgram mirrors what GL has bound, so programs must be switched only through here; a
// direct glUseProgram would make a later call skip a switch it needs.
void GlDevice::UseProgram(uint32_t program) {
    if (program == mCurrentProgram) return;
    glUseProgram(program);
    mCurrentProgram = program;
}

// Called by the first toon draw. There is no dirty mask for this program, because BindToonProgram
// sends its changing uniforms for each draw.
bool GlDevice::InitToonProgram(std::string& error) {
    mToonProgram = LinkProgram(kGlToonVertexShader, nullptr, kGlToonFragmentShader, error);
    if (!mToonProgram) {
        error = "toon " + error;
        return false;
    }
    UseProgram(mToonProgram);
    auto L = [&](const char* n) { return glGetUniformLocation(mToonProgram, n); };
    // Filled by position, like the uniforms of the full program.
    mToonU = ToonUniforms{L("uWvp"),     L("uInvWorld"), L("uViewport"), L("uBias"),       L("uRamp"),
                          L("uSurface"), L("uLight0"),   L("uLight1"),   L("uLightColor"), L("uMatDiffuse")};
    // Units 2 and 3 are the ones DoDraw binds the ramp and the surface texture to; the numbers
    // must change together.
    glUniform1i(mToonU.ramp, 2);
    glUniform1i(mToonU.surface, 3);
    glUniform1f(mToonU.bias, kPixelBias);
    return true;
}

// The GL part runs only if Init got as far as a working slim program, since before that there may
// be no context. Names that were never created are 0, which the array deletions ignore. Textures
// are detached before the garbage is collected, and the window member outlives this body, so the
// context is still there for the deletions.
GlDevice::~GlDevice() {
    FireShutdownEvents();
    DetachTextures();
    if (mSlimPrograms[kSlim]) {
        DoCollectGarbage();
        ReleaseFences();
        if (mCursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(mCursor));
        if (mProgram) glDeleteProgram(mProgram);
        for (uint32_t p : mSlimPrograms)
            if (p) glDeleteProgram(p);
        if (mToonProgram) glDeleteProgram(mToonProgram);
        if (mPixelQueries[0]) glDeleteQueries(2, mPixelQueries);
        glDeleteVertexArrays(3, mVaos);
        glDeleteBuffers(1, &mVbo);
        glDeleteBuffers(1, &mIbo);
        glDeleteFramebuffers(1, &mBackFbo);
        glDeleteRenderbuffers(1, &mBackColor);
        glDeleteRenderbuffers(1, &mBackDepth);
        glDeleteTextures(1, &mWhite);
        glDeleteSamplers(kMaxTextureStages, mSamplers);
    }
}

// Render targets are limited to the two 32-bit formats because PrepareRenderTarget gives them
// RGBA8 storage whatever the format.
bool GlDevice::FormatSupported(Format format, uint32_t usage) const {
    if (usage & Usage::RenderTarget) return format == Format::A8R8G8B8 || format == Format::X8R8G8B8;
    return FindFormat(format) != nullptr;
}

// ------------------------------------------------------------- textures

void GlDevice::DoReleaseTexture(GpuTexture::DeviceObjects& o) {
    // Only the owner thread may call GL. The held draw may still use the texture, and deleting a
    // bound texture unbinds it, so that draw has to go out first. Other threads leave the names
    // for DoCollectGarbage.
    if (OnOwnerThread()) {
        FlushHeld();
        if (o.texture) glDeleteTextures(1, &o.texture);
        if (o.framebuffer) glDeleteFramebuffers(1, &o.framebuffer);
        if (o.depth) glDeleteRenderbuffers(1, &o.depth);
    } else {
        std::lock_guard<std::mutex> lock(mGarbageMutex);
        if (o.texture) mGarbageTextures.push_back(o.texture);
        if (o.framebuffer) mGarbageFramebuffers.push_back(o.framebuffer);
        if (o.depth) mGarbageRenderbuffers.push_back(o.depth);
    }
    // Clears the names so that a second release of the same objects finds nothing to delete.
    o = GpuTexture::DeviceObjects();
}

// Owner thread only. It does not flush the held draw itself: ProcessUploads does that before
// calling here.
void GlDevice::DoCollectGarbage() {
    std::lock_guard<std::mutex> lock(mGarbageMutex);
    for (GLuint t : mGarbageTextures) glDeleteTextures(1, &t);
    for (GLuint f : mGarbageFramebuffers) glDeleteFramebuffers(1, &f);
    for (GLuint r : mGarbageRenderbuffers) glDeleteRenderbuffers(1, &r);
    mGarbageTextures.clear();
    mGarbageFramebuffers.clear();
    mGarbageRenderbuffers.clear();
}

// Whether every texel of an A8R8G8B8 level 0 has alpha 255; most pictures
// with transparency answer within their first row.
bool GlDevice::TexelsOpaque(const GpuTexture& t) {
    // For the other formats false means only that no scan was made; SourceOpaque first looks at
    // the opaque flag of the format.
    if (t.GetFormat() != Format::A8R8G8B8) return false;
    const uint8_t* base = t.mTexels.get();
    for (uint32_t y = 0; y < t.GetHeight(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(base + size_t(y) * t.mPitch);
        // All texels of a row are ANDed and tested once at its end. A single alpha below 255
        // clears a bit that stays cleared: 0xFF & 0x80 leaves 0x80, and the test fails.
        uint32_t all = 0xFF000000u;
        for (uint32_t x = 0; x < t.GetWidth(); ++x) all &= row[x];
        if ((all & 0xFF000000u) != 0xFF000000u) return false;
    }
    return true;
}

bool GlDevice::PrepareTexture(GpuTexture& t) {
    // An upload must not reach the draws held before it.
    if (mHeld.active && (t.mObjects.texture == 0 || t.mDirty || t.mMipsDirty)) FlushHeld();
    const GlFormat* f = FindFormat(t.GetFormat());
    if (!f) return false;
    const GLenum target = t.IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    // The texels may not be at hand. The return below then still reports success if an earlier
    // upload left a texture, which keeps drawing with its old image.
    bool ready = WithTexels(t, [&](GpuTexture& tex) {
        const bool fresh = tex.mObjects.texture == 0;
        if (!fresh && !tex.mDirty && !tex.mMipsDirty) return;
        if (fresh) {
            glGenTextures(1, &tex.mObjects.texture);
            glBindTexture(target, tex.mObjects.texture);
            uint32_t maxLevel = 0;
            if (tex.HasMipChain()) {
                // Counts the levels down to 1x1. For 256x64 the loop halves 256 eight times, so
                // full is 9 and the last level is 8.
                uint32_t full = 1;
                for (uint32_t s = std::max(tex.GetWidth(), tex.GetHeight()); s > 1; s >>= 1) ++full;
                maxLevel = (tex.GetUsage() & Usage::AutoGenMipMap) ? full - 1 : tex.GetLevelCount() - 1;
            }
            glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
            // The highest level must be one that is really allocated below; a gap in the chain
            // makes the texture incomplete, and it would no longer sample its image.
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(maxLevel));
            // The unused bits of an X format may hold anything, so alpha is read as the constant 1
            // instead.
            if (f->opaque) glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
            if (f->alphaOnly) {
                // The single channel is stored as red; shaders see it as alpha, with black as the
                // colour.
                const GLint sw[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
                glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, sw);
            }
            // Allocates the smaller levels without contents; glGenerateMipmap fills them from
            // level 0 further down. Sides stop at 1, so level 7 of 256x64 is 2x1.
            for (uint32_t level = 1; level <= maxLevel; ++level) {
                GLsizei w = std::max<GLsizei>(1, tex.GetWidth() >> level),
                        h = std::max<GLsizei>(1, tex.GetHeight() >> level);
                for (int face = 0; face < (tex.IsCube() ? 6 : 1); ++face)
                    glTexImage2D(tex.IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D, level,
                                 f->internal, w, h, 0, f->layout, f->type, nullptr);
            }
        } else {
            glBindTexture(target, tex.mObjects.texture);
        }
        if (fresh || tex.mDirty) {
            // Faces lie one after another in the texels, this many bytes apart.
            const size_t faceBytes = static_cast<size_t>(tex.mPitch) * tex.GetHeight();
            // Worked out at upload because the CPU texels may be dropped at the end of this block.
            // SourceOpaque relies on the answer later.
            tex.mTexelsOpaque = !tex.IsCube() && TexelsOpaque(tex);
            CountUpload(uint64_t(faceBytes) * (tex.IsCube() ? 6 : 1));
            for (int face = 0; face < (tex.IsCube() ? 6 : 1); ++face)
                glTexImage2D(tex.IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D, 0,
                             f->internal, tex.GetWidth(), tex.GetHeight(), 0, f->layout, f->type,
                             tex.mTexels.get() + face * faceBytes);
            // Levels made from the previous image are stale once level 0 has been replaced.
            if (tex.HasMipChain()) tex.mMipsDirty = true;
        }
        // The smaller levels come from level 0 and not from the caller's texels. A texture whose
        // mipmaps alone are stale gets here without a new upload.
        if (tex.HasMipChain() && tex.mMipsDirty) glGenerateMipmap(target);
        tex.mDirty = false;
        tex.mMipsDirty = false;
        // The driver keeps its own copy of the image. A large copy is a
        // mapping of its own and goes back to the system as it is freed.
        tex.DropTexelsAfterUpload();
    });
    return ready || t.mObjects.texture != 0;
}

// Creates the colour texture, the depth buffer and the framebuffer on first use; the framebuffer's
// name marks that this was done. A lost texture gets no new objects.
bool GlDevice::PrepareRenderTarget(GpuTexture& t) {
    if (t.mObjects.framebuffer) return true;
    if (t.IsLost()) return false;
    GpuTexture::DeviceObjects& o = t.mObjects;
    glGenTextures(1, &o.texture);
    glBindTexture(GL_TEXTURE_2D, o.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.GetWidth(), t.GetHeight(), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    // Only level 0 exists, so a mipmapping sampler must be kept from looking for more.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Sampling an X8R8G8B8 target later must give alpha 1, whatever the drawing left in the stored
    // channel.
    if (t.GetFormat() == Format::X8R8G8B8) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glGenRenderbuffers(1, &o.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, o.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t.GetWidth(), t.GetHeight());
    glGenFramebuffers(1, &o.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, o.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, o.texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, o.depth);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // A new target starts cleared, so read-back before any drawing is defined.
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the scissor test and the write masks, so all of them are opened before the
    // clear below.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return complete;
}

// Null stands for the back buffer: the window's framebuffer 0 when drawing directly, the device's
// own otherwise. A target that cannot be prepared falls back to the same answer, so the result can
// be bound in any case.
uint32_t GlDevice::FramebufferOf(GpuTexture* target) {
    if (!target) return mDirect ? 0 : mBackFbo;
    return PrepareRenderTarget(*target) ? target->mObjects.framebuffer : FramebufferOf(nullptr);
}

void GlDevice::ProcessUploads() {
    FlushHeld();
    DoCollectGarbage();
    // Moves the waiting textures into mUploads, so that those put back in the loop below wait for
    // a later call and do not extend this loop.
    TakePendingUploads(mUploads);
    // A draw uploads its own texture when it is still waiting; beyond that a
    // few megabytes a frame, so that a location's pictures arriving together
    // cost a few milliseconds over several frames, not one long frame (a
    // frame that builds masks through many render targets included).
    for (size_t i = 0; i < mUploads.size(); ++i) {
        GpuTexture* t = mUploads[i];
        // A render target has no texels to send; its objects are made when it is first bound or
        // sampled.
        if (t->IsRenderTarget()) continue;
        // Tested before an upload and not after, so one texture may pass the limit and a texture
        // larger than the whole budget still gets its turn.
        if (mUploadedAhead >= kUploadAheadBytesPerFrame) {
            OnTextureChanged(t);  // waits for the next frame
            continue;
        }
        // Read before PrepareTexture, which sets the name. Only first uploads count against the
        // budget; changes to textures that already exist do not.
        const bool fresh = t->mObjects.texture == 0;
        if (PrepareTexture(*t) && fresh) mUploadedAhead += t->TexelBytes();
    }
    mUploads.clear();
}

// ---------------------------------------------------------------- state

void GlDevice::BindTarget() {
    // FramebufferOf may create the target, so this can allocate and clear on first use.
    const State& s = GetState();
    glBindFramebuffer(GL_FRAMEBUFFER, FramebufferOf(s.renderTarget));
    // The window's rows run bottom up: an upper-left origin keeps the
    // engine's top row on top (and the windings as they were).
    const int origin = OnWindow() ? 1 : 0;
    if (mClipControl && origin != mOrigin) {
        glClipControl(origin ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        mOrigin = origin;
    }
}

// Changes the top of a rectangle into the row GL wants. The device's own framebuffers store the
// top row first, so there it is unchanged. The window counts from the bottom: in a 600-row window,
// top 100 and height 50 give 600 - 100 - 50 = 450.
int32_t GlDevice::GlY(int32_t top, int32_t height) const {
    if (!OnWindow()) return top;
    uint32_t w = 0, h = 0;
    GetBackBufferSize(w, h);
    return static_cast<int32_t>(h) - top - height;
}

// Both rectangles go through GlY, so this must run again whenever the target changes between the
// window and a framebuffer, even if the rectangles themselves stay the same.
void GlDevice::ApplyViewportAndScissor() {
    const State& s = GetState();
    const Viewport& v = s.viewport;
    glViewport(static_cast<GLint>(v.x), GlY(static_cast<int32_t>(v.y), static_cast<int32_t>(v.height)),
               static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
    glDepthRange(v.minZ, v.maxZ);
    const Rect& r = s.scissor;
    // Negative edges are cut off before the size is taken, so a rectangle from -10 to 50 becomes 0
    // with width 50. An inverted rectangle gets size 0, since glScissor rejects negative sizes.
    int32_t l = std::max(r.left, 0), t = std::max(r.top, 0);
    int32_t w = std::max(r.right - l, 0), h = std::max(r.bottom - t, 0);
    glScissor(l, GlY(t, h), w, h);
}

// Decides whether the scene goes straight into the window, which saves the copy in DoPresent. That
// needs clip control for the row order and a drawable of exactly the back buffer's size. It runs
// at the start of a scene, after ProcessUploads has sent the held draw to the old surface.
void GlDevice::UpdateDirect() {
    uint32_t w = 0, h = 0;
    GetBackBufferSize(w, h);
    int dw = 0, dh = 0;
    mWindow.GetDrawableSize(dw, dh);
    // Drawing only what changed needs a back buffer that keeps the last
    // frame: a framebuffer of the device's own.
    const bool direct = mClipControl && !mOwnBackBuffer && (!PartialRedrawOn() || PartialRedrawResting()) &&
                        dw == static_cast<int>(w) && dh == static_cast<int>(h);
    if (direct == mDirect) return;
    mDirect = direct;
    // What was remembered about the last frame, and the depth clears still waiting, belong to the
    // surface being left.
    ForgetLastFrame();
    mPendingDepthClears.clear();
    BindTarget();
    if (direct) {
        // A back buffer starts black, as the framebuffer does after a resize.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // The clear above opened the write masks and switched the scissor test off; this puts the
        // engine's settings back.
        ApplyRenderStates();
    }
    ApplyViewportAndScissor();
}

// Carries out the depth clears that DoClear put off. They run in the order they were asked for, so
// where two overlap the later value stays. Callers flush the held draw first, because depth mask
// and scissor change here.
void GlDevice::MakePendingDepthClears() {
    if (mPendingDepthClears.empty()) return;
    glDepthMask(GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    for (const PendingDepthClear& c : mPendingDepthClears) {
        const int32_t h = c.rect.bottom - c.rect.top;
        glScissor(c.rect.left, GlY(c.rect.top, h), c.rect.right - c.rect.left, h);
        glClearDepth(c.z);
        // An entry may have lost one of its bits to a later clear that covers it, and then clears
        // only depth or only stencil.
        glClear(c.bits);
    }
    mPendingDepthClears.clear();
    ApplyRenderStates();
    ApplyViewportAndScissor();
}

// Sends the complete set and does not compare with earlier values. Other methods use it to undo
// their own changes of masks and switches.
void GlDevice::ApplyRenderStates() {
    const State& s = GetState();
    const bool z = Rs(s, RenderState::ZEnable) != 0;
    if (z)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(Rs(s, RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    glDepthFunc(GlCmp(Rs(s, RenderState::ZFunc)));

    // Mirrors GL's blend switch. DoDraw may turn blending off for one opaque draw and corrects the
    // switch by comparing with this flag.
    mBlendEnabled = Rs(s, RenderState::AlphaBlendEnable) != 0;
    if (mBlendEnabled)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    GLenum src = GlBlend(Rs(s, RenderState::SrcBlend)), dst = GlBlend(Rs(s, RenderState::DestBlend));
    if (Rs(s, RenderState::SeparateAlphaBlendEnable))
        glBlendFuncSeparate(src, dst, GlBlend(Rs(s, RenderState::SrcBlendAlpha)),
                            GlBlend(Rs(s, RenderState::DestBlendAlpha)));
    else
        glBlendFunc(src, dst);

    // Engine windings are on-screen with y down; mirrored rows make an
    // on-screen clockwise triangle counter-clockwise for GL.
    uint32_t cull = Rs(s, RenderState::CullMode);
    // The front face is GL_CCW, which is what an engine clockwise triangle looks like to GL, so
    // culling Cw means culling front faces.
    if (cull == U(Cull::Cw)) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
    } else if (cull == U(Cull::Ccw)) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    uint32_t fill = Rs(s, RenderState::FillMode);
    glPolygonMode(GL_FRONT_AND_BACK, fill == U(FillMode::Wireframe) ? GL_LINE
                                     : fill == U(FillMode::Point)   ? GL_POINT
                                                                    : GL_FILL);
    if (Rs(s, RenderState::ScissorTestEnable))
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    // The back buffer has no alpha to write (X8R8G8B8): it stays opaque.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, s.renderTarget ? GL_TRUE : GL_FALSE);
}

// The full program must be in use, because glUniform calls act on the current program. The mask
// holds the changes since this program last drew, which may be many ApplyState calls ago.
void GlDevice::ApplyFullUniforms(uint32_t dirty) {
    const State& s = GetState();
    if (dirty & (kDirtyViewport | kDirtyTarget)) {
        // A viewport side of 0 is sent as 1, the same substitute ApplySlimUniforms uses where the
        // side is a divisor.
        const Viewport& v = s.viewport;
        glUniform4f(mUniforms.viewport, static_cast<float>(v.x), static_cast<float>(v.y),
                    static_cast<float>(v.width ? v.width : 1), static_cast<float>(v.height ? v.height : 1));
    }
    if (dirty & kDirtyStageStates) {
        // The first six stage states are the colour operation with its two arguments, then the
        // alpha operation with its two. ChooseProgram, LeavesEveryPixel and ConstantOutput count
        // on the same places.
        const uint32_t* st = s.stageStates[0];
        glUniform3i(mUniforms.colorOp, static_cast<GLint>(st[0]), static_cast<GLint>(st[1]),
                    static_cast<GLint>(st[2]));
        glUniform3i(mUniforms.alphaOp, static_cast<GLint>(st[3]), static_cast<GLint>(st[4]),
                    static_cast<GLint>(st[5]));
    }
    if (dirty & (kDirtyTransforms | kDirtyLights | kDirtyMaterial)) ApplyTransformsAndLights(dirty);
    if (!(dirty & (kDirtyRenderStates | kDirtyTarget))) return;
    glUniform1i(mUniforms.flat, Rs(s, RenderState::ShadeMode) == U(ShadeMode::Flat) ? 1 : 0);
    glUniform1i(mUniforms.specularEnable, Rs(s, RenderState::SpecularEnable) ? 1 : 0);
    float c[4];
    ColorToFloats(Rs(s, RenderState::TextureFactor), c);
    glUniform4fv(mUniforms.tfactor, 1, c);
    ColorToFloats(Rs(s, RenderState::Ambient), c);
    glUniform4fv(mUniforms.globalAmbient, 1, c);
    // With the test off, 0 is sent whatever comparison is stored. The reference value is cut to
    // its low 8 bits.
    glUniform1i(mUniforms.alphaFunc,
                Rs(s, RenderState::AlphaTestEnable) ? static_cast<GLint>(Rs(s, RenderState::AlphaFunc)) : 0);
    glUniform1i(mUniforms.alphaRef, static_cast<GLint>(Rs(s, RenderState::AlphaRef) & 0xFF));
}

void GlDevice::ApplySamplers() {
    const State& s = GetState();
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
        const uint32_t* ss = s.samplerStates[i];
        const bool linearMag = ss[static_cast<size_t>(SamplerState::MagFilter)] == U(TextureFilter::Linear);
        const bool linearMin = ss[static_cast<size_t>(SamplerState::MinFilter)] == U(TextureFilter::Linear);
        // GL packs the minification and mip filters into one value. Linear minification with a
        // Point mip filter gives GL_LINEAR_MIPMAP_NEAREST; a mip filter that is neither Linear nor
        // Point leaves the smaller levels unused.
        const uint32_t mip = ss[static_cast<size_t>(SamplerState::MipFilter)];
        GLenum minf;
        if (mip == U(TextureFilter::Linear))
            minf = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        else if (mip == U(TextureFilter::Point))
            minf = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else
            minf = linearMin ? GL_LINEAR : GL_NEAREST;
        glSamplerParameteri(mSamplers[i], GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(mSamplers[i], GL_TEXTURE_MIN_FILTER, minf);
        glSamplerParameteri(mSamplers[i], GL_TEXTURE_WRAP_S,
                            GlAddress(ss[static_cast<size_t>(SamplerState::AddressU)]));
        glSamplerParameteri(mSamplers[i], GL_TEXTURE_WRAP_T,
                            GlAddress(ss[static_cast<size_t>(SamplerState::AddressV)]));
    }
}

// The transforms are stored as world, view and projection at 0, 1 and 2. They are row-major for
// row vectors, which is the same memory as GL's column-major matrices for column vectors, so they
// are sent without transposing.
void GlDevice::ApplyTransformsAndLights(uint32_t dirty) {
    const State& s = GetState();
    const float* world = s.transforms[0].m;
    const float* view = s.transforms[1].m;
    float wv[16];
    Multiply(world, view, wv);
    if (dirty & kDirtyTransforms) {
        float n[9];
        NormalMatrix(wv, n);
        glUniformMatrix4fv(mUniforms.worldView, 1, GL_FALSE, wv);
        glUniformMatrix4fv(mUniforms.proj, 1, GL_FALSE, s.transforms[2].m);
        glUniformMatrix3fv(mUniforms.normalMat, 1, GL_FALSE, n);
    }
    // Light positions and directions are sent in view space, so a new view matrix makes them stale
    // even if no light was touched.
    if (dirty & (kDirtyLights | kDirtyTransforms)) {
        GLint types[kMaxActiveLights];
        float diffuse[kMaxActiveLights * 4], specular[kMaxActiveLights * 4], ambient[kMaxActiveLights * 4];
        float pos[kMaxActiveLights * 3], dir[kMaxActiveLights * 3], att[kMaxActiveLights * 4],
            spot[kMaxActiveLights * 3];
        // Counts the enabled lights and packs them without gaps. Once kMaxActiveLights are found
        // the rest are left out, so lights with lower indices win.
        int n = 0;
        for (uint32_t i = 0; i < kMaxLights && n < static_cast<int>(kMaxActiveLights); ++i) {
            if (!s.lightEnabled[i]) continue;
            const Light& l = s.lights[i];
            types[n] = static_cast<GLint>(l.type);
            const ColorValue* cs[3] = {&l.diffuse, &l.specular, &l.ambient};
            float* outs[3] = {diffuse, specular, ambient};
            for (int k = 0; k < 3; ++k) {
                outs[k][n * 4 + 0] = cs[k]->r;
                outs[k][n * 4 + 1] = cs[k]->g;
                outs[k][n * 4 + 2] = cs[k]->b;
                outs[k][n * 4 + 3] = cs[k]->a;
            }
            // Lights are given in world space; lighting runs in view space.
            for (int c = 0; c < 3; ++c) {
                pos[n * 3 + c] = l.position.x * view[0 * 4 + c] + l.position.y * view[1 * 4 + c] +
                                 l.position.z * view[2 * 4 + c] + view[3 * 4 + c];
                // A direction gets the rotation part only; the translation in the view matrix's
                // last row is for positions.
                dir[n * 3 + c] = l.direction.x * view[0 * 4 + c] + l.direction.y * view[1 * 4 + c] +
                                 l.direction.z * view[2 * 4 + c];
            }
            att[n * 4 + 0] = l.range;
            att[n * 4 + 1] = l.attenuation0;
            att[n * 4 + 2] = l.attenuation1;
            att[n * 4 + 3] = l.attenuation2;
            // Theta and phi are whole cone angles in radians, while a comparison against the axis
            // needs the half angle: a cone of 60 degrees gives cos 30, about 0.866.
            spot[n * 3 + 0] = std::cos(l.theta * 0.5f);
            spot[n * 3 + 1] = std::cos(l.phi * 0.5f);
            spot[n * 3 + 2] = l.falloff;
            ++n;
        }
        glUniform1i(mUniforms.lightCount, n);
        // With no light enabled the arrays are uninitialised and are not sent; the count of 0
        // above still is.
        if (n > 0) {
            glUniform1iv(mUniforms.lightType, n, types);
            glUniform4fv(mUniforms.lightDiffuse, n, diffuse);
            glUniform4fv(mUniforms.lightSpecular, n, specular);
            glUniform4fv(mUniforms.lightAmbient, n, ambient);
            glUniform3fv(mUniforms.lightPos, n, pos);
            glUniform3fv(mUniforms.lightDir, n, dir);
            glUniform4fv(mUniforms.lightAtt, n, att);
            glUniform3fv(mUniforms.lightSpot, n, spot);
        }
    }
    if (dirty & kDirtyMaterial) {
        const Material& m = s.material;
        glUniform4f(mUniforms.matDiffuse, m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a);
        glUniform4f(mUniforms.matAmbient, m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a);
        glUniform4f(mUniforms.matSpecular, m.specular.r, m.specular.g, m.specular.b, m.specular.a);
        glUniform4f(mUniforms.matEmissive, m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a);
        glUniform1f(mUniforms.matPower, m.power);
    }
}

// The target comes first because GlY and the colour mask depend on what is bound. TakeDirty hands
// the bits over, so uniform changes would be lost if they were not added to the programs' own
// masks below.
void GlDevice::ApplyState() {
    const uint32_t dirty = TakeDirty();
    if (dirty & kDirtyTarget) BindTarget();
    if (dirty & (kDirtyViewport | kDirtyScissor | kDirtyTarget)) ApplyViewportAndScissor();
    if (dirty & (kDirtyRenderStates | kDirtyTarget)) ApplyRenderStates();
    if (dirty & kDirtySamplers) ApplySamplers();
    // Uniforms belong to each program: each takes the changes when it draws.
    mFullDirty |= dirty;
    for (uint32_t& d : mSlimDirty) d |= dirty;
}

// Picks the cheapest program that gives the same picture. Kind 0 is lit vertices, 1 coloured ones
// and 2 vertices already in pixels. The slim programs compute texel times vertex colour only, so
// lighting, flat shading or any other stage 0 operation needs the full one.
int GlDevice::ChooseProgram(int kind) const {
    const State& s = GetState();
    if (kind == 0 || (kind == 1 && Rs(s, RenderState::Lighting))) return kFull;
    if (Rs(s, RenderState::ShadeMode) == U(ShadeMode::Flat)) return kFull;
    const uint32_t* st = s.stageStates[0];
    // The arguments may come in either order. In stage 0 no earlier result exists, so Current
    // means the vertex colour as much as Diffuse does.
    auto modulates = [](uint32_t op, uint32_t a1, uint32_t a2) {
        auto diffuse = [](uint32_t a) { return a == U(TextureArg::Diffuse) || a == U(TextureArg::Current); };
        const uint32_t t = U(TextureArg::Texture);
        return op == U(TextureOp::Modulate) && ((a1 == t && diffuse(a2)) || (a2 == t && diffuse(a1)));
    };
    if (!modulates(st[0], st[1], st[2]) || !modulates(st[3], st[4], st[5])) return kFull;
    if (!Rs(s, RenderState::AlphaTestEnable)) return kSlim;
    // Passing alpha of at least 1/255 under straight blending on the back
    // buffer, without depth writes: what fails the test blends to nothing.
    const uint32_t func = Rs(s, RenderState::AlphaFunc), ref = Rs(s, RenderState::AlphaRef) & 0xFF;
    // True if the test can reject only alpha 0: a pass from 1 up, such as GreaterEqual with a
    // reference of 0 or 1, or Greater with 0.
    const bool atMostOne = func == U(Cmp::Always) || (func == U(Cmp::GreaterEqual) && ref <= 1) ||
                           (func == U(Cmp::Greater) && ref == 0);
    const bool straight = Rs(s, RenderState::AlphaBlendEnable) &&
                          Rs(s, RenderState::SrcBlend) == U(Blend::SrcAlpha) &&
                          Rs(s, RenderState::DestBlend) == U(Blend::InvSrcAlpha);
    // A rejected pixel writes no depth, while an invisible one that is drawn does. Leaving the
    // test out is therefore only equal when depth is not written.
    const bool noDepthWrite = !Rs(s, RenderState::ZEnable) || !Rs(s, RenderState::ZWriteEnable);
    // Always rejects nothing, so it needs none of the other conditions. A texture target also
    // stores alpha, which may have blend factors of its own that straight does not look at, so
    // there the real test is kept.
    if (func == U(Cmp::Always) || (atMostOne && straight && noDepthWrite && !s.renderTarget)) return kSlim;
    return kSlimAlphaTest;
}

// The slot's program must be in use. Only the uniforms touched by the given changes are sent, so
// the mask must hold everything since that program last drew.
void GlDevice::ApplySlimUniforms(int slot, uint32_t dirty) {
    const State& s = GetState();
    const SlimUniforms& u = mSlimU[slot];
    if (dirty & (kDirtyTransforms | kDirtyViewport | kDirtyTarget)) {
        const Viewport& v = s.viewport;
        const float vw = static_cast<float>(v.width ? v.width : 1),
                    vh = static_cast<float>(v.height ? v.height : 1);
        // These vertices are in pixels already, and the shader needs only the viewport to place
        // them.
        if (slot & kSlimScreen) {
            glUniform4f(u.viewport, static_cast<float>(v.x), static_cast<float>(v.y), vw, vh);
        } else {
            // Row vectors: p * world * view * projection, then the full program's
            // conversion (half-pixel bias, rows mirrored, depth 0..1 to -1..1).
            float wv[16], wvp[16], mvp[16];
            Multiply(s.transforms[0].m, s.transforms[1].m, wv);
            Multiply(wv, s.transforms[2].m, wvp);
            // The shift in clip units: a target side is 2 units long, so kPixelBias pixels are 2 *
            // bias / side. For a width of 800 that is about 0.00124.
            const float kx = 2.0f * kPixelBias / vw, ky = 2.0f * kPixelBias / vh;
            // Applied last to a row vector, this gives x + kx * w, -y + ky * w, 2z - w and w. The
            // shifts are multiplied by w so that they are still whole pixels after the perspective
            // division.
            const float conv[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, kx, ky, -1, 1};
            Multiply(wvp, conv, mvp);
            glUniformMatrix4fv(u.mvp, 1, GL_FALSE, mvp);
        }
    }
    if ((slot & kSlimAlphaTest) && (dirty & (kDirtyRenderStates | kDirtyTarget))) {
        glUniform1i(u.alphaFunc, static_cast<GLint>(Rs(s, RenderState::AlphaFunc)));
        glUniform1i(u.alphaRef, static_cast<GLint>(Rs(s, RenderState::AlphaRef) & 0xFF));
    }
}

// ---------------------------------------------------------------- frame

Result GlDevice::DoBeginScene() {
    // Uploads first: this flushes the held draw before UpdateDirect may change the framebuffer
    // under it.
    ProcessUploads();
    UpdateDirect();
    // The query stays open until the frame is presented, so a frame of several scenes is counted
    // as one. A second query of this kind must not begin while one is open.
    if (mCountPixels && !mQueryOpen) {
        glBeginQuery(GL_SAMPLES_PASSED, mPixelQueries[mQueryNext]);
        mQueryOpen = true;
    }
    return Result::Ok;
}

// The held draw goes out first, so that it is counted under the setting it was drawn with. Both
// queries are created together on first use and kept when counting stops.
bool GlDevice::DoSetPixelCounting(bool on) {
    FlushHeld();
    if (on && !mPixelQueries[0]) glGenQueries(2, mPixelQueries);
    // A frame under way stops counting here; the last presented one keeps
    // its count.
    if (!on && mQueryOpen) {
        glEndQuery(GL_SAMPLES_PASSED);
        mQueryOpen = false;
    }
    mCountPixels = on;
    return true;
}

// Closes the frame's query before anything that is not the frame's own
// drawing (the present's copy into the window).
void GlDevice::EndPixelQuery() {
    // The two queries take turns: the one just closed waits to be read while the next frame counts
    // into the other.
    if (!mQueryOpen) return;
    glEndQuery(GL_SAMPLES_PASSED);
    mQueryOpen = false;
    mQueryCounted = mQueryNext;
    mQueryNext ^= 1;
}

bool GlDevice::DoFrameCounted() {
    return mCountPixels && mQueryCounted >= 0;
}

// Reading the result waits until the GPU has finished that frame's counting. A count can be taken
// once; a second call before the next present returns 0.
uint64_t GlDevice::DoTakeFramePixels() {
    if (mQueryCounted < 0) return 0;
    GLuint64 samples = 0;
    glGetQueryObjectui64v(mPixelQueries[mQueryCounted], GL_QUERY_RESULT, &samples);
    mQueryCounted = -1;
    return samples;
}

// The scene goes to the driver now: a frame that is never presented (drawn
// only into targets, or read back later) would otherwise stay queued, and a
// software driver keeps every orphaned stream buffer of it alive until then.
Result GlDevice::DoEndScene() {
    FlushHeld();
    // glFlush starts the work without waiting for it to finish.
    glFlush();
    return Result::Ok;
}

void GlDevice::ReturnMemoryAfterRelease() {
    // Once many pictures have gone and the frames that drew them are done
    // (a place left), their memory goes back to the system.
    const uint64_t released = TakeReleasedBytes();
    // Releases of many frames add up here until the memory is returned. A present with a new
    // release sets the quiet count back to 0, so the trim waits for a run of presents without any.
    mReleasedSinceTrim += released;
    mQuietPresents = released ? 0 : mQuietPresents + 1;
    if (mReleasedSinceTrim < kTrimAfterReleasedBytes || mQuietPresents < kTrimAfterQuietPresents) return;
    ReturnFreeMemory();
    mReleasedSinceTrim = 0;
}

Result GlDevice::DoPresent() {
    // The last held draws belong to this frame and must be in it before anything else is done.
    FlushHeld();
    ReturnMemoryAfterRelease();
    // A count nobody took is dropped, so that EndPixelQuery leaves either this frame's count or
    // none.
    mQueryCounted = -1;
    EndPixelQuery();
    ProcessUploads();
    // Uploads made since the last present, the ones just above included, share one budget; the
    // next frame starts with a full one.
    mUploadedAhead = 0;
    // Nothing drawn: the window shows this frame already. Only where no one
    // can uncover the window (the offscreen driver): elsewhere an exposed
    // window is painted again by the copy.
    if (!mDirect && PresentUnchanged() && mNoExposure) {
        // The frame is fenced even when nothing is shown, because its stream writes must be
        // recorded with a fence as well.
        FenceFrame();
        return glGetError() == GL_NO_ERROR ? Result::Ok : Result::DriverError;
    }
    // The scene is already in the window's back buffer, so only the swap is left.
    if (mDirect) {
        mWindow.Swap();
        FenceFrame();
        return glGetError() == GL_NO_ERROR ? Result::Ok : Result::DriverError;
    }
    uint32_t w = 0, h = 0;
    GetBackBufferSize(w, h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mBackFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test clips a framebuffer copy too.
    glDisable(GL_SCISSOR_TEST);
    // Row 0 of the back buffer is the top row of the window. A full-screen
    // window on the desktop's own mode is larger than a letterboxed back
    // buffer of the desktop's aspect: the buffer is scaled to fill it.
    int dw = static_cast<int>(w), dh = static_cast<int>(h);
    if (mWindow.Handle()) SDL_GL_GetDrawableSize(mWindow.Handle(), &dw, &dh);
    // A window without any drawable area reports 0; the copy then keeps the back buffer's own
    // size.
    if (dw <= 0 || dh <= 0) dw = static_cast<int>(w), dh = static_cast<int>(h);
    const bool same = dw == static_cast<int>(w) && dh == static_cast<int>(h);
    if (!same) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The target rows run from dh to 0, which turns the picture over for the window's bottom-up
    // rows. At equal sizes the pixels are copied exactly; an 800x600 buffer shown at 1600x1200 is
    // smoothed instead.
    glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    mWindow.Swap();
    FenceFrame();
    // The copy changed both framebuffer bindings and switched the scissor test off, and the next
    // frame's state may not be dirty, so both are put back here.
    BindTarget();
    if (GetState().renderStates[static_cast<size_t>(RenderState::ScissorTestEnable)])
        glEnable(GL_SCISSOR_TEST);
    return glGetError() == GL_NO_ERROR ? Result::Ok : Result::DriverError;
}

void GlDevice::FenceFrame() {
    // The fences form a ring with one slot per frame in flight. With two slots, frame 0 takes slot
    // 0, frame 1 takes slot 1, and frame 2 waits for frame 0 before taking slot 0 again.
    if (mFramesInFlight == 0) return;
    // The slot of the oldest frame: it must be done before a new one joins.
    if (void*& oldest = mFrameFences[mNextFence]) {
        GLsync sync = static_cast<GLsync>(oldest);
        // Bounded: a driver that never signals costs a second a frame, not a hang.
        for (int tries = 0; tries < 10; ++tries) {
            // Waits 100 million nanoseconds, a tenth of a second, and ten tries make one second.
            // The flush bit makes sure the fence has reached the GPU. A failed wait ends the loop
            // as well as a signalled one.
            const GLenum r = glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 100000000u);
            if (r != GL_TIMEOUT_EXPIRED) break;
        }
        glDeleteSync(sync);
        oldest = nullptr;
    }
    // Signals once all commands given so far are finished, this frame's draws among them.
    mFrameFences[mNextFence] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // What the frame wrote into each stream buffer, for the next wrap.
    const uint32_t starts[2] = {mVboFrameStart, mIboFrameStart}, ends[2] = {mVboOffset, mIboOffset};
    for (int b = 0; b < 2; ++b) {
        StreamWrites& w = mStreams[b];
        // Stored in the same slot as the fence, because FrontIsFree pairs the two: the fence tells
        // when the bytes recorded here are no longer read.
        w.frames[mNextFence] = StreamWrites::Frame{true, w.frameWrapped, w.generation, starts[b], ends[b]};
        w.frameWrapped = false;
    }
    mNextFence = (mNextFence + 1) % mFramesInFlight;
    // The next frame's writes begin where this frame's ended.
    mVboFrameStart = mVboOffset;
    mIboFrameStart = mIboOffset;
}

// Whether the GPU has finished every presented frame (fences signal in order).
bool GlDevice::LastFrameDone() const {
    if (mFramesInFlight == 0) return false;
    // The newest fence sits one slot before mNextFence. Adding the ring's size first keeps the
    // unsigned sum from dropping below 0: with three slots and mNextFence 0 it is slot 2.
    const void* last = mFrameFences[(mNextFence + mFramesInFlight - 1) % mFramesInFlight];
    if (!last) return false;
    // A timeout of 0 asks without waiting.
    const GLenum r = glClientWaitSync(static_cast<GLsync>(const_cast<void*>(last)), 0, 0);
    return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
}

void GlDevice::ReleaseFences() {
    for (void*& f : mFrameFences) {
        if (f) glDeleteSync(static_cast<GLsync>(f));
        f = nullptr;
    }
}

// Colour is cleared at once, and so are depth and stencil of a texture target. For the back
// buffer, depth and stencil are only noted and carried out by MakePendingDepthClears. A clear
// covers the viewport and ignores the engine's scissor rectangle.
Result GlDevice::DoClear(uint32_t flags, uint32_t color, float z) {
    FlushHeld();
    ApplyState();
    // Many disjoint clears never followed by a depth draw: made, not kept.
    if (mPendingDepthClears.size() >= kMaxPendingDepthClears) MakePendingDepthClears();
    const State& s = GetState();
    const Viewport& v = s.viewport;
    // glClear ignores the viewport, so the scissor rectangle stands in for it.
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(v.x), GlY(static_cast<int32_t>(v.y), static_cast<int32_t>(v.height)),
              static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
    GLbitfield bits = 0;
    if (flags & ClearFlag::Target) {
        float c[4];
        ColorToFloats(color, c);
        glClearColor(c[0], c[1], c[2], s.renderTarget ? c[3] : 1.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & (ClearFlag::ZBuffer | ClearFlag::Stencil)) && !s.renderTarget) {
        // The back buffer's depth clear waits for the first draw that uses depth
        // (MakePendingDepthClears): a frame drawn in 2D alone, as most are,
        // never pays for it. A clear makes the earlier ones inside it
        // pointless.
        const Rect r{int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
        const GLbitfield depthBits = ((flags & ClearFlag::ZBuffer) ? GL_DEPTH_BUFFER_BIT : 0u) |
                                     ((flags & ClearFlag::Stencil) ? GL_STENCIL_BUFFER_BIT : 0u);
        // An earlier clear that lies wholly inside the new one loses the bits the new one sets,
        // and goes away when none are left. Two depth clears of the whole screen in a row leave
        // only the second. One that is only partly covered stays, and the order of the list gives
        // the right result.
        for (PendingDepthClear& c : mPendingDepthClears)
            if (r.left <= c.rect.left && r.top <= c.rect.top && r.right >= c.rect.right &&
                r.bottom >= c.rect.bottom)
                c.bits &= ~depthBits;
        mPendingDepthClears.erase(std::remove_if(mPendingDepthClears.begin(), mPendingDepthClears.end(),
                                                 [](const PendingDepthClear& c) { return c.bits == 0; }),
                                  mPendingDepthClears.end());
        mPendingDepthClears.push_back(PendingDepthClear{r, z, depthBits});
    } else {
        // Depth is cleared only where the depth mask allows writing, so it is opened here; the
        // engine's setting comes back below.
        if (flags & ClearFlag::ZBuffer) {
            glDepthMask(GL_TRUE);
            glClearDepth(z);
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        if (flags & ClearFlag::Stencil) bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits) glClear(bits);
    // Put back what the clear changed.
    glDepthMask(s.renderStates[static_cast<size_t>(RenderState::ZWriteEnable)] ? GL_TRUE : GL_FALSE);
    // The same clamping as in ApplyViewportAndScissor, so that GL ends up with the rectangle it
    // had before.
    const Rect& r = s.scissor;
    int32_t l = std::max(r.left, 0), t = std::max(r.top, 0);
    glScissor(l, GlY(t, std::max(r.bottom - t, 0)), std::max(r.right - l, 0), std::max(r.bottom - t, 0));
    if (!s.renderStates[static_cast<size_t>(RenderState::ScissorTestEnable)]) glDisable(GL_SCISSOR_TEST);
    return Result::Ok;
}

// Writes 32-bit pixels to dst, top row first, whatever surface they come from. The pitch is in
// bytes and is used as a multiple of 4.
Result GlDevice::DoReadTarget(GpuTexture* target, uint8_t* dst, uint32_t pitch) {
    FlushHeld();
    uint32_t w = 0, h = 0;
    GetTargetSize(target, w, h);
    GLuint fbo = FramebufferOf(target);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // GL counts the row length in pixels, not bytes. It is set back to 0 right after, so that
    // other read-backs use their own width.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
    // Blocks until the GPU has drawn everything the picture depends on.
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, dst);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (!target && mDirect)  // the window's rows run bottom up
        for (uint32_t y = 0; y < h / 2; ++y)
            std::swap_ranges(dst + static_cast<size_t>(y) * pitch,
                             dst + static_cast<size_t>(y) * pitch + w * 4,
                             dst + static_cast<size_t>(h - 1 - y) * pitch);
    // The read binding was moved to the surface being read, so the current target is bound again.
    BindTarget();
    // These surfaces have no alpha of their own, so the result is made opaque.
    if (!target || target->GetFormat() == Format::X8R8G8B8)
        for (uint32_t y = 0; y < h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * pitch);
            for (uint32_t x = 0; x < w; ++x) row[x] |= 0xFF000000u;
        }
    return glGetError() == GL_NO_ERROR ? Result::Ok : Result::DriverError;
}

bool GlDevice::DoResizeBackBuffer(uint32_t width, uint32_t height) {
    FlushHeld();
    // Empties the queue of older errors, so that the check below sees only what allocating the new
    // storage caused.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindRenderbuffer(GL_RENDERBUFFER, mBackColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, mBackDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, mBackFbo);
    if (glGetError() != GL_NO_ERROR || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    mDirect = false;  // the size changed: decided again at the next scene
    // The waiting clears have rectangles of the old size, and the new storage has just been
    // cleared completely.
    mPendingDepthClears.clear();
    BindTarget();
    ApplyViewportAndScissor();
    return true;
}

void GlDevice::DoReset() {
    FlushHeld();
    ProcessUploads();
    ApplyState();
}

// -------------------------------------------------------------- drawing

bool GlDevice::FrontIsFree(int which, uint32_t size) const {
    // Without fences there is no way to know what the GPU still reads, so the answer is no and the
    // caller takes new storage.
    if (mFramesInFlight == 0) return false;
    const StreamWrites& w = mStreams[which];
    for (uint32_t k = 0; k < mFramesInFlight; ++k) {
        const StreamWrites::Frame& f = w.frames[k];
        // A record of another generation describes storage that has since been replaced. A slot
        // without a fence has nothing left to wait for.
        if (!f.valid || f.generation != w.generation || !mFrameFences[k]) continue;
        // The question is about bytes 0 to size. A frame that went on from the front may have
        // written there; one that did not touches them only if it began below size: a start of
        // 4096 leaves the first 1000 bytes alone.
        const bool overlaps = f.wrapped ? true : f.start < size;
        if (!overlaps) continue;
        // Polls only. Taking new storage is preferred to waiting for the GPU.
        const GLenum r = glClientWaitSync(static_cast<GLsync>(mFrameFences[k]), 0, 0);
        if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED) return false;
    }
    return true;
}

// A vertex array remembers the buffer that was bound when its pointers were set, so this has to
// run again whenever a buffer gets a new name. It leaves the last layout bound; a caller that
// needs another one has to bind it.
void GlDevice::PointLayoutsAtStreams() {
    const VertexFormat kinds[3] = {VertexFormat::Lit, VertexFormat::Coloured, VertexFormat::Screen};
    for (int k = 0; k < 3; ++k) {
        glBindVertexArray(mVaos[k]);
        glBindBuffer(GL_ARRAY_BUFFER, mVbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIbo);
        GLsizei stride = static_cast<GLsizei>(VertexFormatSize(kinds[k]));
        auto off = [](size_t o) { return reinterpret_cast<const void*>(o); };
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(3);
        // Position at 0, normal at 12 and texture coordinates at 24. The other two layouts have a
        // colour instead of the normal, at byte 12 or 16, the same offsets ColourOffset returns.
        if (kinds[k] == VertexFormat::Lit) {
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, off(0));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, off(12));
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, off(24));
        } else if (kinds[k] == VertexFormat::Coloured) {
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, off(0));
            glEnableVertexAttribArray(2);
            // GL_BGRA in place of a count reads the bytes of a little-endian 0xAARRGGBB word in
            // the right order. It is only allowed with normalised values.
            glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, off(12));
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, off(16));
        } else {
            glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, off(0));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, off(16));
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, off(20));
        }
    }
}

// Gives stream 0 (vertices) or 1 (indices) fresh storage of the given capacity. Callers start
// again at offset 0 and raise the generation themselves. False means the storage could not be
// mapped.
bool GlDevice::RenewStream(int which, uint32_t capacity) {
    const GLenum target = which == 0 ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
    uint32_t& name = which == 0 ? mVbo : mIbo;
    if (!mPersistentStreams || !name) {
        if (!name) glGenBuffers(1, &name);
        glBindBuffer(target, name);
        if (!mPersistentStreams) {
            // Orphaned: the driver keeps the old storage for the frames
            // still drawing from it.
            glBufferData(target, capacity, nullptr, GL_STREAM_DRAW);
            return true;
        }
    } else {
        // Immutable storage is not orphaned: a new buffer takes the name's
        // place, and the old one lives on in the driver while frames draw
        // from it.
        glDeleteBuffers(1, &name);
        // The mapping ends with the buffer; clearing the pointer keeps Stream from writing through
        // it if the new mapping fails.
        mStreamMap[which] = nullptr;
        glGenBuffers(1, &name);
        glBindBuffer(target, name);
    }
    // Persistent lets the buffer stay mapped while the GPU draws from it, and coherent makes plain
    // writes visible to later draws without an explicit flush.
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glBufferStorage(target, capacity, nullptr, flags);
    mStreamMap[which] = static_cast<char*>(glMapBufferRange(target, 0, capacity, flags));
    if (!mStreamMap[which]) return false;
    // The new buffer has a new name, which the vertex arrays do not know yet. This can happen in
    // the middle of a draw, so the vertex array in use is looked up and bound again afterwards.
    // During start-up the first stream skips this, because the second has no name yet.
    if (mVbo && mIbo) {
        GLint vao = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        PointLayoutsAtStreams();
        glBindVertexArray(static_cast<GLuint>(vao));
        glBindBuffer(GL_ARRAY_BUFFER, mVbo);
    }
    return true;
}

// Copies size bytes into a stream and returns their place in at. Offset is the first free byte and
// moves past the copy. Callers pass the vertex stride as the alignment, so that at / stride is a
// whole vertex number.
bool GlDevice::Stream(uint32_t buffer, uint32_t& capacity, uint32_t& offset, uint32_t& frameStart,
                      uint32_t align, const void* data, uint32_t size, uint32_t& at) {
    const GLenum target = buffer == mVbo ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
    const int which = buffer == mVbo ? 0 : 1;
    // Rounds up to a multiple that need not be a power of two: offset 100 with a stride of 24
    // gives 123 / 24 * 24 = 120.
    uint32_t start = (offset + align - 1) / align * align;
    if (size > capacity) {
        // Doubles until the data fits: 512 KB with 1.2 MB to store becomes 2 MB. The larger
        // capacity is kept for the draws that follow.
        uint32_t c = capacity;
        while (c < size) c *= 2;
        capacity = c;
        if (!RenewStream(which, capacity)) return false;
        start = frameStart = 0;
        // Tells FrontIsFree that the frames recorded so far wrote into other storage.
        ++mStreams[which].generation;
        mStreams[which].frameWrapped = false;
    } else if (start + size > capacity) {
        // Back to the front of the same storage when no frame the device may
        // still be drawing wrote there; else orphan: the driver hands out
        // fresh storage, which a software driver clears page by page at the
        // frame's cost.
        StreamWrites& w = mStreams[which];
        if (w.frameWrapped || frameStart < size || !FrontIsFree(which, size)) {
            if (!RenewStream(which, capacity)) return false;
            ++w.generation;
            w.frameWrapped = false;
            frameStart = 0;
        } else {
            w.frameWrapped = true;
        }
        start = 0;
    }
    if (mPersistentStreams) {
        // Storage the driver refused once is asked for again, never written.
        if (!mStreamMap[which] && !RenewStream(which, capacity)) return false;
        // The mapping stays open, so a plain copy is enough and no GL call is made.
        std::memcpy(mStreamMap[which] + start, data, size);
    } else {
        // Unsynchronised mapping makes GL skip its wait for draws in progress, so choosing a range
        // that is not in use is left to this code. The buffer must already be bound to its target:
        // callers bind the vertex buffer, and the index buffer comes with the bound vertex array.
        void* p = glMapBufferRange(
            target, start, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (!p) return false;
        std::memcpy(p, data, size);
        glUnmapBuffer(target);
    }
    at = start;
    offset = start + size;
    return true;
}

// A small list drawn under the same state as the one held before it joins
// it: one driver call for the run (glyph spans above all, whose batches the
// renderer sends one by one).
bool GlDevice::JoinsHeldDraw(const DrawCall& c) const {
    // Any dirty bit means the state has changed since the held draw was set up. The bits are only
    // looked at here, so the draw that follows still finds them.
    if (!mHeld.active || PeekDirty() != 0 || c.type != mHeld.type || c.stride != mHeld.stride ||
        (c.indices != nullptr) != mHeld.indexed)
        return false;
    // Hold renumbers indices in 16 bits across the whole run, so this limit must not exceed 65536
    // vertices.
    if (mHeld.vertexCount + c.vertexCount > kHeldMaxVertices) return false;
    // A texture whose texels changed since the held draw uploaded it would
    // show its new ones in the draw that came first; a draw held without
    // blending for its opaque source takes only opaque ones.
    GpuTexture* t = GetState().textures[0];
    if (t && t->mDirty) return false;
    const int kind = GetState().vertexFormat == VertexFormat::Lit        ? 0
                     : GetState().vertexFormat == VertexFormat::Coloured ? 1
                                                                         : 2;
    // The blend switch was set for the run as a whole, so one translucent draw joining an opaque
    // run would be written without blending.
    return !mHeldOpaqueSource || SourceOpaque(c, kind, t);
}

// Copies vertices and indices, so the caller's arrays are not needed after the call. The first
// draw fixes the primitive type, the stride and whether there are indices; JoinsHeldDraw admits
// only draws that match.
void GlDevice::Hold(const DrawCall& c) {
    if (!mHeld.active) {
        mHeld.active = true;
        mHeld.type = c.type;
        mHeld.stride = c.stride;
        mHeld.indexed = c.indices != nullptr;
        mHeld.vertices.clear();
        mHeld.indices.clear();
        mHeld.vertexCount = mHeld.primitives = 0;
    }
    // Added to the indices so that they point past the vertices already held. With 8 held vertices
    // and a minIndex of 10, index 12 becomes 12 - 10 + 8 = 10.
    const uint32_t base = mHeld.vertexCount;
    mHeld.vertices.insert(mHeld.vertices.end(), c.vertices, c.vertices + size_t(c.vertexCount) * c.stride);
    if (c.indices)
        for (uint32_t i = 0; i < c.elementCount; ++i)
            mHeld.indices.push_back(uint16_t(c.indices[i] - c.minIndex + base));
    mHeld.vertexCount += c.vertexCount;
    mHeld.primitives += c.primitiveCount;
}

// Sends the run with the program, textures and vertex array that DoDraw left bound when it held
// the first draw. If streaming fails, the run is dropped and not kept for another try.
void GlDevice::FlushHeld() {
    if (!mHeld.active) return;
    mHeld.active = false;
    // The state it was held under is still the driver's: whatever changes
    // it comes through here first.
    glBindBuffer(GL_ARRAY_BUFFER, mVbo);
    uint32_t vbAt = 0;
    if (!Stream(mVbo, mVboCapacity, mVboOffset, mVboFrameStart, mHeld.stride, mHeld.vertices.data(),
                mHeld.vertexCount * mHeld.stride, vbAt))
        return;
    const GLint first = static_cast<GLint>(vbAt / mHeld.stride);
    if (!mHeld.indexed) {
        glDrawArrays(GlMode(mHeld.type), first, static_cast<GLsizei>(mHeld.vertexCount));
    } else {
        uint32_t ibAt = 0;
        const uint32_t n = uint32_t(mHeld.indices.size());
        if (!Stream(mIbo, mIboCapacity, mIboOffset, mIboFrameStart, 4, mHeld.indices.data(), n * 2, ibAt))
            return;
        // The indices count from 0 within the run, and the base vertex moves them to where the
        // stream put it.
        glDrawRangeElementsBaseVertex(GlMode(mHeld.type), 0, mHeld.vertexCount - 1, static_cast<GLsizei>(n),
                                      GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(static_cast<uintptr_t>(ibAt)), first);
    }
    CountSubmit(mHeld.primitives);
}

// The cheap ways out come first: a draw that changes nothing is dropped and one that fits the held
// run joins it, both before any GL state is touched. Otherwise the held run goes out, textures are
// prepared, the state is applied and a program is chosen. The draw is then held itself or streamed
// and submitted.
Result GlDevice::DoDraw(const DrawCall& c) {
    if (LeavesEveryPixel(c)) return Result::Ok;
    if (JoinsHeldDraw(c)) {
        Hold(c);
        return Result::Ok;
    }
    FlushHeld();
    const State& s = GetState();
    // Texture of stage 0, uploaded now if its CPU copy changed.
    GpuTexture* t = s.textures[0];
    // White leaves the vertex colour as it is when multiplied. It also stands in for a cube
    // texture, which is not sampled here, and for a texture that could not be prepared.
    GLuint name = mWhite;
    GLenum texTarget = GL_TEXTURE_2D;
    if (t && !t->IsCube()) {
        bool ok = t->IsRenderTarget() ? PrepareRenderTarget(*t) : PrepareTexture(*t);
        if (ok && t->mObjects.texture) name = t->mObjects.texture;
    }
    const bool toon = s.toonProgram;
    GLuint ramp = 0, surface = 0;
    // Preparing a texture may bind it to the active unit, so all three are prepared before any is
    // bound for drawing.
    if (toon) {
        ramp = TextureOfStage(2);
        surface = TextureOfStage(3);
    }
    ApplyState();
    // This draw may test or write depth, so the waiting clears must be made now. Texture targets
    // are cleared at once and have none waiting.
    if (Rs(s, RenderState::ZEnable) && !s.renderTarget) MakePendingDepthClears();
    const int kind = s.vertexFormat == VertexFormat::Lit        ? 0
                     : s.vertexFormat == VertexFormat::Coloured ? 1
                                                                : 2;
    // Needs the target bound and the colour mask applied, so it comes after ApplyState.
    if (!toon && DrawAsClear(c, kind)) return Result::Ok;
    // A source of alpha 1 everywhere (the toon program's, or opaque texels
    // under opaque vertex colours) makes straight blending a plain write: a
    // software rasteriser then skips reading the target.
    const bool opaqueSource =
        !toon && Rs(s, RenderState::AlphaBlendEnable) && BlendCopiesOpaque(s) && SourceOpaque(c, kind, t);
    const bool blend =
        Rs(s, RenderState::AlphaBlendEnable) && !(toon && BlendCopiesOpaque(s)) && !opaqueSource;
    // Kept for JoinsHeldDraw, which must hold later draws to the same condition.
    mHeldOpaqueSource = opaqueSource;
    if (blend != mBlendEnabled) {
        if (blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        mBlendEnabled = blend;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(texTarget, name);

    glBindVertexArray(mVaos[kind]);
    std::string error;
    if (toon) {
        if (!mToonProgram && !InitToonProgram(error)) return Result::DriverError;
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, ramp);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, surface);
        glActiveTexture(GL_TEXTURE0);
        BindToonProgram();
    } else if (const int which = ChooseProgram(kind); which != kFull) {
        // Puts together the slot number that InitSlimProgram used for its variants.
        const int slot = which | (kind == 2 ? kSlimScreen : 0);
        UseProgram(mSlimPrograms[slot]);
        ApplySlimUniforms(slot, mSlimDirty[slot]);
        mSlimDirty[slot] = 0;
    } else {
        if (!mProgram && !InitFullProgram(error)) return Result::DriverError;
        UseProgram(mProgram);
        ApplyFullUniforms(mFullDirty);
        mFullDirty = 0;
        // These follow from the vertex format together with the states, and the dirty masks do not
        // cover the format, so they are sent for each draw with this program.
        glUniform1i(mUniforms.screen, kind == 2 ? 1 : 0);
        glUniform1i(mUniforms.hasColor, kind == 0 ? 0 : 1);
        glUniform1i(mUniforms.lighting,
                    kind != 2 && s.renderStates[static_cast<size_t>(RenderState::Lighting)] ? 1 : 0);
        glUniform1i(mUniforms.specularAdd,
                    kind != 2 && s.renderStates[static_cast<size_t>(RenderState::Lighting)] &&
                            s.renderStates[static_cast<size_t>(RenderState::SpecularEnable)]
                        ? 1
                        : 0);
    }

    // A small list waits for the draws after it that share its state.
    const bool list = c.type == PrimitiveType::LineList || c.type == PrimitiveType::TriangleList ||
                      c.type == PrimitiveType::PointList;
    // Only lists can be put end to end; a second strip or fan would connect to the first. The
    // limit of a quarter leaves room for at least four such draws in a run. Everything needed for
    // the later submission is bound by now.
    if (list && !toon && c.vertexCount <= kHeldMaxVertices / 4 && c.primitiveCount < kFlushPrimitives) {
        Hold(c);
        return Result::Ok;
    }
    // Stream may map through this binding, and it is not part of the vertex array bound above.
    glBindBuffer(GL_ARRAY_BUFFER, mVbo);
    uint32_t vbAt = 0;
    const uint32_t vbBytes = c.vertexCount * c.stride;
    if (!Stream(mVbo, mVboCapacity, mVboOffset, mVboFrameStart, c.stride, c.vertices, vbBytes, vbAt))
        return Result::DriverError;
    const GLint first = static_cast<GLint>(vbAt / c.stride);
    CountSubmit(c.primitiveCount);
    if (!c.indices) {
        glDrawArrays(GlMode(c.type), first, static_cast<GLsizei>(c.elementCount));
    } else {
        uint32_t ibAt = 0;
        if (!Stream(mIbo, mIboCapacity, mIboOffset, mIboFrameStart, 4, c.indices, c.elementCount * 2, ibAt))
            return Result::DriverError;
        // A large triangle list goes to the rasteriser in parts, each as soon
        // as it is set up: a software rasteriser's threads then draw one part
        // while this thread transforms the next, where a single draw would
        // keep them waiting for all of it.
        const uint32_t chunk = (c.type == PrimitiveType::TriangleList && c.primitiveCount >= kFlushPrimitives)
                                   ? 3 * kPartPrimitives
                                   : c.elementCount;
        // With 10000 triangles there are 30000 indices, sent as 12288, 12288 and 5424. Parts hold
        // whole triangles because the step is a multiple of 3. A draw that is not split runs
        // through once.
        for (uint32_t done = 0; done < c.elementCount; done += chunk) {
            const uint32_t n = std::min(chunk, c.elementCount - done);
            // The streamed data begins with the vertex numbered minIndex, so the base vertex takes
            // that number off again: with minIndex 100 and first 40 the base is -60, and index 100
            // reads vertex 40.
            glDrawRangeElementsBaseVertex(
                GlMode(c.type), c.minIndex, c.minIndex + c.vertexCount - 1, static_cast<GLsizei>(n),
                GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(static_cast<uintptr_t>(ibAt + done * 2)),
                first - static_cast<GLint>(c.minIndex));
            if (done + n < c.elementCount) glFlush();
        }
    }
    // A large batch (a full draw cache) goes to the rasteriser now, so that
    // it works while the caller builds the next one.
    if (c.primitiveCount >= kFlushPrimitives) glFlush();
    return Result::Ok;
}

namespace {

// The vertex colour's place in the coloured and pre-transformed layouts.
size_t ColourOffset(int kind) {
    // Must agree with the offsets in PointLayoutsAtStreams. Kind 0 has no colour, so callers rule
    // it out before asking.
    return kind == 1 ? 12 : 16;
}

// Copied byte by byte, since the vertex data need not be aligned for a 32-bit read.
uint32_t VertexColour(const GpuDeviceBase::DrawCall& c, uint32_t i, int kind) {
    uint32_t colour = 0;
    std::memcpy(&colour, c.vertices + size_t(i) * c.stride + ColourOffset(kind), sizeof colour);
    return colour;
}

}  // namespace

bool GlDevice::SourceOpaque(const DrawCall& c, int kind, GpuTexture* t) const {
    // The slim programs give texel x vertex colour.
    if (kind == 0 || ChooseProgram(kind) == kFull) return false;
    if (t) {
        // Nothing is known about the alpha drawn into a render target, and cube textures are not
        // examined.
        if (t->IsCube() || t->IsRenderTarget()) return false;
        const GlFormat* f = FindFormat(t->GetFormat());
        // Opaque either by format or by the scan made when the texture was uploaded, so the
        // texture has to be prepared before the answer is of use.
        if (!f || (!f->opaque && !t->mTexelsOpaque)) return false;
    }
    // With 255 at all corners the interpolated alpha is 255 too, and times an opaque texel it
    // stays so.
    for (uint32_t i = 0; i < c.vertexCount; ++i)
        if (VertexColour(c, i, kind) >> 24 != 0xFFu) return false;
    return true;
}

// Finds draws that cannot be seen, such as faded-out sprites, so that DoDraw can skip them. It
// must answer yes only when colour, alpha and depth all stay as they are; in any doubt it says no
// and the draw is made.
bool GlDevice::LeavesEveryPixel(const DrawCall& c) const {
    const State& s = GetState();
    if (!Rs(s, RenderState::AlphaBlendEnable) || s.toonProgram || c.vertexCount == 0) return false;
    // Source times its alpha, destination kept: alpha 0 adds nothing.
    auto keeps = [](uint32_t f) { return f == U(Blend::One) || f == U(Blend::InvSrcAlpha); };
    if (Rs(s, RenderState::SrcBlend) != U(Blend::SrcAlpha) || !keeps(Rs(s, RenderState::DestBlend)))
        return false;
    // The source's share of alpha is 0 times its factor, so only the destination factor needs
    // checking.
    if (Rs(s, RenderState::SeparateAlphaBlendEnable) && !keeps(Rs(s, RenderState::DestBlendAlpha)))
        return false;
    // An invisible surface that writes depth still hides what is drawn behind it later.
    if (Rs(s, RenderState::ZEnable) && Rs(s, RenderState::ZWriteEnable)) return false;
    const int kind = s.vertexFormat == VertexFormat::Lit        ? 0
                     : s.vertexFormat == VertexFormat::Coloured ? 1
                                                                : 2;
    // Stage 0's alpha, as the programs work it out, from vertex alphas of 0.
    if (kind == 0 || (kind == 1 && Rs(s, RenderState::Lighting))) return false;
    // Stops at the first vertex that is not fully transparent, so visible draws usually cost one
    // look.
    for (uint32_t i = 0; i < c.vertexCount; ++i)
        if (VertexColour(c, i, kind) >> 24 != 0) return false;
    // Tells whether an argument surely has alpha 0. The texels are not examined, so a texture
    // counts as possibly visible.
    auto zero = [&](uint32_t arg) {
        if (arg == U(TextureArg::Texture)) return false;
        if (arg == U(TextureArg::TFactor)) return Rs(s, RenderState::TextureFactor) >> 24 == 0;
        return true;  // the vertex colour
    };
    const uint32_t* st = s.stageStates[0];
    const uint32_t op = st[3], a1 = st[4], a2 = st[5];
    if (op == U(TextureOp::SelectArg1)) return zero(a1);
    if (op == U(TextureOp::SelectArg2)) return zero(a2);
    // One factor of 0 makes a product 0, whereas the sum below needs both to be 0.
    if (op == U(TextureOp::Modulate) || op == U(TextureOp::Modulate2x)) return zero(a1) || zero(a2);
    if (op == U(TextureOp::Add)) return zero(a1) && zero(a2);
    return true;  // disabled: the vertex colour's
}

// Finds the single 0xAARRGGBB colour that all pixels of the draw would get, or returns false if
// there may be several or the value could be off by rounding. The draw must have at least one
// vertex.
bool GlDevice::ConstantOutput(const DrawCall& c, int kind, uint32_t& out) const {
    const State& s = GetState();
    // Untextured (stage 0 samples opaque white) and unlit.
    if (kind == 0 || s.textures[0] || s.toonProgram || (kind == 1 && Rs(s, RenderState::Lighting)))
        return false;
    const uint32_t diffuse = VertexColour(c, 0, kind);
    for (uint32_t i = 1; i < c.vertexCount; ++i)
        if (VertexColour(c, i, kind) != diffuse) return false;
    const uint32_t factor = Rs(s, RenderState::TextureFactor);
    // Stage 0 as the programs work it out, for the operations that give a
    // value exactly: a selection, or a product with the white texel.
    auto arg = [&](uint32_t a) -> uint32_t {
        if (a == U(TextureArg::Texture)) return 0xFFFFFFFFu;
        if (a == U(TextureArg::TFactor)) return factor;
        return diffuse;
    };
    auto op = [&](const uint32_t* st, uint32_t& value) {
        // Takes three stage states, the operation and its two arguments; it is called once for
        // colour and once, three places further on, for alpha.
        const uint32_t o = st[0], a1 = arg(st[1]), a2 = arg(st[2]);
        if (o == U(TextureOp::SelectArg1)) {
            value = a1;
        } else if (o == U(TextureOp::SelectArg2)) {
            value = a2;
        } else if (o == U(TextureOp::Modulate) &&
                   (st[1] == U(TextureArg::Texture) || st[2] == U(TextureArg::Texture))) {
            // The white texel is 1, so the product is exactly the other argument. Products without
            // the texture are refused, since their rounding in the shader could differ from a
            // value worked out here.
            value = st[1] == U(TextureArg::Texture) ? a2 : a1;
        } else {
            return false;
        }
        return true;
    };
    const uint32_t* st = s.stageStates[0];
    uint32_t colour = 0, alpha = 0;
    if (!op(st, colour) || !op(st + 3, alpha)) return false;
    // Colour and alpha come from separate operations: a colour of 0xFF102030 and an alpha word of
    // 0x80FFFFFF give 0x80102030.
    out = (colour & 0x00FFFFFFu) | (alpha & 0xFF000000u);
    return true;
}

// Replaces a full-cover quad of one colour with a clear, which spares the GPU or a software
// rasteriser from shading it. True means the draw is dealt with; false means nothing was changed
// and it must be drawn normally.
bool GlDevice::DrawAsClear(const DrawCall& c, int kind) {
    const State& s = GetState();
    // One quad of one colour that leaves the target that colour.
    if (c.type != PrimitiveType::TriangleFan || c.primitiveCount != 2 || c.indices || c.vertexCount != 4)
        return false;
    // A clear knows nothing of depth tests, culling, wireframe or alpha tests, so any of them
    // rules it out.
    if (Rs(s, RenderState::ZEnable) || Rs(s, RenderState::CullMode) != U(Cull::None) ||
        Rs(s, RenderState::FillMode) != U(FillMode::Solid) || Rs(s, RenderState::AlphaTestEnable))
        return false;
    uint32_t colour = 0;
    if (!ConstantOutput(c, kind, colour)) return false;
    // The blend must leave exactly the source colour, either for any alpha or, with alpha-based
    // factors, because this colour is opaque.
    if (Rs(s, RenderState::AlphaBlendEnable) && !BlendCopies(s) &&
        !(BlendCopiesOpaque(s) && colour >> 24 == 0xFFu))
        return false;

    // Its corners in target pixels.
    const Viewport& v = s.viewport;
    float mvp[16] = {};
    if (kind == 1) {
        float wv[16];
        Multiply(s.transforms[0].m, s.transforms[1].m, wv);
        Multiply(wv, s.transforms[2].m, mvp);
    }
    float xs[4], ys[4];
    for (uint32_t i = 0; i < 4; ++i) {
        float p[3];
        std::memcpy(p, c.vertices + size_t(i) * c.stride, sizeof p);
        if (kind == 2) {
            xs[i] = p[0];
            ys[i] = p[1];
            continue;
        }
        float q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = p[0] * mvp[k] + p[1] * mvp[4 + k] + p[2] * mvp[8 + k] + mvp[12 + k];
        // A corner at or behind the eye has no place on the screen. Written as a negation so that
        // a w that is not a number is refused as well.
        if (!(q[3] > 0.0f)) return false;
        // Clip range -1 to 1 is spread over the viewport: for x 0 and width 800, -1 gives 0 and 1
        // gives 800. The vertical axis is turned round, so 1 is the top row.
        xs[i] = float(v.x) + (q[0] / q[3] + 1.0f) * 0.5f * float(v.width);
        ys[i] = float(v.y) + (1.0f - q[1] / q[3]) * 0.5f * float(v.height);
    }
    const float left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
    const float top = *std::min_element(ys, ys + 4), bottom = *std::max_element(ys, ys + 4);
    // An upright rectangle: each corner on its sides.
    for (uint32_t i = 0; i < 4; ++i)
        if ((xs[i] != left && xs[i] != right) || (ys[i] != top && ys[i] != bottom)) return false;

    // The pixels the draw may touch: the viewport, within the scissor
    // rectangle when it is on.
    int32_t rl = int32_t(v.x), rt = int32_t(v.y), rr = int32_t(v.x + v.width), rb = int32_t(v.y + v.height);
    if (Rs(s, RenderState::ScissorTestEnable)) {
        rl = std::max(rl, s.scissor.left);
        rt = std::max(rt, s.scissor.top);
        rr = std::min(rr, s.scissor.right);
        rb = std::min(rb, s.scissor.bottom);
    }
    if (rl >= rr || rt >= rb) return true;  // draws nothing either way
    // Every one of them is covered: pixel i is sampled at i plus the bias's
    // sliver (see kPixelBias).
    constexpr float kSliver = 1.0f / 256.0f;
    // The test uses the first and the last sampled pixel on each axis. For pixels 0 to 799 the
    // left edge must lie below 0 + 1/256 and the right edge above 799 + 1/256, so a quad from 0 to
    // 800 passes and one starting at 0.5 does not.
    if (!(left < float(rl) + kSliver && right > float(rr - 1) + kSliver && top < float(rt) + kSliver &&
          bottom > float(rb - 1) + kSliver))
        return false;

    // The scissor rectangle limits the clear to the pixels worked out above; the engine's own
    // rectangle and switch are put back afterwards.
    glEnable(GL_SCISSOR_TEST);
    glScissor(rl, GlY(rt, rb - rt), rr - rl, rb - rt);
    float f[4];
    ColorToFloats(colour, f);
    glClearColor(f[0], f[1], f[2], s.renderTarget ? f[3] : 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const Rect& r = s.scissor;
    const int32_t l = std::max(r.left, 0), t = std::max(r.top, 0);
    glScissor(l, GlY(t, std::max(r.bottom - t, 0)), std::max(r.right - l, 0), std::max(r.bottom - t, 0));
    if (!Rs(s, RenderState::ScissorTestEnable)) glDisable(GL_SCISSOR_TEST);
    return true;
}

// Gives a name that can be bound in any case: white stands in for an empty stage, a cube texture
// or a failed preparation. It may upload, which binds the texture to the active unit.
uint32_t GlDevice::TextureOfStage(uint32_t stage) {
    GpuTexture* t = GetState().textures[stage];
    if (!t || t->IsCube()) return mWhite;
    bool ok = t->IsRenderTarget() ? PrepareRenderTarget(*t) : PrepareTexture(*t);
    return ok && t->mObjects.texture ? t->mObjects.texture : mWhite;
}

// Sends all changing uniforms for each toon draw, so nothing has to be tracked between draws. The
// matrices come from the toon constants and not from the transforms that the other programs use.
void GlDevice::BindToonProgram() {
    const State& s = GetState();
    const ToonConstants& c = s.toon;
    UseProgram(mToonProgram);
    glUniformMatrix4fv(mToonU.wvp, 1, GL_FALSE, c.worldViewProjection.m);
    glUniformMatrix4fv(mToonU.invWorld, 1, GL_FALSE, c.inverseWorld.m);
    const Viewport& v = s.viewport;
    glUniform4f(mToonU.viewport, static_cast<float>(v.x), static_cast<float>(v.y),
                static_cast<float>(v.width ? v.width : 1), static_cast<float>(v.height ? v.height : 1));
    static const float kZero[4] = {0, 0, 0, 0};
    // A light that is not there is sent as a zero vector, so the program keeps no values from an
    // earlier draw.
    glUniform4fv(mToonU.light0, 1, c.lightCount > 0 ? c.lightVectors[0] : kZero);
    glUniform4fv(mToonU.light1, 1, c.lightCount > 1 ? c.lightVectors[1] : kZero);
    // One colour serves the whole program: the diffuse colour of light 0.
    const ColorValue& l = c.lightDiffuse[0];
    glUniform4f(mToonU.lightColor, l.r, l.g, l.b, l.a);
    const ColorValue& m = c.materialDiffuse;
    glUniform4f(mToonU.matDiffuse, m.r, m.g, m.b, m.a);
}

// ------------------------------------------------------- cursor and mouse

Result GlDevice::DoSetCursor(uint32_t hotX, uint32_t hotY, uint32_t width, uint32_t height,
                             const uint32_t* argb) {
    // The surface only refers to the caller's pixels, which must stay valid until the cursor has
    // been made from them. SDL asks for a pointer without const here.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(argb), static_cast<int>(width), static_cast<int>(height), 32,
        static_cast<int>(width * 4), SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return Result::OutOfMemory;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, static_cast<int>(hotX), static_cast<int>(hotY));
    SDL_FreeSurface(surface);
    // A video driver without a pointer (offscreen) has no cursor to set:
    // there is nothing to show it on, and nothing failed.
    if (!cursor) return SDL_GetDefaultCursor() ? Result::NotAvailable : Result::Ok;
    // The new cursor is set before the old one is freed, because SDL falls back to the default
    // cursor when the one in use is freed.
    SDL_SetCursor(cursor);
    if (mCursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(mCursor));
    mCursor = cursor;
    return Result::Ok;
}

void GlDevice::DoResetCursor() {
    // The default cursor takes over first, so the device's own is no longer in use when it is
    // freed.
    SDL_SetCursor(SDL_GetDefaultCursor());
    if (mCursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(mCursor));
    mCursor = nullptr;
}

void GlDevice::DoShowCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void GlDevice::SetCursorPosition(int32_t x, int32_t y) {
    // SDL's window calls belong to the owner thread; a request from another thread is ignored.
    if (OnOwnerThread()) SDL_WarpMouseInWindow(mWindow.Handle(), x, y);
}

void GlDevice::GetCursorPosition(int32_t& x, int32_t& y) const {
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);  // relative to the window that has the mouse
    x = mx;
    y = my;
}

}  // namespace VO50::gpu
