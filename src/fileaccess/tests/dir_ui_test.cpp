// Directory search results cache: numbering, references, invalidation by
// the directory object, refused directories and the item texts.
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/notify.h"
#include "fileaccess/dir_ui.h"
#include "fileaccess/tests/hfz_std_test_util.h"
#include "fileaccess/tests/hfz_test_util.h"
#include "fileaccess/vyk_dirent.h"
#include "basictk/baselib/wchar16.h"

namespace {

// The type is set by hand after the object is built from its path. The listing calls go by that
// field: the request on a plain file object in the last test gives an empty result. A null object
// is passed through untouched.
VykFile* dir_object(const std::string& path) {
  VykFile* d = hfz_new_dir_from_path(path.c_str());
  if (d) d->type = HFZ_TYPE_DIRECTORY;
  return d;
}

std::vector<std::string> file_names(VykFile** files, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    // Only the name and extension parts are asked for, so a version suffix is lost here:
    // Part.prt.2 comes out as Part.prt. A file whose parts cannot be read adds nothing, and the
    // result is then shorter than n.
    char text[HFZ_PATH_MAX] = "";
    if (files[i]->type == HFZ_TYPE_DIRECTORY)
      out.push_back(vyk_dir_base_name(files[i]));
    else if (hfz_get_path_parts(files[i], HFZ_MASK_NAME | HFZ_MASK_EXT, text) == 0)
      out.push_back(text);
  }
  return out;
}

// The answer decides whether a directory is listed: 0 for the name "hidden" keeps it out, 1 lets
// any other name in.
int refuse_hidden(int, intptr_t, VykFile* dir) { return vyk_dir_base_name(dir) != "hidden"; }

// Each request in this file passes this same mask, so what tells two requests apart is the
// directory object, the pattern and the flags.
constexpr int kFilesAndDirs = 2 | 4;

}  // namespace

