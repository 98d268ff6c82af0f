// The storage tests' shared ground: a fixture that gives each test its own system and user stores in
// a fresh folder, and the contents of a folder's files for "nothing outside changed" checks.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/paths.hpp"
#include "core/utils.hpp"
#include "storage.hpp"
#include "support/environment.hpp"
#include "support/test_folder.hpp"

namespace vondrel::test {

namespace fs = std::filesystem;

// The variable that names the user's application-data directory.
#ifdef _WIN32
inline const std::string USER_DATA_VARIABLE = "APPDATA";
#else
inline const std::string USER_DATA_VARIABLE = "XDG_DATA_HOME";
#endif

// The contents of every file in a folder by name: a link shows as its target, a file grown past 1 MiB
// as its size only.
using Files = std::map<std::string, std::string>;
inline Files filesIn(const fs::path& folder) {
  Files files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = PathToUtf8(entry.path().filename());
    if (entry.is_symlink()) {
      files[name] = "<link to " + PathToUtf8(fs::read_symlink(entry.path())) + ">";
    } else if (!entry.is_regular_file()) {
      files[name] = "<not a file>";
    } else if (entry.file_size() > (1u << 20)) {
      files[name] = "<" + std::to_string(entry.file_size()) + " bytes>";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return files;
}

// SQLite's files and journals store their integers big-endian.
inline std::string bigEndian32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

inline void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = FreshTestFolder("vondrel-storage");
    fs::create_directories(root / "system");
    originalUserData = ScopedEnvironment::Get(USER_DATA_VARIABLE);
    environment.Set(USER_DATA_VARIABLE, root / "user");
    resetStorage(root / "system");
  }
  void TearDown() override {
    resetStorage();
    fs::remove_all(root);
  }

  fs::path userDir() const { return *ScopedEnvironment::Get(USER_DATA_VARIABLE); }

  fs::path fileOf(StorageType type) const {
    return type == StorageType::SystemStorage ? root / "system" / "storage.db"
                                              : userDir() / PathFromUtf8(AppName()) / "storage.db";
  }

  // A connection of the test's own; SQLite takes file names as UTF-8.
  static sqlite3* openDatabase(const fs::path& file, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    sqlite3* c = nullptr;
    EXPECT_EQ(sqlite3_open_v2(PathToUtf8(file).c_str(), &c, flags, nullptr), SQLITE_OK) << PathToUtf8(file);
    return c;
  }

  // The rows of a table as (key, value) in key order.
  std::vector<std::pair<std::string, std::string>> rows(StorageType type, const std::string& table = "shelf") {
    std::vector<std::pair<std::string, std::string>> result;
    sqlite3* c = openDatabase(fileOf(type), SQLITE_OPEN_READONLY);
    sqlite3_stmt* s = nullptr;
    std::string sql = "SELECT key, value FROM " + table + " ORDER BY key";
    EXPECT_EQ(sqlite3_prepare_v2(c, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    while (sqlite3_step(s) == SQLITE_ROW) {
      auto column = [&](int i) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
      };
      result.emplace_back(column(0), column(1));
    }
    sqlite3_finalize(s);
    sqlite3_close(c);
    return result;
  }

  // The user store anew, holding level 3 and not open, with an empty folder outside it.
  void freshUserStore(const fs::path& outside) {
    resetStorage(root / "system");
    fs::remove_all(fileOf(StorageType::UserStorage).parent_path());
    fs::remove_all(outside);
    fs::create_directories(outside);
    Store("level", 3, "shelf", StorageType::UserStorage);
    resetStorage(root / "system");
  }

  void execute(StorageType type, const std::string& sql) {
    sqlite3* c = openDatabase(fileOf(type));
    EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    sqlite3_close(c);
  }

  fs::path root;
  ScopedEnvironment environment;
  ScopedEnvironment::Value originalUserData;  // as the test process got it
};

}  // namespace vondrel::test
