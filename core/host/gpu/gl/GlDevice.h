#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host/gpu/GpuDeviceBase.h"
#include "core/host/gpu/gl/GlWindow.h"

namespace VO50::gpu {

struct GlDeviceOptions {
    uint32_t width = 800;
    uint32_t height = 600;
    bool visible = false;  // a hidden window still draws (tests, benchmarks)
    std::string title = "zvengine";
    DeviceEventListener listener;  // receives DeviceEvent::Created before Create returns
    // Presented frames the driver may still be drawing; Present waits for
    // the oldest beyond that. 0 never waits (benchmarks weigh the wait).
    uint32_t framesInFlight = 2;
    // The back buffer is always a framebuffer of the device's own, as while
    // drawing only what changed (tests compare the two on the same kind of
    // buffer: the window's rows run the other way).
    bool ownBackBuffer = false;
};

// The device over OpenGL 3.3 core. Render targets are framebuffers whose row 0
// is the engine's top row. The back buffer is the window itself when their
// sizes match (drawn with an upper-left origin), else a framebuffer that
// Present scales into the window. It behaves as X8R8G8B8 (its alpha stays
// opaque).
class GlDevice final : public GpuDeviceBase {
public:
    // A software rasteriser queues every presented frame it has not drawn
    // yet; nothing else bounds that queue.
    static constexpr uint32_t kMaxFramesInFlight = 3;

    // NotAvailable, with the reason in error, when no window or context can
    // be made.
    static Result Create(const GlDeviceOptions& options, std::unique_ptr<GpuDevice>& out, std::string* error);
    ~GlDevice() override;

    std::string GetAdapterDescription() const override { return mAdapter; }
    bool CheckTextureFormat(Format format, uint32_t usage) const override {
        return FormatSupported(format, usage);
    }
    void SetCursorPosition(int32_t x, int32_t y) override;
    void GetCursorPosition(int32_t& x, int32_t& y) const override;

