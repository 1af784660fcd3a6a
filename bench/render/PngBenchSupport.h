#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VO50::bench {

// Side of the benchmark picture, in pixels.
constexpr uint32_t kPngBenchSide = 1024;

// A kPngBenchSide square RGBA PNG in the temp folder, made once per run and
// removed at exit: gradients with some noise, so it neither compresses to
// nothing nor is pure noise.
const std::string& PngBenchFile();

// libpng alone, straight from stdio, with the engine's transformations into
// a buffer of the engine's layout: the baseline of the load benchmarks.
bool LibpngAloneLoad(const char* path, std::vector<uint32_t>& out);

}  // namespace VO50::bench
