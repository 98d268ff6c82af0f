// What stb_vorbis.cpp adds beside the library, on the decoder's own data (its memory is in
// vorbis_memory.hpp).
#pragma once

#include <cstdint>

struct stb_vorbis;

namespace vondrel {

// The library's count of a lookup-1 codebook's values (the largest r with r^dimensions <= entries, as
// its floating-point test finds it; negative when that test fails), so that a walk of the set-up
// reads the codebook as the decoder does.
int VorbisLookup1Values(int entries, int dimensions);

// Drops from every mapping of an open decoder the submaps that carry no channel, keeping the others in
// order. The decoder loops over such a submap's residue partitions without reading a bit or writing a
// sample, so the decoded samples stay the same.
void SkipChannellessSubmaps(stb_vorbis* decoder);

// The submaps of every mapping of an open decoder, all told, as its decode loop reads them: what a
// packet's residues go over, whatever the skip above did or says.
int LoopedSubmaps(const stb_vorbis* decoder);

}  // namespace vondrel
