#include "ossvc/reg_svc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry/tests/registry_fixture.h"

namespace {

using RegSvcTest = RegistryDirTest;

std::string read(uintptr_t root, const char* key, const char* value) {
  char out[REG_QOR_BUFFER];
  return reg_read_string(root, key, value, out) ? std::string(out) : "<none>";
}

TEST_F(RegSvcTest, KeyPathValuesLandInTheDeepestKey) {
  ASSERT_EQ(reg_qor_set_string_path("Tool", "one\\two", "Dir", "/opt/t"), 1);
  uintptr_t root = reg_qor_root();
  EXPECT_EQ(read(root, "Software\\QOR\\Tool\\one\\two", "Dir"), "/opt/t");
  EXPECT_EQ(read(root, "Software\\QOR\\Tool\\one", "Dir"), "<none>");
  EXPECT_EQ(read(root, "Software\\QOR\\Tool", "Dir"), "<none>");
  char out[REG_QOR_BUFFER];
  ASSERT_EQ(reg_qor_get_string2("Tool", "one\\two", "Dir", out), 1);
  EXPECT_STREQ(out, "/opt/t");
  EXPECT_EQ(reg_qor_get_string2("Tool", "", "Dir", out), 0);
  EXPECT_EQ(reg_qor_set_string_path("", "one", "Dir", "x"), 0);
  EXPECT_EQ(reg_qor_set_string_path("Tool", "one", "", "x"), 0);
  EXPECT_EQ(reg_qor_get_string2("Tool", "one", "Dir", nullptr), 0);

  ASSERT_EQ(comm_msg_exe_set("/usr/bin/msg"), 1);
  ASSERT_EQ(comm_msg_exe_get(2, out), 1);
  EXPECT_STREQ(out, "/usr/bin/msg");
  EXPECT_EQ(comm_msg_exe_get(3, out), 0);
  EXPECT_EQ(comm_msg_exe_clear(), 1);
  EXPECT_EQ(comm_msg_exe_get(2, out), 0);
  EXPECT_EQ(comm_msg_exe_set(nullptr), 0);
}

TEST_F(RegSvcTest, UserPathGainsADirectoryOnce) {
  ASSERT_EQ(reg_add_to_user_path("/opt/a"), 1);
  EXPECT_EQ(read(ZREG_CURRENT_USER, "Environment", "Path"), "%path%;/opt/a");
  ASSERT_EQ(reg_add_to_user_path("/opt/a"), 1);
  EXPECT_EQ(read(ZREG_CURRENT_USER, "Environment", "Path"), "%path%;/opt/a");
  ASSERT_EQ(reg_add_to_user_path("/opt/b"), 1);
  EXPECT_EQ(read(ZREG_CURRENT_USER, "Environment", "Path"), "%path%;/opt/a;/opt/b");
}

TEST_F(RegSvcTest, CommandInterpreterRestrictions) {
  const char* kDisallow = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\DisallowRun";
  const char* kRestrict = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\RestrictRun";
  struct Case {
    const char* name;
    const char* disallow;
    const char* restrict_to;
    int answer;
  } const kCases[] = {
      {"none", nullptr, nullptr, 1},
      {"disallowed", "cmd.exe", nullptr, 0},
      {"other disallowed", "CMD.EXE", nullptr, 1},
      {"restricted to others", nullptr, "notepad.exe", 0},
      {"restrict decides last", "cmd.exe", "cmd.exe", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zreg_delete_key(ZREG_CURRENT_USER, kDisallow);
    zreg_delete_key(ZREG_CURRENT_USER, kRestrict);
    if (c.disallow) {
      ASSERT_EQ(reg_write_string(ZREG_CURRENT_USER, kDisallow, "1", c.disallow), 1);
    }
    if (c.restrict_to) {
      ASSERT_EQ(reg_write_string(ZREG_CURRENT_USER, kRestrict, "1", "other.exe"), 1);
      ASSERT_EQ(reg_write_string(ZREG_CURRENT_USER, kRestrict, "2", c.restrict_to), 1);
      ASSERT_EQ(reg_set_dword(ZREG_CURRENT_USER, kRestrict, "3", 7), 1);  // not a string
    }
    EXPECT_EQ(os_may_run_cmd_exe(), c.answer);
  }
  char** list = nullptr;
  EXPECT_EQ(reg_restrict_run_list(&list), 2) << "string values only";
  reg_free_string_list(list);
}

TEST_F(RegSvcTest, PortMapEntriesBelongToTheirProgram) {
  EXPECT_EQ(reg_pmap_getport(400100, 1), 0);
  ASSERT_EQ(reg_pmap_set(400100, 1, 6, 5001), 1);
  EXPECT_EQ(reg_pmap_getport(400100, 1), 5001);
  EXPECT_EQ(reg_pmap_set(400100, 1, 6, 5002), 0) << "the owner still holds its mutex";
  EXPECT_EQ(reg_pmap_getport(400100, 1), 5001);
  ASSERT_EQ(reg_pmap_unset(400100, 1), 1);
  EXPECT_EQ(reg_pmap_getport(400100, 1), 0);
  EXPECT_EQ(reg_pmap_unset(400100, 1), 0);

  // An owner that ended left its entries behind but holds no mutex.
  uintptr_t root = reg_qor_root();
  ASSERT_EQ(reg_set_dword(root, "Software\\QOR\\volatile_portmap", "rpc:400200:3", 6000), 1);
  ASSERT_EQ(reg_set_dword(root, "Software\\QOR\\pmap_mutex_list", "400200", 6000), 1);
  EXPECT_EQ(reg_pmap_set(400200, 3, 6, 6100), 0) << "a take-over is no new entry";
  EXPECT_EQ(reg_pmap_getport(400200, 3), 6100);
  EXPECT_EQ(reg_pmap_set(400200, 3, 6, 6200), 0);
  EXPECT_EQ(reg_pmap_getport(400200, 3), 6100) << "now held by this process";
  reg_pmap_unset(400200, 3);
}

TEST_F(RegSvcTest, MimeRegistrationCreatesNothingTwice) {
  const char kExt[][4] = {"zqp", "zqa"};
  ASSERT_EQ(reg_register_mime_type("application/x-zq", "/opt/zq/view", "ZQ model", "ZQ.Model",
                                   "/opt/zq/icon", kExt, 2),
            0);
  EXPECT_EQ(read(ZREG_CLASSES_ROOT, ".zqa", nullptr), "ZQ.Model");
  EXPECT_EQ(read(ZREG_CLASSES_ROOT, ".zqp", "Content Type"), "application/x-zq");
  EXPECT_EQ(read(ZREG_CLASSES_ROOT, "MIME\\Database\\Content Type\\application/x-zq", "Extension"),
            ".zqp");
  EXPECT_EQ(read(ZREG_CLASSES_ROOT, "ZQ.Model", nullptr), "ZQ model");
  EXPECT_EQ(read(ZREG_CLASSES_ROOT, "ZQ.Model\\shell\\open\\command", nullptr),
            "\"/opt/zq/view\" %1");
  EXPECT_EQ(read(ZREG_CLASSES_ROOT, "ZQ.Model\\DefaultIcon", nullptr), "/opt/zq/icon");
  ASSERT_EQ(reg_register_mime_type("application/x-other", "/bin/other", "Other", "ZQ.Model",
                                   "/other/icon", kExt, 2),
            0);
  EXPECT_EQ(read(ZREG_CLASSES_ROOT, ".zqa", "Content Type"), "application/x-zq");
  EXPECT_EQ(read(ZREG_CLASSES_ROOT, "ZQ.Model", nullptr), "ZQ model");
  EXPECT_EQ(read(ZREG_CLASSES_ROOT, "ZQ.Model\\DefaultIcon", nullptr), "/opt/zq/icon");
}

TEST(RegSvcServices, AnswerAsWithoutAServiceManager) {
  int state = -1;
  EXPECT_EQ(svc_is_running("x"), 0);
  EXPECT_EQ(svc_exists("x"), 0);
  EXPECT_EQ(svc_query_state("x", &state), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(svc_start("x"), 1);
  EXPECT_EQ(svc_stop("x"), 1);
  EXPECT_EQ(svc_create("x", "/bin/true"), 0);
  EXPECT_EQ(svc_remove("x"), 0);
}

}  // namespace
