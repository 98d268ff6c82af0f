#version 450
// Test shader: vertex colour times the scene's tint times the material's shade, placed by the
// instance transform (row-major data: the row vector times the matrix is the engine's M * v).
layout(location = 0) in mat4 transform;
layout(location = 4) in vec3 position;
layout(location = 5) in vec4 color;
layout(location = 6) in uint materialIndex;

layout(set = 0, binding = 0) uniform Uniforms {
  vec4 tint;
  vec4 shade[4];
} uniforms;

layout(location = 0) out vec4 fragColor;

void main() {
  gl_Position = vec4(position, 1.0) * transform;
  fragColor = color * uniforms.tint * uniforms.shade[materialIndex];
}
