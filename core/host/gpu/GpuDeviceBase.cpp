/*
 * Checks arguments and the calling thread, keeps a shadow copy of the drawing state with dirty
 * bits, and leaves the work on the graphics API to the Do... hooks. A draw or clear goes to its
 * hook at once or, with partial redraw on and the back buffer as target, into the current frame's
 * record. Present replays that record, whole or inside the changed rectangles, and keeps it to
 * compare with the next frame. SendHeldCommands ends the holding early when pixels are read or a
 * held texture is about to change. The registry mutex guards the texture lists, which other
 * threads may change too.
 */
#include "core/host/gpu/GpuDeviceBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace VO50::gpu {

// The result decides which formats are usable: SetVertexFormat refuses a format whose size is 0,
// and Draw accepts no stride but this size. A new layout therefore needs its case here first.
uint32_t VertexFormatSize(VertexFormat format) {
    switch (format) {
        case VertexFormat::Lit:
            return 32;
        case VertexFormat::Coloured:
            return 24;
        case VertexFormat::Screen:
            return 28;
        case VertexFormat::None:
            break;
    }
    return 0;
}

// Ten triangles use 30 elements as a list and 12 as a strip or fan. For n = 0 the strips and fans
// still give 1 or 2, which does no harm because Draw returns before using the count.
uint32_t ElementCount(PrimitiveType type, uint32_t n) {
    switch (type) {
        case PrimitiveType::PointList:
            return n;
        case PrimitiveType::LineList:
            return n * 2;
        case PrimitiveType::LineStrip:
            return n + 1;
        case PrimitiveType::TriangleList:
            return n * 3;
        case PrimitiveType::TriangleStrip:
        case PrimitiveType::TriangleFan:
            return n + 2;
    }
    return 0;
}

namespace {

// These three turn a state enum into an array index without a range check; the public setters and
// getters compare with Count before they index.
constexpr size_t Rs(RenderState s) {
    return static_cast<size_t>(s);
}
constexpr size_t Ts(TextureStageState s) {
    return static_cast<size_t>(s);
}
constexpr size_t Ss(SamplerState s) {
    return static_cast<size_t>(s);
}
template <class E>
constexpr uint32_t EnumValue(E e) {
    return static_cast<uint32_t>(e);
}

// Counts the halvings of the longer side down to 1, plus the base level. 256x64 gives 9 levels
// (256, 128, ... 1), and 300x20 gives 9 too, since odd sizes round down.
uint32_t FullChainLength(uint32_t w, uint32_t h) {
    uint32_t n = 1;
    for (uint32_t s = std::max(w, h); s > 1; s >>= 1) ++n;
    return n;
}

// v & (v - 1) clears the lowest set bit, so a power of two leaves nothing: 8 & 7 is 0, but 12 & 11
// is 8. Zero is tested apart, as it would pass otherwise.
bool IsPow2(uint32_t v) {
    return v && !(v & (v - 1));
}

}  // namespace

// The constructing thread becomes the owner that OnOwnerThread is checked against, so the device
// must be built on the thread that will draw.
GpuDeviceBase::GpuDeviceBase() : mOwner(std::this_thread::get_id()) {
    ResetState();
}

GpuDeviceBase::~GpuDeviceBase() {
    DetachTextures();
}

// Callers own the textures and may keep them longer than the device. Clearing the back pointers
// under the registry lock leaves no texture pointing at a device that is gone.
void GpuDeviceBase::DetachTextures() {
    RegistryHold lock(mRegistryMutex);
    for (GpuTexture* t : mTextures) t->mDevice = nullptr;
    mTextures.clear();
    mPending.clear();
}

// The default viewport and scissor depend on the size, so the whole state goes back to its
// defaults here, bound textures and the render target included.
void GpuDeviceBase::SetBackBufferSize(uint32_t width, uint32_t height) {
    mBackWidth = width;
    mBackHeight = height;
    ResetState();
}

void GpuDeviceBase::ResetState() {
    State& s = mState;
    // Everything starts at 0, so a state that is not named below has 0 as its default.
    std::fill(std::begin(s.renderStates), std::end(s.renderStates), 0u);
    s.renderStates[Rs(RenderState::ZEnable)] = 1;
    s.renderStates[Rs(RenderState::FillMode)] = EnumValue(FillMode::Solid);
    s.renderStates[Rs(RenderState::ShadeMode)] = EnumValue(ShadeMode::Gouraud);
    s.renderStates[Rs(RenderState::ZWriteEnable)] = 1;
    // One and Zero make the source replace the destination should blending be switched on without
    // new factors.
    s.renderStates[Rs(RenderState::SrcBlend)] = EnumValue(Blend::One);
    s.renderStates[Rs(RenderState::DestBlend)] = EnumValue(Blend::Zero);
    s.renderStates[Rs(RenderState::CullMode)] = EnumValue(Cull::Ccw);
    s.renderStates[Rs(RenderState::ZFunc)] = EnumValue(Cmp::LessEqual);
    s.renderStates[Rs(RenderState::AlphaFunc)] = EnumValue(Cmp::Always);
    s.renderStates[Rs(RenderState::Clipping)] = 1;
    s.renderStates[Rs(RenderState::Lighting)] = 1;
    s.renderStates[Rs(RenderState::TextureFactor)] = 0xFFFFFFFFu;
    s.renderStates[Rs(RenderState::SrcBlendAlpha)] = EnumValue(Blend::One);
    s.renderStates[Rs(RenderState::DestBlendAlpha)] = EnumValue(Blend::Zero);
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
        uint32_t* st = s.stageStates[i];
        // Stage 0 alone is active by default. The later stages start with Disable until a caller
        // sets an operation for them.
        st[Ts(TextureStageState::ColorOp)] = EnumValue(i == 0 ? TextureOp::Modulate : TextureOp::Disable);
        st[Ts(TextureStageState::ColorArg1)] = EnumValue(TextureArg::Texture);
        st[Ts(TextureStageState::ColorArg2)] = EnumValue(TextureArg::Current);
        st[Ts(TextureStageState::AlphaOp)] = EnumValue(i == 0 ? TextureOp::SelectArg1 : TextureOp::Disable);
        st[Ts(TextureStageState::AlphaArg1)] = EnumValue(TextureArg::Texture);
        st[Ts(TextureStageState::AlphaArg2)] = EnumValue(TextureArg::Current);
        uint32_t* sa = s.samplerStates[i];
        sa[Ss(SamplerState::AddressU)] = EnumValue(TextureAddress::Wrap);
        sa[Ss(SamplerState::AddressV)] = EnumValue(TextureAddress::Wrap);
        sa[Ss(SamplerState::MagFilter)] = EnumValue(TextureFilter::Point);
        sa[Ss(SamplerState::MinFilter)] = EnumValue(TextureFilter::Point);
        sa[Ss(SamplerState::MipFilter)] = EnumValue(TextureFilter::None);
        s.textures[i] = nullptr;
    }
    for (Matrix& m : s.transforms) m = Matrix();
    for (uint32_t i = 0; i < kMaxLights; ++i) {
        s.lights[i] = Light();
        s.lights[i].diffuse = {1, 1, 1, 0};
        s.lightEnabled[i] = false;
    }
    s.material = Material();
    s.vertexFormat = VertexFormat::None;
    s.toonProgram = false;
    s.toon = ToonConstants();
    // Must follow the current back-buffer size, as the render target is put back to the back
    // buffer below.
    s.viewport = Viewport{0, 0, mBackWidth, mBackHeight, 0.0f, 1.0f};
    s.scissor = Rect{0, 0, static_cast<int32_t>(mBackWidth), static_cast<int32_t>(mBackHeight)};
    s.renderTarget = nullptr;
    // Setters mark just what changes, so after a wholesale reset every group has to be marked
    // here.
    mDirty = kDirtyAll;
}

