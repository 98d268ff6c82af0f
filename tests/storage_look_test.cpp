// The stores' guard looks at a store's files itself before SQLite acts on them. A look the system
// refuses as it does while another program holds the file for a moment is retried within a bound, and
// one still refused fails that call alone; a file the system cannot examine at all stays refused. The
// system's look is stood in for, so the held file is no real file held.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/os.hpp"
#include "storage.hpp"
#include "storage_vfs.hpp"
#include "support/expect_error.hpp"
#include "support/storage_fixture.hpp"

namespace vondrel {
namespace {

namespace fs = std::filesystem;
using Status = EntryLook::Status;

// Windows error codes and their texts.
constexpr uint32_t ACCESS_DENIED = 5, SHARING_VIOLATION = 32, LOCK_VIOLATION = 33, INVALID_PARAMETER = 87;
const char* const ACCESS_DENIED_TEXT = "Access is denied.";

TEST(StoreFileLook, WindowsErrorsThatAnotherProgramCausesAreHeld) {
  const struct {
    uint32_t code;
    Status status;
  } cases[] = {
      {2, Status::Missing},                 // file not found
      {3, Status::Missing},                 // path not found
      {ACCESS_DENIED, Status::Held},        // as a file pending deletion answers
      {SHARING_VIOLATION, Status::Held},    // another program's open
      {LOCK_VIOLATION, Status::Held},       // another program's lock
      {INVALID_PARAMETER, Status::Failed},  // none of those
      {123, Status::Failed},                // invalid name
      {1920, Status::Failed},               // the file cannot be accessed by the system
  };
  for (const auto& c : cases) EXPECT_EQ(Win32LookStatus(c.code), c.status) << "error " << c.code;
}

// The system's look, except at the held file: the first `refusals` looks at it (-1: every one) fail
// with `code`, as Windows answers them.
struct HeldFile {
  std::string name;
  uint32_t code = 0;
  const char* text = "";
  int refusals = 0;
  int looks = 0;  // at the held file
};
HeldFile held;

EntryLook standIn(const fs::path& path, bool names) {
  if (PathToUtf8(path.filename()) != held.name) return os::LookAtEntry(path, names);
  ++held.looks;
  if (held.refusals == 0) return os::LookAtEntry(path, names);
  if (held.refusals > 0) --held.refusals;
  return {Win32LookStatus(held.code), EntryKind::Other, 0, held.text};
}

class StoreFileHeld : public test::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    held = {};
    SetStoreFileLook(standIn);
  }
  void TearDown() override {
    SetStoreFileLook(nullptr);
    StorageTest::TearDown();
  }

  static void hold(std::string name, uint32_t code, const char* text, int refusals) {
    held = {std::move(name), code, text, refusals, 0};
  }
};

constexpr StorageType USER = StorageType::UserStorage;
// The guard's bound: a look and 10 retries, 25 ms longer apart each time.
constexpr int LOOKS = 11;
constexpr std::chrono::milliseconds RETRY_PAUSES{25 * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10)};

// A journal deleted while a scanner holds it stays "delete pending", and a look at it is denied until
// the scanner lets go; its open causes sharing and lock violations. SQLite looks for the journal at
// the start of every call: a file held for all but the last look the guard takes is no fault.
TEST_F(StoreFileHeld, AFileHeldForAMomentIsLookedAtAgain) {
  const struct {
    uint32_t code;
    const char* text;
  } errors[] = {
      {ACCESS_DENIED, ACCESS_DENIED_TEXT},
      {SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
      {LOCK_VIOLATION, "The process cannot access the file because another process has locked a portion of the file."},
  };
  int level = 1;
  for (const auto& e : errors) {
    SCOPED_TRACE(e.text);
    hold("storage.db-journal", e.code, e.text, LOOKS - 1);
    Store("level", ++level, "shelf", USER);
    EXPECT_EQ(held.refusals, 0) << "every refusal was met";
    EXPECT_EQ(Load("level", 0, "shelf", USER), level);
  }
}

// A file still held after the last retry fails that call with what could not be examined; the next
// call takes the store as it is. Held at the store's open, or at a call's look for its journal or for
// a WAL file.
TEST_F(StoreFileHeld, AFileHeldPastTheRetriesFailsThatCallAlone) {
  for (const char* file : {"storage.db", "storage.db-journal", "storage.db-wal"}) {
    SCOPED_TRACE(file);
    resetStorage(root / "system");
    Store("level", 3, "shelf", USER);
    resetStorage(root / "system");

    hold(file, ACCESS_DENIED, ACCESS_DENIED_TEXT, -1);
    const auto start = std::chrono::steady_clock::now();
    test::ExpectError([] { Store("level", 4, "shelf", USER); }, "DbError",
                      std::string(file) + " could not be examined: " + ACCESS_DENIED_TEXT);
    // SQLite may ask twice in a failed statement (its schema read, then its check that the schema is
    // current): each request is looked at and retried alone.
    const int requests = held.looks / LOOKS;
    EXPECT_EQ(held.looks, requests * LOOKS) << "each request is given a look and " << LOOKS - 1 << " retries";
    EXPECT_GE(requests, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, requests * RETRY_PAUSES) << "the retries pause in between";

    held.refusals = 0;
    Store("level", 5, "shelf", USER);
    EXPECT_EQ(Load("level", 0, "shelf", USER), 5);
  }
}

// What the system cannot examine at all is no regular file: the store stays refused for the run
// without another look, as a link or a file with a second name does.
TEST_F(StoreFileHeld, AFileThatCannotBeExaminedStaysRefused) {
  Store("level", 3, "shelf", USER);
  hold("storage.db-journal", INVALID_PARAMETER, "The parameter is incorrect.", 1);
  const std::string refusal = "storage.db-journal is not a regular file";
  test::ExpectError([] { Store("level", 4, "shelf", USER); }, "DbError", refusal);
  EXPECT_EQ(held.looks, 1) << "not looked at again";
  test::ExpectError([] { Load("level", 0, "shelf", USER); }, "DbError", refusal);
  EXPECT_EQ(held.looks, 1) << "the refused store is not touched";
  EXPECT_EQ(rows(USER), (std::vector<std::pair<std::string, std::string>>{{"level", "3"}}));
}

}  // namespace
}  // namespace vondrel
