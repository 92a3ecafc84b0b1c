// The server URL table: defaults, markers, joining, aliases, and the probe
// against the loopback server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "session/browser/tests/browser_test_support.h"
#include "session/ykv_urltable.h"

namespace {

std::string text(const xstring& s) { return s.isNull() ? std::string("<null>") : std::string(s.narrowText()); }

// A base no probe reaches: its lookups take the defaults.
const char kNowhere[] = "http://127.0.0.1:1/zom";

}  // namespace

TEST(YkvUrlTable, TheTwelveDefaults) {
  unsetenv("YKV_KQZ_PROPERTIES_URL");
  struct Case {
    const char* name;
    const char* path;
  };
  const Case kCases[] = {
      {"KQZProperties", "servlet/YkvGW"},
      {"NEWDOCPROPS", "servlet/RavenlockAuthGW/ozv.enterprise.URLProcessor/generateForm?u8&action=NEWDOCPROPS&cadName=A"},
      {"KQZCHECKIN", "servlet/RavenlockAuthGW/ozv.enterprise.URLProcessor/URLTemplateAction?u8&A&action=KQZCHECKINB"},
      {"getSolutionTypes", "servlet/RavenlockGW/com.qor.ykv.impl.KQZServerVersion/getSolutionTypes"},
      {"custom_search", "ozvcore/jsp/com/qor/ravenlock/qexl/search/custom_search.jsp"},
      {"GWJZVCS", "servlet/RavenlockAuthGW/com.qor.ykv.impl.GWJZVCS/doSoapAction"},
      {"PRT_IMAGE_GIF", "ozv/clients/images/drovik/prt_image.gif"},
      {"UploadInit", "servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.upload.UploadInit/getCacheDescriptor?fileno=A"},
      {"UploadNDTransact", "servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.upload.UploadNDTransact/upload"},
      {"DownloadND", "servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.download.DownloadND/download"},
      {"Vistrel_upload", "fairgrid/jsp/part/part_create.jsp?fileName=A/B.ebq&cadName=C&project=D&glimmerfall_upload=true"},
      {"EventConsole", "servlet/RavenlockAuthGW/ozv.enterprise.URLProcessor/URLTemplateAction?action=EventConsole&ws=A"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(getYkvURLText(kNowhere, false, c.name, {"A", "B", "C", "D"})), std::string(kNowhere) + "/" + c.path);
  }
  EXPECT_EQ(text(getYkvURLText(kNowhere, false, "NoSuchCommand")), "<null>");
  EXPECT_EQ(text(getYkvURLText("", false, "DownloadND")), "<null>");
  setenv("YKV_KQZ_PROPERTIES_URL", "other/path", 1);
  EXPECT_EQ(text(getYkvURLText(kNowhere, true, "KQZProperties")), "other/path");
  unsetenv("YKV_KQZ_PROPERTIES_URL");
}

TEST(YkvUrlTable, AliasesAndJoining) {
  struct Case {
    const char* url;
    const char* want;
  };
  const std::string upload = "servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.upload.UploadInit/getCacheDescriptor?fileno=";
  const std::string checkin = "servlet/RavenlockAuthGW/ozv.enterprise.URLProcessor/URLTemplateAction?u8&";
  const std::string srv = "http://127.0.0.1:1/srv";
  const std::string kAliasUpload = "alias:" + srv + ",UploadInit?17";
  const std::string kAliasCheckin = "alias:" + srv + ",KQZCHECKIN?x=1";
  const std::string kSlash = "alias:" + srv + "/,UploadInit?1";
  const Case kCases[] = {
      {kAliasUpload.c_str(), nullptr},
      {"alias:onlyone", ""},
      {"alias:a,b,c", ""},
      {"http://plain/url", "http://plain/url"},
      {kAliasCheckin.c_str(), nullptr},
      {kSlash.c_str(), nullptr},
  };
  EXPECT_EQ(text(serverUrlResolveAlias(kCases[0].url)), srv + "/" + upload + "17");
  for (int i = 1; i < 4; ++i) EXPECT_EQ(text(serverUrlResolveAlias(kCases[i].url)), kCases[i].want) << kCases[i].url;
  // KQZCHECKIN has two markers and an alias gives one: the second is empty.
  EXPECT_EQ(text(serverUrlResolveAlias(kCases[4].url)), srv + "/" + checkin + "x=1&action=KQZCHECKIN");
  // A base ending in "/" gets no second one.
  EXPECT_EQ(text(serverUrlResolveAlias(kCases[5].url)), srv + "/" + upload + "1");
  // Through the content transfer's slot once it is installed.
  ykvUrlTableInstall();
  EXPECT_EQ(std::string(kqzl_resolve_url(kCases[0].url).c_str()), srv + "/" + upload + "17");
  // A URL past the bound is the null string, never cut.
  std::string longArg(3000, 'a');
  EXPECT_EQ(text(getYkvURLText(srv.c_str(), false, "UploadInit", {longArg.c_str()})), "<null>");
}

