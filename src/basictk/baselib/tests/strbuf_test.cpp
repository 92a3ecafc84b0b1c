// Counted text buffer with a cached conversion.
#include "basictk/baselib/ziz_strbuf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <thread>

#include "basictk/baselib/thr.h"

namespace {

zizStrBuf* narrowBuf(const char* text, int capacity = 0) {
  int cap = capacity ? capacity : static_cast<int>(std::strlen(text)) + 1;
  char* d;
  zizStrBuf* b = zizStrBuf::createNarrow(cap, &d);
  std::memset(d, 0, static_cast<size_t>(cap));
  std::memcpy(d, text, std::strlen(text) + 1);
  return b;
}

TEST(StrBuf, CreateAndVersion) {
  wchar16* d;
  zizStrBuf* b = zizStrBuf::createWide(16, &d);
  EXPECT_EQ(static_cast<void*>(d), b->data());
  EXPECT_EQ(b->count(), 1);
  EXPECT_EQ(b->kind(), zizStrBuf::kWide);
  EXPECT_STREQ(b->versionTag(), "M-72");
  std::string sameText = "M-72";
  const char* narrow = reinterpret_cast<const char*>(1);
  const wchar16* wide = nullptr;
  EXPECT_EQ(b->queryVersion(sameText.c_str(), &narrow, &wide), b);
  EXPECT_EQ(static_cast<const void*>(wide), b->data());
  EXPECT_EQ(narrow, nullptr);  // no converted copy yet
  EXPECT_EQ(b->queryVersion("M-71", nullptr, nullptr), nullptr);
  EXPECT_EQ(b->queryVersion(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(b->count(), 1);
  b->release();

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(zizStrBuf::create(0, zizStrBuf::kNarrow, nullptr), testing::ExitedWithCode(1), "");
}

TEST(StrBuf, ConvertsOnceAndKeepsTheCopy) {
  zizStrBuf* b = narrowBuf("abc");
  const wchar16* w1 = nullptr;
  ASSERT_TRUE(b->getTexts(nullptr, &w1));
  EXPECT_EQ(std::u16string(w1), u"abc");
  EXPECT_EQ(b->convertedSize(), 8u);
  const wchar16* w2 = nullptr;
  const char* n = nullptr;
  ASSERT_TRUE(b->getTexts(&n, &w2));
  EXPECT_EQ(w1, w2);
  EXPECT_STREQ(n, "abc");
  const char* an = nullptr;
  const wchar16* aw = nullptr;
  b->attach(&an, &aw);
  EXPECT_EQ(b->count(), 2);
  EXPECT_EQ(aw, w1);
  b->release();
  b->release();
}

TEST(StrBuf, ResizeOfASharedBufferGivesANewOne) {
  zizStrBuf* b = narrowBuf("shared");
  b->attach(nullptr, nullptr);
  void* d = nullptr;
  zizStrBuf* r = b->resizeNarrow(32, &d, true);
  EXPECT_NE(r, b);
  EXPECT_EQ(r->count(), 1);
  EXPECT_EQ(b->count(), 1);
  EXPECT_STREQ(static_cast<char*>(d), "shared");
  EXPECT_STREQ(static_cast<char*>(b->data()), "shared");
  static_cast<char*>(d)[0] = 'S';
  EXPECT_STREQ(static_cast<char*>(b->data()), "shared");
  r->release();
  b->release();
}

TEST(StrBuf, InPlaceResizes) {
  // Smaller, same kind: the same block, capacity field unchanged, out untouched.
  zizStrBuf* b = narrowBuf("abcdef", 64);
  void* d = reinterpret_cast<void*>(0x1);
  zizStrBuf* r = b->resizeNarrow(8, &d, true);
  EXPECT_EQ(r, b);
  EXPECT_EQ(r->capacity(), 64u);
  EXPECT_EQ(d, reinterpret_cast<void*>(0x1));
  // Larger, same kind: the text survives the move.
  r = r->resizeNarrow(4096, &d, true);
  EXPECT_EQ(r->capacity(), 4096u);
  EXPECT_STREQ(static_cast<char*>(d), "abcdef");
  // Kind change with a converted copy: its bytes become the data.
  const wchar16* w = nullptr;
  ASSERT_TRUE(r->getTexts(nullptr, &w));
  zizStrBuf* k = r->resizeWide(64, &d, true);
  EXPECT_EQ(k, r);
  EXPECT_EQ(k->kind(), zizStrBuf::kWide);
  EXPECT_EQ(std::u16string(static_cast<wchar16*>(d)), u"abcdef");
  EXPECT_EQ(k->converted(), nullptr);
  k->release();
}

TEST(StrBuf, KindChangeWithoutACopyConvertsIntoANewBuffer) {
  zizStrBuf* b = narrowBuf("text");
  void* d = nullptr;
  zizStrBuf* r = b->resizeWide(32, &d, true);
  EXPECT_NE(r, b);  // the old one was released
  EXPECT_EQ(r->kind(), zizStrBuf::kWide);
  EXPECT_EQ(std::u16string(static_cast<wchar16*>(d)), u"text");
  const char* n = nullptr;
  ASSERT_TRUE(r->getTexts(&n, nullptr));
  EXPECT_STREQ(n, "text");
  r->release();
}

TEST(StrBuf, TextThatDoesNotConvertIsAnErrorForTheCaller) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  zizStrBuf* b = narrowBuf("bad \xff");
  const wchar16* w = u"x";
  EXPECT_FALSE(b->getTexts(nullptr, &w));
  EXPECT_EQ(w, nullptr);
  void* d = nullptr;
  EXPECT_EQ(b->resizeWide(32, &d, true), nullptr);
  EXPECT_EQ(b->count(), 1);
  EXPECT_STREQ(static_cast<char*>(b->data()), "bad \xff");
  b->release();
  std::setlocale(LC_CTYPE, "C");
}

TEST(StrBuf, HoldersOnSeveralThreads) {
  thrEnableThreading();
  zizStrBuf* b = narrowBuf("concurrent");
  auto work = [b] {
    for (int i = 0; i < 2000; ++i) {
      const wchar16* w = nullptr;
      b->attach(nullptr, nullptr);
      EXPECT_TRUE(b->getTexts(nullptr, &w));
      EXPECT_EQ(w[0], u'c');
      b->release();
    }
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(b->count(), 1);
  b->release();
}

}  // namespace
