#pragma once

#include <cstdint>

#include "tools/contentkit/Canvas.h"
#include "tools/contentkit/Fields.h"

namespace contentkit {

// Paints one layer of a picture onto the canvas: the table's "layer" names
// the kind (sky, fill, glow, stars, clouds, mist, hills, water, trees,
// rocks, crystals, orb, rays, shape, vignette, grain); README.md lists their
// fields. seed is the picture's; a layer may give its own "seed".
void PaintLayer(Canvas& canvas, const Fields& layer, uint32_t seed);

}  // namespace contentkit
