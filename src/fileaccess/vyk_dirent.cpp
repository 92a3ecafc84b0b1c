// Directory name listing: the arena of entries, the listing and its order.
#include "fileaccess/vyk_dirent.h"

#include <cstring>
#include <string>

#include "basictk/life/zom_life.h"
#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ct_sort.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_scan.h"
#include "basictk/baselib/wchar16.h"
#include "basictk/report/dbg_err.h"

namespace {

// While the debug code has this value, comp_d_name prints every comparison it makes.
constexpr int kTraceCode = 253;

// The arena: blocks[0..count] exist, blocks[count] is current.
struct Arena {
  char* blocks[VYK_DIRENT_LAST_BLOCK + 1] = {};
  // -1 means that no block exists yet, which lets vyk_dirent_block_count answer 0.
  int count = -1;
  char* cursor = nullptr;
  char* end = nullptr;  // one past the current block's last byte
  // Lets vyk_dirent_list tell a full arena from the normal end of the directory, since both leave
  // its loop by a break. It is cleared when a listing starts.
  bool overflowed = false;
};

Arena& arena() {
  static Arena a;
  return a;
}

// One array serves all listings: the next one empties and refills it, so a caller must finish with
// or copy the result first.
vyk_dirent** g_result = nullptr;  // expandable array of entry pointers

// Makes every entry handed out so far invalid, also those in block 0, which is not cleared but
// will be overwritten from its start. The freed slots must become null, because
// allocate_vyk_dirent only gets memory for a null slot.
void release_above_first() {
  Arena& a = arena();
  if (a.count < 0) return;
  for (int k = 1; k <= a.count; ++k) {
    rlsmem(a.blocks[k]);
    a.blocks[k] = nullptr;
  }
  a.count = 0;
  a.cursor = a.blocks[0];
  a.end = a.blocks[0] + vyk_dirent_block_size(0);
}

void result_reset() {
  if (g_result == nullptr)
    g_result = static_cast<vyk_dirent**>(xar_alloc(0, sizeof(vyk_dirent*), 10));
  else
    XAR_RESIZE(&g_result, 0);
}

// The number after a name's last dot, when a digit follows it; 0 otherwise.
// *base_len: the length without that ".N" part (the whole name for 0).
long long name_version(const std::u16string& name, size_t* base_len) {
  *base_len = name.size();
  // "a.prt.10" gives version 10 and base length 5. In "a.prt" a letter follows the last dot, so
  // the version is 0 and the base is the whole name. Digits are read up to the first other
  // character, so "a.prt.3x" counts as version 3 of "a.prt".
  size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot + 1 >= name.size()) return 0;
  if (name[dot + 1] < u'0' || name[dot + 1] > u'9') return 0;
  long long v = 0;
  for (size_t i = dot + 1; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) {
    // Once v reaches 10^12 further digits are ignored, so it stays below 10^13 and cannot
    // overflow.
    if (v < 1000000000000LL) v = v * 10 + (name[i] - u'0');  // saturates: order kept
  }
  if (v != 0) *base_len = dot;
  return v;
}

const char* trace_word(int order) {
  return order < 0 ? "is before" : order > 0 ? "is after" : "equals";
}

}  // namespace

