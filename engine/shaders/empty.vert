#version 450
// Positions only: the instance transform places them (row-major data read as column-major, so the
// row vector times the matrix is the engine's M * v).
layout(location = 0) in mat4 transform;
layout(location = 4) in vec3 position;

void main() {
  gl_Position = vec4(position, 1.0) * transform;
}