// Replaces the former listener. An empty function is allowed and switches the events off, since
// Fire tests it before the call.
void GpuDeviceBase::SetEventListener(DeviceEventListener listener) {
    mListener = std::move(listener);
}

void GpuDeviceBase::Fire(DeviceEvent event) {
    if (mListener) mListener(event);
}

// Sends the closing events once, however often it is called. Lost is left out when the device is
// already lost, because SimulateDeviceLoss has sent it; a listener thus gets Lost before Destroyed
// without a second Lost in between.
void GpuDeviceBase::FireShutdownEvents() {
    if (mShutdownSent) return;
    mShutdownSent = true;
    if (!mLost) Fire(DeviceEvent::Lost);
    Fire(DeviceEvent::Destroyed);
}

Result GpuDeviceBase::TestCooperativeLevel() const {
    return mLost ? Result::DeviceNotReset : Result::Ok;
}

bool GpuDeviceBase::IsLost() const {
    return mLost;
}

void GpuDeviceBase::GetBackBufferSize(uint32_t& width, uint32_t& height) const {
    width = mBackWidth;
    height = mBackHeight;
}

Result GpuDeviceBase::ResizeBackBuffer(uint32_t width, uint32_t height) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (!mLost || width == 0 || height == 0 || width > 16384 || height > 16384) return Result::InvalidCall;
    // The hook runs before the bookkeeping, so a failure leaves the old size, state and records in
    // place.
    if (!DoResizeBackBuffer(width, height)) return Result::OutOfVideoMemory;
    // The recorded boxes and the kept picture belong to the old size and cannot be compared with
    // frames of the new one.
    DropRecords();
    SetBackBufferSize(width, height);
    mDirty = kDirtyAll;
    return Result::Ok;
}

// Does nothing on another thread or when already lost. The mark is set first, then default-pool
// textures lose their contents, device objects and bindings, then the records go, and the event
// comes last.
void GpuDeviceBase::SimulateDeviceLoss() {
    if (!OnOwnerThread() || mLost) return;
    mLost = true;
    mInScene = false;
    {
        RegistryHold lock(mRegistryMutex);
        for (GpuTexture* t : mTextures) {
            // Textures of the other pools keep their texels and their bindings through a loss.
            if (t->mDesc.pool != Pool::Default) continue;
            {
                // Lock order is registry first, then the texture's own mutex, as in
                // GetRenderTargetData. Taking them the other way round elsewhere could deadlock.
                std::lock_guard<std::mutex> tl(t->mMutex);
                t->ContentsChanged();
                t->mLost = true;
                t->mDirty = false;
                if (t->mTexels) std::memset(t->mTexels.get(), 0, t->TexelBytes());
            }
            DoReleaseTexture(t->mObjects);
            for (GpuTexture*& bound : mState.textures)
                if (bound == t) bound = nullptr;
            if (mState.renderTarget == t) mState.renderTarget = nullptr;
        }
    }
    mDirty = kDirtyAll;
    // Held draws are dropped, not sent: while lost, drawing has no effect, and the last frame can
    // no longer serve for comparison.
    DropRecords();
    // Fired after the registry loop has ended and its lock is released, because a listener will
    // typically destroy its textures here, and that changes the list the loop walks.
    Fire(DeviceEvent::Lost);
}

// Does not require the device to be lost. If a default-pool texture still exists it returns before
// anything is changed, so a lost device stays lost and the caller can free the texture and try
// again.
Result GpuDeviceBase::Reset() {
    if (!OnOwnerThread()) return Result::WrongThread;
    {
        RegistryHold lock(mRegistryMutex);
        for (GpuTexture* t : mTextures)
            if (t->mDesc.pool == Pool::Default) return Result::InvalidCall;
    }
    // Cleared before the events are sent: CreateCommon refuses default-pool textures while lost,
    // and a listener may want to create them again on Restored.
    mLost = false;
    mInScene = false;
    DropRecords();
    ResetState();
    {
        RegistryHold hold(mRegistryMutex);  // the uploads read the textures
        DoReset();
    }
    Fire(DeviceEvent::Reset);
    Fire(DeviceEvent::Restored);
    return Result::Ok;
}

// ---------------------------------------------------------------- textures

Result GpuDeviceBase::CreateCommon(const TextureDesc& req, std::unique_ptr<GpuTexture>& out) {
    // Emptied first, so that each failure below leaves null. A texture the caller still held in it
    // is destroyed even when the new one is then refused.
    out.reset();
    const bool rt = (req.usage & Usage::RenderTarget) != 0;
    const bool dynamic = (req.usage & Usage::Dynamic) != 0;
    const bool cpuOnly = req.pool == Pool::SystemMem || req.pool == Pool::Scratch;
    if (req.width == 0 || req.height == 0) return Result::InvalidCall;
    // Unknown usage bits are refused rather than ignored.
    if (req.usage & ~(Usage::RenderTarget | Usage::Dynamic | Usage::AutoGenMipMap))
        return Result::InvalidCall;
    if ((rt || dynamic) && req.pool != Pool::Default) return Result::InvalidCall;
    if (rt && (dynamic || req.cube)) return Result::InvalidCall;
    // CPU pools keep level 0 alone, so there is no chain to generate for them.
    if (cpuOnly && (req.usage & Usage::AutoGenMipMap)) return Result::InvalidCall;
    // Scratch textures are not bound to the device's caps: neither the size limits, the
    // power-of-two and square rules nor FormatSupported apply. The format must merely have a known
    // size per pixel.
    if (req.pool == Pool::Scratch) {
        // Any size, but bounded so that bad input cannot ask for gigabytes.
        if (req.width > 16384 || req.height > 16384) return Result::InvalidCall;
        if (FormatBytesPerPixel(req.format) == 0) return Result::UnsupportedFormat;
    } else {
        if (req.width > mCaps.maxTextureWidth || req.height > mCaps.maxTextureHeight)
            return Result::InvalidCall;
        if (mCaps.pow2Only && (!IsPow2(req.width) || !IsPow2(req.height))) return Result::InvalidCall;
        if ((mCaps.squareOnly || req.cube) && req.width != req.height) return Result::InvalidCall;
        // A system-memory texture needs a pixel size but no device support, since SetTexture
        // refuses it anyway; the pools the device samples from must pass FormatSupported with the
        // usage.
        if (cpuOnly ? FormatBytesPerPixel(req.format) == 0 : !FormatSupported(req.format, req.usage))
            return Result::UnsupportedFormat;
    }
    // Tested for the default pool alone, so textures of the other pools can be created while the
    // device is lost.
    if (req.pool == Pool::Default && mLost) return Result::DeviceLost;

    TextureDesc desc = req;
    const uint32_t full = FullChainLength(req.width, req.height);
    bool mipChain = false;
    // The level count callers see and the wish for a chain are kept apart: with AutoGenMipMap a
    // 256x256 texture reports 1 level but has mipChain set. A 1x1 texture has no chain to make.
    if (req.usage & Usage::AutoGenMipMap) {
        mipChain = full > 1;
        desc.levels = 1;
    } else {
        // For 256x64 the full chain is 9 levels: a request of 0 gives 9, 12 is cut to 9, and 1
        // stays 1.
        desc.levels = req.levels == 0 ? full : std::min(req.levels, full);
        mipChain = desc.levels > 1;
        if (cpuOnly) desc.levels = 1;  // only level 0 is kept in CPU pools
    }
    try {
        out.reset(new GpuTexture(this, desc, mipChain));
    } catch (const std::bad_alloc&) {
        return Result::OutOfMemory;
    }
    // A render target gets its contents from drawing and a CPU texture has no device copy, so
    // neither needs a first upload.
    if (!rt && !cpuOnly) out->mDirty = true;  // zero-filled; the device copy is made at first use
    {
        RegistryHold lock(mRegistryMutex);
        // The registry holds a plain pointer; the caller owns the texture. OnTextureDestroyed has
        // to take it out again before the memory goes.
        mTextures.push_back(out.get());
        if (out->mDirty) {
            // mPending mirrors membership of the list. The two must change together under the
            // registry lock, or a texture is queued twice or not at all.
            out->mPending = true;
            mPending.push_back(out.get());
        }
    }
    return Result::Ok;
}

