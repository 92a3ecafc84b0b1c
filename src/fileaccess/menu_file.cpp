// Menu files: finding, opening and reading entries; the pointer stack.
#include "fileaccess/menu_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "coretools/lang.h"
#include "coretools/msg_trans.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_sysdirs.h"
#include "basictk/baselib/wchar16.h"
#include "basictk/bind/vyk_pending.h"
#include "basictk/report/dbg_err.h"

namespace {

using W = std::u16string;

constexpr int kCutToken = 39;
constexpr int kCutText = 79;
constexpr int kEucMode = 1;

menu_file_entry g_entry;

int menus_switch() {
  return vyk_call_bound_or<int (*)()>("lang_menus_switch_get", 0);
}
int help_switch() { return vyk_call_bound_or<int (*)()>("lang_help_switch_get", 0); }

bool is_blank(wchar16 c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

W cut(const W& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

W until_newline(const W& s) {
  size_t nl = s.find(u'\n');
  W out = nl == W::npos ? s : s.substr(0, nl);
  if (!out.empty() && out.back() == u'\r') out.pop_back();
  return out;
}

void store(wchar16* dst, const W& s, size_t room) {
  W c = cut(s, room - 1);
  std::memcpy(dst, c.c_str(), (c.size() + 1) * sizeof(wchar16));
}

// One line of at most 260 bytes as 16-bit text; the rest of a longer line
// is read and dropped. false at the end of the file or on a read failure.
bool read_line(VykFile* f, W* out) {
  char buffer[MENU_LINE_MAX + 1];
  int n = 0;
  int rc = hfz_fgets(f, sizeof buffer, &n, buffer);
  if (rc != 0 && !(rc == HFZ_E_QUIT && n > 0)) return false;
  if (n > 0 && buffer[n - 1] != '\n' && rc == 0) {
    char rest[MENU_LINE_MAX + 1];
    int m = 0;
    while (hfz_fgets(f, sizeof rest, &m, rest) == 0 && m > 0 && rest[m - 1] != '\n') {
    }
  }
  *out = wchar16_from_narrow(buffer);
  return true;
}

std::vector<W> tokens(const W& line, size_t most) {
  std::vector<W> out;
  size_t i = 0;
  while (out.size() < most) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) break;
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    out.push_back(line.substr(start, i - start));
  }
  return out;
}

W hashes_to_blanks(W s) {
  for (wchar16& c : s)
    if (c == u'#') c = u' ';
  return s;
}

bool only_blanks(const W& s) {
  for (wchar16 c : s)
    if (!is_blank(c)) return false;
  return true;
}

W test_translation(const W& text, size_t room) {
  std::vector<wchar16> out(room * 2 + 16, 0);
  if (msg_piglatin_translate(out.data(), text.c_str(), static_cast<int>(out.size())) == 0)
    return text;
  return cut(W(out.data()), room);
}

// The directory's full path without its final delimiter, and its base name.
bool dir_texts(const VykFile* dir, std::string* path, std::string* base) {
  char text[HFZ_PATH_MAX] = "";
  if (hfz_get_path(dir, text) != 0) return false;
  *path = text;
  while (path->size() > 1 && (path->back() == '/' || path->back() == '\\')) path->pop_back();
  size_t slash = path->find_last_of("/\\");
  *base = slash == std::string::npos ? *path : path->substr(slash + 1);
  return !base->empty();
}

int open_named(VykFile* menu, const std::string& dir, const std::string& name) {
  std::string text = dir + "/" + name + ".mnu";
  if (text.size() >= HFZ_PATH_MAX) return HFZ_E_INVALID_INPUT;
  int rc = hfz_set_path(menu, text.c_str());
  if (rc != 0) return rc;
  return hfz_open(menu, 1, "r");
}

struct PointerStack {
  std::vector<void*> pointers;
  std::vector<int> holds;
  bool set = false;
};

PointerStack& stack() {
  static PointerStack s;
  return s;
}

}  // namespace

void menu_entry_reset(menu_file_entry* entry, int mode) {
  if (entry == nullptr) return;
  std::memset(static_cast<void*>(entry), 0, sizeof *entry);
  entry->mode = static_cast<int16_t>(mode);
}

const wchar16* menu_entry_key(const menu_file_entry* entry) {
  if (entry == nullptr) return nullptr;
  return entry->mode == MENU_ENTRY_EXTERNAL ? entry->external_key : entry->key;
}

const wchar16* menu_entry_label(const menu_file_entry* entry) {
  if (entry == nullptr) return nullptr;
  const wchar16* label = entry->mode == MENU_ENTRY_EXTERNAL ? entry->external_label : entry->label;
  return (label == nullptr || label[0] == 0) ? menu_entry_key(entry) : label;
}

const wchar16* menu_entry_label_or_key(const menu_file_entry* entry) {
  return menu_entry_label(entry);
}

const wchar16* menu_entry_description(const menu_file_entry* entry) {
  if (entry == nullptr) return nullptr;
  return entry->mode == MENU_ENTRY_EXTERNAL ? entry->external_description : entry->description;
}

