// The owning constructors and the reads of variable length; the fixed-width reads are inline.
#include "core/stream.hpp"

#include <algorithm>

namespace vondrel {

// Moving the bytes into shared storage first keeps data() valid for every copy of the stream that
// holds owner_.
Stream Stream::Own(std::string bytes) {
  auto owner = std::make_shared<const std::string>(std::move(bytes));
  return Stream(reinterpret_cast<const uint8_t*>(owner->data()), owner->size(), owner);
}

Stream Stream::Own(std::vector<uint8_t> bytes) {
  auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return Stream(owner->data(), owner->size(), owner);
}

size_t Stream::readSome(void* out, size_t count) noexcept {
  // Past the end remaining() is 0, so nothing is copied, 0 is returned and the position is kept.
  size_t n = std::min(count, remaining());
  if (n > 0) std::memcpy(out, data_ + pos_, n);
  pos_ += n;
  return n;
}

std::span<const uint8_t> Stream::readRest() noexcept {
  size_t n = remaining();
  // With nothing left the view starts at data_, so a position past the end forms no pointer beyond
  // the bytes.
  std::span<const uint8_t> rest(data_ + (n > 0 ? pos_ : 0), n);
  // max keeps a position that is already past the end where it is.
  pos_ = std::max(pos_, size_);
  return rest;
}

std::string Stream::readRestAsString() {
  std::span<const uint8_t> rest = readRest();
  return std::string(reinterpret_cast<const char*>(rest.data()), rest.size());
}

}  // namespace vondrel
