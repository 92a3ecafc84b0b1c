// Attached-data kinds and bit arrays.
#include "coretools/udata.h"

#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// Handlers for one kind of attached value. Any of them may be null; the code below tests a handler
// before calling it.
struct Kind {
  UdataRelease release;
  UdataCopy copy;
  UdataRelink relink;
};

Kind* g_kinds = nullptr;  // expandable array
int g_kind_count = 0;

// Gives null for numbers that were not registered, so callers skip the handlers of such pairs.
const Kind* kind_at(int kind) {
  return kind >= 0 && kind < g_kind_count ? &g_kinds[kind] : nullptr;
}

}  // namespace

int udata_register_kind(UdataRelease release, UdataCopy copy, UdataRelink relink) {
  if (!g_kinds) g_kinds = static_cast<Kind*>(xar_alloc(0, sizeof(Kind), 1));
  Kind k = {release, copy, relink};
  XAR_APPEND(&g_kinds, 1, &k);
  // The number returned is the index of the new entry: the first kind gets 0, and array and count
  // must grow together.
  return g_kind_count++;
}

int udata_kind_count() { return g_kind_count; }

// Kind numbers lose their meaning here. Lists freed afterwards get no release calls for their
// values, so free them first.
void udata_unload() {
  XAR_FREE(&g_kinds);
  g_kind_count = 0;
}

int udata_find(const UdataPair* list, int kind) {
  int n = list ? XAR_COUNT(&list) : 0;
  for (int i = 0; i < n; ++i)
    if (list[i].kind == kind) return i;
  return -1;
}

// The address points into the array itself, and a later append may move that array; use it before
// adding another kind to the same holder.
void** udata_slot(UdataPair** holder, int kind, int create) {
  if (!holder) return nullptr;
  int at = udata_find(*holder, kind);
  if (at >= 0) return &(*holder)[at].value;
  if (!create) return nullptr;
  if (!*holder) *holder = static_cast<UdataPair*>(xar_alloc(0, sizeof(UdataPair), 2));
  UdataPair pair = {kind, nullptr};
  auto* added = static_cast<UdataPair*>(XAR_APPEND(holder, 1, &pair));
  return &added->value;
}

void udata_copy_all(UdataPair** source, UdataPair** target, void* context) {
  if (!source || !target) return;
  *target = nullptr;
  const UdataPair* src = *source;
  int n = src ? XAR_COUNT(&src) : 0;
  bool relink = false;
  // All copies are made before any relink call, so a relink handler can find the other copied
  // values in the target. A kind with neither copy nor relink handler is left out of the target.
  for (int i = 0; i < n; ++i) {
    const Kind* k = kind_at(src[i].kind);
    if (!k) continue;
    if (k->copy) k->copy(src[i].value, udata_slot(target, src[i].kind, 1));
    if (k->relink) relink = true;
  }
  if (!relink) return;
  for (int i = 0; i < n; ++i) {
    const Kind* k = kind_at(src[i].kind);
    // A kind without a copy handler has no slot yet, so it gets one here that starts out null.
    if (k && k->relink) k->relink(src[i].value, udata_slot(target, src[i].kind, 1), context);
  }
}

void udata_remove_kind(UdataPair** holder, int kind) {
  if (!holder) return;
  int at = udata_find(*holder, kind);
  if (at < 0) return;
  const Kind* k = kind_at(kind);
  // The value is released while its pair still exists, since removal discards the pointer to it.
  if (k && k->release) k->release((*holder)[at].value);
  xar_remove(holder, at, 1);
}

void udata_free_all(UdataPair** holder) {
  if (!holder || !*holder) return;
  UdataPair* list = *holder;
  int n = XAR_COUNT(&list);
  for (int i = 0; i < n; ++i) {
    const Kind* k = kind_at(list[i].kind);
    if (k && k->release) k->release(list[i].value);
  }
  XAR_FREE(holder);
}

int bit_array_index(int bit, int nwords, int* word_index, uint32_t* mask) {
  // The product is formed in 64 bits so that a large word count cannot overflow. Bit 37 of 2 words
  // passes, as 37 < 64, and gives word 1 with mask 1 << 5 = 32.
  if (bit < 0 || int64_t{bit} >= 32 * int64_t{nwords}) {
    dbg_err_crash("bit_array_clear_bit", "Bad call");
    return 0;
  }
  if (word_index) *word_index = bit / 32;
  if (mask) *mask = 1u << (bit % 32);
  return 1;
}

int bit_array_test_bit(const uint32_t* words, int nwords, int bit) {
  int w;
  uint32_t m;
  if (!bit_array_index(bit, nwords, &w, &m)) return 0;
  return (words[w] & m) ? 1 : 0;
}

// Returns the state before the call, 1 if the bit was already set; bit_array_clear_bit does the
// same. A bit out of range also gives 0.
int bit_array_set_bit(uint32_t* words, int nwords, int bit) {
  int w;
  uint32_t m;
  if (!bit_array_index(bit, nwords, &w, &m)) return 0;
  if (words[w] & m) return 1;
  words[w] |= m;
  return 0;
}

int bit_array_clear_bit(uint32_t* words, int nwords, int bit) {
  int w;
  uint32_t m;
  if (!bit_array_index(bit, nwords, &w, &m)) return 0;
  if (!(words[w] & m)) return 0;
  words[w] &= ~m;
  return 1;
}
