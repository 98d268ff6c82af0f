// The ini reader: a hand-written scanner over the whole text (triple-quoted values span lines), one
// line form at a time, stopping at the first syntax error.
#include "core/ini.hpp"

#include <fstream>      // Required for: ReadIniFile
#include <iterator>

#include "core/log.hpp"    // Required for: the syntax-error debug line
#include "core/paths.hpp"  // Required for: PathToUtf8

namespace vondrel {

// >>config

const std::string& Config::value(std::string_view section, std::string_view key) const {
  // A function-local static, so the returned reference outlives the call when nothing is found.
  static const std::string empty;
  const IniSection* s = sections_.find(section);
  if (s == nullptr) return empty;
  const std::string* v = s->find(key);
  return v == nullptr ? empty : *v;
}

// Present-but-empty differs from absent: "a =" gives "", not fallback.
std::string Config::valueOr(std::string_view section, std::string_view key, std::string_view fallback) const {
  const IniSection* s = sections_.find(section);
  const std::string* v = s == nullptr ? nullptr : s->find(key);
  return v == nullptr ? std::string(fallback) : *v;
}

// >>scanner

namespace {

// Holds a view of the text and a read position; run dispatches on the first non-blank character of
// each line, and each line-form method advances pos_ and returns false after fail has recorded the
// error, which ends run.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {
    // The byte-order mark is dropped from the view, so error columns on the first line count from
    // after it.
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
  }

  IniParse run() {
    IniParse result;
    std::string section;
    // Blanks are skipped before each test, so an indented line is read like any other.
    while (skipBlanks(), !atEnd()) {
      char c = peek();
      if (atLineEnd()) {
        skipLineEnd();
      } else if (c == '#' || c == ';') {
        skipToLineEnd();
      } else if (c == '[') {
        // A section line that fails leaves section unchanged and stops the reading; one that
        // succeeds is added even if it gets no keys.
        if (!sectionLine(section)) break;
        result.config.addSection(section);
      } else {
        std::string key, value;
        // section starts as "", so keys before the first section line land in the section "".
        if (!keyLine(key, value)) break;
        result.config.setValue(section, key, std::move(value));
      }
    }
    result.error = std::move(error_);
    return result;
  }

 private:
  // "[name]" then nothing but blanks or a comment.
  bool sectionLine(std::string& section) {
    size_t open = pos_++;
    // Searching for LF as well keeps a section name on one line: "[a" followed by a line end fails
    // at the "[".
    size_t close = text_.find_first_of("]\n", pos_);
    if (close == std::string_view::npos || text_[close] != ']') return fail(open, "']' expected");
    section = std::string(trim(text_.substr(pos_, close - pos_)));
    pos_ = close + 1;
    return endOfLine("unexpected text after the section name");
  }

  // "key = value", "key: value", "--option", "--option = value".
  bool keyLine(std::string& key, std::string& value) {
    size_t start = pos_;
    // The key stops at a separator, a comment or the line end, so "--fast # note" gives the key
    // "--fast".
    size_t stop = text_.find_first_of("=:#;\n", pos_);
    if (stop == std::string_view::npos) stop = text_.size();
    key = std::string(trim(text_.substr(start, stop - start)));
    pos_ = stop;
    bool option = key.starts_with("--");
    if (key.empty() || key == "--") return fail(start, "key expected");
    if (atEnd() || (peek() != '=' && peek() != ':')) {
      // An option without a value leaves value empty, so it is stored as "".
      if (option) return endOfLine("'=' or ':' expected after the option");
      return fail(pos_, "'=' or ':' expected after the key");
    }
    ++pos_;
    return valueText(value);
  }

  bool valueText(std::string& value) {
    skipBlanks();
    // Triple quotes are tested before the single quote, since """ also starts with a quote.
    if (text_.substr(pos_).starts_with("\"\"\"")) {
      if (!tripleQuoted(value)) return false;
    } else if (text_.substr(pos_).starts_with("r\"")) {
      if (!rawQuoted(value)) return false;
    } else if (!atEnd() && peek() == '"') {
      if (!quoted(value)) return false;
    } else {
      // A bare value cannot hold # or ;; a trailing CR is trimmed as a blank.
      size_t stop = text_.find_first_of("#;\n", pos_);
      if (stop == std::string_view::npos) stop = text_.size();
      value = std::string(trim(text_.substr(pos_, stop - pos_)));
      pos_ = stop;
      return true;
    }
    return endOfLine("unexpected text after the value");
  }

