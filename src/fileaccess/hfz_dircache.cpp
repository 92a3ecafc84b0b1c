// Directory open and the directory cache.
#include "fileaccess/hfz_dircache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ct_tree.h"
#include "coretools/udata.h"
#include "coretools/vyk_fmt.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_seam.h"
#include "basictk/report/dbg_err.h"

namespace {

// These values are stored in Entry::state. An entry begins with the answer given to
// hfz_add_dir_to_cache, so the valid states share their numbers with those answers, and the others
// are set later by this code.
enum EntryState {
  kValid = 0,
  kCheckAgain = 12,
  // The listing is stale but a borrower still uses its handle. The entry stays in the index until
  // a checked lookup finds it no longer lent.
  kDropWhenReturned = 11,
  kFree = 10,
  kUntrusted = 19,  // valid although the location called it not cacheable
};

struct Entry {
  // The index key: the directory's location string. It must not change while the entry is in the
  // index, since both comparison functions read it from here.
  char text[HFZ_PATH_MAX];
  int64_t last_use;
  // The cache's own object, freed by hfz_dir_cache_drop. Its handle is shared with the borrower
  // while HFZ_FLAG_DIR_LENT is set.
  VykFile* dir;
  int state;
  UdataPair* attachments;
};

struct Cache {
  // Slots are reused but never erased, because the index and callers refer to entries by position.
  // A reference to an Entry does not survive growth of this vector; a position does.
  std::vector<Entry> entries;
  BTree* index = nullptr;
  // Has to equal the number of kFree slots: hfz_add_dir_to_cache searches for a free slot only
  // when this is above zero.
  int free_count = 0;
  int trust = 0;
  int maximum = 256;
  std::vector<std::string> registered;
};

// The background loader reads files on its own thread: every entry point
// takes this lock (recursive: opens and closes re-enter through the
// location methods).
std::recursive_mutex& cache_lock() {
  // Allocated once and never deleted, so no destructor runs at exit while another thread may still
  // take the lock.
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}
#define HFZ_DIR_CACHE_LOCKED std::lock_guard<std::recursive_mutex> cache_guard(cache_lock())

Cache& cache() {
  static Cache* c = new Cache;  // lives until the process ends
  return *c;
}

int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Both arguments are positions cast to pointers, so the slot's text must be filled in before its
// position is inserted.
int insert_compare(const void* a, const void* b) {
  const Cache& c = cache();
  return std::strcmp(c.entries[reinterpret_cast<intptr_t>(a)].text,
                     c.entries[reinterpret_cast<intptr_t>(b)].text);
}

// Here the key is a text and only the node is a position. The order must match insert_compare, or
// searches would take the wrong branch.
int lookup_compare(const void* key, const void* node) {
  return std::strcmp(static_cast<const char*>(key), cache().entries[reinterpret_cast<intptr_t>(node)].text);
}

void debug_line(const char* format, const char* a, const char* b = "", const char* c = "") {
  if (dir_cache_debug()) out_printf(format, a, b, c);
}

// Each caller has its own index (path 0, registration 1, text 2), because invalidation by path
// still holds object 0 while it runs invalidation by text. The answer can be null, which callers
// test.
VykFile* scratch(int which) {
  static VykFile* objects[3] = {};
  if (objects[which] == nullptr) hfz_alloc_vyk_file(&objects[which]);
  return objects[which];
}

// Checks an entry once: stale or forced entries go (or wait, while lent).
bool entry_forced(Entry& e, const char* text, int trusted) {
  if (e.state == kDropWhenReturned) return true;
  if (trusted || dir_cache_is_registered(text)) return false;
  return hfzloc_call_FLP(e.dir, HfzDirCacheInvalid, const_cast<char*>(e.text)) != 0;
}

// The directory text of a path's parent directory (directory objects).
bool parent_dir_text(const VykFile* dir, std::string& out) {
  char text[HFZ_PATH_MAX];
  if (hfz_get_path_parts_ex(dir, 0x06, text, 0) != 0) return false;
  std::string t = text;
  if (t.size() > 1 && t.back() == '/') t.pop_back();
  size_t slash = t.rfind('/');
  if (slash == std::string::npos) return false;
  out = t.substr(0, slash + 1);
  return true;
}

}  // namespace

