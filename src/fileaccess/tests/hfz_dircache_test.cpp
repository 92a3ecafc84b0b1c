// Directory open and the directory cache on real directories.
#include "fileaccess/hfz_dircache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>
#include <string>

#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_std.h"
#include "hfz_std_test_util.h"
#include "hfz_test_util.h"

namespace {

// An absolute stamp far in the past. A directory changed just now is not cached, so tests that
// want a cached listing set this one after their last write.
constexpr time_t kOldStamp = 1700000000;  // long settled

VykFile* dir_object(const std::string& path) {
  VykFile* d = hfz_new_dir_from_path(path.c_str());
  if (d != nullptr) d->type = HFZ_TYPE_DIRECTORY;
  return d;
}

// Reads the open directory to its end and leaves closing to the caller. The loop ends at the first
// nonzero answer, so an empty directory gives an empty set.
std::set<std::string> names_of(VykFile* dir) {
  std::set<std::string> names;
  VykFile* entry = nullptr;
  hfz_alloc_vyk_file(&entry);
  while (hfzloc_call_FLPPPI(dir, HfzDirReadNext, entry, nullptr, nullptr, 0) == 0) {
    char name[HFZ_PATH_MAX];
    // Only the name and extension are asked for, so the set holds "a.txt" and not a full path.
    hfz_get_path_parts_ex(entry, HFZ_MASK_NAME | HFZ_MASK_EXT, name, 0);
    names.insert(name);
    // The one entry object serves for the whole listing and is recycled between reads, so that
    // nothing of one entry is carried into the next.
    hfz_recycle_vyk_file(&entry);
  }
  hfz_free_vyk_file(&entry);
  return names;
}

// Gives the text under which the cache knows this directory; has_entry and hfz_dir_cache_nuke take
// it.
std::string location_of(VykFile* dir) {
  char text[HFZ_PATH_MAX] = "";
  hfz_get_location_string(dir, text, nullptr);
  return text;
}

// Asks only whether the cache holds an entry for the text. Tests that also need the slot make the
// same call themselves and keep the position.
bool has_entry(const std::string& text) {
  int position = -1;
  return hfz_dir_from_cache(text.c_str(), nullptr, &position, 1, nullptr, 0) == 1;
}

TEST(HfzDirCache, BorrowReturnNestingAndInvalidation) {
  TempDir dir;
  write_file(dir / "a.txt", "");
  // Creating a.txt set the directory's stamp to the present, which would keep the listing out of
  // the cache.
  set_mtime_at(dir.path(), kOldStamp);
  VykFile* first = dir_object(dir.path());
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(hfz_dir_open(first), 0);
  EXPECT_EQ(names_of(first), std::set<std::string>{"a.txt"});
  EXPECT_NE(first->flags & HFZ_FLAG_DIR_BORROWED, 0u);  // the cache keeps the listing
  EXPECT_EQ(hfz_close(first), 0);
  std::string text = location_of(first);
  EXPECT_TRUE(has_entry(text));

  // A file added behind the layer's back with the stamp kept: the cached
  // listing is still trusted and lent.
  write_file(dir / "b.txt", "");
  // Creating b.txt moved the stamp. Putting the old value back hides the change from the cache, so
  // the lent listing still shows a.txt alone.
  set_mtime_at(dir.path(), kOldStamp);
  ASSERT_EQ(hfz_dir_open(first), 0);
  EXPECT_NE(first->flags & HFZ_FLAG_DIR_BORROWED, 0u);
  EXPECT_EQ(names_of(first), std::set<std::string>{"a.txt"});

  {
    // A second listing while the first is lent lists on its own.
    ReportCapture reports;
    // The cached listing is still lent to first, so this object has to read the directory itself.
    // That is why it sees b.txt and does not carry the borrowed flag.
    VykFile* second = dir_object(dir.path());
    ASSERT_EQ(hfz_dir_open(second), 0);
    EXPECT_EQ(second->flags & HFZ_FLAG_DIR_BORROWED, 0u);
    EXPECT_EQ(names_of(second), (std::set<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(hfz_close_and_free(&second), 0);
    EXPECT_TRUE(reports.saw("two people reading the same dir simultaneously?"));
  }
  // Closing gives the listing back to the cache, which clears the flag.
  EXPECT_EQ(hfz_close(first), 0);
  EXPECT_EQ(first->flags & HFZ_FLAG_DIR_BORROWED, 0u);

  // Writing through the layer drops the listing.
  VykFile* w = hfz_fopen((dir / "c.txt").c_str(), "w");
  ASSERT_NE(w, nullptr);
  hfz_close_and_free(&w);
  EXPECT_FALSE(has_entry(text));
  // With the stamp at its old value again, a changed stamp cannot be why b.txt and c.txt now
  // appear; the dropped entry is.
  set_mtime_at(dir.path(), kOldStamp);
  ASSERT_EQ(hfz_dir_open(first), 0);
  EXPECT_EQ(names_of(first), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(hfz_close(first), 0);

  // A stamp that moved makes the entry stale at the next lookup.
  set_mtime_at(dir.path(), kOldStamp + 5);
  EXPECT_EQ(hfz_dir_from_cache(text.c_str(), nullptr, nullptr, 0, first, 0), 0);
  EXPECT_FALSE(has_entry(text));
  hfz_free_vyk_file(&first);
}

TEST(HfzDirCache, LentEntryIsDroppedAfterItComesBack) {
  TempDir dir;
  set_mtime_at(dir.path(), kOldStamp);
  VykFile* d = dir_object(dir.path());
  ASSERT_EQ(hfz_dir_open(d), 0);
  EXPECT_EQ(hfz_close(d), 0);
  std::string text = location_of(d);
  ASSERT_EQ(hfz_dir_open(d), 0);  // borrowed
  // The listing is in use by d, so the entry cannot go at once. It stays findable in state 11
  // until d is closed, and the next lookup then drops it.
  hfz_dir_cache_nuke(text.c_str());
  int position = -1;
  EXPECT_EQ(hfz_dir_from_cache(text.c_str(), nullptr, &position, 1, nullptr, 0), 1);
  EXPECT_EQ(hfz_dir_cache_entry_state(position), 11);
  EXPECT_EQ(hfz_close(d), 0);
  EXPECT_EQ(hfz_dir_from_cache(text.c_str(), nullptr, nullptr, 0, d, 0), 0);  // dropped now
  // The position from the earlier lookup still names the slot, and state 10 means that it is free
  // again.
  EXPECT_EQ(hfz_dir_cache_entry_state(position), 10);
  hfz_free_vyk_file(&d);
}

TEST(HfzDirCache, RecentDirectoriesOnlyWhileTrusted) {
  TempDir dir;
  VykFile* d = dir_object(dir.path());  // stamp of now: too recent
  ASSERT_EQ(hfz_dir_open(d), 0);
  EXPECT_EQ(d->flags & HFZ_FLAG_DIR_BORROWED, 0u);
  EXPECT_EQ(hfz_close(d), 0);
  std::string text = location_of(d);
  EXPECT_FALSE(has_entry(text));

  // Returns the previous setting, here 0; the call that switches trust off below returns 1 in the
  // same way.
  EXPECT_EQ(hfz_dir_cache_trust(1), 0);
  ASSERT_EQ(hfz_dir_open(d), 0);
  EXPECT_EQ(hfz_close(d), 0);
  int position = -1;
  ASSERT_EQ(hfz_dir_from_cache(text.c_str(), nullptr, &position, 1, nullptr, 0), 1);
  // The slot's state records that this listing would not have been kept without trust.
  EXPECT_EQ(hfz_dir_cache_entry_state(position), HFZ_E_NOT_CACHABLE);
  // Changes the directory after it was listed. The cached listing is lent without a look at the
  // stamp, so names_of still finds nothing.
  write_file(dir / "new", "");
  ASSERT_EQ(hfz_dir_open(d), 0);  // trusted: lent without a check
  EXPECT_NE(d->flags & HFZ_FLAG_DIR_BORROWED, 0u);
  EXPECT_TRUE(names_of(d).empty());
  EXPECT_EQ(hfz_close(d), 0);
  // Ending the trust also removes the entry that was kept only because of it, as the next line
  // checks.
  EXPECT_EQ(hfz_dir_cache_trust(0), 1);
  EXPECT_FALSE(has_entry(text));
  hfz_free_vyk_file(&d);
}

TEST(HfzDirCache, RegisteredDirectoriesSkipTheChecks) {
  TempDir dir;
  // Registered by its plain path but queried by the location text below; both have to lead to the
  // same directory.
  EXPECT_EQ(dir_cache_register(dir.path().c_str()), 1);
  VykFile* d = dir_object(dir.path());
  std::string text = location_of(d);
  EXPECT_EQ(dir_cache_is_registered(text.c_str()), 1);
  ASSERT_EQ(hfz_dir_open(d), 0);  // recent, but registered: kept all the same
  EXPECT_EQ(hfz_close(d), 0);
  EXPECT_TRUE(has_entry(text));
  // Nothing tells the cache about this file, and for a registered directory the stamp is not
  // compared, so the old empty listing is lent.
  write_file(dir / "later", "");
  ASSERT_EQ(hfz_dir_open(d), 0);
  EXPECT_NE(d->flags & HFZ_FLAG_DIR_BORROWED, 0u);
  EXPECT_TRUE(names_of(d).empty());
  EXPECT_EQ(hfz_close(d), 0);

  // With 1 as the last argument the slot is made if needed; with 0 it is only looked up. The
  // second call must therefore find the value stored through the first.
  void** slot = hfz_dir_cache_udata(d, hfz_plain_attachment_kind(), 1);
  ASSERT_NE(slot, nullptr);
  *slot = reinterpret_cast<void*>(0x5);
  void** again = hfz_dir_cache_udata(d, hfz_plain_attachment_kind(), 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*again, reinterpret_cast<void*>(0x5));
  // Dropping the entry takes its attachment along, so the lookup with 0 then finds no slot.
  hfz_dir_cache_invalidate_text(dir.path().c_str());
  EXPECT_FALSE(has_entry(text));
  EXPECT_EQ(hfz_dir_cache_udata(d, hfz_plain_attachment_kind(), 0), nullptr);
  hfz_free_vyk_file(&d);
}

TEST(HfzDirCache, OpenRefusals) {
  TempDir dir;
  VykFile* file = hfz_new_from_path((dir / "f.txt").c_str());
  EXPECT_EQ(hfz_dir_open(file), HFZ_E_NOT_VALID);
  EXPECT_EQ(hfz_dir_open(nullptr), HFZ_E_NOT_VALID);
  VykFile* gone = dir_object(dir / "missing");
  EXPECT_EQ(hfz_dir_open(gone), 0);  // an unlistable path lists as empty
  EXPECT_TRUE(names_of(gone).empty());
  // The first open is still in force even though the listing is empty, so a close is needed before
  // the object can be opened again.
  EXPECT_EQ(hfz_dir_open(gone), HFZ_E_CANT_OPEN);  // already open
  EXPECT_EQ(hfz_close(gone), 0);
  hfz_free_vyk_file(&gone);
  hfz_free_vyk_file(&file);
}

// A full cache replaces an entry that is not lent; a lent one stays.
TEST(HfzDirCache, FullCacheReplacesIdleEntries) {
  TempDir root;
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(root / ("d" + std::to_string(i)) + "/");
    mkdir(paths.back().c_str(), 0755);
    // Old stamps make all four directories cacheable; otherwise opening them would leave no
    // entries to count.
    set_mtime_at(paths.back(), kOldStamp);
  }
  // One open and close leaves an entry that is idle, which is the kind that may be replaced.
  auto open_close = [](const std::string& path) {
    VykFile* d = dir_object(path);
    ASSERT_EQ(hfz_dir_open(d), 0);
    EXPECT_EQ(hfz_close_and_free(&d), 0);
  };
  // Use up free slots, so that the next entries must replace or grow.
  for (int guard = 0; guard < 1000; ++guard) {
    int free_slots = 0;
    for (int i = 0; i < hfz_dir_cache_entry_count(); ++i) free_slots += hfz_dir_cache_entry_state(i) == 10;
    if (free_slots == 0) break;
    TempDir filler;
    set_mtime_at(filler.path(), kOldStamp);
    open_close(filler.path());
  }
  VykFile* held = dir_object(paths[0]);
  ASSERT_EQ(hfz_dir_open(held), 0);  // its entry's listing is lent while open
  std::string held_text = location_of(held);
  // Lowers the maximum to 1 while the entry of held is lent, so the cache is full and that entry
  // may not be reused. The call returns the old maximum.
  int old_max = set_dir_cache_max(0, u"1");
  EXPECT_EQ(old_max, 256);
  int count = hfz_dir_cache_entry_count();
  for (int i = 1; i < 4; ++i) open_close(paths[i]);
  // The first new entry may have to be appended (only the lent one is
  // there), the later ones replace idle entries.
  EXPECT_LE(hfz_dir_cache_entry_count(), count + 1);
  EXPECT_TRUE(has_entry(held_text));
  VykFile* last = dir_object(paths[3]);
  EXPECT_TRUE(has_entry(location_of(last)));
  hfz_free_vyk_file(&last);
  EXPECT_EQ(hfz_close_and_free(&held), 0);
  // The maximum is shared by the whole process, and the next test expects to find 256.
  set_dir_cache_max(0, u"256");
}

TEST(HfzDirCache, MaximumSetting) {
  int first = set_dir_cache_max(0, u"12");
  // Text that is no number leaves the setting alone. The answer is still the value in force, 12,
  // and the getter confirms it.
  EXPECT_EQ(set_dir_cache_max(0, u"abc"), 12);
  EXPECT_EQ(get_dir_cache_max(), 12);
  EXPECT_EQ(set_dir_cache_max(0, u"256"), 12);
  EXPECT_EQ(first, 256);
}

}  // namespace

namespace {

// A location over real files that keeps no versions: "nov:" + a path.
struct NoVersions {
  // Written by fopen below so that the test can see which version the layer passed on. The test
  // sets it to -1 before each open.
  static int last_version;
  // Strips the prefix and lets the standard file system claim the rest. The four prefix characters
  // are added to the count afterwards: for "nov:/tmp/n.txt" the inner claim sees "/tmp/n.txt", and
  // 10 consumed characters become 14.
  static int claim(VykFile* f, const char* text, const char*, int* consumed) {
    if (std::strncmp(text, "nov:", 4) != 0) return HFZ_E_INVALID_INPUT;
    int rc = hfzfs_claim_location(f, text + 4, nullptr, consumed);
    if (rc == 0 && consumed) *consumed += 4;
    return rc;
  }
  // The answer 0 says that this location keeps no versions.
  static int versioning(VykFile*) { return 0; }
  // Builds the path from the object's parts in the caller's buffer, opens it and hands the stream
  // over with hfzfs_set_stream, so that inherited methods such as closing can work on it.
  static int fopen(VykFile* f, void** slot, void* path, void* mode, int version, void*, int, int) {
    last_version = version;
    char* p = static_cast<char*>(path);
    if (hfz_get_path_parts_ex(f, 0x1F, p, 0) != 0) return HFZ_E_INVALID_NAME;
    FILE* fp = std::fopen(p, static_cast<const char*>(mode));  // untracked on purpose
    return fp != nullptr ? hfzfs_set_stream(f, fp, slot) : HFZ_E_ERROR;
  }
  static void ensure() {
    // A static local is initialised once, so further calls do not register the location again.
    static const bool done = [] {
      VykFile* any = nullptr;
      // Allocating an object sets up the standard locations, which must exist before their methods
      // can be inherited.
      hfz_alloc_vyk_file(&any);  // the standard locations first
      hfz_free_vyk_file(&any);
      hfz_loc_register_setup(HfzStavemesh);
      // Inheriting comes first so that the three registrations below replace the inherited
      // methods; everything else stays as in the standard file system.
      hfz_loc_type_inherit_all(HfzStavemesh, HfzStdFilesystem);
      hfz_loc_method_register(HfzStavemesh, HfzClaimLocation, PLM_CALL_FPPP, HFZ_LOC_METHOD(FPPP, claim));
      hfz_loc_method_register(HfzStavemesh, HfzLocGetVersioning, PLM_CALL_F, HFZ_LOC_METHOD(F, versioning));
      hfz_loc_method_register(HfzStavemesh, HfzFopen, PLM_CALL_FLPPIPII, HFZ_LOC_METHOD(FLPPIPII, fopen));
      hfz_loc_register_setup(0);
      return true;
    }();
    (void)done;
  }
};
int NoVersions::last_version = -1;

// Opens of a location other than the standard file system drop the
// listing of the file's directory themselves when they write.
TEST(HfzDirCache, WriteOpensOfOtherLocationsInvalidate) {
  NoVersions::ensure();
  TempDir dir;
  struct Case {
    const char* mode;
    bool kept;
  } const kCases[] = {{"r", true}, {"w", false}, {"a", false}};
  write_file(dir / "n.txt", "n");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    // Each round needs a directory that can be cached, and the previous round's open for writing
    // may have moved the stamp.
    set_mtime_at(dir.path(), kOldStamp);
    VykFile* d = dir_object(dir.path());
    ASSERT_EQ(hfz_dir_open(d), 0);
    EXPECT_EQ(hfz_close(d), 0);
    std::string text = location_of(d);
    ASSERT_TRUE(has_entry(text));
    VykFile* f = hfz_new_from_path(("nov:" + (dir / "n.txt")).c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->location, HfzStavemesh);
    NoVersions::last_version = -1;
    ASSERT_EQ(hfz_open(f, 0, c.mode), 0);
    EXPECT_EQ(NoVersions::last_version, 1);  // no versions kept: version 1
    EXPECT_EQ(hfz_get_version(f), 1);
    // Checked while the file is still open, so it is the open and not the close that drops the
    // listing.
    EXPECT_EQ(has_entry(text), c.kept);
    EXPECT_EQ(hfz_close_and_free(&f), 0);
    // Clears what the "r" round leaves in the cache, so that each round begins without an entry.
    hfz_dir_cache_nuke(text.c_str());
    hfz_free_vyk_file(&d);
  }
}

}  // namespace
