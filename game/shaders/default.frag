#version 450

layout(set = 0, binding = 1) uniform sampler2D baseTexture[2];

layout(location = 0) in vec4 outcolor;
layout(location = 1) in float outglow;
layout(location = 2) flat in uint frag_texindex;
layout(location = 3) in vec2 frag_texcoord;

layout(location = 0) out vec4 color;

void main() {
  color = outcolor * texture(baseTexture[frag_texindex], frag_texcoord) + vec4(outglow);
}
