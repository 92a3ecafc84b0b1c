// The display-list dictionaries are constant once set up: reading and
// writing tokens of different counts leaves every entry as it was (a
// token's room comes from its own count), so a read on one thread never
// sees the lengths of a token on another.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/dl_read.h"
#include "display_test_util.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_startup.h"

using namespace dtest;

namespace {

// The bytes of every token dictionary and of its member entries.
std::vector<unsigned char> token_tables() {
  std::vector<unsigned char> bytes;
  auto add = [&](const DD_TABLE* e, int n) {
    const auto* p = reinterpret_cast<const unsigned char*>(e);
    bytes.insert(bytes.end(), p, p + sizeof(DD_TABLE) * n);
  };
  for (int kind = 0; kind <= 1024; ++kind) {
    const DD_TABLE* d = tvri_dl_token_dd(kind);
    if (!d) continue;
    add(d, 1);
    add(d->members, d->member_count);
    for (int i = 0; i < d->member_count; ++i)
      if (dd_kind(&d->members[i]) == DD_RECORD && d->members[i].members)
        add(d->members[i].members, d->members[i].member_count);
  }
  return bytes;
}

TEST(DisplayTables, ReadingAndWritingLeaveTheTokenDictionaries) {
  tvri_dl_read_install();
  ugc_startup();
  tvri_mdd_clear();
  const std::vector<unsigned char> before = token_tables();
  meshpart::PartOptions o;
  std::string error;
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    o.binary = binary;
    std::string small = meshpart::write_part(temp_dir(), "tables_small", meshpart::cube(1), o, &error);
    ASSERT_FALSE(small.empty()) << error;
    std::string large =
        meshpart::write_part(temp_dir(), "tables_large", meshpart::sphere(1, 6, 9), o, &error);
    ASSERT_FALSE(large.empty()) << error;
    EXPECT_EQ(load(large), 0);
    EXPECT_EQ(load(small), 0);
    tvri_mdd_clear();
    EXPECT_TRUE(before == token_tables());
  }
}

}  // namespace