Result GpuDeviceBase::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                    Format format, Pool pool, std::unique_ptr<GpuTexture>& out) {
    TextureDesc d;
    d.width = width;
    d.height = height;
    d.levels = levels;
    d.usage = usage;
    d.format = format;
    d.pool = pool;
    return CreateCommon(d, out);
}

Result GpuDeviceBase::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format,
                                        Pool pool, std::unique_ptr<GpuTexture>& out) {
    TextureDesc d;
    d.width = edge;
    d.height = edge;
    d.levels = levels;
    d.usage = usage;
    d.format = format;
    d.pool = pool;
    // With the edge used for both sides the square test in CreateCommon is met; the cube mark also
    // makes it refuse RenderTarget usage.
    d.cube = true;
    return CreateCommon(d, out);
}

// Queues the texture for upload once, however many changes come before the next
// TakePendingUploads: three changes in a row leave one entry. The lock is needed because textures
// may be locked and filled on other threads.
void GpuDeviceBase::OnTextureChanged(GpuTexture* texture) {
    RegistryHold lock(mRegistryMutex);
    if (texture->mPending) return;
    texture->mPending = true;
    mPending.push_back(texture);
}

// Held draws record which texture they use, not its texels. Without sending them first, they would
// be drawn at Present with the new picture. The record belongs to the owner thread, so other
// threads leave it alone.
void GpuDeviceBase::OnTextureWillChange(GpuTexture* texture) {
    if (OnOwnerThread() && HeldUses(texture)) SendHeldCommands();
}

// Runs while the texture still exists. On the owner thread it sends held draws that use it and
// clears the bindings at once; on another thread it must not touch mState or the record, so it
// leaves a note for the owner instead.
void GpuDeviceBase::OnTextureDestroyed(GpuTexture* texture) {
    // The frame's held draws that use it go now, while it exists.
    if (OnOwnerThread() && HeldUses(texture)) SendHeldCommands();
    {
        RegistryHold lock(mRegistryMutex);
        // The serial goes with the pointer because the allocator may give the same address to a
        // new texture, which must not be unbound by mistake.
        if (!OnOwnerThread()) mDestroyedElsewhere.emplace_back(texture, texture->mSerial);
        mTextures.erase(std::remove(mTextures.begin(), mTextures.end(), texture), mTextures.end());
        if (texture->mPending)
            mPending.erase(std::remove(mPending.begin(), mPending.end(), texture), mPending.end());
        texture->mPending = false;
    }
    if (OnOwnerThread()) {
        for (GpuTexture*& bound : mState.textures)
            if (bound == texture) {
                bound = nullptr;
                mDirty |= kDirtyTextures;
            }
        // Losing the current target has the same effect as SetRenderTarget(nullptr): drawing
        // returns to the back buffer with its full viewport and scissor.
        if (mState.renderTarget == texture) {
            mState.renderTarget = nullptr;
            mState.viewport = Viewport{0, 0, mBackWidth, mBackHeight, 0.0f, 1.0f};
            mState.scissor = Rect{0, 0, static_cast<int32_t>(mBackWidth), static_cast<int32_t>(mBackHeight)};
            mDirty |= kDirtyTarget | kDirtyViewport | kDirtyScissor;
        }
    }
    // Textures may be destroyed on several threads at once, hence the atomic add; relaxed order is
    // enough for a plain running total.
    mReleasedBytes.fetch_add(texture->TexelBytes(), std::memory_order_relaxed);
    DoReleaseTexture(texture->mObjects);
}

// Hands the whole queue over and takes the caller's emptied vector in return, so both buffers are
// reused. Flags are cleared under the same lock, so a change made afterwards queues the texture
// again. The pointers hold while the registry is held, which keeps other threads from destroying a
// texture.
void GpuDeviceBase::TakePendingUploads(std::vector<GpuTexture*>& out) {
    out.clear();
    RegistryHold lock(mRegistryMutex);
    for (GpuTexture* t : mPending) t->mPending = false;
    out.swap(mPending);
}

// No held commands need sending here: they draw to the back buffer alone, while draws to a texture
// target go straight to the hook, so the target is up to date.
Result GpuDeviceBase::GetRenderTargetData(GpuTexture& rt, GpuTexture& dst) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (mLost) return Result::DeviceLost;
    if (!rt.IsRenderTarget() || rt.IsLost()) return Result::InvalidCall;
    if (dst.GetPool() != Pool::SystemMem || dst.GetWidth() != rt.GetWidth() ||
        dst.GetHeight() != rt.GetHeight() || dst.GetFormat() != rt.GetFormat() ||
        FormatBytesPerPixel(dst.GetFormat()) != 4)
        return Result::InvalidCall;
    RegistryHold hold(mRegistryMutex);
    std::lock_guard<std::mutex> lock(dst.mMutex);
    // A face index of 0 or more means the caller has the texels locked and may be writing them.
    if (dst.mLockedFace >= 0) return Result::AlreadyLocked;
    if (!dst.EnsureTexels()) return Result::OutOfMemory;
    return DoReadTarget(&rt, dst.mTexels.get(), dst.mPitch);
}

// ------------------------------------------------------------------- frame

Result GpuDeviceBase::BeginScene() {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (mLost) return Result::DeviceLost;
    if (mInScene) return Result::InvalidCall;
    // While resting, frames are drawn without a record. With mRestLeft at 2, this frame and the
    // next go straight and the third is recorded again.
    mResting = mPartial && mRestLeft > 0;
    if (mResting) {
        --mRestLeft;
        // Unrecorded frames overwrite the back buffer, so the old record no longer describes it.
        // The first recorded frame after the rest is therefore drawn in full.
        mRecPrev.valid = false;
    }
    RegistryHold hold(mRegistryMutex);  // the uploads read the textures
    Result r = DoBeginScene();
    // The scene counts as open, and the frame as started, when the hook has succeeded and not
    // before.
    if (Succeeded(r)) {
        mInScene = true;
        StartFrame();
    }
    return r;
}

Result GpuDeviceBase::EndScene() {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (!mInScene) return Result::InvalidCall;
    // Held commands do not go out here but in Present, so DoDraw and DoClear can be called after
    // DoEndScene when partial redraw is on.
    mInScene = false;
    return DoEndScene();
}

Result GpuDeviceBase::Present() {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (mLost) return Result::DeviceLost;
    mPresentUnchanged = false;
    // ReplayFrame and the functions below it take the registry again on this thread, so the hold
    // must allow nesting.
    RegistryHold hold(mRegistryMutex);  // the replay and the uploads read the textures
    // Has to come before DoPresent, since until now a held frame has put nothing into the back
    // buffer.
    if (mRecActive) ReplayFrame();
    // Ends the frame: the next BeginScene, draw or clear goes through StartFrame afresh.
    mFrameStarted = mRecActive = mRecStraight = false;
    const Result r = DoPresent();
    // Copied after the replay and DoPresent, so that work counted during them belongs to this
    // frame.
    mLastFrame = mFrame;
    mLastPixelsPending = DoFrameCounted();
    mLastFrame.pixelsCounted = mLastPixelsPending;
    mFrame = FrameStats();
    return r;
}

bool GpuDeviceBase::SetPixelCounting(bool on) {
    if (!OnOwnerThread()) return false;
    return DoSetPixelCounting(on);
}

