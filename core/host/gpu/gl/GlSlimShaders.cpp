/*
 * GLSL sources for plain textured 2D drawing, held as constant strings. Both vertex shaders feed
 * the same colour and UV outputs to one fragment shader, so either links with it. The screen-space
 * one turns pixels into clip space: with a viewport at 0 and 800 wide and no bias, x = 400 gives
 * 400 * 2 / 800 - 1 = 0, the centre. It multiplies by w again so that the GPU's divide restores
 * that position while colour and UV interpolate with perspective.
 */
#include "core/host/gpu/gl/GlSlimShaders.h"

namespace VO50::gpu {

const char* const kGlSlimVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;

uniform mat4 uMvp;  // world * view * projection * GL conversion, row-major as uploaded

out vec4 vColor;
out vec2 vUV;

void main() {
    gl_Position = uMvp * vec4(aPos.xyz, 1.0);
    vColor = aColor;
    vUV = aUV;
}
)";

// Pre-transformed positions (x, y in target pixels, z, rhw): a program of
// their own, so that a software rasteriser's vertex stage runs no branch.
const char* const kGlSlimScreenVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;

uniform vec4 uViewport;  // x, y, width, height in target pixels
uniform float uBias;

out vec4 vColor;
out vec2 vUV;

void main() {
    float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;
    vec2 ndc = vec2((aPos.x + uBias - uViewport.x) * 2.0 / uViewport.z - 1.0,
                    (aPos.y + uBias - uViewport.y) * 2.0 / uViewport.w - 1.0);
    gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);
    vColor = aColor;
    vUV = aUV;
}
)";

// Goes between the version line and the fragment source, as GLSL wants #version ahead of
// everything else.
const char* const kGlSlimAlphaTestDefine = "#define ALPHA_TEST 1\n";

// Carries no #version line, so the caller must put one in front. Alpha is rounded to 0..255 before
// the compare: 0.5 becomes floor(128.0) = 128. A function number outside 1..7 lets the fragment
// pass.
const char* const kGlSlimFragmentShader = R"(
in vec4 vColor;
in vec2 vUV;

uniform sampler2D uTex0;
#ifdef ALPHA_TEST
uniform int uAlphaFunc;
uniform int uAlphaRef;

bool Pass(int func, int a, int ref) {
    if (func == 1) return false;
    if (func == 2) return a < ref;
    if (func == 3) return a == ref;
    if (func == 4) return a <= ref;
    if (func == 5) return a > ref;
    if (func == 6) return a != ref;
    if (func == 7) return a >= ref;
    return true;
}
#endif

out vec4 oColor;

void main() {
    vec4 c = texture(uTex0, vUV) * vColor;
#ifdef ALPHA_TEST
    if (!Pass(uAlphaFunc, int(floor(c.a * 255.0 + 0.5)), uAlphaRef)) discard;
#endif
    oColor = c;
}
)";

}  // namespace VO50::gpu
