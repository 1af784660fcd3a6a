#pragma once

#include <cstdint>

#include "core/foundation/TColor.h"
#include "core/foundation/TVec.h"

namespace VO50 {

// One light as the 3D effects hand it to the back end.
struct LightDesc {
    enum Type : int { kDirectional = 0, kPoint = 1, kSpot = 2 };

    int type = kDirectional;
    TColor diffuse{1.0f, 1.0f, 1.0f, 0.0f};
    TColor specular;
    TColor ambient;
    TVec3 position{0.0f, 0.0f, 0.0f};
    TVec3 direction{0.0f, 0.0f, 1.0f};
    float range = 3.4028235e38f;  // the largest finite float
    float attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
    float theta = 0.0f, phi = 0.0f;  // inner and outer cone angles, radians
    int enabled = 1;                 // only the lowest byte is read

    LightDesc() = default;
    LightDesc(const LightDesc&) = default;
    LightDesc& operator=(const LightDesc&) = default;

    bool IsEnabled() const { return (enabled & 0xFF) != 0; }

    // Member-wise; float members compare exactly.
    bool operator==(const LightDesc& o) const;
    bool operator!=(const LightDesc& o) const { return !(*this == o); }
};

// One material: four colours and the specular power.
struct MaterialDesc {
    TColor diffuse, ambient, specular, emissive;
    float power = 0.0f;

    // Exact comparison of all 17 floats.
    bool operator==(const MaterialDesc& o) const;
    bool operator!=(const MaterialDesc& o) const { return !(*this == o); }
};

}  // namespace VO50
