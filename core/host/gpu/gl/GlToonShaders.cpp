/*
 * GLSL sources for toon shading. The vertex shader passes on a world-space normal; the fragment
 * shader turns its angle to two lights into a lookup in a ramp texture, then multiplies light
 * colour, material, surface texture and ramp.
 */
#include "core/host/gpu/gl/GlToonShaders.h"

namespace VO50::gpu {

// The bias is scaled by p.w to survive the perspective divide: 0.5 in an 800 wide viewport shifts
// x by 0.00125, half a pixel. A zero normal stays zero, since normalising it is undefined.
const char* const kGlToonVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec2 aUV;

uniform mat4 uWvp;        // engine matrix uploaded as it is: M * v == v * M
uniform mat4 uInvWorld;   // the same: n * mat3(M) dots n with its rows
uniform vec4 uViewport;   // x, y, width, height in target pixels
uniform float uBias;

out vec3 vNormal;
out vec2 vUV;

void main() {
    vec4 p = uWvp * vec4(aPos.xyz, 1.0);
    // As the fixed-function stand-in: rows stored top first, depth 0..1.
    gl_Position = vec4(p.x + p.w * 2.0 * uBias / uViewport.z, -p.y + p.w * 2.0 * uBias / uViewport.w,
                       2.0 * p.z - p.w, p.w);
    vec3 n = aNormal * mat3(uInvWorld);
    vNormal = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0);
    vUV = aUV;
}
)";

// A zero second light gives d1 = 0, so the lookup stays on the ramp's v = 0 edge.
const char* const kGlToonFragmentShader = R"(#version 330 core
in vec3 vNormal;
in vec2 vUV;

uniform sampler2D uRamp;     // stage 2
uniform sampler2D uSurface;  // stage 3
uniform vec4 uLight0;        // (-direction, 1)
uniform vec4 uLight1;        // zero without a second light
uniform vec4 uLightColor;    // the first light's diffuse colour
uniform vec4 uMatDiffuse;

out vec4 oColor;

void main() {
    vec3 n = dot(vNormal, vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0);
    float d0 = clamp(dot(uLight0.xyz, n), 0.0, 1.0);
    float d1 = clamp(dot(uLight1.xyz, n), 0.0, 1.0);
    vec4 ramp = texture(uRamp, vec2(d0, d1));
    vec4 surface = texture(uSurface, vUV);
    oColor = vec4(uLightColor.rgb * (uMatDiffuse.rgb * surface.rgb) * ramp.rgb, 1.0);
}
)";

}  // namespace VO50::gpu