// ---- Directory open ----

int hfz_dir_open(VykFile* dir) { return hfz_dir_open_ex(dir, nullptr, nullptr, 0); }

int hfz_dir_open_ex(VykFile* dir, const char* pattern, void* information, int flag) {
  HFZ_DIR_CACHE_LOCKED;
  if (!hfz_valid(dir) || dir->type != HFZ_TYPE_DIRECTORY) return HFZ_E_NOT_VALID;
  if (hfz_is_local_host(dir) != 1 || (dir->flags & HFZ_FLAG_OPEN)) return HFZ_E_CANT_OPEN;
  if (!hfz_is_absolute(dir)) hfz_make_absolute(dir);
  // A location that answers non-zero here gets no pattern and lists everything, which also makes
  // the listing eligible for the cache below.
  if (hfzloc_call_F(dir, HfzDirCanOpenSubset) != 0) pattern = nullptr;
  char text[HFZ_PATH_MAX];
  if (hfz_get_location_string(dir, text, nullptr) != 0) return HFZ_E_INVALID_NAME;
  VykFile* lent = nullptr;
  // Passing dir lets the location say whether the text is eligible. An answer of 1 with lent still
  // null means the entry exists but cannot be borrowed now; this open then makes its own listing
  // and does not add it.
  int cached = hfz_dir_from_cache(text, &lent, nullptr, 0, dir, 0);
  if (cached == 1) {
    if (lent != nullptr) {
      // The handle is shared, not duplicated. The borrowed flag marks it as belonging to the
      // cache's object.
      dir->handle = lent->handle;
      dir->flags |= HFZ_FLAG_DIR_BORROWED;
    }
    debug_line("dir_cache> opening %s from cache\n", text);
  } else {
    debug_line("dir_cache> opening %s the hard way %s%s\n", text, pattern ? "looking for " : "",
               pattern ? pattern : "");
  }
  int rc = hfzloc_call_FLPPPI(dir, HfzDirOpen, text, const_cast<char*>(pattern), information, flag);
  // HFZ_E_NOT_CACHABLE is a successful open: the caller gets 0, and the code matters only to
  // hfz_add_dir_to_cache.
  if (rc != 0 && rc != HFZ_E_NOT_CACHABLE) {
    if (dir->flags & HFZ_FLAG_DIR_BORROWED) {  // give the listing back
      dir->handle = nullptr;
      dir->flags &= ~HFZ_FLAG_DIR_BORROWED;
      if (lent != nullptr) lent->flags &= ~HFZ_FLAG_DIR_LENT;
    }
    return rc;
  }
  if (dir->handle == nullptr) return HFZ_E_ERROR;
  dir->flags |= HFZ_FLAG_OPEN;
  hfz_update_remote_count(dir, 1);
  // A listing made with a pattern may hold only part of the directory, so it is never cached under
  // the directory's text.
  if (cached != 1 && pattern == nullptr) hfz_add_dir_to_cache(text, dir, rc);
  return 0;
}

// ---- Lookup and adding ----

