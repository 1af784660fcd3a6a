/*
 * Turns an effect's fields into back-end render states, with the textured kind setting filter and
 * addressing before it hands over to the base for blend, write masks, cull and depth. Dirty flags
 * raised by the setters are consumed here, one for each IsDirty call that returns true.
 */
#include "core/render/TEffect.h"

#include "core/render/TRendererImpl.h"

namespace VO50 {

// The function's own address is the id: distinct per class, but meaningful only within the running
// process, so never store it.
TTypeId TEffect::TypeId() {
    return reinterpret_cast<TTypeId>(&TEffect::TypeId);
}
TTypeId TBasicEffect::TypeId() {
    return reinterpret_cast<TTypeId>(&TBasicEffect::TypeId);
}
TTypeId T2dEffect::TypeId() {
    return reinterpret_cast<TTypeId>(&T2dEffect::TypeId);
}

std::shared_ptr<TEffect> TEffect::Clone() const {
    return std::make_shared<TEffect>(*this);
}
std::shared_ptr<TEffect> TBasicEffect::Clone() const {
    return std::make_shared<TBasicEffect>(*this);
}
// Without its own override, a derived class would be cloned as its base, losing its type and added
// fields.
std::shared_ptr<TEffect> T2dEffect::Clone() const {
    return std::make_shared<T2dEffect>(*this);
}

bool TEffect::Apply(TRendererImpl& impl, TRendererData&) {
    impl.SetBlend(blendMode);
    impl.SetColorWrite(colorWrite);
    impl.SetAlphaWrite(alphaWrite);
    impl.SetAlphaRef(alphaRef);
    impl.SetCull(cullMode);
    impl.SetDepthTest(zTest);
    impl.SetDepthWrite(zWrite);
    return true;
}

// With two dirty effects in the chain, successive calls return true, true, then false.
bool TEffect::IsDirty() {
    // Walks the chain without recursion: a long chain cannot exhaust the stack.
    for (TEffect* e = this; e; e = e->next.get()) {
        if (e->dirty) {
            e->dirty = false;
            return true;
        }
    }
    return false;
}

void TEffect::Set3dDefaults() {
    cullMode = 3;
    zTest = true;
    zWrite = true;
}

bool TBasicEffect::Apply(TRendererImpl& impl, TRendererData& data) {
    impl.SetFilter(filter);
    impl.SetAddressing(wrapU, wrapV, 0);
    return TEffect::Apply(impl, data);
}

void TBasicEffect::Set3dDefaults() {
    wrapU = 1;
    wrapV = 1;
    TEffect::Set3dDefaults();
}

std::shared_ptr<T2dEffect> CreateT2dEffect() {
    return std::make_shared<T2dEffect>();
}

}  // namespace VO50
