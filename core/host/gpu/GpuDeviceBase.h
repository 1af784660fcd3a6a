#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/host/gpu/GpuDevice.h"

namespace VO50::gpu {

// What both devices share: argument checks, the state the caller set, the
// texture registry, the cross-thread upload list, device loss and events.
// A back end only translates: it reads the state at draw time and implements
// the hooks below.
class GpuDeviceBase : public GpuDevice {
public:
    // Dirty bits a back end consumes with TakeDirty().
    enum DirtyBits : uint32_t {
        kDirtyRenderStates = 1u << 0,
        kDirtyStageStates = 1u << 1,
        kDirtySamplers = 1u << 2,
        kDirtyTextures = 1u << 3,
        kDirtyTransforms = 1u << 4,
        kDirtyLights = 1u << 5,
        kDirtyMaterial = 1u << 6,
        kDirtyViewport = 1u << 7,
        kDirtyScissor = 1u << 8,
        kDirtyTarget = 1u << 9,
        kDirtyAll = 0xFFFFFFFFu,
    };

    struct State {
        uint32_t renderStates[static_cast<size_t>(RenderState::Count)];
        uint32_t stageStates[kMaxTextureStages][static_cast<size_t>(TextureStageState::Count)];
        uint32_t samplerStates[kMaxTextureStages][static_cast<size_t>(SamplerState::Count)];
        GpuTexture* textures[kMaxTextureStages];
        Matrix transforms[3];
        Light lights[kMaxLights];
        bool lightEnabled[kMaxLights];
        Material material;
        VertexFormat vertexFormat;
        bool toonProgram;
        ToonConstants toon;
        Viewport viewport;
        Rect scissor;
        GpuTexture* renderTarget;
    };

    struct DrawCall {
        PrimitiveType type;
        uint32_t primitiveCount;
        uint32_t elementCount;    // vertices, or indices when indexed
        const uint8_t* vertices;  // first used vertex (minIndex already applied)
        uint32_t vertexCount;     // vertices to upload
        uint32_t minIndex;        // indices are relative to vertex 0 of the caller's array
        const uint16_t* indices;  // nullptr when not indexed
        uint32_t stride;
    };

    ~GpuDeviceBase() override;

    void SetEventListener(DeviceEventListener listener) override;
    const Caps& GetCaps() const override { return mCaps; }
    Result TestCooperativeLevel() const override;
    bool IsLost() const override;
    void SimulateDeviceLoss() override;
    Result Reset() override;
    void GetBackBufferSize(uint32_t& width, uint32_t& height) const override;
    Result ResizeBackBuffer(uint32_t width, uint32_t height) override;

    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                         Pool pool, std::unique_ptr<GpuTexture>& out) override;
    Result CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                             std::unique_ptr<GpuTexture>& out) override;
    Result GetRenderTargetData(GpuTexture& renderTarget, GpuTexture& destination) override;

    Result BeginScene() override;
    Result EndScene() override;
    Result Present() override;
    Result Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    Result ReadBackBuffer(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height) override;

    Result SetRenderTarget(GpuTexture* target) override;
    GpuTexture* GetRenderTarget() const override { return mState.renderTarget; }
    Result SetViewport(const Viewport& viewport) override;
    Viewport GetViewport() const override { return mState.viewport; }
    Result SetScissorRect(const Rect& rect) override;
    Rect GetScissorRect() const override { return mState.scissor; }

    Result SetRenderState(RenderState state, uint32_t value) override;
    uint32_t GetRenderState(RenderState state) const override;
    Result SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) override;
    uint32_t GetTextureStageState(uint32_t stage, TextureStageState type) const override;
    Result SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) override;
    uint32_t GetSamplerState(uint32_t sampler, SamplerState type) const override;
    Result SetTexture(uint32_t stage, GpuTexture* texture) override;
    GpuTexture* GetTexture(uint32_t stage) const override;
    Result SetTransform(TransformType type, const Matrix& matrix) override;
    Result GetTransform(TransformType type, Matrix& matrix) const override;
    Result SetLight(uint32_t index, const Light& light) override;
    Result GetLight(uint32_t index, Light& light) const override;
    Result LightEnable(uint32_t index, bool enable) override;
    Result SetMaterial(const Material& material) override;
    Result GetMaterial(Material& material) const override;
    Result SetVertexFormat(VertexFormat format) override;
    VertexFormat GetVertexFormat() const override { return mState.vertexFormat; }
    Result SetToonProgram(const ToonConstants* constants) override;
    bool GetToonProgram(ToonConstants* out) const override;

    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                           uint32_t stride) override;
    Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                  uint32_t primitiveCount, const uint16_t* indices, const void* vertices,
                                  uint32_t stride) override;

    Result SetCursorProperties(uint32_t hotX, uint32_t hotY, GpuTexture& image) override;
    void ResetCursor() override;
    bool ShowCursor(bool show) override;
    bool IsCursorShown() const { return mCursorShown; }

    Result QueryResourceStats(ResourceStats& stats) override { return Result::NotAvailable; }
    bool SetPixelCounting(bool on) override;
    FrameStats GetFrameStats() override;

    bool SetPartialRedraw(bool on) override;
    // Frames whose changed part averages more than share of the screen are
    // drawn whole for the next frames: keeping the last frame costs a copy
    // of the whole buffer each frame and spares nothing then. A share above
    // 1 never rests.
    void SetPartialRedrawRest(float share, uint32_t frames) {
        mRestShare = share;
        mRestLength = frames;
    }

    // Called by textures (any thread).
    void OnTextureChanged(GpuTexture* texture);
    void OnTextureDestroyed(GpuTexture* texture);
    // Before a texture's texels are written (any thread).
    void OnTextureWillChange(GpuTexture* texture);

