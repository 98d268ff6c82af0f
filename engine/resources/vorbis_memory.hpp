// The memory of the Vorbis decoder (stb_vorbis.cpp): while a VorbisMemory lives on this thread, every
// allocation of the decoder is zeroed, counted against the budget and recorded. A block is counted at
// what it costs, not at what was asked: its size rounded up to the allocator's 16-byte granule, plus
// BLOCK_OVERHEAD for the allocator's header and the block's record here. So a set-up header that asks
// for millions of tiny blocks runs out of budget as soon as their real cost does. A request beyond the
// budget (or of a negative size) fails as an allocation of the decoder fails, with its out-of-memory
// error; freeing a pointer it never got is ignored; what it leaves behind on an error path is freed
// when the VorbisMemory ends. So no malformed file can make the decoder free foreign memory, leak, or
// allocate (and then walk) more than the budget, which the reader ties to the file's size.
#pragma once

#include <cstddef>
#include <unordered_map>

namespace vondrel {

class VorbisMemory {
 public:
  // What a block costs beyond its rounded size: the allocator's header and minimum block (glibc: 8
  // bytes and 32), the record's node in blocks_ (a 32-byte block) and its bucket slots, counted twice
  // for the moment a rehash holds the old and the new table together (24 bytes).
  static constexpr size_t BLOCK_OVERHEAD = 80;

  explicit VorbisMemory(size_t budget);
  ~VorbisMemory();
  VorbisMemory(const VorbisMemory&) = delete;
  VorbisMemory& operator=(const VorbisMemory&) = delete;

  void* allocate(long long size);
  void release(void* block);

 private:
  size_t budget_;
  size_t used_ = 0;                           // the cost of the live blocks
  std::unordered_map<void*, size_t> blocks_;  // live allocations and their costs
  VorbisMemory* outer_;                       // the one this replaced on this thread, if any
};

}  // namespace vondrel
