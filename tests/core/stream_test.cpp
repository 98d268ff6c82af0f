/*
 * Tests Stream, a byte reader over viewed or owned bytes that keeps a read position. read takes
 * fixed-width values in little-endian order and readBE in big-endian order, floats included. A
 * read that would pass the end throws and leaves the position where it was. A position set past
 * the end counts as the end, and copies share the bytes but move their positions independently.
 */
#include "core/stream.hpp"

#include <gtest/gtest.h>

#include "support/expect_error.hpp"

#include <functional>

namespace vondrel {
namespace {

using test::ExpectError;

TEST(Stream, FixedWidthValuesInBothByteOrders) {
  const uint8_t bytes[] = {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF};
  struct Case {
    const char* what;
    std::function<int64_t(Stream&)> read;  // every value fits int64_t except u64, compared by bits
    int64_t expected;
  };
  // Each case reads from offset 0: u16 LE turns 0x80, 0x01 into 0x0180 and BE into 0x8001; as i16
  // BE, 0x8001 is -32767 in two's complement; i8 0x80 is -128.
  const Case cases[] = {
      {"u8", [](Stream& s) { return s.read<uint8_t>(); }, 0x80},
      {"i8", [](Stream& s) { return s.readBE<int8_t>(); }, -128},
      {"u16 LE", [](Stream& s) { return s.read<uint16_t>(); }, 0x0180},
      {"u16 BE", [](Stream& s) { return s.readBE<uint16_t>(); }, 0x8001},
      {"i16 LE", [](Stream& s) { return s.read<int16_t>(); }, 0x0180},
      {"i16 BE", [](Stream& s) { return s.readBE<int16_t>(); }, -32767},
      {"u32 LE", [](Stream& s) { return s.read<uint32_t>(); }, 0x03020180},
      {"u32 BE", [](Stream& s) { return s.readBE<uint32_t>(); }, 0x80010203},
      {"i32 BE", [](Stream& s) { return s.readBE<int32_t>(); }, -2147417597},
      {"u64 LE", [](Stream& s) { return static_cast<int64_t>(s.read<uint64_t>()); }, static_cast<int64_t>(0xFF06050403020180)},
      {"u64 BE", [](Stream& s) { return static_cast<int64_t>(s.readBE<uint64_t>()); }, static_cast<int64_t>(0x80010203040506FF)},
      {"i64 LE", [](Stream& s) { return s.read<int64_t>(); }, static_cast<int64_t>(0xFF06050403020180)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh view per case, so every read starts at the first byte.
    Stream s = Stream::View(std::span<const uint8_t>(bytes));
    EXPECT_EQ(c.read(s), c.expected);
  }

  // 1.0f, then -2.5 as float64, once in each byte order.
  const uint8_t floats[] = {0x00, 0x00, 0x80, 0x3F, 0x3F, 0x80, 0x00, 0x00,
                            0, 0, 0, 0, 0, 0, 0x04, 0xC0, 0xC0, 0x04, 0, 0, 0, 0, 0, 0};
  // The layout is a 4-byte float in each order, then an 8-byte double in each order: 24 bytes,
  // read back in that order.
  Stream s = Stream::View(std::span<const uint8_t>(floats));
  EXPECT_EQ(s.read<float>(), 1.0f);
  EXPECT_EQ(s.readBE<float>(), 1.0f);
  EXPECT_EQ(s.read<double>(), -2.5);
  EXPECT_EQ(s.readBE<double>(), -2.5);
  EXPECT_TRUE(s.atEnd());
  EXPECT_EQ(s.position(), sizeof floats);
}

TEST(Stream, ReadingPastTheEndFailsAndKeepsThePosition) {
  // Only three bytes, so each read below asks for more than there is.
  Stream s = Stream::Own(std::string("\x01\x02\x03", 3));
  const std::function<void()> reads[] = {
      [&] { s.read<uint32_t>(); },
      [&] { s.readBE<uint64_t>(); },
      [&] { s.readSpan(4); },
      [&] { s.readString(4); },
      [&] { char buf[4]; s.readBytes(buf, 4); },
  };
  for (size_t i = 0; i < std::size(reads); ++i) {
    SCOPED_TRACE(i);
    ExpectError([&] { reads[i](); }, "IOError", "cannot read from stream");
    // Because a failed read leaves the position at 0, every later case and the reads after the
    // loop still start at the first byte.
    EXPECT_EQ(s.position(), 0u);
  }
  // 0x01 then 0x02 read in big-endian order.
  EXPECT_EQ(s.readBE<uint16_t>(), 0x0102);
  char buf[4] = {};
  EXPECT_EQ(s.readSome(buf, 4), 1u);  // a partial read reports what it got
  EXPECT_EQ(buf[0], 3);
  EXPECT_TRUE(s.atEnd());

  // A position past the end (an AU data offset beyond the file) is allowed: the stream is at its end.
  s.setPosition(100);
  EXPECT_TRUE(s.atEnd());
  // remaining() reports 0 here rather than a negative or wrapped count.
  EXPECT_EQ(s.remaining(), 0u);
  EXPECT_TRUE(s.readRest().empty());
  EXPECT_THROW(s.read<uint8_t>(), Error);
}

TEST(Stream, CopiesShareTheBytesAndKeepTheirOwnPosition) {
  Stream a = Stream::Own(std::vector<uint8_t>{'g', 'l', 'T', 'F', 'x'});
  // b is copied before any read, so its position stays 0 whatever a reads.
  Stream b = a;
  EXPECT_EQ(a.readString(4), "glTF");
  EXPECT_EQ(b.position(), 0u);
  a = Stream();  // the copy keeps the bytes alive
  // b reads from its own position 0, so it gets all five bytes, not just what a left.
  EXPECT_EQ(b.readRestAsString(), "glTFx");
  EXPECT_TRUE(b.atEnd());
}

}  // namespace
}  // namespace vondrel
