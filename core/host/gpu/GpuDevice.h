#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host/gpu/GpuResult.h"
#include "core/host/gpu/GpuTexture.h"
#include "core/host/gpu/GpuTypes.h"

namespace VO50::gpu {

using DeviceEventListener = std::function<void(DeviceEvent)>;

// The drawing device the renderer's back end talks to: fixed-function drawing
// from user memory, render/stage/sampler states, transforms, lights, textures,
// render targets, viewport and scissor, cursor image and mouse position.
//
// Conventions: see GpuTypes.h. Implementations convert to their own API; the
// caller passes matrices and rectangles in those conventions.
//
// Threads: the device belongs to the thread that created it (the main thread).
// Every call below is main-thread only (WrongThread otherwise) except
// CreateTexture, CreateCubeTexture, CheckTextureFormat, GetCaps,
// GetAdapterDescription, and the texture's own lock calls and destructor.
//
// Failures: every call that can fail returns a Result; nothing is logged here.
//
// Device loss: the device never loses its context by itself. SimulateDeviceLoss
// marks it lost (BeginScene and Present then return DeviceLost, draws do
// nothing), drops the contents of default-pool textures and sends
// DeviceEvent::Lost. Reset clears the mark once every default-pool texture has
// been destroyed, puts every state back to its default, sends Reset and then
// Restored.
class GpuDevice {
public:
    virtual ~GpuDevice() = default;

    // --- device ------------------------------------------------------------
    virtual void SetEventListener(DeviceEventListener listener) = 0;
    virtual const Caps& GetCaps() const = 0;
    virtual std::string GetAdapterDescription() const = 0;
    // Whether a texture of this format and usage can be created.
    virtual bool CheckTextureFormat(Format format, uint32_t usage) const = 0;
    // Ok, or DeviceNotReset while lost.
    virtual Result TestCooperativeLevel() const = 0;
    virtual bool IsLost() const = 0;
    virtual void SimulateDeviceLoss() = 0;
    // InvalidCall while a default-pool texture exists.
    virtual Result Reset() = 0;
    virtual void GetBackBufferSize(uint32_t& width, uint32_t& height) const = 0;
    // A new back-buffer size for the next Reset (a change of screen mode):
    // only while lost (InvalidCall otherwise, and for a zero size or one above
    // 16384). The contents start black.
    virtual Result ResizeBackBuffer(uint32_t width, uint32_t height) = 0;

