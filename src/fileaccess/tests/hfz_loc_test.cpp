#include "fileaccess/hfz_loc.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "hfz_test_util.h"

namespace {

int answer_seven(VykFile*) { return 7; }
int access_yes(VykFile*, int, int) { return 1; }
int deny_method_27(VykFile*, int method) { return method == HfzMakeDir ? 0 : 1; }
int srv_claim(VykFile* f, const char* text, const char*, int* consumed) {
  if (std::strncmp(text, "srv:", 4) != 0) return HFZ_E_INVALID_INPUT;
  hfz_set_part(f, 0, "srv", 3, 0);
  if (consumed) *consumed = 4;
  return 0;
}

TEST(HfzLocTable, NamesAndCallingSequences) {
  EXPECT_EQ(HFZ_METHOD_COUNT, 88);
  struct Case {
    int method;
    const char* name;
    int code;
  };
  const Case kCases[] = {
      {HfzDeviceIdx, "HfzDeviceIdx", PLM_CALL_F},
      {HfzClaimLocation, "HfzClaimLocation", PLM_CALL_FPPP},
      {HfzGetLocationString, "HfzGetLocationString", PLM_CALL_FPPS},
      {HfzFopen, "HfzFopen", PLM_CALL_FLPPIPII},
      {HfzReadFile, "HfzReadFile", PLM_CALL_FLPPI},
      {HfzCopyThruCookie, "HfzCopyThruCookie", PLM_CALL_FLFLPP},
      {HfzAccess, "HfzAccess", PLM_CALL_FII},
      {HfzTopLevelFolders, "HfzTopLevelFolders", PLM_CALL_PP},
      {HfzGetUIInfo, "HfzGetUIInfo", PLM_CALL_FFPPPP},
      {HfzDirGetEntryInfo, "HfzDirGetEntryInfo", PLM_CALL_FLFIIIPP},
      {HfzTxnMsgGetInfo, "HfzTxnMsgGetInfo", PLM_CALL_PPPP},
      {HfzTxnMsgFree, "HfzTxnMsgFree", PLM_CALL_P},
      {HfzLocSupportsMethod, "HfzLocSupportsMethod", PLM_CALL_FI},
      {HfzFree, "HfzFree", PLM_CALL_F},
      {HfzGet2ndContentMsg, "HfzGet2ndContentMsg", PLM_CALL_FPPPP},
      {HfzLocGetVersioning, "HfzLocGetVersioning", PLM_CALL_F},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(hfz_method_name(c.method), c.name);
    EXPECT_EQ(hfz_method_call_code(c.method), c.code);
  }
  EXPECT_EQ(HfzLocGetVersioning, 87);
  EXPECT_EQ(HfzFree, 83);
  EXPECT_STREQ(hfz_method_name(88), "?");
  EXPECT_STREQ(hfz_call_code_name(PLM_CALL_FFPPPP), "PLM_CALL_FFPPPP");
  EXPECT_STREQ(hfz_call_code_name(33), "?");
  EXPECT_STREQ(hfz_loc_type_name(HfzStdio), "HfzStdio");
  EXPECT_STREQ(hfz_loc_type_name(12), "?");
}

TEST(HfzLocRegistry, RefusalsAreReportedAndChangeNothing) {
  ensure_test_locations();
  {
    ReportCapture reports;
    EXPECT_EQ(hfz_loc_register_setup(HfzStdFilesystem), 0);
    EXPECT_TRUE(reports.saw("type HfzStdFilesystem (1) already registered"));
  }
  struct Case {
    const char* name;
    int (*call)();
    int answer;
    const char* report;
  };
  const Case kCases[] = {
      {"setup out of range", [] { return hfz_loc_register_setup(12); }, 0, "invalid type index 12"},
      {"append type 0", [] { return hfz_loc_register_append(0); }, 0, "invalid type index 0"},
      {"append unregistered", [] { return hfz_loc_register_append(HfzZip); }, 0,
       "type index 11 not registered"},
      {"close twice", [] { return hfz_loc_register_setup(0); }, 1, "closing unopened registry"},
      {"inherit range", [] { return hfz_loc_type_inherit_all(12, 1); }, 0, "args out of range"},
      {"inherit not open", [] { return hfz_loc_type_inherit_all(HfzZip, 1); }, 0,
       "not currently registering HfzZip"},
      {"unregister range", [] { return hfz_location_unregister(0) == nullptr ? 0 : 1; }, 0,
       "invalid type index 0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ReportCapture reports;
    EXPECT_EQ(c.call(), c.answer);
    EXPECT_TRUE(reports.saw(c.report)) << reports.text();
  }
  EXPECT_EQ(hfz_loc_type_is_registered(0), 1);  // row 0 once the registry exists
  EXPECT_EQ(hfz_loc_type_is_registered(HfzStdFilesystem), 1);
  EXPECT_EQ(hfz_loc_type_is_registered(12), 0);
}

TEST(HfzLocRegistry, WrongCallingSequenceIsRefusedOnRegisterAndCall) {
  ensure_test_locations();
  ASSERT_EQ(hfz_loc_register_append(kAltType), 1);
  {
    ReportCapture reports;
    hfz_loc_method_register(kAltType, HfzAccess, PLM_CALL_F, HFZ_LOC_METHOD(F, answer_seven));
    EXPECT_TRUE(reports.saw("HfzAccess should be PLM_CALL_FII, not PLM_CALL_F"));
  }
  EXPECT_EQ(hfzloc_get_func(kAltType, HfzAccess, PLM_CALL_FII, nullptr), 0);  // slot unchanged
  {
    ReportCapture reports;
    hfz_loc_method_register(kTstType, HfzAccess, PLM_CALL_FII, HFZ_LOC_METHOD(FII, access_yes));
    EXPECT_TRUE(reports.saw("registry open for type HfzCommonspace, not type HfzFavorites"));
  }
  {
    ReportCapture reports;  // an unknown code is reported but stored
    hfz_loc_method_register(kAltType, HfzMakeHidden, 40, HFZ_LOC_FUNC(answer_seven));
    EXPECT_TRUE(reports.saw("unknown calling sequence code 40"));
  }
  hfz_loc_method_register(kAltType, HfzMakeHidden, PLM_CALL_F, HFZ_LOC_METHOD(F, answer_seven));
  hfz_loc_register_setup(0);

  FileHolder f(hfz_new_from_path("alt:d/x.prt"));
  ASSERT_NE(f.f, nullptr);
  EXPECT_EQ(f->location, kAltType);
  EXPECT_EQ(hfzloc_call_F(f.f, HfzMakeHidden), 7);
  {
    ReportCapture reports;  // the right method through the wrong forwarder
    EXPECT_EQ(hfzloc_call_FI(f.f, HfzMakeHidden, 1), -1);
    EXPECT_TRUE(reports.saw("tried to call HfzMakeHidden with attrs 3"));
  }
  {
    ReportCapture reports;
    EXPECT_EQ(hfzloc_get_func(kAltType, 88, PLM_CALL_F, nullptr), 0);
    EXPECT_TRUE(reports.saw("no such method 88"));
  }
  {
    ReportCapture reports;
    EXPECT_EQ(hfzloc_get_func(-1, HfzFree, PLM_CALL_F, nullptr), 0);
    EXPECT_TRUE(reports.saw("unknown location type -1 (out of range)"));
  }
  EXPECT_EQ(hfzloc_call_F(f.f, HfzDeleteFile), -1);  // missing method
  EXPECT_EQ(hfzloc_call_F(nullptr, HfzDeleteFile), -1);
}

TEST(HfzLocRegistry, UndefinedMethodWarnsUnderDebugCodeButNotForTypeZero) {
  ensure_test_locations();
  {
    ReportCapture reports(9998);
    EXPECT_EQ(hfzloc_get_func(kAltType, HfzRenameFile, PLM_CALL_FPP, nullptr), 0);
    EXPECT_TRUE(reports.saw("calling undefined HfzRenameFile method for HfzCommonspace"));
  }
  {
    ReportCapture reports(9998);
    EXPECT_EQ(hfzloc_get_func(0, HfzRenameFile, PLM_CALL_FPP, nullptr), 0);
    EXPECT_FALSE(reports.saw("calling undefined"));
  }
}

TEST(HfzLocClaim, HighestTypeWinsAndRefusalsFallThrough) {
  ensure_test_locations();
  struct Case {
    const char* text;
    int answer;
    int location;
    const char* device;
  };
  const Case kCases[] = {
      {"both:a/b", 0, kTstType, "both"},  // asked before type 9
      {"alt:a/b", 0, kAltType, "alt"},
      {"tst:a/b", 0, kTstType, "tst"},
      {"/plain/b", 0, HfzStdFilesystem, ""},
      {"///|", HFZ_E_INVALID_INPUT, 5, ""},  // everyone refuses: type 1's answer
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    VykFile f;
    hfz_make_fresh(&f);
    f.location = 5;
    int consumed = -1;
    EXPECT_EQ(hfz_claim_by_locations(&f, c.text, &consumed, -1), c.answer);
    EXPECT_EQ(f.location, c.location);
    if (c.answer == 0 && c.location != HfzStdFilesystem) {
      EXPECT_EQ(slice_text(&f, 0), c.device);
    }
    hfz_release_vyk_file(&f);
  }
  VykFile f;
  hfz_make_fresh(&f);
  // One type asked alone; a type nobody registered claims nothing.
  EXPECT_EQ(hfz_claim_by_locations(&f, "tst:x", nullptr, kAltType), HFZ_E_CANT_WRITE);
  EXPECT_EQ(f.location, HfzStdFilesystem);
  EXPECT_EQ(hfz_claim_by_locations(&f, "tst:x", nullptr, HfzZip), HFZ_E_NOT_FOUND);
  hfz_release_vyk_file(&f);
}

TEST(HfzLocRegistry, UnregisteredTypeKeepsItsPathsAndRefusesAccess) {
  ensure_test_locations();
  static bool registered = false;  // types are registered once per process
  if (!registered) {
    ASSERT_EQ(hfz_loc_register_setup(HfzWorkspace), 1);
    hfz_loc_method_register(HfzWorkspace, HfzClaimLocation, PLM_CALL_FPPP, HFZ_LOC_METHOD(FPPP, srv_claim));
    hfz_loc_method_register(HfzWorkspace, HfzAccess, PLM_CALL_FII, HFZ_LOC_METHOD(FII, access_yes));
    hfz_loc_method_register(HfzWorkspace, HfzMakeHidden, PLM_CALL_F, HFZ_LOC_METHOD(F, answer_seven));
    hfz_loc_register_setup(0);
    registered = true;
  }
  FileHolder before(hfz_new_from_path("srv:x.prt"));
  ASSERT_NE(before.f, nullptr);
  EXPECT_EQ(hfzloc_call_FII(before.f, HfzAccess, 0, 0), 1);

  EXPECT_EQ(hfz_location_unregister(HfzWorkspace), HFZ_LOC_METHOD(FPPP, srv_claim));
  EXPECT_EQ(hfz_loc_type_is_registered(HfzWorkspace), 1);
  FileHolder after(hfz_new_from_path("srv:x.prt"));
  ASSERT_NE(after.f, nullptr);
  EXPECT_EQ(after->location, HfzWorkspace);
  EXPECT_EQ(hfzloc_call_FII(after.f, HfzAccess, 0, 0), 0);
  EXPECT_EQ(hfzloc_call_F(after.f, HfzMakeHidden), -1);
  EXPECT_EQ(hfz_location_unregister(HfzZip), nullptr);  // never registered
}

TEST(HfzLocRegistry, InheritCopiesSlotsAndSupportsMethodAsksTheLocation) {
  ensure_test_locations();
  static bool registered = false;
  if (!registered) {
    ASSERT_EQ(hfz_loc_register_setup(HfzInSession), 1);
    EXPECT_EQ(hfz_loc_type_inherit_all(HfzInSession, kTstType), 1);
    EXPECT_EQ(hfz_loc_type_inherit_method(HfzInSession, kAltType, HfzClaimLocation), 1);
    EXPECT_EQ(hfz_loc_type_inherit_method(HfzInSession, kAltType, HfzFopen), 0);  // empty there
    {
      ReportCapture reports;
      EXPECT_EQ(hfz_loc_type_inherit_all(HfzInSession, HfzZip), 0);
      EXPECT_TRUE(reports.saw("can't inherit methods from as-yet-unregistered HfzZip"));
    }
    hfz_loc_method_register(HfzInSession, HfzMakeDir, PLM_CALL_F, HFZ_LOC_METHOD(F, answer_seven));
    hfz_loc_method_register(HfzInSession, HfzDeleteFile, PLM_CALL_F, HFZ_LOC_METHOD(F, answer_seven));
    hfz_loc_method_register(HfzInSession, HfzLocSupportsMethod, PLM_CALL_FI,
                            HFZ_LOC_METHOD(FI, deny_method_27));
    hfz_loc_method_unregister(HfzInSession, HfzReadFile);
    hfz_loc_register_setup(0);
    registered = true;
  }
  EXPECT_EQ(hfzloc_get_func(HfzInSession, HfzFopen, PLM_CALL_FLPPIPII, nullptr), 0);
  EXPECT_EQ(hfzloc_get_func(HfzInSession, HfzCloseFile, PLM_CALL_FL, nullptr), 1);
  EXPECT_EQ(hfzloc_get_func(HfzInSession, HfzReadFile, PLM_CALL_FLPPI, nullptr), 0);

  VykFile f;
  hfz_make_fresh(&f);
  f.location = HfzInSession;
  EXPECT_NE(hfzloc_supports_method(&f, HfzDeleteFile), 0);
  EXPECT_EQ(hfzloc_supports_method(&f, HfzMakeDir), 0);  // denied by the location
  EXPECT_EQ(hfzloc_supports_method(&f, HfzRenameFile), 0);  // missing
  f.location = kTstType;  // no HfzLocSupportsMethod: -1 counts as supported
  EXPECT_NE(hfzloc_supports_method(&f, HfzFopen), 0);
  f.location = 40;
  {
    ReportCapture reports;
    EXPECT_EQ(hfzloc_supports_method(&f, HfzFopen), 0);
    EXPECT_TRUE(reports.saw("unknown location type 40 (out of range)"));
  }
  f.magic = 0;
  EXPECT_EQ(hfzloc_supports_method(&f, HfzFopen), 0);
}

TEST(HfzLocTransactions, MissingMethodsAnswerDefaultsAndClearOuts) {
  ensure_test_locations();
  VykFile f;
  hfz_make_fresh(&f);
  f.location = kAltType;
  HfzTxnRequest requests[2];
  hfz_txn_req_text(&requests[0], 42);
  EXPECT_EQ(requests[0].kind, 1);
  EXPECT_EQ(requests[0].value, 42);
  struct Maker {
    HfzTxnRequest* (*make)(HfzTxnRequest*, intptr_t);
    int kind;
  };
  const Maker kMakers[] = {{hfz_txn_req_open_mode, 0}, {hfz_txn_req_text, 1},
                           {hfz_txn_req_file, 2},      {hfz_txn_req_kind3, 3},
                           {hfz_txn_req_kind4, 4},     {hfz_txn_req_kind5, 5},
                           {hfz_txn_req_retr_mode, 6}};
  for (const Maker& m : kMakers) {
    SCOPED_TRACE(m.kind);
    EXPECT_EQ(m.make(&requests[1], 7)->kind, m.kind);
  }
  void* out1 = &f;
  void* out2 = &f;
  EXPECT_EQ(hfz_open_transaction(&f, 2, requests), 0);
  EXPECT_EQ(hfz_test_transaction(&f, 2, requests, &out1, &out2), 0);
  EXPECT_EQ(out1, nullptr);
  EXPECT_EQ(out2, nullptr);
  out1 = &f;
  EXPECT_EQ(hfz_close_transaction(&f, 1, &out1, nullptr), 0);
  EXPECT_EQ(out1, nullptr);
  EXPECT_EQ(hfz_get_transaction_owner(&f, &f), HFZ_E_NOT_FOUND);
  EXPECT_EQ(hfz_txn_msg_get_info(kAltType, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(hfz_txn_msg_free(kAltType, nullptr), -1);
  hfz_release_vyk_file(&f);
}

}  // namespace
