// The one translation unit that holds the stb_vorbis decoder; everyone else includes the header with
// STB_VORBIS_HEADER_ONLY. Kept apart so that the decoder's macros and static helpers stay out of the
// readers' code.
//
// Made safe against forged files here, without touching the decoder's code:
// - its malloc and free go to the VorbisMemory of the current read (vorbis_memory.hpp);
// - its fast float-to-int trick overflows int for huge samples: this file is built with -fwrapv, so
//   that wraps, and the decoder then clamps the sample as it does for any loud one;
// - its codebook set-up turns an unbounded floor() straight into an int: floor is clamped into int's
//   range below (every value already in range is unchanged).
// Beside it, the few reads and one change of the decoder's own data that the reader needs
// (vorbis_decoder.hpp).
#include "resources/vorbis_decoder.hpp"
#include "resources/vorbis_memory.hpp"

// The decoder's own includes, done before the macros below change names.
#ifdef _WIN32
#include <malloc.h>
#else
#include <alloca.h>
#endif
#include <assert.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <cstdlib>

namespace vondrel {

namespace {

thread_local VorbisMemory* current = nullptr;

}  // namespace

VorbisMemory::VorbisMemory(size_t budget) : budget_(budget), outer_(current) { current = this; }

VorbisMemory::~VorbisMemory() {
  for (auto& [block, size] : blocks_) std::free(block);
  current = outer_;
}

void* VorbisMemory::allocate(long long size) {
  if (size <= 0 || static_cast<unsigned long long>(size) > budget_ - used_) return nullptr;
  const size_t cost = (static_cast<size_t>(size) + 15) / 16 * 16 + BLOCK_OVERHEAD;
  if (cost > budget_ - used_) return nullptr;
  void* block = std::calloc(1, static_cast<size_t>(size));  // zeroed: its error paths free unset pointers
  if (block == nullptr) return nullptr;
  blocks_.emplace(block, cost);
  used_ += cost;
  return block;
}

void VorbisMemory::release(void* block) {
  auto it = blocks_.find(block);
  if (it == blocks_.end()) return;  // null, or never handed out: nothing to free
  used_ -= it->second;
  blocks_.erase(it);
  std::free(block);
}

}  // namespace vondrel

namespace {

// Outside a read (no VorbisMemory) the decoder gets nothing.
void* decoderMalloc(long long size) { return vondrel::current ? vondrel::current->allocate(size) : nullptr; }
void decoderFree(void* block) {
  if (vondrel::current) vondrel::current->release(block);
}

double floorInIntRange(double x) {
  const double f = std::floor(x);
  if (!(f <= INT_MAX)) return INT_MAX;  // NaN too: the caller then finds no fitting value
  return f < INT_MIN ? INT_MIN : f;
}

}  // namespace

#define malloc(size) decoderMalloc(static_cast<long long>(size))
#define free(block) decoderFree(block)
#define floor floorInIntRange
#include <stb/stb_vorbis.h>
#undef floor
#undef free
#undef malloc

namespace vondrel {

int VorbisLookup1Values(int entries, int dimensions) { return lookup1_values(entries, dimensions); }

void SkipChannellessSubmaps(stb_vorbis* decoder) {
  for (int m = 0; m < decoder->mapping_count; ++m) {
    Mapping& mapping = decoder->mapping[m];
    int renumbered[16];
    int kept = 0;
    for (int s = 0; s < mapping.submaps; ++s) {
      bool carries = false;
      for (int c = 0; c < decoder->channels; ++c) carries = carries || mapping.chan[c].mux == s;
      if (!carries) continue;
      mapping.submap_floor[kept] = mapping.submap_floor[s];
      mapping.submap_residue[kept] = mapping.submap_residue[s];
      renumbered[s] = kept++;
    }
    for (int c = 0; c < decoder->channels; ++c) mapping.chan[c].mux = static_cast<uint8>(renumbered[mapping.chan[c].mux]);
    mapping.submaps = static_cast<uint8>(kept);
  }
}

int LoopedSubmaps(const stb_vorbis* decoder) {
  int submaps = 0;
  for (int m = 0; m < decoder->mapping_count; ++m) submaps += decoder->mapping[m].submaps;
  return submaps;
}

}  // namespace vondrel
