// The older table form (releases up to 1250), the user data of files below
// release 960, and files compressed after their table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fileaccess/hfz.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_toc.h"
#include "ugc_test_util.h"

using namespace ugctest;

namespace {

ugc_file* open_out(const std::string& name, int release, int type = 4) {
  std::u16string p = wide(path_of(name));
  return ugc_open_output(p.c_str(), type, release, nullptr, nullptr, nullptr);
}

ugc_file* open_in(const std::string& name, int type = 4) {
  std::u16string p = wide(path_of(name));
  return ugc_open_input(p.c_str(), type, nullptr, nullptr, nullptr, nullptr);
}

ugc_file* open_edit(const std::string& name, int type = 4) {
  VykFile* v = hfz_new_from_path(path_of(name).c_str());
  ugc_file* f = ugc_hfz_open_edit(v, type, 0);
  hfz_free_vyk_file(&v);
  return f;
}

std::string read_raw(ugc_file* f, const char16_t* tag) {
  if (ugc_binary_tag_size(f, tag) < 0) return "<none>";
  if (ugc_read_binary_tagstruct_low(f, tag, nullptr, 0, UGC_PHASE_START) < 0) return "<failed>";
  std::string out;
  char piece[4096];
  int64_t got;
  while ((got = ugc_read_binary_tagstruct_low(f, tag, piece, sizeof piece, UGC_PHASE_CONTINUE)) > 0)
    out.append(piece, static_cast<size_t>(got));
  ugc_read_binary_tagstruct_low(f, tag, nullptr, 0, UGC_PHASE_FINISH);
  return out;
}

std::string tag_name(int i) { return "Q" + std::to_string(i); }
std::string tag_data(int i) { return "data of portion " + std::to_string(i) + "\n"; }

// A file of `release` with n small raw portions.
void write_portions(const std::string& name, int release, int n) {
  ugc_file* f = open_out(name, release);
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < n; ++i) {
    std::u16string tag = wide(tag_name(i));
    std::string d = tag_data(i);
    ASSERT_EQ(ugc_write_binary_tag_low(f, tag.c_str(), d.data(), static_cast<int64_t>(d.size()),
                                       UGC_PHASE_WHOLE, 0), 0);
  }
  ASSERT_EQ(ugc_close_write(f), 0);
}

const std::string kUserData = "#UGC_USER_DATA\nsome words of the host\n#END_OF_USER_DATA\n";

class OldToc : public ::testing::Test {
 protected:
  void SetUp() override {
    ugc_startup();
    ugc_set_error(0);
  }
};

TEST_F(OldToc, NewFileHasAnEmptyTocRecordAfterTheBanner) {
  ugc_file* f = open_out("old_empty.ugc", 1000);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ugc_close_write(f), 0);
  std::string bytes = read_all(path_of("old_empty.ugc"));
  size_t toc = bytes.find('\n', bytes.find("\n#Vyk/") + 1) + 1;
  std::string rows;
  for (int i = 0; i < UGC_OLD_TOC_ROWS; ++i) rows += "2 2 " + std::string(80, '#') + "\n";
  EXPECT_EQ(bytes.substr(toc), "@Toc 1 0\n1 1\n" + rows + "#END_OF_UGC\n");
  EXPECT_EQ(bytes.find("#UGC_TOC"), std::string::npos);
  ugc_file* r = open_in("old_empty.ugc");
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->toc, nullptr);
  EXPECT_TRUE(r->toc->entries.empty());
  ASSERT_EQ(r->toc->blocks.size(), 1u);
  EXPECT_EQ(r->toc->blocks[0].line_len, 85);
  EXPECT_EQ(r->toc->blocks[0].header_len, 13);
  EXPECT_STREQ(r->toc->blocks[0].levid, "2 2 ");
  // The open leaves the file after the table.
  EXPECT_EQ(ugc_tell64(r), static_cast<int64_t>(bytes.size() - 12));
  ugc_close(r);
}

TEST_F(OldToc, PortionsRoundTripAcrossChainedBlocks) {
  const struct Case {
    int release;
    int portions;
    size_t blocks;
  } kCases[] = {
      {1000, 3, 1},
      {1250, 127, 1},  // exactly one block's entries: the link row stays free
      {959, 128, 2},   // positions from the file start
      {1000, 300, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.release) + " " + std::to_string(c.portions));
    write_portions("old_many.ugc", c.release, c.portions);
    std::string bytes = read_all(path_of("old_many.ugc"));
    EXPECT_EQ(bytes.substr(bytes.size() - 12), "#END_OF_UGC\n");
    ugc_file* r = open_in("old_many.ugc");
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->toc, nullptr);
    EXPECT_EQ(r->toc->entries.size(), static_cast<size_t>(c.portions));
    EXPECT_EQ(r->toc->blocks.size(), c.blocks);
    for (int i : {0, c.portions / 2, c.portions - 1}) {
      std::u16string tag = wide(tag_name(i));
      EXPECT_EQ(read_raw(r, tag.c_str()), tag_data(i)) << i;
    }
    ugc_close(r);
  }
}