int hfz_dir_from_cache(const char* text, VykFile** out, int* position, int no_check,
                       VykFile* asking, int force) {
  HFZ_DIR_CACHE_LOCKED;
  Cache& c = cache();
  if (out) *out = nullptr;
  if (text == nullptr || c.index == nullptr) return 0;
  if (!c.trust && !dir_cache_is_registered(text) && asking != nullptr &&
      hfzloc_call_FP(asking, HfzDirCacheEligible, const_cast<char*>(text)) == 0)
    return 0;
  BTreeNode* node = btree_find(c.index, text, lookup_compare);
  if (node == nullptr) {
    if (position) *position = -1;
    return 0;
  }
  int at = static_cast<int>(reinterpret_cast<intptr_t>(node->data));
  Entry& e = c.entries[at];
  int trusted = c.trust;
  // Set when trust was switched on. This one lookup ignores trust so that the location is asked
  // again; later lookups rely on trust.
  if (e.state == kCheckAgain) {
    e.state = kValid;
    trusted = 0;
  }
  if (!no_check && !force) force = entry_forced(e, text, trusted);
  if (force) {
    // Closing now would pull the handle from under the borrower, so the drop is only noted. *out
    // is already null, so the stale listing is not lent again.
    if (e.dir != nullptr && (e.dir->flags & HFZ_FLAG_DIR_LENT)) {
      e.state = kDropWhenReturned;
      if (position) *position = at;
      return 1;
    }
    if (e.dir != nullptr && (e.dir->flags & HFZ_FLAG_OPEN) && hfz_close(e.dir) != 0) {
      dbg_err_crash("hfz_dir_from_cache", "couldn't close cache dir %s", e.text);
      if (position) *position = at;
      return 1;
    }
    // The node found above is passed on to save a second search.
    hfz_dir_cache_drop(at, node);
    if (position) *position = -1;
    return 0;
  }
  if (out) {
    e.last_use = now_seconds();
    if (!no_check && e.dir != nullptr && (e.dir->flags & HFZ_FLAG_DIR_LENT)) {
      // A nested listing of the same directory lists it itself.
      dbg_err_warn("hfz_dir_from_cache", "two people reading the same dir simultaneously?");
    } else {
      *out = e.dir;
      // While this flag is set the entry is not evicted, and a further checked lookup gets no
      // object.
      if (e.dir) e.dir->flags |= HFZ_FLAG_DIR_LENT;
    }
  }
  if (position) *position = at;
  return 1;
}

// Takes an open directory and stores a copy of its object, leaving dir as the first borrower. It
// reports nothing: on any refusal dir simply stays open and uncached.
void hfz_add_dir_to_cache(const char* text, VykFile* dir, int answer) {
  HFZ_DIR_CACHE_LOCKED;
  Cache& c = cache();
  if (text == nullptr || !hfz_valid(dir) || !(dir->flags & HFZ_FLAG_OPEN)) return;
  if (std::strlen(text) >= HFZ_PATH_MAX) return;
  if (answer == HFZ_E_NOT_CACHABLE) {
    bool trusted = c.trust || dir_cache_is_registered(text);
    // A listing the location calls not cacheable is kept only when the directory is trusted or
    // registered and HfzIsVirtualFolder answers non-zero.
    if (!trusted || hfzloc_call_F(dir, HfzIsVirtualFolder) == 0) return;
  } else if (answer != 0) {
    return;
  }
  if (c.index == nullptr) {
    c.entries.reserve(20);
    c.index = btree_create(20);
  }
  VykFile* own = nullptr;
  if (hfz_alloc_vyk_file(&own) != 0) return;
  std::memcpy(static_cast<void*>(own), dir, sizeof *own);
  // The byte copy left both objects pointing at one attachment list. It is cleared before copying
  // so that each object gets its own.
  own->attachments = nullptr;
  udata_copy_all(&dir->attachments, &own->attachments, own);
  if (dbg_code_is(9998)) {
    dbg_err_info("hfz_add_dir_to_cache", "Created new hfz at: %p\n", static_cast<void*>(own));
    hfz_mem_debug(own, 1);
  }
  // Set after the copy, so that neither object inherits the other's flag.
  dir->flags |= HFZ_FLAG_DIR_BORROWED;
  own->flags |= HFZ_FLAG_DIR_LENT;

  Entry fresh{};
  std::snprintf(fresh.text, sizeof fresh.text, "%s", text);
  fresh.dir = own;
  fresh.state = answer;
  int at = -1;
  // Free slots come first. Eviction is tried only when there are none and the maximum is reached.
  if (c.free_count > 0) {
    for (size_t i = 0; i < c.entries.size(); ++i)
      if (c.entries[i].state == kFree) {
        at = static_cast<int>(i);
        break;
      }
  } else if (static_cast<int>(c.entries.size()) >= c.maximum) {
    int64_t now = now_seconds();
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const Entry& e = c.entries[i];
      // Entries used within the current second are spared, as are lent ones. If nothing qualifies,
      // at stays -1 and the table grows past the maximum: with 256 entries all lent, the next
      // becomes number 257.
      if (e.state == kFree || e.last_use >= now) continue;
      if (e.dir != nullptr && (e.dir->flags & HFZ_FLAG_DIR_LENT)) continue;
      if (at < 0 || e.last_use < c.entries[at].last_use) at = static_cast<int>(i);
    }
  }
  if (at >= 0) {
    bool was_free = c.entries[at].state == kFree;
    if (!was_free && hfz_dir_cache_drop(at, nullptr) != 0) at = -1;
    // Balances the count in both cases: a reused slot takes it from 3 to 2, while an eviction has
    // just raised it from 0 to 1 and this returns it to 0.
    if (at >= 0) --c.free_count;  // the slot is taken again
  }
  if (at < 0) {
    if (c.entries.size() == c.entries.capacity()) c.entries.reserve(c.entries.size() + 20);
    c.entries.push_back(fresh);
    at = static_cast<int>(c.entries.size()) - 1;
  } else {
    c.entries[at] = fresh;
  }
  // Comes last because the insertion compares the text now stored in the slot.
  hfz_dir_cache_index_add(at);
}