FrameStats GpuDeviceBase::GetFrameStats() {
    if (mLastPixelsPending && OnOwnerThread()) {
        // The pixel figure is fetched on the first request and kept in mLastFrame, so later calls
        // for the same frame do not wait again. Off the owner thread the record is returned as it
        // stands.
        mLastPixelsPending = false;
        mLastFrame.pixels = DoTakeFramePixels();
    }
    return mLastFrame;
}

Result GpuDeviceBase::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (flags == 0 || (flags & ~(ClearFlag::Target | ClearFlag::ZBuffer | ClearFlag::Stencil)))
        return Result::InvalidCall;
    // Written as a negated test so that NaN, which fails both comparisons, is refused too.
    if (!(z >= 0.0f && z <= 1.0f)) return Result::InvalidCall;
    if (mLost) return Result::Ok;
    RegistryHold hold(mRegistryMutex);
    if (GpuTexture* target = mState.renderTarget) {
        // Held draws may sample this target, and they must see its contents from before the clear.
        BeforeTargetWrite(target);
        const Result r = DoClear(flags, color, z);
        target->ContentsChanged();
        return r;
    }
    // True means the clear is held for Present; false means it must be carried out now.
    if (Record(nullptr, flags, color, z)) return Result::Ok;
    return DoClear(flags, color, z);
}

Result GpuDeviceBase::ReadBackBuffer(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (mLost) return Result::DeviceLost;
    RegistryHold hold(mRegistryMutex);
    // This sends what is held and makes the rest of the frame go straight, so commands after the
    // read still land on top of those before it.
    SendHeldCommands();  // the pixels are read now
    width = mBackWidth;
    height = mBackHeight;
    try {
        pixels.assign(static_cast<size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return Result::OutOfMemory;
    }
    return DoReadTarget(nullptr, reinterpret_cast<uint8_t*>(pixels.data()), width * 4);
}

// ----------------------------------------------------------------- targets

Result GpuDeviceBase::SetRenderTarget(GpuTexture* target) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (target && (!target->IsRenderTarget() || target->IsLost())) return Result::InvalidCall;
    // Setting the current target again is not skipped, because it still resets viewport and
    // scissor. Going from a 640x480 back buffer to a 256x256 target sets both to 256x256.
    mState.renderTarget = target;
    uint32_t w = target ? target->GetWidth() : mBackWidth;
    uint32_t h = target ? target->GetHeight() : mBackHeight;
    mState.viewport = Viewport{0, 0, w, h, 0.0f, 1.0f};
    mState.scissor = Rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    mDirty |= kDirtyTarget | kDirtyViewport | kDirtyScissor;
    return Result::Ok;
}

Result GpuDeviceBase::SetViewport(const Viewport& vp) {
    if (!OnOwnerThread()) return Result::WrongThread;
    uint32_t w = mState.renderTarget ? mState.renderTarget->GetWidth() : mBackWidth;
    uint32_t h = mState.renderTarget ? mState.renderTarget->GetHeight() : mBackHeight;
    // x and y are tested first so that the unsigned subtractions cannot wrap. On a 640 wide target
    // with x = 600, a width of 40 fits and 50 is refused. An empty viewport at the edge is
    // allowed.
    if (vp.x > w || vp.y > h || vp.width > w - vp.x || vp.height > h - vp.y) return Result::InvalidCall;
    // Refuses NaN as well. The order of minZ and maxZ is not tested, so a reversed depth range
    // passes.
    if (!(vp.minZ >= 0.0f && vp.minZ <= 1.0f && vp.maxZ >= 0.0f && vp.maxZ <= 1.0f))
        return Result::InvalidCall;
    mState.viewport = vp;
    mDirty |= kDirtyViewport;
    return Result::Ok;
}

Result GpuDeviceBase::SetScissorRect(const Rect& r) {
    if (!OnOwnerThread()) return Result::WrongThread;
    // Only the order of the edges is checked: the rectangle may be empty or reach beyond the
    // target.
    if (r.left > r.right || r.top > r.bottom) return Result::InvalidCall;
    mState.scissor = r;
    mDirty |= kDirtyScissor;
    return Result::Ok;
}

// ------------------------------------------------------------------ states

Result GpuDeviceBase::SetRenderState(RenderState s, uint32_t value) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (Rs(s) >= Rs(RenderState::Count)) return Result::InvalidCall;
    // Setting the value already there leaves the dirty bits alone, so repeated settings cost no
    // upload. Stage and sampler states work the same way.
    if (mState.renderStates[Rs(s)] != value) {
        mState.renderStates[Rs(s)] = value;
        mDirty |= kDirtyRenderStates;
    }
    return Result::Ok;
}

uint32_t GpuDeviceBase::GetRenderState(RenderState s) const {
    return Rs(s) < Rs(RenderState::Count) ? mState.renderStates[Rs(s)] : 0;
}

Result GpuDeviceBase::SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (stage >= kMaxTextureStages || Ts(type) >= Ts(TextureStageState::Count)) return Result::InvalidCall;
    if (mState.stageStates[stage][Ts(type)] != value) {
        mState.stageStates[stage][Ts(type)] = value;
        mDirty |= kDirtyStageStates;
    }
    return Result::Ok;
}

uint32_t GpuDeviceBase::GetTextureStageState(uint32_t stage, TextureStageState type) const {
    // Out-of-range arguments read as 0, which callers cannot tell from a state whose value is 0.
    if (stage >= kMaxTextureStages || Ts(type) >= Ts(TextureStageState::Count)) return 0;
    return mState.stageStates[stage][Ts(type)];
}

Result GpuDeviceBase::SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (sampler >= kMaxTextureStages || Ss(type) >= Ss(SamplerState::Count)) return Result::InvalidCall;
    if (mState.samplerStates[sampler][Ss(type)] != value) {
        mState.samplerStates[sampler][Ss(type)] = value;
        mDirty |= kDirtySamplers;
    }
    return Result::Ok;
}

uint32_t GpuDeviceBase::GetSamplerState(uint32_t sampler, SamplerState type) const {
    if (sampler >= kMaxTextureStages || Ss(type) >= Ss(SamplerState::Count)) return 0;
    return mState.samplerStates[sampler][Ss(type)];
}

Result GpuDeviceBase::SetTexture(uint32_t stage, GpuTexture* texture) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (stage >= kMaxTextureStages) return Result::InvalidCall;
    if (texture && (texture->GetPool() == Pool::SystemMem || texture->GetPool() == Pool::Scratch))
        return Result::InvalidCall;
    const uint64_t serial = texture ? texture->mSerial : 0;
    // A new texture can sit at the address of a destroyed one. The pointer would then look
    // unchanged, and the serial is what shows that the binding is new.
    if (mState.textures[stage] != texture || mBoundSerials[stage] != serial) {
        mState.textures[stage] = texture;
        mBoundSerials[stage] = serial;
        mDirty |= kDirtyTextures;
    }
    return Result::Ok;
}

GpuTexture* GpuDeviceBase::GetTexture(uint32_t stage) const {
    return stage < kMaxTextureStages ? mState.textures[stage] : nullptr;
}

Result GpuDeviceBase::SetTransform(TransformType type, const Matrix& m) {
    if (!OnOwnerThread()) return Result::WrongThread;
    uint32_t i = EnumValue(type);
    // There are three matrix slots; BoxOf multiplies them in the order 0, 1, 2 to get from model
    // space to clip space.
    if (i > 2) return Result::InvalidCall;
    // The renderer sets the same matrices again around most draws: only a
    // change costs the draws after it their joining and an upload.
    if (std::memcmp(&mState.transforms[i], &m, sizeof m) == 0) return Result::Ok;
    mState.transforms[i] = m;
    mDirty |= kDirtyTransforms;
    return Result::Ok;
}