menu_file_entry* menu_file_read_entry(VykFile* file) {
  int c = hfz_fgetc(file);
  while (c == '%') {
    do c = hfz_fgetc(file);
    while (c != '\n' && c != -1);
    if (c == -1) return nullptr;
    c = hfz_fgetc(file);
  }
  if (c == -1) return nullptr;
  hfz_ungetc(c, file);

  menu_entry_reset(&g_entry, 0);
  W name_line;
  if (!read_line(file, &name_line)) return nullptr;
  if (lang_get_mode() == kEucMode) {
    for (wchar16& ch : name_line)
      if (is_blank(ch) && ch != u'\n') ch = u' ';
  }
  std::vector<W> t = tokens(name_line, 2);
  if (t.empty()) return nullptr;
  W description_line;
  if (!read_line(file, &description_line)) return nullptr;

  W first = hashes_to_blanks(cut(t[0], kCutToken));
  W label = first;
  W key(first.size() + 1, u'\0');
  wstr_upper_copy(first.c_str(), key.data());
  key.resize(first.size());
  int menus = menus_switch();
  if (t.size() == 2 && menus != 0) {
    W second = hashes_to_blanks(cut(t[1], kCutToken));
    label = menus == 2 ? cut(first + u" (" + second + u")", kCutToken) : second;
  }
  W description = until_newline(cut(description_line, kCutText));

  W translation;
  if (read_line(file, &translation)) {
    translation = cut(translation, kCutText);
    if (!translation.empty() && translation[0] != u'#' && !only_blanks(translation) &&
        help_switch() != 0)
      description = until_newline(translation);
  }

  int code = dbg_code_get();
  if (code == -34) {
    description = cut(first + u" : " + description, kCutText);
  } else if (code == 744 || code == 44729 || code == 1) {
    description = test_translation(description, kCutText);
    label = test_translation(label, kCutToken);
  }
  store(g_entry.key, key, MENU_KEY_MAX);
  store(g_entry.label, label, MENU_LABEL_MAX);
  store(g_entry.description, description, MENU_DESCRIPTION_MAX);
  return &g_entry;
}

int dir_menu_file_open(VykFile* menu, const VykFile* dir, wchar16* title) {
  if (menu == nullptr || dir == nullptr) return HFZ_E_NOT_VALID;
  std::string path, base;
  if (!dir_texts(dir, &path, &base)) return HFZ_E_INVALID_NAME;
  int rc = open_named(menu, path, "index");
  if (rc != 0) rc = open_named(menu, path, base);
  if (rc != 0) return rc;
  menu_file_entry* entry = menu_file_read_entry(menu);
  if (entry == nullptr) {
    hfz_close(menu);
    return HFZ_E_QUIT;
  }
  if (title != nullptr) store(title, menu_entry_key(entry), MENU_TITLE_MAX);
  return 0;
}

int dir_has_menu_file(const wchar16* dir, wchar16* title) {
  VykFile* d = hfz_new_dir_from_path_w(dir);
  if (d == nullptr) return 0;
  VykFile* menu = nullptr;
  hfz_alloc_vyk_file(&menu);
  int rc = menu ? dir_menu_file_open(menu, d, title) : HFZ_E_NO_SPACE;
  hfz_close_and_free(&menu);
  hfz_free_vyk_file(&d);
  return rc == 0 ? 1 : 0;
}

int dir_offers_menu_file(const wchar16* dir) {
  const wchar16* common = hfz_slot_get(u"PDM_COMMONSPACE");
  if (common != nullptr && common[0] != 0 && dir != nullptr &&
      wstr_ncmp(dir, common, wstr_len(common)) == 0)
    return 0;
  return dir_has_menu_file(dir, nullptr);
}

// ---- Pointer stack ----

void menu_stack_set(void* const* pointers, int length) {
  PointerStack& s = stack();
  if (s.set || length < 0 || (pointers == nullptr && length > 0)) return;
  s.set = true;
  s.pointers.assign(pointers, pointers + length);
  s.holds.assign(static_cast<size_t>(length), 0);
}

int menu_stack_index(const void* pointer) {
  const PointerStack& s = stack();
  for (int i = static_cast<int>(s.pointers.size()) - 1; i >= 0; --i)
    if (s.pointers[i] == pointer) return i;
  return -1;
}

int menu_stack_compare(const void* a, const void* b) {
  return menu_stack_index(a) - menu_stack_index(b);
}

int menu_stack_is_top(const void* pointer) {
  const PointerStack& s = stack();
  return !s.pointers.empty() && s.pointers.back() == pointer ? 1 : 0;
}

int menu_stack_contains(const void* pointer) { return menu_stack_index(pointer) >= 0 ? 1 : 0; }

int menu_stack_free_count(const void* pointer) {
  int at = menu_stack_index(pointer);
  return at < 0 ? 1 : 1 - stack().holds[at];
}

void menu_stack_hold(const void* pointer) {
  int at = menu_stack_index(pointer);
  for (int i = 0; i <= at; ++i) ++stack().holds[i];
}

int menu_stack_release(const void* pointer) {
  int at = menu_stack_index(pointer);
  std::vector<int>& holds = stack().holds;
  for (int i = 0; i <= at; ++i) {
    if (holds[i] <= 0) return i;
    --holds[i];
  }
  return at;
}
