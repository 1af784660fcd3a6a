#pragma once

#include <cstdint>

namespace VO50 {

constexpr uint32_t kNormalizationCubeEdge = 128;

// The image of each cube face, in face order +x, -x, +y, -y, +z, -z.
extern const char* const kNormalizationFaceNames[6];

// The texel at (s, t) of a face (t = 0 the top row): the unit vector from the
// cube's centre through the texel's centre, in Direct3D's face orientation,
// each component c stored as the integer nearest to 126.5 x (c + 1) in red
// (x), green (y) and blue (z); alpha opaque. Engine pixel (0xAARRGGBB).
uint32_t NormalizationTexel(int face, uint32_t s, uint32_t t);

// Registers the six face images as in-memory PNG files under the names
// above (made once; later calls only register them again).
void RegisterNormalizationImages();

}  // namespace VO50
