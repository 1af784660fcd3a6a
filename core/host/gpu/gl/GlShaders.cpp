/*
 * Holds the GLSL 3.30 source of a vertex and a fragment stage that reproduce a fixed-function
 * pipeline, with uniforms choosing the behaviour at run time instead of one program per state. The
 * vertex stage places each vertex and computes diffuse and specular colour, lit per vertex; the
 * fragment stage combines them with one texture, then runs the alpha test. Both colours cross over
 * twice, smooth and flat, because the interpolation qualifier is fixed at compile time while uFlat
 * can change between draws. The outputs of one stage and the inputs of the other must keep
 * matching names, types and qualifiers, or the program won't link.
 */
#include "core/host/gpu/gl/GlShaders.h"

namespace VO50::gpu {

// Both position paths put the target's top row at y = -1. With a bias of 0.5 and an 800 wide
// viewport at 0, screen x = 0 gives 0.5 * 2 / 800 - 1 = -0.99875, the centre of the first pixel.
// Multiplying by w cancels the later perspective divide yet keeps interpolation
// perspective-correct; an rhw of 0 or less falls back to w = 1. The other path scales its bias by
// p.w for the same reason. uLightCount must not exceed 4, the size of the light arrays. A zero
// normal gets ambient light but no diffuse, and a vertex colour replaces the material's diffuse,
// alpha included.
const char* const kGlVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;

uniform int uScreen;        // pre-transformed positions (x, y in target pixels, z, rhw)
uniform int uLighting;
uniform int uHasColor;
uniform int uSpecularEnable;
uniform mat4 uWorldView;    // row-major engine matrices uploaded as they are: M * v == v * M
uniform mat4 uProj;
uniform mat3 uNormalMat;
uniform vec4 uViewport;     // x, y, width, height in target pixels
uniform float uBias;        // engine pixel centres sit on integers, GL's on halves

uniform int uLightCount;
uniform int uLightType[4];  // 1 point, 2 spot, 3 directional
uniform vec4 uLightDiffuse[4];
uniform vec4 uLightSpecular[4];
uniform vec4 uLightAmbient[4];
uniform vec3 uLightPos[4];  // view space
uniform vec3 uLightDir[4];  // view space
uniform vec4 uLightAtt[4];  // range, a0, a1, a2
uniform vec3 uLightSpot[4]; // cos(theta / 2), cos(phi / 2), falloff
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatSpecular;
uniform vec4 uMatEmissive;
uniform float uMatPower;
uniform vec4 uGlobalAmbient;

out vec4 vColor;
flat out vec4 vColorFlat;
out vec3 vSpec;
flat out vec3 vSpecFlat;
out vec2 vUV;

void main() {
    vec4 color = uHasColor != 0 ? aColor : vec4(1.0);
    vec3 spec = vec3(0.0);
    if (uScreen != 0) {
        float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;
        vec2 ndc = vec2((aPos.x + uBias - uViewport.x) * 2.0 / uViewport.z - 1.0,
                        (aPos.y + uBias - uViewport.y) * 2.0 / uViewport.w - 1.0);
        gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);
    } else {
        vec4 pv = uWorldView * vec4(aPos.xyz, 1.0);
        vec4 p = uProj * pv;
        // Rows of the target are stored top first, so y is mirrored; depth 0..1 becomes -1..1.
        gl_Position = vec4(p.x + p.w * 2.0 * uBias / uViewport.z, -p.y + p.w * 2.0 * uBias / uViewport.w,
                           2.0 * p.z - p.w, p.w);
        if (uLighting != 0) {
            vec3 P = pv.xyz;
            vec3 n = uNormalMat * aNormal;
            vec3 N = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0);
            vec4 md = uHasColor != 0 ? aColor : uMatDiffuse;
            vec3 amb = vec3(0.0);
            vec3 dif = vec3(0.0);
            for (int i = 0; i < uLightCount; ++i) {
                vec3 L;
                float s = 1.0;
                if (uLightType[i] == 3) {
                    L = -normalize(uLightDir[i]);
                } else {
                    vec3 d = uLightPos[i] - P;
                    float dist = length(d);
                    if (dist > uLightAtt[i].x) continue;
                    L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
                    float den = uLightAtt[i].y + uLightAtt[i].z * dist + uLightAtt[i].w * dist * dist;
                    s = den > 0.0 ? 1.0 / den : 1.0;
                    if (uLightType[i] == 2) {
                        float rho = dot(-L, normalize(uLightDir[i]));
                        if (rho <= uLightSpot[i].y) s = 0.0;
                        else if (rho <= uLightSpot[i].x)
                            s *= pow((rho - uLightSpot[i].y) / max(uLightSpot[i].x - uLightSpot[i].y, 1e-6),
                                     uLightSpot[i].z);
                    }
                }
                float nl = max(dot(N, L), 0.0);
                amb += uLightAmbient[i].rgb * s;
                dif += uLightDiffuse[i].rgb * nl * s;
                if (uSpecularEnable != 0 && nl > 0.0 && uMatPower > 0.0) {
                    vec3 H = normalize(normalize(-P) + L);
                    spec += uLightSpecular[i].rgb * pow(max(dot(N, H), 0.0), uMatPower) * s;
                }
            }
            color.rgb = uMatEmissive.rgb + uMatAmbient.rgb * (uGlobalAmbient.rgb + amb) + md.rgb * dif;
            color.a = md.a;
            color = clamp(color, 0.0, 1.0);
            spec = clamp(spec * uMatSpecular.rgb, 0.0, 1.0);
        }
    }
    vColor = color;
    vColorFlat = color;
    vSpec = spec;
    vSpecFlat = spec;
    vUV = aUV;
}
)";

