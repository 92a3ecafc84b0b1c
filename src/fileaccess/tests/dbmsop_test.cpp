// Data-manager operation descriptors: defaults, getters, chains, descriptions.
#include "fileaccess/dbmsop.h"

#include <gtest/gtest.h>

#include <string>

#include "coretools/vyk_fmt.h"
#include "fileaccess/tests/hfz_test_util.h"

namespace {

class DbmsOpTest : public testing::Test {
 protected:
  void SetUp() override { vyk_fmt_install_report_hooks(); }
};

DbmsOp_Info retrieve(const char16_t* path, int type, int retrmode, const DbmsOp_Info* parent = nullptr) {
  DbmsOp_Info r;
  EXPECT_EQ(dbmsop_retr_info_init(&r, type, path, parent, 1, -1, 0, 1, 0, nullptr, nullptr, 0,
                                  retrmode),
            0);
  return r;
}

TEST_F(DbmsOpTest, DefaultsPerAction) {
  for (int a = 0; a < DBMSOP_ACTION_COUNT; ++a) {
    SCOPED_TRACE(a);
    const DbmsOp_Info* d = dbmsop_info_get_default(a);
    EXPECT_EQ(d->action, a);
    EXPECT_EQ(d->type, -1);
    EXPECT_EQ(d->magic, DBMSOP_MAGIC);
    EXPECT_EQ(d->parent, nullptr);
    EXPECT_EQ(d->name[0], 0);
  }
  const DbmsOpRetrieve& r = dbmsop_info_get_default(DBMSOP_RETRIEVE)->u.retr;
  EXPECT_EQ(r.markup, 1);
  EXPECT_EQ(r.inst_ugc_type, -1);
  EXPECT_EQ(r.notify, 1);
  EXPECT_EQ(r.retrmode, 0);
  EXPECT_EQ(r.hfz, nullptr);

  ReportCapture capture;
  EXPECT_EQ(dbmsop_info_get_default(11), dbmsop_info_get_default(0));
  EXPECT_EQ(dbmsop_info_get_default(-1), dbmsop_info_get_default(0));
  EXPECT_TRUE(capture.saw("invalid action 11"));
}

TEST_F(DbmsOpTest, GettersReadTheRecordOrTheDefault) {
  DbmsOp_Info r;
  ASSERT_EQ(dbmsop_retr_info_init(&r, 2, u"/models/bolt.prt", nullptr, 0, 7, 1, 0, 5, u"other",
                                  nullptr, 3, DBMSOP_RETR_PREVIEW),
            0);
  EXPECT_EQ(dbmsop_retr_get_markup(&r), 0);
  EXPECT_EQ(dbmsop_retr_get_inst_ugc_type(&r), 7);
  EXPECT_EQ(dbmsop_retr_get_from_remote(&r), 1);
  EXPECT_EQ(dbmsop_retr_get_notify(&r), 0);
  EXPECT_EQ(dbmsop_retr_get_dbms_opts(&r), 5);
  EXPECT_EQ(std::u16string(dbmsop_retr_get_dbms_oth_name(&r)), u"other");
  EXPECT_EQ(dbmsop_retr_get_retrmode(&r), 1);
  EXPECT_EQ(dbmsop_retr_get_retrmode2(&r), 3);
  EXPECT_EQ(dbmsop_retr_is_preview(&r), 1);
  EXPECT_EQ(dbmsop_retr_get_retrieving_rep(&r), 0);
  EXPECT_EQ(std::u16string(r.name), u"bolt");
  EXPECT_EQ(r.type, 2);

  // Null reads the default; an empty other name is not kept.
  EXPECT_EQ(dbmsop_retr_is_preview(nullptr), 0);
  EXPECT_EQ(dbmsop_retr_get_markup(nullptr), 1);
  DbmsOp_Info rep;
  ASSERT_EQ(dbmsop_retr_info_init(&rep, 2, u"a.prt", nullptr, 1, -1, 0, 1, 0, u"", nullptr, 0,
                                  DBMSOP_RETR_REPRESENTATION),
            0);
  EXPECT_EQ(dbmsop_retr_get_dbms_oth_name(&rep), nullptr);
  EXPECT_EQ(dbmsop_retr_get_retrieving_rep(&rep), 1);
  EXPECT_EQ(dbmsop_retr_is_preview(&rep), 0);

  // A copy record asked a retrieve question reads the retrieve default.
  DbmsOp_Info c;
  ASSERT_EQ(dbmsop_info_init(&c, DBMSOP_COPY, 1, u"asm1.asm", nullptr), &c);
  c.u.copy.copy_draw_for_part = 4;
  {
    ReportCapture capture;
    EXPECT_EQ(dbmsop_retr_get_markup(&c), 1);
    EXPECT_TRUE(capture.saw("9 != 2"));
  }
  EXPECT_EQ(dbmsop_copy_get_copy_draw_for_part(&c), 4);
  EXPECT_EQ(dbmsop_copy_get_copy_draw_for_part(&r), 0);

  // A cleared record is invalid: reported on the crash channel, default read.
  ASSERT_EQ(dbmsop_info_clear(&r), 0);
  {
    ReportCapture capture;
    EXPECT_EQ(dbmsop_retr_get_inst_ugc_type(&r), -1);
    EXPECT_TRUE(capture.saw("dbmsop_retr_get_inst_ugc_type"));
    EXPECT_TRUE(capture.saw("invalid DbmsOp_Info struct"));
  }
  {
    ReportCapture capture;
    dbmsop_retr_get_retrmode2(&r);
    EXPECT_TRUE(capture.saw("dbmsop_retr_get_retrmode"));
    EXPECT_FALSE(capture.saw("dbmsop_retr_get_retrmode2"));
  }
}

TEST_F(DbmsOpTest, InitNamesAndParents) {
  struct Case {
    const char* name;
    std::u16string path;
    std::u16string stored;
    const char* report;
  } const kCases[] = {
      {"base name", u"/x/y/Wheel.asm", u"Wheel", nullptr},
      {"null path", std::u16string(), u"", "no name for action 3 type 1"},
      {"65 characters kept", u"/m/" + std::u16string(65, u'a') + u".prt",
       std::u16string(65, u'a'), nullptr},
      {"66 characters refused", u"/m/" + std::u16string(66, u'b') + u".prt", u"", "bad name"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DbmsOp_Info r;
    DbmsOp_Info* answer;
    std::string reports;
    {
      ReportCapture capture;
      answer = dbmsop_info_init(&r, DBMSOP_CREATE, 1, c.path.empty() ? nullptr : c.path.c_str(),
                                nullptr);
      reports = capture.text();
    }
    EXPECT_EQ(answer, &r);
    EXPECT_EQ(std::u16string(r.name), c.stored) << reports;
    if (c.report) { EXPECT_NE(reports.find(c.report), std::string::npos) << reports; }
  }
  EXPECT_EQ(dbmsop_info_init(nullptr, 0, 1, u"a", nullptr), nullptr);

  DbmsOp_Info bad;
  dbmsop_info_init(&bad, DBMSOP_SAVE, 1, u"a.asm", nullptr);
  dbmsop_info_clear(&bad);
  DbmsOp_Info child;
  ReportCapture capture;
  dbmsop_info_init(&child, DBMSOP_RETRIEVE, 2, u"b.prt", &bad);
  EXPECT_EQ(child.parent, nullptr);
  EXPECT_TRUE(capture.saw("bad parent"));
}

TEST_F(DbmsOpTest, ClearTwiceAndSetters) {
  DbmsOp_Info r = retrieve(u"a.prt", 2, 1);
  EXPECT_EQ(dbmsop_info_set_hints(&r, 6, u"model"), 0);
  int value = 0;
  const wchar16* name = nullptr;
  EXPECT_EQ(dbmsop_info_get_hints(&r, &value, &name), 1);
  EXPECT_EQ(value, 6);
  EXPECT_EQ(std::u16string(name), u"model");
  EXPECT_EQ(dbmsop_info_clear(&r), 0);
  EXPECT_EQ(dbmsop_info_is_valid(&r), 0);
  {
    ReportCapture capture;
    EXPECT_EQ(dbmsop_info_clear(&r), DBMSOP_E_INVALID_INPUT);
    EXPECT_TRUE(capture.saw("invalid DbmsOp_Info struct"));
  }
  EXPECT_EQ(dbmsop_info_clear(nullptr), -1);
  EXPECT_EQ(dbmsop_info_set_hints(&r, 1, nullptr), DBMSOP_E_INVALID_INPUT);
  EXPECT_EQ(dbmsop_info_get_hints(&r, &value, &name), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(dbmsop_retr_set_hfz(nullptr, nullptr), DBMSOP_E_INVALID_INPUT);
}

TEST_F(DbmsOpTest, RetrieveOwnsACopyOfItsFile) {
  FileHolder f(hfz_new_from_path("/tmp/desc/part.prt"));
  ASSERT_NE(f.f, nullptr);
  DbmsOp_Info r;
  ASSERT_EQ(dbmsop_retr_info_init(&r, 2, u"part.prt", nullptr, 1, -1, 0, 1, 0, nullptr, f.f, 0, 1),
            0);
  VykFile* held = dbmsop_retr_get_hfz(&r);
  ASSERT_NE(held, nullptr);
  EXPECT_NE(held, f.f);
  EXPECT_EQ(full_path(held), full_path(f.f));
  FileHolder g(hfz_new_from_path("/tmp/desc/other.prt"));
  ASSERT_EQ(dbmsop_retr_set_hfz(&r, g.f), 0);
  EXPECT_EQ(full_path(dbmsop_retr_get_hfz(&r)), "/tmp/desc/other.prt");
  ASSERT_EQ(dbmsop_retr_set_hfz(&r, nullptr), 0);
  EXPECT_EQ(dbmsop_retr_get_hfz(&r), nullptr);
  ASSERT_EQ(dbmsop_retr_set_hfz(&r, f.f), 0);
  EXPECT_EQ(dbmsop_info_clear(&r), 0);  // frees the copy (ASan checks the leak)

  // Only a retrieve holds a file: a copy record's words are left alone.
  DbmsOp_Info c;
  dbmsop_info_init(&c, DBMSOP_COPY, 1, u"a.asm", nullptr);
  c.u.copy.saveas_dir = u"/dir";
  EXPECT_EQ(dbmsop_retr_set_hfz(&c, f.f), DBMSOP_E_INVALID_INPUT);
  EXPECT_EQ(dbmsop_info_clear(&c), 0);
}

TEST_F(DbmsOpTest, ChainQueries) {
  DbmsOp_Info save, copy, mid;
  dbmsop_info_init(&save, DBMSOP_SAVE, 1, u"top.asm", nullptr);
  dbmsop_info_init(&copy, DBMSOP_COPY, 1, u"sub.asm", &save);
  DbmsOp_Info bolt = retrieve(u"BOLT.prt", 2, 1, &copy);
  mid = retrieve(u"nut.prt", 2, 1, &bolt);
  DbmsOp_Info leaf = retrieve(u"washer.prt", 2, 1, &mid);

  EXPECT_EQ(dbmsop_retr_is_obj_retrieving(&leaf, 2, u"bolt"), 1);
  EXPECT_EQ(dbmsop_retr_is_obj_retrieving(&leaf, 1, u"bolt"), 0);
  EXPECT_EQ(dbmsop_retr_is_obj_retrieving(&leaf, 1, u"sub"), 0) << "copies are no retrieves";
  EXPECT_EQ(dbmsop_retr_is_obj_retrieving(&leaf, 2, nullptr), 0);

  const DbmsOp_Info* found = nullptr;
  EXPECT_EQ(dbmsop_find_action(&leaf, DBMSOP_SAVE, &found), 1);
  EXPECT_EQ(found, &save);
  EXPECT_EQ(dbmsop_find_action(&leaf, DBMSOP_DELETE, &found), 0);
  EXPECT_EQ(found, nullptr);

  // A save inside a copy that copies drawings for parts.
  DbmsOp_Info inner;
  dbmsop_info_init(&inner, DBMSOP_SAVE, 2, u"p.prt", &copy);
  EXPECT_EQ(dbmsop_save_get_copy_draw_for_part(&inner), 0);
  copy.u.copy.copy_draw_for_assm = 1;
  EXPECT_EQ(dbmsop_save_get_copy_draw_for_part(&inner), 1);
  EXPECT_EQ(dbmsop_save_get_copy_draw_for_part(&save), 0) << "no parent";

  // A parent cleared after the child was made breaks the walk.
  dbmsop_info_clear(&mid);
  {
    ReportCapture capture;
    EXPECT_EQ(dbmsop_retr_is_obj_retrieving(&leaf, 2, u"bolt"), 0);
    EXPECT_TRUE(capture.saw("invalid parent DbmsOp_Info struct"));
  }
  dbmsop_info_clear(&copy);
  {
    ReportCapture capture;
    EXPECT_EQ(dbmsop_save_get_copy_draw_for_part(&inner), DBMSOP_E_INVALID_INPUT);
    EXPECT_TRUE(capture.saw("dbmsop_save_get_copy_draw_for_obj"));
  }
}

TEST_F(DbmsOpTest, DescribeTheChain) {
  DbmsOp_Info save, copy;
  dbmsop_info_init(&save, DBMSOP_SAVE, 1, u"top.asm", nullptr);
  dbmsop_info_init(&copy, DBMSOP_COPY, 1, u"sub.asm", &save);
  DbmsOp_Info part = retrieve(u"a.prt", 2, 1, &copy);
  {
    ReportCapture capture;
    EXPECT_STREQ(dbmsop_describe(&part), "retrieving a.PRT while copying sub.ASM while saving top.ASM");
    EXPECT_TRUE(capture.saw("dbms_op"));
  }
  EXPECT_STREQ(dbmsop_describe(nullptr), "NULL");
  DbmsOp_Info odd;
  dbmsop_info_init(&odd, DBMSOP_RENAMETAG, -1, u"x", nullptr);
  EXPECT_STREQ(dbmsop_describe(&odd), "renametag? x.");
  dbmsop_info_clear(&save);
  testing::internal::CaptureStdout();
  EXPECT_STREQ(dbmsop_describe(&copy), "copying sub.ASM while ");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("an invalid operation."), std::string::npos);
}

}  // namespace
