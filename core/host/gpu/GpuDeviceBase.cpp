#include "core/host/gpu/GpuDeviceBase.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace VO50::gpu {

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
constexpr uint32_t U(E e) {
    return static_cast<uint32_t>(e);
}

uint32_t FullChainLength(uint32_t w, uint32_t h) {
    uint32_t n = 1;
    for (uint32_t s = std::max(w, h); s > 1; s >>= 1) ++n;
    return n;
}

bool IsPow2(uint32_t v) {
    return v && !(v & (v - 1));
}

}  // namespace

GpuDeviceBase::GpuDeviceBase() : mOwner(std::this_thread::get_id()) {
    ResetState();
}

GpuDeviceBase::~GpuDeviceBase() {
    DetachTextures();
}

void GpuDeviceBase::DetachTextures() {
    std::lock_guard<std::mutex> lock(mRegistryMutex);
    for (GpuTexture* t : mTextures) t->mDevice = nullptr;
    mTextures.clear();
    mPending.clear();
}

void GpuDeviceBase::SetBackBufferSize(uint32_t width, uint32_t height) {
    mBackWidth = width;
    mBackHeight = height;
    ResetState();
}

void GpuDeviceBase::ResetState() {
    State& s = mState;
    std::fill(std::begin(s.renderStates), std::end(s.renderStates), 0u);
    s.renderStates[Rs(RenderState::ZEnable)] = 1;
    s.renderStates[Rs(RenderState::FillMode)] = U(FillMode::Solid);
    s.renderStates[Rs(RenderState::ShadeMode)] = U(ShadeMode::Gouraud);
    s.renderStates[Rs(RenderState::ZWriteEnable)] = 1;
    s.renderStates[Rs(RenderState::SrcBlend)] = U(Blend::One);
    s.renderStates[Rs(RenderState::DestBlend)] = U(Blend::Zero);
    s.renderStates[Rs(RenderState::CullMode)] = U(Cull::Ccw);
    s.renderStates[Rs(RenderState::ZFunc)] = U(Cmp::LessEqual);
    s.renderStates[Rs(RenderState::AlphaFunc)] = U(Cmp::Always);
    s.renderStates[Rs(RenderState::Clipping)] = 1;
    s.renderStates[Rs(RenderState::Lighting)] = 1;
    s.renderStates[Rs(RenderState::TextureFactor)] = 0xFFFFFFFFu;
    s.renderStates[Rs(RenderState::SrcBlendAlpha)] = U(Blend::One);
    s.renderStates[Rs(RenderState::DestBlendAlpha)] = U(Blend::Zero);
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
        uint32_t* st = s.stageStates[i];
        st[Ts(TextureStageState::ColorOp)] = U(i == 0 ? TextureOp::Modulate : TextureOp::Disable);
        st[Ts(TextureStageState::ColorArg1)] = U(TextureArg::Texture);
        st[Ts(TextureStageState::ColorArg2)] = U(TextureArg::Current);
        st[Ts(TextureStageState::AlphaOp)] = U(i == 0 ? TextureOp::SelectArg1 : TextureOp::Disable);
        st[Ts(TextureStageState::AlphaArg1)] = U(TextureArg::Texture);
        st[Ts(TextureStageState::AlphaArg2)] = U(TextureArg::Current);
        uint32_t* sa = s.samplerStates[i];
        sa[Ss(SamplerState::AddressU)] = U(TextureAddress::Wrap);
        sa[Ss(SamplerState::AddressV)] = U(TextureAddress::Wrap);
        sa[Ss(SamplerState::MagFilter)] = U(TextureFilter::Point);
        sa[Ss(SamplerState::MinFilter)] = U(TextureFilter::Point);
        sa[Ss(SamplerState::MipFilter)] = U(TextureFilter::None);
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
    s.viewport = Viewport{0, 0, mBackWidth, mBackHeight, 0.0f, 1.0f};
    s.scissor = Rect{0, 0, static_cast<int32_t>(mBackWidth), static_cast<int32_t>(mBackHeight)};
    s.renderTarget = nullptr;
    mDirty = kDirtyAll;
}

