// The universal location through file-access objects, over the "mem" drive
// and a drive of the test's own.
#include "fileaccess/hfz_uni.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "basictk/unifiles/unimem.h"
#include "basictk/unifiles/unidrive.h"
#include "basictk/unifiles/uniloc.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/ptime.h"

namespace {

// The location and the memory drive, once per process (as start-up does).
void setup_once() {
  static const bool done = [] {
    VykFile* any = nullptr;
    hfz_alloc_vyk_file(&any);  // the standard locations first
    hfz_free_vyk_file(&any);
    EXPECT_EQ(unifs_register_location(), 0);
    uni_register_drive(uni_mem_drive());
    return true;
  }();
  (void)done;
}

struct Freer {
  VykFile* f;
  ~Freer() { hfz_close_and_free(&f); }
};

class HfzUni : public ::testing::Test {
 protected:
  void SetUp() override { setup_once(); }

  // A file written through the layer (versions as the layer chooses them),
  // in a folder made first: the next free version is looked for in it.
  static void write(const char* path, const std::string& text) {
    std::string folder = path;
    folder.resize(folder.rfind('/'));
    uni_make_dir(folder.c_str());
    VykFile* f = hfz_fopen(path, "w");
    ASSERT_NE(f, nullptr) << path;
    Freer c{f};
    ASSERT_EQ(hfz_write_file(f, static_cast<int>(text.size()), text.data()), 0);
  }
};

TEST_F(HfzUni, ClaimFillsTheLocationSlices) {
  struct Case {
    const char* path;
    int location;
    const char* device;
    const char* dir;
    const char* name;
  };
  const Case kCases[] = {
      {"mem://docs/part.prt", UniFilesystem, "mem", "//docs/", "part"},
      {"mem://docs/sub/", UniFilesystem, "mem", "//docs/sub/", ""},
      {"/tmp/plain.prt", HfzStdFilesystem, "", "/tmp/", "plain"},
      {"nodrive:x.prt", HfzStdFilesystem, "", "", "nodrive:x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    VykFile* f = hfz_new_from_path(c.path);
    ASSERT_NE(f, nullptr);
    Freer keep{f};
    EXPECT_EQ(f->location, c.location);
    if (c.location != UniFilesystem) continue;
    EXPECT_EQ(hfz_slice_len(f, 0), 0);
    EXPECT_EQ(std::string(hfz_slice(f, 1), hfz_slice_len(f, 1)), c.device);
    EXPECT_EQ(std::string(hfz_slice(f, 2), hfz_slice_len(f, 2)), c.dir);
    EXPECT_EQ(std::string(hfz_slice(f, 3), hfz_slice_len(f, 3)), c.name);
    char path[HFZ_PATH_MAX];
    ASSERT_EQ(hfz_get_path(f, path), 0);
    EXPECT_STREQ(path, c.path);
    EXPECT_NE(unifs_get_uni_handle(f, 0), nullptr);
  }
}

TEST_F(HfzUni, WriteReadSeekThroughFileAccessCalls) {
  write("mem://io/notes.prt", "first line\nsecond line\n");
  VykFile* f = hfz_fopen("mem://io/notes.prt", "r");
  ASSERT_NE(f, nullptr);
  Freer c{f};
  char line[64];
  int n = 0;
  ASSERT_EQ(hfz_fgets(f, sizeof line, &n, line), 0);
  EXPECT_STREQ(line, "first line\n");
  int64_t at = 0;
  ASSERT_EQ(hfz_get_file_position(f, &at), 0);
  EXPECT_EQ(at, 11);
  ASSERT_EQ(hfz_set_file_position(f, 18), 0);
  char bytes[16];
  int count = 0;
  ASSERT_EQ(hfz_read_file(f, 4, &count, bytes), 0);
  EXPECT_EQ(std::string(bytes, count), "line");
  ASSERT_EQ(hfz_rewind(f), 0);
  ASSERT_EQ(hfz_read_file(f, 5, &count, bytes), 0);
  EXPECT_EQ(std::string(bytes, count), "first");
  ASSERT_EQ(hfz_unwind_file(f), 0);
  EXPECT_EQ(hfz_read_file(f, 5, &count, bytes), HFZ_E_QUIT);
  EXPECT_EQ(hfz_fgets(f, sizeof line, &n, line), HFZ_E_QUIT);
}

TEST_F(HfzUni, MissingFilesAndDrivesDoNotOpen) {
  EXPECT_EQ(hfz_fopen("mem://io/absent.prt", "r"), nullptr);
  EXPECT_EQ(hfz_fopen("mem:", "r"), nullptr);
}

TEST_F(HfzUni, ListsAFolderAsFileAccessObjects) {
  write("mem://list/a.prt", "a");
  write("mem://list/b.prt", "bb");
  ASSERT_EQ(uni_make_dir("mem://list/sub"), 1);
  VykFile* dir = hfz_new_dir_from_path("mem://list/");
  ASSERT_NE(dir, nullptr);
  Freer c{dir};
  ASSERT_EQ(dir->type, HFZ_TYPE_DIRECTORY);
  ASSERT_EQ(hfz_dir_open(dir), 0);
  std::set<std::string> seen;
  for (;;) {
    VykFile* entry = nullptr;
    ASSERT_EQ(hfz_alloc_vyk_file(&entry), 0);
    Freer e{entry};
    const int rc = hfzloc_call_FLPPPI(dir, HfzDirReadNext, entry, nullptr, nullptr, 0);
    if (rc == HFZ_E_QUIT) break;
    ASSERT_EQ(rc, 0);
    char path[HFZ_PATH_MAX];
    ASSERT_EQ(hfz_get_path(entry, path), 0);
    EXPECT_EQ(entry->location, UniFilesystem);
    seen.insert(std::string(path) + (entry->type == HFZ_TYPE_DIRECTORY ? " dir" : ""));
  }
  const std::set<std::string> want = {"mem://list/a.prt.1", "mem://list/b.prt.1", "mem://list/sub dir"};
  EXPECT_EQ(seen, want);
}

TEST_F(HfzUni, StatsAndFolderQueries) {
  write("mem://stat/f.prt", "12345");
  VykFile* f = hfz_new_from_path("mem://stat/f.prt.1");
  ASSERT_NE(f, nullptr);
  Freer c{f};
  int64_t size = 0;
  ASSERT_EQ(hfzloc_call_FP(f, HfzGetFileSize, &size), 0);
  EXPECT_EQ(size, 5);
  ptime times[3];
  ASSERT_EQ(hfzloc_call_FPPP(f, HfzGetFileTime, &times[0], &times[1], &times[2]), 0);
  EXPECT_EQ(hfzloc_call_FII(f, HfzAccess, 0, 0), 1);
  EXPECT_EQ(hfzloc_call_FII(f, HfzAccess, 1, 0), 0);  // "execute" is never granted here
  EXPECT_EQ(hfzloc_call_F(f, HfzIsFolder), 0);
  EXPECT_EQ(hfzloc_call_F(f, HfzLocIsTransient), 0);
  EXPECT_EQ(hfzloc_call_F(f, HfzLocGetVersioning), 1);
  EXPECT_EQ(hfzloc_call_FLPIII(f, HfzFseek, nullptr, 0, 0, 0), 1);  // not offered
  VykFile* dir = hfz_new_dir_from_path("mem://stat/");
  ASSERT_NE(dir, nullptr);
  Freer d{dir};
  EXPECT_EQ(hfzloc_call_F(dir, HfzIsFolder), HFZ_E_EXIST);
  ASSERT_EQ(hfzloc_call_F(f, HfzDeleteFile), 0);
  EXPECT_EQ(hfzloc_call_FII(f, HfzAccess, 0, 0), 0);
}

TEST_F(HfzUni, FileVersions) {
  write("mem://ver/x.prt", "one");  // x.prt.1
  write("mem://ver/x.prt", "two");  // x.prt.2
  VykFile* f = hfz_new_from_path("mem://ver/x.prt");
  ASSERT_NE(f, nullptr);
  Freer c{f};
  struct Case {
    int kind;
    int version;
  };
  const Case kCases[] = {{1, 2}, {2, 3}, {0, 1}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.kind);
    int v = -9;
    ASSERT_EQ(hfzloc_call_FIP(f, HfzGetFileVersion, k.kind, &v), 0);
    EXPECT_EQ(v, k.version);
  }
  VykFile* r = hfz_fopen("mem://ver/x.prt", "r");  // the highest
  ASSERT_NE(r, nullptr);
  Freer rc{r};
  char b[8];
  int n = 0;
  ASSERT_EQ(hfz_read_file(r, 8, &n, b), 0);
  EXPECT_EQ(std::string(b, n), "two");
}

TEST_F(HfzUni, MakeParentWalksUpToTheDrive) {
  ASSERT_EQ(uni_make_dir("mem://up/deeper"), 1);
  VykFile* f = hfz_new_dir_from_path("mem://up/deeper/");
  ASSERT_NE(f, nullptr);
  Freer c{f};
  VykFile* parent = nullptr;
  ASSERT_EQ(hfz_alloc_vyk_file(&parent), 0);
  Freer p{parent};
  ASSERT_EQ(hfzloc_call_FF(f, HfzMakeParent, parent), 0);
  char text[HFZ_PATH_MAX];
  ASSERT_EQ(hfz_get_location_string(parent, text, nullptr), 0);
  EXPECT_STREQ(text, "mem://up/");
  EXPECT_EQ(parent->type, HFZ_TYPE_DIRECTORY);
  VykFile* top = hfz_new_dir_from_path("mem://");
  ASSERT_NE(top, nullptr);
  Freer t{top};
  EXPECT_EQ(hfzloc_call_FF(top, HfzMakeParent, parent), HFZ_E_ROOT_DIR);
}

TEST_F(HfzUni, MethodsTheLocationDoesNotOffer) {
  VykFile* f = hfz_new_from_path("mem://none/a.prt");
  ASSERT_NE(f, nullptr);
  Freer c{f};
  EXPECT_EQ(hfzloc_call_F(f, HfzDeviceIdx), -1);
  EXPECT_EQ(hfzloc_call_FPP(f, HfzRenameFile, nullptr, nullptr), -1);
  EXPECT_EQ(hfzloc_call_FLP(f, HfzTruncateFile, nullptr), 1);
  EXPECT_EQ(hfzloc_call_FP(f, HfzDirCacheEligible, nullptr), 0);
  EXPECT_EQ(hfzloc_call_FI(f, HfzLocSupportsMethod, HfzMakeDir), 0);  // no such folder yet
  EXPECT_EQ(hfzloc_call_FI(f, HfzLocSupportsMethod, HfzReadFile), 1);
}

TEST(HfzUniFlags, RetrievalModesAndBoxFlags) {
  EXPECT_EQ(hfz_to_uni_retrmode(5), 5);
  EXPECT_EQ(hfz_to_uni_retrmode(13), 5);
  EXPECT_EQ(unifs_open_box_flags(nullptr), 0);
}

}  // namespace

