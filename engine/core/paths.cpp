// Paths and directory listing on top of std::filesystem and the os layer (which lists a directory
// without following links, something std::filesystem cannot promise on Windows).
#include "core/paths.hpp"

#include <algorithm>
#include <system_error>

#include "core/errors.hpp"

namespace vondrel {

std::string PathToUtf8(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::filesystem::path ExecutableFile() { return os::ExecutablePath(); }

std::filesystem::path ExecutableDir() { return os::ExecutablePath().parent_path(); }

std::filesystem::path CurrentDir() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::current_path(ec);
  if (ec) RaiseOSError(ec.message());
  return dir;
}

std::filesystem::path UserDataDir() { return os::AppDataDir(); }

void CreateDirs(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) RaiseOSError(ec.message());
}

namespace {

// Lists dir into entries sorted by UTF-8 name; false when dir cannot be opened.
bool listSorted(const std::filesystem::path& dir, std::vector<os::DirEntry>& entries, std::string& error) {
  entries.clear();
  if (!os::ListDir(dir, entries, error)) return false;
  std::vector<std::pair<std::string, os::DirEntry>> keyed;
  keyed.reserve(entries.size());
  for (auto& e : entries) keyed.emplace_back(PathToUtf8(e.name), std::move(e));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].second);
  return true;
}

}  // namespace

std::vector<TreeEntry> ListTree(const std::filesystem::path& root) {
  std::vector<TreeEntry> result;
  std::vector<TreeEntry> stack;  // entries still to visit, the next one last
  std::vector<os::DirEntry> entries;
  std::string error;
  auto push = [&](const std::filesystem::path& relative) {
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) stack.push_back({relative / e->name, e->kind});
  };
  if (!listSorted(root, entries, error)) RaiseOSError(error);
  push({});
  while (!stack.empty()) {
    TreeEntry entry = std::move(stack.back());
    stack.pop_back();
    // A subdirectory that cannot be opened is skipped without a message.
    if (entry.kind == EntryKind::Directory && listSorted(root / entry.path, entries, error)) push(entry.path);
    result.push_back(std::move(entry));
  }
  return result;
}

}  // namespace vondrel
