#version 450
// Instanced, textured quads: per-vertex position and texture coordinate, per-instance material index
// (an R16_UINT input read as 32-bit uint) and a row-major transform, a uniform block and a sampler array.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in uint materialIndex;
layout(location = 3) in mat4 transform;

layout(set = 0, binding = 0) uniform Uniforms {
  vec4 tint;
  float scale;
};

layout(location = 0) out vec2 frag_texcoord;
layout(location = 1) flat out uint frag_texindex;
layout(location = 2) out vec4 outtint;

void main() {
  // Row-major data read as column-major: the row vector times the matrix is the engine's M * v.
  gl_Position = vec4(position.xy * scale, position.z, 1.0) * transform;
  frag_texcoord = texcoord;
  frag_texindex = materialIndex;
  outtint = tint;
}
