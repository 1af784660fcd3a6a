#pragma once

namespace VO50::gpu {

// The toon program (see ToonConstants): kept apart from the fixed-function
// stand-in. It normalises the interpolated normal itself instead of sampling
// a normalisation cube map.
extern const char* const kGlToonVertexShader;
extern const char* const kGlToonFragmentShader;

}  // namespace VO50::gpu
