// The ini reader: settings files and level definitions become a `Config`, an ordered table of sections,
// each an ordered table of key to value, both in the order of the text.
//
// The dialect, line by line (blanks are spaces and tabs; CRLF line ends and a leading UTF-8 byte-order
// mark are accepted):
//   [name]            a section; keys before the first section belong to the section "".
//   key = value       "=" or ":" separates key and value; the key is trimmed.
//   --key[=value]     an option, stored under the key with its dashes; without a value it stores "".
//   # or ;            starts a comment that runs to the end of the line (outside quotes).
// Values:
//   bare              runs to the end of the line or to a comment, trimmed ("The Leviathan").
//   "text"            one line; escapes \\ \" \' \n \r \t \xHH, any other escape is an error.
//   r"text"           one line, no escapes; ends at the next quote.
//   """text"""        over several lines, no escapes; a line end right after the opening quotes is
//                     dropped, CRLF inside becomes LF, and in a run of more than three closing quotes
//                     the last three close the value.
// A key given twice keeps its first place and takes the last value; a section given twice is reopened.
// The first syntax error stops the reading of the text; what came before it is kept.
//
// Limits: none but the text's length. Every line form is scanned once and sections and keys are found
// through a sorted index (never a hash an attacker could aim at: keys chosen to share one hash read
// as fast as any), so the work grows with the text times the logarithm of its key count: 1 MB of the
// worst shapes (a key or a section per short line) reads in about 0.25 s of CPU optimised (a quarter
// of that in up to 0.33 s unoptimised) and holds at most about 50 MB.
// ReadIniFile reads the whole file, whatever its size.
//
// Nothing here writes ini texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/ordered_table.hpp"

namespace vondrel {

using IniSection = OrderedTable<std::string>;

class Config {
 public:
  size_t size() const noexcept { return sections_.size(); }
  bool hasSection(std::string_view name) const { return sections_.contains(name); }
  // Null when the section is absent.
  const IniSection* findSection(std::string_view name) const { return sections_.find(name); }
  // "KeyError" when the section is absent.
  const IniSection& section(std::string_view name) const { return sections_.at(name); }

  // The value of key in section; "" when either is absent.
  const std::string& value(std::string_view section, std::string_view key) const;
  std::string valueOr(std::string_view section, std::string_view key, std::string_view fallback) const;

  // Adds the section when it is new (at the end) and returns it.
  IniSection& addSection(std::string_view name) { return sections_[name]; }
  void setValue(std::string_view section, std::string_view key, std::string value) {
    addSection(section).insertOrAssign(key, std::move(value));
  }

  // Iteration over (name, IniSection) in order.
  auto begin() const noexcept { return sections_.begin(); }
  auto end() const noexcept { return sections_.end(); }

  friend bool operator==(const Config&, const Config&) = default;

 private:
  OrderedTable<IniSection> sections_;
};

// Where and why the reading of a text stopped: line and column (bytes) from 1.
struct IniSyntaxError {
  int line = 0;
  int column = 0;
  std::string message;
};

struct IniParse {
  Config config;                        // everything before the first syntax error
  std::optional<IniSyntaxError> error;  // empty when the whole text was read
};

// Reads an ini text; never raises.
IniParse ParseIni(std::string_view text);

// Reads an ini text named name (a path, for the debug line that reports a syntax error).
Config ReadIni(std::string_view text, std::string_view name);

// Reads an ini file; "IOError" "cannot open: <path>" or "cannot read: <path>" when the file fails.
Config ReadIniFile(const std::filesystem::path& path);

// "name(line, col) message", the form of the syntax-error line.
std::string IniErrorText(std::string_view name, const IniSyntaxError& error);

}  // namespace vondrel