// Colour and alpha go through Op separately, so each can have its own operation and arguments; an
// operation outside 2 to 6 passes the diffuse colour through. Results that can exceed 1 are
// clamped: doubling 0.75 * 0.75 gives 1.125, stored as 1. Specular is added after the stage and to
// rgb alone, so it never sways the alpha test. That test rounds alpha to a whole number from 0 to
// 255 before comparing with uAlphaRef: 0.5 becomes 128, which passes function 7 against 128 but
// fails function 5. A discarded fragment writes neither colour nor depth.
const char* const kGlFragmentShader = R"(#version 330 core
in vec4 vColor;
flat in vec4 vColorFlat;
in vec3 vSpec;
flat in vec3 vSpecFlat;
in vec2 vUV;

uniform sampler2D uTex0;
uniform int uFlat;
uniform ivec3 uColorOp;     // op, arg1, arg2 of stage 0
uniform ivec3 uAlphaOp;
uniform vec4 uTFactor;
uniform int uSpecularAdd;
uniform int uAlphaFunc;     // 0 no test, else the compare function number
uniform int uAlphaRef;

out vec4 oColor;

vec4 Arg(int a, vec4 tex, vec4 diffuse) {
    if (a == 2) return tex;
    if (a == 3) return uTFactor;
    return diffuse;  // diffuse and current are the same at stage 0
}

vec4 Op(int op, vec4 a1, vec4 a2, vec4 diffuse) {
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return clamp(2.0 * a1 * a2, 0.0, 1.0);
    if (op == 6) return clamp(a1 + a2, 0.0, 1.0);
    return diffuse;
}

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

void main() {
    vec4 diffuse = uFlat != 0 ? vColorFlat : vColor;
    vec4 tex = texture(uTex0, vUV);
    vec4 c;
    c.rgb = Op(uColorOp.x, Arg(uColorOp.y, tex, diffuse), Arg(uColorOp.z, tex, diffuse), diffuse).rgb;
    c.a = Op(uAlphaOp.x, Arg(uAlphaOp.y, tex, diffuse), Arg(uAlphaOp.z, tex, diffuse), diffuse).a;
    if (uSpecularAdd != 0) c.rgb = clamp(c.rgb + (uFlat != 0 ? vSpecFlat : vSpec), 0.0, 1.0);
    if (uAlphaFunc != 0 && !Pass(uAlphaFunc, int(floor(c.a * 255.0 + 0.5)), uAlphaRef)) discard;
    oColor = c;
}
)";

}  // namespace VO50::gpu