TEST(YkvUrlTable, ServerTemplatesFromTheProbe) {
  btest::ZomServer server;
  ASSERT_TRUE(server.ok());
  const std::string base = server.url("");
  server.put("probe.txt",
             "CodebaseURL:" + base + "/\n"
             "ykv.url.UploadInit:/custom/init?n=<%s>&pct=%41\r\n"
             "ykv.url.DownloadND:evil<%n>\n"
             "ykv.url.GWJZVCS:\n"
             "not a property\n");
  ASSERT_TRUE(kqzl_cachedir_open("", "", nullptr));
  // The server's template, a literal "%" kept, joined without another "/".
  EXPECT_EQ(text(getYkvURLText(base.c_str(), false, "UploadInit", {"7"})), base + "/custom/init?n=7&pct=%41");
  // A marker other than <%s> from a server is refused: the default path.
  EXPECT_EQ(text(getYkvURLText(base.c_str(), false, "DownloadND")),
            base + "/servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.download.DownloadND/download");
  // An empty value falls back too; the absolute flag leaves the base out.
  EXPECT_EQ(text(getYkvURLText(base.c_str(), true, "GWJZVCS")),
            "servlet/RavenlockAuthGW/com.qor.ykv.impl.GWJZVCS/doSoapAction");
  // Probed once: later lookups use the cache.
  EXPECT_FALSE(server.request(0).empty());
  EXPECT_TRUE(server.request(1, 300).empty());
  std::string value;
  EXPECT_TRUE(ykvServerProperty(base.c_str(), "CodebaseURL", value));
  kqzl_cachedir_close();
}

TEST(YkvUrlTable, AFailedProbeIsAskedAgainAndAnotherCodebaseIgnored) {
  btest::ZomServer server;
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(kqzl_cachedir_open("", "", nullptr));
  const std::string base = server.url("");
  // No probe.txt: 404, defaults, probed again on each lookup.
  getYkvURLText(base.c_str(), false, "DownloadND");
  getYkvURLText(base.c_str(), false, "DownloadND");
  EXPECT_FALSE(server.request(1).empty());
  // A codebase of another origin is no name for this server.
  server.put("probe.txt", "CodebaseURL:http://elsewhere.example/x\nykv.url.DownloadND:/dl\n");
  try {
    EXPECT_EQ(text(ykvServerProperties(xstring((base + "//").c_str()))), base);
  } catch (const XHTTPError& e) {
    ADD_FAILURE() << e.status();
  }
  EXPECT_EQ(text(getYkvURLText(base.c_str(), false, "DownloadND")), base + "/dl");
  kqzl_cachedir_close();
}

TEST(YkvUrlTable, PropertyListBounds) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
    int32_t status;
  };
  const Case kCases[] = {
      {"plain", "a:1\nb:2\r\na:3\n", true, 0},
      {"error line", "a:1\nKQZProperties error: broken\n", false, 500},
      {"long line", "a:" + std::string(kYkvMaxProbeLine, 'x') + "\n", false, 406},
      {"long body", std::string(kYkvMaxProbeBody + 1, 'x'), false, 406},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> out;
    std::string codebase;
    int32_t status = 0;
    EXPECT_EQ(ykvParseProperties(c.body, out, &codebase, &status), c.ok);
    EXPECT_EQ(status, c.status);
    if (c.ok) {
      EXPECT_EQ(out["a"], "3");
      EXPECT_EQ(out["b"], "2");
    }
  }
}