// Closes and frees an entry and leaves its slot for reuse. node may be null, in which case it is
// looked up. A failed close returns its code with the entry still indexed.
int hfz_dir_cache_drop(int position, BTreeNode* node) {
  HFZ_DIR_CACHE_LOCKED;
  Cache& c = cache();
  if (position < 0 || position >= static_cast<int>(c.entries.size())) return HFZ_E_INVALID_INPUT;
  Entry& e = c.entries[position];
  // Dropping a free slot again does nothing, which keeps free_count from being raised twice.
  if (e.state == kFree) return 0;
  if (e.dir != nullptr && (e.dir->flags & HFZ_FLAG_OPEN)) {
    e.dir->flags &= ~HFZ_FLAG_DIR_LENT;
    int rc = hfz_close(e.dir);
    if (rc != 0) return rc;
  }
  if (c.index != nullptr) {
    // The search needs e.text, so the index node has to go before the text is cleared below.
    if (node == nullptr) node = btree_find(c.index, e.text, lookup_compare);
    if (node != nullptr) btree_delete_node(c.index, node);
  }
  if (e.dir != nullptr) hfz_free_vyk_file(&e.dir);
  udata_free_all(&e.attachments);
  e.last_use = 0;
  e.text[0] = '\0';
  e.state = kFree;
  ++c.free_count;
  return 0;
}

// A plain index search: no staleness check, no lending and no change of state. The node is gone
// once its entry is dropped.
int hfz_dir_cache_find(const char* text, BTreeNode** node) {
  HFZ_DIR_CACHE_LOCKED;
  Cache& c = cache();
  if (node) *node = nullptr;
  if (text == nullptr || c.index == nullptr) return 0;
  BTreeNode* n = btree_find(c.index, text, lookup_compare);
  if (node) *node = n;
  return n != nullptr;
}

void hfz_dir_cache_index_add(int position) {
  HFZ_DIR_CACHE_LOCKED;
  Cache& c = cache();
  if (c.index == nullptr) c.index = btree_create(20);
  btree_insert_balanced(c.index, reinterpret_cast<void*>(static_cast<intptr_t>(position)), insert_compare);
  if (dir_cache_debug()) {
    std::vector<std::string> texts;
    for (const Entry& e : c.entries)
      if (e.state != kFree) texts.emplace_back(e.text);
    std::sort(texts.begin(), texts.end());
    for (const std::string& t : texts) out_printf("%s", t.c_str());
  }
}

