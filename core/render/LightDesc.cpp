/*
 * Equality tests for light and material descriptions, comparing field by field and stopping at the
 * first difference.
 */
#include "core/render/LightDesc.h"

namespace VO50 {

bool LightDesc::operator==(const LightDesc& o) const {
    // enabled is compared as a whole int, so 1 and 257 differ here although IsEnabled reads only
    // the low byte.
    return type == o.type && diffuse == o.diffuse && specular == o.specular && ambient == o.ambient &&
           position == o.position && direction == o.direction && range == o.range &&
           attenuation0 == o.attenuation0 && attenuation1 == o.attenuation1 &&
           attenuation2 == o.attenuation2 && theta == o.theta && phi == o.phi && enabled == o.enabled;
}

bool MaterialDesc::operator==(const MaterialDesc& o) const {
    return diffuse == o.diffuse && ambient == o.ambient && specular == o.specular && emissive == o.emissive &&
           power == o.power;
}

}  // namespace VO50
