#include "unidriver/unisrc/uni_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace unipath;

TEST(UniPaths, DirectoryJoinAndVersionSuffix) {
  struct Dir {
    const char* path;
    const char* dir;
  };
  for (const Dir& c : {Dir{"/ws/a/b.prt", "/ws/a"}, Dir{"/b.prt", "/"}, Dir{"b.prt", ""}, Dir{"", ""},
                       Dir{"a//b", "a/"}}) {
    EXPECT_EQ(directoryPart(c.path), c.dir) << c.path;
  }
  struct Join {
    const char *a, *b, *joined;
  };
  for (const Join& c : {Join{"/ws", "a.prt", "/ws/a.prt"}, Join{"/ws/", "a.prt", "/ws/a.prt"},
                        Join{"", "a.prt", "a.prt"}, Join{"/ws", "", "/ws"}, Join{"", "", ""}}) {
    EXPECT_EQ(join(c.a, c.b), c.joined) << c.a << " + " << c.b;
  }
  struct Suffix {
    const char *name, *bare;
  };
  for (const Suffix& c : {Suffix{"part.prt.3", "part.prt"}, Suffix{"part.prt.12", "part.prt"},
                          Suffix{"part.prt", "part.prt"}, Suffix{"part.", "part."}, Suffix{".7", ""},
                          Suffix{"part.3a", "part.3a"}, Suffix{"part", "part"}, Suffix{"a.-3", "a.-3"}}) {
    EXPECT_EQ(removeVersionSuffix(c.name), c.bare) << c.name;
  }
}

TEST(UniPaths, ClaimAndLocationTextKeepToTheRootBoundary) {
  struct Claim {
    const char* full;
    bool claimed;
    const char* local;
  };
  const char* root = "ozvws:///base/ws";
  for (const Claim& c : {Claim{"ozvws:///base/ws", true, ""}, Claim{"ozvws:///base/ws/a.prt", true, "/a.prt"},
                         Claim{"ozvws:///base/ws\\a.prt", true, "\\a.prt"},
                         Claim{"ozvws:///base/wsX", false, ""}, Claim{"ozvws:///base/wsX/a.prt", false, ""},
                         Claim{"ozvws:///base/other/a.prt", false, ""}, Claim{"ozvpub:///base/ws", false, ""},
                         Claim{"ozvws:///base/w", false, ""}}) {
    std::string local = "untouched";
    EXPECT_EQ(localNameUnder(c.full, root, local), c.claimed) << c.full;
    if (c.claimed) { EXPECT_EQ(local, c.local) << c.full; }
  }
  struct Text {
    const char *name, *text;
  };
  for (const Text& c : {Text{"", "ozvws:///base/ws"}, Text{"a.prt", "ozvws:///base/ws/a.prt"},
                        Text{"/a.prt", "ozvws:///base/ws/a.prt"}, Text{"/base/ws/a.prt", "ozvws:///base/ws/a.prt"},
                        Text{"/base/ws", "ozvws:///base/ws"},
                        Text{"/base/wsX/a.prt", "ozvws:///base/ws/base/wsX/a.prt"}}) {
    EXPECT_EQ(locationText("ozvws:", "/base/ws", root, c.name), c.text) << c.name;
  }
}

TEST(UniPaths, GenericInstanceAndExtensions) {
  struct Case {
    const char* name;
    bool instance;
    const char *generic, *inst;
  };
  for (const Case& c : {Case{"bolt<m6>.prt", true, "bolt.prt", "m6.prt"}, Case{"bolt.prt", false, "bolt.prt", ""},
                        Case{"dir/bolt<m8>.asm", true, "dir/bolt.asm", "m8.asm"},
                        Case{"bolt<m6.prt", false, "bolt<m6.prt", ""}}) {
    std::string generic, inst;
    EXPECT_EQ(genericAndInstance(c.name, generic, inst), c.instance) << c.name;
    EXPECT_EQ(generic, c.generic) << c.name;
    EXPECT_EQ(inst, c.inst) << c.name;
  }
  EXPECT_EQ(combineNames("bolt.prt", "m6.prt"), "bolt<m6>.prt");
  EXPECT_EQ(combineNames("bolt.prt", nullptr), "bolt.prt");
  EXPECT_EQ(withExtensionOf("m6", "bolt.prt"), "m6.prt");
  EXPECT_EQ(withExtensionOf("m6", "bolt"), "m6");
  EXPECT_EQ(withExtensionOf("m6", "bolt.longext"), "m6.longext");  // no cut to three letters
}

TEST(UniPaths, ServerTimes) {
  struct Case {
    const char* text;
    bool ok;
    int64_t seconds;
  };
  for (const Case& c : {Case{nullptr, true, 0}, Case{"1700000000123", true, 1700000000},
                        Case{"4102444800000", true, 4102444800},  // beyond 32 bits
                        Case{"9223372036854775807", true, 9223372036854775},
                        Case{"9223372036854775808", false, 0}, Case{"-1500", true, -2}, Case{"", false, 0},
                        Case{"12.5", false, 0}, Case{"1e3", false, 0}, Case{"-", false, 0},
                        Case{" 12", false, 0}}) {
    int64_t s = -99;
    EXPECT_EQ(millisecondsToSeconds(c.text, s), c.ok) << (c.text ? c.text : "(null)");
    if (c.ok) { EXPECT_EQ(s, c.seconds) << (c.text ? c.text : "(null)"); }
  }
  // The date text follows the local time of the seconds, the epoch included.
  for (int64_t t : {int64_t{0}, int64_t{1700000000}, int64_t{4102444800}}) {
    const std::u16string text = dateText(t);
    EXPECT_FALSE(text.empty()) << t;
  }
  EXPECT_NE(dateText(0), dateText(4102444800));
}

TEST(UniPaths, SizesAndListedNames) {
  struct Size {
    const char* text;
    bool ok;
    int64_t size;
  };
  for (const Size& c : {Size{"0", true, 0}, Size{"5368709120", true, 5368709120},  // beyond 32 bits
                        Size{"9223372036854775807", true, INT64_MAX}, Size{"9223372036854775808", false, 0},
                        Size{nullptr, false, 0}, Size{"", false, 0}, Size{"-1", false, 0}, Size{"12kB", false, 0},
                        Size{" 7", false, 0}}) {
    int64_t v = -99;
    EXPECT_EQ(parseSize(c.text, v), c.ok) << (c.text ? c.text : "(null)");
    EXPECT_EQ(v, c.ok ? c.size : -99) << (c.text ? c.text : "(null)");
  }
  for (const char* bad : {"", ".", "..", "a/b.prt", "a\\b.prt", "/", "..\\up"}) EXPECT_FALSE(isListableName(bad)) << bad;
  for (const char* good : {"a.prt", "...", ".hidden", "bolt<m6>.prt", "a..b"}) EXPECT_TRUE(isListableName(good)) << good;
}

}  // namespace