// ---- Invalidation ----

int hfz_dir_cache_invalidate_path(const char* path) {
  HFZ_DIR_CACHE_LOCKED;
  VykFile* f = scratch(0);
  if (f == nullptr || path == nullptr) return 0;
  if (cache().index != nullptr && hfz_set_path(f, path) == 0) hfz_dir_cache_invalidate_obj(f);
  hfz_recycle_vyk_file(&f);
  return 0;
}

// A change to an object outdates the listing that contains it. For directory "/a/b/" that is
// "/a/", so the listing of "/a/b/" itself stays cached.
int hfz_dir_cache_invalidate_obj(const VykFile* file) {
  HFZ_DIR_CACHE_LOCKED;
  if (!hfz_valid(file) || cache().index == nullptr) return 0;
  if (file->type == HFZ_TYPE_DIRECTORY) {
    std::string parent;
    if (!parent_dir_text(file, parent)) return 0;
    return hfz_dir_cache_invalidate_text(parent.c_str());
  }
  char text[HFZ_PATH_MAX];
  if (hfz_get_path_parts_ex(file, 0x06, text, 0) != 0) return 0;
  return hfz_dir_cache_invalidate_text(text);
}

// Brings the text to the form used as key by hfz_dir_open_ex, an absolute location string, since
// the index matches exact text only.
int hfz_dir_cache_invalidate_text(const char* text) {
  HFZ_DIR_CACHE_LOCKED;
  if (text == nullptr || cache().index == nullptr) return 0;
  VykFile* f = scratch(2);
  if (f == nullptr) return 0;
  char location[HFZ_PATH_MAX] = "";
  int rc;
  if (text[0] == '\0' || std::strcmp(text, "./") == 0) {
    VykFile* current = hfz_current_dir();
    rc = current != nullptr ? hfz_get_location_string(current, location, nullptr) : 1;
  } else {
    std::string dir = text;
    // Lets "/a" and "/a/" reach the same entry. The text cannot be empty here, because the branch
    // above took that case.
    if (dir.back() != '/') dir += '/';
    rc = hfz_set_path(f, dir.c_str());
    if (rc == 0 && !hfz_is_absolute(f)) rc = hfz_make_absolute(f);
    if (rc == 0) rc = hfz_get_location_string(f, location, nullptr);
    hfz_recycle_vyk_file(&f);
  }
  if (rc == 0 && location[0] != '\0') hfz_dir_cache_nuke(location);
  return 0;
}

int hfz_dir_cache_nuke(const char* text) {
  HFZ_DIR_CACHE_LOCKED;
  // No asking object is passed, so the eligibility test is skipped and an entry is found whatever
  // its location would say now. A lent one is only marked.
  hfz_dir_from_cache(text, nullptr, nullptr, 0, nullptr, 1);
  debug_line("dir_cache> nuked %s\n", text ? text : "");
  return 0;
}

// Switching trust on has each unregistered valid entry checked once more. Switching it off removes
// entries that were kept only because of trust; those lent or failing to close are marked instead.
// Answers the previous setting.
int hfz_dir_cache_trust(int flag) {
  HFZ_DIR_CACHE_LOCKED;
  Cache& c = cache();
  int old = c.trust;
  c.trust = flag;
  if (flag && !old) {
    for (Entry& e : c.entries)
      if (e.state == kValid && !dir_cache_is_registered(e.text)) e.state = kCheckAgain;
  } else if (!flag && old) {
    // Dropping keeps the slot in the vector, so the positions stay right during this loop.
    for (size_t i = 0; i < c.entries.size(); ++i) {
      Entry& e = c.entries[i];
      if (e.state == kUntrusted && !dir_cache_is_registered(e.text)) {
        if (e.dir != nullptr && (e.dir->flags & HFZ_FLAG_DIR_LENT))
          e.state = kDropWhenReturned;
        else if (hfz_dir_cache_drop(static_cast<int>(i), nullptr) != 0)
          e.state = kDropWhenReturned;
      }
    }
  }
  return old;
}

