#version 450
#extension GL_GOOGLE_include_directive : require
// A text: its material's colour, with the alpha scaled by the glyph coverage in the atlas's red channel.
#define TEXTURE_SLOTS 16
#define SLOT_SAMPLER fontAtlas

layout(set = 0, binding = 0) uniform Uniforms {
  vec4 color[64];
  float aspect_ratio;
} uniforms;
layout(set = 0, binding = 1) uniform sampler2D fontAtlas[TEXTURE_SLOTS];

layout(location = 0) centroid in vec2 uvFrag;
layout(location = 1) flat in uint materialIndexOut;
layout(location = 0) out vec4 color;

#include "texture_slots.glsl"

void main() {
  vec4 c = uniforms.color[materialIndexOut];
  color = vec4(c.rgb, c.a * slotTexel(materialIndexOut, uvFrag).r);
}