    // --- resources -----------------------------------------------------------
    // levels: 0 for a full chain, else 1 (or the chain length). A render target
    // must be in the default pool and gets a depth buffer of its own; a dynamic
    // texture must be in the default pool; Usage::AutoGenMipMap gives a chain
    // that callers see as one level. Sizes above the caps, a zero size, or a
    // format the device lacks give InvalidCall / UnsupportedFormat.
    virtual Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 Format format, Pool pool, std::unique_ptr<GpuTexture>& out) = 0;
    virtual Result CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                     std::unique_ptr<GpuTexture>& out) = 0;
    // Copies a render target's level 0 into a system-memory texture of the same
    // size and format.
    virtual Result GetRenderTargetData(GpuTexture& renderTarget, GpuTexture& destination) = 0;

    // --- frame -----------------------------------------------------------------
    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    // Shows the back buffer (the window, when there is one).
    virtual Result Present() = 0;
    // Clears the current viewport of the current target (the scissor rectangle
    // does not limit it). colour is packed ARGB; z 0..1.
    virtual Result Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
    // The back buffer as engine pixels (0xAARRGGBB), row 0 on top. For tests
    // and captures; it allocates.
    virtual Result ReadBackBuffer(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height) = 0;

    // --- targets ----------------------------------------------------------------
    // nullptr: the back buffer. Setting a target sets the viewport to the whole
    // target and turns the scissor rectangle into the whole target.
    virtual Result SetRenderTarget(GpuTexture* target) = 0;
    virtual GpuTexture* GetRenderTarget() const = 0;
    // InvalidCall when the rectangle leaves the current target.
    virtual Result SetViewport(const Viewport& viewport) = 0;
    virtual Viewport GetViewport() const = 0;
    virtual Result SetScissorRect(const Rect& rect) = 0;
    virtual Rect GetScissorRect() const = 0;

    // --- states -----------------------------------------------------------------
    virtual Result SetRenderState(RenderState state, uint32_t value) = 0;
    virtual uint32_t GetRenderState(RenderState state) const = 0;
    virtual Result SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) = 0;
    virtual uint32_t GetTextureStageState(uint32_t stage, TextureStageState type) const = 0;
    virtual Result SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) = 0;
    virtual uint32_t GetSamplerState(uint32_t sampler, SamplerState type) const = 0;
    // nullptr: no texture (the stage samples opaque white). CPU-only pools give
    // InvalidCall.
    virtual Result SetTexture(uint32_t stage, GpuTexture* texture) = 0;
    virtual GpuTexture* GetTexture(uint32_t stage) const = 0;
    virtual Result SetTransform(TransformType type, const Matrix& matrix) = 0;
    virtual Result GetTransform(TransformType type, Matrix& matrix) const = 0;
    // index < kMaxLights; the first kMaxActiveLights enabled lights light a vertex.
    virtual Result SetLight(uint32_t index, const Light& light) = 0;
    virtual Result GetLight(uint32_t index, Light& light) const = 0;
    virtual Result LightEnable(uint32_t index, bool enable) = 0;
    virtual Result SetMaterial(const Material& material) = 0;
    virtual Result GetMaterial(Material& material) const = 0;
    virtual Result SetVertexFormat(VertexFormat format) = 0;
    virtual VertexFormat GetVertexFormat() const = 0;
    // The toon program (see ToonConstants) with its constants, copied; null
    // goes back to the fixed-function path. A Reset clears it.
    virtual Result SetToonProgram(const ToonConstants* constants) = 0;
    // Whether the toon program is set; its constants into out when not null.
    virtual bool GetToonProgram(ToonConstants* out) const = 0;

    // --- drawing from user memory ------------------------------------------------
    // stride must be the size of the current vertex format. The caller's memory
    // is read during the call only. primitiveCount 0 draws nothing.
    virtual Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                   uint32_t stride) = 0;
    // Vertices minIndex .. minIndex + vertexCount - 1 of the array are used; an
    // index outside that range gives InvalidCall.
    virtual Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                          uint32_t primitiveCount, const uint16_t* indices,
                                          const void* vertices, uint32_t stride) = 0;

    // --- cursor and mouse ----------------------------------------------------------
    // A colour cursor from level 0 of an A8R8G8B8/X8R8G8B8 texture that is not
    // a render target; (hotX, hotY) is the hot spot inside it. TexelsDropped
    // when the texture's CPU copy was freed (GpuTexture::SetTexelsReloadable).
    virtual Result SetCursorProperties(uint32_t hotX, uint32_t hotY, GpuTexture& image) = 0;
    // Back to the system's own arrow after SetCursorProperties.
    virtual void ResetCursor() = 0;
    // Shows or hides the cursor over the window (shown at creation); returns
    // whether it was shown before. Owner thread; elsewhere nothing changes.
    virtual bool ShowCursor(bool show) = 0;
    // Window client coordinates.
    virtual void SetCursorPosition(int32_t x, int32_t y) = 0;
    virtual void GetCursorPosition(int32_t& x, int32_t& y) const = 0;

    // Texture statistics; NotAvailable where the device keeps none.
    virtual Result QueryResourceStats(ResourceStats& stats) = 0;

    // --- frame statistics ---------------------------------------------------------
    // Pixel counting from the next frame on (false where the device cannot
    // count: then FrameStats::pixelsCounted stays false).
    virtual bool SetPixelCounting(bool on) = 0;
    // The last presented frame's figures (a zero record before the first
    // Present). Reading its pixels may wait for the device to finish that
    // frame.
    virtual FrameStats GetFrameStats() = 0;

    // --- drawing only what changed --------------------------------------------------
    // On: draws and clears of the back buffer are kept until Present, compared
    // with the last frame's, and only the rectangles where they differ are
    // drawn again (the back buffer keeps the last frame); a frame equal to
    // the last draws nothing. The pixels are those of drawing everything.
    // Off by default; false where the device cannot do it.
    virtual bool SetPartialRedraw(bool /*on*/) { return false; }
};

// Vertex size in bytes of a format, 0 for None.
uint32_t VertexFormatSize(VertexFormat format);
// Vertices (or indices) that primitiveCount primitives of a type use.
uint32_t ElementCount(PrimitiveType type, uint32_t primitiveCount);

}  // namespace VO50::gpu
