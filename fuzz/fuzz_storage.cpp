// The stores' SQLite files: the bytes become storage.db in a private folder, which the store opens,
// reads from and writes to, as the game does at start-up and in its settings menu.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "reader_target.hpp"
#include "storage.hpp"

namespace {

namespace fs = std::filesystem;

// The folder of the system store, removed when the fuzzer ends. In memory where there is a memory
// file system: every write of the store syncs the file.
class Folder {
 public:
  Folder() {
    const fs::path memory = "/dev/shm";
    path = (fs::is_directory(memory) ? memory : fs::temp_directory_path()) /
           ("vondrel-fuzz-storage-" + std::to_string(getpid()));
    fs::create_directories(path);
  }
  ~Folder() {
    vondrel::resetStorage();
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  vondrel::resetStorage(folder.path);  // closes the last input's store
  for (const char* file : {"storage.db-journal", "storage.db-wal", "storage.db-shm"}) fs::remove(folder.path / file);
  std::ofstream(folder.path / "storage.db", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const auto system = vondrel::StorageType::SystemStorage;
  // Each on its own: a store that refuses one value may still take a write.
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Load<int64_t>("level", 0, "shelf", system); });
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Store<double>("difficulty", 1.5, "shelf", system); });
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Load<double>("difficulty", 1.0, "shelf", system); });
  return 0;
}