protected:
    // The size of a render target, or of the back buffer for null.
    void GetTargetSize(const GpuTexture* target, uint32_t& width, uint32_t& height) const {
        if (target) {
            width = target->GetWidth();
            height = target->GetHeight();
        } else {
            GetBackBufferSize(width, height);
        }
    }
    GpuDeviceBase();

    bool OnOwnerThread() const { return std::this_thread::get_id() == mOwner; }
    // Sends an event to the listener (owner thread).
    void Fire(DeviceEvent event);
    // Derived destructors call this first: Lost (unless lost already), then
    // Destroyed, while the whole device still exists.
    void FireShutdownEvents();
    // Resets the texture registry links so that textures that outlive the
    // device do not call back into it. Derived destructors call it after they
    // freed their own objects.
    void DetachTextures();

    // Changes of state since the last TakeDirty.
    uint32_t PeekDirty() const { return mDirty; }
    // A draw the back end sent to its driver, for the frame statistics.
    void CountSubmit(uint64_t primitives) {
        ++mFrame.draws;
        mFrame.primitives += primitives;
    }
    // Texels the back end sent to its driver, for the frame statistics.
    void CountUpload(uint64_t bytes) { mFrame.texelBytesUploaded += bytes; }
    uint32_t TakeDirty() {
        uint32_t d = mDirty;
        mDirty = 0;
        return d;
    }
    const State& GetState() const { return mState; }
    void SetCapsInternal(const Caps& caps) { mCaps = caps; }
    void SetBackBufferSize(uint32_t width, uint32_t height);
    // Bytes of level 0 of the textures destroyed since the last call.
    uint64_t TakeReleasedBytes() { return mReleasedBytes.exchange(0, std::memory_order_relaxed); }
    // Textures whose CPU copy changed, taken from the upload list (owner thread).
    void TakePendingUploads(std::vector<GpuTexture*>& out);
    // Copies the texels of a texture that is not locked; returns false when it
    // is locked or has nothing to upload. Runs fn under the texture's lock.
    template <class Fn>
    static bool WithTexels(GpuTexture& t, Fn&& fn) {
        std::lock_guard<std::mutex> lock(t.mMutex);
        if (t.mLockedFace >= 0 || t.mLost || !t.EnsureTexels()) return false;
        fn(t);
        return true;
    }

    bool PartialRedrawOn() const { return mPartial; }
    // This frame is drawn whole, as with the switch off (SetPartialRedrawRest).
    bool PartialRedrawResting() const { return mResting; }
    // The frame being presented drew nothing: the back buffer holds the last
    // one as it was shown.
    bool PresentUnchanged() const { return mPresentUnchanged; }
    // The back buffer no longer holds the last frame: the next is drawn whole.
    void ForgetLastFrame() { mRecPrev.valid = false; }

    // Hooks.
    virtual bool FormatSupported(Format format, uint32_t usage) const = 0;
    virtual Result DoBeginScene() { return Result::Ok; }
    virtual Result DoEndScene() { return Result::Ok; }
    virtual Result DoPresent() { return Result::Ok; }
    virtual Result DoClear(uint32_t flags, uint32_t color, float z) = 0;
    virtual Result DoDraw(const DrawCall& call) = 0;
    virtual Result DoReadTarget(GpuTexture* target, uint8_t* dst,
                                uint32_t pitch) = 0;  // ARGB rows, top first
    virtual Result DoSetCursor(uint32_t hotX, uint32_t hotY, uint32_t width, uint32_t height,
                               const uint32_t* argb) = 0;
    virtual void DoShowCursor(bool /*show*/) {}
    virtual void DoResetCursor() {}
    // Frees the device objects of a texture. Off the owner thread the back end
    // must defer the work (see DoCollectGarbage).
    virtual void DoReleaseTexture(GpuTexture::DeviceObjects& objects) = 0;
    // Frees what DoReleaseTexture deferred (owner thread).
    virtual void DoCollectGarbage() {}
    virtual void DoReset() {}
    // Makes the back buffer's storage the new size (owner thread, while lost).
    virtual bool DoResizeBackBuffer(uint32_t width, uint32_t height) = 0;
    // Pixel counting (owner thread): starts or stops it; false when the back
    // end cannot count.
    virtual bool DoSetPixelCounting(bool on) { return false; }
    // Called once Present has shown a frame: true when that frame was
    // counted. DoTakeFramePixels then gives its count (waiting for it).
    virtual bool DoFrameCounted() { return false; }
    virtual uint64_t DoTakeFramePixels() { return 0; }

