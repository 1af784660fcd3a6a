#include "core/render/T3dEffect.h"

#include "core/render/TDrawCache.h"
#include "core/render/TRenderer.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TSilhouette.h"

namespace VO50 {

namespace {

// An own light as a new effect has it: the defaults, switched off.
LightDesc OffLight() {
    LightDesc light;
    light.enabled = 0;
    return light;
}

// Stores light (or switches the slot off for null); true when the slot changed.
bool StoreLight(LightDesc& slot, const LightDesc* light) {
    if (!light) {
        if (!slot.IsEnabled()) return false;
        slot.enabled = 0;
        return true;
    }
    if (slot == *light) return false;
    slot = *light;
    return true;
}

}  // namespace

TTypeId T3dEffect::TypeId() {
    return reinterpret_cast<TTypeId>(&T3dEffect::TypeId);
}
TTypeId TToonShadingEffect::TypeId() {
    return reinterpret_cast<TTypeId>(&TToonShadingEffect::TypeId);
}
TTypeId TInkingEffect::TypeId() {
    return reinterpret_cast<TTypeId>(&TInkingEffect::TypeId);
}

// ------------------------------------------------------------------ T3dEffect

T3dEffect::T3dEffect() {
    for (LightDesc& l : lights) l = OffLight();
    TBasicEffect::Set3dDefaults();
}

std::shared_ptr<TEffect> T3dEffect::Clone() const {
    return std::make_shared<T3dEffect>(*this);
}

void T3dEffect::SetLight(const LightDesc* light) {
    SetLight(0, light);
}

void T3dEffect::SetLight(int index, const LightDesc* light) {
    if (index < 0 || index >= kLights) return;
    if (StoreLight(lights[index], light)) dirty = true;
}

namespace {

// Own enabled lights, then the scene's (the renderer's global state block),
// into slots 0.. while fewer than limit are handed over. The slots above are
// switched off: an effect drawn before may have filled more of them.
void HandLights(TRendererImpl& impl, const TRendererData& data, const LightDesc* own, int ownCount,
                int limit) {
    int slot = 0;
    for (int i = 0; i < ownCount && slot < limit; ++i)
        if (own[i].IsEnabled()) impl.SetLight(slot++, own[i]);
    for (const LightDesc& l : data.globalStateBlock.lights) {
        if (slot >= limit) break;
        if (l.IsEnabled()) impl.SetLight(slot++, l);
    }
    impl.DisableLightsFrom(slot);
}

}  // namespace

bool T3dEffect::Apply(TRendererImpl& impl, TRendererData& data) {
    const bool result = TBasicEffect::Apply(impl, data);
    impl.SetMaterial(material);
    impl.SetShadeMode(shadeMode);
    impl.SetAmbient(ownAmbient ? ambientColor : data.globalStateBlock.ambient);
    HandLights(impl, data, lights, kLights, kLights);
    return result;
}

// --------------------------------------------------------- TToonShadingEffect

TToonShadingEffect::TToonShadingEffect() {
    for (LightDesc& l : lights) l = OffLight();
    TEffect::Set3dDefaults();
}

std::shared_ptr<TEffect> TToonShadingEffect::Clone() const {
    return std::make_shared<TToonShadingEffect>(*this);
}

void TToonShadingEffect::SetLight(int index, const LightDesc* light) {
    if (index < 0 || index >= kLights) return;
    if (StoreLight(lights[index], light)) dirty = true;
}

bool TToonShadingEffect::Apply(TRendererImpl& impl, TRendererData& data) {
    impl.SetRampTexture(rampTexture);
    impl.SetTexture(data.BindTexture(texture));
    HandLights(impl, data, lights, kLights, kLights);
    if (ownAmbient) impl.SetAmbient(ambientColor);
    impl.SetMaterial(material);
    impl.SetShadeMode(TRenderStateBlock::kShadeToon);
    return TEffect::Apply(impl, data);
}

// -------------------------------------------------------------- TInkingEffect

TInkingEffect::TInkingEffect() {
    TBasicEffect::Set3dDefaults();
}

std::shared_ptr<TEffect> TInkingEffect::Clone() const {
    return std::make_shared<TInkingEffect>(*this);
}

bool TInkingEffect::Apply(TRendererImpl& impl, TRendererData& data) {
    MaterialDesc ink;
    ink.diffuse = ink.ambient = ink.specular = ink.emissive = inkColor;
    ink.power = 0.0f;
    Change(material, ink);
    Change(ambientColor, inkColor);
    Change(ownAmbient, true);
    T3dEffect::Apply(impl, data);
    impl.SetShadeMode(TRenderStateBlock::kShadeFlat);
    impl.SetCull(1);
    return false;
}

void TInkingEffect::Draw(TRendererData& data, int, const TVertexSet& set, const uint16_t* indices,
                         int count) {
    TRenderer* renderer = TRenderer::Peek();
    // The ribbons are built from 32-byte vertices only.
    if (!renderer || !data.drawCache || set.GetKind() != kVertexKindVertex || !set.GetVertices()) return;
    TSilhouette silhouette(inkWidth, inkColor);
    int ribbonCount = 0;
    const T2dVertex* ribbon = silhouette.Build(static_cast<const TVertex*>(set.GetVertices()), set.GetCount(),
                                               indices, count, &ribbonCount);
    if (ribbonCount <= 0) return;
    const TVertexSet ribbonSet = TVertexSet::From2dVertices(ribbon, ribbonCount);

    const TMat4 world = renderer->GetWorldMatrix();
    const TMat4 view = renderer->GetViewMatrix();
    const TMat4 projection = renderer->GetProjectionMatrix();
    const TRect viewport = renderer->GetViewport();
    TMat4 ortho;
    ortho.OrthoOffCenter(0.0f, float(viewport.right - viewport.left), float(viewport.bottom - viewport.top),
                         0.0f, 0.0f, 1.0f);
    renderer->SetWorldMatrix(TMat4());
    renderer->SetViewMatrix(TMat4());
    renderer->SetProjectionMatrix(ortho);
    // The ribbon is one colour, so smooth shading draws the pixels flat
    // shading would, and the device has a much cheaper program for it.
    TRendererImpl* impl = renderer->GetImpl();
    const int shadeMode = static_cast<const TRendererImpl*>(impl)->GetPendingBlock().shadeMode;
    impl->SetShadeMode(TRenderStateBlock::kShadeGouraud);
    data.drawCache->Draw(kPrimTriangleList, ribbonSet);
    // Each change flushes first, so the ribbon goes out with the projection above.
    renderer->SetWorldMatrix(world);
    renderer->SetViewMatrix(view);
    renderer->SetProjectionMatrix(projection);
    impl->SetShadeMode(shadeMode);
}

std::shared_ptr<T3dEffect> CreateT3dEffect() {
    return std::make_shared<T3dEffect>();
}
std::shared_ptr<TToonShadingEffect> CreateToonShadingEffect() {
    return std::make_shared<TToonShadingEffect>();
}
std::shared_ptr<TInkingEffect> CreateInkingEffect() {
    return std::make_shared<TInkingEffect>();
}

}  // namespace VO50
