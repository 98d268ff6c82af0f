// The files SQLite finds beside a store: the bytes become storage.db-journal, then storage.db-wal,
// beside a sound store in a private folder, which the store opens, reads from and writes to, as the
// game does at start-up and in its settings menu.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "reader_target.hpp"
#include "storage.hpp"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& file, const uint8_t* data, size_t size) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The folder of the system store, removed when the fuzzer ends, with the sound store the engine
// made there first. In memory where there is a memory file system: every write of the store syncs
// the file.
class Folder {
 public:
  Folder() {
    const fs::path memory = "/dev/shm";
    path = (fs::is_directory(memory) ? memory : fs::temp_directory_path()) /
           ("vondrel-fuzz-storage-sidefiles-" + std::to_string(getpid()));
    fs::create_directories(path);
    const auto system = vondrel::StorageType::SystemStorage;
    vondrel::resetStorage(path);
    vondrel::Store<int64_t>("level", 2, "shelf", system);
    vondrel::Store<double>("difficulty", 1.3000000000000003, "shelf", system);
    vondrel::Store<bool>("fullscreen", false, "shelf", system);
    vondrel::resetStorage(path);
    store = readFile(path / "storage.db");
  }
  ~Folder() {
    vondrel::resetStorage();
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
  std::string store;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  const auto system = vondrel::StorageType::SystemStorage;
  for (const char* beside : {"storage.db-journal", "storage.db-wal"}) {
    vondrel::resetStorage(folder.path);  // closes the last store
    for (const char* file : {"storage.db-journal", "storage.db-wal", "storage.db-shm"}) fs::remove(folder.path / file);
    std::ofstream(folder.path / "storage.db", std::ios::binary | std::ios::trunc) << folder.store;
    writeFile(folder.path / beside, data, size);
    // Each on its own: a store that refuses one value may still take a write.
    vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Load<int64_t>("level", 0, "shelf", system); });
    vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Store<double>("difficulty", 1.5, "shelf", system); });
    vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Load<double>("difficulty", 1.0, "shelf", system); });
  }
  return 0;
}
