#version 450
// The fade rectangle: already in clip space, so it covers the viewport whatever the camera does.

layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;

layout(location = 0) out vec4 outcolor;

void main() {
  outcolor = color;
  gl_Position = vec4(position, 1.0);
}
