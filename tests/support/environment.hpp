// ScopedEnvironment: sets or removes environment variables for the life of the object and then puts
// back what was there. Values are paths, handed to Windows as wide text so non-ASCII folders work.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vondrel::test {

class ScopedEnvironment {
 public:
  using Value = std::optional<std::filesystem::path>;  // nullopt: the variable is not set

  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) assign(it->first, it->second);
  }

  void Set(const std::string& name, const Value& value) {
    saved_.emplace_back(name, Get(name));
    assign(name, value);
  }

  static Value Get(const std::string& name) {
#ifdef _WIN32
    const wchar_t* value = _wgetenv(wide(name).c_str());
#else
    const char* value = std::getenv(name.c_str());
#endif
    if (value == nullptr) return std::nullopt;
    return std::filesystem::path(value);
  }

 private:
#ifdef _WIN32
  static std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
  // The C runtime removes a variable set to the empty text.
  static void assign(const std::string& name, const Value& value) {
    _wputenv_s(wide(name).c_str(), value ? value->c_str() : L"");
  }
#else
  static void assign(const std::string& name, const Value& value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
#endif

  std::vector<std::pair<std::string, Value>> saved_;
};

}  // namespace vondrel::test
