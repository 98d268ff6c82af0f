// The files SQLite finds beside a store: the bytes become storage.db-journal, then storage.db-wal,
// beside a sound store in a private folder, which the store opens, reads from and writes to, as the
// game does at start-up and in its settings menu; and then storage.db-journal again, planted after the
// store was opened and used, as a file planted while the game runs.
#include <filesystem>
#include <fstream>
#include <string>

#include "reader_target.hpp"
#include "store_folder.hpp"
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

// The store's folder, with the sound store the engine made there first.
struct Folder {
  Folder() {
    const auto system = vondrel::StorageType::SystemStorage;
    vondrel::resetStorage(folder.path);
    vondrel::Store<int64_t>("level", 2, "shelf", system);
    vondrel::Store<double>("difficulty", 1.3000000000000003, "shelf", system);
    vondrel::Store<bool>("fullscreen", false, "shelf", system);
    vondrel::resetStorage(folder.path);
    store = readFile(folder.path / "storage.db");
  }
  vondrel::fuzz::StoreFolder folder{"vondrel-fuzz-storage-sidefiles"};
  std::string store;
};

// The game's reads and writes: each on its own, as a store that refuses one value may still take a write.
void useStore(const uint8_t* data, size_t size) {
  const auto system = vondrel::StorageType::SystemStorage;
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Load<int64_t>("level", 0, "shelf", system); });
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Store<double>("difficulty", 1.5, "shelf", system); });
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Load<double>("difficulty", 1.0, "shelf", system); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Folder side;
  const auto& folder = side.folder;
  struct Plant {
    const char* beside;
    bool whileOpen;  // after the store was opened and used
  };
  for (Plant plant : {Plant{"storage.db-journal", false}, Plant{"storage.db-wal", false},
                      Plant{"storage.db-journal", true}}) {
    folder.clear();
    std::ofstream(folder.path / "storage.db", std::ios::binary | std::ios::trunc) << side.store;
    if (plant.whileOpen) useStore(data, size);
    writeFile(folder.path / plant.beside, data, size);
    useStore(data, size);
  }
  return 0;
}
