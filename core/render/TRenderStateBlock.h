#pragma once

#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/render/LightDesc.h"
#include "core/render/TTexture.h"

namespace VO50 {

// The drawing states an effect asks for. The back end keeps two: the pending
// block that effects write and the applied block that mirrors the device.
// A reset applied block makes the next apply send every member the pending
// block holds: the unset values below differ from the values effects set,
// except cull mode -1 (which culls nothing when sent, while the device starts
// culling counter-clockwise) and no texture; the unsent flag covers those.
struct TRenderStateBlock {
    enum ShadeMode : int {
        kShadeUnset = -1,
        kShadeWireframe = 0,  // stays on until a one-draw wireframe turns it off
        kShadeFlat = 1,
        kShadeGouraud = 2,
        kShadeToon = 3,
        kShadeWireframeOnce = 4,
    };
    static constexpr int kSamplers = 8;
    static constexpr float kUnsetAmbientAlpha = -1.0f;
    static constexpr float kUnsetMaterialAlpha = -100.0f;

    int shadeMode = kShadeUnset;
    int blendMode = -1;            // 0..6
    int filter = -1;               // 0 point, 1 linear
    int addressing[kSamplers][2];  // u, v: 1 wrap, 2 mirror, other clamp
    int cullMode = -1;             // 2 clockwise, 3 counter-clockwise, other none
    std::shared_ptr<TTexture> texture;
    std::shared_ptr<TTexture> deviceTexture;  // the atlas page of an atlas rectangle
    int depthWrite = 2;                       // flags: 0/1, 2 unset
    int depthTest = 2;
    int colorWrite = 2;
    int alphaWrite = 2;
    int alphaRef = -1;  // low byte used; 0 turns the alpha test off
    std::shared_ptr<TTexture> rampTexture;
    std::vector<LightDesc> lights;
    TColor ambient;
    MaterialDesc material;
    // Set by Reset: nothing of this block has reached the device yet (used in
    // the applied block).
    bool unsent = true;

    TRenderStateBlock() { Reset(); }

    // Every member back to unset.
    void Reset();
};

}  // namespace VO50
