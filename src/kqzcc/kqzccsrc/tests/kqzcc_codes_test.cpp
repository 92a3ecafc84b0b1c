#include "kqzcc/kqzccsrc/kqzcc_codes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_path.h"

namespace {

int rows(const kqzccCodeMessage* table) {
  int n = 0;
  while (table[n].code != nullptr) ++n;
  return n;
}

TEST(KqzccCodes, TablesAsGoldenValues) {
  EXPECT_EQ(rows(kqzccConnectorCodes), 31);
  EXPECT_EQ(rows(kqzccCacheCodes), 38);
  const struct {
    const kqzccCodeMessage* table;
    const char* code;
    const char* message;  // null: not in the table
  } cases[] = {
      {kqzccConnectorCodes, "KQZCC_BAD", "Internal error: client connector is in an unstable state"},
      {kqzccConnectorCodes, "KQZCC_DEADLOCK", "Operation timed out waiting for a parallel operation"},
      {kqzccConnectorCodes, "KQZCC_NOT_ACTIVE", "Operation failed because client connector is terminating"},
      {kqzccConnectorCodes, "KQZCC_WS_CONNECT", "Warning: wrong client connection ID on server"},
      {kqzccCacheCodes, "KQZL_CACHE_INCOMPL", "Warning: updating cache"},
      {kqzccCacheCodes, "KQZL_EXIT", "Exiting after serious errors"},  // the first row wins
      {kqzccCacheCodes, "KQZL_UNDER_OP", "Operation failed because of conflict with a parallel operation"},
      {kqzccConnectorCodes, "KQZL_EXIT", nullptr},
      {kqzccConnectorCodes, "KQZCC_BA", nullptr},
      {kqzccConnectorCodes, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code ? c.code : "(null)");
    const char* got = kqzccTableMessage(c.table, c.code);
    if (c.message == nullptr)
      EXPECT_EQ(got, nullptr);
    else
      EXPECT_STREQ(got, c.message);
  }
}

// Every conflict code that the connector's sources name has a message.
TEST(KqzccCodes, EveryCodeLiteralIsInATable) {
  // The sources of every connector module below src/kqzcc (tests name codes
  // that are not in the tables on purpose).
  const std::filesystem::path root =
      std::filesystem::canonical(std::filesystem::path(ZOM_TEST_SOURCE_DIR) / "../..");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string p = e.path().string();
    if (p.find("/tests/") != std::string::npos || !e.is_regular_file()) continue;
    if (p.ends_with(".cpp") || p.ends_with(".h")) files.push_back(p);
  }
  ASSERT_FALSE(files.empty());
  std::set<std::string> seen;
  for (const std::string& f : files) {
    std::ifstream in(f);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // Quoted texts that begin with a family's prefix and hold only capitals
    // and underscores.
    for (size_t at = s.find("\"KQZ"); at != std::string::npos; at = s.find("\"KQZ", at + 1)) {
      size_t end = at + 1;
      while (end < s.size() && (std::isupper(static_cast<unsigned char>(s[end])) || s[end] == '_')) ++end;
      const std::string code = s.substr(at + 1, end - at - 1);
      if (end < s.size() && s[end] == '"' && (code.starts_with("KQZCC_") || code.starts_with("KQZL_")) &&
          code.size() > 6)
        seen.insert(code);
    }
  }
  EXPECT_GT(seen.size(), 10u);
  for (const std::string& code : seen) {
    SCOPED_TRACE(code);
    const kqzccCodeMessage* table = code.starts_with("KQZCC_") ? kqzccConnectorCodes : kqzccCacheCodes;
    EXPECT_NE(kqzccTableMessage(table, code.c_str()), nullptr);
  }
}

std::string text(const xstring& s) { return s.isNull() ? "<null>" : s.narrowText(); }

TEST(KqzccPath, SplitAndJoin) {
  const struct {
    const char* path;
    bool ok;
    const char* name;
    const char* directory;
  } cases[] = {
      {"part.prt", true, "part.prt", "<null>"},
      {"Folder/part.prt", true, "part.prt", "Folder"},
      {"/Folder//part.prt/", true, "part.prt", "Folder"},
      {"a/b/c", false, "<null>", "<null>"},
      {"", false, "<null>", "<null>"},
      {"//", false, "<null>", "<null>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    xstring name("x"), directory("y");
    EXPECT_EQ(kqzcc_split_path(xstring(c.path), name, directory), c.ok);
    EXPECT_EQ(text(name), c.name);
    EXPECT_EQ(text(directory), c.directory);
  }
  xstring name, directory;
  EXPECT_FALSE(kqzcc_split_path(xstring(), name, directory));
  EXPECT_EQ(text(kqzcc_join_path(xstring("part.prt"), xstring())), "part.prt");
  EXPECT_EQ(text(kqzcc_join_path(xstring("part.prt"), xstring("Folder"))), "Folder/part.prt");
}

TEST(KqzccPath, AppendUniqueText) {
  xptr<stringseq> seq(stringseq::create());
  kqzcc_append_unique_text(xstring("a"), seq.get());
  kqzcc_append_unique_text(xstring(), seq.get());  // null text: nothing
  kqzcc_append_unique_text(xstring("b"), seq.get());
  kqzcc_append_unique_text(xstring("a"), seq.get());  // duplicate: nothing
  kqzcc_append_unique_text(xstring("a"), nullptr);     // null sequence: nothing
  ASSERT_EQ(seq->count(), 2);
  EXPECT_EQ(text(seq->get(0)), "a");
  EXPECT_EQ(text(seq->get(1)), "b");

  xptr<stringseq> more(stringseq::create());
  more->append(xstring("b"));
  more->append(xstring("c"));
  more->append(xstring(""));
  kqzcc_append_unique_texts(more.get(), seq.get());
  kqzcc_append_unique_texts(nullptr, seq.get());
  ASSERT_EQ(seq->count(), 4);
  EXPECT_EQ(text(seq->get(2)), "c");
  EXPECT_EQ(text(seq->get(3)), "");
}

}  // namespace