// ---- Registered directories ----

int dir_cache_register(const char* path) {
  HFZ_DIR_CACHE_LOCKED;
  VykFile* f = scratch(1);
  if (f == nullptr || path == nullptr) return 1;
  std::string dir = path;
  if (dir.empty() || dir.back() != '/') dir += '/';
  char text[HFZ_PATH_MAX] = "";
  if (hfz_set_path(f, dir.c_str()) == 0 && (hfz_is_absolute(f) || hfz_make_absolute(f) == 0) &&
      hfz_get_location_string(f, text, nullptr) == 0 && !dir_cache_is_registered(text)) {
    Cache& c = cache();
    if (c.registered.size() == c.registered.capacity()) c.registered.reserve(c.registered.size() + 3);
    c.registered.emplace_back(text);
  }
  hfz_recycle_vyk_file(&f);
  return 1;
}

// Compares whole texts, so registering "/a/" does not cover "/a/b/".
int dir_cache_is_registered(const char* text) {
  HFZ_DIR_CACHE_LOCKED;
  if (text == nullptr) return 0;
  for (const std::string& r : cache().registered)
    if (r == text) return 1;
  return 0;
}

// Gives a slot for data tied to the cached listing, or null when the directory is not cached.
// Dropping the entry frees its attachments, so the slot must not be kept beyond that.
void** hfz_dir_cache_udata(VykFile* file, int kind, int add) {
  HFZ_DIR_CACHE_LOCKED;
  char text[HFZ_PATH_MAX];
  if (!hfz_valid(file) || hfz_get_location_string(file, text, nullptr) != 0 || text[0] == '\0')
    return nullptr;
  int at = -1;
  if (hfz_dir_from_cache(text, nullptr, &at, 0, nullptr, 0) != 1 || at < 0) return nullptr;
  return udata_slot(&cache().entries[at].attachments, kind, add);
}

// ---- Settings ----

int set_dir_cache_max(int, const wchar16* text) {
  HFZ_DIR_CACHE_LOCKED;
  Cache& c = cache();
  int old = c.maximum;
  int value = 0;
  if (text != nullptr && vyk_wsscanf(text, "%d", &value) == 1) {
    c.maximum = value;
    dbg_err_info("set_dir_cache_max", "set max number of dirs to %d", value);
  } else {
    dbg_err_info("set_dir_cache_max", "couldn't parse %ws, left max at %d", text, c.maximum);
  }
  return old;
}

int get_dir_cache_max() {
  HFZ_DIR_CACHE_LOCKED;
  return cache().maximum;
}

int dir_cache_debug() {
  // Read once, on the first call; later changes to the environment have no effect. Only a value
  // starting with f or F switches it off: "false" does, "0" does not.
  static const int on = [] {
    const char* v = std::getenv("___DIR_CACHE_DEBUG");
    return v != nullptr && std::tolower(static_cast<unsigned char>(v[0])) != 'f' ? 1 : 0;
  }();
  return on;
}

// Counts slots, free ones included: after 5 adds and 2 drops it still answers 5. This makes it the
// upper bound for the position arguments below.
int hfz_dir_cache_entry_count() {
  HFZ_DIR_CACHE_LOCKED;
  return static_cast<int>(cache().entries.size());
}

int hfz_dir_cache_entry_state(int position) {
  HFZ_DIR_CACHE_LOCKED;
  const Cache& c = cache();
  if (position < 0 || position >= static_cast<int>(c.entries.size())) return -1;
  return c.entries[position].state;
}

// The object still belongs to the cache and is freed when the entry is dropped, so the caller must
// not free it.
VykFile* hfz_dir_cache_entry_dir(int position) {
  HFZ_DIR_CACHE_LOCKED;
  const Cache& c = cache();
  if (position < 0 || position >= static_cast<int>(c.entries.size())) return nullptr;
  return c.entries[position].dir;
}