private:
    void ResetState();
    Result CreateCommon(const TextureDesc& request, std::unique_ptr<GpuTexture>& out);
    Result Draw(const DrawCall& call);

    // A draw or clear of the back buffer kept for Present.
    struct Recorded {
        State state;  // textures and target null: compared as bytes
        uint64_t serials[kMaxTextureStages];
        uint64_t versions[kMaxTextureStages];
        GpuTexture* textures[kMaxTextureStages];  // this frame's only, for the replay
        bool clear;
        uint32_t flags, color;
        float z;
        PrimitiveType type;
        uint32_t primitiveCount, elementCount, vertexCount, minIndex, stride;
        bool indexed;
        size_t vertexAt, indexAt;  // into the frame's bytes
        Rect box;                  // back-buffer pixels it may change
    };
    struct FrameRecord {
        std::vector<Recorded> commands;
        std::vector<uint8_t> bytes;
        bool valid = false;
        void Clear() {
            commands.clear();
            bytes.clear();
            valid = false;
        }
    };
    // Starts the frame's record at its first command or scene.
    void StartFrame();
    // Keeps a back-buffer command; true when it is held for Present (else
    // the caller sends it now).
    bool Record(const DrawCall* call, uint32_t flags, uint32_t color, float z);
    Rect BoxOf(const DrawCall& call) const;
    // Sends the commands held so far, whole; the rest of the frame goes
    // straight through.
    void SendHeldCommands();
    // Textures destroyed on another thread are never drawn from the record
    // (their draws are left out rather than read freed memory).
    void ForgetDestroyedElsewhere();
    // Unbinds the textures destroyed on another thread, as one destroyed here
    // is; by serial, so a new texture at a freed one's address stays bound.
    // With mRegistryMutex held.
    void UnbindDestroyedElsewhereLocked();
    bool HeldUses(const GpuTexture* texture) const;
    // Before a render target is drawn into or cleared.
    void BeforeTargetWrite(GpuTexture* target);
    void ReplayFrame();
    void Replay(const Recorded& command, const Rect* clip);
    // Makes state the current one, marking what differs as dirty.
    void AssignState(const State& state);
    bool SameCommand(const Recorded& a, const std::vector<uint8_t>& aBytes, const Recorded& b,
                     const std::vector<uint8_t>& bBytes) const;
    void DropRecords();

    bool mPartial = false;
    float mRestShare = 0.6f;
    uint32_t mRestLength = 120;
    uint32_t mRestLeft = 0;
    bool mResting = false;
    float mChangedShare = 0.3f;  // of the screen, a running mean over the last frames
    bool mFrameStarted = false;
    bool mRecActive = false;    // this frame is recorded
    bool mRecStraight = false;  // its commands go to the back end as they come
    bool mPresentUnchanged = false;
    size_t mRecSent = 0;  // commands of the frame the back end has had
    FrameRecord mRecCur, mRecPrev;
    std::vector<Rect> mDirtyRects;  // reused
    // Textures destroyed off the owner thread since the last Present, by
    // address and serial (guarded by mRegistryMutex): never replayed.
    std::vector<std::pair<GpuTexture*, uint64_t>> mDestroyedElsewhere;

    std::thread::id mOwner;
    Caps mCaps;
    State mState;
    uint64_t mBoundSerials[kMaxTextureStages] = {};  // of mState.textures as set
    uint32_t mDirty = kDirtyAll;
    std::atomic<bool> mLost{false};
    std::atomic<uint64_t> mReleasedBytes{0};
    bool mInScene = false;
    bool mShutdownSent = false;
    bool mCursorShown = true;
    uint32_t mBackWidth = 0, mBackHeight = 0;
    DeviceEventListener mListener;

    FrameStats mFrame, mLastFrame;  // being drawn; last presented
    bool mLastPixelsPending = false;

    // Guards the two lists and the list of textures destroyed elsewhere. The
    // owner thread also holds it through each call that works with texture
    // pointers (a draw or a clear, the uploads and replays of BeginScene,
    // Present and Reset, a read-back): a texture destroyed on another thread
    // waits for that call to end (a draw never reads freed memory) and the
    // next call finds it unbound. Recursive: those calls nest.
    mutable std::recursive_mutex mRegistryMutex;
    using RegistryHold = std::lock_guard<std::recursive_mutex>;
    std::vector<GpuTexture*> mTextures;
    std::vector<GpuTexture*> mPending;
};

}  // namespace VO50::gpu
