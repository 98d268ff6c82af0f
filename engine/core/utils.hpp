// Small utilities used across the engine: fixed character arrays to strings (Vulkan's name fields),
// the executable's bare name, and the pointer half of the pointer-and-count pairs that Vulkan calls
// and GPU uploads take.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>

namespace vondrel {

// The characters before the first NUL. An array with no NUL at all gives the empty string; Vulkan
// always terminates its name fields, so that case means a broken record.
std::string CleanString(std::span<const char> chars);

template <size_t N>
std::string CleanString(const char (&chars)[N]) {
  return CleanString(std::span<const char>(chars, N));
}

template <size_t N>
std::string CleanString(const std::array<char, N>& chars) {
  return CleanString(std::span<const char>(chars.data(), N));
}

// The running executable's file name without directory and extension ("runner" for runner.exe).
std::string AppName();

// The last component of path without the part from its last "." on, as UTF-8; a leading dot
// belongs to the name.
std::string appNameOf(const std::filesystem::path& path);

// The address of the first element, or null for an empty sequence; the caller passes the count.
template <class Sequence>
auto ToCPointer(Sequence& sequence) -> decltype(std::data(sequence)) {
  return std::empty(sequence) ? nullptr : std::data(sequence);
}

}  // namespace vondrel