    // The window it draws into; the application framework sizes it, titles it
    // and reads its events.
    SDL_Window* WindowHandle() const { return mWindow.Handle(); }

protected:
    bool FormatSupported(Format format, uint32_t usage) const override;
    Result DoBeginScene() override;
    Result DoEndScene() override;
    Result DoPresent() override;
    Result DoClear(uint32_t flags, uint32_t color, float z) override;
    Result DoDraw(const DrawCall& call) override;
    Result DoReadTarget(GpuTexture* target, uint8_t* dst, uint32_t pitch) override;
    void DoShowCursor(bool show) override;
    void DoResetCursor() override;
    Result DoSetCursor(uint32_t hotX, uint32_t hotY, uint32_t width, uint32_t height,
                       const uint32_t* argb) override;
    void DoReleaseTexture(GpuTexture::DeviceObjects& objects) override;
    void DoCollectGarbage() override;
    void DoReset() override;
    bool DoResizeBackBuffer(uint32_t width, uint32_t height) override;
    bool DoSetPixelCounting(bool on) override;
    bool DoFrameCounted() override;
    uint64_t DoTakeFramePixels() override;

private:
    GlDevice() = default;
    bool Init(const GlDeviceOptions& options, std::string& error);
    // Programs are built at first use, the slim ones at start-up: a cold
    // start compiles only what its first frame draws with.
    bool InitFullProgram(std::string& error);
    bool InitToonProgram(std::string& error);
    bool InitSlimProgram(int slot, std::string& error);
    // Binds the textures of stages 2 and 3 and the toon program's constants.
    void BindToonProgram();
    // kFull, or the slim program (kSlim, kSlimAlphaTest) when the state
    // needs nothing of the full one.
    int ChooseProgram(int kind) const;
    void UseProgram(uint32_t program);
    void ApplyFullUniforms(uint32_t dirty);
    void ApplySlimUniforms(int slot, uint32_t dirty);
    uint32_t TextureOfStage(uint32_t stage);
    // The held draw: small lists of one state gathered into one driver call
    // (FlushHeld sends it, before anything that changes the driver's state).
    bool JoinsHeldDraw(const DrawCall& call) const;
    void Hold(const DrawCall& call);
    void FlushHeld();
    static constexpr uint32_t kHeldMaxVertices = 16384;
    struct HeldDraw {
        bool active = false;
        PrimitiveType type = PrimitiveType::TriangleList;
        uint32_t stride = 0;
        bool indexed = false;
        std::vector<uint8_t> vertices;  // reused
        std::vector<uint16_t> indices;  // rebased onto the held vertices
        uint32_t vertexCount = 0;
        uint32_t primitives = 0;
    } mHeld;
    // The last draw's source was opaque (its blending was left off).
    bool mHeldOpaqueSource = false;
    // Whether every fragment of the draw has alpha 1 (a slim program over
    // opaque texels and vertex colours of alpha 255).
    bool SourceOpaque(const DrawCall& call, int kind, GpuTexture* texture) const;
    // A quad that paints its whole viewport (and scissor rectangle) one
    // opaque colour, drawn as a clear of that region; false when the draw
    // is anything else.
    bool DrawAsClear(const DrawCall& call, int kind);
    // Blended at alpha 0 everywhere: every pixel stays as it is (a fade
    // cover or a scrim at rest), so the rasteriser is spared it.
    bool LeavesEveryPixel(const DrawCall& call) const;
    // The one colour every fragment of an untextured draw of one vertex
    // colour gets from stage 0; false when it is not plain to see.
    bool ConstantOutput(const DrawCall& call, int kind, uint32_t& colour) const;
    void ApplyState();
    void ApplyRenderStates();
    void ApplyTransformsAndLights(uint32_t dirty);
    void ApplySamplers();
    void BindTarget();
    // Whether the back buffer is the window: sizes match and the driver can
    // put the origin at the top. Re-binds the target when that changes.
    void UpdateDirect();
    bool OnWindow() const { return mDirect && !GetState().renderTarget; }
    // Makes the window's depth and stencil clears that wait for a draw that
    // uses depth.
    void MakePendingDepthClears();
    // A rectangle's bottom row in GL terms for the bound target.
    int32_t GlY(int32_t top, int32_t height) const;
    void ApplyViewportAndScissor();
    void ProcessUploads();
    bool PrepareTexture(GpuTexture& t);
    static bool TexelsOpaque(const GpuTexture& t);
    bool PrepareRenderTarget(GpuTexture& t);
    uint32_t FramebufferOf(GpuTexture* target);
    // After a swap: fences the frame just presented, first waiting for the
    // oldest one when mFramesInFlight are queued already.
    void FenceFrame();
    void ReleaseFences();
    bool Stream(uint32_t buffer, uint32_t& capacity, uint32_t& offset, uint32_t& frameStart, uint32_t align,
                const void* data, uint32_t size, uint32_t& at);
    // Fresh storage of capacity bytes for stream buffer which (0 vertices,
    // 1 indices); false when the driver gives none.
    bool RenewStream(int which, uint32_t capacity);
    // Each vertex layout's attributes and indices read from the stream buffers.
    void PointLayoutsAtStreams();
    bool LastFrameDone() const;
    // Whether the first size bytes of a stream buffer (0 vertices, 1
    // indices) are free of writes of frames the device may still draw.
    bool FrontIsFree(int which, uint32_t size) const;
    // Where the presented frames wrote into each stream buffer, by fence slot.
    struct StreamWrites {
        struct Frame {
            bool valid = false;
            bool wrapped = false;  // from start to the end, then from 0 to end
            uint32_t generation = 0;
            uint32_t start = 0, end = 0;
        } frames[kMaxFramesInFlight];
        uint32_t generation = 0;    // of the storage: a new one at each orphaning
        bool frameWrapped = false;  // the frame being drawn went back to the front
    } mStreams[2];

