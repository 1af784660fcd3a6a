#pragma once

#include <cstdint>

// Plain values shared by every GPU device implementation. The conventions are
// those of the engine above the device: row vectors, row-major 4x4 matrices with
// the translation in the fourth row, left-handed, depth 0..1, pixel centres on
// integer coordinates, top-left origin for viewports, scissor rectangles and
// render targets, row 0 on top in locked texture memory. Colours are packed
// 0xAARRGGBB (bytes blue, green, red, alpha in memory) unless a field says
// otherwise.

namespace VO50::gpu {

// Primitive numbers as the engine passes them with every draw.
enum class PrimitiveType : uint32_t {
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

// The three vertex layouts (flexible-format numbers the engine uses):
//  Lit       32 bytes: x, y, z; normal x, y, z; u, v                (0x112)
//  Coloured  24 bytes: x, y, z; colour; u, v                        (0x142)
//  Screen    28 bytes: x, y, z, rhw; colour; u, v  (pre-transformed) (0x144)
enum class VertexFormat : uint32_t {
    None = 0,
    Lit = 0x112,
    Coloured = 0x142,
    Screen = 0x144,
};

// Texel formats. Names give the channels from the most significant bit down.
enum class Format : uint32_t {
    Unknown = 0,
    A8R8G8B8,
    X8R8G8B8,
    A8B8G8R8,
    X8B8G8R8,
    R8G8B8,
    R5G6B5,
    X1R5G5B5,
    A1R5G5B5,
    A4R4G4B4,
    X4R4G4B4,
    A8R3G3B2,
    A2B10G10R10,
    A2R10G10B10,
    A8,
};

// Bytes per texel of a format; 0 for Unknown.
uint32_t FormatBytesPerPixel(Format f);

enum class Pool : uint32_t {
    Default = 0,    // device memory; lost with the device, rebuilt by the caller
    Managed = 1,    // the device keeps a copy and survives a loss
    SystemMem = 2,  // CPU only; destination of render-target read-back
    Scratch = 3,    // CPU only; any size and format, never drawn
};

// Usage bits (combine with |).
namespace Usage {
constexpr uint32_t None = 0;
constexpr uint32_t RenderTarget = 0x1;
constexpr uint32_t Dynamic = 0x200;
constexpr uint32_t AutoGenMipMap = 0x400;
}  // namespace Usage

// Lock flags (combine with |).
namespace Lock {
constexpr uint32_t None = 0;
constexpr uint32_t ReadOnly = 0x10;   // the unlock does not upload
constexpr uint32_t Discard = 0x2000;  // previous contents may be dropped (dynamic textures)
}  // namespace Lock

enum class CubeFace : uint32_t { PositiveX = 0, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };

struct LockedRect {
    int32_t pitch = 0;     // bytes from one row to the next
    void* bits = nullptr;  // row 0 is the top row
};

// Clear flags (combine with |).
namespace ClearFlag {
constexpr uint32_t Target = 0x1;
constexpr uint32_t ZBuffer = 0x2;
constexpr uint32_t Stencil = 0x4;
}  // namespace ClearFlag

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;  // target pixels, top-left origin
    float minZ = 0.0f, maxZ = 1.0f;
};

// Row-major, row vectors: v' = v * m; translation in m[12], m[13], m[14].
struct Matrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

enum class TransformType : uint32_t { World = 0, View = 1, Projection = 2 };

struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
};
struct Vector3 {
    float x = 0, y = 0, z = 0;
};

enum class LightType : uint32_t { Point = 1, Spot = 2, Directional = 3 };

struct Light {
    LightType type = LightType::Directional;
    ColorValue diffuse, specular, ambient;
    Vector3 position;
    Vector3 direction{0, 0, 1};
    float range = 0;
    float falloff = 1.0f;
    float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
    float theta = 0, phi = 0;  // inner and outer full cone angles, radians
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0;
};

// Render states. The value passed with each is a number of the enum named in
// its comment, a 0/1 flag, a packed colour or a byte.
enum class RenderState : uint32_t {
    ZEnable = 0,               // flag
    FillMode,                  // FillMode
    ShadeMode,                 // ShadeMode
    ZWriteEnable,              // flag
    AlphaTestEnable,           // flag
    SrcBlend,                  // Blend
    DestBlend,                 // Blend
    CullMode,                  // Cull
    ZFunc,                     // Cmp
    AlphaRef,                  // 0..255
    AlphaFunc,                 // Cmp
    AlphaBlendEnable,          // flag
    SpecularEnable,            // flag
    Clipping,                  // flag (always clipped here; stored only)
    Lighting,                  // flag
    Ambient,                   // packed colour
    TextureFactor,             // packed colour
    ScissorTestEnable,         // flag
    AntialiasedLineEnable,     // flag (stored only)
    SeparateAlphaBlendEnable,  // flag
    SrcBlendAlpha,             // Blend
    DestBlendAlpha,            // Blend
    Count
};

