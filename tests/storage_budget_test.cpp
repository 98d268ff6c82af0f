// Stores at the size bound, built as an attacker would: each is read and written within the stores'
// budget (1 s of CPU, 256 MB) or refused as damaged, and a refused one leaves every file as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "storage.hpp"
#include "storage_vfs.hpp"  // Required for: MAX_STORE_BYTES
#include "support/allocation_meter.hpp"
#include "support/expect_error.hpp"
#include "support/storage_fixture.hpp"

namespace vondrel {
namespace {

using test::bigEndian32;
using test::Files;
using test::filesIn;
using test::StorageTest;
namespace fs = std::filesystem;

// >>SQLite's file format, as much as the shapes need

std::string bigEndian16(uint32_t value) { return {static_cast<char>(value >> 8), static_cast<char>(value)}; }

// SQLite's variable-length integer: groups of 7 bits, most significant first, the high bit set on all
// but the last (values under 2^56).
std::string varint(uint64_t value) {
  std::string bytes(1, static_cast<char>(value & 0x7f));
  for (value >>= 7; value != 0; value >>= 7) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7f)));
  return bytes;
}

constexpr uint8_t INDEX_INTERIOR = 0x02, TABLE_INTERIOR = 0x05, INDEX_LEAF = 0x0a, TABLE_LEAF = 0x0d;

// The bytes of a payload kept on an index page, the rest going to overflow pages.
uint64_t localBytes(uint64_t payload, uint32_t pageSize) {
  const uint64_t maxLocal = (pageSize - 12) * 64 / 255 - 23, minLocal = (pageSize - 12) * 32 / 255 - 23;
  if (payload <= maxLocal) return payload;
  const uint64_t local = minLocal + (payload - minLocal) % (pageSize - 4);
  return local <= maxLocal ? local : minLocal;
}

// The smallest payload with this many overflow pages.
uint64_t payloadWithOverflowPages(uint64_t pages, uint32_t pageSize) {
  return (pageSize - 12) * 32 / 255 - 23 + pages * (pageSize - 4);
}

// An index entry's cell (interior when child is not 0): a text key and the rowid 1, payload bytes in
// all, of which the record's header and the key's first letters are kept on the page, then the first
// overflow page's number.
std::string indexCell(uint32_t child, uint64_t payload, uint32_t pageSize, uint32_t firstOverflow) {
  std::string header;
  for (uint64_t headerBytes = 3; header.empty(); ++headerBytes) {
    const std::string text = varint((payload - headerBytes - 1) * 2 + 13);
    if (text.size() + 2 == headerBytes) header = varint(headerBytes) + text + '\x01';
  }
  const uint64_t local = localBytes(payload, pageSize);
  std::string cell = (child != 0 ? bigEndian32(child) : "") + varint(payload) + header;
  cell += std::string(local - header.size(), 'k');
  if (local < payload) cell += bigEndian32(firstOverflow);
  return cell;
}

// An index leaf's one entry: the key "a" and the rowid 1.
const std::string SMALL_ENTRY = varint(5) + std::string{'\x03', '\x0f', '\x01', 'a', '\x01'};

// A b-tree page: its header (on the first page after the file's header, at 100), the cell pointers
// and the cells laid from its end.
std::string treePage(uint8_t type, const std::vector<std::string>& cells, uint32_t rightChild, uint32_t pageSize,
                     size_t headerAt = 0) {
  const bool interior = type == INDEX_INTERIOR || type == TABLE_INTERIOR;
  std::string pointers;
  size_t content = pageSize;
  std::string page(pageSize, '\0');
  for (const std::string& cell : cells) {
    content -= cell.size();
    page.replace(content, cell.size(), cell);
    pointers += bigEndian16(static_cast<uint32_t>(content));
  }
  std::string header = std::string(1, static_cast<char>(type)) + bigEndian16(0) +
                       bigEndian16(static_cast<uint32_t>(cells.size())) + bigEndian16(content & 0xffff) + '\0';
  if (interior) header += bigEndian32(rightChild);
  page.replace(headerAt, header.size() + pointers.size(), header + pointers);
  return page;
}

