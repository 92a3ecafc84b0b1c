// Workspace object names and the workspace list.
#include "fileaccess/wksp.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/msg_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/fname.h"
#include "fileaccess/hfz.h"
#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_seam.h"
#include "fileaccess/hfz_sysdirs.h"
#include "basictk/report/dbg_err.h"

namespace {

// A name of 109 characters or more is refused, so 108 is the longest that passes. The entry size
// is in bytes: 128 bytes make 64 units, which is 63 characters and the terminator.
enum { kNameLimit = 109, kEntryNameBytes = 128, kLabelId = 14958593 };

const wchar16 kProduct[] = u"Corvamesh";

// The mutex is allocated once and never deleted, so it can still be locked while other static
// objects are destroyed at exit. It is not recursive: code that holds it must not call
// wksp_find_index, which takes it again.
std::mutex& lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
int g_mode = -1;
int g_option = 1;
int g_changed = 0;
std::vector<WkspEntry> g_entries;

// One set per thread. A pointer handed out into it holds until the same thread next makes a call
// that fills that field, so a caller who needs the text longer must copy it.
struct Buffers {
  wchar16 qualifier[34];
  wchar16 name[66];
  wchar16 extension[32];
  wchar16 version[32];
  wchar16 label[32];
  wchar16 name_ext[82];
  wchar16 empty[1];
};
Buffers& buffers() {
  thread_local Buffers b;
  return b;
}

// Copies text and cuts it to fit. The room counts the terminator and must be at least 1: with room
// 32, a text of 40 characters keeps its first 31.
void put(wchar16* dst, int room, const std::u16string& text) {
  size_t n = text.size() < static_cast<size_t>(room - 1) ? text.size() : static_cast<size_t>(room - 1);
  for (size_t i = 0; i < n; ++i) dst[i] = text[i];
  dst[n] = 0;
}



std::u16string without_parens(const wchar16* name) {
  std::u16string out;
  for (; *name; ++name)
    if (*name != '(' && *name != ')') out.push_back(*name);
  return out;
}

}  // namespace

int wksp_set_mode(int value) {
  std::lock_guard<std::mutex> guard(lock());
  int old = g_mode;
  // The first value other than -1 stays for the life of the process. After wksp_set_mode(0) has
  // answered -1, wksp_set_mode(1) answers 0 and changes nothing.
  if (g_mode == -1) g_mode = value;
  return old;
}
int wksp_mode_is_one() { return g_mode == 1; }
int wksp_is_active() { return g_mode == 0; }
int wksp_entries_changed() { return g_changed; }
int wksp_set_changed(int value) { return g_changed = value != 0; }
int wksp_swap_option(int value) {
  int old = g_option;
  g_option = value;
  return old;
}
int wksp_get_option() {
  return hfz_slot_workspace_is_set() ? g_option : 0;
}

int wksp_is_qualified_name(const wchar16* name) {
  if (!name || !wksp_is_active()) return 0;
  // Only the first bar is looked at, so "ws||a.prt" is qualified, while "a|b||c" is not.
  const wchar16* bar = wstr_chr(name, '|');
  return bar && bar[1] == '|';
}

int wksp_strip_qualifier(wchar16* text) {
  if (!text) return 0;
  int n = wstr_len(text);
  // Only a text that ends in both bars is changed, and in place: "ws||" has n = 4, so unit 2
  // becomes the terminator and "ws" remains.
  if (n < 2 || text[n - 1] != '|' || text[n - 2] != '|') return 0;
  text[n - 2] = 0;
  return 1;
}

// ---- Entry list ----

