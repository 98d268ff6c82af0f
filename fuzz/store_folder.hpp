// The private folder of the system store that a storage target fuzzes, removed when the fuzzer
// ends. In memory where there is a memory file system: every write of the store syncs the file.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "storage.hpp"

namespace vondrel::fuzz {

class StoreFolder {
 public:
  explicit StoreFolder(const std::string& name) {
    const std::filesystem::path memory = "/dev/shm";
    path = (std::filesystem::is_directory(memory) ? memory : std::filesystem::temp_directory_path()) /
           (name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
  }
  StoreFolder(const StoreFolder&) = delete;
  StoreFolder& operator=(const StoreFolder&) = delete;
  ~StoreFolder() {
    resetStorage();
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  // Closes the last input's store and removes the files SQLite left beside it.
  void clear() const {
    resetStorage(path);
    for (const char* file : {"storage.db-journal", "storage.db-wal", "storage.db-shm"})
      std::filesystem::remove(path / file);
  }

  std::filesystem::path path;
};

}  // namespace vondrel::fuzz
