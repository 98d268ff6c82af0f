// Text formatting independent of the locale: the float texts that reach logs, stored values and the
// window title, and a small concatenation helper for messages.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace vondrel {

// Up to 16 significant digits as "%.16g" would write them, with ".0" appended when the text has no
// ".", letter or exponent: 2.0 -> "2.0", 1e16 -> "1e+16", 1e15 -> "1000000000000000.0".
std::string FormatFloat(double value);

// A fixed number of digits after the decimal point, as "%.<decimals>f".
std::string FormatFixed(double value, int decimals);

// The alternate-form general style "%#.<digits>g": the decimal point is always written and trailing
// zeros are kept. FormatSignificant(16.67, 2) -> "17.".
std::string FormatSignificant(double value, int digits);

void AppendFloat(std::string& out, double value);
void AppendInt(std::string& out, int64_t value);
void AppendUInt(std::string& out, uint64_t value);

namespace detail {
template <class T>
void appendPart(std::string& out, const T& part) {
  if constexpr (std::is_same_v<T, bool>) {
    out += part ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char>) {
    out += part;
  } else if constexpr (std::is_floating_point_v<T>) {
    AppendFloat(out, static_cast<double>(part));
  } else if constexpr (std::is_enum_v<T>) {
    AppendInt(out, static_cast<int64_t>(part));
  } else if constexpr (std::signed_integral<T>) {
    AppendInt(out, part);
  } else if constexpr (std::unsigned_integral<T>) {
    AppendUInt(out, part);
  } else {
    out += std::string_view(part);
  }
}
}  // namespace detail

// Concatenates texts, numbers (floats in the FormatFloat form) and characters into one string.
template <class... Parts>
std::string Str(const Parts&... parts) {
  std::string out;
  (detail::appendPart(out, parts), ...);
  return out;
}

}  // namespace vondrel
