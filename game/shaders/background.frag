#version 450
// Film grain over the wallpaper; the pattern changes with "t".

layout(set = 0, binding = 0) uniform Uniforms {
  mat4 perspective;
  mat4 view;
  vec4 background1;
  vec4 background2;
  float t;
};

layout(location = 0) in vec4 outcolor;

layout(location = 0) out vec4 color;

void main() {
  vec2 s = gl_FragCoord.xy / 1024.0;
  float n = fract(sin(dot(s, vec2(12.9898, 78.233)) * t) * 43758.5453);
  n = (2.0 * n - 1.0) * 0.002;
  color = vec4(outcolor.rgb + vec3(n), outcolor.a);
}
