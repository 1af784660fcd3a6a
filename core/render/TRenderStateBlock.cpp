/*
 * Puts a block of drawing states back to unset values; the constructor relies on it to fill the
 * addressing array, which has no initialiser.
 */
#include "core/render/TRenderStateBlock.h"

namespace VO50 {

void TRenderStateBlock::Reset() {
    shadeMode = kShadeUnset;
    blendMode = -1;
    filter = -1;
    for (auto& uv : addressing) uv[0] = uv[1] = -1;
    cullMode = -1;
    texture = TNullTexture::Get();
    deviceTexture = TNullTexture::Get();
    depthWrite = depthTest = colorWrite = alphaWrite = 2;
    alphaRef = -1;
    rampTexture = TNullTexture::Get();
    lights.clear();
    ambient = TColor(0.0f, 0.0f, 0.0f, kUnsetAmbientAlpha);
    material = MaterialDesc();
    // Only this alpha marks the material as unset.
    material.ambient.a = kUnsetMaterialAlpha;
    unsent = true;
}

}  // namespace VO50