Result GpuDeviceBase::GetTransform(TransformType type, Matrix& m) const {
    uint32_t i = EnumValue(type);
    if (i > 2) return Result::InvalidCall;
    m = mState.transforms[i];
    return Result::Ok;
}

Result GpuDeviceBase::SetLight(uint32_t index, const Light& light) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (index >= kMaxLights) return Result::InvalidCall;
    if (light.type != LightType::Point && light.type != LightType::Spot &&
        light.type != LightType::Directional)
        return Result::InvalidCall;
    mState.lights[index] = light;
    // Lights and the material are marked dirty without comparing, unlike the states and transforms
    // above.
    mDirty |= kDirtyLights;
    return Result::Ok;
}

Result GpuDeviceBase::GetLight(uint32_t index, Light& light) const {
    if (index >= kMaxLights) return Result::InvalidCall;
    light = mState.lights[index];
    return Result::Ok;
}

Result GpuDeviceBase::LightEnable(uint32_t index, bool enable) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (index >= kMaxLights) return Result::InvalidCall;
    mState.lightEnabled[index] = enable;
    mDirty |= kDirtyLights;
    return Result::Ok;
}

Result GpuDeviceBase::SetMaterial(const Material& material) {
    if (!OnOwnerThread()) return Result::WrongThread;
    mState.material = material;
    mDirty |= kDirtyMaterial;
    return Result::Ok;
}

Result GpuDeviceBase::GetMaterial(Material& material) const {
    material = mState.material;
    return Result::Ok;
}

Result GpuDeviceBase::SetVertexFormat(VertexFormat format) {
    if (!OnOwnerThread()) return Result::WrongThread;
    // None is refused here, so it is seen just after a reset. Until a format has been set, Draw
    // refuses every stride.
    if (VertexFormatSize(format) == 0) return Result::InvalidCall;
    mState.vertexFormat = format;
    return Result::Ok;
}

Result GpuDeviceBase::SetToonProgram(const ToonConstants* constants) {
    if (!OnOwnerThread()) return Result::WrongThread;
    // The constants are checked before anything changes, so a refused call leaves the former
    // program set.
    if (constants && constants->lightCount > ToonConstants::kMaxLights) return Result::InvalidCall;
    mState.toonProgram = constants != nullptr;
    mState.toon = constants ? *constants : ToonConstants();
    return Result::Ok;
}

bool GpuDeviceBase::GetToonProgram(ToonConstants* out) const {
    if (out) *out = mState.toon;
    return mState.toonProgram;
}

// ----------------------------------------------------------------- drawing

Result GpuDeviceBase::Draw(const DrawCall& call) {
    if (!OnOwnerThread()) return Result::WrongThread;
    // The numeric range covers the six primitive types, so a value cast from elsewhere is stopped
    // before it reaches the hook.
    if (EnumValue(call.type) < 1 || EnumValue(call.type) > 6) return Result::InvalidCall;
    // The first test matters when no format is set: its size is 0, and a stride of 0 would
    // otherwise match.
    if (call.stride == 0 || call.stride != VertexFormatSize(mState.vertexFormat)) return Result::InvalidCall;
    // The toon program reads normals: only the Lit layout has them.
    if (mState.toonProgram && mState.vertexFormat != VertexFormat::Lit) return Result::InvalidCall;
    if (call.primitiveCount > mCaps.maxPrimitiveCount) return Result::InvalidCall;
    // A loss closes the scene by itself. Draws that the caller still sends in that frame must pass
    // here and return Ok below instead of failing.
    if (!mInScene && !mLost) return Result::InvalidCall;
    // Comes before the test for null vertices, so an empty draw may pass null.
    if (call.primitiveCount == 0 || mLost) return Result::Ok;
    if (!call.vertices) return Result::InvalidCall;
    // A texture destroyed on another thread must pass through the registry lock, so nothing bound
    // can disappear between here and the end of the hook.
    RegistryHold hold(mRegistryMutex);
    UnbindDestroyedElsewhereLocked();
    if (GpuTexture* target = mState.renderTarget) {
        // Same order as in Clear: held draws that sample the target go out before it is written.
        BeforeTargetWrite(target);
        const Result r = DoDraw(call);
        target->ContentsChanged();
        return r;
    }
    if (Record(&call, 0, 0, 0.0f)) return Result::Ok;
    return DoDraw(call);
}

Result GpuDeviceBase::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                      uint32_t stride) {
    DrawCall c{};
    c.type = type;
    c.primitiveCount = primitiveCount;
    c.elementCount = ElementCount(type, primitiveCount);
    c.vertices = static_cast<const uint8_t*>(vertices);
    // Without indices the vertices are taken in order, so the number read equals the number of
    // elements.
    c.vertexCount = c.elementCount;
    c.stride = stride;
    return Draw(c);
}

Result GpuDeviceBase::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                             uint32_t primitiveCount, const uint16_t* indices,
                                             const void* vertices, uint32_t stride) {
    DrawCall c{};
    c.type = type;
    c.primitiveCount = primitiveCount;
    c.elementCount = ElementCount(type, primitiveCount);
    c.minIndex = minIndex;
    c.vertexCount = vertexCount;
    c.indices = indices;
    c.stride = stride;
    if (primitiveCount != 0) {
        // 16-bit indices reach vertices 0 to 65535. The sum is made in 64 bits so that it cannot
        // wrap: minIndex 65000 with 536 vertices passes, with 600 it is refused.
        if (!indices || !vertices || vertexCount == 0 || minIndex + uint64_t(vertexCount) > 65536u)
            return Result::InvalidCall;
        // An index outside the declared range would make the device read past
        // the caller's vertices. One pass for the bounds, without a branch per
        // index, so that it vectorises (a full draw cache holds 65,535).
        uint32_t low = 0xFFFF, high = 0;
        for (uint32_t i = 0; i < c.elementCount; ++i) {
            const uint32_t index = indices[i];
            low = std::min(low, index);
            high = std::max(high, index);
        }
        // With minIndex 100 and vertexCount 50, indices 100 to 149 are accepted and 150 is not.
        if (low < minIndex || high >= minIndex + vertexCount) return Result::InvalidCall;
        // The pointer now starts at vertex minIndex, but the indices are passed on unshifted. The
        // hook needs minIndex to bring the two together, and Record can copy just the vertices in
        // use.
        c.vertices = static_cast<const uint8_t*>(vertices) + static_cast<size_t>(minIndex) * stride;
    } else {
        c.vertices = static_cast<const uint8_t*>(vertices);
    }
    return Draw(c);
}

// ------------------------------------------------------------------ cursor

Result GpuDeviceBase::SetCursorProperties(uint32_t hotX, uint32_t hotY, GpuTexture& image) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (image.IsRenderTarget() || image.IsCube()) return Result::InvalidCall;
    Format f = image.GetFormat();
    if (f != Format::A8R8G8B8 && f != Format::X8R8G8B8) return Result::InvalidCall;
    if (hotX >= image.GetWidth() || hotY >= image.GetHeight()) return Result::InvalidCall;
    // The pixels are copied under the texture's lock and handed over after it is released, so the
    // hook does not run with the texture locked.
    std::vector<uint32_t> argb;
    {
        std::lock_guard<std::mutex> lock(image.mMutex);
        if (image.mLost) return Result::DeviceLost;
        if (image.mLockedFace >= 0) return Result::AlreadyLocked;
        if (image.mDropped) return Result::TexelsDropped;
        if (!image.EnsureTexels()) return Result::OutOfMemory;
        const uint32_t w = image.GetWidth(), h = image.GetHeight();
        argb.resize(static_cast<size_t>(w) * h);
        // Copied row by row because the texture's pitch need not equal the packed row of w * 4
        // bytes.
        for (uint32_t y = 0; y < h; ++y) {
            std::memcpy(&argb[static_cast<size_t>(y) * w],
                        image.mTexels.get() + static_cast<size_t>(y) * image.mPitch, w * 4);
            // The fourth byte of X8R8G8B8 carries no meaning; setting it to 255 makes the cursor
            // opaque instead of leaving its alpha to chance.
            if (f == Format::X8R8G8B8)
                for (uint32_t x = 0; x < w; ++x) argb[static_cast<size_t>(y) * w + x] |= 0xFF000000u;
        }
    }
    return DoSetCursor(hotX, hotY, image.GetWidth(), image.GetHeight(), argb.data());
}

