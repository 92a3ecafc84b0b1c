#include "ugc/ugc_dd.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "coretools/chunk_array.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_keys.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_text.h"

namespace {

// Remembered search position of ugc_find_entry (per thread).
thread_local const DD_TABLE* t_find_table = nullptr;
thread_local int t_find_row = 0;

bool length_kind_ok(uint32_t kind) {
  return kind == DD_INT || kind == DD_CHAR || kind == DD_SHORT || kind == DD_BYTE ||
         kind == DD_USHORT || kind == DD_UINT;
}

}  // namespace

const DD_TABLE* dd_target(const DD_TABLE* e) {
  int hops = 0;
  while (e && (e->flags & DD_ALIAS) && e->members && hops++ < 16) e = e->members;
  return e;
}

int dd_kind_size(uint32_t kind) {
  switch (kind) {
    case DD_INT: case DD_FLOAT: case DD_UINT: case DD_INT2: return 4;
    case DD_DOUBLE: return 8;
    case DD_STRING: case DD_CHAR: case DD_BYTE: return 1;
    case DD_SHORT: case DD_USHORT: case DD_WSTRING: return 2;
    default: return 0;
  }
}

int64_t dd_room(const DD_TABLE* m, const void* record) {
  if ((m->flags & DD_ROOM_PTR) && m->room) {
    int32_t n = m->room(record);
    return n > 0 ? n : 0;
  }
  return m->dims[0];
}

int dd_element_size(const DD_TABLE* m) {
  if (m->flags & DD_POINTER) return static_cast<int>(sizeof(void*));
  uint32_t k = dd_kind(m);
  if (k == DD_RECORD) return dd_target(m)->size;
  return dd_kind_size(k);
}

DD_TABLE* ugc_find_entry(DD_TABLE* table, const char* name) {
  if (!table || !name || !table->members) return nullptr;
  DD_TABLE* rows = table->members;
  int count = table->member_count;
  if (count <= 0) return nullptr;
  if (t_find_table != rows || t_find_row >= count || t_find_row < 0) {
    t_find_table = rows;
    t_find_row = 0;
  }
  int start = t_find_row;
  for (int k = 0; k < count; ++k) {
    int i = (start + k) % count;
    if (rows[i].name && std::strcmp(rows[i].name, name) == 0) {
      t_find_row = (i + 1 < count) ? i + 1 : 0;
      return &rows[i];
    }
  }
  return nullptr;
}

// Walk caches live with the files (field numbers are keyed by the entry and
// its name there), so a replaced row keeps nothing but its offset.
DD_TABLE* ugc_replace_entry_and_offset(DD_TABLE* table, const char* name, const DD_TABLE* templ,
                                       const char* new_name, int offset) {
  DD_TABLE* row = ugc_find_entry(table, name);
  if (!row || !templ) return nullptr;
  int old_offset = row->offset;
  *row = *templ;
  row->offset = offset >= 0 ? offset : old_offset;
  if (new_name && *new_name) row->name = new_name;
  return row;
}

DD_TABLE* ugc_replace_entry(DD_TABLE* table, const char* name, const DD_TABLE* templ,
                            const char* new_name) {
  return ugc_replace_entry_and_offset(table, name, templ, new_name, -1);
}

DD_TABLE* ugc_redirect_entry(DD_TABLE* table, const char* name, DD_TABLE* target) {
  DD_TABLE* row = ugc_find_entry(table, name);
  if (!row) return nullptr;
  row->members = target;
  row->size = 1;
  row->member_count = 1;
  row->flags |= DD_ALIAS;
  return row;
}

void* dd_field_address(const DD_TABLE* m, void* record) {
  if (m->flags & DD_GLOBAL) return m->global_addr;
  if (!record) return nullptr;
  return static_cast<char*>(record) + m->offset;
}

int ugc_member_dims(const DD_TABLE* m, int32_t extents[4]) {
  int n = 0;
  for (int k = 1; k < 4 && m->dims[k]; ++k, ++n) extents[k] = m->dims[k];
  return n;
}

int64_t ugc_dims_product(const int32_t extents[4]) {
  int64_t p = extents[0];
  for (int k = 1; k < 4 && extents[k]; ++k) p *= extents[k];
  return p;
}

int64_t ugc_flat_index(const int32_t* index, const int32_t* extents, int n) {
  int64_t v = index[0];
  for (int k = 1; k <= n; ++k) v = v * extents[k] + index[k];
  return v;
}

