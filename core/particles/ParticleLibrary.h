#pragma once

#include <cstddef>

namespace VO50 {

// The particle script library (particles.lua beside this file, compiled in
// by zv_embed_text): run once in every new particle script state.
extern const char kParticleLibraryText[];
extern const size_t kParticleLibraryTextLength;

}  // namespace VO50
