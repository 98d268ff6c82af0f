// The files SQLite finds beside a store: the bytes become storage.db-journal, then storage.db-wal,
// beside a sound store in a private folder, which the store opens, reads from and writes to, as the
// game does at start-up and in its settings menu; then storage.db-journal again, planted after the
// store was opened and used, as a file planted while the game runs; then another program's file of
// these bytes given a second name in the store's folder, as storage.db and as the journal.
//
// Beyond crashes and hangs, the stores' promise is the oracle, checked after every use: no file
// outside the store's folder is created, changed or deleted (a folder of files that inputs may name, a
// super-journal among them, and the other program's file), nothing but the store's own files is in its
// folder, and none is past its bound. A broken promise aborts, which libFuzzer reports with the input.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "reader_target.hpp"
#include "storage.hpp"
#include "storage_vfs.hpp"
#include "store_folder.hpp"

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

[[noreturn]] void broken(const std::string& promise) {
  std::fprintf(stderr, "storage promise broken: %s\n", promise.c_str());
  std::abort();
}

using Files = std::map<std::string, std::string>;

Files filesIn(const fs::path& folder) {
  Files files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path()) : "<not a file>";
  return files;
}

// Files outside every store that an input may name, in a folder of fixed name beside the stores'
// folders, so that seeds can name them (fuzz/seeds.py): a super-journal listing another journal, and
// another program's files. Made when missing (whole, by renaming: fuzzers may share it); this target
// never changes them.
const Files OUTSIDE_FILES = {
    {"super", std::string("elsewhere.db-journal\0", 21)},
    {"elsewhere.db-journal", std::string(512, '\0') + "another program's journal"},
    {"other.db", "another program's file"},
};

fs::path outsideFolder() {
  const fs::path memory = "/dev/shm";
  const fs::path folder =
      (fs::is_directory(memory) ? memory : fs::temp_directory_path()) / "vondrel-fuzz-storage-outside";
  fs::create_directories(folder);
  for (const auto& [name, bytes] : OUTSIDE_FILES) {
    if (fs::exists(folder / name) && readFile(folder / name) == bytes) continue;
    const fs::path draft = folder / (name + "." + std::to_string(getpid()));
    std::ofstream(draft, std::ios::binary | std::ios::trunc) << bytes;
    fs::rename(draft, folder / name);
  }
  return folder;
}

// The store's folder, with the sound store the engine made there first; the folders outside it.
struct Folders {
  Folders() {
    const auto system = vondrel::StorageType::SystemStorage;
    vondrel::resetStorage(store.path);
    vondrel::Store<int64_t>("level", 2, "shelf", system);
    vondrel::Store<double>("difficulty", 1.3000000000000003, "shelf", system);
    vondrel::Store<bool>("fullscreen", false, "shelf", system);
    vondrel::resetStorage(store.path);
    sound = readFile(store.path / "storage.db");
  }
  vondrel::fuzz::StoreFolder store{"vondrel-fuzz-storage-sidefiles"};
  // Another program's file that becomes a second name in the store's folder, alone in its folder.
  vondrel::fuzz::StoreFolder other{"vondrel-fuzz-storage-sidefiles-other"};
  std::string sound;
  fs::path outside = outsideFolder();
  Files outsideFiles = filesIn(outside);
};

// The game's reads and writes: each on its own, as a store that refuses one value may still take a write.
// Each use stores a difficulty the store does not hold yet: SQLite writes nothing for a value that is
// already there, and so would never open, write or delete a journal planted meanwhile.
void useStore(const uint8_t* data, size_t size, double difficulty) {
  const auto system = vondrel::StorageType::SystemStorage;
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Load<int64_t>("level", 0, "shelf", system); });
  vondrel::fuzz::ReadOrRefuse(data, size,
                              [&](auto) { vondrel::Store<double>("difficulty", difficulty, "shelf", system); });
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::Load<double>("difficulty", 1.0, "shelf", system); });
}

// other: the other program's file's bytes, when it was made.
void checkPromise(const Folders& folders, const std::string* other) {
  for (const auto& entry : fs::directory_iterator(folders.store.path)) {
    const std::string name = entry.path().filename().string();
    const uint64_t bound = name == "storage.db"           ? vondrel::MAX_STORE_BYTES
                           : name == "storage.db-journal" ? vondrel::MAX_JOURNAL_BYTES
                           : name == "storage.db-wal"     ? UINT64_MAX  // the input's, never opened
                                                          : 0;
    if (bound == 0) broken(name + " was made in the store's folder");
    if (fs::file_size(entry.path()) > bound) broken(name + " is past its bound");
  }
  if (filesIn(folders.outside) != folders.outsideFiles) broken("a file outside the store changed");
  const Files expected = other ? Files{{"file", *other}} : Files{};
  if (filesIn(folders.other.path) != expected) broken("the other program's file changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Folders folders;
  const auto& folder = folders.store;
  const fs::path otherFile = folders.other.path / "file";
  const std::string input(reinterpret_cast<const char*>(data), size);
  struct Plant {
    const char* beside;
    bool whileOpen;  // after the store was opened and used
    bool otherName;  // the bytes are another program's file, given this second name
  };
  for (Plant plant : {Plant{"storage.db-journal", false, false}, Plant{"storage.db-wal", false, false},
                      Plant{"storage.db-journal", true, false}, Plant{"storage.db", false, true},
                      Plant{"storage.db-journal", true, true}}) {
    folder.clear();
    fs::remove(folder.path / "storage.db");  // only a name: it may be the other program's file
    fs::remove(otherFile);
    std::ofstream(folder.path / "storage.db", std::ios::binary | std::ios::trunc) << folders.sound;
    if (plant.whileOpen) useStore(data, size, 1.5);
    if (plant.otherName) {
      writeFile(otherFile, data, size);
      fs::remove(folder.path / plant.beside);
      fs::create_hard_link(otherFile, folder.path / plant.beside);
    } else {
      writeFile(folder.path / plant.beside, data, size);
    }
    useStore(data, size, 2.5);
    checkPromise(folders, plant.otherName ? &input : nullptr);
  }
  return 0;
}