void* ugc_get_elem_addr(const DD_TABLE* m, void* record, int64_t index, const int32_t* extents,
                        const int32_t* subscripts, int n) {
  char* base = static_cast<char*>(dd_field_address(m, record));
  if (!base) return nullptr;
  int64_t width = dd_element_size(m);
  if (m->flags & DD_CHUNKED) {
    if (index == -1 && !subscripts) return base;
    void* holder = base;
    int64_t outer = subscripts ? subscripts[0] : index;
    int64_t inner = 0;
    if (subscripts && n >= 1) {
      inner = subscripts[1];
      for (int k = 2; k <= n; ++k) inner = inner * extents[k] + subscripts[k];
    }
    if (!*static_cast<void**>(holder) || outer < 0 || outer >= har_count(holder)) return nullptr;
    char* elem = static_cast<char*>(har_locate(holder, static_cast<int>(outer), nullptr, nullptr));
    return elem ? elem + width * inner : nullptr;
  }
  int64_t flat = subscripts ? ugc_flat_index(subscripts, extents, n) : index;
  if (!(m->flags & DD_PTR_ARRAY)) return base + width * flat;
  if (index == -1 && !subscripts) return base;
  char* data = *reinterpret_cast<char**>(base);
  return data ? data + width * flat : nullptr;
}

int64_t dd_length_value(DD_TABLE* table, const DD_TABLE* m, void* record) {
  DD_TABLE* lf = m->length_field ? ugc_find_entry(table, m->length_field) : nullptr;
  if (!lf || !length_kind_ok(dd_kind(lf)) || (lf->flags & DD_POINTER)) return -1;
  void* at = dd_field_address(lf, record);
  if (!at) return -1;
  switch (dd_kind(lf)) {
    case DD_INT: return *static_cast<int32_t*>(at);
    case DD_UINT: return *static_cast<uint32_t*>(at);
    case DD_CHAR: return *static_cast<int8_t*>(at);
    case DD_SHORT: return *static_cast<int16_t*>(at);
    case DD_BYTE: return *static_cast<uint8_t*>(at);
    case DD_USHORT: return *static_cast<uint16_t*>(at);
    default: return -1;
  }
}

int64_t ugc_get_virtual_length(DD_TABLE* table, const DD_TABLE* m, void* record) {
  uint32_t f = m->flags;
  if (f & (DD_FIXED | DD_FIXED_PTR)) return m->dims[0];
  if (f & DD_ROOM_PTR) return dd_room(m, record);
  if (f & (DD_COUNTED_PTR | DD_COUNTED)) {
    int64_t v = dd_length_value(table, m, record);
    if (v < 0 && !(m->length_field && ugc_find_entry(table, m->length_field) &&
                   length_kind_ok(dd_kind(ugc_find_entry(table, m->length_field))))) {
      dbg_err_crash("ugc_get_virtual_length", "DD_TABLE has illegal array index.");
      return -1;
    }
    return v;
  }
  dbg_err_crash("ugc_get_virtual_length", "Called with wrong array type.");
  return -1;
}

int ugc_get_effective_length(DD_TABLE* table, const DD_TABLE* m, void* record, int32_t out[4]) {
  uint32_t f = m->flags;
  out[0] = out[1] = out[2] = out[3] = 0;
  if (f & (DD_FIXED | DD_FIXED_PTR)) {
    for (int i = 0; i < 4; ++i) {
      out[i] = m->dims[i];
      if (m->dims[i] == 0) break;
    }
    return 0;
  }
  if (!(f & DD_LENGTH_ARRAY)) {
    dbg_err_crash("ugc_get_effective_length", "Called with non-array type.");
    return -1;
  }
  DD_TABLE* lf = m->length_field ? ugc_find_entry(table, m->length_field) : nullptr;
  if (!lf || !length_kind_ok(dd_kind(lf))) {
    dbg_err_crash("ugc_get_effective_length", "DD_TABLE has illegal array index.");
    out[0] = -1;
    return -1;
  }
  int64_t v = dd_length_value(table, m, record);
  out[0] = static_cast<int32_t>(v < INT32_MAX ? v : INT32_MAX);
  return 0;
}

bool ugc_int_fits(uint32_t kind, int64_t v, bool count) {
  int64_t lo, hi, shi;  // signed low, unsigned high, signed high
  switch (kind) {
    case DD_INT: case DD_INT2: lo = INT32_MIN, shi = INT32_MAX, hi = UINT32_MAX; break;
    case DD_UINT: lo = INT32_MIN, shi = hi = UINT32_MAX; break;
    case DD_SHORT: lo = INT16_MIN, shi = INT16_MAX, hi = UINT16_MAX; break;
    case DD_USHORT: lo = INT16_MIN, shi = hi = UINT16_MAX; break;
    case DD_CHAR: lo = INT8_MIN, shi = INT8_MAX, hi = UINT8_MAX; break;
    case DD_BYTE: lo = INT8_MIN, shi = hi = UINT8_MAX; break;
    default: return true;
  }
  return count ? v >= 0 && v <= shi : v >= lo && v <= hi;
}