TEST_F(OldToc, EditDeletesAndPacksInTheOlderForm) {
  write_portions("old_edit.ugc", 1100, 4);
  ugc_file* e = open_edit("old_edit.ugc");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ugc_delete_tagstruct(e, u"Q1"), 0);
  std::string big(60000, 'b');
  EXPECT_EQ(ugc_write_binary_tag_low(e, u"Big", big.data(), static_cast<int64_t>(big.size()), 0, 0), 0);
  EXPECT_EQ(ugc_close_edit(e), 1);
  e = open_edit("old_edit.ugc");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ugc_delete_tagstruct(e, u"Big"), 0);
  EXPECT_EQ(ugc_pack_ugc_file(e), 0);
  EXPECT_EQ(ugc_close_edit(e), 1);
  ugc_file* r = open_in("old_edit.ugc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(read_raw(r, u"Q1"), "<none>");
  EXPECT_EQ(read_raw(r, u"Q3"), tag_data(3));
  EXPECT_EQ(read_raw(r, u"Big"), "<none>");
  ugc_close(r);
  EXPECT_LT(read_all(path_of("old_edit.ugc")).size(), 20000u);
}

TEST_F(OldToc, UserDataStaysTheLastSectionWhilePortionsAreAdded) {
  write_portions("udata.ugc", 959, 2);
  {
    std::string bytes = read_all(path_of("udata.ugc"));
    write_all(path_of("udata.ugc"), bytes + kUserData);
  }
  ugc_file* e = open_edit("udata.ugc");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ugc_has_user_data(e), 105);
  // A portion, then enough portions for a new block, then a packing copy.
  std::string d = "added\n";
  EXPECT_EQ(ugc_write_binary_tag_low(e, u"Added", d.data(), 6, 0, 0), 0);
  EXPECT_EQ(ugc_has_user_data(e), 105);
  for (int i = 10; i < 140; ++i) {
    std::u16string tag = wide(tag_name(i));
    std::string x = tag_data(i);
    ASSERT_EQ(ugc_write_binary_tag_low(e, tag.c_str(), x.data(), static_cast<int64_t>(x.size()), 0, 0), 0);
  }
  EXPECT_EQ(ugc_delete_tagstruct(e, u"Q0"), 0);
  EXPECT_EQ(ugc_close_edit(e), 1);
  std::string bytes = read_all(path_of("udata.ugc"));
  EXPECT_EQ(bytes.substr(bytes.size() - kUserData.size() - 12), "#END_OF_UGC\n" + kUserData);
  ugc_file* r = open_in("udata.ugc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ugc_has_user_data(r), 105);
  EXPECT_EQ(read_raw(r, u"Added"), d);
  EXPECT_EQ(read_raw(r, u"Q139"), tag_data(139));
  EXPECT_EQ(read_raw(r, u"Q1"), tag_data(1));
  EXPECT_GE(r->toc->blocks.size(), 2u);
  // The end marker is not appended after the section.
  ugc_close(r);
  e = open_edit("udata.ugc");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ugc_ensure_toc(e), 0);
  EXPECT_EQ(ugc_pack_ugc_file(e), 0);
  EXPECT_EQ(ugc_close_edit(e), 1);
  bytes = read_all(path_of("udata.ugc"));
  EXPECT_EQ(bytes.substr(bytes.size() - kUserData.size() - 12), "#END_OF_UGC\n" + kUserData);
  r = open_in("udata.ugc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(read_raw(r, u"Q139"), tag_data(139));
  ugc_close(r);
}