void GpuDeviceBase::ResetCursor() {
    if (OnOwnerThread()) DoResetCursor();
}

bool GpuDeviceBase::ShowCursor(bool show) {
    const bool was = mCursorShown;
    if (!OnOwnerThread()) return was;
    mCursorShown = show;
    DoShowCursor(show);
    return was;
}

// ------------------------------------------------------ drawing what changed

namespace {

// Rectangles are half open: right and bottom lie one past the last pixel, so equal edges mean no
// pixels.
bool Empty(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// For rectangles that do not meet, the result has its edges crossed, so callers test it with Empty
// before use.
Rect Intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// The box round both, not their exact area. An empty rectangle would stretch it, which is why
// MergeRects removes those first.
Rect Union(const Rect& a, const Rect& b) {
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

int64_t Area(const Rect& r) {
    return Empty(r) ? 0 : int64_t(r.right - r.left) * (r.bottom - r.top);
}

// Whether two rectangles overlap or lie within gap pixels of each other.
bool Near(const Rect& a, const Rect& b, int32_t gap) {
    return a.left < b.right + gap && b.left < a.right + gap && a.top < b.bottom + gap &&
           b.top < a.bottom + gap;
}

// Converting a double outside the range of int32_t is undefined, so it is clamped first. NaN
// passes through clamp, so callers test for finite values beforehand.
int32_t ToPixel(double v) {
    return static_cast<int32_t>(std::clamp(v, -1.0e8, 1.0e8));
}

// Joins near or overlapping rectangles; at most kMax stay, never overlapping
// (a pixel drawn again in two of them would blend twice).
void MergeRects(std::vector<Rect>& rects) {
    constexpr size_t kMax = 4;
    constexpr int32_t kGap = 8;
    rects.erase(std::remove_if(rects.begin(), rects.end(), Empty), rects.end());
    // Each join removes one rectangle and starts the search again, because the grown rectangle may
    // now touch one already passed over. The loop ends since the count falls with every round.
    for (;;) {
        bool joined = false;
        for (size_t i = 0; i < rects.size() && !joined; ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                if (Near(rects[i], rects[j], kGap)) {
                    rects[i] = Union(rects[i], rects[j]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    break;
                }
        if (joined) continue;
        if (rects.size() <= kMax) return;
        // The pair search below is quadratic and runs once per join, which would cost more than it
        // saves for long lists.
        if (rects.size() > 64) {  // many: one rectangle round them all
            Rect all = rects[0];
            for (const Rect& r : rects) all = Union(all, r);
            rects.assign(1, all);
            return;
        }
        // The pair whose union adds the fewest pixels.
        size_t bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                // Two 10x10 squares in a row with 20 pixels between them have a 40x10 union: 400 -
                // 100 - 100 = 200 extra pixels.
                const int64_t cost = Area(Union(rects[i], rects[j])) - Area(rects[i]) - Area(rects[j]);
                if (cost < best) best = cost, bi = i, bj = j;
            }
        // The larger rectangle may now overlap others, so the loop goes back to the joining step
        // before it can return.
        rects[bi] = Union(rects[bi], rects[bj]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
    }
}

// Gives the dirty bits needed to go from one state to the other. The vertex format and the toon
// program have no bit here, just as their setters mark none.
uint32_t StateDiff(const GpuDeviceBase::State& a, const GpuDeviceBase::State& b) {
    // Compares raw bytes, padding included. A difference in padding can cost a needless upload but
    // cannot hide a real change.
    auto differs = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) != 0; };
    uint32_t d = 0;
    if (differs(a.renderStates, b.renderStates)) d |= GpuDeviceBase::kDirtyRenderStates;
    if (differs(a.stageStates, b.stageStates)) d |= GpuDeviceBase::kDirtyStageStates;
    if (differs(a.samplerStates, b.samplerStates)) d |= GpuDeviceBase::kDirtySamplers;
    if (differs(a.textures, b.textures)) d |= GpuDeviceBase::kDirtyTextures;
    if (differs(a.transforms, b.transforms)) d |= GpuDeviceBase::kDirtyTransforms;
    if (differs(a.lights, b.lights) || differs(a.lightEnabled, b.lightEnabled))
        d |= GpuDeviceBase::kDirtyLights;
    if (differs(a.material, b.material)) d |= GpuDeviceBase::kDirtyMaterial;
    if (differs(a.viewport, b.viewport)) d |= GpuDeviceBase::kDirtyViewport;
    if (differs(a.scissor, b.scissor)) d |= GpuDeviceBase::kDirtyScissor;
    if (a.renderTarget != b.renderTarget) d |= GpuDeviceBase::kDirtyTarget;
    return d;
}

}  // namespace

bool GpuDeviceBase::SetPartialRedraw(bool on) {
    if (!OnOwnerThread()) return false;
    if (on == mPartial) return true;
    // A frame under way keeps its way; the next one starts anew.
    if (!on) {
        // Has to come before mRecActive is cleared, as it does nothing once recording is off and
        // the held draws would be lost.
        SendHeldCommands();
        mRecActive = false;
    }
    mPartial = on;
    // Without a previous record the next recorded frame is drawn whole, and later ones are
    // compared with it.
    mRecPrev.Clear();
    mRestLeft = 0;
    mResting = false;
    mChangedShare = 0.3f;
    return true;
}

// Throws held commands away without drawing them. Used when the back buffer no longer holds the
// recorded picture: after a loss, a reset or a resize. The next command then starts a new frame.
void GpuDeviceBase::DropRecords() {
    mRecCur.Clear();
    mRecPrev.Clear();
    mRecActive = mRecStraight = mFrameStarted = false;
    mRecSent = 0;
}

// Runs once per frame, whichever comes first: BeginScene, or a clear sent before it. Whether the
// frame is recorded is settled here, so a frame does not begin recording halfway.
void GpuDeviceBase::StartFrame() {
    if (mFrameStarted) return;
    mFrameStarted = true;
    mRecActive = mPartial && !mLost && !mResting;
    mRecStraight = false;
    mRecSent = 0;
    mRecCur.commands.clear();
    mRecCur.bytes.clear();
    mRecCur.valid = false;
    RegistryHold lock(mRegistryMutex);
    UnbindDestroyedElsewhereLocked();
    // The notes have to last the whole frame, as held commands may name those textures. Now the
    // bindings are cleaned and the record is empty, so nothing refers to them.
    mDestroyedElsewhere.clear();
}

// The caller must hold the registry lock. Notes stay in the list, because ForgetDestroyedElsewhere
// still needs them for the held commands.
void GpuDeviceBase::UnbindDestroyedElsewhereLocked() {
    for (const auto& [texture, serial] : mDestroyedElsewhere)
        for (uint32_t i = 0; i < kMaxTextureStages; ++i)
            if (mState.textures[i] == texture && mBoundSerials[i] == serial) {
                mState.textures[i] = nullptr;
                mBoundSerials[i] = 0;
                mDirty |= kDirtyTextures;
            }
}

// Gives a rectangle that holds every pixel the draw can touch. It may be too large, which costs
// some redrawing, but too small a box would leave old pixels on screen. In doubtful cases it
// returns the whole limit.
Rect GpuDeviceBase::BoxOf(const DrawCall& c) const {
    const State& s = mState;
    const Viewport& v = s.viewport;
    Rect limit{int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
    if (s.renderStates[Rs(RenderState::ScissorTestEnable)]) limit = Intersect(limit, s.scissor);
    // Pixel centres sit half a pixel off and lines and points reach a pixel
    // further: a margin keeps the box on the safe side.
    const bool thin = c.type == PrimitiveType::PointList || c.type == PrimitiveType::LineList ||
                      c.type == PrimitiveType::LineStrip ||
                      s.renderStates[Rs(RenderState::FillMode)] != EnumValue(FillMode::Solid);
    const double margin = thin ? 3.0 : 2.0;
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    float m[16];
    // Screen vertices are already in pixels and need no matrix.
    const bool screen = s.vertexFormat == VertexFormat::Screen;
    if (!screen) {
        // The toon program brings its own combined matrix, so the three transforms do not apply to
        // it.
        if (s.toonProgram) {
            std::memcpy(m, s.toon.worldViewProjection.m, sizeof m);
        } else {
            float wv[16] = {};
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) {
                    float sum = 0;
                    for (int j = 0; j < 4; ++j)
                        sum += s.transforms[0].m[r * 4 + j] * s.transforms[1].m[j * 4 + k];
                    wv[r * 4 + k] = sum;
                }
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) {
                    float sum = 0;
                    for (int j = 0; j < 4; ++j) sum += wv[r * 4 + j] * s.transforms[2].m[j * 4 + k];
                    m[r * 4 + k] = sum;
                }
        }
    }
    for (uint32_t i = 0; i < c.vertexCount; ++i) {
        float p[3];
        // The position is read as the first three floats of a vertex in each layout; a new format
        // must keep to that. memcpy avoids reading floats through a byte pointer.
        std::memcpy(p, c.vertices + size_t(i) * c.stride, sizeof p);
        double x = p[0], y = p[1];
        if (!screen) {
            float q[4];
            // Row vector times matrix, so the translation sits in elements 12 to 14.
            for (int k = 0; k < 4; ++k) q[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
            // On or behind the eye: the clipped shape can reach anywhere.
            if (!(q[3] > 1e-5f) || !std::isfinite(q[0]) || !std::isfinite(q[1])) return limit;
            // Clip space to pixels: in a 640x480 viewport at 0,0, q = (1, 1, 0, 2) gives x = (0.5
            // + 1) * 0.5 * 640 = 480 and y = (1 - 0.5) * 0.5 * 480 = 120. Y is turned over because
            // row 0 is on top.
            x = double(v.x) + (double(q[0]) / q[3] + 1.0) * 0.5 * v.width;
            y = double(v.y) + (1.0 - double(q[1]) / q[3]) * 0.5 * v.height;
        }
        if (!std::isfinite(x) || !std::isfinite(y)) return limit;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (minX > maxX) return Rect{};
    // The extra 1 makes right and bottom exclusive. Vertices from x = 10 to 20 with margin 2 give
    // left 8 and right 23.
    const Rect box{ToPixel(std::floor(minX - margin)), ToPixel(std::floor(minY - margin)),
                   ToPixel(std::ceil(maxX + margin) + 1.0), ToPixel(std::ceil(maxY + margin) + 1.0)};
    const Rect r = Intersect(box, limit);
    return Empty(r) ? Rect{} : r;
}

// Stores a draw, or a clear when call is null, with all it needs to be repeated later. Returns
// true when it is held for Present and false when the caller must carry it out now. Vertices and
// indices are copied because the caller's memory is good during the call only.
bool GpuDeviceBase::Record(const DrawCall* call, uint32_t flags, uint32_t color, float z) {
    StartFrame();
    if (!mRecActive) return false;
    FrameRecord& f = mRecCur;
    f.commands.emplace_back();
    Recorded& r = f.commands.back();
    {
        // Under the registry's lock no bound texture can go meanwhile.
        RegistryHold lock(mRegistryMutex);
        UnbindDestroyedElsewhereLocked();
        // Copied as bytes so that padding comes along; SameCommand later compares whole states
        // with memcmp.
        std::memcpy(&r.state, &mState, sizeof(State));
        for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
            GpuTexture* t = mState.textures[i];
            // Pointers are kept outside the state so that addresses do not enter the comparison.
            // The serial tells which texture it was and the version tells which contents it had.
            r.state.textures[i] = nullptr;
            r.textures[i] = t;
            r.serials[i] = t ? t->mSerial : 0;
            r.versions[i] = t ? t->mVersion.load(std::memory_order_relaxed) : 0;
        }
    }
    r.state.renderTarget = nullptr;
    r.clear = call == nullptr;
    r.flags = flags;
    r.color = color;
    r.z = z;
    if (call) {
        r.type = call->type;
        r.primitiveCount = call->primitiveCount;
        r.elementCount = call->elementCount;
        r.vertexCount = call->vertexCount;
        r.minIndex = call->minIndex;
        r.stride = call->stride;
        r.indexed = call->indices != nullptr;
        // Offsets are kept instead of pointers, since the byte buffer moves as it grows.
        r.vertexAt = f.bytes.size();
        f.bytes.insert(f.bytes.end(), call->vertices,
                       call->vertices + size_t(call->vertexCount) * call->stride);
        // Strides are 24, 28 or 32 and indices 2 bytes, so offsets stay even and Replay can read
        // the copy as uint16_t.
        r.indexAt = f.bytes.size();
        if (call->indices) {
            const auto* at = reinterpret_cast<const uint8_t*>(call->indices);
            f.bytes.insert(f.bytes.end(), at, at + size_t(call->elementCount) * 2);
        }
        r.box = BoxOf(*call);
    } else {
        r.type = PrimitiveType::PointList;
        r.primitiveCount = r.elementCount = r.vertexCount = r.minIndex = r.stride = 0;
        r.indexed = false;
        r.vertexAt = r.indexAt = f.bytes.size();
        const Viewport& v = mState.viewport;
        // A clear ignores the scissor, so its box is the whole viewport.
        r.box = Rect{int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
    }
    // In a straight frame the command is still recorded, although drawn now, because the next
    // frame will be compared with this one.
    if (mRecStraight) {
        mRecSent = f.commands.size();
        return false;
    }
    return true;
}

// Compares addresses alone. A match with a texture that has since been replaced at the same
// address costs no more than an early send.
bool GpuDeviceBase::HeldUses(const GpuTexture* texture) const {
    if (!mRecActive || mRecStraight) return false;
    for (const Recorded& r : mRecCur.commands)
        for (GpuTexture* t : r.textures)
            if (t == texture) return true;
    return false;
}

void GpuDeviceBase::BeforeTargetWrite(GpuTexture* target) {
    if (HeldUses(target)) SendHeldCommands();
}

// Switches to a whole other state while adding dirty bits just for the groups that differ, so
// replaying many similar draws does not upload everything again.
void GpuDeviceBase::AssignState(const State& state) {
    mDirty |= StateDiff(mState, state);
    std::memcpy(&mState, &state, sizeof(State));
}

// Repeats one command of the current frame, limited to clip when given. It overwrites mState, so
// callers save the state before and put it back afterwards.
void GpuDeviceBase::Replay(const Recorded& c, const Rect* clip) {
    State s;
    std::memcpy(&s, &c.state, sizeof(State));
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
        // Its picture went on another thread: a gap for one frame beats a
        // white box.
        if (c.serials[i] && !c.textures[i]) return;
        s.textures[i] = c.textures[i];
    }
    s.renderTarget = nullptr;
    if (clip) {
        if (c.clear) {
            // A clear fills its viewport: narrowed to the rectangle it is exact.
            const Rect r = Intersect(c.box, *clip);
            if (Empty(r)) return;
            s.viewport.x = uint32_t(r.left);
            s.viewport.y = uint32_t(r.top);
            s.viewport.width = uint32_t(r.right - r.left);
            s.viewport.height = uint32_t(r.bottom - r.top);
        } else {
            // Draws are limited by the scissor and not by the viewport, because a smaller viewport
            // would also scale and shift the shapes.
            Rect r = *clip;
            if (s.renderStates[Rs(RenderState::ScissorTestEnable)]) r = Intersect(r, s.scissor);
            if (Empty(r)) return;
            s.scissor = r;
            s.renderStates[Rs(RenderState::ScissorTestEnable)] = 1;
        }
    }
    AssignState(s);
    if (c.clear) {
        DoClear(c.flags, c.color, c.z);
        return;
    }
    DrawCall d{};
    d.type = c.type;
    d.primitiveCount = c.primitiveCount;
    d.elementCount = c.elementCount;
    // The bytes come from mRecCur, so commands of the previous frame cannot be replayed through
    // here.
    d.vertices = mRecCur.bytes.data() + c.vertexAt;
    d.vertexCount = c.vertexCount;
    d.minIndex = c.minIndex;
    d.indices = c.indexed ? reinterpret_cast<const uint16_t*>(mRecCur.bytes.data() + c.indexAt) : nullptr;
    d.stride = c.stride;
    DoDraw(d);
}

// Clears the pointers of held commands whose textures another thread destroyed, but keeps the
// serials. That is how Replay tells a vanished texture from an empty stage.
void GpuDeviceBase::ForgetDestroyedElsewhere() {
    RegistryHold lock(mRegistryMutex);
    for (const auto& [texture, serial] : mDestroyedElsewhere)
        for (Recorded& r : mRecCur.commands)
            for (uint32_t i = 0; i < kMaxTextureStages; ++i)
                if (r.textures[i] == texture && r.serials[i] == serial) r.textures[i] = nullptr;
}

// Draws what is held, unclipped and in order, and lets the rest of the frame go straight to the
// hooks. Recording goes on, so the next frame can still be compared. Does nothing when no frame is
// being held.
void GpuDeviceBase::SendHeldCommands() {
    if (!mRecActive || mRecStraight) return;
    RegistryHold hold(mRegistryMutex);
    ForgetDestroyedElsewhere();
    State saved;
    std::memcpy(&saved, &mState, sizeof(State));
    for (size_t i = mRecSent; i < mRecCur.commands.size(); ++i) Replay(mRecCur.commands[i], nullptr);
    // Replay left the last command's state behind; the caller's own settings must be back before
    // its next draw.
    AssignState(saved);
    mRecStraight = true;
    mRecSent = mRecCur.commands.size();
}

// True when repeating b would give the same pixels as a. Bytes are compared, so equal-looking
// values with other bits, such as 0.0 and -0.0, count as changed and cost a redraw at worst.
bool GpuDeviceBase::SameCommand(const Recorded& a, const std::vector<uint8_t>& aBytes, const Recorded& b,
                                const std::vector<uint8_t>& bBytes) const {
    if (a.clear != b.clear) return false;
    if (a.clear)  // a clear reads its viewport alone
        return a.flags == b.flags && a.color == b.color && std::memcmp(&a.z, &b.z, sizeof a.z) == 0 &&
               std::memcmp(&a.state.viewport, &b.state.viewport, sizeof(Viewport)) == 0;
    if (a.type != b.type || a.primitiveCount != b.primitiveCount || a.elementCount != b.elementCount ||
        a.vertexCount != b.vertexCount || a.minIndex != b.minIndex || a.stride != b.stride ||
        a.indexed != b.indexed)
        return false;
    // Equal serials with other versions mean the same texture with new contents, which has to be
    // drawn again.
    if (std::memcmp(a.serials, b.serials, sizeof a.serials) != 0 ||
        std::memcmp(a.versions, b.versions, sizeof a.versions) != 0)
        return false;
    if (std::memcmp(&a.state, &b.state, sizeof(State)) != 0) return false;
    // The counts and strides were found equal above, so a's sizes are right for b's data too.
    const size_t vertexBytes = size_t(a.vertexCount) * a.stride;
    if (std::memcmp(aBytes.data() + a.vertexAt, bBytes.data() + b.vertexAt, vertexBytes) != 0) return false;
    return !a.indexed ||
           std::memcmp(aBytes.data() + a.indexAt, bBytes.data() + b.indexAt, size_t(a.elementCount) * 2) == 0;
}

// Brings the back buffer up to the recorded frame, then makes that frame the one to compare with.
// A straight frame has been drawn already, so for it just the record changes hands.
void GpuDeviceBase::ReplayFrame() {
    RegistryHold hold(mRegistryMutex);
    if (!mRecStraight) {
        ForgetDestroyedElsewhere();
        State saved;
        std::memcpy(&saved, &mState, sizeof(State));
        const std::vector<Recorded>& now = mRecCur.commands;
        if (!mRecPrev.valid) {
            for (const Recorded& r : now) Replay(r, nullptr);
        } else {
            const std::vector<Recorded>& before = mRecPrev.commands;
            mDirtyRects.clear();
            const size_t common = std::min(now.size(), before.size());
            // Commands are paired by position. One inserted at the front makes the later pairs
            // differ as well, which enlarges the redrawn area but keeps the picture right.
            for (size_t i = 0; i < common; ++i)
                if (!SameCommand(now[i], mRecCur.bytes, before[i], mRecPrev.bytes)) {
                    // Both boxes are needed: a shape that moves from x = 10..20 to 50..60 must be
                    // drawn at the new place and its background restored at the old one.
                    mDirtyRects.push_back(now[i].box);
                    mDirtyRects.push_back(before[i].box);
                }
            for (size_t i = common; i < now.size(); ++i) mDirtyRects.push_back(now[i].box);
            for (size_t i = common; i < before.size(); ++i) mDirtyRects.push_back(before[i].box);
            MergeRects(mDirtyRects);
            // Also true when commands differ but their boxes are empty, as nothing visible has
            // changed then either.
            mPresentUnchanged = mDirtyRects.empty();
            int64_t changed = 0;  // the rectangles do not overlap
            for (const Rect& rect : mDirtyRects) changed += Area(rect);
            const double screen = std::max(1.0, double(mBackWidth) * double(mBackHeight));
            // A running average, so one busy frame does not start a rest by itself unless the
            // threshold is close: from 0.3, a full-screen change gives 0.24 + 0.2 = 0.44.
            mChangedShare = 0.8f * mChangedShare + 0.2f * float(double(changed) / screen);
            if (mChangedShare > mRestShare && mRestLength > 0) {
                // When much of the screen keeps changing, comparing costs more than it saves.
                // BeginScene counts this down and the average starts anew at 0.3.
                mRestLeft = mRestLength;
                mChangedShare = 0.3f;
            }
            // Within a rectangle all commands that touch it are repeated in their first order, the
            // unchanged ones too, so that blending and overdraw come out as in a full draw.
            for (const Rect& rect : mDirtyRects)
                for (const Recorded& r : now)
                    if (!Empty(Intersect(r.box, rect))) Replay(r, &rect);
        }
        AssignState(saved);
    }
    // This frame is the one the back buffer now holds.
    std::swap(mRecPrev, mRecCur);
    // These textures may be destroyed before the next Present. Comparison needs their serials and
    // versions alone, so no pointer is kept past the frame.
    for (Recorded& r : mRecPrev.commands) std::fill(std::begin(r.textures), std::end(r.textures), nullptr);
    mRecPrev.valid = true;
    mRecCur.Clear();
    mRecSent = 0;
}

}  // namespace VO50::gpu
