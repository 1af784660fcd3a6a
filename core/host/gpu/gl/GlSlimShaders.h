#pragma once

namespace VO50::gpu {

// The program for plain 2D states: coloured or pre-transformed vertices, no
// lighting, Gouraud colour, stage 0 modulating texture by vertex colour. One
// combined matrix (the engine's transforms and the GL conversion folded on
// the CPU), or pre-transformed vertices by a vertex shader of their own. The
// fragment shader is built twice: with and without the alpha test
// (kGlSlimAlphaTestDefine put after the version line).
extern const char* const kGlSlimVertexShader;
extern const char* const kGlSlimScreenVertexShader;
extern const char* const kGlSlimFragmentShader;
extern const char* const kGlSlimAlphaTestDefine;

}  // namespace VO50::gpu