void GpuDeviceBase::SetEventListener(DeviceEventListener listener) {
    mListener = std::move(listener);
}

void GpuDeviceBase::Fire(DeviceEvent event) {
    if (mListener) mListener(event);
}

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
    if (!DoResizeBackBuffer(width, height)) return Result::OutOfVideoMemory;
    SetBackBufferSize(width, height);
    mDirty = kDirtyAll;
    return Result::Ok;
}

void GpuDeviceBase::SimulateDeviceLoss() {
    if (!OnOwnerThread() || mLost) return;
    mLost = true;
    mInScene = false;
    {
        std::lock_guard<std::mutex> lock(mRegistryMutex);
        for (GpuTexture* t : mTextures) {
            if (t->mDesc.pool != Pool::Default) continue;
            {
                std::lock_guard<std::mutex> tl(t->mMutex);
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
    Fire(DeviceEvent::Lost);
}

Result GpuDeviceBase::Reset() {
    if (!OnOwnerThread()) return Result::WrongThread;
    {
        std::lock_guard<std::mutex> lock(mRegistryMutex);
        for (GpuTexture* t : mTextures)
            if (t->mDesc.pool == Pool::Default) return Result::InvalidCall;
    }
    mLost = false;
    mInScene = false;
    ResetState();
    DoReset();
    Fire(DeviceEvent::Reset);
    Fire(DeviceEvent::Restored);
    return Result::Ok;
}

// ---------------------------------------------------------------- textures

Result GpuDeviceBase::CreateCommon(const TextureDesc& req, std::unique_ptr<GpuTexture>& out) {
    out.reset();
    const bool rt = (req.usage & Usage::RenderTarget) != 0;
    const bool dynamic = (req.usage & Usage::Dynamic) != 0;
    const bool cpuOnly = req.pool == Pool::SystemMem || req.pool == Pool::Scratch;
    if (req.width == 0 || req.height == 0) return Result::InvalidCall;
    if (req.usage & ~(Usage::RenderTarget | Usage::Dynamic | Usage::AutoGenMipMap))
        return Result::InvalidCall;
    if ((rt || dynamic) && req.pool != Pool::Default) return Result::InvalidCall;
    if (rt && (dynamic || req.cube)) return Result::InvalidCall;
    if (cpuOnly && (req.usage & Usage::AutoGenMipMap)) return Result::InvalidCall;
    if (req.pool == Pool::Scratch) {
        // Any size, but bounded so that bad input cannot ask for gigabytes.
        if (req.width > 16384 || req.height > 16384) return Result::InvalidCall;
        if (FormatBytesPerPixel(req.format) == 0) return Result::UnsupportedFormat;
    } else {
        if (req.width > mCaps.maxTextureWidth || req.height > mCaps.maxTextureHeight)
            return Result::InvalidCall;
        if (mCaps.pow2Only && (!IsPow2(req.width) || !IsPow2(req.height))) return Result::InvalidCall;
        if ((mCaps.squareOnly || req.cube) && req.width != req.height) return Result::InvalidCall;
        if (cpuOnly ? FormatBytesPerPixel(req.format) == 0 : !FormatSupported(req.format, req.usage))
            return Result::UnsupportedFormat;
    }
    if (req.pool == Pool::Default && mLost) return Result::DeviceLost;

    TextureDesc desc = req;
    const uint32_t full = FullChainLength(req.width, req.height);
    bool mipChain = false;
    if (req.usage & Usage::AutoGenMipMap) {
        mipChain = full > 1;
        desc.levels = 1;
    } else {
        desc.levels = req.levels == 0 ? full : std::min(req.levels, full);
        mipChain = desc.levels > 1;
        if (cpuOnly) desc.levels = 1;  // only level 0 is kept in CPU pools
    }
    try {
        out.reset(new GpuTexture(this, desc, mipChain));
    } catch (const std::bad_alloc&) {
        return Result::OutOfMemory;
    }
    if (!rt && !cpuOnly) out->mDirty = true;  // zero-filled; the device copy is made at first use
    {
        std::lock_guard<std::mutex> lock(mRegistryMutex);
        mTextures.push_back(out.get());
        if (out->mDirty) {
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
    d.cube = true;
    return CreateCommon(d, out);
}

void GpuDeviceBase::OnTextureChanged(GpuTexture* texture) {
    std::lock_guard<std::mutex> lock(mRegistryMutex);
    if (texture->mPending) return;
    texture->mPending = true;
    mPending.push_back(texture);
}

void GpuDeviceBase::OnTextureDestroyed(GpuTexture* texture) {
    {
        std::lock_guard<std::mutex> lock(mRegistryMutex);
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
        if (mState.renderTarget == texture) {
            mState.renderTarget = nullptr;
            mState.viewport = Viewport{0, 0, mBackWidth, mBackHeight, 0.0f, 1.0f};
            mState.scissor = Rect{0, 0, static_cast<int32_t>(mBackWidth), static_cast<int32_t>(mBackHeight)};
            mDirty |= kDirtyTarget | kDirtyViewport | kDirtyScissor;
        }
    }
    mReleasedBytes.fetch_add(texture->TexelBytes(), std::memory_order_relaxed);
    DoReleaseTexture(texture->mObjects);
}

void GpuDeviceBase::TakePendingUploads(std::vector<GpuTexture*>& out) {
    out.clear();
    std::lock_guard<std::mutex> lock(mRegistryMutex);
    for (GpuTexture* t : mPending) t->mPending = false;
    out.swap(mPending);
}

Result GpuDeviceBase::GetRenderTargetData(GpuTexture& rt, GpuTexture& dst) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (mLost) return Result::DeviceLost;
    if (!rt.IsRenderTarget() || rt.IsLost()) return Result::InvalidCall;
    if (dst.GetPool() != Pool::SystemMem || dst.GetWidth() != rt.GetWidth() ||
        dst.GetHeight() != rt.GetHeight() || dst.GetFormat() != rt.GetFormat() ||
        FormatBytesPerPixel(dst.GetFormat()) != 4)
        return Result::InvalidCall;
    std::lock_guard<std::mutex> lock(dst.mMutex);
    if (dst.mLockedFace >= 0) return Result::AlreadyLocked;
    if (!dst.EnsureTexels()) return Result::OutOfMemory;
    return DoReadTarget(&rt, dst.mTexels.get(), dst.mPitch);
}

// ------------------------------------------------------------------- frame

Result GpuDeviceBase::BeginScene() {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (mLost) return Result::DeviceLost;
    if (mInScene) return Result::InvalidCall;
    Result r = DoBeginScene();
    if (Succeeded(r)) mInScene = true;
    return r;
}

Result GpuDeviceBase::EndScene() {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (!mInScene) return Result::InvalidCall;
    mInScene = false;
    return DoEndScene();
}

Result GpuDeviceBase::Present() {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (mLost) return Result::DeviceLost;
    const Result r = DoPresent();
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
        mLastPixelsPending = false;
        mLastFrame.pixels = DoTakeFramePixels();
    }
    return mLastFrame;
}

Result GpuDeviceBase::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (flags == 0 || (flags & ~(ClearFlag::Target | ClearFlag::ZBuffer | ClearFlag::Stencil)))
        return Result::InvalidCall;
    if (!(z >= 0.0f && z <= 1.0f)) return Result::InvalidCall;
    if (mLost) return Result::Ok;
    return DoClear(flags, color, z);
}

Result GpuDeviceBase::ReadBackBuffer(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (mLost) return Result::DeviceLost;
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
    if (vp.x > w || vp.y > h || vp.width > w - vp.x || vp.height > h - vp.y) return Result::InvalidCall;
    if (!(vp.minZ >= 0.0f && vp.minZ <= 1.0f && vp.maxZ >= 0.0f && vp.maxZ <= 1.0f))
        return Result::InvalidCall;
    mState.viewport = vp;
    mDirty |= kDirtyViewport;
    return Result::Ok;
}

Result GpuDeviceBase::SetScissorRect(const Rect& r) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (r.left > r.right || r.top > r.bottom) return Result::InvalidCall;
    mState.scissor = r;
    mDirty |= kDirtyScissor;
    return Result::Ok;
}

// ------------------------------------------------------------------ states

Result GpuDeviceBase::SetRenderState(RenderState s, uint32_t value) {
    if (!OnOwnerThread()) return Result::WrongThread;
    if (Rs(s) >= Rs(RenderState::Count)) return Result::InvalidCall;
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
    if (mState.textures[stage] != texture) {
        mState.textures[stage] = texture;
        mDirty |= kDirtyTextures;
    }
    return Result::Ok;
}

GpuTexture* GpuDeviceBase::GetTexture(uint32_t stage) const {
    return stage < kMaxTextureStages ? mState.textures[stage] : nullptr;
}

Result GpuDeviceBase::SetTransform(TransformType type, const Matrix& m) {
    if (!OnOwnerThread()) return Result::WrongThread;
    uint32_t i = U(type);
    if (i > 2) return Result::InvalidCall;
    mState.transforms[i] = m;
    mDirty |= kDirtyTransforms;
    return Result::Ok;
}

Result GpuDeviceBase::GetTransform(TransformType type, Matrix& m) const {
    uint32_t i = U(type);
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
    if (VertexFormatSize(format) == 0) return Result::InvalidCall;
    mState.vertexFormat = format;
    return Result::Ok;
}

Result GpuDeviceBase::SetToonProgram(const ToonConstants* constants) {
    if (!OnOwnerThread()) return Result::WrongThread;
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
    if (U(call.type) < 1 || U(call.type) > 6) return Result::InvalidCall;
    if (call.stride == 0 || call.stride != VertexFormatSize(mState.vertexFormat)) return Result::InvalidCall;
    // The toon program reads normals: only the Lit layout has them.
    if (mState.toonProgram && mState.vertexFormat != VertexFormat::Lit) return Result::InvalidCall;
    if (call.primitiveCount > mCaps.maxPrimitiveCount) return Result::InvalidCall;
    if (!mInScene && !mLost) return Result::InvalidCall;
    if (call.primitiveCount == 0 || mLost) return Result::Ok;
    if (!call.vertices) return Result::InvalidCall;
    return DoDraw(call);
}

Result GpuDeviceBase::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                      uint32_t stride) {
    DrawCall c{};
    c.type = type;
    c.primitiveCount = primitiveCount;
    c.elementCount = ElementCount(type, primitiveCount);
    c.vertices = static_cast<const uint8_t*>(vertices);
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
        if (low < minIndex || high >= minIndex + vertexCount) return Result::InvalidCall;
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
    std::vector<uint32_t> argb;
    {
        std::lock_guard<std::mutex> lock(image.mMutex);
        if (image.mLost) return Result::DeviceLost;
        if (image.mLockedFace >= 0) return Result::AlreadyLocked;
        if (image.mDropped) return Result::TexelsDropped;
        if (!image.EnsureTexels()) return Result::OutOfMemory;
        const uint32_t w = image.GetWidth(), h = image.GetHeight();
        argb.resize(static_cast<size_t>(w) * h);
        for (uint32_t y = 0; y < h; ++y) {
            std::memcpy(&argb[static_cast<size_t>(y) * w],
                        image.mTexels.get() + static_cast<size_t>(y) * image.mPitch, w * 4);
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

}  // namespace VO50::gpu