TEST(DirUiCache, EqualRequestsShareOneCountedResult) {
  TempDir dir;
  write_file(dir / "a.prt", "");
  VykFile* d = dir_object(dir.path());
  // Starts at -1 so that the 1 expected below must have been written by the call.
  int count = -1;
  VykFile** files = nullptr;
  int first = vyk_dir_ui_entries(d, kFilesAndDirs, u"*", 0, &count, &files);
  ASSERT_GE(first, 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(file_names(files, count), (std::vector<std::string>{"a.prt"}));
  EXPECT_EQ(vyk_dir_ui_entries(d, kFilesAndDirs, u"*", 0, &count, &files), first);
  EXPECT_EQ(dir_ui_result_references(first), 2);
  // The flags are part of what makes requests equal, so this one gets a record of its own and
  // needs its own release. The output pointers may be null when only the number is wanted.
  int versions = vyk_dir_ui_entries(d, kFilesAndDirs, u"*", DIR_UI_VERSIONS, nullptr, nullptr);
  EXPECT_NE(versions, first);

  // Given back to 0 the result stays cached: no new scan sees the new file.
  vyk_dir_ui_release_results(first);
  // Two requests took two references, so two releases are needed: 2, then 1, then 0.
  vyk_dir_ui_release_results(first);
  EXPECT_EQ(dir_ui_result_references(first), 0);
  write_file(dir / "b.prt", "");
  EXPECT_EQ(vyk_dir_ui_entries(d, kFilesAndDirs, u"*", 0, &count, &files), first);
  EXPECT_EQ(count, 1);
  // Gives back the reference taken just above, so the next release is the first one to go below 0.
  vyk_dir_ui_release_results(first);
  {
    ReportCapture reports;
    vyk_dir_ui_release_results(first);  // below 0: reported, nothing freed
    EXPECT_TRUE(reports.saw("attempt to reduce references below 0"));
  }
  EXPECT_EQ(dir_ui_slot_is_free(first), 0);
  EXPECT_EQ(dir_ui_result_is_valid(first), 1);

  // Freeing the directory object invalidates its results; a free record
  // is reused and the next equal request scans again.
  vyk_dir_ui_release_results(versions);
  hfz_free_vyk_file(&d);
  EXPECT_EQ(dir_ui_slot_is_free(first), 1);
  EXPECT_EQ(dir_ui_slot_is_free(versions), 1);
  VykFile* again = dir_object(dir.path());
  int fresh = vyk_dir_ui_entries(again, kFilesAndDirs, u"*", 0, &count, &files);
  // Both a.prt and b.prt are counted now, where the cached result still said 1.
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(fresh == first || fresh == versions) << "records are reused";
  vyk_dir_ui_release_results(fresh);
  hfz_free_vyk_file(&again);
}

TEST(DirUiCache, HeldResultOutlivesItsDirectoryObject) {
  TempDir dir;
  write_file(dir / "a.prt", "");
  VykFile* d = dir_object(dir.path());
  int count = 0;
  VykFile** files = nullptr;
  int n = vyk_dir_ui_entries(d, kFilesAndDirs, u"*.prt", 0, &count, &files);
  hfz_free_vyk_file(&d);
  // Invalid and free are separate states: the result can no longer answer new requests, but its
  // record and file array stay readable for the holder.
  EXPECT_EQ(dir_ui_result_is_valid(n), 0);
  EXPECT_EQ(dir_ui_slot_is_free(n), 0) << "still held";
  EXPECT_EQ(file_names(files, count), (std::vector<std::string>{"a.prt"}));
  vyk_dir_ui_release_results(n);
  // The last release frees the record at once because the result was already invalid. A valid
  // result at 0 references stays cached, as the test above shows.
  EXPECT_EQ(dir_ui_slot_is_free(n), 1);
}

TEST(DirUiCache, RefusedDirectoriesAndItemTexts) {
  TempDir dir;
  mkdir((dir / "hidden").c_str(), 0700);
  mkdir((dir / "Shown").c_str(), 0700);
  write_file(dir / "Part.prt.2", "");
  int key = fileutils_notify_app();
  ASSERT_GE(key, 0);
  // The cast goes through void (*)() because compilers warn about a direct cast between unlike
  // function types. The same fn value is needed again to remove the notification.
  VykNotifyFunc fn = reinterpret_cast<VykNotifyFunc>(reinterpret_cast<void (*)()>(&refuse_hidden));
  vyk_notification_add(key, DIR_UI_ALLOW_EVENT, fn, 0, nullptr);
  dir_ui_set_type_name_hook([](int type, char* out) { std::snprintf(out, 260, "kind %d", type); });

  VykFile* d = dir_object(dir.path());
  int count = 0;
  VykFile** files = nullptr;
  char** paths = nullptr;
  wchar16** names = nullptr;
  char** kinds = nullptr;
  int n = vyk_dir_ui_entries_ex(d, kFilesAndDirs, u"*", DIR_UI_VERSIONS, &count, &files, &paths,
                                &names, &kinds);
  ASSERT_GE(n, 0);
  std::vector<std::string> got = file_names(files, count);
  // Sorting a copy of the names frees the check from the scan order and leaves files, paths, names
  // and kinds parallel for the loop below.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Part.prt", "Shown"}));
  for (int i = 0; i < count; ++i) {
    std::string name = wchar16_to_narrow(names[i]);
    SCOPED_TRACE(name);
    if (files[i]->type == HFZ_TYPE_DIRECTORY) {
      EXPECT_EQ(name, "Shown");
      // The text comes from the hook set above, so it also shows which type number the hook is
      // given for a directory.
      EXPECT_EQ(std::string(kinds[i]), "kind -5");
    } else {
      EXPECT_EQ(name, "Part.prt.2");  // with versions
      EXPECT_EQ(std::string(paths[i]), dir / "Part.prt.2") << "case kept: names are case-sensitive";
    }
  }
  vyk_dir_ui_release_results(n);
  // The notification and the hook outlive this test's objects, so both are taken back here.
  // Otherwise they would still act on listings made later in the process.
  vyk_notification_remove(key, DIR_UI_ALLOW_EVENT, fn);
  dir_ui_set_type_name_hook(nullptr);

  // A request on an object that is no directory gives an empty result.
  VykFile* file = hfz_new_from_path((dir / "Part.prt.2").c_str());
  int empty = vyk_dir_ui_entries(file, kFilesAndDirs, u"*", 0, &count, &files);
  // The count still held 2 from the listing above, so 0 shows that the call writes it for an empty
  // result too.
  EXPECT_EQ(count, 0);
  vyk_dir_ui_release_results(empty);
  hfz_free_vyk_file(&file);
  hfz_free_vyk_file(&d);

  testing::internal::CaptureStdout();
  dir_ui_dump_results();
  std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_NE(dump.find("scan results:\n"), std::string::npos);
  EXPECT_NE(dump.find("index:\n"), std::string::npos);
}
