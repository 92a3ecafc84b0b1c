// Directories and the current directory.
#include "fileaccess/hfz_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "coretools/codeset.h"
#include "coretools/notify.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_ops_int.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_scan.h"
#include "basictk/report/dbg_err.h"

// ---- Shared helpers of the operations ----

HfzScratch::HfzScratch() {
  // The first allocation registers the layer's locations.
  static const bool registered = [] {
    // The scratch object f is a member and does not come from the pool, so making one would not
    // register anything by itself. One pool object is therefore allocated and freed just for that
    // effect, and the static makes it happen once per process.
    VykFile* first = nullptr;
    if (hfz_alloc_vyk_file(&first) != 0) return false;
    hfz_free_vyk_file(&first);
    return true;
  }();
  (void)registered;
  hfz_make_fresh(&f);
}
// Release does not close, so an open object is closed first. This lets the operations below return
// early without cleaning up their scratch objects. hfz_free_vyk_file is not used because f is a
// member.
HfzScratch::~HfzScratch() {
  if (f.flags & HFZ_FLAG_OPEN) hfz_close(&f);
  hfz_release_vyk_file(&f);
}

HfzOwned::~HfzOwned() {
  if (f != nullptr) hfz_close_and_free(&f);
}

// Three bytes per 16-bit unit is the most UTF-8 can need, since a surrogate pair takes four bytes
// for two units; "abc" gets 10 bytes with its NUL. *out is filled even when the answer is false:
// 259 bytes pass, 260 do not fit a path buffer.
bool hfz_narrow_text(const std::u16string& text, std::string* out) {
  std::string s(text.size() * 3 + 1, '\0');
  wstostr(s.data(), text.c_str());
  s.resize(std::strlen(s.c_str()));
  *out = s;
  return s.size() < HFZ_PATH_MAX;
}

std::u16string hfz_wide_text(const char* text) {
  std::u16string w(std::strlen(text) + 1, u'\0');
  strtows(w.data(), text);
  w.resize(std::char_traits<char16_t>::length(w.c_str()));
  return w;
}

bool hfz_ops_trace() { return dbg_code_is(9998) != 0; }

// 0x3E is every part mask except HFZ_MASK_HOST (0x1), so the text can go straight to system calls.
// *out is untouched when the answer is false, which includes an empty path.
bool hfz_os_path_of(const VykFile* file, std::string* out) {
  char path[HFZ_PATH_MAX];
  if (hfz_get_path_parts_ex(file, 0x3E, path, 0) != 0 || path[0] == '\0') return false;
  *out = path;
  return true;
}

