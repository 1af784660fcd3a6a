#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TAsset.h"
#include "core/foundation/str.h"
#include "core/render/TTexture.h"
#include "core/render/TVertexSet.h"

namespace VxProtoBuf {
class Effect;
}  // namespace VxProtoBuf

namespace VO50 {

class TRendererImpl;
struct TRendererData;

// The block of render states with which the renderer draws a vertex set.
// Effects chain through `next`: the renderer draws the same vertices once per
// effect of the chain that starts at its current effect, flushing the draw
// cache between passes. The setters mark an effect dirty only when a value
// really changes, so unchanged draws stay in one batch.
//
// Blend modes: 0 alpha blending, 1 none, 2 additive, 3 destination times
// inverse source colour, 4 destination times source colour, 5 copy (alpha per
// alphaWrite), 6 additive with separate alpha; -1 unset. Cull: 1 none,
// 2 clockwise, 3 counter-clockwise, anything else none.
//
// Always held by shared pointers. Main thread only.
class TEffect : public std::enable_shared_from_this<TEffect> {
public:
    TEffect() = default;
    TEffect(const TEffect&) = default;
    TEffect& operator=(const TEffect&) = delete;

    static TTypeId TypeId();
    virtual const char* GetClassName() const { return "TEffect"; }
    virtual bool IsClass(TTypeId id) const { return id == TypeId(); }
    virtual bool IsKindOf(TTypeId id) const { return IsClass(id); }
    virtual ~TEffect() = default;
    // A copy of every field, dirty included; shares `next` (and the texture).
    virtual std::shared_ptr<TEffect> Clone() const;
    // Records the states in the back end's pending block; true lets the
    // renderer draw the vertices, false makes it call Draw instead.
    virtual bool Apply(TRendererImpl& impl, TRendererData& data);
    // Draws the vertices itself (indices null and count 0 when unindexed).
    virtual void Draw(TRendererData& data, int type, const TVertexSet& set, const uint16_t* indices,
                      int count) {}
    // True when this effect or one behind it changed; clears the first dirty
    // flag of the chain only.
    virtual bool IsDirty();
    // Cull counter-clockwise, depth test and write on; not marked dirty.
    virtual void Set3dDefaults();
    virtual const std::shared_ptr<TTexture>& GetTexture() const {
        static const std::shared_ptr<TTexture> kNone;
        return kNone;
    }
    // Writes this effect's part, its bases' parts and the rest of the chain
    // (field 7) into the message.
    virtual void ToMessage(VxProtoBuf::Effect* message) const;
    // Reads this effect's part and its bases' from the message; an absent
    // sub-message reads as all defaults, which overwrite the class defaults.
    // Textures are looked up by name (basic effects beside the model file
    // first); a next link (field 7) becomes the next effect.
    virtual void FromMessage(const str& modelFileName, const VxProtoBuf::Effect& message);

    // Setters: change-only, as above. SetBlendMode also turns the alpha test
    // off for modes 1 and 5 (reference 0) and on (reference 1) for the others.
    void SetBlendMode(int mode) {
        Change(blendMode, mode);
        Change(alphaRef, static_cast<uint8_t>(mode == 1 || mode == 5 ? 0 : 1));
    }
    void SetCullMode(int mode) { Change(cullMode, mode); }
    void SetZTest(bool on) { Change(zTest, on); }
    void SetZWrite(bool on) { Change(zWrite, on); }
    void SetColorWrite(bool on) { Change(colorWrite, on); }
    void SetAlphaWrite(bool on) { Change(alphaWrite, on); }
    // Empty ends the chain.
    void SetNext(const std::shared_ptr<TEffect>& effect) {
        if (next == effect) return;
        next = effect;
        dirty = true;
    }

    const std::shared_ptr<TEffect>& GetNext() const { return next; }
    int GetBlendMode() const { return blendMode; }
    int GetCullMode() const { return cullMode; }
    bool GetColorWrite() const { return colorWrite; }
    bool GetAlphaWrite() const { return alphaWrite; }
    bool GetZTest() const { return zTest; }
    bool GetZWrite() const { return zWrite; }
    uint8_t GetAlphaRef() const { return alphaRef; }
    // The flag itself, without clearing it (IsDirty clears).
    bool PeekDirty() const { return dirty; }

protected:
    template <typename T, typename V>
    void Change(T& field, V value) {
        if (field == static_cast<T>(value)) return;
        field = static_cast<T>(value);
        dirty = true;
    }

    std::shared_ptr<TEffect> next;
    int32_t blendMode = 0;
    int32_t cullMode = 1;
    bool colorWrite = true;
    bool alphaWrite = true;
    bool zTest = false;
    bool zWrite = false;
    uint8_t alphaRef = 1;
    // Starts clean: making an effect current flushes the draw cache anyway.
    bool dirty = false;
};

// An effect with one texture on stage 0, its filter (0 point, 1 linear, other
// values leave the device's filter) and its addressing (0 clamp, 1 wrap,
// 2 mirror, other values clamp).
class TBasicEffect : public TEffect {
public:
    TBasicEffect() = default;
    TBasicEffect(const TBasicEffect&) = default;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TBasicEffect"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TEffect::IsClass(id); }
    std::shared_ptr<TEffect> Clone() const override;
    bool Apply(TRendererImpl& impl, TRendererData& data) override;
    void Set3dDefaults() override;
    const std::shared_ptr<TTexture>& GetTexture() const override { return texture; }
    void ToMessage(VxProtoBuf::Effect* message) const override;
    void FromMessage(const str& modelFileName, const VxProtoBuf::Effect& message) override;

    void SetFilter(int value) { Change(filter, value); }
    void SetWrapU(int value) { Change(wrapU, value); }
    void SetWrapV(int value) { Change(wrapV, value); }
    // Not marked dirty: the renderer binds the texture before every draw.
    void SetTexture(const std::shared_ptr<TTexture>& value) {
        if (texture != value) texture = value;
    }
    bool HasTexture(const TTexture* value) const { return texture.get() == value; }

    int GetFilter() const { return filter; }
    int GetWrapU() const { return wrapU; }
    int GetWrapV() const { return wrapV; }

protected:
    std::shared_ptr<TTexture> texture;
    int32_t filter = 1;
    int32_t wrapU = 0;
    int32_t wrapV = 0;
};

// The renderer's default 2D effect, and effects that a model marks as 2D.
class T2dEffect : public TBasicEffect {
public:
    T2dEffect() = default;
    T2dEffect(const T2dEffect&) = default;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "T2dEffect"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TBasicEffect::IsClass(id); }
    std::shared_ptr<TEffect> Clone() const override;
    // Also marks the message as a 2D effect (field 3), so that it reads back
    // as one.
    void ToMessage(VxProtoBuf::Effect* message) const override;
};

std::shared_ptr<T2dEffect> CreateT2dEffect();

// The effect chain of one message: the most derived part present decides
// the class (inking, toon shading, 3D, 2D, plain); a basic part alone is
// logged and gives nothing, as does an empty message.
std::shared_ptr<TEffect> CreateEffectFromMessage(const str& modelFileName, const VxProtoBuf::Effect& message);

}  // namespace VO50