namespace {

// A drive that keeps what transactions hand it.
class TxnDrive : public uniDrive {
 public:
  TxnDrive() : uniDrive("txn") {}
  struct Message : uniTxnMessage {
    int32_t kind() const override { return 7; }  // outside 0..3
    intptr_t value1() const override { return 11; }
    intptr_t value2() const override { return 12; }
  };
  bool openTransaction(uniWordList items) override {
    seen.clear();
    for (uintptr_t word : items) {
      const auto* r = reinterpret_cast<const uniTxnRequest*>(word);
      std::string value = r->kind == 1 || r->kind == 2 ? reinterpret_cast<const char*>(r->value)
                                                        : std::to_string(r->value);
      seen.push_back(std::to_string(r->kind) + "=" + value);
    }
    return true;
  }
  bool closeTransaction(bool commit, uniWordList& messages) override {
    messages.clear();
    if (!commit) return false;
    messages.push_back(reinterpret_cast<uintptr_t>(new Message));
    return true;
  }
  std::vector<std::string> seen;
};

TEST_F(HfzUni, TransactionRequestsAreConverted) {
  TxnDrive drive;
  const int32_t number = uni_register_drive(&drive);
  VykFile* f = hfz_new_from_path("txn://srv/ws/");
  ASSERT_NE(f, nullptr);
  Freer c{f};
  VykFile* item = hfz_new_from_path("mem://io/item.prt");
  ASSERT_NE(item, nullptr);
  Freer i{item};
  char text[] = "note";
  HfzTxnRequest requests[] = {
      {0, 1},                                   // open mode: write
      {1, reinterpret_cast<intptr_t>(text)},    // text, copied
      {2, reinterpret_cast<intptr_t>(item)},    // file: its path
      {4, 44},
      {6, 3},                                   // retrieval mode
      {9, 99},                                  // unknown: dropped
  };
  ASSERT_EQ(hfz_open_transaction(f, 6, requests), 0);
  const std::vector<std::string> want = {"0=2", "1=note", "2=mem://io/item.prt", "4=44", "6=3"};
  EXPECT_EQ(drive.seen, want);

  int32_t n = 0;
  const uintptr_t* list = nullptr;
  EXPECT_EQ(hfzloc_call_FIPP(f, HfzCloseTransaction, 1, &n, &list), HFZ_E_ABORTED);
  ASSERT_EQ(hfzloc_call_FIPP(f, HfzCloseTransaction, 0, &n, &list), 0);
  ASSERT_EQ(n, 1);
  auto* message = reinterpret_cast<uniTxnMessage*>(list[0]);
  int kind = 0;
  intptr_t v1 = 0, v2 = 0;
  ASSERT_EQ(hfz_txn_msg_get_info(UniFilesystem, message, &kind, &v1, &v2), 0);
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(v1, 11);
  EXPECT_EQ(hfz_txn_msg_free(UniFilesystem, &message), 0);
  EXPECT_EQ(message, nullptr);
  uni_remove_drive(number);
}

TEST_F(HfzUni, ClaimingAnotherDrivesNameReplacesTheHandle) {
  TxnDrive drive;
  const int32_t number = uni_register_drive(&drive);
  VykFile* f = hfz_new_from_path("mem://io/a.prt");
  ASSERT_NE(f, nullptr);
  Freer c{f};
  ASSERT_NE(unifs_get_uni_handle(f, 0), nullptr);
  EXPECT_EQ(unifs_get_uni_handle(f, 0)->drive, uni_mem_drive());
  ASSERT_EQ(hfz_claim_path(f, "txn://srv/ws/", UniFilesystem), 0);
  ASSERT_NE(unifs_get_uni_handle(f, 0), nullptr);
  EXPECT_EQ(unifs_get_uni_handle(f, 0)->drive, &drive);
  uni_remove_drive(number);
}

TEST_F(HfzUni, TopLevelFoldersBecomeDirectoryObjects) {
  // Plain drives offer their "//" folder only as a second-kind folder,
  // which is listed for a dialog box.
  VykFile** list = nullptr;
  ASSERT_EQ(hfzloc_call_PP(UniFilesystem, HfzTopLevelFolders, &list, nullptr), 0);
  EXPECT_EQ(list, nullptr);
  int box = 0;
  ASSERT_EQ(hfzloc_call_PP(UniFilesystem, HfzTopLevelFolders, &list, &box), 0);
  ASSERT_NE(list, nullptr);
  int count = 0;
  count = XAR_COUNT(&list);
  bool mem = false;
  for (int k = 0; k < count; ++k) {
    char text[HFZ_PATH_MAX];
    ASSERT_EQ(hfz_get_location_string(list[k], text, nullptr), 0);
    EXPECT_EQ(list[k]->type, HFZ_TYPE_DIRECTORY);
    EXPECT_TRUE(hfz_has_folder_mark(list[k]));
    mem |= std::string(text) == "mem://";
    hfz_free_vyk_file(&list[k]);
  }
  EXPECT_TRUE(mem);
  XAR_FREE(&list);
}

}  // namespace
