#pragma once

namespace VO50::gpu {

// The one program that stands in for the fixed-function pipeline: transforms
// with the engine's conventions, up to four lights, stage-0 texture operations,
// flat or Gouraud colour, specular add and alpha test.
extern const char* const kGlVertexShader;
extern const char* const kGlFragmentShader;

}  // namespace VO50::gpu
