// Counted arrays: insert, delete and their misuse checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "basictk/ctmemmgr/arr.h"

namespace {

TEST(CountedArray, InsertAndDelete) {
  struct Case {
    const char* name;
    std::vector<int> start;
    bool insert;
    int index, n;
    std::vector<int> source;  // empty: none
    std::vector<int> expect;
  };
  const Case kCases[] = {
      {"append with zeros", {1, 2}, true, 2, 2, {}, {1, 2, 0, 0}},
      {"insert at front", {3}, true, 0, 2, {1, 2}, {1, 2, 3}},
      {"insert nothing", {1}, true, 1, 0, {}, {1}},
      {"delete middle", {1, 2, 3, 4}, false, 1, 2, {}, {1, 4}},
      {"delete last", {1, 2}, false, 1, 1, {}, {1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<int> buf = c.start;
    buf.resize(c.start.size() + 4);
    int count = static_cast<int>(c.start.size());
    void* at;
    if (c.insert) {
      at = arr_insert(buf.data(), sizeof(int), &count, c.index, c.n,
                      c.source.empty() ? nullptr : c.source.data());
    } else {
      int out[4] = {};
      at = arr_delete(buf.data(), sizeof(int), &count, c.index, c.n, out);
      for (int i = 0; i < c.n; ++i) EXPECT_EQ(out[i], c.start[c.index + i]);
    }
    EXPECT_EQ(at, buf.data() + c.index);
    EXPECT_EQ(std::vector<int>(buf.begin(), buf.begin() + count), c.expect);
  }
}

TEST(CountedArrayDeath, MisuseEndsTheProgram) {
  struct Case {
    const char* name;
    void (*op)();
    const char* line;
  };
  const Case kCases[] = {
      {"index past count",
       [] {
         int a[4], n = 1;
         arr_insert(a, 4, &n, 2, 1, nullptr);
       },
       "arr_insert wrong call. \n"},
      {"source inside the moved range",
       [] {
         int a[6] = {1, 2, 3}, n = 3;
         arr_insert(a, 4, &n, 1, 1, a + 2);
       },
       "arr_insert bad data pointer. \n"},
      {"delete past count",
       [] {
         int a[4], n = 2;
         arr_delete(a, 4, &n, 1, 2, nullptr);
       },
       "arr_delete wrong call. \n"},
      {"destination inside",
       [] {
         int a[4] = {1, 2, 3}, n = 3;
         arr_delete(a, 4, &n, 0, 1, a + 1);
       },
       "arr_delete  bad data pointer. \n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          dup2(2, 1);
          c.op();
          exit(0);
        },
        testing::ExitedWithCode(2), c.line);
  }
}

}  // namespace
