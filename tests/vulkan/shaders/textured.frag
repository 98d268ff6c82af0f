#version 450
layout(set = 0, binding = 1) uniform sampler2D tex[2];

layout(location = 0) in vec2 frag_texcoord;
layout(location = 1) flat in uint frag_texindex;
layout(location = 2) in vec4 outtint;
layout(location = 0) out vec4 color;

void main() {
  // Constant indices only: the driver does not offer dynamic indexing of sampler arrays.
  vec4 texel = frag_texindex == 0u ? texture(tex[0], frag_texcoord) : texture(tex[1], frag_texcoord);
  color = outtint * texel;
}
