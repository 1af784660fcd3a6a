#pragma once

#include <memory>

#include "core/foundation/TColor.h"
#include "core/render/LightDesc.h"
#include "core/render/TEffect.h"

namespace VO50 {

// A lit effect: a material, up to four lights of its own, an ambient colour
// and the shade mode (1 flat, 2 Gouraud, -1 unset). Apply hands the back end
// its own enabled lights first, then the scene's (the renderer's global state
// block) until four are handed over. Starts with the 3D defaults: wrap, cull
// counter-clockwise, depth test and write on.
class T3dEffect : public TBasicEffect {
public:
    static constexpr int kLights = 4;

    T3dEffect();
    T3dEffect(const T3dEffect&) = default;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "T3dEffect"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TBasicEffect::IsClass(id); }
    std::shared_ptr<TEffect> Clone() const override;
    bool Apply(TRendererImpl& impl, TRendererData& data) override;
    void ToMessage(VxProtoBuf::Effect* message) const override;
    void FromMessage(const str& modelFileName, const VxProtoBuf::Effect& message) override;

    // Marks dirty only when some float differs.
    void SetMaterial(const MaterialDesc& value) { Change(material, value); }
    // The first own light; null disables it (dirty only when it was enabled).
    void SetLight(const LightDesc* light);
    // Own light i (0..3), as SetLight; other indices are ignored.
    void SetLight(int index, const LightDesc* light);
    void SetAmbientColor(const TColor& color) { Change(ambientColor, color); }
    void SetOwnAmbient(bool on) { Change(ownAmbient, on); }
    void SetShadeMode(int mode) { Change(shadeMode, mode); }

    const MaterialDesc& GetMaterial() const { return material; }
    const LightDesc& GetLight(int index) const { return lights[index]; }
    const TColor& GetAmbientColor() const { return ambientColor; }
    bool GetOwnAmbient() const { return ownAmbient; }
    int GetShadeMode() const { return shadeMode; }

protected:
    MaterialDesc material;
    LightDesc lights[kLights];
    TColor ambientColor{0.0f, 0.0f, 0.0f, 0.0f};
    bool ownAmbient = false;
    int32_t shadeMode = 2;
};

// A cartoon look: the back end's toon path (shade mode 3) shades the surface
// texture through the ramp texture with up to three lights (own enabled
// lights first) and the material's diffuse colour. Without its own ambient
// colour it leaves the back end's ambient as it is.
class TToonShadingEffect : public TEffect {
public:
    static constexpr int kLights = 3;

    TToonShadingEffect();
    TToonShadingEffect(const TToonShadingEffect&) = default;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TToonShadingEffect"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TEffect::IsClass(id); }
    std::shared_ptr<TEffect> Clone() const override;
    bool Apply(TRendererImpl& impl, TRendererData& data) override;
    const std::shared_ptr<TTexture>& GetTexture() const override { return texture; }
    void ToMessage(VxProtoBuf::Effect* message) const override;
    void FromMessage(const str& modelFileName, const VxProtoBuf::Effect& message) override;

    // Not marked dirty: the textures are bound before every draw.
    void SetTexture(const std::shared_ptr<TTexture>& value) { texture = value; }
    void SetRampTexture(const std::shared_ptr<TTexture>& value) { rampTexture = value; }
    void SetMaterial(const MaterialDesc& value) { Change(material, value); }
    // Own light i (0..2); null disables it.
    void SetLight(int index, const LightDesc* light);
    void SetAmbientColor(const TColor& color) { Change(ambientColor, color); }
    void SetOwnAmbient(bool on) { Change(ownAmbient, on); }

    const std::shared_ptr<TTexture>& GetRampTexture() const { return rampTexture; }
    const MaterialDesc& GetMaterial() const { return material; }
    const LightDesc& GetLight(int index) const { return lights[index]; }
    const TColor& GetAmbientColor() const { return ambientColor; }
    bool GetOwnAmbient() const { return ownAmbient; }

private:
    std::shared_ptr<TTexture> texture;
    std::shared_ptr<TTexture> rampTexture;
    LightDesc lights[kLights];
    MaterialDesc material;
    bool ownAmbient = false;
    TColor ambientColor{0.0f, 0.0f, 0.0f, 0.0f};
};

// Dark outlines along a mesh's silhouette: Apply takes the ink colour as its
// material and ambient and answers false, so the renderer calls Draw, which
// draws screen-space ribbons inkWidth pixels wide over the silhouette edges
// of the triangle list (TVertex records).
class TInkingEffect : public T3dEffect {
public:
    TInkingEffect();
    TInkingEffect(const TInkingEffect&) = default;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TInkingEffect"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || T3dEffect::IsClass(id); }
    std::shared_ptr<TEffect> Clone() const override;
    bool Apply(TRendererImpl& impl, TRendererData& data) override;
    void Draw(TRendererData& data, int type, const TVertexSet& set, const uint16_t* indices,
              int count) override;
    void ToMessage(VxProtoBuf::Effect* message) const override;
    void FromMessage(const str& modelFileName, const VxProtoBuf::Effect& message) override;

    void SetInkColor(const TColor& color) { Change(inkColor, color); }
    void SetInkWidth(float width) { Change(inkWidth, width); }
    const TColor& GetInkColor() const { return inkColor; }
    float GetInkWidth() const { return inkWidth; }

private:
    TColor inkColor{0.0f, 0.0f, 0.0f, 1.0f};
    float inkWidth = 3.0f;
};

std::shared_ptr<T3dEffect> CreateT3dEffect();
std::shared_ptr<TToonShadingEffect> CreateToonShadingEffect();
std::shared_ptr<TInkingEffect> CreateInkingEffect();

}  // namespace VO50
