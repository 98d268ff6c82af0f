// UTF-8, UTF-32 and UTF-16 conversions with one decoder of UTF-8 that every conversion shares.
#include "core/unicode.hpp"

#include <cstdint>

namespace vondrel {

namespace {

// Decodes the code point at s[i] and advances i past it. An ill-formed part yields REPLACEMENT_RUNE
// and advances past its maximal subpart only: the longest prefix of a well-formed sequence, or one byte.
Rune decodeUtf8(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int length;
  Rune rune;
  uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    rune = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    rune = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    rune = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;   // no overlong forms
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    ++i;
    return REPLACEMENT_RUNE;
  }
  ++i;
  for (int k = 1; k < length; ++k) {
    if (i >= s.size()) return REPLACEMENT_RUNE;
    uint8_t b = byte(i);
    if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return REPLACEMENT_RUNE;
    rune = (rune << 6) | (b & 0x3F);
    ++i;
  }
  return rune;
}

bool isValidRune(Rune r) { return r <= 0x10FFFF && !(r >= 0xD800 && r <= 0xDFFF); }

void appendUtf16(std::u16string& out, Rune r) {
  if (!isValidRune(r)) r = REPLACEMENT_RUNE;
  if (r < 0x10000) {
    out += static_cast<char16_t>(r);
  } else {
    r -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (r >> 10));
    out += static_cast<char16_t>(0xDC00 + (r & 0x3FF));
  }
}

}  // namespace

std::u32string ToRunes(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) out += decodeUtf8(utf8, i);
  return out;
}

void AppendUtf8(std::string& out, Rune r) {
  if (!isValidRune(r)) r = REPLACEMENT_RUNE;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

std::string ToUtf8(std::u32string_view runes) {
  std::string out;
  out.reserve(runes.size());
  for (Rune r : runes) AppendUtf8(out, r);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) appendUtf16(out, decodeUtf8(utf8, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    Rune r = utf16[i];
    if (r >= 0xD800 && r <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      r = 0x10000 + ((r - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, r);  // a lone surrogate becomes U+FFFD there
  }
  return out;
}

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Utf8ToWide(std::string_view utf8) {
  std::u16string u = Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string WideToUtf8(std::wstring_view wide) {
  std::u16string u(wide.begin(), wide.end());
  return Utf16ToUtf8(u);
}
#endif

}  // namespace vondrel