TEST_F(OldToc, EnsureTocEndsTheFileAndGivesItATable) {
  const struct Case {
    int release;
    std::string tail;  // what follows the data
    std::string ends;  // how the file ends afterwards
  } kCases[] = {
      {1268, "", "#END_OF_UGC\n"},               // marker appended
      {1000, "#END_OF_UGC\n", "#END_OF_UGC\n"},  // already there: unchanged
      {959, "#END_OF_UGC\n" + kUserData, "#END_OF_UGC\n" + kUserData},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.release);
    write_portions("ensure.ugc", c.release, 1);
    std::string bytes = read_all(path_of("ensure.ugc"));
    bytes.resize(bytes.size() - 12);
    write_all(path_of("ensure.ugc"), bytes + c.tail);
    ugc_file* e = open_edit("ensure.ugc");
    ASSERT_NE(e, nullptr);
    ugc_drop_toc(e);
    EXPECT_EQ(ugc_ensure_toc(e), 0);
    EXPECT_NE(e->toc, nullptr);
    ugc_drop_toc(e);
    ugc_close(e);
    EXPECT_EQ(read_all(path_of("ensure.ugc")), bytes + c.ends);
  }
}

TEST_F(OldToc, UserDataIsOnlyAskedOfOlderFiles) {
  const struct Case {
    int release;
    std::string tail;
    int expect;
  } kCases[] = {
      {959, kUserData, 105},
      {959, "", -1},
      {959, "#UGC_USER_DATA\nno end line\n", -1},
      {960, kUserData, 99},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.release);
    write_portions("udq.ugc", c.release, 1);
    write_all(path_of("udq.ugc"), read_all(path_of("udq.ugc")) + c.tail);
    ugc_file* r = open_in("udq.ugc");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ugc_has_user_data(r), c.expect);
    ugc_close(r);
  }
}

TEST_F(OldToc, ShiftMovesEveryPositionOfTheTarget) {
  write_portions("shift_a.ugc", 958, 130);  // two blocks
  std::string a = read_all(path_of("shift_a.ugc"));
  // The target: the same file with a comment line before the banner, so
  // everything after it lies 7 bytes later.
  std::string b = a;
  b.insert(b.find("\n#Vyk/") + 1, "#12345\n");
  const int64_t d = 7;
  write_all(path_of("shift_b.ugc"), b);
  ugc_file* from = open_in("shift_a.ugc");
  ASSERT_NE(from, nullptr);
  VykFile* v = hfz_new_from_path(path_of("shift_b.ugc").c_str());
  ugc_file* to = ugc_hfz_open_edit(v, 4, 0);
  hfz_free_vyk_file(&v);
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(ugc_shift_old_toc(from, to), 0);
  ugc_close(from);
  ugc_close(to);
  std::string shifted = read_all(path_of("shift_b.ugc"));
  EXPECT_EQ(shifted.size(), b.size());
  ugc_file* r = open_in("shift_b.ugc");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->toc->entries.size(), 130u);
  for (int i : {0, 126, 127, 129}) {
    std::u16string tag = wide(tag_name(i));
    EXPECT_EQ(read_raw(r, tag.c_str()), tag_data(i)) << i;
  }
  ugc_close(r);
  ugc_file* orig = open_in("shift_a.ugc");
  ASSERT_NE(orig, nullptr);
  EXPECT_EQ(ugc_find_toc_entry(orig, u"Q5")->position + d,
            [&] {
              ugc_file* s = open_in("shift_b.ugc");
              int64_t p = ugc_find_toc_entry(s, u"Q5")->position;
              ugc_close(s);
              return p;
            }());
  ugc_close(orig);
  // Nothing to do: the same file, and targets of release 960 on.
  ugc_file* x = open_in("shift_a.ugc");
  v = hfz_new_from_path(path_of("shift_a.ugc").c_str());
  ugc_file* y = ugc_hfz_open_edit(v, 4, 0);
  hfz_free_vyk_file(&v);
  EXPECT_EQ(ugc_shift_old_toc(x, y), 0);
  EXPECT_EQ(ugc_shift_old_toc(x, nullptr), 100);
  ugc_close(x);
  ugc_close(y);
  EXPECT_EQ(read_all(path_of("shift_a.ugc")), a);
}

