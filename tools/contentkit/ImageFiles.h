#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace contentkit {

// Writers of 8-bit RGBA pictures, the same bytes for the same pixels: no
// time stamps, fixed compression settings. Both throw RecipeError when the
// file cannot be written.

// PNG, RGBA (or RGB when every pixel is opaque), zlib level 9.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
// Baseline JPEG (the alpha is dropped), the exact integer DCT, quality 1..100.
void WriteJpeg(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, int quality);

}  // namespace contentkit