// An overflow page: the next one's number (0 for none), then content.
std::string overflowPage(uint32_t next, uint32_t pageSize) {
  return bigEndian32(next) + std::string(pageSize - 4, 'k');
}

// >>the shapes

// A store file being shaped: the store made by SQLite with the table (the index's root on page 3,
// the table's on page 2), then pages written over it and its length set to the bound, the header's
// page count with it. Sparse: a few kB on disk.
class StoreFile {
 public:
  StoreFile(const fs::path& file, uint32_t pageSize, const std::string& rows) : file_(file), pageSize_(pageSize) {
    sqlite3* c = nullptr;
    sqlite3_open_v2(PathToUtf8(file).c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const std::string sql = "PRAGMA page_size = " + std::to_string(pageSize) +
                            "; CREATE TABLE shelf (key TEXT NOT NULL UNIQUE, value TEXT NOT NULL); " + rows;
    EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    sqlite3_close(c);
    std::ifstream in(file, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
  }

  uint32_t pageSize() const { return pageSize_; }
  std::string header() const { return bytes_.substr(0, 100); }
  uint32_t pages() const { return static_cast<uint32_t>(MAX_STORE_BYTES / pageSize_); }

  void put(uint32_t page, const std::string& bytes) {
    const size_t at = size_t{page - 1} * pageSize_;
    if (bytes_.size() < at + bytes.size()) bytes_.resize(at + bytes.size(), '\0');
    bytes_.replace(at, bytes.size(), bytes);
  }

  // Written over the store's file, as long as the bound; its change counter counts one more write, as
  // any program that writes it leaves it (so that an open connection reads the file again).
  void write() {
    const uint32_t changes = ++writes_;
    bytes_.replace(24, 4, bigEndian32(changes));
    bytes_.replace(92, 4, bigEndian32(changes));
    bytes_.replace(28, 4, bigEndian32(pages()));
    std::fstream out(file_, std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    out.close();
    fs::resize_file(file_, MAX_STORE_BYTES);
  }

 private:
  fs::path file_;
  uint32_t pageSize_;
  std::string bytes_;
  uint32_t writes_ = 1000;
};

// The index's root is its own child, through every cell and its right child; every key is a text as
// long as the file, kept on one overflow page that names itself. A seek compares about 3 keys at each
// of 20 levels, reading each whole.
void indexThatIsItsOwnChild(StoreFile& store) {
  const uint32_t size = store.pageSize();
  const uint64_t payload = payloadWithOverflowPages(store.pages() - 8, size);
  const std::string cell = indexCell(3, payload, size, 4);
  std::vector<std::string> cells((size - 12) / (cell.size() + 2), cell);
  store.put(3, treePage(INDEX_INTERIOR, cells, 3, size));
  store.put(4, overflowPage(4, size));
}

// The table's root is its own child; the index finds the row of "level".
void tableThatIsItsOwnChild(StoreFile& store) {
  const uint32_t size = store.pageSize();
  store.put(2, treePage(TABLE_INTERIOR, {bigEndian32(2) + varint(1)}, 2, size));
}

// An index as deep as SQLite's cursor goes (20 pages), the path of "level" through an interior page
// at each level whose one key fills its share of the file on overflow pages of its own, and a leaf
// on the other side: every page used once, but the leaves lie at unequal depths (a tree of equal
// depths this deep takes 2^19 pages, far more than the bound holds) and the entries' count is wrong.
void deepestIndex(StoreFile& store) {
  const uint32_t size = store.pageSize();
  constexpr uint32_t LEVELS = 20;
  const uint32_t overflowPages = (store.pages() - 2 * LEVELS - 3) / (LEVELS - 1);
  uint32_t next = 3 + LEVELS;  // after the interior pages and the last leaf
  for (uint32_t level = 0; level + 1 < LEVELS; ++level) {
    const uint32_t leaf = next++, firstOverflow = next;
    store.put(leaf, treePage(INDEX_LEAF, {SMALL_ENTRY}, 0, size));
    for (uint32_t i = 0; i < overflowPages; ++i, ++next)
      store.put(next, overflowPage(i + 1 < overflowPages ? next + 1 : 0, size));
    const std::string cell = indexCell(leaf, payloadWithOverflowPages(overflowPages, size), size, firstOverflow);
    store.put(3 + level, treePage(INDEX_INTERIOR, {cell}, 4 + level, size));
  }
  store.put(3 + LEVELS - 1, treePage(INDEX_LEAF, {SMALL_ENTRY}, 0, size));
}

// The schema: 150 tables under the first page, in leaves of 7 rows, each row's first column (its
// type, which SQLite never looks at) a text of about 1 MiB whose bytes past the page's share come from
// one overflow page that names itself; where each row's type ends, that page holds its name, root
// page and SQL. Reading the schema copied 1 MiB a row for as many rows as the instruction bound let
// it read (0.11 s of CPU) before the texts read from the schema were held to 1,000 bytes.
void schemaOfLongTexts(StoreFile& store) {
  const uint32_t size = store.pageSize();
  constexpr uint32_t TABLES = 150, ROWS_PER_LEAF = 7, SNIPPET = 29;
  const uint32_t leaves = (TABLES + ROWS_PER_LEAF - 1) / ROWS_PER_LEAF, overflow = 2 + leaves;
  const uint64_t minLocal = (size - 12) * 32 / 255 - 23, maxLocal = size - 35;
  // Where the snippets lie on the overflow page: far enough that a row's payload would leave more than
  // maxLocal bytes on the page, so that it leaves minLocal.
  const uint64_t firstSnippet = maxLocal - minLocal - 12;
  std::string content(size - 4, 'k');
  std::vector<std::string> cells;
  for (uint32_t i = 0; i < TABLES; ++i) {
    char name[8];
    std::snprintf(name, sizeof(name), "t%03u", i);
    const std::string sql = std::string("CREATE TABLE ") + name + "(a)";
    const std::string snippet = std::string(name) + name + '\x02' + sql;  // name, table name, root page 2, SQL
    const uint64_t at = firstSnippet + SNIPPET * i;
    content.replace(at, SNIPPET, snippet);
    // The type's length that puts its end at the snippet.
    for (uint64_t type = (1 << 20) - 70000;; ++type) {
      const std::string serials =
          varint(type * 2 + 13) + varint(4 * 2 + 13) + varint(4 * 2 + 13) + '\x01' + varint(sql.size() * 2 + 13);
      const uint64_t headerBytes = serials.size() + 1, payload = headerBytes + type + SNIPPET;
      const uint64_t surplus = minLocal + (payload - minLocal) % (size - 4);
      const uint64_t local = surplus <= maxLocal ? surplus : minLocal;
      if ((headerBytes + type - local) % (size - 4) != at) continue;
      std::string cell = varint(payload) + varint(i + 1) + varint(headerBytes) + serials;
      cell += std::string(local - headerBytes, 't') + bigEndian32(overflow);
      cells.push_back(cell);
      break;
    }
  }
  std::vector<std::string> pointers;
  for (uint32_t leaf = 0; leaf < leaves; ++leaf) {
    const auto first = cells.begin() + leaf * ROWS_PER_LEAF;
    const auto last = leaf + 1 < leaves ? first + ROWS_PER_LEAF : cells.end();
    store.put(2 + leaf, treePage(TABLE_LEAF, std::vector<std::string>(first, last), 0, size));
    if (leaf + 1 < leaves) pointers.push_back(bigEndian32(2 + leaf) + varint((leaf + 1) * ROWS_PER_LEAF));
  }
  std::string first = treePage(TABLE_INTERIOR, pointers, 1 + leaves, size, 100);
  store.put(1, store.header() + first.substr(100));
  store.put(overflow, bigEndian32(overflow) + content);
}

// The CPU seconds a call may take: the 1 s budget with five times headroom.
constexpr double CALL_SECONDS = 0.2;
// The memory a call may hold: the 256 MB budget with five times headroom.
constexpr uint64_t CALL_BYTES = 256'000'000 / 5;

// Stores at the bound of each shape that once hung a call (the first took 13 to 19 s for one Load
// at 64 MiB), and the stores the check itself reads longest: each call is timed on the thread's CPU
// clock and its memory measured (where this build has the meter); a refused store keeps every byte,
// nothing beside it or outside changes, and the other store still reads its value.
TEST_F(StorageTest, StoresAtTheBoundAreReadWithinTheBudgetOrRefused) {
  const StorageType user = StorageType::UserStorage;
  const fs::path file = fileOf(user);
  const fs::path folder = file.parent_path();
  const fs::path outside = root / "outside";
  const std::string malformed = "database disk image is malformed";
  // The sound store with the most rows the bound holds: 512-byte pages, the shortest keys (a row takes
  // 32 bytes of the file at most).
  const std::string mostRows = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < " +
                               std::to_string(MAX_STORE_BYTES / 33) +
                               ") INSERT INTO shelf SELECT n, 1 FROM r; INSERT INTO shelf VALUES ('level', '3');";
  struct Case {
    const char* name;
    uint32_t pageSize;
    std::string rows;           // SQL run on the new store before it is shaped
    void (*shape)(StoreFile&);  // nullptr: left as SQLite made it
    bool afterFirstLoad;        // written over the store while it is open
    std::string error;          // "": the store is sound and reads level 3
  };
  const Case cases[] = {
      {"index that is its own child, 512-byte pages", 512, "", indexThatIsItsOwnChild, false, malformed},
      {"index that is its own child, 4 kB pages", 4096, "", indexThatIsItsOwnChild, false, malformed},
      {"index that is its own child, 64 kB pages", 65536, "", indexThatIsItsOwnChild, false, malformed},
      {"index as deep as SQLite goes, written after the first Load", 512, "", deepestIndex, true, malformed},
      {"table that is its own child", 512, "INSERT INTO shelf VALUES ('level', '3')", tableThatIsItsOwnChild, false,
       malformed},
      {"index as deep as SQLite goes, filling the file", 512, "", deepestIndex, false, malformed},
      {"schema whose rows begin with 1 MiB on an overflow page naming itself", 65536, "", schemaOfLongTexts, false,
       "string or blob too big"},
      {"sound store with the most rows the bound holds", 512, mostRows, nullptr, false, ""},
  };
  Store("volume", 4, "shelf", StorageType::SystemStorage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshUserStore(outside);
    fs::remove(file);
    StoreFile store(file, c.pageSize, c.rows);
    if (c.afterFirstLoad) {
      store.write();
      EXPECT_EQ(Load("level", 7, "shelf", user), 7) << "the store made by SQLite is sound";
    }
    if (c.shape != nullptr) c.shape(store);
    store.write();
    const Files before = filesIn(folder), outsideBefore = filesIn(outside);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});

    auto measured = [&](const char* call, const std::function<void()>& body) {
      const test::Measured m = test::Measure(body);
      std::printf("%-60s %-5s %.3f s of CPU (limit %.1f s), %.1f MB (limit %.1f MB)\n", c.name, call, m.seconds,
                  CALL_SECONDS, m.peakBytes / 1e6, CALL_BYTES / 1e6);
      EXPECT_LT(m.seconds, CALL_SECONDS) << call;
      EXPECT_LT(m.peakBytes, CALL_BYTES) << call;
    };
    if (c.error.empty()) {
      measured("Load", [&] { EXPECT_EQ(Load("level", 7, "shelf", user), 3); });
      measured("Store", [&] { Store("level", 5, "shelf", user); });
      EXPECT_EQ(Load("level", 7, "shelf", user), 5);
    } else {
      measured("Load", [&] { test::ExpectError([&] { Load("level", 7, "shelf", user); }, "DbError", c.error); });
      measured("Store", [&] { test::ExpectError([&] { Store("level", 5, "shelf", user); }, "DbError", c.error); });
      EXPECT_EQ(Load("volume", 0, "shelf", StorageType::SystemStorage), 4) << "the other store is not affected";
      resetStorage(root / "system");
      std::ifstream after(file, std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(after), {}) == bytes) << "the store changed";
      EXPECT_TRUE(filesIn(folder) == before) << "the store's folder changed";
      EXPECT_TRUE(filesIn(outside) == outsideBefore) << "a file outside the store changed";
    }
  }
}

