/*
 * Checks the page host's reader of viewer pages, both on files and on markup in memory. One test
 * takes a page from the launcher's own writer through a file and back, so writer and reader have
 * to agree; the others feed hand-written markup straight to the parser, or files made in a scratch
 * folder to the reader. The tables hold one page per row with the result it must give, and every
 * row starts from a fresh page object, so nothing carries over between rows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "launch/pagewriter/pagewriter.h"
#include "launch/pagehost/page.h"
#include "testsupport/scratch_dir.h"

namespace {

// Upper case without braces is the form the parser must return: rows that write the id in lower
// case or inside braces are compared with this same string.
constexpr const char* kClsid = "7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17";

class PageTest : public ::testing::Test {
 protected:
  // Code that asks for the temporary folder gets the scratch folder while a test runs. TearDown
  // removes the variable; it does not bring back an earlier value.
  void SetUp() override { setenv("TMPDIR", dir_.c_str(), 1); }
  void TearDown() override { unsetenv("TMPDIR"); }
  // Binary mode keeps the byte count exact, which the size limit test relies on. The stream is a
  // temporary, so the file is flushed and closed before its path is returned.
  std::string write(const std::string& name, const std::string& text) {
    std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Must stay declared before dir_, whose initializer calls it: members are initialized in order
  // of declaration.
  testsupport::ScratchDir scratch_{"pagehost_page"};
  std::filesystem::path dir_ = scratch_.path();
};

TEST_F(PageTest, ReadsTheWritersPage) {
  // The page the launcher writes, by its own writer, with text that needs
  // escaping in the location.
  std::string model = write("a&b \"c\".prt", "x");
  // Only the width is set, so the size becomes 800 by 570. The variable can go again before the
  // page is written, because the size is handed over in w and h.
  setenv("QORZEQ_WIDTH", "800", 1);
  int w = 0, h = 0;
  getWindowSize(&w, &h);
  unsetenv("QORZEQ_WIDTH");
  // The path comes from the allocator passed in, here malloc, and is therefore released with free
  // at the end.
  char* path = writeViewerPage(model.c_str(), "qorzeq.exe", kZeqVersion, w, h, malloc);
  ASSERT_NE(path, nullptr);
  for (std::string loc : {std::string(path), "file://" + std::string(path)}) {
    SCOPED_TRACE(loc);
    PagehostPage page;
    ASSERT_EQ(pagehost_read_page(loc, &page), PAGEHOST_PAGE_OK);
    EXPECT_EQ(page.path, path);
    EXPECT_EQ(page.clsid, kClsid);
    EXPECT_EQ(page.width, 800);
    EXPECT_EQ(page.height, 570);
    // The applet's EMBED inside the COMMENT adds nothing.
    ASSERT_EQ(page.params.size(), 3u);
    EXPECT_EQ(page.params[0].name, "zomname");
    EXPECT_EQ(page.params[0].value, model);
    // Asked for in upper case here and in lower case on the next line: the lookup ignores case.
    ASSERT_NE(page.param("ZOMCLRSCHEME"), nullptr);
    EXPECT_EQ(*page.param("zomclrscheme"), "preKQZ");
    EXPECT_EQ(*page.param("zomtype"), "zeqprod");
    EXPECT_EQ(page.title, model) << "the page is titled with the model's location";
  }
  free(path);
}

// Markup the parser must accept, with the values it must find. In the entity row the width
// "6&#48;" decodes to "60", while "&nbsp;" and "&#0;" stay as written. In the row with nested
// markup only "yes" may win: the other zomname values sit in an EMBED, a COMMENT, an inner object
// or after the closing tag.
TEST_F(PageTest, MarkupForms) {
  struct Case {
    const char* name;
    const char* text;
    int width, height;
    const char* zomname;  // null: no such PARAM
    // Rows that leave this out expect an empty title; an explicit null marks the row in which no
    // object may be found.
    const char* title = "";
  } const kCases[] = {
      {"bare values, lower case", "<object classid=clsid:7c3a91f0-5b2e-4d68-9e41-2f6b8a0c5d17 "
                                  "width=10 height=20><param name=zomname value=a.prt></object>",
       10, 20, "a.prt"},
      {"single quotes, braces, blanks",
       "<OBJECT WIDTH=' 4096 ' HEIGHT='1' CLASSID='CLSID:{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}'>"
       "<PARAM NAME='zomname' VALUE='x > y'></OBJECT>",
       4096, 1, "x > y"},
      {"entities decoded, unknown kept",
       "<object classid=\"clsid:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17\" width=\"6&#48;\" "
       "height=\"5\"><param name=\"zom&#x6e;ame\" value=\"&lt;&amp;&quot;&apos;&gt;&nbsp;&#0;&x\">"
       "</object>",
       60, 5, "<&\"'>&nbsp;&#0;&x"},
      {"comments, script and an object in a comment first",
       "<!-- <object classid=clsid:00000000-0000-0000-0000-000000000000 width=1 height=1> -->"
       "<script>var s = '<object>';</script><comment><object></comment>"
       "<object classid=clsid:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17 width=2 height=3>"
       "<embed zomname=no><comment><param name=zomname value=no></comment>"
       "<object><param name=zomname value=nested></object>"
       "<param name=zomname value=yes></object><param name=zomname value=after>",
       2, 3, "yes"},
      {"no PARAM, object never closed",
       "<object classid=clsid:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17 width=2 height=3>", 2, 3,
       nullptr},
      {"title trimmed and decoded, the first one before the object",
       "<head><TITLE>\n a &amp; b.drw </title><title>second</title></head>"
       "<object classid=clsid:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17 width=2 height=3></object>"
       "<title>after</title>",
       2, 3, nullptr, "a & b.drw"},
      {"a title inside the object is no page title",
       "<object classid=clsid:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17 width=2 height=3>"
       "<title>inside</title></object>",
       2, 3, nullptr, ""},
      {"a title never closed takes the rest, the object in it unread",
       "<title>open <object classid=clsid:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17 width=2 height=3>", 0, 0,
       nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PagehostPage page;
    // Has to come before the comparisons below, since a null title cannot be compared with a
    // string.
    if (!c.title) {
      EXPECT_EQ(pagehost_parse_page(c.text, &page), PAGEHOST_PAGE_E_NO_OBJECT);
      continue;
    }
    ASSERT_EQ(pagehost_parse_page(c.text, &page), PAGEHOST_PAGE_OK);
    EXPECT_EQ(page.title, c.title);
    EXPECT_EQ(page.clsid, kClsid);
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
    const std::string* v = page.param("zomname");
    if (c.zomname) {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(*v, c.zomname);
    } else {
      EXPECT_EQ(v, nullptr);
    }
  }
}

// Each row breaks one rule. Sizes run from 1 to 4096, so 0 and 4097 both fail, and 99999999999999,
// too large for a 32-bit int, must be refused, not wrapped into range.
TEST_F(PageTest, BadPages) {
  const std::string ok_id = "classid=clsid:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17";
  struct Case {
    const char* name;
    std::string text;
    int status;
  } const kCases[] = {
      {"empty", "", PAGEHOST_PAGE_E_NO_OBJECT},
      {"only an applet", "<embed type=x width=1 height=1>", PAGEHOST_PAGE_E_NO_OBJECT},
      {"object in a comment only", "<!-- <object " + ok_id + " width=1 height=1>",
       PAGEHOST_PAGE_E_NO_OBJECT},
      {"tag never ends", "<object " + ok_id + " width=1 height=1", PAGEHOST_PAGE_E_NO_OBJECT},
      {"no classid", "<object width=1 height=1>", PAGEHOST_PAGE_E_BAD_CLASSID},
      {"not a clsid", "<object classid=java:x.class width=1 height=1>",
       PAGEHOST_PAGE_E_BAD_CLASSID},
      {"short clsid", "<object classid=clsid:7C3A91F0-5B2E width=1 height=1>",
       PAGEHOST_PAGE_E_BAD_CLASSID},
      {"size 0", "<object " + ok_id + " width=0 height=570>", PAGEHOST_PAGE_E_BAD_SIZE},
      {"too high", "<object " + ok_id + " width=600 height=4097>", PAGEHOST_PAGE_E_BAD_SIZE},
      {"percent", "<object " + ok_id + " width=100% height=5>", PAGEHOST_PAGE_E_BAD_SIZE},
      {"no height", "<object " + ok_id + " width=5>", PAGEHOST_PAGE_E_BAD_SIZE},
      {"huge digits", "<object " + ok_id + " width=99999999999999 height=5>",
       PAGEHOST_PAGE_E_BAD_SIZE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PagehostPage page;
    // No page can yield a negative width, so a changed value would show that a failed parse wrote
    // to the result.
    page.width = -7;
    EXPECT_EQ(pagehost_parse_page(c.text, &page), c.status);
    EXPECT_EQ(page.width, -7);  // unchanged on failure
  }
}

TEST_F(PageTest, LimitsOfTheFile) {
  PagehostPage page;
  EXPECT_EQ(pagehost_read_page((dir_ / "missing.html").string(), &page),
            PAGEHOST_PAGE_E_UNREADABLE);
  // A folder counts as unreadable, not as an empty page, which would give the no-object status.
  EXPECT_EQ(pagehost_read_page(dir_.string(), &page), PAGEHOST_PAGE_E_UNREADABLE);
  const std::string head =
      "<object classid=clsid:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17 width=1 height=1>";
  // Exactly 1 MiB reads; one byte more does not.
  std::string fits = head + std::string(kPageMaxBytes - head.size(), ' ');
  EXPECT_EQ(pagehost_read_page(write("fits.html", fits), &page), PAGEHOST_PAGE_OK);
  EXPECT_EQ(pagehost_read_page(write("big.html", fits + " "), &page), PAGEHOST_PAGE_E_TOO_LARGE);
  std::string many = head;
  // The bound is inclusive, so this adds one PARAM more than the limit. The object is never
  // closed, so all of them belong to it.
  for (size_t i = 0; i <= kPageMaxParams; ++i) many += "<param name=p value=v>";
  EXPECT_EQ(pagehost_parse_page(many, &page), PAGEHOST_PAGE_E_TOO_MANY_PARAMS);
}

}  // namespace
