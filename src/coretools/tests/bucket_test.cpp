#include "coretools/bucket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

struct Data {
  int value;
};

TEST(BucketStore, TextKeysIgnoreCaseAndOneCharacterKeysLandInBucketZero) {
  BucketStore* s = bucket_store_create(sizeof(Data), 17, BUCKET_KEY_TEXT, nullptr, 16, 0);
  ASSERT_NE(s, nullptr);
  auto* d = static_cast<Data*>(bucket_store_find_or_add(s, "abc", BUCKET_KEY_TEXT, BUCKET_FIND_OR_ADD));
  ASSERT_NE(d, nullptr);
  d->value = 7;
  auto* found = static_cast<Data*>(bucket_store_find_or_add(s, "ABC", BUCKET_KEY_TEXT, BUCKET_FIND));
  EXPECT_EQ(found, d);
  EXPECT_EQ(found->value, 7);
  EXPECT_EQ(bucket_store_find_or_add(s, "abd", BUCKET_KEY_TEXT, BUCKET_FIND), nullptr);
  const char* singles[] = {"a", "Z", "7", ""};
  for (const char* k : singles) {
    SCOPED_TRACE(k);
    EXPECT_EQ(bucket_of_key(s, k), 0);
  }
  // The key part of an entry holds the upper-case copy.
  BucketStore* e = bucket_store_create(sizeof(Data), 5, BUCKET_KEY_TEXT, nullptr, 8, 1);
  char* entry = static_cast<char*>(bucket_store_find_or_add(e, "mIx", BUCKET_KEY_TEXT, BUCKET_ADD));
  EXPECT_STREQ(entry, "MIX");
  bucket_store_free(e);
  bucket_store_free(s);
}

TEST(BucketStore, HashFollowsTheByteTable) {
  // h = T[T[0 ^ 'A'] ^ 'B'] for "ABC" (the last character is left out):
  // T[65] = 234, T[234 ^ 66 = 168] = 105.
  BucketStore* s = bucket_store_create(4, 256, BUCKET_KEY_TEXT, nullptr, 8, 0);
  EXPECT_EQ(bucket_of_key(s, "ABC"), 105);
  EXPECT_EQ(bucket_of_key(s, "ABZ"), 105);
  bucket_store_free(s);
  // Int keys hash all four bytes of 1 = {1, 0, 0, 0}: T[1] = 87, T[87] = 195,
  // T[195] = 124, T[124] = 136.
  BucketStore* n = bucket_store_create(4, 256, BUCKET_KEY_INT, nullptr, 0, 0);
  int one = 1;
  EXPECT_EQ(bucket_of_key(n, &one), 136);
  bucket_store_free(n);
  // 16-bit text uses the low byte of each character.
  BucketStore* w = bucket_store_create(4, 256, BUCKET_KEY_WTEXT, nullptr, 8, 0);
  const char16_t key[] = {0x141, u'B', u'C', 0};  // low byte 'A'
  EXPECT_EQ(bucket_of_key(w, key), 105);
  bucket_store_free(w);
}

TEST(BucketStore, ModesAddFindAndRemove) {
  BucketStore* s = bucket_store_create(sizeof(Data), 3, BUCKET_KEY_INT, nullptr, 0, 0);
  int k = 42;
  auto* a = static_cast<Data*>(bucket_store_find_or_add(s, &k, BUCKET_KEY_INT, BUCKET_ADD));
  a->value = 1;
  auto* b = static_cast<Data*>(bucket_store_find_or_add(s, &k, BUCKET_KEY_INT, BUCKET_ADD));
  ASSERT_NE(b, nullptr);
  b->value = 2;
  EXPECT_EQ(static_cast<Data*>(bucket_store_find_or_add(s, &k, BUCKET_KEY_INT, BUCKET_FIND))->value, 1);
  // Remove takes the first of the two; the second is then found.
  EXPECT_NE(bucket_store_find_or_add(s, &k, BUCKET_KEY_INT, BUCKET_REMOVE), nullptr);
  EXPECT_EQ(static_cast<Data*>(bucket_store_find_or_add(s, &k, BUCKET_KEY_INT, BUCKET_FIND))->value, 2);
  // Removing the last entry empties the bucket.
  EXPECT_EQ(bucket_store_find_or_add(s, &k, BUCKET_KEY_INT, BUCKET_REMOVE), nullptr);
  EXPECT_EQ(bucket_store_find_or_add(s, &k, BUCKET_KEY_INT, BUCKET_FIND), nullptr);
  EXPECT_EQ(bucket_store_find_or_add(s, &k, BUCKET_KEY_INT, BUCKET_REMOVE), nullptr);
  EXPECT_EQ(bucket_store_iter_start(s), nullptr);
  // Find-or-add adds once.
  auto* c = bucket_store_find_or_add(s, &k, BUCKET_KEY_INT, BUCKET_FIND_OR_ADD);
  EXPECT_EQ(bucket_store_find_or_add(s, &k, BUCKET_KEY_INT, BUCKET_FIND_OR_ADD), c);
  EXPECT_EQ(bucket_store_find_or_add(nullptr, &k, BUCKET_KEY_INT, BUCKET_FIND), nullptr);
  EXPECT_EQ(bucket_store_find_or_add(s, nullptr, BUCKET_KEY_INT, BUCKET_FIND), nullptr);
  bucket_store_free(s);
}

TEST(BucketStore, IterationVisitsEveryEntryOnce) {
  BucketStore* s = bucket_store_create(sizeof(Data), 7, BUCKET_KEY_INT, nullptr, 0, 0);
  EXPECT_EQ(bucket_store_iter_start(s), nullptr);
  for (int i = 0; i < 50; ++i) {
    auto* d = static_cast<Data*>(bucket_store_find_or_add(s, &i, BUCKET_KEY_INT, BUCKET_ADD));
    d->value = i;
  }
  std::set<int> seen;
  for (void* p = bucket_store_iter_start(s); p; p = bucket_store_iter_next(s))
    EXPECT_TRUE(seen.insert(static_cast<Data*>(p)->value).second);
  EXPECT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    auto* d = static_cast<Data*>(bucket_store_find_or_add(s, &i, BUCKET_KEY_INT, BUCKET_FIND));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->value, i);
  }
  bucket_store_free(s);
}

TEST(BucketKeys, CompareByKind) {
  float a = 1.5f, b = 1.5f, c = 2.0f;
  EXPECT_EQ(bucket_key_equal(&a, &b, BUCKET_KEY_REAL, 0), 1);
  EXPECT_EQ(bucket_key_equal(&a, &c, BUCKET_KEY_REAL, 0), 0);
  const unsigned char x[3] = {1, 2, 3}, y[3] = {1, 2, 4};
  EXPECT_EQ(bucket_key_equal(x, y, BUCKET_KEY_BYTES, 2), 1);
  EXPECT_EQ(bucket_key_equal(x, y, BUCKET_KEY_BYTES, 3), 0);
  BucketStore* s = bucket_store_create(sizeof(Data), 11, BUCKET_KEY_BYTES, nullptr, 3, 1);
  auto* e = static_cast<unsigned char*>(bucket_store_find_or_add(s, x, BUCKET_KEY_BYTES, BUCKET_ADD));
  EXPECT_EQ(memcmp(e, x, 3), 0);
  EXPECT_EQ(bucket_store_find_or_add(s, y, BUCKET_KEY_BYTES, BUCKET_FIND), nullptr);
  EXPECT_EQ(bucket_store_find_or_add(s, x, BUCKET_KEY_BYTES, BUCKET_FIND), e);
  bucket_store_free(s);
}

}  // namespace
