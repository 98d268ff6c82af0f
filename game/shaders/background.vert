#version 450
// The level's wallpaper: a grid whose vertices blend two colours by height and a fixed per-vertex
// noise, and circle their rest points as "t" grows.

layout(set = 0, binding = 0) uniform Uniforms {
  mat4 perspective;
  mat4 view;
  vec4 background1;
  vec4 background2;
  float t;
};

layout(location = 0) in vec3 position;

layout(location = 0) out vec4 outcolor;

void main() {
  float x = position.x;
  float y = position.y;
  float i = float(gl_VertexIndex);
  float a = (y + 1.0) / 2.0 * 0.8;
  float b = fract(sin(i) * 43758.5453) * 0.6;
  vec4 c = background1 * a / (a + b) + background2 * b / (a + b);
  c = vec4(pow(c.rgb, vec3(2.2)), 1.0);
  float g = pow((y + 1.0) / 2.0 * 1.2, 13.0) * 0.0005;
  outcolor = vec4(c.rgb + vec3(g), c.a);
  float u = t - i;
  gl_Position = vec4(x + 0.1 * sin(u), y + 0.1 * cos(u), 0.0, 1.0) * view * perspective;
}
