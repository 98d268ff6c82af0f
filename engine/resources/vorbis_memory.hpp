// The memory of the Vorbis decoder (stb_vorbis.cpp): while a VorbisMemory lives on this thread, every
// allocation of the decoder is zeroed, counted against the budget and recorded. A request beyond the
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
  explicit VorbisMemory(size_t budget);
  ~VorbisMemory();
  VorbisMemory(const VorbisMemory&) = delete;
  VorbisMemory& operator=(const VorbisMemory&) = delete;

  void* allocate(long long size);
  void release(void* block);

 private:
  size_t budget_;
  size_t used_ = 0;
  std::unordered_map<void*, size_t> blocks_;  // live allocations and their sizes
  VorbisMemory* outer_;                       // the one this replaced on this thread, if any
};

}  // namespace vondrel