TEST_F(OldToc, BodyCompressedAfterTheTableIsReadThroughACopy) {
  int old = ugc_set_compression_setting(1);
  ugc_file* f = open_out("old_z.ugc", 1000);
  ugc_set_compression_setting(old);
  ASSERT_NE(f, nullptr);
  std::string body;
  for (int i = 0; i < 40000; ++i) body += "1 " + std::to_string(i % 17) + "\n";
  ugc_put_text(f, body.c_str());
  f->struct_written = 1;
  ASSERT_EQ(ugc_close_write(f), 0);
  std::string bytes = read_all(path_of("old_z.ugc"));
  size_t after_toc = bytes.find("2 2 " + std::string(80, '#') + "\n#", 0);
  ASSERT_NE(bytes.find("@Toc 1 0\n"), std::string::npos);
  ASSERT_LT(bytes.size(), body.size());  // the body is compressed
  size_t stream = bytes.find("\x1f\x9d");
  ASSERT_NE(stream, std::string::npos);
  EXPECT_EQ(after_toc, std::string::npos);
  ugc_file* r = open_in("old_z.ugc");
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->flags & UGC_F_EXPANDED, 0u);
  std::string copy_path(r->expanded_copy,
                        r->expanded_copy + std::char_traits<char16_t>::length(r->expanded_copy));
  char line[64];
  int64_t n = 0;
  ASSERT_NE(ugc_gets(r, line, sizeof line, &n), nullptr);
  EXPECT_STREQ(line, "1 0\n") << "positioned at the body, after the table";
  std::string copy = read_all(copy_path);
  EXPECT_EQ(copy.substr(0, stream), bytes.substr(0, stream));
  EXPECT_EQ(copy.substr(stream, body.size()), body);
  ugc_close(r);
  EXPECT_EQ(read_all(copy_path), "");  // deleted on close
  // A table with entries is never taken for a compressed one.
  write_portions("old_nz.ugc", 1000, 1);
  r = open_in("old_nz.ugc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->flags & UGC_F_EXPANDED, 0u);
  int64_t off = 0;
  EXPECT_EQ(ugc_is_old_compressed(r, &off, 3), 0);
  ugc_close(r);
}

TEST_F(OldToc, DamagedOlderTablesEndInAStatus) {
  write_portions("old_dmg.ugc", 1000, 130);
  const std::string good = read_all(path_of("old_dmg.ugc"));
  size_t toc = good.find("@Toc 1 0\n");
  size_t second = good.find("@Toc 1 0\n", toc + 1);
  ASSERT_NE(second, std::string::npos);
  size_t body_base = good.find("\n#Vyk/") + 1;
  // The link row of the first block, pointed back at the first block.
  size_t link = good.find("NEXT_TOC_ENTRY", toc);
  ASSERT_NE(link, std::string::npos);
  std::string cycle = good;
  char pos[16];
  int w = std::snprintf(pos, sizeof pos, "%zx", toc - body_base);
  size_t old_pos = good.find(' ', link) + 1;
  size_t old_end = good.find(' ', old_pos);
  std::string repl = std::string(pos, static_cast<size_t>(w));
  cycle.replace(old_pos, old_end - old_pos, repl);
  // Keep the row 80 characters long.
  size_t row_end = cycle.find('\n', link);
  int64_t delta = static_cast<int64_t>(repl.size()) - static_cast<int64_t>(old_end - old_pos);
  if (delta > 0) cycle.erase(row_end - static_cast<size_t>(delta), static_cast<size_t>(delta));
  if (delta < 0) cycle.insert(row_end, static_cast<size_t>(-delta), '#');
  const struct Case {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"cycle", cycle},
      {"cut in the second block", good.substr(0, second + 500)},
      {"cut in the first block", good.substr(0, toc + 2000)},
      {"no head line", good.substr(0, toc) + "@Tac" + good.substr(toc + 4)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    write_all(path_of("old_dmg2.ugc"), c.bytes);
    ugc_file* r = open_in("old_dmg2.ugc");
    if (r) {
      read_raw(r, u"Q0");
      read_raw(r, u"Q129");
      ugc_close(r);
    }
  }
  // The link back to the first block is not followed: the table holds the
  // first block's entries once, and their portions read.
  write_all(path_of("old_dmg2.ugc"), cycle);
  ugc_file* r = open_in("old_dmg2.ugc");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(ugc_load_toc(r), 0);
  int count = 0;
  const UgcTocEntry* entries = nullptr;
  ASSERT_EQ(ugc_get_toc_entries(r, &count, &entries), 0);
  EXPECT_EQ(count, 127);
  EXPECT_EQ(r->toc->blocks.size(), 1u);
  EXPECT_EQ(read_raw(r, u"Q5"), tag_data(5));
  EXPECT_EQ(read_raw(r, u"Q129"), "<none>");
  ugc_close(r);
  for (size_t cut = toc; cut < good.size(); cut += 997) {
    write_all(path_of("old_dmg2.ugc"), good.substr(0, cut));
    ugc_file* r = open_in("old_dmg2.ugc");
    if (r) {
      read_raw(r, u"Q64");
      ugc_close(r);
    }
  }
}

}  // namespace
