// Paths of the program and the user, directory creation and the recursive directory listing.
// Paths are std::filesystem::path; texts that leave or enter the program (messages, names) are UTF-8,
// converted with PathToUtf8/PathFromUtf8 because the Windows path is wide and its narrow form is not UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/os.hpp"

namespace vondrel {

std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The running executable's full path and its directory.
std::filesystem::path ExecutableFile();
std::filesystem::path ExecutableDir();

// The current directory; "OSError" with the system's message when it cannot be read.
std::filesystem::path CurrentDir();

// The user's application-data directory (APPDATA on Windows, the XDG data home on Linux, each with
// the system's usual folder when the variable is unset); empty when none can be found.
std::filesystem::path UserDataDir();

// Creates dir and its missing parents; an existing directory is no error. "OSError" with the system's
// message when a directory cannot be made.
void CreateDirs(const std::filesystem::path& dir);

struct TreeEntry {
  std::filesystem::path path;  // relative to the listed root
  EntryKind kind;
};

// Every entry below root, depth first: the entries of each directory in byte order of their UTF-8
// names, a directory's own entry right before its contents. Plain directories are entered; links are
// listed but never followed; a subdirectory that cannot be opened is listed and skipped without a
// message. A root that cannot be listed (missing, unreadable) raises "OSError" with the system's
// message, as does a listing that fails part-way.
std::vector<TreeEntry> ListTree(const std::filesystem::path& root);

}  // namespace vondrel