// "/a/b/" gives "b". A lone "/" is not stripped but leaves nothing after its slash, so the result
// is empty, as it is when the path cannot be read; the listing skips such items.
std::string vyk_dir_base_name(const VykFile* dir) {
  char text[HFZ_PATH_MAX] = "";
  if (dir == nullptr || hfz_get_path(dir, text) != 0) return "";
  std::string path = text;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Both the allocation and the end pointer use this size, so they have to keep agreeing on it.
int vyk_dirent_block_size(int k) { return (k + 1) * 5000 + (k == 1 ? 1 : 0); }

int vyk_dirent_block_count() { return arena().count + 1; }

int vyk_dirent_release_all() {
  release_above_first();
  return 0;
}

vyk_dirent* allocate_vyk_dirent(const vyk_dirent* image) {
  Arena& a = arena();
  // Asks for room for a full image although the cursor may move on by less, because the copy below
  // always writes all VYK_DIRENT_IMAGE bytes.
  if (a.count < 0 || a.end - a.cursor < VYK_DIRENT_IMAGE) {
    if (a.count >= VYK_DIRENT_LAST_BLOCK) {
      vyk_printf("allocate_vyk_dirent:Directory too large !\n");
      // Overflow gives up all the entries, not just the new one: pointers obtained earlier must
      // not be used after a null result.
      release_above_first();
      a.overflowed = true;
      return nullptr;
    }
    int k = a.count + 1;
    // Block 0 is kept for the process and reused after a release.
    if (a.blocks[k] == nullptr) a.blocks[k] = static_cast<char*>(getmem(vyk_dirent_block_size(k)));
    a.count = k;
    a.cursor = a.blocks[k];
    a.end = a.blocks[k] + vyk_dirent_block_size(k);
  }
  vyk_dirent* entry = reinterpret_cast<vyk_dirent*>(a.cursor);
  std::memcpy(static_cast<void*>(entry), image, VYK_DIRENT_IMAGE);
  // Only the used part of the image is kept, and the next entry overwrites the tail. The step is
  // rounded up to an even number so that the 16-bit length of the next entry stays aligned: length
  // 5 gives 9, then 10.
  int step = image->length + 4;
  a.cursor += step + (step & 1);
  return entry;
}

// A name that is too long is cut here, while vyk_dirent_list skips it. A null name makes an empty
// entry. The zeroed image provides the terminator, and the result is null when the arena is full.
vyk_dirent* vyk_dirent_new(const char* name) {
  vyk_dirent image{};
  size_t n = name ? std::strlen(name) : 0;
  if (n > VYK_DIRENT_NAME_MAX) n = VYK_DIRENT_NAME_MAX;
  if (n) std::memcpy(image.name, name, n);
  image.length = static_cast<uint16_t>(n);
  return allocate_vyk_dirent(&image);
}

vyk_dirent* vyk_dirent_new_w(const wchar16* name) {
  return vyk_dirent_new(wchar16_to_narrow(name).c_str());
}

// The buffer needs room for the whole name and its terminator. A null entry gives an empty text.
wchar16* vyk_dirent_name_w(wchar16* buffer, const vyk_dirent* entry) {
  if (buffer == nullptr) return nullptr;
  buffer[0] = 0;
  if (entry != nullptr) strtows(buffer, entry->name);
  return buffer;
}

// The array stores the pointer, not the entry, so the entry must stay alive in the arena. An index
// outside the array is moved to the nearest end: with 3 entries, 9 becomes 3 and -1 becomes 0.
// *out is refreshed because the insertion may move the array.
void vyk_dirent_list_insert(vyk_dirent*** out, int index, vyk_dirent** entry) {
  if (g_result == nullptr) result_reset();
  int n = XAR_COUNT(&g_result);
  if (index < 0) index = 0;
  if (index > n) index = n;
  xar_insert(&g_result, index, 1, entry);
  if (out) *out = g_result;
}

vyk_dirent** vyk_dirent_list_add(vyk_dirent*** out, int at_end, vyk_dirent** entry) {
  if (g_result == nullptr) result_reset();
  vyk_dirent_list_insert(out, at_end ? XAR_COUNT(&g_result) : 0, entry);
  return g_result;
}

int vyk_dirent_list_count() { return g_result ? XAR_COUNT(&g_result) : 0; }

// Takes the entries themselves, not the addresses of array slots as a qsort comparator would, so
// it fits only a sort that passes the stored pointers.
int comp_d_name(const void* pa, const void* pb) {
  const vyk_dirent* a = static_cast<const vyk_dirent*>(pa);
  const vyk_dirent* b = static_cast<const vyk_dirent*>(pb);
  std::u16string na = wchar16_from_narrow(a ? a->name : "");
  std::u16string nb = wchar16_from_narrow(b ? b->name : "");
  size_t la = 0, lb = 0;
  long long va = name_version(na, &la);
  long long vb = name_version(nb, &lb);
  bool trace = dbg_code_get() == kTraceCode;
  if (va == 0 && vb == 0) {
    int order = wstr_cmp(na.c_str(), nb.c_str());
    if (trace) {
      vyk_printf("comp_d_name:%ws ", na.c_str());
      vyk_printf(order < 0 ? "is before %ws.\n" : order > 0 ? "is after %ws.\n" : "equals %ws.\n",
                 nb.c_str());
    }
    return order;
  }
  // One version is enough to get here. "a.prt" against "a.prt.1" compares equal bases and then 0
  // with 1, so the unversioned name comes first.
  std::u16string ba = na.substr(0, la), bb = nb.substr(0, lb);
  int order = wstr_cmp(ba.c_str(), bb.c_str());
  if (order == 0) order = va < vb ? -1 : va > vb ? 1 : 0;
  if (trace) vyk_printf("comp_d_name:%ws %s %ws.\n", na.c_str(), trace_word(order), nb.c_str());
  return order;
}

// Returns the number of entries, or -1 on failure. Each call first drops the previous listing,
// both its array contents and its arena entries, and this happens even when out is null or the
// directory cannot be opened.
int vyk_dirent_list(const wchar16* dir, vyk_dirent*** out, VykDirentFilter filter,
                    VykDirentOrder order, void* argument, void* user_data) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  Arena& a = arena();
  release_above_first();
  a.overflowed = false;
  result_reset();
  if (out == nullptr) return -1;
  *out = g_result;

  VykFile* d = hfz_new_dir_from_path_w(dir);
  if (d == nullptr) return -1;
  d->type = HFZ_TYPE_DIRECTORY;
  // A missing directory may still open as an empty listing: ask first.
  if (hfz_access(d, 0) != 1 || hfz_dir_open(d) != 0) {
    hfz_free_vyk_file(&d);
    return -1;
  }
  VykFile* item = nullptr;
  hfz_alloc_vyk_file(&item);
  std::u16string dir_text = dir ? dir : u"";
  for (;;) {
    hfz_recycle_vyk_file(&item);
    int rc = hfz_dir_read_next(d, item);
    if (rc == HFZ_E_QUIT) break;
    if (rc != 0) {
      // Other errors concern a single item, which is skipped while reading goes on.
      if (rc == HFZ_E_INACTIVE || rc == HFZ_E_NOT_VALID) break;  // nothing more to read
      continue;
    }
    char name[HFZ_PATH_MAX] = "";
    if (item->type == HFZ_TYPE_DIRECTORY) {
      std::string base = vyk_dir_base_name(item);
      if (base.empty() || base.size() >= sizeof name) continue;
      std::memcpy(name, base.c_str(), base.size() + 1);
    } else if (hfz_get_path_parts(item, HFZ_MASK_NAME | HFZ_MASK_EXT | HFZ_MASK_VERSION, name) != 0) {
      continue;
    }
    size_t n = std::strlen(name);
    if (n > 0 && (name[n - 1] == '/' || name[n - 1] == '\\')) name[--n] = '\0';
    // Skipped rather than cut, since a shortened name would no longer match its file and two long
    // names could become the same.
    if (n > VYK_DIRENT_NAME_MAX) continue;
    vyk_dirent image{};
    image.length = static_cast<uint16_t>(n);
    std::memcpy(image.name, name, n);
    std::u16string wide = wchar16_from_narrow(name);
    // Runs before the entry is allocated, so rejected names take no arena space. Returning 0 drops
    // the name.
    if (filter != nullptr && filter(dir_text.c_str(), wide.c_str(), argument, user_data) == 0)
      continue;
    vyk_dirent* entry = allocate_vyk_dirent(&image);
    if (entry == nullptr) break;  // overflow: blocks released
    XAR_APPEND(&g_result, 1, &entry);
  }
  hfz_close(d);
  hfz_free_vyk_file(&item);
  hfz_free_vyk_file(&d);
  if (a.overflowed) {
    // The kept pointers point into released blocks: hand out none.
    XAR_RESIZE(&g_result, 0);
    *out = g_result;
    return -1;
  }
  int count = XAR_COUNT(&g_result);
  // Without an order function the names stay as the directory delivered them. *out is set again
  // afterwards because the appends may have moved the array.
  if (order != nullptr && count > 1)
    sort_ptr_array(count, order, reinterpret_cast<void**>(g_result));
  *out = g_result;
  // With no entries nothing in the result points into the arena, so the blocks above the first can
  // go at once.
  if (count == 0) release_above_first();
  return count;
}