enum class FillMode : uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
enum class ShadeMode : uint32_t { Flat = 1, Gouraud = 2 };
enum class Cull : uint32_t { None = 1, Cw = 2, Ccw = 3 };  // which on-screen winding is dropped
enum class Cmp : uint32_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class Blend : uint32_t {
    Zero = 1,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor
};

// Texture-stage states; only stage 0 takes part in drawing.
enum class TextureStageState : uint32_t {
    ColorOp = 0,
    ColorArg1,
    ColorArg2,
    AlphaOp,
    AlphaArg1,
    AlphaArg2,
    Count
};
enum class TextureOp : uint32_t { Disable = 1, SelectArg1, SelectArg2, Modulate, Modulate2x, Add };
enum class TextureArg : uint32_t { Diffuse = 0, Current = 1, Texture = 2, TFactor = 3 };

enum class SamplerState : uint32_t { AddressU = 0, AddressV, MagFilter, MinFilter, MipFilter, Count };
enum class TextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3 };
enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2 };

constexpr uint32_t kMaxTextureStages = 8;
constexpr uint32_t kMaxLights = 8;        // indices accepted
constexpr uint32_t kMaxActiveLights = 4;  // lights that light a vertex

struct Caps {
    uint32_t maxTextureWidth = 4096;
    uint32_t maxTextureHeight = 4096;
    uint32_t maxPrimitiveCount = 0xFFFFF;
    bool pow2Only = false;    // textures must have power-of-two sides
    bool squareOnly = false;  // textures must be square
};

// Device events, numbered as the engine numbers them.
enum class DeviceEvent : int {
    Restored = 0,  // after Reset, once the caller may draw again
    Reset = 1,     // first step of a Reset: default-pool resources may be made again
    Created = 2,
    Destroyed = 3,
    Lost = 4,
};

// The toon program: the stand-in for a shader pair that shades lit vertices
// (the Lit layout) through a ramp texture. While it is set, a draw reads:
//  - positions as (x, y, z, 1) * worldViewProjection;
//  - normals as n' = (dot(row i of inverseWorld, n)) for i = 0..2, normalised
//    per pixel;
//  - d0 = saturate(dot(lightVectors[0].xyz, n')) and d1 the same with
//    lightVectors[1] (0 when there is no second light);
//  - colour rgb = lightDiffuse[0] * materialDiffuse * texture of stage 3 at
//    the vertex's uv * texture of stage 2 (the ramp) at (d0, d1), alpha 1.
// Stage 0 holds the normalisation cube map the pair would sample; a device
// that normalises by itself ignores it. Blending, depth and culling apply as
// for any draw; the stage-0 texture operations do not.
struct ToonConstants {
    static constexpr uint32_t kMaxLights = 3;
    Matrix worldViewProjection;
    Matrix inverseWorld;                     // the first three rows are read
    uint32_t lightCount = 0;                 // 0..3
    float lightVectors[kMaxLights][4] = {};  // (-direction, 1), world space
    ColorValue lightDiffuse[kMaxLights];
    ColorValue materialDiffuse;
};

// What the device drew for one presented frame: the draw calls it sent to
// its driver (consecutive draws of one state may travel as one) and their
// primitives, and, while pixel counting is on (off by default: counting
// costs a software rasteriser a little per pixel), the pixels its draws
// covered in any target, inside the viewport and scissor rectangle (a pixel
// covered twice counts twice: the pixels over the target's size are its
// overdraw; whether a pixel the alpha test drops counts is the driver's).
struct FrameStats {
    uint32_t draws = 0;
    uint64_t primitives = 0;
    bool pixelsCounted = false;
    uint64_t pixels = 0;
    uint64_t texelBytesUploaded = 0;  // pictures sent to the driver, ahead of use or for a draw
};

// Texture statistics of the resource manager (not every device keeps them).
struct ResourceStats {
    bool thrashing = false;
    uint32_t approxBytesDownloaded = 0, numEvicts = 0, numVidCreates = 0, lastPri = 0, numUsed = 0,
             numUsedInVidMem = 0, workingSet = 0, workingSetBytes = 0, totalManaged = 0, totalBytes = 0;
};

}  // namespace VO50::gpu
