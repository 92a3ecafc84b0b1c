#include "ugc/ugc_keys.h"

#include <gcrypt.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/ct_status.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz_io.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_hooks.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_toc.h"

const wchar16 kUgcKeyTableTag[] = u"FeatRefData";

namespace {

struct Strongbox {
  int id;
  int event;
  UgcStrongboxFn fn;
  uintptr_t a, b;
};
std::mutex g_box_lock;
std::vector<Strongbox>& boxes() {
  static auto* v = new std::vector<Strongbox>;
  return *v;
}
int g_box_next = 1;

wchar16 lower(wchar16 c) { return (c >= 'A' && c <= 'Z') ? static_cast<wchar16>(c + 32) : c; }

}  // namespace

int ugc_key_name_cmp(const wchar16* a, const wchar16* b) {
  for (;; ++a, ++b) {
    wchar16 x = lower(*a), y = lower(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

int ugc_create_keys(ugc_file* f) {
  if (!f) return 0;
  if (!f->keys) {
    f->keys = static_cast<UgcKeyTable*>(getmem(sizeof(UgcKeyTable)));
    f->keys->members = static_cast<UgcKeyEntry*>(xar_alloc(0, sizeof(UgcKeyEntry), 5));
  }
  return 1;
}

int ugc_free_keys(ugc_file* f) {
  if (!f || !f->keys) return 0;
  if (f->keys->members) XAR_FREE(&f->keys->members);
  rlsmem_and_null(&f->keys);
  return 1;
}

int ugc_find_portion_key(ugc_file* f, const wchar16* name, int* index) {
  if (index) *index = 0;
  if (!f || !f->keys || !f->keys->members || !name) return 0;
  int lo = 0, hi = XAR_COUNT(&f->keys->members);
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c = ugc_key_name_cmp(f->keys->members[mid].tag, name);
    if (c == 0) {
      if (index) *index = mid;
      return 1;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (index) *index = lo;
  return 0;
}

int ugc_get_portion_key(ugc_file* f, const wchar16* name, uint32_t key[4]) {
  int i;
  if (!ugc_find_portion_key(f, name, &i)) return 0;
  for (int k = 0; k < 4; ++k) key[k] = static_cast<uint32_t>(f->keys->members[i].memb[k]);
  return 1;
}

int ugc_put_portion_key(ugc_file* f, const wchar16* name, const uint32_t key[4]) {
  if (!f || !name || wstr_len(name) > UGC_KEY_TAG_MAX) return E_INVALID_INPUT;
  ugc_create_keys(f);
  int i;
  if (ugc_find_portion_key(f, name, &i)) {
    for (int k = 0; k < 4; ++k) f->keys->members[i].memb[k] = static_cast<int32_t>(key[k]);
    return 101;
  }
  UgcKeyEntry e{};
  wstr_ncopy(e.tag, name, 35);
  for (int k = 0; k < 4; ++k) e.memb[k] = static_cast<int32_t>(key[k]);
  xar_insert(&f->keys->members, i, 1, &e);
  return 0;
}

int ugc_key_table_matches(ugc_file* f, int spin, int rnum) {
  if (!f) return 0;
  if (!f->keys) ugc_load_keys(f);
  return f->keys && f->keys->spin == spin && f->keys->rnum == rnum;
}

void ugc_random_key(int bits, uint32_t* words) {
  if (bits <= 0 || !words) return;
  gcry_randomize(words, static_cast<size_t>(bits / 32) * 4, GCRY_STRONG_RANDOM);
}

int ugc_strongbox_add(UgcStrongboxFn fn, uintptr_t a, uintptr_t b, int event) {
  std::lock_guard<std::mutex> lock(g_box_lock);
  boxes().push_back({g_box_next, event, fn, a, b});
  return g_box_next++;
}

int ugc_strongbox_remove(UgcStrongboxFn fn, int event) {
  std::lock_guard<std::mutex> lock(g_box_lock);
  auto& v = boxes();
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].fn == fn && v[i].event == event) {
      v.erase(v.begin() + static_cast<long>(i));
      return 1;
    }
  return 0;
}

int ugc_strongbox_remove_id(int id, int event) {
  std::lock_guard<std::mutex> lock(g_box_lock);
  auto& v = boxes();
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].id == id && v[i].event == event) {
      v.erase(v.begin() + static_cast<long>(i));
      return 1;
    }
  return 0;
}

int ugc_strongbox_notify(ugc_file* f, int event) {
  std::vector<Strongbox> copy;
  {
    std::lock_guard<std::mutex> lock(g_box_lock);
    copy = boxes();
  }
  int any = 0;
  for (const Strongbox& s : copy)
    if (s.event == event && s.fn && s.fn(s.a, s.b, f, event)) any = 1;
  return any;
}

namespace {

const wchar16* kHintTags[2] = {u"FeatRefData", u"IndentTag"};

void pass_tag_hints(ugc_file* f) {
  if (f->stream_mode || !f->file) return;
  auto* v = static_cast<VykFile*>(f->file);
  if (hfzloc_supports_ugc_tag_hints(v)) hfzloc_put_ugc_tag_hints(v, 2, kHintTags);
}

}  // namespace

int ugc_load_keys(ugc_file* f) {
  if (!f || f->release < 1062 || f->keys) return 1;
  if (ugc_toc_has_tag(f, u"IndentTag")) pass_tag_hints(f);
  UgcKeyTable table{};
  int rc = ugc_read_tagstruct(f, ugc_key_table_dd(), u"FeatRefData", &table);
  if (rc == 0) {
    f->keys = static_cast<UgcKeyTable*>(getmem(sizeof(UgcKeyTable)));
    *f->keys = table;
    if (!f->keys->members)
      f->keys->members = static_cast<UgcKeyEntry*>(xar_alloc(0, sizeof(UgcKeyEntry), 5));
  } else if (table.members) {
    XAR_FREE(&table.members);
  }
  if (rc != 4 && ugc_strongbox_notify(f, 0)) return 0;
  return 1;
}

int ugc_save_keys(ugc_file* f) {
  if (!f) return 0;
  if (!f->keys) {
    if (f->struct_written || f->release < 1062) return 0;
    // Without the function no instance is being made.
    const auto making_instance = ugc_hooks().making_instance;
    if (making_instance && making_instance(f)) return 0;
  }
  pass_tag_hints(f);
  ugc_strongbox_notify(f, 1);
  if (!f->keys || !f->keys->members || XAR_COUNT(&f->keys->members) == 0) return 0;
  if (ugc_toc_has_tag(f, kUgcKeyTableTag)) ugc_delete_tagstruct(f, kUgcKeyTableTag);
  return ugc_write_tagstruct(f, kUgcKeyTableTag, ugc_key_table_dd(), f->keys, UGC_TAG_ENCIPHER);
}
