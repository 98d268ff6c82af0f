// `Stream`: a read stream over bytes in memory (a resource's content, a buffer view of a model) with
// reads of fixed-width integers and floats in either byte order and of raw byte runs.
//
// A stream either views bytes that outlive it (the resources built into the program) or shares
// ownership of bytes handed to it; copies share the bytes and keep their own position. The position
// may be set past the end (the stream is then at its end); every read past the end raises "IOError"
// "cannot read from stream" and leaves the position unchanged. Nothing here writes.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/errors.hpp"

namespace vondrel {

template <class T>
concept StreamValue = std::same_as<T, uint8_t> || std::same_as<T, int8_t> || std::same_as<T, uint16_t> ||
                      std::same_as<T, int16_t> || std::same_as<T, uint32_t> || std::same_as<T, int32_t> ||
                      std::same_as<T, uint64_t> || std::same_as<T, int64_t> || std::same_as<T, float> ||
                      std::same_as<T, double>;

class Stream {
 public:
  Stream() = default;

  // A stream over bytes that the caller keeps alive for the stream's whole life.
  static Stream View(std::span<const uint8_t> bytes) { return Stream(bytes.data(), bytes.size(), nullptr); }
  static Stream View(std::string_view bytes) {
    return Stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr);
  }
  // A stream that owns the bytes.
  static Stream Own(std::string bytes);
  static Stream Own(std::vector<uint8_t> bytes);

  size_t size() const noexcept { return size_; }
  size_t position() const noexcept { return pos_; }
  void setPosition(size_t pos) noexcept { pos_ = pos; }
  bool atEnd() const noexcept { return pos_ >= size_; }
  size_t remaining() const noexcept { return atEnd() ? 0 : size_ - pos_; }
  // Moves the position forward; past the end is allowed, the next read fails.
  void skip(size_t count) noexcept { pos_ = count > SIZE_MAX - pos_ ? SIZE_MAX : pos_ + count; }

  // One value, little-endian (read<T>) or big-endian (readBE<T>).
  template <StreamValue T>
  T read() {
    return readOrdered<T>(std::endian::little);
  }
  template <StreamValue T>
  T readBE() {
    return readOrdered<T>(std::endian::big);
  }

  // Exactly count bytes into out, else the read error.
  void readBytes(void* out, size_t count) {
    const uint8_t* p = take(count);
    if (count > 0) std::memcpy(out, p, count);
  }
  // Up to count bytes into out; gives the number read.
  size_t readSome(void* out, size_t count) noexcept;
  // Exactly count bytes as a view into the stream's bytes (valid while the bytes live) or as a string.
  std::span<const uint8_t> readSpan(size_t count) { return {take(count), count}; }
  std::string readString(size_t count) {
    return std::string(reinterpret_cast<const char*>(take(count)), count);
  }
  // The rest of the stream, as a view; the stream is then at its end.
  std::span<const uint8_t> readRest() noexcept;
  std::string readRestAsString();

 private:
  Stream(const uint8_t* data, size_t size, std::shared_ptr<const void> owner)
      : data_(data), size_(size), owner_(std::move(owner)) {}

  // The next count bytes; advances past them.
  const uint8_t* take(size_t count) {
    if (count > remaining()) [[unlikely]]
      RaiseStreamReadError();
    if (count == 0) return data_;
    const uint8_t* p = data_ + pos_;
    pos_ += count;
    return p;
  }

  template <class T>
  T readOrdered(std::endian order) {
    using Bits = std::conditional_t<sizeof(T) == 1, uint8_t,
                 std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    Bits bits;
    std::memcpy(&bits, take(sizeof(T)), sizeof(T));
    if constexpr (sizeof(T) > 1) {
      if (order != std::endian::native) bits = byteSwap(bits);
    }
    return std::bit_cast<T>(bits);
  }

  static uint16_t byteSwap(uint16_t v) { return __builtin_bswap16(v); }
  static uint32_t byteSwap(uint32_t v) { return __builtin_bswap32(v); }
  static uint64_t byteSwap(uint64_t v) { return __builtin_bswap64(v); }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  std::shared_ptr<const void> owner_;  // null for a view
};

}  // namespace vondrel
