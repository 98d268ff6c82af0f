// The texel of slot i of the sampler array SLOT_SAMPLER (TEXTURE_SLOTS long, 10 or 16) at uv. Constant
// indices only: indexing a sampler array by a variable needs a device feature that is not enabled.
#define SLOT(k) case k: return texture(SLOT_SAMPLER[k], uv);

vec4 slotTexel(uint i, vec2 uv) {
  switch (i) {
    SLOT(0) SLOT(1) SLOT(2) SLOT(3) SLOT(4) SLOT(5) SLOT(6) SLOT(7) SLOT(8) SLOT(9)
#if TEXTURE_SLOTS > 10
    SLOT(10) SLOT(11) SLOT(12) SLOT(13) SLOT(14) SLOT(15)
#endif
  }
  return vec4(0.0);
}