    GlWindow mWindow;
    uint32_t mFramesInFlight = 2;
    void* mFrameFences[kMaxFramesInFlight] = {};  // GLsync, oldest at mNextFence
    uint32_t mNextFence = 0;
    std::string mAdapter;
    enum { kFull = -1, kSlim = 0, kSlimAlphaTest = 1 };
    uint32_t mProgram = 0;  // the full one
    uint32_t mCurrentProgram = 0;
    // State changes not yet given to each program's uniforms.
    uint32_t mFullDirty = kDirtyAll;
    // Slim programs by slot: kSlim or kSlimAlphaTest, plus kSlimScreen for
    // pre-transformed vertices.
    static constexpr int kSlimScreen = 2, kSlimSlots = 4;
    uint32_t mSlimDirty[kSlimSlots] = {kDirtyAll, kDirtyAll, kDirtyAll, kDirtyAll};
    uint32_t mSlimPrograms[kSlimSlots] = {};
    struct SlimUniforms {
        int mvp, viewport, bias, tex0, alphaFunc, alphaRef;
    } mSlimU[kSlimSlots]{};
    uint32_t mVaos[3] = {};  // Lit, Coloured, Screen
    uint32_t mVbo = 0, mIbo = 0;
    // Stream buffers mapped once for good where the driver can (immutable
    // storage): a draw copies its vertices without a map and unmap each.
    bool mPersistentStreams = false;
    char* mStreamMap[2] = {};
    uint32_t mVboCapacity = 0, mVboOffset = 0, mIboCapacity = 0, mIboOffset = 0;
    // Where the frame being drawn began writing each stream buffer.
    uint32_t mVboFrameStart = 0, mIboFrameStart = 0;
    uint32_t mBackFbo = 0, mBackColor = 0, mBackDepth = 0;
    uint32_t mWhite = 0;
    uint32_t mSamplers[kMaxTextureStages] = {};
    void* mCursor = nullptr;
    std::vector<GpuTexture*> mUploads;  // reused; no allocation per frame once grown
    // Texels uploaded ahead of their use per frame, however many scenes
    // (render targets included) the frame begins.
    static constexpr size_t kUploadAheadBytesPerFrame = 4u << 20;
    size_t mUploadedAhead = 0;  // this frame's, up to the next Present
    std::mutex mGarbageMutex;
    std::vector<uint32_t> mGarbageTextures, mGarbageFramebuffers, mGarbageRenderbuffers;
    // Samples-passed queries, one per frame: the frame being drawn's is open
    // from its first BeginScene to its Present.
    uint32_t mPixelQueries[2] = {};
    bool mCountPixels = false;
    bool mQueryOpen = false;
    int mQueryNext = 0;      // the query the next frame opens
    int mQueryCounted = -1;  // the last presented frame's, -1 when none
    void EndPixelQuery();
    // Texture bytes released since the process's free memory last went back,
    // and presents since the last release. A few presents let the frames in
    // flight end (the driver frees a texture once no frame uses it); no
    // more, so that the heap is trimmed before the next place's pictures,
    // decoded into fresh pages, come on top of the last place's freed ones.
    static constexpr uint64_t kTrimAfterReleasedBytes = 16u << 20;
    static constexpr uint32_t kTrimAfterQuietPresents = 4;
    uint64_t mReleasedSinceTrim = 0;
    uint32_t mQuietPresents = 0;
    void ReturnMemoryAfterRelease();

    bool mClipControl = false;
    bool mDirect = false;
    // The video driver has no screen to uncover the window (offscreen).
    bool mNoExposure = false;
    bool mOwnBackBuffer = false;
    // The back buffer's depth and stencil clears not made yet, oldest first.
    struct PendingDepthClear {
        Rect rect;  // back-buffer pixels, top-down
        float z;
        uint32_t bits;  // GL clear bits
    };
    std::vector<PendingDepthClear> mPendingDepthClears;
    static constexpr size_t kMaxPendingDepthClears = 64;
    bool mBlendEnabled = false;  // GL_BLEND as last set
    int mOrigin = -1;            // the clip origin set, 1 = upper left

    uint32_t mToonProgram = 0;
    struct ToonUniforms {
        int wvp, invWorld, viewport, bias, ramp, surface, light0, light1, lightColor, matDiffuse;
    } mToonU{};

    struct Uniforms {
        int screen, lighting, hasColor, specularEnable, worldView, proj, normalMat, viewport, bias;
        int lightCount, lightType, lightDiffuse, lightSpecular, lightAmbient, lightPos, lightDir, lightAtt,
            lightSpot;
        int matDiffuse, matAmbient, matSpecular, matEmissive, matPower, globalAmbient;
        int tex0, flat, colorOp, alphaOp, tfactor, specularAdd, alphaFunc, alphaRef;
    } mUniforms{};
};

}  // namespace VO50::gpu
