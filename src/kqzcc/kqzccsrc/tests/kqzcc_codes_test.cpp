/*
 * Compares the connector, cache and loader message tables with literal copies, then checks how a
 * message is looked up by its code. The connector and cache tables are walked row by row to their
 * null end row, while loader messages are asked for one code at a time and the loader's list macro
 * is expanded to check its codes and their order. The last two tests cover the path helpers, which
 * split and join a folder and a name and append texts without duplicates. Since the expected rows
 * are literal and compared by position, a changed code, message or row order in a table has to be
 * matched here.
 */
#include "kqzcc/kqzccsrc/kqzcc_codes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_path.h"
#include "kqzcc/kqzccsrc/kqzl_loader_http.h"

namespace {

// An expected row. Arrays of it carry no null end row, because their length is known from their
// type.
struct Row {
  const char* code;
  const char* message;
};

// The three tables as hosts, reports and peers see them, row for row.
const Row kConnector[] = {
    {"KQZCC_BAD", "Internal error: client connector is in an unstable state"},
    {"KQZCC_BAD_SET", "Client connector entering unstable state by an external request"},
    {"KQZCC_MIDDLEWARE", "Middleware exception"},
    {"KQZCC_DEADLOCK", "Operation timed out waiting for a parallel operation"},
    {"KQZCC_NAME_CONFLICT", "Name conflict: instance belongs to another generic document"},
    {"KQZCC_NOT_ACTIVE", "Operation failed because client connector is terminating"},
    {"KQZCC_NOT_FOUND", "Document(s) not found"},
    {"KQZCC_NOT_SATISFY", "Operation not applicable to document(s), see other conflicts for details"},
    {"KQZCC_NOWS", "Internal error: workspace is not assigned"},
    {"KQZCC_NO_CACHE", "File content not cached in current mode"},
    {"KQZCC_NO_CONNECTION", "Operation failed: not connected to server"},
    {"KQZCC_NO_ID", "Internal error: document not found by DB ID"},
    {"KQZCC_NO_SERVER", "Internal error: server is not assigned"},
    {"KQZCC_RDONLY", "Document is read only"},
    {"KQZCC_RD_IT", "Content not found on read"},
    {"KQZCC_RD_LOC", "Failed to cache or read an internal file"},
    {"KQZCC_RD_ORD", "Internal error: wrong sequence of calls on read"},
    {"KQZCC_RD_RQ", "Download/read request failed"},
    {"KQZCC_SV_DUP", "Internal error: duplicate content on save"},
    {"KQZCC_SV_DIRECT", "Current caching mode inappropriate for this operation (unable to seek)"},
    {"KQZCC_SV_G_GEN", "Internal error: attempt to save non-ghost instance of a ghost document"},
    {"KQZCC_SV_LOC", "Failed to handle an internal file"},
    {"KQZCC_SV_NAME_CONFL", "Name conflict on save: instance belongs to another generic document"},
    {"KQZCC_SV_NO_G_GEN", "Internal error: attempt to save ghost instance of a non-ghost document"},
    {"KQZCC_SV_ORD", "Internal error: wrong sequence of calls on save"},
    {"KQZCC_SV_RQ", "Save/Upload request failed"},
    {"KQZCC_OUT_OF_SET", "Internal error: document is not in control list on save"},
    {"KQZCC_TOO_BAD", "Internal error: client connector entering unstable state because of prior errors"},
    {"KQZCC_UNPREDICT", "Internal error: unpredicted document on save"},
    {"KQZCC_WS_CREATED", "Warning: workspace created on server"},
    {"KQZCC_WS_CONNECT", "Warning: wrong client connection ID on server"},
};

// Rows are compared by position, so the two KQZL_EXIT rows must keep their order: swapped, a
// lookup would answer "Exit by user request".
const Row kCache[] = {
    {"KQZL_CACHE_INCOMPL", "Warning: updating cache"},
    {"KQZL_DIR_CREATE", "Fatal error: Cannot create disk cache directory"},
    {"KQZL_DIR_LOCATE", "Fatal error: Cannot find disk cache directory"},
    {"KQZL_DOC_HAS_FOLDER", "Document target folder is assigned"},
    {"KQZL_DOC_IS_CACHED", "Document is cached"},
    {"KQZL_DOC_IS_GHOST", "Document is a ghost"},
    {"KQZL_DOC_IS_NEW", "Document is new"},
    {"KQZL_DOC_IS_PRIVATE", "Read only document is modified"},
    {"KQZL_DOC_IS_REMOTE", "Document exists on server"},
    {"KQZL_DOC_MODIFIABLE", "Document is writeable"},
    {"KQZL_DOC_MODINWS", "Document is modified on server"},
    {"KQZL_DOC_MODLOC", "Document is modified locally (upload required)"},
    {"KQZL_DOC_NEEDSDOWNL", "Document needs download"},
    {"KQZL_DOC_NONEED_DOWNL", "Document does not need download"},
    {"KQZL_DOC_NOT_MODINWS", "Document is not modified on server"},
    {"KQZL_DOC_NOT_MODLOC", "Document is not modified locally"},
    {"KQZL_DOC_NOT_NEW", "Document is not new"},
    {"KQZL_DOC_NOT_REMOTE", "Document does not exist on server"},
    {"KQZL_DOC_NO_CACHED", "Document is not cached"},
    {"KQZL_DOC_NO_FOLDER", "Document target folder is not assigned"},
    {"KQZL_DOC_NO_GHOST", "Document is not a ghost"},
    {"KQZL_DOC_NO_PRIVATE", "Document is not modified illegally"},
    {"KQZL_DOC_READONLY", "Document is read only"},
    {"KQZL_DROP_FILE", "Internal error: failed to drop saved content (opened reader)"},
    {"KQZL_DUP_INIT", "Internal error: double attempt to initialize disk cache directory"},
    {"KQZL_DUPL_NAMES", "Fatal error: unresolved name/ID collision"},
    {"KQZL_EMPTY_CACHE", "Cache folder created"},
    {"KQZL_ERROR_OLDCACHE", "Fatal error: Unable to back up corrupt cache directory"},
    {"KQZL_EXIT", "Exiting after serious errors"},
    {"KQZL_FAIL_TO_KEEP", "Fatal error: failed to save cache index file"},
    {"KQZL_FILE_ERASE", "Warning: file erase operation failed in disk cache"},
    {"KQZL_FILE_EXISTS", "Warning: internal file is lost, data may be lost"},
    {"KQZL_FILE_MOVE", "Warning: file move operation failed in disk cache"},
    {"KQZL_INIT", "Fatal error: failed to initialize disk cache"},
    {"KQZL_EXIT", "Exit by user request"},
    {"KQZL_OLDCACHE", "Warning: corrupt cache directory backed up"},
    {"KQZL_RECREATE_CACHE", "Disk cache directory recreated"},
    {"KQZL_UNDER_OP", "Operation failed because of conflict with a parallel operation"},
};

// Sorted by code.
const Row kLoader[] = {
    {"JZVCLD_BAD_CONNECTION", "Unable to establish connection"},
    {"JZVCLD_CONNECTION_FAILURE", "Connection failed"},
    {"JZVCLD_DOWN1_FAILED", "Download stage 1 failed"},
    {"JZVCLD_DOWN_FAILED", "Failed to download content"},
    {"JZVCLD_LOCAL_DISK", "Unable to open internal file"},
    {"JZVCLD_NO_REG_ID", "Internal error: unregistered container ID on download"},
    {"JZVCLD_WRONG_DATA", "Internal error: unexpected data on upload or download"},
    {"JZVCLD_WRONG_DATA_DOWN", "Internal error: unexpected data on download stage 1"},
    {"JZVCLD_WRONG_DATA_UP2", "Internal error: unexpected data on upload stage 2"},
    {"JZVCLD_WRONG_ORDER", "Internal error: wrong sequence of items on download"},
    {"JZVCLD_WRONG_STREAM", "Error copying streams on upload or download (check disk space)"},
    {"JZVCLD_ZAZ_EXCEPTION", "Exception"},
};

// Turns an entry of the loader's list macro into a Row. The code's own token becomes the string,
// so JZVCLD_DOWN_FAILED gives "JZVCLD_DOWN_FAILED", and a renamed code shows up as a difference
// from the literal table.
#define KQZCC_TEST_ROW(code, message) {#code, message},
// Used for the number and order of the codes; the messages are compared through
// jzvcld_table_message instead.
const Row kLoaderList[] = {JZVCLD_LOADER_CODES(KQZCC_TEST_ROW)};
#undef KQZCC_TEST_ROW

// N is deduced from the expected array, so a row added there is counted without further change.
// The function must return void for ASSERT_EQ to compile, and a failed assertion leaves just this
// function, so the caller goes on to its next table.
template <size_t N>
void expectTable(const kqzccCodeMessage* table, const Row (&want)[N]) {
  // Counts the rows before the end row. A table without a null code at its end would be read past
  // its last element.
  size_t n = 0;
  while (table[n].code != nullptr) ++n;
  // Stops here on a different length, because the loop below would otherwise index a shorter table
  // beyond its end.
  ASSERT_EQ(n, N);
  for (size_t i = 0; i < N; ++i) {
    // Names the expected code in a failure, which a bare index would not.
    SCOPED_TRACE(want[i].code);
    EXPECT_STREQ(table[i].code, want[i].code);
    EXPECT_STREQ(table[i].message, want[i].message);
  }
}

TEST(KqzccCodes, TablesHoldEveryCodeWithItsMessage) {
  expectTable(kqzccConnectorCodes, kConnector);
  expectTable(kqzccCacheCodes, kCache);
  // Must hold before the loop, which uses one index for both arrays.
  ASSERT_EQ(std::size(kLoaderList), std::size(kLoader));
  for (size_t i = 0; i < std::size(kLoader); ++i) {
    SCOPED_TRACE(kLoader[i].code);
    EXPECT_STREQ(kLoaderList[i].code, kLoader[i].code);
    EXPECT_STREQ(jzvcld_table_message(kLoader[i].code), kLoader[i].message);
  }
}

// A code is found by its exact text, the first row winning; only "KQZL_EXIT"
// stands twice, and its second row is never given.
TEST(KqzccCodes, LookupByExactTextFirstRowWins) {
  // Shared by both tables, so a code that stood once in each would count as repeated too. Holding
  // std::string makes the comparison one of text, not of pointers.
  std::set<std::string> seen;
  std::vector<std::string> repeated;
  for (const kqzccCodeMessage* table : {kqzccConnectorCodes, kqzccCacheCodes})
    for (const kqzccCodeMessage* row = table; row->code != nullptr; ++row)
      if (!seen.insert(row->code).second) repeated.push_back(row->code);
  // A code standing three times would be listed twice here, so this also limits KQZL_EXIT to two
  // rows.
  EXPECT_EQ(repeated, std::vector<std::string>{"KQZL_EXIT"});
  // Comparing neighbours strictly rules out duplicates as well as wrong order. The order is that
  // of the character codes, where digits come before the underscore: JZVCLD_DOWN1_FAILED precedes
  // JZVCLD_DOWN_FAILED because '1' is 0x31 and '_' is 0x5F.
  for (size_t i = 1; i < std::size(kLoader); ++i)
    EXPECT_LT(std::strcmp(kLoader[i - 1].code, kLoader[i].code), 0) << kLoader[i].code;

  // The misses cover a code of the other family, a code cut short by one letter, one with a
  // trailing space and a null code. A lookup by prefix or with trimming would fail here.
  const struct {
    const kqzccCodeMessage* table;
    const char* code;
    const char* message;  // null: not in the table
  } cases[] = {
      {kqzccCacheCodes, kqzcc::KQZL_EXIT, "Exiting after serious errors"},
      {kqzccConnectorCodes, kqzcc::KQZCC_WS_CONNECT, "Warning: wrong client connection ID on server"},
      {kqzccConnectorCodes, kqzcc::KQZL_EXIT, nullptr},  // the other family's table
      {kqzccCacheCodes, kqzcc::KQZCC_BAD, nullptr},
      {kqzccConnectorCodes, "KQZCC_BA", nullptr},
      {kqzccConnectorCodes, "KQZCC_BAD ", nullptr},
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
  // The beginning of several loader codes, such as JZVCLD_WRONG_DATA, but not a code itself, so it
  // finds nothing.
  EXPECT_EQ(jzvcld_table_message("JZVCLD_WRONG"), nullptr);
  EXPECT_EQ(jzvcld_table_message(nullptr), nullptr);
}

// Shows a null string as "<null>", so that the expected values can tell it from an empty one.
std::string text(const xstring& s) { return s.isNull() ? "<null>" : s.narrowText(); }

TEST(KqzccPath, SplitAndJoin) {
  // A path holds a name and at most one folder. Empty parts between slashes are dropped, so
  // "/Folder//part.prt/" still has two parts and is accepted, while "a/b/c" has three and "//" has
  // none, and both fail.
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
    // Filled beforehand to show that the outputs are overwritten in each case: a failed split sets
    // both to null, and a path without a folder sets the directory to null.
    xstring name("x"), directory("y");
    EXPECT_EQ(kqzcc_split_path(xstring(c.path), name, directory), c.ok);
    EXPECT_EQ(text(name), c.name);
    EXPECT_EQ(text(directory), c.directory);
  }
  xstring name, directory;
  // A null path fails just as an empty one does.
  EXPECT_FALSE(kqzcc_split_path(xstring(), name, directory));
  // A null directory adds no slash in front of the name.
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
  // The three ignored calls leave two texts, in the order in which they were first appended.
  ASSERT_EQ(seq->count(), 2);
  EXPECT_EQ(text(seq->get(0)), "a");
  EXPECT_EQ(text(seq->get(1)), "b");

  xptr<stringseq> more(stringseq::create());
  more->append(xstring("b"));
  more->append(xstring("c"));
  // An empty text is not null, so it is appended like another text.
  more->append(xstring(""));
  // "b" is already held, so of the three texts "c" and the empty one are added: 2 + 2 = 4.
  kqzcc_append_unique_texts(more.get(), seq.get());
  // A null source is accepted and adds nothing.
  kqzcc_append_unique_texts(nullptr, seq.get());
  ASSERT_EQ(seq->count(), 4);
  EXPECT_EQ(text(seq->get(2)), "c");
  EXPECT_EQ(text(seq->get(3)), "");
}

}  // namespace
