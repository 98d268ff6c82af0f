#version 450
#extension GL_GOOGLE_include_directive : require
// A panel: its material's colour times its texture, all four channels.
#define TEXTURE_SLOTS 10
#define SLOT_SAMPLER panelTexture

layout(set = 0, binding = 0) uniform Uniforms {
  vec4 color[10];
  float aspect_ratio;
} uniforms;
layout(set = 0, binding = 1) uniform sampler2D panelTexture[TEXTURE_SLOTS];

layout(location = 0) centroid in vec2 uvFrag;
layout(location = 1) flat in uint materialIndexOut;
layout(location = 0) out vec4 color;

#include "texture_slots.glsl"

void main() {
  color = uniforms.color[materialIndexOut] * slotTexel(materialIndexOut, uvFrag);
}