int wksp_find_index(const wchar16* name) {
  if (!name) return -1;
  std::lock_guard<std::mutex> guard(lock());
  for (size_t i = 0; i < g_entries.size(); ++i)
    if (wstr_cmp(g_entries[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

// The answer points into the vector's own storage, so it must not be kept across an insert, a
// removal or a clear.
int* wksp_find_entry(const wchar16* name) {
  int i = wksp_find_index(name);
  if (i < 0) return nullptr;
  std::lock_guard<std::mutex> guard(lock());
  return g_entries[static_cast<size_t>(i)].data;
}

// An insert copies the structure, so the list takes over entry->name, which must come from getmem.
// A removal uses only the entry's name as a key and releases the stored one; the caller's text
// stays the caller's.
int wksp_change_entry(WkspEntry* entry, int action) {
  if (!entry) return 0;
  if (action == 1) {
    std::lock_guard<std::mutex> guard(lock());
    // The scan runs from the back, so rows stay in rising key order and equal keys keep their
    // order of arrival. With keys 1, 3, 3, 5 a new 3 goes in at index 3. A key below all others
    // leaves at = 0, and the new row becomes the current workspace.
    size_t at = 0;  // after the last row whose key is not above the new one
    for (size_t i = g_entries.size(); i-- > 0;) {
      if (g_entries[i].data[1] <= entry->data[1]) {
        at = i + 1;
        break;
      }
    }
    g_entries.insert(g_entries.begin() + static_cast<long>(at), *entry);
    g_changed = 1;
    return 1;
  }
  if (action != 0) return 0;
  // The lookup takes and drops the mutex itself, so it has to come before the guard below.
  int i = wksp_find_index(entry->name);
  if (i < 0) return 0;
  std::lock_guard<std::mutex> guard(lock());
  rlsmem(g_entries[static_cast<size_t>(i)].name);
  g_entries.erase(g_entries.begin() + i);
  if (g_entries.empty()) std::vector<WkspEntry>().swap(g_entries);
  g_changed = 1;
  return 1;
}

// Answers -2 for a null argument, a word 0 other than 1 or a negative key, and -5 for a name
// already listed. Both checks come before the allocation, so a refusal has nothing to release.
int wksp_add_entry(const wchar16* name, const int* data) {
  if (!name || !data || data[0] != 1 || data[1] < 0) return -2;
  if (wksp_find_index(name) >= 0) return -5;
  WkspEntry entry;
  entry.name = static_cast<wchar16*>(getmem(kEntryNameBytes));
  wstr_ncopy(entry.name, name, kEntryNameBytes / 2 - 1);
  std::memcpy(entry.data, data, sizeof entry.data);
  if (wksp_change_entry(&entry, 1) != 1) {
    rlsmem(entry.name);
    return -2;
  }
  return 0;
}

int wksp_remove_entry(const wchar16* name) {
  if (!name || wksp_find_index(name) < 0) return -4;
  WkspEntry key{};
  // The const is cast away only to fill the key; the removal compares this text and does not write
  // to it.
  key.name = const_cast<wchar16*>(name);
  return wksp_change_entry(&key, 0) == 1 ? 0 : -4;
}

void wksp_clear_entries() {
  std::lock_guard<std::mutex> guard(lock());
  for (WkspEntry& e : g_entries) rlsmem(e.name);
  std::vector<WkspEntry>().swap(g_entries);
}

int wksp_entry_count() {
  std::lock_guard<std::mutex> guard(lock());
  // Rows can be listed while the mode is not 0; the count is then still answered as 0.
  return wksp_is_active() ? static_cast<int>(g_entries.size()) : 0;
}

const wchar16* get_workspace_name() {
  Buffers& b = buffers();
  if (wksp_is_active()) {
    std::lock_guard<std::mutex> guard(lock());
    // This is the stored name itself, not a copy, and it is released when its entry is removed or
    // the list is cleared.
    return g_entries.empty() ? u"" : g_entries.front().name;
  }
  report_level_error("get_workspace_name", 'A', "OBSOLETED");
  b.empty[0] = 0;
  return b.empty;
}

const wchar16* wksp_make_label(const wchar16* workspace) {
  Buffers& b = buffers();
  wchar16 message[260] = {0};
  msg_sput_n(message, 260, kLabelId);
  std::u16string label = std::u16string(message) + u" " + (workspace ? workspace : u"");
  put(b.label, 32, label);  // a longer label is cut to the buffer
  return b.label;
}

// The label comes from a 32-unit buffer, so a caller's buffer of 32 units is enough.
wchar16* wksp_get_label(wchar16* buffer) {
  if (!buffer) return nullptr;
  wstr_copy(buffer, wksp_make_label(get_workspace_name()));
  return buffer;
}

// ---- Names ----

int wksp_parse_obj_name(const wchar16* name, wchar16** qualifier, wchar16** base,
                        wchar16** extension, wchar16** version) {
  // The two refusals before the outputs are set to null leave the caller's pointers as they were;
  // wksp_split_obj_name therefore clears its own outputs on failure.
  if (!wksp_is_qualified_name(name)) return 11;
  if (wstr_len(name) >= kNameLimit) {
    dbg_err_info("wksp_parse_obj_name", "Filename too long");
    return 11;
  }
  Buffers& b = buffers();
  b.qualifier[0] = b.name[0] = b.extension[0] = b.version[0] = 0;
  if (qualifier) *qualifier = nullptr;
  if (base) *base = nullptr;
  if (extension) *extension = nullptr;
  if (version) *version = nullptr;
  std::u16string whole(name);
  // The check above ensures that the first bar is a double one, so the search succeeds. For
  // "ws||a.prt.3" bars is 2: the qualifier becomes "ws||", bars included, and the text from index
  // 4, "a.prt.3", is parsed as the file name.
  size_t bars = whole.find(u"||");
  put(b.qualifier, 34, whole.substr(0, bars + 2));
  VykFile* file = nullptr;
  if (hfz_alloc_vyk_file(&file) != 0) return 11;
  int location = 0;
  // A failed parse alone is not a refusal; the name is given up only when the object has no
  // location either.
  if (hfz_parse_path(file, 0, wchar16_to_narrow(whole.substr(bars + 2)).c_str()) != 0 &&
      !hfz_has_location(file, &location)) {
    hfz_free_vyk_file(&file);
    return 11;
  }
  char part[260] = {0};
  hfz_get_base_name(file, part);
  put(b.name, 66, wchar16_from_narrow(part));
  part[0] = 0;
  hfz_get_extension(file, part);
  put(b.extension, 32, wchar16_from_narrow(part));
  int own = 0;
  bool have_own = hfz_get_file_version(file, 0, &own) == 0 && own > 0;
  // A name the object could not type (say, an extension it does not know
  // and so kept in the name) is split as a plain file name instead.
  const wchar16 *os_name = nullptr, *os_ext = nullptr, *os_ver = nullptr;
  if (!b.extension[0] && file->type == HFZ_TYPE_NONE &&
      parse_os_filename(whole.substr(bars + 2).c_str(), nullptr, &os_name, &os_ext, &os_ver) ==
          0) {
    if (os_name && os_name[0]) put(b.name, 66, os_name);
    if (os_ext && os_ext[0]) put(b.extension, 32, os_ext);
    if (os_ver && os_ver[0]) put(b.version, 32, os_ver);
  }
  // The version from the plain split goes first; the object's own number only fills the gap.
  if (have_own && !b.version[0]) put(b.version, 32, wchar16_from_narrow(std::to_string(own).c_str()));
  hfz_free_vyk_file(&file);
  // An empty part leaves its output null, so callers have to test each pointer even when the
  // answer is 0.
  if (qualifier && b.qualifier[0]) *qualifier = b.qualifier;
  if (base && b.name[0]) *base = b.name;
  if (extension && b.extension[0]) *extension = b.extension;
  if (version && b.version[0]) *version = b.version;
  return 0;
}

int wksp_split_obj_name(const wchar16* name, wchar16** workspace, wchar16** name_ext) {
  wchar16 *qualifier = nullptr, *base = nullptr, *ext = nullptr;
  int status = wksp_parse_obj_name(name, &qualifier, &base, &ext, nullptr);
  if (status != 0) {
    if (workspace) *workspace = nullptr;
    if (name_ext) *name_ext = nullptr;
    return status;
  }
  // Strips the bars inside the thread's buffer, which the workspace output then points to.
  // "ws||a.prt.3" gives "ws" and "a.prt"; the version is not passed on.
  if (qualifier) wksp_strip_qualifier(qualifier);
  Buffers& b = buffers();
  std::u16string both = std::u16string(base ? base : u"") + u"." + (ext ? ext : u"");
  put(b.name_ext, 82, both);
  if (workspace) *workspace = qualifier;
  if (name_ext) *name_ext = b.name_ext;
  return 0;
}

int wksp_make_obj_name(const wchar16* workspace, const wchar16* name, const wchar16* extension,
                       int version, wchar16* out) {
  if (!out) return 11;
  // The bars, the dots and the version are not part of this sum.
  int total = (workspace ? wstr_len(workspace) : 0) + (name ? wstr_len(name) : 0) +
              (extension ? wstr_len(extension) : 0);
  if (total >= kNameLimit) return 11;
  std::u16string result;
  if (workspace && *workspace) {
    std::u16string ws(workspace);
    size_t bar = ws.find('|');
    if (name && *name) {
      // A workspace that already contains a bar is taken as a finished prefix; otherwise the
      // double bar is added. Parentheses are dropped from the name alone, so "ws" with "a(1)"
      // gives "ws||a1".
      result = ws + (bar == std::u16string::npos ? u"||" : u"") + without_parens(name);
    } else if (bar == std::u16string::npos) {
      // A workspace without a name gives just the qualifier; the extension and version are ignored
      // here and in the next case.
      put(out, kNameLimit, ws + u"||");
      return 0;
    } else if (ws.size() >= 2 && bar == ws.size() - 2 && ws[ws.size() - 1] == '|') {
      put(out, kNameLimit, ws);
      return 0;
    } else {
      // The workspace argument already holds a whole name, such as "ws||a", and only the extension
      // and version are still added.
      result = ws;
    }
  } else if (name && *name) {
    result = without_parens(name);
  } else {
    return 11;
  }
  if (extension && *extension) result += u"." + std::u16string(extension);
  // The version is left off when the full text would reach 108 characters; the call still answers
  // 0.
  if (version != 0) {
    std::u16string with = result + u"." + wchar16_from_narrow(std::to_string(version).c_str());
    if (with.size() < 108) result = with;
  }
  // Without a version the result can reach 111 characters: 108 counted ones, two bars and a dot.
  // So out needs at least 112 units, more than the name limit.
  put(out, kNameLimit + 12, result);
  return 0;
}

int wksp_is_product_name(const wchar16* name) { return name && wstr_cmp(name, kProduct) == 0; }
const wchar16* wksp_product_name() { return kProduct; }
