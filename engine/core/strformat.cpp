// Float and integer texts through std::to_chars, which never consults the locale.
#include "core/strformat.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vondrel {

namespace {

// Large enough for any double in fixed notation with up to 64 decimals.
constexpr size_t BUF = 400;

std::string_view toChars(char* buf, double value, std::chars_format fmt, int precision) {
  auto [end, ec] = std::to_chars(buf, buf + BUF, value, fmt, precision);
  (void)ec;  // BUF holds every result: 309 integer digits + sign + point + 64 decimals
  return {buf, static_cast<size_t>(end - buf)};
}

}  // namespace

void AppendFloat(std::string& out, double value) {
  char buf[BUF];
  std::string_view text = toChars(buf, value, std::chars_format::general, 16);
  out += text;
  if (text.find_first_of(".eEinfa") == std::string_view::npos) out += ".0";
}

std::string FormatFloat(double value) {
  std::string out;
  AppendFloat(out, value);
  return out;
}

std::string FormatFixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 64) decimals = 64;
  char buf[BUF];
  return std::string(toChars(buf, value, std::chars_format::fixed, decimals));
}

std::string FormatSignificant(double value, int digits) {
  char buf[BUF];
  if (!std::isfinite(value)) return std::string(toChars(buf, value, std::chars_format::general, 6));
  // The C library's %g rule: with P significant digits and X the exponent of the %e form, fixed
  // notation with P-1-X decimals when P > X >= -4, otherwise %e with P-1 decimals.
  int p = digits <= 0 ? 1 : (digits > 17 ? 17 : digits);
  std::string sci(toChars(buf, value, std::chars_format::scientific, p - 1));
  size_t e = sci.find('e');
  int x = std::atoi(sci.c_str() + e + 1);
  if (p > x && x >= -4) {
    std::string fixed(toChars(buf, value, std::chars_format::fixed, p - 1 - x));
    if (fixed.find('.') == std::string::npos) fixed += '.';
    return fixed;
  }
  if (sci.find('.') == std::string::npos) sci.insert(e, ".");
  return sci;
}

void AppendInt(std::string& out, int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

void AppendUInt(std::string& out, uint64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

}  // namespace vondrel
