// The stores' SQLite files: the bytes become storage.db in a private folder, which the store opens,
// reads from and writes to, as the game does at start-up and in its settings menu.
#include <filesystem>
#include <fstream>
#include <string>

#include "reader_target.hpp"
#include "store_folder.hpp"
#include "storage.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vondrel::fuzz::StoreFolder folder("vondrel-fuzz-storage");
  folder.clear();
  std::ofstream(folder.path / "storage.db", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const auto system = vondrel::StorageType::SystemStorage;
  // Each on its own: a store that refuses one value may still take a write.
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Load<int64_t>("level", 0, "shelf", system); });
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Store<double>("difficulty", 1.5, "shelf", system); });
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Load<double>("difficulty", 1.0, "shelf", system); });
  return 0;
}