  bool quoted(std::string& value) {
    size_t open = pos_++;
    for (;;) {
      // A quoted value ends at its line; a missing close quote is reported at the opening quote.
      if (atEnd() || atLineEnd()) return fail(open, "unterminated quoted value");
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') {
        value += c;
        ++pos_;
        continue;
      }
      size_t escape = pos_;
      // A backslash at the end of the text reads as '\0' and falls to the invalid-escape case.
      char e = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
      pos_ += 2;
      switch (e) {
        case '\\': value += '\\'; break;
        case '"': value += '"'; break;
        case '\'': value += '\''; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        case 'x': {
          int hi = pos_ < text_.size() ? hexDigit(text_[pos_]) : -1;
          int lo = pos_ + 1 < text_.size() ? hexDigit(text_[pos_ + 1]) : -1;
          if (hi < 0 || lo < 0) return fail(escape, "two hexadecimal digits expected after \\x");
          // "\x41" gives 4 × 16 + 1 = 65.
          value += static_cast<char>(hi * 16 + lo);
          pos_ += 2;
          break;
        }
        default: return fail(escape, "invalid escape sequence");
      }
    }
  }

  bool rawQuoted(std::string& value) {
    size_t open = pos_;
    pos_ += 2;
    // The value ends at the first quote, so a raw value cannot contain one.
    size_t close = text_.find_first_of("\"\n", pos_);
    if (close == std::string_view::npos || text_[close] != '"') return fail(open, "unterminated raw value");
    value = std::string(text_.substr(pos_, close - pos_));
    pos_ = close + 1;
    return true;
  }

  bool tripleQuoted(std::string& value) {
    size_t open = pos_;
    pos_ += 3;
    // Only a line end directly after the opening quotes is dropped; blanks before it stay in the
    // value.
    if (atLineEnd()) skipLineEnd();
    size_t close = text_.find("\"\"\"", pos_);
    if (close == std::string_view::npos) return fail(open, "unterminated triple-quoted value");
    // In a run of quotes the last three close the value.
    while (close + 3 < text_.size() && text_[close + 3] == '"') ++close;
    for (size_t i = pos_; i < close; ++i) {
      // The CR of each CRLF is skipped, so the value holds LF only.
      if (text_[i] == '\r' && i + 1 < close && text_[i + 1] == '\n') continue;
      value += text_[i];
    }
    pos_ = close + 3;
    return true;
  }

  // After a complete line form only blanks and a comment may follow.
  bool endOfLine(const char* message) {
    // Any text left before a comment or the line end is an error.
    skipBlanks();
    if (atEnd()) return true;
    if (peek() == '#' || peek() == ';') {
      skipToLineEnd();
      return true;
    }
    if (atLineEnd()) {
      skipLineEnd();
      return true;
    }
    return fail(pos_, message);
  }

  bool fail(size_t at, const char* message) {
    IniSyntaxError e;
    e.line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++e.line;
        lineStart = i + 1;
      }
    }
    e.column = static_cast<int>(at - lineStart) + 1;
    e.message = message;
    error_ = std::move(e);
    return false;
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // CR counts as blank so that trim removes it from CRLF lines.
  static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

  static std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  // A line ends at LF or CRLF.
  bool atLineEnd() const {
    return !atEnd() && (text_[pos_] == '\n' || (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n'));
  }
  void skipLineEnd() { pos_ += text_[pos_] == '\r' ? 2 : 1; }
  void skipBlanks() {
    while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || (text_[pos_] == '\r' && !atLineEnd()))) ++pos_;
  }
  // Moves past the LF, so a CRLF line's CR is skipped with the comment.
  void skipToLineEnd() {
    size_t stop = text_.find('\n', pos_);
    pos_ = stop == std::string_view::npos ? text_.size() : stop + 1;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::optional<IniSyntaxError> error_;
};

}  // namespace

// >>reading

IniParse ParseIni(std::string_view text) { return Scanner(text).run(); }

// For example "game.ini(3, 7) ']' expected".
std::string IniErrorText(std::string_view name, const IniSyntaxError& error) {
  return Str(name, "(", error.line, ", ", error.column, ") ", error.message);
}

Config ReadIni(std::string_view text, std::string_view name) {
  IniParse parse = ParseIni(text);
  // A syntax error only logs; what was read before it is returned.
  if (parse.error) LogDebug("ini reading stopped: ", IniErrorText(name, *parse.error));
  return std::move(parse.config);
}

Config ReadIniFile(const std::filesystem::path& path) {
  std::string name = PathToUtf8(path);
  // Binary mode keeps CRLF as it is; the scanner handles both line ends.
  std::ifstream file(path, std::ios::binary);
  if (!file) RaiseOpenError(name);
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    RaiseReadError(name);  // the buffer throws where a read fails (a directory opened as a file)
  }
  // Catches read failures that end the copy without throwing.
  if (file.bad()) RaiseReadError(name);
  return ReadIni(text, name);
}

}  // namespace vondrel