int ugc_upd_arrl_dd(DD_TABLE* table, const DD_TABLE* m, void* record, int64_t value) {
  DD_TABLE* lf = m->length_field ? ugc_find_entry(table, m->length_field) : nullptr;
  if (!lf || !length_kind_ok(dd_kind(lf)) || (lf->flags & DD_POINTER)) {
    dbg_err_crash("ugc_upd_arrl_dd", "DD_TABLE has illegal array index.");
    return -1;
  }
  void* at = dd_field_address(lf, record);
  if (!at) return -1;
  if (!ugc_int_fits(dd_kind(lf), value, true)) {
    ugc_set_error(UGC_E_DAMAGED);
    return -1;
  }
  switch (dd_kind(lf)) {
    case DD_INT: *static_cast<int32_t*>(at) = static_cast<int32_t>(value); break;
    case DD_UINT: *static_cast<uint32_t*>(at) = static_cast<uint32_t>(value); break;
    case DD_CHAR: *static_cast<int8_t*>(at) = static_cast<int8_t>(value); break;
    case DD_SHORT: *static_cast<int16_t*>(at) = static_cast<int16_t>(value); break;
    case DD_BYTE: *static_cast<uint8_t*>(at) = static_cast<uint8_t>(value); break;
    case DD_USHORT: *static_cast<uint16_t*>(at) = static_cast<uint16_t>(value); break;
    default: break;
  }
  return 0;
}

void* ugc_alloc_array(const DD_TABLE* m, int64_t count, void* record, bool unfilled) {
  void** field = static_cast<void**>(dd_field_address(m, record));
  if (!field) return nullptr;
  if (count < 0) {
    *field = nullptr;
    return nullptr;
  }
  int width;
  if (m->flags & DD_POINTER) {
    width = static_cast<int>(sizeof(void*));
  } else if (dd_kind(m) == DD_RECORD) {
    width = dd_target(m)->size;
  } else {
    width = dd_kind_size(dd_kind(m));
    if (m->flags & (DD_XAR | DD_CHUNKED)) {
      int a = m->dims[1] ? m->dims[1] : 1;
      int b = (m->dims[1] && m->dims[2]) ? m->dims[2] : 1;
      width *= a * b;
    }
  }
  if (width <= 0) width = 1;
  int step = m->dims[0] > 0 ? m->dims[0] : 4;
  if (count > INT32_MAX / width) return nullptr;
  int n = static_cast<int>(count);
  if (m->flags & DD_XAR) {
    *field = xar_alloc(n, width, step);
  } else if (m->flags & DD_CHUNKED) {
    *field = har_alloc(width, step);
    har_resize(field, n);
  } else {
    *field = n > 0 ? (unfilled ? getmem_unfilled(n * width) : getmem(n * width)) : nullptr;
  }
  return *field;
}

int ugc_set_defaults(DD_TABLE* table, void* record, int* allocated) {
  if (allocated) *allocated = 0;
  const DD_TABLE* t = dd_target(table);
  for (int i = 0; i < t->member_count; ++i) {
    DD_TABLE* m = &t->members[i];
    if (!m->default_text || (m->flags & DD_PTR_ARRAY)) continue;
    if (dd_kind(m) == DD_RECORD && !(m->flags & DD_POINTER)) continue;
    int64_t count = 1;
    int capacity = 0;
    bool string_in_place = (dd_kind(m) == DD_STRING || dd_kind(m) == DD_WSTRING) &&
                           !(m->flags & DD_POINTER);
    if (m->flags & DD_FIXED) {
      int nd = 0;
      while (nd < 4 && m->dims[nd]) ++nd;
      if (string_in_place && nd > 0) {
        capacity = m->dims[nd - 1];
        --nd;
      }
      for (int d = 0; d < nd; ++d) count *= m->dims[d];
    }
    if (string_in_place && !(m->flags & DD_FIXED)) capacity = 1;
    int64_t width = string_in_place ? capacity * dd_kind_size(dd_kind(m)) : dd_element_size(m);
    char* base = static_cast<char*>(dd_field_address(m, record));
    if (!base) continue;
    bool is_null = std::strcmp(m->default_text, "NULL") == 0;
    bool wptr = dd_kind(m) == DD_WSTRING && (m->flags & DD_POINTER);
    for (int64_t e = 0; e < count; ++e) {
      void* at = base + width * e;
      if (is_null || ((m->flags & DD_POINTER) && !wptr)) {
        if (string_in_place)
          std::memset(at, 0, static_cast<size_t>(dd_kind_size(dd_kind(m))));
        else if (m->flags & DD_POINTER)
          *static_cast<void**>(at) = nullptr;
        continue;
      }
      ugc_set_value_from_text(m->default_text, m->flags | DD_DEFAULT_TEXT, at, capacity);
      if (wptr && *static_cast<void**>(at) && allocated) *allocated = 1;
    }
  }
  return 0;
}