bool hfz_is_symlink(const VykFile* file) {
  if (!hfz_valid(file) || file->location != HfzStdFilesystem) return false;
  std::string path;
  if (!hfz_os_path_of(file, &path)) return false;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // lstat on "/a/link/" would follow the link because of the final '/', so the loop above cuts it
  // to "/a/link". A failing lstat counts as no link.
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Only an answer of 1 means yes. Any other value, error codes included, reads as no.
bool hfz_exists(VykFile* file) { return hfz_access_ex(file, 0, 0) == 1; }
bool hfz_writable(VykFile* file) { return hfz_access_ex(file, 2, 0) == 1; }

void hfz_invalidate_unless_std(const VykFile* file) {
  if (hfz_valid(file) && file->location != HfzStdFilesystem) hfz_dir_cache_invalidate_obj(file);
}

namespace {

// ---- Process-wide objects ----

// Recursive: making the object parses a path, which may ask for it again.
std::recursive_mutex& current_lock() {
  static std::recursive_mutex m;
  return m;
}
// Once filled, the object is kept and rewritten in place, so a pointer handed out by
// hfz_current_dir stays valid while its contents follow later directory changes.
VykFile* g_current = nullptr;  // guarded by current_lock

// Not recursive, unlike current_lock: nothing called while it is held may ask for the home
// directory again.
std::mutex& home_lock() {
  static std::mutex m;
  return m;
}
VykFile* g_home = nullptr;  // guarded by home_lock

// The system's current directory into f (a directory object, version 0).
int read_system_dir(VykFile* f) {
  char path[HFZ_PATH_MAX];
  // One byte is held back from getcwd so that the '/' appended below fits: at most 258 characters
  // come back, 259 with the '/', plus the NUL.
  if (::getcwd(path, sizeof path - 1) == nullptr) return 1;
  size_t n = std::strlen(path);
  if (n == 0 || path[n - 1] != '/') std::strcat(path, "/");
  int rc = hfz_parse_path(f, -1, path);
  if (rc != 0) return rc;
  f->version = 0;
  return 0;
}

// Walks the notification functions of an event; the first that answers
// non-zero supplies *answer.
bool notified(int event, VykFile* current, VykFile** answer) {
  int key = hfz_cthfz_key();
  if (key < 0) return false;
  Vyk_notify_pos pos;
  vyk_notifications_init_loop(key, event, &pos);
  VykNotifyFunc fn = nullptr;
  int id = 0;
  intptr_t data = 0;
  while (vyk_notifications_get_next(key, event, &pos, &fn, &id, &data)) {
    VykFile* supplied = nullptr;
    // The notification layer keeps functions under a general type, so the pointer is cast back
    // before the call; whatever is registered for these events must have the HfzDirNotifyFunc
    // signature. A non-zero answer with an invalid object is passed over and the next function is
    // asked.
    if (reinterpret_cast<HfzDirNotifyFunc>(reinterpret_cast<void (*)()>(fn))(id, data, current, &supplied) != 0 &&
        hfz_valid(supplied)) {
      *answer = supplied;
      return true;
    }
  }
  return false;
}

// Directory text without its final '/' (the root stays "/").
std::string without_final_sep(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// A directory entry of a listing as a directory object of its own.
int entry_as_dir(const VykFile* entry, VykFile* dir) {
  // The path is parsed again with exactly one final '/', so that "/a/sub" becomes the directory
  // "/a/sub/" and the entry's name joins the directory part. Location and type are set after
  // hfz_set_path because parsing decides them anew.
  char path[HFZ_PATH_MAX];
  int rc = hfz_get_path(entry, path);
  if (rc != 0) return rc;
  std::string text = without_final_sep(path) + "/";
  if (text.size() >= HFZ_PATH_MAX) return HFZ_E_INVALID_INPUT;
  rc = hfz_set_path(dir, text.c_str());
  if (rc != 0) return rc;
  dir->location = entry->location;
  dir->type = HFZ_TYPE_DIRECTORY;
  return 0;
}

// Reads the next entry of an open directory and classifies it.
int next_entry(VykFile* dir, VykFile* entry) {
  // hfz_recycle_vyk_file wants a variable it may fill, and the local copy serves as one. entry
  // must not be null: a new object would then be allocated into e and lost.
  VykFile* e = entry;
  hfz_recycle_vyk_file(&e);
  int rc = hfz_dir_read_next(dir, entry);
  if (rc != 0) return rc;
  entry->type = HFZ_TYPE_UNDETERMINED;
  hfz_find_type(entry);
  return 0;
}

// Opens a copy of dir for listing (the caller's object stays closed).
int open_copy(const VykFile* dir, VykFile* copy) {
  // hfz_copy leaves the copy closed even when dir is open, so the listing gets a handle of its
  // own.
  int rc = hfz_copy(dir, copy);
  if (rc == 0) rc = hfz_dir_open(copy);
  return rc;
}

int remove_dir_itself(VykFile* dir) {
  int rc = hfzloc_call_F(dir, HfzRemoveDir);
  if (rc == 0) hfz_invalidate_unless_std(dir);
  return rc;
}

// A symbolic link found in a tree goes as the link itself.
int delete_link(VykFile* entry) {
  // A link to a directory may have been classified as a directory. Type -6 makes hfz_delete_file
  // treat it as a plain file.
  entry->type = HFZ_TYPE_NONE;
  return hfz_delete_file(entry, 0);
}

}  // namespace

// Registered once per process. A negative key means no notifications, which notified() takes as
// nobody answering.
int hfz_cthfz_key() {
  static const int key = vyk_notification_add_application("cthfz");
  return key;
}

// ---- The current directory ----

VykFile* hfz_current_dir() {
  hfz_cthfz_key();
  VykFile* current;
  {
    std::lock_guard<std::recursive_mutex> hold(current_lock());
    if (g_current == nullptr) {
      VykFile* f = nullptr;
      if (hfz_alloc_vyk_file(&f) != 0) return nullptr;
      if (read_system_dir(f) != 0) {
        // g_current stays null after a failure, so the next call tries again.
        hfz_free_vyk_file(&f);
        return nullptr;
      }
      g_current = f;
    }
    current = g_current;
  }
  // The functions are asked after the lock is released, so a slow one does not hold up other
  // threads. An object they supply is returned for this call only and never stored in g_current.
  VykFile* supplied = nullptr;
  return notified(HFZ_CTHFZ_GET, current, &supplied) ? supplied : current;
}

// Neither makes the object nor asks the notification functions, so null is a normal answer before
// first use.
VykFile* hfz_current_dir_if_made() {
  std::lock_guard<std::recursive_mutex> hold(current_lock());
  return g_current;
}

VykFile* hfz_cached_current_dir() { return hfz_current_dir_if_made(); }

int hfz_set_current_dir_object(const VykFile* file) {
  std::lock_guard<std::recursive_mutex> hold(current_lock());
  if (g_current == nullptr && hfz_alloc_vyk_file(&g_current) != 0) return HFZ_E_OUT_OF_MEMORY;
  // Copying the object onto itself is avoided here. Below, an absolute object is copied, while a
  // null, invalid or relative one makes the directory be read from the system again.
  if (file == g_current) return 0;
  if (hfz_valid(file) && hfz_is_absolute(file)) return hfz_copy(file, g_current);
  VykFile* f = g_current;
  hfz_recycle_vyk_file(&f);
  return read_system_dir(g_current);
}

int hfz_chdir(VykFile* dir) {
  VykFile* supplied = nullptr;
  VykFile* current = hfz_current_dir();
  // A supplied object replaces the caller's, so all checks below apply to the replacement.
  if (notified(HFZ_CTHFZ_CHDIR, current, &supplied)) dir = supplied;
  if (!hfz_valid(dir) || dir->type != HFZ_TYPE_DIRECTORY || !hfz_is_windows_path(dir))
    return HFZ_E_NOT_VALID;
  if (hfz_is_local_host(dir) != 1) return HFZ_E_NO_ACCESS;
  char text[HFZ_PATH_MAX];
  if (hfz_get_location_string(dir, text, nullptr) != 0) return HFZ_E_INVALID_NAME;
  // One root and no drives here: the location text is the directory.
  if (text[0] != '\0' && ::chdir(text) != 0) return 1;
  // The system directory has already changed at this point, so a failed chdir leaves the object as
  // it was. A relative dir was resolved by the system against the old directory; passing null
  // reads the result back through getcwd.
  if (hfz_is_absolute(dir)) return hfz_set_current_dir_object(dir);
  return hfz_set_current_dir_object(nullptr);
}

// The first success is kept for the life of the process, so later changes to the environment are
// not seen; a failure is not kept. The caller receives a copy.
int hfz_home_dir(VykFile* destination) {
  if (!hfz_valid(destination)) return HFZ_E_NOT_VALID;
  std::lock_guard<std::mutex> hold(home_lock());
  if (g_home == nullptr) {
    std::string home;
    if (const char* h = std::getenv("HOME")) {
      home = h;
    } else {
      // Reached only when HOME is not set at all; an empty HOME fails below instead. The two texts
      // are joined without a separator, so "/srv" and "/x" give "/srv/x".
      const char* first = std::getenv("HOMESHARE");
      if (first == nullptr) first = std::getenv("HOMEDRIVE");
      if (first == nullptr || std::strlen(first) >= HFZ_PATH_MAX) return 1;
      const char* rest = std::getenv("HOMEPATH");
      if (rest == nullptr || std::strlen(first) + std::strlen(rest) >= HFZ_PATH_MAX) return 1;
      home = std::string(first) + rest;
    }
    if (home.empty() || home.size() >= HFZ_PATH_MAX) return 1;
    VykFile* f = hfz_new_dir_from_path(home.c_str());
    if (f == nullptr) return 1;
    f->type = HFZ_TYPE_DIRECTORY;
    g_home = f;
  }
  return hfz_copy(g_home, destination);
}

int hfz_make_absolute(VykFile* file) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  // No drive keeps a current directory of its own here.
  if (hfz_is_absolute(file)) return 0;
  VykFile* current = hfz_current_dir();
  if (current == nullptr) return 1;
  return hfz_resolve_rel(current, file);
}

// ---- Directory objects ----

VykFile* hfz_new_dir_of(const VykFile* file) {
  // For "/a/b.txt" the result is "/a/"; a directory gives a plain copy. The caller owns the new
  // object.
  if (!hfz_valid(file)) return nullptr;
  VykFile* dir = hfz_dup(file);
  if (dir == nullptr || file->type == HFZ_TYPE_DIRECTORY) return dir;
  if (hfz_set_part(dir, HFZ_PART_NAME, "", 0, 1) != 0 ||
      hfz_set_part(dir, HFZ_PART_EXT, "", 0, 1) != 0) {
    hfz_free_vyk_file(&dir);
    return nullptr;
  }
  dir->type = HFZ_TYPE_DIRECTORY;
  dir->version = 0;
  // The flag concerns a name taken from a listing, and no name is left.
  dir->flags &= ~HFZ_FLAG_LISTED_NAME;
  return dir;
}

int hfz_make_dir(VykFile* dir) {
  if (hfz_ops_trace()) dbg_err_info("hfz_make_dir", "Creating a new directory on disk.");
  if (!hfz_valid(dir)) return HFZ_E_NOT_VALID;
  if (dir->type != HFZ_TYPE_DIRECTORY) return HFZ_E_INVALID_INPUT;
  // This rewrites the caller's object, which stays absolute even when a later step fails.
  int rc = hfz_make_absolute(dir);
  if (rc != 0) return rc;
  if (hfz_exists(dir)) return HFZ_E_EXIST;
  HfzScratch parent;
  rc = hfz_make_parent(dir, parent.get());
  if (rc != 0) return rc;
  // Depth is bounded by the path's length.
  if (!hfz_exists(parent.get())) {
    // With only "/a" present, making "/a/b/c/" first comes here for "/a/b/". The recursion stops
    // at the first parent that exists, and a failure there ends the whole call.
    rc = hfz_make_dir(parent.get());
    if (rc != 0) return rc;
  }
  if (!hfz_writable(parent.get())) return HFZ_E_NO_ACCESS;
  rc = hfzloc_call_F(dir, HfzMakeDir);
  if (rc == 0) hfz_dir_cache_invalidate_obj(dir);
  return rc;
}

int hfz_make_temp_dir(VykFile* dir) {
  if (hfz_ops_trace()) dbg_err_info("hfz_make_temp_dir", "Creating a temp directory on disk.");
  int rc = hfz_set_temp_name(dir, HFZ_TYPE_DIRECTORY);
  if (rc != 0) return rc;
  // The unique name is taken by making the directory itself.
  return hfz_exists(dir) ? 0 : hfz_make_dir(dir);
}

int hfz_dir_read_next(VykFile* dir, VykFile* entry) {
  if (!hfz_valid(dir) || dir->type != HFZ_TYPE_DIRECTORY || !hfz_valid(entry))
    return HFZ_E_NOT_VALID;
  if (!(dir->flags & HFZ_FLAG_OPEN)) return HFZ_E_INACTIVE;
  int rc = hfzloc_call_FLPPPI(dir, HfzDirReadNext, entry, nullptr, nullptr, 0);
  // An entry listed by name alone takes over the directory's location. Its type is reset because
  // it has to be determined again with the full path.
  if (rc == 0 && !hfz_has_location(entry, nullptr)) {
    entry->type = HFZ_TYPE_UNDETERMINED;
    hfz_copy_location(dir, entry);
  }
  entry->flags |= HFZ_FLAG_LISTED_NAME;
  return rc;
}

// ---- Removal ----

int hfz_dir_tree_writable(VykFile* dir, int force) {
  // A trial run that deletes nothing: 1 when every entry found can be removed, 0 at the first that
  // cannot or when the listing does not open. An empty directory gives 1. The directory's own
  // access is not tested here; hfz_delete_dir does that first.
  HfzScratch open;
  if (open_copy(dir, open.get()) != 0) return 0;
  int answer = 1;
  HfzScratch entry;
  while (answer == 1 && next_entry(open.get(), entry.get()) == 0) {
    VykFile* e = entry.get();
    if (hfz_is_symlink(e)) continue;  // removing a link needs only its directory
    int old_mode = -1;
    bool counts = hfz_writable(e);
    int mode = 0;
    if (!counts && force && hfz_get_mode(e, &mode) == 0 && hfz_chmod(e, 0777) == 0) {
      counts = true;
      old_mode = mode;
    }
    if (counts && e->type == HFZ_TYPE_DIRECTORY) {
      HfzScratch sub;
      counts = entry_as_dir(e, sub.get()) == 0 && hfz_dir_tree_writable(sub.get(), force) == 1;
    }
    // The mode goes back only after the subdirectory was walked, since the walk may need the added
    // access. The mask drops file-type bits: 0100644 becomes 0644.
    if (old_mode != -1) hfz_chmod(e, old_mode & 07777);
    if (!counts) answer = 0;
  }
  hfz_close(open.get());
  return answer;
}

int hfz_delete_dir_contents(VykFile* dir, int remove_itself) {
  HfzScratch open;
  int rc = open_copy(dir, open.get());
  if (rc != 0) return rc;
  // The first failure is kept: a later success must not hide it.
  int first_failure = 0;
  HfzScratch entry;
  while (next_entry(open.get(), entry.get()) == 0) {
    VykFile* e = entry.get();
    int code;
    if (hfz_is_symlink(e)) {
      code = delete_link(e);
    } else {
      // The result is ignored because the deletion that follows reports its own code.
      if (!hfz_writable(e)) hfz_chmod(e, 0777);
      if (e->type == HFZ_TYPE_DIRECTORY) {
        HfzScratch sub;
        code = entry_as_dir(e, sub.get());
        if (code == 0) code = hfz_delete_dir_contents(sub.get(), 1);
      } else {
        code = hfz_delete_file(e, 0);
      }
    }
    if (code != 0 && first_failure == 0) first_failure = code;
  }
  // If the second of three files fails, the first and third still go, the second's code is
  // returned and the directory stays.
  hfz_close(open.get());
  if (first_failure != 0 || !remove_itself) return first_failure;
  return remove_dir_itself(dir);
}

int hfz_delete_dir(VykFile* dir, int recursive, int remove_itself, int force) {
  if (hfz_ops_trace()) dbg_err_info("hfz_delete_dir", "Remove this directory.");
  if (!hfz_valid(dir) || dir->type != HFZ_TYPE_DIRECTORY) return HFZ_E_NOT_VALID;
  if (dir->flags & HFZ_FLAG_OPEN) return HFZ_E_NOT_ALLOWED;
  // Tested before the chmod and the listing, as both would act on the directory the link points
  // to.
  if (hfz_is_symlink(dir)) {
    // The link goes, never what it points to.
    if (!remove_itself) return 0;
    std::string path;
    if (!hfz_os_path_of(dir, &path)) return HFZ_E_INVALID_NAME;
    return ::unlink(without_final_sep(path).c_str()) == 0 ? 0 : 1;
  }
  if (force && hfz_chmod(dir, 0777) != 0) return HFZ_E_NO_ACCESS;
  if (!hfz_writable(dir)) return HFZ_E_NO_ACCESS;
  if (recursive) {
    // The whole tree is checked before anything is deleted, so a single entry without access stops
    // the call with the tree still complete.
    if (hfz_dir_tree_writable(dir, force) != 1) return HFZ_E_NO_ACCESS;
    return hfz_delete_dir_contents(dir, remove_itself);
  }
  return remove_itself ? remove_dir_itself(dir) : 0;
}

int hfz_delete_dir_tree(VykFile* dir, int recursive, int force) {
  return hfz_delete_dir(dir, recursive, 1, force);
}

int hfz_empty_dir(VykFile* dir, int force) { return hfz_delete_dir(dir, 1, 0, force); }

// ---- Moving ----

namespace {

// The destination takes the target's name and the source's open state.
void hand_over(VykFile* source, VykFile* destination, const VykFile* target) {
  // hfz_copy leaves the destination closed, so the handle and open flag are carried over
  // separately. The source then loses both, otherwise two objects would close the same handle.
  void* handle = source->handle;
  bool was_open = (source->flags & HFZ_FLAG_OPEN) != 0;
  hfz_copy(target, destination);
  if (was_open) {
    destination->handle = handle;
    destination->flags |= HFZ_FLAG_OPEN;
  }
  source->flags &= ~HFZ_FLAG_OPEN;
  source->handle = nullptr;
}

// Entry by entry into target (made here); the source tree goes when all
// went, else the partial target does.
int move_by_copying(VykFile* source, VykFile* target) {
  if (hfz_dir_tree_writable(source, 1) != 1) return HFZ_E_NO_ACCESS;
  int kept_mode = 0;
  hfz_get_mode(source, &kept_mode);
  hfz_chmod(source, 0777);
  HfzScratch open;
  int rc = open_copy(source, open.get());
  if (rc == 0) {
    rc = hfz_make_dir(target);
    if (rc != 0) hfz_close(open.get());
  }
  if (rc != 0) {
    hfz_chmod(source, kept_mode & 07777);
    return rc;
  }
  HfzScratch entry;
  while (rc == 0) {
    int read = next_entry(open.get(), entry.get());
    if (read != 0) break;
    VykFile* e = entry.get();
    int mode = 0;
    bool link = hfz_is_symlink(e);
    // Changing the mode through a link would alter its target, so links keep theirs.
    if (!link) {
      hfz_get_mode(e, &mode);
      hfz_chmod(e, 0777);
    }
    if (e->type == HFZ_TYPE_DIRECTORY && !link) {
      // into starts as the existing target, so hfz_move_dir places sub beneath it and then renames
      // into to the result. Moving "/a/sub/" to "/b/" starts with into as "/b/" and ends with
      // "/b/sub/", which is why the chmod below reaches the moved directory.
      HfzScratch sub, into;
      rc = entry_as_dir(e, sub.get());
      if (rc == 0) rc = hfz_copy(target, into.get());
      if (rc == 0) rc = hfz_move_dir(sub.get(), into.get());
      if (rc == 0) hfz_chmod(into.get(), mode & 07777);
    } else {
      HfzScratch to;
      rc = hfz_copy(target, to.get());
      if (rc == 0) rc = hfz_copy_name_type(e, to.get(), 0);
      if (rc == 0) rc = hfz_rename_file(e, to.get());
      if (rc == 0 && !link) hfz_chmod(to.get(), mode & 07777);
    }
  }
  hfz_close(open.get());
  if (rc == 0) {
    hfz_chmod(target, kept_mode & 07777);
    rc = hfz_delete_dir(source, 1, 1, 1);
  } else {
    hfz_delete_dir(target, 1, 1, 1);
  }
  if (rc != 0) hfz_chmod(source, kept_mode & 07777);
  return rc;
}

// The last component of a directory object ("" at the root).
std::string dir_last_component(const VykFile* dir) {
  // "/a/b/" gives "b". A path that cannot be composed also gives "", which hfz_move_dir rejects
  // just like the root.
  char path[HFZ_PATH_MAX];
  if (hfz_get_path(dir, path) != 0) return "";
  std::string text = without_final_sep(path);
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace

int hfz_move_dir(VykFile* source, VykFile* destination) {
  if (hfz_ops_trace()) dbg_err_info("hfz_move_dir", "Move directory to a new name or place.");
  if (!hfz_valid(source) || source->type != HFZ_TYPE_DIRECTORY || !hfz_valid(destination) ||
      destination->type != HFZ_TYPE_DIRECTORY)
    return HFZ_E_NOT_VALID;
  if (!hfz_exists(source)) return HFZ_E_NOT_FOUND;
  HfzScratch target, parent;
  int rc;
  // An existing destination receives the source beneath it: "/a/x/" moved to "/b/" becomes
  // "/b/x/". Otherwise the destination is the new name itself. parent is in both cases the
  // directory that gains the entry and must be writable.
  if (hfz_exists(destination)) {
    std::string name = dir_last_component(source);
    if (name.empty() || name == "/") return HFZ_E_INVALID_INPUT;
    rc = hfz_copy(destination, parent.get());
    if (rc == 0) rc = hfz_child_of_dir(destination, (name + "/").c_str(), target.get());
    if (rc == 0) target.get()->type = HFZ_TYPE_DIRECTORY;
  } else {
    rc = hfz_copy(destination, target.get());
    if (rc == 0) rc = hfz_make_parent(destination, parent.get());
  }
  if (rc != 0) return rc;
  // Trees are never merged: an "x" already present in the destination ends the move before
  // anything is touched.
  if (hfz_exists(target.get())) return HFZ_E_EXIST;
  if (!hfz_writable(parent.get()) || hfz_is_local_host(source) != 1 ||
      hfz_is_local_host(target.get()) != 1)
    return HFZ_E_NO_ACCESS;
  // HFZ_E_NOT_ALLOWED serves as the signal to move by copying, whether from differing locations, a
  // missing method or the method itself. Any other failure is returned as it is.
  rc = source->location == target.get()->location
           ? hfzloc_call_FF(source, HfzMoveDir, target.get())
           : HFZ_E_NOT_ALLOWED;
  if (rc == -1) rc = HFZ_E_NOT_ALLOWED;  // no method: move by copying
  if (rc == 0) {
    hfz_invalidate_unless_std(source);
    hfz_invalidate_unless_std(target.get());
    hand_over(source, destination, target.get());
    return 0;
  }
  if (rc != HFZ_E_NOT_ALLOWED) return rc;
  rc = move_by_copying(source, target.get());
  if (rc == 0) hand_over(source, destination, target.get());
  return rc;
}

// ---- Single characters ----

int hfz_fgetc(VykFile* file) {
  // -1 is also the usual end-of-file value, so a reading loop on a closed object simply ends.
  if (!hfz_valid(file) || !(file->flags & HFZ_FLAG_OPEN)) return -1;
  return hfzloc_call_FL(file, HfzFgetc);
}

int hfz_ungetc(int c, VykFile* file) {
  if (!hfz_valid(file) || !(file->flags & HFZ_FLAG_OPEN)) return -1;
  return hfzloc_call_FLI(file, HfzUngetc, c);
}

int hfz_fputc(int c, VykFile* file) {
  // Only the low eight bits are written, so 0x141 writes 0x41. The answer is the code from
  // hfz_write_file, not the character as with C's fputc.
  char byte = static_cast<char>(c);
  return hfz_write_file(file, 1, &byte);
}
