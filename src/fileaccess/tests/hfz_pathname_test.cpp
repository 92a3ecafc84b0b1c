#include "fileaccess/hfz_pathname.h"

#include <gtest/gtest.h>

#include <string>

#include "coretools/lang.h"

namespace {

// A name comes in once and reaches the OS as the code set's bytes; what
// does not fit a path is refused, never cut into another name.
TEST(HfzPathName, OneFormByTheCodeSet) {
  struct Case {
    const char* name;
    int mode;
    std::u16string wide;
    std::string os;  // "" when refused
  };
  const std::u16string longest(HFZ_PATH_MAX - 1, u'a');
  const Case kCases[] = {
      {"plain", 0, u"/tmp/dir/part.prt.3", "/tmp/dir/part.prt.3"},
      {"Latin-1 letters and the euro sign", 0, u"/tmp/Zahnr\u00e4der-\u20ac.prt", "/tmp/Zahnr\xe4" "der-\x80.prt"},
      {"EUC letters", 1, u"/tmp/\u4e9c.prt", "/tmp/\xb0\xa1.prt"},
      {"the longest name", 0, longest, std::string(HFZ_PATH_MAX - 1, 'a')},
      {"one unit more", 0, longest + u"a", ""},
      // Fewer units than a path, but not once narrowed.
      {"longer in its bytes", 1, std::u16string(HFZ_PATH_MAX / 2, u'\u4e9c'), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int old = lang_set_mode(c.mode);
    const HfzPath p = HfzPath::from_wide(reinterpret_cast<const wchar16*>(c.wide.c_str()));
    EXPECT_EQ(std::string(p.c_str()), c.os);
    EXPECT_EQ(p.empty(), c.os.empty());
    if (!c.os.empty()) {
      EXPECT_EQ(p.wide(), c.wide);  // back to the units it came from
      EXPECT_EQ(std::string(HfzPath::from_os(c.os).c_str()), c.os);
    }
    lang_set_mode(old);
  }
}

TEST(HfzPathName, BytesAsTheOsReadsThem) {
  EXPECT_STREQ(HfzPath::from_os(std::string("a.prt\0b", 7)).c_str(), "a.prt");
  EXPECT_TRUE(HfzPath::from_os(std::string(HFZ_PATH_MAX, 'a')).empty());
  EXPECT_TRUE(HfzPath::from_wide(nullptr).empty());
  EXPECT_TRUE(HfzPath{}.empty());
}

}  // namespace