void ugc_free_default_copy(DD_TABLE* table, void* record, void** copy) {
  if (!copy || !*copy) return;
  const DD_TABLE* t = dd_target(table);
  for (int i = 0; i < t->member_count; ++i) {
    DD_TABLE* m = &t->members[i];
    if (!m->default_text || (m->flags & DD_PTR_ARRAY) || (m->flags & DD_GLOBAL)) continue;
    if (!(dd_kind(m) == DD_WSTRING && (m->flags & DD_POINTER))) continue;
    int64_t count = 1;
    if (m->flags & DD_FIXED)
      for (int d = 0; d < 4 && m->dims[d]; ++d) count *= m->dims[d];
    for (int64_t e = 0; e < count; ++e) {
      void** img = reinterpret_cast<void**>(static_cast<char*>(*copy) + m->offset) + e;
      void** cur = record ? reinterpret_cast<void**>(static_cast<char*>(record) + m->offset) + e
                          : nullptr;
      if (*img && (!cur || *cur != *img)) rlsmem(*img);
    }
  }
  rlsmem_and_null(copy);
}

int ugc_stamp_changed(uint32_t value, uint32_t pair[2]) {
  if (value == 0) return 0;
  uint32_t gen = ugc_current_generation();
  if (pair[0] == value && pair[1] == gen) return 0;
  pair[0] = value;
  pair[1] = gen;
  return 1;
}

int ugc_set_value_from_text(const char* text, uint32_t flags, void* field, int capacity) {
  if (!field) return 0;
  uint32_t kind = flags & DD_KIND_MASK;
  bool ptr = (flags & DD_POINTER) != 0;
  if (kind == DD_STRING) {
    if (ptr) {
      char** slot = static_cast<char**>(field);
      *slot = text ? str_dup(text) : nullptr;
    } else {
      char* dst = static_cast<char*>(field);
      if (capacity <= 0) return 0;
      size_t n = text ? std::strlen(text) : 0;
      if (n > static_cast<size_t>(capacity - 1)) n = static_cast<size_t>(capacity - 1);
      if (n) std::memcpy(dst, text, n);
      dst[n] = 0;
    }
    return 1;
  }
  if (kind == DD_WSTRING) {
    if (ptr) {
      wchar16** slot = static_cast<wchar16**>(field);
      *slot = text ? ugc_text_to_new_wstr(text) : nullptr;
    } else {
      wchar16* dst = static_cast<wchar16*>(field);
      if (capacity <= 0) return 0;
      ugc_text_to_wstr(text ? text : "", dst, capacity);
    }
    return 1;
  }
  if (!text) return 0;
  if (ptr) return 0;
  return ugc_parse_scalar(text, kind, field, (flags & DD_DEFAULT_TEXT) ? 0 : 1) ? 1 : 0;
}

// ---- The key table's dictionary ----

namespace {

DD_TABLE g_key_entry_members[] = {
    {.name = "tag", .flags = DD_WSTRING | DD_FIXED, .default_text = "", .dims = {36},
     .offset = offsetof(UgcKeyEntry, tag)},
    {.name = "memb", .flags = DD_INT | DD_FIXED, .default_text = "0", .dims = {4},
     .offset = offsetof(UgcKeyEntry, memb)},
};
DD_TABLE g_key_table_members[] = {
    {.name = "spin", .flags = DD_INT, .default_text = "0", .offset = offsetof(UgcKeyTable, spin)},
    {.name = "rnum", .flags = DD_INT, .default_text = "0", .offset = offsetof(UgcKeyTable, rnum)},
    {.name = "stud", .flags = DD_INT, .default_text = "0", .offset = offsetof(UgcKeyTable, stud)},
    {.name = "members", .flags = DD_RECORD | DD_XAR, .dims = {5},
     .size = sizeof(UgcKeyEntry), .members = g_key_entry_members, .member_count = 2,
     .offset = offsetof(UgcKeyTable, members)},
};
DD_TABLE g_key_table = {.name = "KeyTable", .flags = DD_RECORD, .size = sizeof(UgcKeyTable),
                        .members = g_key_table_members, .member_count = 4};

}  // namespace

DD_TABLE* ugc_key_table_dd() { return &g_key_table; }
