// Server document names as a user types them: the parts of
// "ozvws:/WORKSPACE/DOCUMENT", the server from the option or ZEQ_SERVER,
// and the names refused with their reason.
#include <gtest/gtest.h>

#include <cstdlib>

#include "session/ykv_servername.h"

namespace {

TEST(ServerName, PartsServerAndRefusals) {
  struct Case {
    const char* name;
    const char* option;
    const char* env;  // ZEQ_SERVER, null: unset
    const char* values;  // the property values, or the start of the reason
    bool parsed;
  } const cases[] = {
      {"ozvws:/Default_WS/sample.asm", "local", nullptr, "Ravenlock;local;Default_WS;true;sample.asm", true},
      {"ozvws://WS/a.prt", "", "http://127.0.0.1:8642", "Ravenlock;http://127.0.0.1:8642;WS;true;a.prt", true},
      {"ozvws:/WS/a.prt", "local", "http://h:1", "Ravenlock;local;WS;true;a.prt", true},  // the option first
      {"ozvws:/WS/a.prt", "", nullptr, "ozvws:/WS/a.prt: no server named", false},
      {"ozvws:/WS/a.prt", "", "", "ozvws:/WS/a.prt: no server named", false},
      {"ozvws:WS/a.prt", "local", nullptr, "ozvws:WS/a.prt: give a server document as", false},
      {"ozvws:/a.prt", "local", nullptr, "ozvws:/a.prt: give", false},
      {"ozvws:/WS/", "local", nullptr, "ozvws:/WS/: give", false},
      {"ozvws:/WS/sub/a.prt", "local", nullptr, "ozvws:/WS/sub/a.prt: give", false},
      {"ozvws:/W;S/a.prt", "local", nullptr, "\"W;S\": a server, workspace or document name with \";\"", false},
      {"ozvws:/WS/a.prt", "http://h/;x", nullptr, "\"http://h/;x\": a server", false},
      {"/tmp/sample.asm", "local", nullptr, "not a server document name", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.env) setenv("ZEQ_SERVER", c.env, 1);
    else unsetenv("ZEQ_SERVER");
    ykvServerDocument d;
    std::string why;
    ASSERT_EQ(ykvParseServerDocumentName(c.name, c.option, d, why), c.parsed) << why;
    if (c.parsed) EXPECT_EQ(ykvLocationValues(d), c.values);
    else EXPECT_EQ(why.rfind(c.values, 0), 0u) << why;
  }
  unsetenv("ZEQ_SERVER");
  EXPECT_TRUE(ykvIsServerDocumentName("ozvws:x"));
  EXPECT_FALSE(ykvIsServerDocumentName("ozvpub:/x/y"));
}

}  // namespace
