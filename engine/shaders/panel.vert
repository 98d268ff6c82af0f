#version 450
#extension GL_GOOGLE_include_directive : require
#define COLOR_SLOTS 10
#include "quad_vertex.glsl"
