// Text encodings: UTF-8 (every string of the program) to code points (`Rune`, for on-screen text and
// the font's glyph table) and to UTF-16 (for Windows calls), and back.
//
// Invalid input never fails: each ill-formed part of a UTF-8 text (a stray continuation byte, a
// truncated sequence, an overlong form, an encoded surrogate, a value above U+10FFFF) becomes one
// U+FFFD per maximal ill-formed subpart, as Unicode recommends and as Windows' own conversion does; an
// unpaired UTF-16 surrogate and an invalid code point become U+FFFD as well.
#pragma once

#include <string>
#include <string_view>

namespace vondrel {

// One Unicode code point.
using Rune = char32_t;

inline constexpr Rune REPLACEMENT_RUNE = 0xFFFD;

// UTF-8 to code points.
std::u32string ToRunes(std::string_view utf8);

// Code points to UTF-8.
std::string ToUtf8(std::u32string_view runes);
void AppendUtf8(std::string& out, Rune rune);

// UTF-8 to UTF-16 and back.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

#ifdef _WIN32
// For the wide Windows calls, whose wchar_t is a UTF-16 unit.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
#endif

}  // namespace vondrel
