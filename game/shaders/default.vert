#version 450
// Every flat game object and the enemy model. Matrices arrive row-major and are read column-major,
// so the position is multiplied as a row vector.

layout(set = 0, binding = 0) uniform Uniforms {
  mat4 perspective;
  mat4 view;
};

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord_0;
layout(location = 2) in uint materialIndex;  // 16-bit on the vertex side
layout(location = 3) in vec4 color;
layout(location = 4) in mat4 transform;      // locations 4 to 7
layout(location = 8) in float transparency;
layout(location = 9) in float glow;

layout(location = 0) out vec4 outcolor;
layout(location = 1) out float outglow;
layout(location = 2) flat out uint frag_texindex;
layout(location = 3) out vec2 frag_texcoord;

void main() {
  gl_Position = vec4(position, 1.0) * transform * view * perspective;
  outcolor = vec4(color.rgb, color.a * (1.0 - transparency));
  outglow = pow(glow, 2.2);
  frag_texcoord = texcoord_0;
  frag_texindex = materialIndex;
}