// A store longer than the bound is refused before SQLite reads it, when it is opened and when it grew
// so while open (another program's doing), and keeps every byte.
TEST_F(StorageTest, AStoreLongerThanTheBoundIsRefusedUnread) {
  const StorageType user = StorageType::UserStorage;
  const fs::path file = fileOf(user);
  const std::string error = "storage.db is longer than 4 MiB";
  for (bool whileOpen : {false, true}) {
    SCOPED_TRACE(whileOpen ? "grown while open" : "planted");
    freshUserStore(root / "outside");
    if (whileOpen) {
      EXPECT_EQ(Load("level", 7, "shelf", user), 3);
    }
    fs::resize_file(file, MAX_STORE_BYTES + 1);
    test::ExpectError([&] { Load("level", 7, "shelf", user); }, "DbError", error);
    test::ExpectError([&] { Store("level", 5, "shelf", user); }, "DbError", error);
    resetStorage(root / "system");
    EXPECT_EQ(fs::file_size(file), MAX_STORE_BYTES + 1);
  }
}

// Each file's bound, where SQLite meets it in a write, a truncation or a size hint: a file may end
// exactly at its bound, and not a page past it (a store grown past 4 MiB would be refused at every
// later start). The guard's file methods are called as SQLite calls them, on the store's file and on
// its journal during a write.
TEST_F(StorageTest, AFileEndsAtItsBoundAndNotAPagePast) {
  constexpr int PAGE = 512;  // the smallest page: slack of any page size shows
  sqlite3* c = nullptr;
  const std::string name = PathToUtf8(fs::absolute(fileOf(StorageType::SystemStorage)));
  ASSERT_EQ(sqlite3_open_v2(name.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, StoreVfsName()), SQLITE_OK);
  const std::string sql = "PRAGMA page_size = " + std::to_string(PAGE) +
                          "; CREATE TABLE shelf (key TEXT NOT NULL UNIQUE, value TEXT NOT NULL);"
                          " BEGIN; INSERT INTO shelf VALUES ('level', '3');";
  ASSERT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
  sqlite3_file* store = nullptr;
  sqlite3_file* journal = nullptr;
  sqlite3_file_control(c, "main", SQLITE_FCNTL_FILE_POINTER, &store);
  sqlite3_file_control(c, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal);
  ASSERT_NE(journal->pMethods, nullptr) << "the write has opened the journal";

  static const char zeros[PAGE] = {};
  using Change = int (*)(sqlite3_file*, sqlite3_int64 end);
  const struct {
    const char* name;
    Change change;  // asks for the file to end at end
  } changes[] = {
      {"write of its last page",
       [](sqlite3_file* f, sqlite3_int64 end) { return f->pMethods->xWrite(f, zeros, PAGE, end - PAGE); }},
      {"truncation", [](sqlite3_file* f, sqlite3_int64 end) { return f->pMethods->xTruncate(f, end); }},
      {"size hint",
       [](sqlite3_file* f, sqlite3_int64 end) { return f->pMethods->xFileControl(f, SQLITE_FCNTL_SIZE_HINT, &end); }},
  };
  const struct {
    const char* name;
    sqlite3_file* file;
    uint64_t bound;
  } files[] = {{"storage.db", store, MAX_STORE_BYTES}, {"storage.db-journal", journal, MAX_JOURNAL_BYTES}};
  for (const auto& f : files) {
    sqlite3_int64 size = 0;
    ASSERT_EQ(f.file->pMethods->xFileSize(f.file, &size), SQLITE_OK);
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(f.name) + ", " + change.name);
      const auto bound = static_cast<sqlite3_int64>(f.bound);
      EXPECT_EQ(change.change(f.file, bound), SQLITE_OK) << "ending at the bound";
      EXPECT_EQ(change.change(f.file, bound + PAGE), SQLITE_FULL) << "ending a page past it";
      EXPECT_EQ(f.file->pMethods->xTruncate(f.file, size), SQLITE_OK);
    }
  }
  EXPECT_EQ(StoreFileRefusal(name), "storage.db would grow past 4 MiB");
  sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(c);
}

}  // namespace
}  // namespace vondrel
