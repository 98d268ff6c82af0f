// The vertex stage of panels and texts: the position's y stretched by the window's aspect ratio, then
// the instance transform; texture coordinate and material index passed on. The includer defines
// COLOR_SLOTS, the length of the colour array that opens the uniform block.
layout(location = 0) in mat4 transform;
layout(location = 4) in vec3 position;
layout(location = 5) in vec2 uv;
layout(location = 6) in uint materialIndex;  // an R16_UINT input, read as 32-bit

layout(set = 0, binding = 0) uniform Uniforms {
  vec4 color[COLOR_SLOTS];
  float aspect_ratio;
} uniforms;

// Centroid: with several samples per pixel, a partly covered edge pixel must not sample outside the
// quad, which in an atlas is the neighbouring glyph.
layout(location = 0) centroid out vec2 uvFrag;
layout(location = 1) flat out uint materialIndexOut;

void main() {
  gl_Position = vec4(position.x, position.y * uniforms.aspect_ratio, position.z, 1.0) * transform;
  uvFrag = uv;
  materialIndexOut = materialIndex;
}
