/*
 * Turns the renderer's requested drawing state into device calls and issues the draws. Setters
 * write a pending state block and raise a serial. A draw first runs ApplyStates, which compares
 * that block with the applied one and sends the differences through cached state setters, then
 * picks the vertex format or the toon path and hands the vertices over. The applied block and the
 * caches describe what the device was last told, so both are reset together on a new device and on
 * a device reset. Device events also pause and resume the loader and drop or rebuild the cube map
 * of the toon path.
 */
#include "core/render/TRendererImpl.h"

#include <algorithm>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/DXErrorTable.h"
#include "core/foundation/TypedFormat.h"
#include "core/render/RenderServices.h"
#include "core/render/NormalizationCubeMap.h"
#include "core/render/TDxTextureData.h"

namespace VO50 {

using gpu::Blend;
using gpu::RenderState;
using gpu::Result;
using gpu::SamplerState;
using gpu::TextureStageState;

// The file name the error line carries for every device call of the back end.
static constexpr const char* kSourceName = "rendererimpl";

// True when the call failed, so it can stand in an if. It uses Report, and so works only inside
// members of the back end; __LINE__ puts the place of the call into the error line.
#define ZV_DX(call) Report((call), __LINE__)

namespace {

// The back end built last; its destructor clears this only if it still points to itself, so a
// newer instance is not forgotten.
TRendererImpl* gInstance = nullptr;

constexpr uint32_t kUnsent = 0xCDCDCDCDu;  // a value no state takes: nothing sent yet
// Stages and samplers 0 to 3 are cached. The toon path sets up stage 3, so a smaller value would
// send its states again on each toon draw.
constexpr int kCachedStages = 4;

template <class E>
constexpr uint32_t U(E e) {
    return static_cast<uint32_t>(e);
}

gpu::ColorValue ToColorValue(const TColor& c) {
    return gpu::ColorValue{c.r, c.g, c.b, c.a};
}
gpu::Vector3 ToVector(const TVec3& v) {
    return gpu::Vector3{v.x, v.y, v.z};
}

// Copies the bytes as they are, so TMat4 and gpu::Matrix must keep the same element order and
// size; the same holds for FromMatrix.
gpu::Matrix ToMatrix(const TMat4& m) {
    gpu::Matrix out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

TMat4 FromMatrix(const gpu::Matrix& m) {
    TMat4 out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

// Values other than 1 and 2, the unset ones included, clamp.
gpu::TextureAddress AddressMode(int v) {
    if (v == 1) return gpu::TextureAddress::Wrap;
    if (v == 2) return gpu::TextureAddress::Mirror;
    return gpu::TextureAddress::Clamp;
}

}  // namespace

// The last value requested for each device state, indexed by the enum value. A setter that finds
// its value here skips the device call.
struct TRendererImpl::Caches {
    uint32_t renderStates[static_cast<size_t>(RenderState::Count)];
    uint32_t stageStates[kCachedStages][static_cast<size_t>(TextureStageState::Count)];
    uint32_t samplerStates[kCachedStages][static_cast<size_t>(SamplerState::Count)];
};

// The cache arrays hold indeterminate values after new, so they must be filled before the first
// setter compares with them. The hook looks the services up when memory runs out, not now, so they
// may be installed later or be absent.
TRendererImpl::TRendererImpl() : mCaches(new Caches) {
    gInstance = this;
    ResetStateCaches();
    mOutOfVideoMemoryHook = [] {
        if (TRenderServices* services = RenderServices()) services->ReportOutOfVideoMemory();
    };
}

// A loader still paused by a lost device is resumed here, since no later reset event would reach
// this object to do it. The flag is cleared first, which keeps pause and resume paired.
TRendererImpl::~TRendererImpl() {
    mResourceQuery = false;
    mCubeMap.reset();
    if (mLoaderPaused) {
        mLoaderPaused = false;
        ResumeLoader();
    }
    mSavedRenderTarget = nullptr;
    if (gInstance == this) gInstance = nullptr;
}

TRendererImpl* TRendererImpl::Instance() {
    return gInstance;
}

// Accepts null to detach the device. The pending block is kept, while everything known about the
// old device is forgotten, so the first draw on the new one sends the requested state again. The
// target size follows the new back buffer.
void TRendererImpl::SetDevice(gpu::GpuDevice* device) {
    mDevice = device;
    mApplied.Reset();
    ResetStateCaches();
    mSavedRenderTarget = nullptr;
    mSavedTargetValid = false;
    mOwnDepthBuffer = false;
    if (device) {
        uint32_t w = 0, h = 0;
        device->GetBackBufferSize(w, h);
        SetTargetSize(static_cast<int>(w), static_cast<int>(h));
    }
}

// Returns true on failure, the reverse of gpu::Succeeded. When video memory ran out the hook runs
// before the error is logged; the failure is still reported as true to the caller.
bool TRendererImpl::Report(Result r, int line) const {
    if (gpu::Succeeded(r)) return false;
    if (r == Result::OutOfVideoMemory && mOutOfVideoMemoryHook) mOutOfVideoMemoryHook();
    LogDXError(static_cast<int>(r), kSourceName, line);
    return true;
}

// ------------------------------------------------------------------ queries

bool TRendererImpl::IsSquareOnly() const {
    return mDevice && mDevice->GetCaps().squareOnly;
}
bool TRendererImpl::IsPow2Only() const {
    return mDevice && mDevice->GetCaps().pow2Only;
}

// The cap is unsigned, so it is limited before the cast: 0xFFFFFFFF becomes 0x7FFFFFFF instead of
// a negative count. Without a device the answer is 0.
int TRendererImpl::GetMaxPrimitiveCount() const {
    return mDevice ? static_cast<int>(std::min<uint32_t>(mDevice->GetCaps().maxPrimitiveCount, 0x7FFFFFFF))
                   : 0;
}

// Bytes from one vertex to the next, used as the stride of the draw calls. It must agree with the
// format SetVertexFormat picks: 24 for Coloured, 28 for Screen, 32 for Lit.
int TRendererImpl::VertexSize(int kind) {
    if (kind == kVertexKindLit || kind == kVertexKind2d) return 24;
    if (kind == kVertexKindTransformed) return 28;
    return 32;
}

// -------------------------------------------------------------- pending block

void TRendererImpl::SetAddressing(int u, int v, int sampler) {
    if (sampler < 0 || sampler >= TRenderStateBlock::kSamplers) return;
    mPending.addressing[sampler][0] = u;
    mPending.addressing[sampler][1] = v;
    // Raised even when the values are the same as before. The facade compares the serial to decide
    // whether a quad may join the open batch, so a pending change that left it alone could be
    // drawn with the old state.
    ++mPendingSerial;
}

void TRendererImpl::SetTexture(const std::shared_ptr<TTexture>& texture) {
    // Change-only: the same texture for every sprite of a page is the usual case.
    const std::shared_ptr<TTexture>& value = texture ? texture : TNullTexture::Get();
    if (mPending.texture != value) {
        mPending.texture = value;
        ++mPendingSerial;
    }
}

void TRendererImpl::SetRampTexture(const std::shared_ptr<TTexture>& texture) {
    // Null is stored as the null texture, as in SetTexture, but the serial goes up without a
    // comparison.
    mPending.rampTexture = texture ? texture : TNullTexture::Get();
    ++mPendingSerial;
}

void TRendererImpl::SetLight(int index, const LightDesc& light) {
    if (index < 0) return;
    // Grows the list to reach the index: with 1 light stored, index 3 makes 4 slots, and slots 1
    // and 2 hold default lights. A negative index is ignored.
    if (static_cast<size_t>(index) >= mPending.lights.size())
        mPending.lights.resize(static_cast<size_t>(index) + 1);
    mPending.lights[static_cast<size_t>(index)] = light;
    ++mPendingSerial;
}

void TRendererImpl::DisableLightsFrom(int first) {
    // The slots stay in the list, switched off, instead of being erased: ApplyStates walks the
    // pending lights, so a removed slot would keep its light on at the device. A negative first
    // counts as 0.
    for (size_t i = static_cast<size_t>(std::max(first, 0)); i < mPending.lights.size(); ++i)
        mPending.lights[i].enabled = 0;
    ++mPendingSerial;
}

// ------------------------------------------------------------ cached setters

void TRendererImpl::ResetStateCaches() {
    // Makes the next request for each cached state reach the device, whatever its value. Needed
    // whenever the device may hold other values than the ones sent from here.
    std::fill_n(&mCaches->renderStates[0], std::size(mCaches->renderStates), kUnsent);
    std::fill_n(&mCaches->stageStates[0][0], sizeof mCaches->stageStates / sizeof(uint32_t), kUnsent);
    std::fill_n(&mCaches->samplerStates[0][0], sizeof mCaches->samplerStates / sizeof(uint32_t), kUnsent);
}

// Sends a value only when it differs from the last one requested: setting Lighting to 0 for two
// draws in a row makes one device call. A state changed on the device by another route would go
// unnoticed here until the caches are reset.
void TRendererImpl::SetRenderState(RenderState state, uint32_t value) {
    if (!mDevice || U(state) >= U(RenderState::Count)) return;
    uint32_t& cached = mCaches->renderStates[U(state)];
    if (cached == value) return;
    cached = value;  // kept even when the device refuses it
    ZV_DX(mDevice->SetRenderState(state, value));
}

void TRendererImpl::SetTextureStageState(int stage, TextureStageState type, uint32_t value) {
    if (!mDevice || stage < 0) return;
    // A stage or type outside the cache skips the comparison and goes straight to the device; the
    // bounds check also guards the array access.
    if (stage < kCachedStages && U(type) < U(TextureStageState::Count)) {
        uint32_t& cached = mCaches->stageStates[stage][U(type)];
        if (cached == value) return;
        cached = value;
    }
    ZV_DX(mDevice->SetTextureStageState(static_cast<uint32_t>(stage), type, value));
}

void TRendererImpl::SetSamplerState(int sampler, SamplerState type, uint32_t value) {
    if (!mDevice || sampler < 0) return;
    // Samplers past the cache are sent every time.
    if (sampler < kCachedStages && U(type) < U(SamplerState::Count)) {
        uint32_t& cached = mCaches->samplerStates[sampler][U(type)];
        if (cached == value) return;
        cached = value;
    }
    ZV_DX(mDevice->SetSamplerState(static_cast<uint32_t>(sampler), type, value));
}

// ------------------------------------------------------------------- apply

bool TRendererImpl::IsAdapter(int& answer, const char* text) {
    // The answer has three values: 2 is not asked yet, 0 is a match, 1 is no match. The
    // description is searched once and the result stays in the caller's variable, so later calls
    // cost a comparison. Without a device the 2 is left, and the question is asked again later.
    if (answer == 2) {
        if (!mDevice) return false;  // "no" for this call only
        answer = mDevice->GetAdapterDescription().find(text) != std::string::npos ? 0 : 1;
    }
    return answer == 0;
}

// Reads the alpha and colour write flags from the applied block, so ApplyStates must copy them
// there before calling. False means there was no device and nothing was set, and the caller then
// leaves the mode marked as not applied.
bool TRendererImpl::SetBlendMode(int mode) {
    if (!mDevice) return false;
    const bool alphaWrite = mApplied.alphaWrite != 0;
    const bool colorWrite = mApplied.colorWrite != 0;
    auto alphaFactors = [&] {
        // Clear: destination alpha kept; set: source alpha written.
        SetRenderState(RenderState::SrcBlendAlpha, U(alphaWrite ? Blend::One : Blend::Zero));
        SetRenderState(RenderState::DestBlendAlpha, U(alphaWrite ? Blend::Zero : Blend::One));
    };
    // Sets the colour factors and switches blending on. The alpha factors are left alone; they
    // matter only when separate is true, since otherwise the device uses the colour factors for
    // alpha too.
    auto blend = [&](bool separate, Blend src, Blend dst) {
        SetRenderState(RenderState::SeparateAlphaBlendEnable, separate ? 1 : 0);
        SetRenderState(RenderState::SrcBlend, U(src));
        SetRenderState(RenderState::DestBlend, U(dst));
        SetRenderState(RenderState::AlphaBlendEnable, 1);
    };

    alphaFactors();
    if (!colorWrite) {
        SetRenderState(RenderState::SeparateAlphaBlendEnable, 1);
        alphaFactors();
        SetRenderState(RenderState::SrcBlend, U(Blend::Zero));
        SetRenderState(RenderState::DestBlend, U(Blend::One));
        SetRenderState(RenderState::AlphaBlendEnable, 1);
    }
    switch (mode) {
        case 0:
            blend(false, Blend::SrcAlpha, Blend::InvSrcAlpha);
            break;
        case 1:
            SetRenderState(RenderState::SeparateAlphaBlendEnable, 0);
            SetRenderState(RenderState::AlphaBlendEnable, 0);
            break;
        case 2:
            blend(false, Blend::SrcAlpha, Blend::One);
            break;
        case 3:
            blend(false, Blend::Zero, Blend::InvSrcColor);
            break;
        case 4:
            blend(false, Blend::Zero, Blend::SrcColor);
            break;
        case 5:
            // One and Zero replace the target's colour with the source. Alpha blends separately so
            // that alphaFactors decides about it: source alpha replaces the target's when alpha is
            // written, and the target's stays when it is not.
            blend(true, Blend::One, Blend::Zero);
            alphaFactors();
            break;
        case 6:
            // Some old adapters have no separate alpha blending: plain additive there.
            if (IsAdapter(mMirageAdapter, "Mirage 3") || IsAdapter(mRadeonAdapter, "Radeon 9600 XT")) {
                blend(false, Blend::One, Blend::One);
            } else {
                // Colours blend by source alpha, or keep the target's when colour writing is off
                // (Zero and One).
                blend(true, colorWrite ? Blend::SrcAlpha : Blend::Zero,
                      colorWrite ? Blend::InvSrcAlpha : Blend::One);
                // Alpha adds up here instead of being replaced: source 0.25 over target 0.5 gives
                // 0.75. With alpha writing off the source factor is Zero and the target keeps its
                // 0.5. These replace the factors set at the top of the method.
                SetRenderState(RenderState::SrcBlendAlpha, U(alphaWrite ? Blend::One : Blend::Zero));
                SetRenderState(RenderState::DestBlendAlpha, U(Blend::One));
            }
            break;
        default:
            WriteLog(TypedFormat("Unknown blendMode %x", mode));
            break;
    }
    // An unknown mode returns true as well. ApplyStates then records it as applied, so the log
    // line is not written again for each draw with that mode.
    return true;
}

void TRendererImpl::SetupTextureStages() {
    using gpu::TextureArg;
    using gpu::TextureOp;
    // White as the texture factor gives modes 1 and 3 a constant alpha of 1 to select below. The
    // method reads the applied texture and blend mode, so both must be up to date when it runs.
    SetRenderState(RenderState::TextureFactor, 0xFFFFFFFFu);
    SetTextureStageState(0, TextureStageState::ColorArg1, U(TextureArg::Texture));
    SetTextureStageState(0, TextureStageState::ColorArg2, U(TextureArg::Current));
    SetTextureStageState(0, TextureStageState::ColorOp, U(TextureOp::Modulate));
    const int mode = mApplied.blendMode;
    if (mode == 1 || mode == 3) {
        SetTextureStageState(0, TextureStageState::AlphaArg1, U(TextureArg::TFactor));  // alpha 1
        SetTextureStageState(0, TextureStageState::AlphaOp, U(TextureOp::SelectArg1));
    } else if (mode == 5) {
        // A copy replaces the alpha too: the texture's, or the vertex colour's
        // for an untextured fill, which would otherwise write opaque alpha.
        const bool untextured = !mApplied.texture || mApplied.texture == TNullTexture::Get();
        SetTextureStageState(0, TextureStageState::AlphaArg1,
                             U(untextured ? TextureArg::Diffuse : TextureArg::Texture));
        SetTextureStageState(0, TextureStageState::AlphaOp, U(TextureOp::SelectArg1));
    } else {
        SetTextureStageState(0, TextureStageState::AlphaArg1, U(TextureArg::Texture));
        SetTextureStageState(0, TextureStageState::AlphaOp, U(TextureOp::Modulate));
    }
}

void TRendererImpl::ApplyShadeMode() {
    if (!mDevice) return;
    if (mPending.shadeMode == TRenderStateBlock::kShadeFlat)
        SetRenderState(RenderState::ShadeMode, U(gpu::ShadeMode::Flat));
    else if (mPending.shadeMode == TRenderStateBlock::kShadeGouraud)
        SetRenderState(RenderState::ShadeMode, U(gpu::ShadeMode::Gouraud));
    // Recorded for the other modes too, although they send nothing here: PrepareDraw and AfterDraw
    // read the applied mode to choose wireframe or the toon path.
    mApplied.shadeMode = mPending.shadeMode;
}

void TRendererImpl::ApplyStates() {
    // Leaves before touching the applied block, so requests made while the device is lost remain
    // differences and are sent by a later apply.
    if (mDeviceLost || !mDevice) return;
    TRenderStateBlock& p = mPending;
    TRenderStateBlock& a = mApplied;
    bool textureChanged = false, blendChanged = false;
    // A reset applied block holds the unset values, so every member differs
    // from it but those whose unset value is also a request: cull mode -1
    // (culls nothing, where the device starts culling counter-clockwise) and
    // no texture. Those are sent after a reset too.
    const bool all = a.unsent;
    a.unsent = false;

    if (p.alphaWrite != a.alphaWrite) {
        a.alphaWrite = p.alphaWrite;
        // With -1 here the comparison further down sees a changed mode and SetBlendMode runs again
        // with the new flag. Both write flags must therefore be handled before the blend mode.
        a.blendMode = -1;  // the blend factors depend on it
    }
    if (p.ambient != a.ambient) {
        a.ambient = p.ambient;
        SetRenderState(RenderState::Ambient, TColor32::FromColor(p.ambient).value);
    }
    if (p.colorWrite != a.colorWrite) {
        a.colorWrite = p.colorWrite;
        a.blendMode = -1;
    }
    // A null request and the null texture both unbind stage 0. For an atlas rectangle the applied
    // texture is the rectangle and the device texture is its page, so going from one sprite to
    // another on the same page changes the first but makes no SetTexture call.
    if (p.texture != a.texture || all) {
        textureChanged = true;
        a.texture = p.texture;
        std::shared_ptr<TTexture> page = p.texture ? p.texture->GetAtlasPage() : nullptr;
        if (!p.texture || p.texture == TNullTexture::Get()) {
            a.texture = a.deviceTexture = TNullTexture::Get();
            ZV_DX(mDevice->SetTexture(0, nullptr));
        } else if (page) {
            // Rectangles of one atlas page share the device texture.
            if (page != a.deviceTexture) {
                a.deviceTexture = page;
                ZV_DX(mDevice->SetTexture(0, page->GetDeviceTexture()));
            }
        } else {
            a.deviceTexture = p.texture;
            ZV_DX(mDevice->SetTexture(0, p.texture->GetDeviceTexture()));
        }
    }
    if (p.shadeMode != a.shadeMode) ApplyShadeMode();
    // The mode is recorded only after SetBlendMode took it. A change also makes the texture stages
    // due, because their alpha setup depends on the mode.
    if (p.blendMode != a.blendMode && SetBlendMode(p.blendMode)) {
        a.blendMode = p.blendMode;
        blendChanged = true;
    }
    if (p.alphaRef != a.alphaRef) {
        a.alphaRef = p.alphaRef;
        // Only the low byte counts: 128 lets through pixels with alpha of 128 and more, while 0
        // and 256 both give 0 and switch the test off.
        const uint32_t ref = static_cast<uint32_t>(p.alphaRef) & 0xFFu;
        if (ref != 0) {
            SetRenderState(RenderState::AlphaTestEnable, 1);
            SetRenderState(RenderState::AlphaRef, ref);
            SetRenderState(RenderState::AlphaFunc, U(gpu::Cmp::GreaterEqual));
        } else {
            SetRenderState(RenderState::AlphaTestEnable, 0);
        }
    }
    if (p.filter != a.filter) {
        a.filter = p.filter;
        // Other filter values are recorded but send nothing, so the sampler keeps the filter it
        // had.
        if (p.filter == 0 || p.filter == 1) {
            const uint32_t f = U(p.filter == 0 ? gpu::TextureFilter::Point : gpu::TextureFilter::Linear);
            SetSamplerState(0, SamplerState::MinFilter, f);
            SetSamplerState(0, SamplerState::MagFilter, f);
            SetSamplerState(0, SamplerState::MipFilter, f);
        }
    }
    if (p.cullMode != a.cullMode || all) {
        a.cullMode = p.cullMode;
        // 2 culls clockwise triangles and 3 counter-clockwise ones; other values cull nothing.
        gpu::Cull cull = p.cullMode == 2 ? gpu::Cull::Cw : p.cullMode == 3 ? gpu::Cull::Ccw : gpu::Cull::None;
        SetRenderState(RenderState::CullMode, U(cull));
    }
    for (int s = 0; s < TRenderStateBlock::kSamplers; ++s) {
        for (int i = 0; i < 2; ++i) {
            if (p.addressing[s][i] == a.addressing[s][i]) continue;
            a.addressing[s][i] = p.addressing[s][i];
            SetSamplerState(s, i == 0 ? SamplerState::AddressU : SamplerState::AddressV,
                            U(AddressMode(p.addressing[s][i])));
        }
    }
    // Runs once, after both the texture and the blend mode are settled, since the alpha source
    // depends on the two together.
    if (textureChanged || blendChanged) SetupTextureStages();
    if (p.depthWrite != a.depthWrite || p.depthTest != a.depthTest) {
        a.depthWrite = p.depthWrite;
        a.depthTest = p.depthTest;
        const bool test = p.depthTest != 0, write = p.depthWrite != 0;
        // The device writes no depth while ZEnable is off, so a write without a test must enable
        // it as well and let each pixel pass: depthTest 0 with depthWrite 1 gives ZEnable 1,
        // ZWriteEnable 1 and the Always comparison.
        SetRenderState(RenderState::ZEnable, (test || write) ? 1 : 0);
        SetRenderState(RenderState::ZWriteEnable, write ? 1 : 0);
        SetRenderState(RenderState::ZFunc, U(test ? gpu::Cmp::LessEqual : gpu::Cmp::Always));
    }
    if (a.lights.size() < p.lights.size()) {
        LightDesc unset;
        unset.ambient.a = -1.0f;  // differs from every light an effect sets
        // New applied slots start with a light that matches no request, so the comparison below
        // sends each of them once, the switched-off ones included.
        a.lights.resize(p.lights.size(), unset);
    }
    for (size_t i = 0; i < p.lights.size(); ++i) {
        const LightDesc& l = p.lights[i];
        if (l == a.lights[i]) continue;
        // Recorded before the device calls, so a light the device refuses is not tried again until
        // its description changes or the applied block is reset.
        a.lights[i] = l;
        const uint32_t index = static_cast<uint32_t>(i);
        if (!l.IsEnabled()) {
            ZV_DX(mDevice->LightEnable(index, false));
            continue;
        }
        // The lights after this one and the material are not recorded yet when this returns, so
        // the next apply still finds them different and sends them.
        if (ZV_DX(mDevice->LightEnable(index, true))) return;  // ends the whole apply
        gpu::Light d;
        d.type = l.type == LightDesc::kPoint  ? gpu::LightType::Point
                 : l.type == LightDesc::kSpot ? gpu::LightType::Spot
                                              : gpu::LightType::Directional;
        d.diffuse = ToColorValue(l.diffuse);
        d.specular = ToColorValue(l.specular);
        d.ambient = ToColorValue(l.ambient);
        d.position = ToVector(l.position);
        d.direction = ToVector(l.direction);
        d.range = l.range;
        d.falloff = 1.0f;
        d.attenuation0 = l.attenuation0;
        d.attenuation1 = l.attenuation1;
        d.attenuation2 = l.attenuation2;
        d.theta = l.theta;
        d.phi = l.phi;
        // If the description was refused, the light just enabled is switched off again, so it does
        // not shine with the values the slot held before.
        if (ZV_DX(mDevice->SetLight(index, d))) ZV_DX(mDevice->LightEnable(index, false));
    }
    if (p.material != a.material) {
        a.material = p.material;
        gpu::Material m;
        m.diffuse = ToColorValue(p.material.diffuse);
        m.ambient = ToColorValue(p.material.ambient);
        m.specular = ToColorValue(p.material.specular);
        m.emissive = ToColorValue(p.material.emissive);
        m.power = p.material.power;
        ZV_DX(mDevice->SetMaterial(m));
    }
}

// ------------------------------------------------------------------ drawing

void TRendererImpl::SetVertexFormat(int kind) {
    // Back to the fixed-function path after a toon draw.
    if (mDevice->GetToonProgram(nullptr)) ZV_DX(mDevice->SetToonProgram(nullptr));
    // Kinds not named below keep the 32-byte Lit format, in step with VertexSize. The method uses
    // mDevice without a check; PrepareDraw makes sure there is one.
    gpu::VertexFormat f = gpu::VertexFormat::Lit;
    if (kind == kVertexKindLit || kind == kVertexKind2d) f = gpu::VertexFormat::Coloured;
    if (kind == kVertexKindTransformed) f = gpu::VertexFormat::Screen;
    ZV_DX(mDevice->SetVertexFormat(f));
}

// Going back to solid also switches antialiased lines off.
void TRendererImpl::SetFillMode(bool wireframe) {
    if (wireframe) {
        SetRenderState(RenderState::FillMode, U(gpu::FillMode::Wireframe));
    } else {
        SetRenderState(RenderState::FillMode, U(gpu::FillMode::Solid));
        SetRenderState(RenderState::AntialiasedLineEnable, 0);
    }
}

// The common start of both draw calls: applies the pending state, chooses lighting, fill and
// vertex format for the kind, and answers how many primitives the elements make. Elements are
// vertices for a plain draw and indices for an indexed one.
int TRendererImpl::PrepareDraw(int kind, int type, int elements) {
    ApplyStates();
    if (mDevice) {
        if (kind == kVertexKindLit || kind == kVertexKind2d || kind == kVertexKindTransformed) {
            // These kinds bring their final colours in the vertices, so the device must not light
            // them.
            SetRenderState(RenderState::Lighting, 0);
            SetVertexFormat(kind);
        } else {
            SetRenderState(RenderState::Lighting, 1);
            const int shade = mApplied.shadeMode;
            // Besides kShadeWireframe, modes outside -1 to 3 draw as wireframe. The applied mode
            // is read, so ApplyStates has to come first.
            if (shade == TRenderStateBlock::kShadeWireframe || shade < -1 || shade > 3) SetFillMode(true);
            if (shade == TRenderStateBlock::kShadeToon)
                SetupToonShader();
            else
                SetVertexFormat(kind);
        }
    }
    return PrimitiveCount(type, elements);
}

void TRendererImpl::SetupToonShader() {
    using gpu::TextureArg;
    using gpu::TextureOp;
    // Prepares a draw through the toon program: shader constants, stage 3 states, then the
    // textures. PrepareDraw calls it right after ApplyStates, and it rebinds stage 0, which is why
    // the applied texture has to be forgotten at the end.
    const TRenderStateBlock& p = mPending;
    const uint32_t filter = U(p.filter == 1 ? gpu::TextureFilter::Linear : gpu::TextureFilter::Point);
    SetSamplerState(0, SamplerState::MinFilter, filter);
    SetSamplerState(0, SamplerState::MagFilter, filter);
    SetSamplerState(0, SamplerState::MipFilter, filter);

    gpu::ToonConstants c;
    TMat4 worldView, worldViewProjection, inverseWorld;
    const TMat4 world = GetWorld();
    // Vertices are row vectors, so world comes first, then view, then projection. The three are
    // read back from the device, which means they must have been set there before the draw.
    TMat4::Multiply(worldView, world, GetView());
    TMat4::Multiply(worldViewProjection, worldView, GetProjection());
    world.Inverse(inverseWorld);
    c.worldViewProjection = ToMatrix(worldViewProjection);
    c.inverseWorld = ToMatrix(inverseWorld);
    // Only the lights that are on: a slot switched off may still hold the
    // light an earlier effect handed over.
    c.lightCount = 0;
    for (const LightDesc& l : p.lights) {
        // Enabled lights are packed from slot 0: with lights 0 and 2 on and 1 off, they take slots
        // 0 and 1 and the count is 2. Enabled lights beyond kMaxLights are left out.
        if (c.lightCount >= gpu::ToonConstants::kMaxLights) break;
        if (!l.IsEnabled()) continue;
        const uint32_t i = c.lightCount++;
        // Negated, so the vector points from the surface towards the light, while the light
        // description holds the direction in which the light travels.
        c.lightVectors[i][0] = -l.direction.x;
        c.lightVectors[i][1] = -l.direction.y;
        c.lightVectors[i][2] = -l.direction.z;
        c.lightVectors[i][3] = 1.0f;
        c.lightDiffuse[i] = ToColorValue(l.diffuse);
    }
    c.materialDiffuse = ToColorValue(p.material.diffuse);
    // Replaces the material's own alpha in the constants; the pending material is not changed.
    c.materialDiffuse.a = 0.4f;
    ZV_DX(mDevice->SetVertexFormat(gpu::VertexFormat::Lit));
    ZV_DX(mDevice->SetToonProgram(&c));

    SetTextureStageState(3, TextureStageState::ColorArg1, U(TextureArg::Current));
    SetTextureStageState(3, TextureStageState::ColorOp, U(TextureOp::Modulate));
    SetTextureStageState(3, TextureStageState::ColorArg2, U(TextureArg::Texture));
    SetTextureStageState(3, TextureStageState::AlphaArg1, U(TextureArg::Texture));
    SetTextureStageState(3, TextureStageState::AlphaOp, U(TextureOp::SelectArg1));
    SetSamplerState(3, SamplerState::AddressU, U(gpu::TextureAddress::Wrap));
    SetSamplerState(3, SamplerState::AddressV, U(gpu::TextureAddress::Wrap));
    SetSamplerState(3, SamplerState::MinFilter, U(gpu::TextureFilter::Linear));
    SetSamplerState(3, SamplerState::MagFilter, U(gpu::TextureFilter::Linear));
    SetSamplerState(3, SamplerState::MipFilter, U(gpu::TextureFilter::Linear));

    // The picture goes to stage 3 here because stage 0 is needed for the cube map. A sprite in an
    // atlas has to bind its page's device texture, as in ApplyStates.
    gpu::GpuTexture* surface = nullptr;
    if (p.texture && p.texture != TNullTexture::Get()) {
        std::shared_ptr<TTexture> page = p.texture->GetAtlasPage();
        surface = page ? page->GetDeviceTexture() : p.texture->GetDeviceTexture();
    }
    ZV_DX(mDevice->SetTexture(3, surface));
    if (p.rampTexture && p.rampTexture != TNullTexture::Get())
        ZV_DX(mDevice->SetTexture(2, p.rampTexture->GetDeviceTexture()));
    ZV_DX(mDevice->SetTexture(0, mCubeMap.get()));
    // Stage 0 now holds the cube map: the next apply must bind its texture
    // again even when it is the same one (unknown rather than the null texture).
    mApplied.deviceTexture = TNullTexture::Get();
    // An empty pointer differs from the null texture that SetTexture stores for no texture, so the
    // next apply sees a change in that case too and unbinds the cube map.
    mApplied.texture.reset();
}

// Builds the cube map the toon path binds at stage 0, one face from each of six registered images.
// If the device refuses the cube texture, mCubeMap stays as it was.
void TRendererImpl::CreateNormalizationCubeMap() {
    if (!mDevice) return;
    gpu::Format format = TDxTextureData::GetOpaqueFormat();
    if (format == gpu::Format::Unknown) format = gpu::Format::X8R8G8B8;
    std::unique_ptr<gpu::GpuTexture> cube;
    if (ZV_DX(mDevice->CreateCubeTexture(kNormalizationCubeEdge, 1, gpu::Usage::None, format,
                                         gpu::Pool::Managed, cube)))
        return;
    RegisterNormalizationImages();
    std::vector<uint32_t> rows;
    for (int face = 0; face < 6; ++face) {
        std::shared_ptr<TTexture> image = TTexture::Get(kNormalizationFaceNames[face]);
        uint32_t* pixels = nullptr;
        int pitch = 0;
        // A face whose image is missing or cannot be locked is skipped, and the others are still
        // filled.
        if (!image || !image->Lock(&pixels, &pitch, 1)) continue;
        const uint32_t edge = kNormalizationCubeEdge;
        if (image->GetWidth() >= edge && image->GetHeight() >= edge && pitch >= static_cast<int>(edge)) {
            // WritePixels reads rows of exactly edge pixels.
            rows.resize(static_cast<size_t>(edge) * edge);
            // The pitch counts pixels, not bytes, and may be larger than the edge. With an edge of
            // 4 and a pitch of 8, row 2 is read from pixel 16 and packed at pixel 8, leaving no
            // gaps.
            for (uint32_t y = 0; y < edge; ++y)
                std::copy_n(pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch), edge,
                            rows.data() + static_cast<size_t>(y) * edge);
            gpu::LockedRect rect;
            const auto cubeFace = static_cast<gpu::CubeFace>(face);
            if (!ZV_DX(cube->LockRect(rect, gpu::Lock::None, cubeFace))) {
                WritePixels(rect, cube->GetDesc(), edge, edge, false, rows.data());
                ZV_DX(cube->UnlockRect(cubeFace));
            }
        }
        // Pairs with the successful Lock above, and so also runs when the image was too small or
        // the cube face could not be locked.
        image->Unlock();
    }
    // Handed over only after the faces were processed; until then mCubeMap keeps its earlier
    // value.
    mCubeMap = std::move(cube);
}

void TRendererImpl::AfterDraw() {
    // Puts solid fill back after a one-time wireframe draw, so that the draws after it are not
    // affected.
    if (mApplied.shadeMode == TRenderStateBlock::kShadeWireframeOnce) SetFillMode(false);
}

void TRendererImpl::DrawPrimitive(int type, const TVertexSet& set) {
    if (mDeviceLost || !mDevice) return;
    const int count = PrepareDraw(set.GetKind(), type, set.GetCount());
    Result r = mDevice->DrawPrimitiveUP(static_cast<gpu::PrimitiveType>(type), static_cast<uint32_t>(count),
                                        set.GetVertices(), static_cast<uint32_t>(VertexSize(set.GetKind())));
    // Running out of video memory is logged on its own and bypasses Report, so a draw that fails
    // this way does not run the out-of-memory hook. Other failures take the usual path.
    if (r == Result::OutOfVideoMemory)
        WriteLog("DrawVertices out of video memory");
    else
        ZV_DX(r);
    AfterDraw();
}

void TRendererImpl::DrawIndexedPrimitive(int type, const TVertexSet& set, const uint16_t* indices,
                                         int indexCount) {
    if (mDeviceLost || !mDevice) return;
    // The primitive count comes from the indices, not the vertices: as a triangle list, 4 vertices
    // with 6 indices make 2 triangles. The vertex count is passed on separately as the range the
    // indices may address, starting at 0.
    const int count = PrepareDraw(set.GetKind(), type, indexCount);
    Result r = mDevice->DrawIndexedPrimitiveUP(static_cast<gpu::PrimitiveType>(type), 0,
                                               static_cast<uint32_t>(std::max(set.GetCount(), 0)),
                                               static_cast<uint32_t>(count), indices, set.GetVertices(),
                                               static_cast<uint32_t>(VertexSize(set.GetKind())));
    if (r == Result::OutOfVideoMemory)
        WriteLog("DrawVertices out of video memory");
    else
        ZV_DX(r);
    AfterDraw();
}

// --------------------------------------------------------------- transforms

void TRendererImpl::SetWorld(const TMat4& m) {
    // Transforms are not cached or compared: each call reaches the device. Without a device the
    // matrix is dropped, not kept for later.
    if (mDevice) ZV_DX(mDevice->SetTransform(gpu::TransformType::World, ToMatrix(m)));
}
void TRendererImpl::SetView(const TMat4& m) {
    if (mDevice) ZV_DX(mDevice->SetTransform(gpu::TransformType::View, ToMatrix(m)));
}
void TRendererImpl::SetProjection(const TMat4& m) {
    if (mDevice) ZV_DX(mDevice->SetTransform(gpu::TransformType::Projection, ToMatrix(m)));
}

static TMat4 ReadTransform(const gpu::GpuDevice* device, gpu::TransformType type) {
    gpu::Matrix m;
    // The result is not checked. Without a device the caller gets the matrix as gpu::Matrix
    // constructs it.
    if (device) device->GetTransform(type, m);
    return FromMatrix(m);
}

TMat4 TRendererImpl::GetWorld() const {
    return ReadTransform(mDevice, gpu::TransformType::World);
}
TMat4 TRendererImpl::GetView() const {
    return ReadTransform(mDevice, gpu::TransformType::View);
}
TMat4 TRendererImpl::GetProjection() const {
    return ReadTransform(mDevice, gpu::TransformType::Projection);
}

void TRendererImpl::SetOrthoProjection(float zNear, float zFar) {
    const TRect& v = mViewport;
    const TRect& t = mTargetRect;
    const int width = v.right - v.left, height = v.bottom - v.top;
    // Coordinates are relative to the viewport's corner, and the parts outside the target are cut
    // off. For a viewport from x -10 to 90 on a target starting at 0, left is 10 and right 100, so
    // vertex x 10 falls on target pixel 0. For a viewport from 600 to 700 on a target ending at
    // 640, right is 40.
    const float left = v.left < t.left ? float(t.left - v.left) : 0.0f;
    const float top = v.top < t.top ? float(t.top - v.top) : 0.0f;
    const float right = v.right > t.right ? float(t.right - v.left) : float(width);
    const float bottom = v.bottom > t.bottom ? float(t.bottom - v.top) : float(height);
    TMat4 m;
    // Half a pixel so that vertex (x, y) lands on the centre of pixel (x, y).
    m.OrthoOffCenter(left + 0.5f, right + 0.5f, bottom + 0.5f, top + 0.5f, zNear, zFar);
    SetProjection(m);
}

bool TRendererImpl::Set2dStates() {
    // Specular and clipping are switched off for 2D and on again by Set3dStates. Both go through
    // the state cache, so repeated blocks of one kind send nothing new.
    SetRenderState(RenderState::SpecularEnable, 0);
    SetRenderState(RenderState::Clipping, 0);
    return true;
}

bool TRendererImpl::Set3dStates() {
    SetRenderState(RenderState::SpecularEnable, 1);
    SetRenderState(RenderState::Clipping, 1);
    return true;
}

// ------------------------------------------------------------ device events

void TRendererImpl::PauseLoader() {
    // The hooks are optional; an unset one makes pausing or resuming do nothing.
    if (mLoaderHooks.pause) mLoaderHooks.pause();
}

void TRendererImpl::ResumeLoader() {
    if (mLoaderHooks.resume) mLoaderHooks.resume();
}

void TRendererImpl::HandleDeviceEvent(int code) {
    // The loader was paused when the device was lost and goes on here, at the reset. The flag
    // allows one resume for each pause, so a reset without an earlier loss leaves the loader
    // alone.
    if (code == kDeviceReset && mLoaderPaused) {
        mLoaderPaused = false;
        ResumeLoader();
    }
    // The cube map is rebuilt only when restored directly follows reset, and only if there is
    // none. This reads the previous event, so mLastDeviceEvent must not be updated before these
    // checks.
    if (code == kDeviceRestored && mLastDeviceEvent == kDeviceReset && !mCubeMap)
        CreateNormalizationCubeMap();
    if (code == kDeviceDestroyed) mResourceQuery = false;
    // Repeated lost events count once: after lost, lost, reset the loader has been paused once and
    // resumed once.
    if (code == kDeviceLost && mLastDeviceEvent != kDeviceLost) {
        mResourceQuery = false;
        if (!mLoaderPaused) PauseLoader();
        mLoaderPaused = true;
    }
    mLastDeviceEvent = code;
    if (code == kDeviceReset) {
        // The reset device can be drawn to again; without this nothing would
        // ever be drawn after a loss.
        mDeviceLost = false;
        const TRect area = GetDrawingArea();
        SetViewport(area.left, area.top, area.right, area.bottom);
        // Switches the pending lights off at the device; the next apply enables the wanted ones
        // again, because the reset below clears the applied block.
        if (mDevice)
            for (size_t i = 0; i < mPending.lights.size(); ++i)
                ZV_DX(mDevice->LightEnable(static_cast<uint32_t>(i), false));
        // A reset device is back at its default states, so both records of what was sent must go
        // together. Keeping the caches would suppress states that ApplyStates requests again with
        // their old values.
        mApplied.Reset();
        ResetStateCaches();
        return;
    }
    // The saved target is kept through a restore and dropped on the other events that get this
    // far; a reset has already returned above.
    if (code != kDeviceRestored) mSavedRenderTarget = nullptr;
    if (code == kDeviceDestroyed || code == kDeviceLost) {
        // The device unbinds a texture that goes (the wiring may already be gone).
        mCubeMap.reset();
    }
}

}  // namespace VO50
