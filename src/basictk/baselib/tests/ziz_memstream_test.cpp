#include "basictk/baselib/ziz_memstream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string pattern(size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed)) % 26);
  return s;
}

zizBlockStreamBuf* blocksOf(zizMemoryStream& m) { return static_cast<zizBlockStreamBuf*>(m.buffer()); }

TEST(ZizBlockArray, GrowsSparselyAndFrees) {
  zizBlockArray a;
  ASSERT_TRUE(a.reset(16, 0));
  EXPECT_EQ(a.existing(3), nullptr);
  char* b = a.block(3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a.capacity(), 8);  // 2 x index + 2
  EXPECT_EQ(a.blockCount(), 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], 0);
  EXPECT_EQ(a.existing(3), b);
  char* p;
  int64_t room;
  ASSERT_TRUE(a.window(16 * 5 + 4, &p, &room));
  EXPECT_EQ(room, 12);
  EXPECT_EQ(p, a.existing(5) + 4);
  a.freeRange(4, 100);
  EXPECT_EQ(a.existing(5), nullptr);
  EXPECT_EQ(a.existing(3), b);
  ASSERT_TRUE(a.reserve(16 * 20 + 1));
  EXPECT_EQ(a.capacity(), 21);
  ASSERT_TRUE(a.resize(2));
  EXPECT_EQ(a.blockCount(), 0);  // block 3 went with the table's end
  a.clear();
  EXPECT_EQ(a.blockSize(), 0);
  EXPECT_EQ(a.block(0), nullptr);
  EXPECT_FALSE(a.reset(0, 4));
}

TEST(ZizMemoryStream, WritesAcrossBlocksAndReadsBack) {
  struct Case {
    const char* name;
    int64_t blockSize;
    size_t bytes;
  };
  const Case kCases[] = {
      {"3000 bytes in 1024-byte blocks", 1024, 3000},
      {"exact block multiple", 64, 640},
      {"one-byte blocks", 1, 100},
      {"empty", 1024, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zizMemoryStream m;
    ASSERT_TRUE(m.openBlocks(c.blockSize, nullptr));
    std::string data = pattern(c.bytes);
    m.write(data.data(), static_cast<int64_t>(data.size()));
    // Not flushed: the reader still sees the bytes.
    std::string back(c.bytes, '\0');
    EXPECT_EQ(m.read(back.data(), static_cast<int64_t>(back.size())), static_cast<int64_t>(c.bytes));
    EXPECT_EQ(back, data);
    EXPECT_EQ(m.size(), static_cast<int64_t>(c.bytes));
    EXPECT_EQ(blocksOf(m)->blocks().blockCount(), static_cast<int64_t>((c.bytes + c.blockSize - 1) / c.blockSize));
    EXPECT_EQ(m.contentBytes(), data);
    EXPECT_EQ(m.contents().bytes(), static_cast<int>(c.bytes));
  }
}

TEST(ZizMemoryStream, SparseWriteAndIndependentPositions) {
  zizMemoryStream m;
  ASSERT_TRUE(m.open(nullptr));
  m.write(pattern(3000).data(), 3000);
  m.seek(5000, std::ios_base::out);
  m.write("!", 1);
  EXPECT_EQ(m.size(), 5001);
  EXPECT_EQ(m.tell(std::ios_base::out), 5001);
  EXPECT_EQ(m.tell(std::ios_base::in), 0);
  m.seek(3000, std::ios_base::in);
  std::string gap(2001, 'x');
  EXPECT_EQ(m.read(gap.data(), 2001), 2001);
  EXPECT_EQ(gap, std::string(2000, '\0') + "!");
  EXPECT_EQ(m.contentBytes().size(), 5001u);

  // Read position back to 10, overwrite at the write position 10.
  m.seek(10, std::ios_base::out);
  m.write("ZZ", 2);
  m.seekBy(-4, std::ios_base::end, std::ios_base::in);
  char tail[8] = {};
  EXPECT_EQ(m.read(tail, 8), 4);
  EXPECT_EQ(std::string(tail, 4), std::string("\0\0\0!", 4));
  m.seek(10, std::ios_base::in);
  char two[2];
  m.read(two, 2);
  EXPECT_EQ(std::string(two, 2), "ZZ");
  EXPECT_EQ(m.size(), 5001);
  EXPECT_EQ(m.tell(std::ios_base::in | std::ios_base::out), -1);  // ambiguous side
  m.seek(-1, std::ios_base::in);
  EXPECT_EQ(m.state(), kZizStateBroken);

  // A write far beyond any table the blocks could have fails cleanly.
  zizMemoryStream far;
  ASSERT_TRUE(far.open(nullptr));
  far.seek(int64_t(1) << 50, std::ios_base::out);
  far.write("x", 1);
  EXPECT_EQ(far.state(), kZizStateBroken);
  EXPECT_EQ(far.size(), 0);
}

TEST(ZizMemoryStream, ValuesAndPutBack) {
  zizMemoryStream m;
  ASSERT_TRUE(m.open(zizNetworkFormat()));
  m.writeValue(7);
  m.writeText(pattern(2000).c_str());  // spans blocks
  m.writeReal(2.5);
  int32_t v = 0;
  zizCSBuf s;
  double d = 0;
  m.readInt(v);
  m.readWord(s);
  m.readReal(d);
  EXPECT_EQ(v, 7);
  EXPECT_STREQ(s.c_str(), pattern(2000).c_str());
  EXPECT_EQ(d, 2.5);
  EXPECT_TRUE(m.good());

  zizBlockStreamBuf* b = blocksOf(m);
  b->pubseekpos(0, std::ios_base::in);
  EXPECT_EQ(b->sungetc(), EOF);  // nothing before position 0
  b->pubseekpos(1024, std::ios_base::in);  // at a block boundary
  EXPECT_EQ(b->sputbackc('Q'), 'Q');
  EXPECT_EQ(b->sbumpc(), 'Q');
  EXPECT_EQ(m.contentBytes()[1023], 'Q');

  zizMemoryStream empty;
  ASSERT_TRUE(empty.open(nullptr));
  EXPECT_TRUE(empty.contents().isEmptyBuf());
  EXPECT_EQ(empty.size(), 0);
  char c;
  EXPECT_EQ(empty.read(&c, 1), 0);
  EXPECT_EQ(empty.state(), kZizStateEnd);
}

// Exposes the end-of-file overflow that cuts the storage.
class CuttableBlocks : public zizBlockStreamBuf {
 public:
  using zizBlockStreamBuf::overflow;
};

TEST(ZizMemoryStream, OverflowAtEndCutsTheStorage) {
  auto* blocks = new CuttableBlocks;
  ASSERT_NE(blocks->open(8, 0), nullptr);
  zizMemoryStream m;
  m.attach(blocks, nullptr);  // the stream owns it now
  m.write("0123456789", 10);
  char first[2];
  m.read(first, 2);  // a read window reaching past the cut
  m.seek(4, std::ios_base::out);
  EXPECT_NE(blocks->overflow(EOF), EOF);
  EXPECT_EQ(m.size(), 4);
  EXPECT_EQ(m.contentBytes(), "0123");
  char rest[8];
  EXPECT_EQ(m.read(rest, 8), 2);
  EXPECT_EQ(std::string(rest, 2), "23");
}

}  // namespace
