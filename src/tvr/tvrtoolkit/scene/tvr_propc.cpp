// Property containers, object dumps, the output option and change stamps.
#include "tvr/tvrtoolkit/scene/tvr_propc.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/vyk_fmt.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"

namespace {

// Base types that embed a container, and where (0: not registered yet).
constexpr int32_t kContainerTypes[] = {TVR_T_MDLSCHEME, TVR_T_GPU,    TVR_T_HILITE_ITEM,
                                       TVR_T_WINDOW,    TVR_T_DOCUMENT, TVR_T_VIEW,
                                       TVR_T_NODE,      TVR_T_PICTURE, TVR_T_CAMERA,
                                       TVR_T_STUDIO,    TVR_T_RENDER_ROOM};
constexpr int kContainerTypeCount = sizeof kContainerTypes / sizeof kContainerTypes[0];
// Runs parallel to kContainerTypes: slot i holds the byte offset for kContainerTypes[i]. Since 0
// means unregistered, a container can't be the first member of its object.
size_t g_pc_offsets[kContainerTypeCount];

// Stays null until itvrPCSetLightNumberHook installs a function; until then light_bit answers
// TVR_NOT_SUPPORTED.
TvrLightNumberFn g_light_number;

// Front door of the changing calls. The count goes up before the container is looked up, so a call
// that later fails on a wrong type or a bad argument has still raised change_count.
TvrStatus change_gate(void* obj, TvrPropContainer** pc) {
  if (!obj || tvrGateChange() != TVR_OK) return TVR_FAILED;
  tvrHeader(obj)->change_count++;
  return itvrPCOfObject(obj, pc);
}

// Same path as change_gate for the reading calls, but with the read gate and no change to the
// object's count.
TvrStatus read_gate(void* obj, TvrPropContainer** pc) {
  if (!obj || tvrGateRead() != TVR_OK) return TVR_FAILED;
  return itvrPCOfObject(obj, pc);
}

void put_use_push(const TvrPropEntry& e, int32_t* use, int32_t* push) {
  if (use) *use = e.use;
  if (push) *push = e.push;
}

// The kinds of a face code's first value (second = first + 1).
int32_t face_kind(int32_t face_code) {
  // Folds each code to the first of two adjacent kinds; callers add 0 or 1 for the wanted value.
  // For example 0x6000000 gives 11, so its second value lives in kind 12. An unknown code gives
  // -1, which must be tested before anything is added to it.
  switch (face_code) {
    case 0x1000000: return 7;
    case 0x2000000: return 9;
    case 0x6000000: return 11;
    case 0x3000000: return 13;
  }
  return -1;
}

// Here mask is a bit number, not a bit mask. The use and push ranges are checked later, in
// itvrPCSetEntry.
TvrStatus set_simple(void* obj, int32_t kind, int32_t mask, TvrPropValue v, int32_t use,
                     int32_t push) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = change_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  return itvrPCSetEntry(pc, kind, mask, v, use, push);
}

TvrStatus clear_simple(void* obj, int32_t kind, int32_t mask) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = change_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  return itvrPCClearEntry(pc, kind, mask);
}

// The order of the tests decides which error wins: gate, container, missing output, absent entry.
// The caller passes the address of a local as v and copies it out on TVR_OK, which is why the
// caller's own pointer arrives as the has_out flag.
TvrStatus get_simple(void* obj, int32_t kind, int32_t mask, bool has_out, TvrPropValue* v,
                     int32_t* use, int32_t* push) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = read_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  if (!has_out) return TVR_NULL_OUTPUT;
  return itvrPCGetEntry(pc, kind, mask, v, use, push);
}

// Both values are stored in uint8_t fields; without this test 256 would be stored as 0. Push
// values above TVR_PUSH_KEEP do pass.
bool valid_push_use(int32_t use, int32_t push) {
  return use >= 0 && use <= 255 && push >= 0 && push <= 255;
}

}  // namespace

// Decides which fields of TvrRenderAttr a kind uses and whether the union holds a handle. Kind 15
// has no name in TvrPropKind but counts as a bit flag here; kinds outside 0 to 15 give
// TVR_PCLASS_NONE.
int itvrPCKindClass(int32_t kind) {
  switch (kind) {
    case 1: case 2: case 15: return TVR_PCLASS_BITFLAG;
    case 0: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14:
      return TVR_PCLASS_VALUE;
    case 3: return TVR_PCLASS_REAL;
    case 4: case 5: case 6: return TVR_PCLASS_OBJECT;
  }
  return TVR_PCLASS_NONE;
}

// Registering a type again replaces its offset, and an offset of 0 makes the type count as
// unregistered again.
TvrStatus itvrPCRegisterType(int32_t base_type, size_t offset) {
  for (int i = 0; i < kContainerTypeCount; ++i) {
    if (kContainerTypes[i] == base_type) {
      g_pc_offsets[i] = offset;
      return TVR_OK;
    }
  }
  return TVR_INVALID;
}

size_t itvrPCTypeOffset(int32_t base_type) {
  for (int i = 0; i < kContainerTypeCount; ++i)
    if (kContainerTypes[i] == base_type) return g_pc_offsets[i];
  return 0;
}

// Forgets the entries without releasing them, so it suits a container that owns no block yet. Use
// itvrPairFree for one that has entries.
void itvrPairClear(TvrPropContainer* pc) {
  if (!pc) return;
  pc->count = 0;
  pc->entries = nullptr;
}

// Releases the entry array only. Objects named by the entries are left alone, because the
// container holds plain handles.
void itvrPairFree(TvrPropContainer* pc) {
  if (!pc) return;
  rlsmem_and_null(&pc->entries);
  pc->count = 0;
}

TvrStatus itvrPCOfObject(void* object, TvrPropContainer** out) {
  if (out) *out = nullptr;
  if (!object) return TVR_FAILED;
  // The lookup goes by the base type in the type row, not by the object's own type, so types that
  // share a base type share one container offset.
  TvrTypeInfo* row = tvrTypeRow(tvrHeader(object)->obj_type);
  if (!row) return TVR_WRONG_TYPE;
  for (int i = 0; i < kContainerTypeCount; ++i) {
    // A listed type whose offset is still 0 is passed over and ends in TVR_WRONG_TYPE, just like
    // an unlisted one.
    if (kContainerTypes[i] != row->base_type || g_pc_offsets[i] == 0) continue;
    if (out)
      *out = reinterpret_cast<TvrPropContainer*>(static_cast<char*>(object) + g_pc_offsets[i]);
    return TVR_OK;
  }
  return TVR_WRONG_TYPE;
}

// Linear search on the pair (kind, mask_index). A pair occurs at most once, because
// itvrPCFindOrAdd appends only after this search has failed, so the first match is the sole one.
TvrStatus itvrPCFind(const TvrPropContainer* pc, int32_t kind, int32_t mask_index,
                     int32_t* out_position) {
  if (out_position) *out_position = -1;
  if (!pc) return TVR_NOT_FOUND;
  for (int32_t i = 0; i < pc->count; ++i) {
    if (pc->entries[i].prop_type == kind && pc->entries[i].mask_index == mask_index) {
      if (out_position) *out_position = i;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

// The pointer handed out points into the entry block. Use it before the next add or clear on this
// container, since either may move or release the block.
TvrStatus itvrPCFindOrAdd(TvrPropContainer* pc, int32_t kind, int32_t mask_index,
                          TvrPropEntry** out) {
  if (!pc || !out) return TVR_FAILED;
  if (kind < 0 || kind >= TVR_PROP_KIND_COUNT || mask_index < 0 || mask_index >= 32)
    return TVR_INVALID;
  int32_t at = -1;
  if (itvrPCFind(pc, kind, mask_index, &at) != TVR_OK) {
    // The block grows by exactly one entry per add: with two entries present, room for three is
    // requested. The first add has no block to resize and takes a fresh one.
    int bytes = (pc->count + 1) * static_cast<int>(sizeof(TvrPropEntry));
    pc->entries = static_cast<TvrPropEntry*>(pc->entries ? relocmem(pc->entries, bytes)
                                                         : getmem(bytes));
    at = pc->count++;
    TvrPropEntry& e = pc->entries[at];
    // The new tail of the block has no defined contents, so it is zeroed first. A new entry thus
    // starts with use 0 and push TVR_PUSH_UNSET.
    memset(&e, 0, sizeof e);
    // The range test above keeps kind below 16 and mask_index below 32, so neither cast loses
    // bits.
    e.prop_type = static_cast<uint8_t>(kind);
    e.mask_index = static_cast<uint8_t>(mask_index);
  }
  *out = &pc->entries[at];
  return TVR_OK;
}

TvrStatus itvrPCSetEntry(TvrPropContainer* pc, int32_t kind, int32_t mask_index,
                         TvrPropValue value, int32_t use, int32_t push) {
  // Tested before itvrPCFindOrAdd, so a rejected call doesn't leave an empty entry behind.
  if (!valid_push_use(use, push)) return TVR_INVALID;
  TvrPropEntry* e = nullptr;
  TvrStatus rc = itvrPCFindOrAdd(pc, kind, mask_index, &e);
  if (rc != TVR_OK) return rc;
  // An existing entry is overwritten in place: setting bit 5 twice leaves one entry with the
  // second value, use and push.
  e->local_value = value;
  e->use = static_cast<uint8_t>(use);
  e->push = static_cast<uint8_t>(push);
  return TVR_OK;
}

TvrStatus itvrPCClearEntry(TvrPropContainer* pc, int32_t kind, int32_t mask_index) {
  int32_t at = -1;
  if (itvrPCFind(pc, kind, mask_index, &at) != TVR_OK) return TVR_NOT_FOUND;
  // Closes the gap and keeps the order of the rest. With four entries and at = 1, two entries move
  // down; for the last entry the length is 0. The ranges overlap, hence memmove.
  memmove(&pc->entries[at], &pc->entries[at + 1],
          static_cast<size_t>(pc->count - at - 1) * sizeof(TvrPropEntry));
  // The block is not shrunk while entries remain. When the last one goes it is released and the
  // pointer nulled, which makes the next add allocate instead of resize.
  if (--pc->count == 0) rlsmem_and_null(&pc->entries);
  return TVR_OK;
}

// Any output may be null and is then skipped. When the entry is absent the outputs keep their
// former contents.
TvrStatus itvrPCGetEntry(const TvrPropContainer* pc, int32_t kind, int32_t mask_index,
                         TvrPropValue* value, int32_t* use, int32_t* push) {
  int32_t at = -1;
  if (itvrPCFind(pc, kind, mask_index, &at) != TVR_OK) return TVR_NOT_FOUND;
  if (value) *value = pc->entries[at].local_value;
  put_use_push(pc->entries[at], use, push);
  return TVR_OK;
}

// Merges one container into attributes that may already carry settings from containers merged
// before. Since a container holds one entry per kind and bit, the order of its entries doesn't
// affect the result. An odd entry is skipped and doesn't change the returned status.
TvrStatus itvrPCPropagate(const TvrPropContainer* pc, TvrRenderAttrs* attrs) {
  if (!pc || !attrs) return TVR_FAILED;
  for (int32_t i = 0; i < pc->count; ++i) {
    const TvrPropEntry& e = pc->entries[i];
    int cls = e.prop_type < TVR_PROP_KIND_COUNT ? itvrPCKindClass(e.prop_type) : TVR_PCLASS_NONE;
    if (cls == TVR_PCLASS_NONE || e.mask_index >= 32) {
      // Below 2000: one odd entry must not disable the library.
      tvrSetStatus(TVR_FAILED, "itvrPCPropagate unexpected type");
      continue;
    }
    TvrRenderAttr& a = attrs->kind[e.prop_type];
    if (cls == TVR_PCLASS_BITFLAG) {
      // The shift is done unsigned so that bit 31 is well defined. Bit 5, for example, gives mask
      // 0x20.
      int32_t mask = static_cast<int32_t>(1u << e.mask_index);
      // A locked bit ignores the entry completely, its push rule included.
      if (a.lock_mask & mask) continue;
      // The value is taken if the entry insists (use 1) or if the bit isn't marked set yet.
      // Example: from all zero, bit 5 with value 1, use 0 and push 1 gives value 0x20 and state
      // 0x20; a later entry for bit 5 with value 0 and use 0 then leaves the value alone.
      if (e.use == 1 || !(a.state & mask)) {
        if (e.local_value.integer != 0)
          a.value |= mask;
        else
          a.value &= ~mask;
      }
      // The push rule applies even when the value was not taken. TVR_PUSH_KEEP matches no branch
      // and leaves state and lock as they were. Locking goes to lock_mask, because one state bit
      // can't express three conditions.
      if (e.push == TVR_PUSH_UNSET) a.state &= ~mask;
      else if (e.push == TVR_PUSH_SET) a.state |= mask;
      else if (e.push == TVR_PUSH_LOCKED) a.lock_mask |= mask;
      continue;
    }
    // For single values state is the whole condition rather than a set of bits, so lock_mask plays
    // no part from here on.
    if (a.state == TVR_PUSH_LOCKED) continue;
    if (e.use == 1 || a.state == TVR_PUSH_UNSET) {
      // Handles go to their own member because value is 32 bits wide and would cut a 64-bit
      // pointer.
      if (cls == TVR_PCLASS_OBJECT)
        a.object = e.local_value.object;
      else
        a.value = e.local_value.integer;  // the bits of a real travel as they are
    }
    // As with bit flags, the push rule takes effect whether or not the value was taken.
    if (e.push != TVR_PUSH_KEEP) a.state = e.push;
  }
  return TVR_OK;
}

TvrStatus itvrPCSaveHook(const TvrPropContainer* pc, void* persist_mgr) {
  if (!pc || !persist_mgr) return TVR_FAILED;
  for (int32_t i = 0; i < pc->count; ++i) {
    const TvrPropEntry& e = pc->entries[i];
    // The class test must come first: for the other kinds the union holds a number, and reading it
    // as a handle would give a meaningless pointer.
    if (itvrPCKindClass(e.prop_type) == TVR_PCLASS_OBJECT && e.local_value.object)
      itvrPersistmgrAddObject(static_cast<TvrPersistMgr*>(persist_mgr), e.local_value.object);
  }
  return TVR_OK;
}

// ---- Public calls ----

TvrStatus TvrPCSetRenderStyle(void* obj, int32_t value, int32_t use, int32_t push) {
  TvrPropValue v{};
  v.integer = value;
  return set_simple(obj, TVR_PROP_RENDER_STYLE, 0, v, use, push);
}
TvrStatus TvrPCClearRenderStyle(void* obj) { return clear_simple(obj, TVR_PROP_RENDER_STYLE, 0); }
TvrStatus TvrPCGetRenderStyle(void* obj, int32_t* value, int32_t* use, int32_t* push) {
  TvrPropValue v{};
  TvrStatus rc = get_simple(obj, TVR_PROP_RENDER_STYLE, 0, value != nullptr, &v, use, push);
  // get_simple gives TVR_OK only if value was non-null, so no second test is needed. The other
  // getters built on get_simple rely on this too.
  if (rc == TVR_OK) *value = v.integer;
  return rc;
}

TvrStatus TvrPCSetIndexedValue(void* obj, int32_t bit, int16_t value, int32_t use, int32_t push) {
  // A bad bit is caught before set_simple, so the change is counted here to match other rejected
  // set calls. Clear and get answer TVR_NOT_FOUND for such a bit instead, as no entry can exist
  // for it, and count nothing.
  if (bit < 0 || bit >= 32) {
    if (obj && tvrGateChange() == TVR_OK) tvrHeader(obj)->change_count++;
    return obj ? TVR_INVALID : TVR_FAILED;
  }
  TvrPropValue v{};
  // The sign is kept in storage and on reading back, but itvrPCPropagate asks only whether the
  // value is non-zero, so -1 and 1 switch the flag alike.
  v.integer = value;
  return set_simple(obj, TVR_PROP_INDEXED_FLAG, bit, v, use, push);
}
TvrStatus TvrPCClearIndexedValue(void* obj, int32_t bit) {
  if (bit < 0 || bit >= 32) return obj ? TVR_NOT_FOUND : TVR_FAILED;
  return clear_simple(obj, TVR_PROP_INDEXED_FLAG, bit);
}
TvrStatus TvrPCGetIndexedValue(void* obj, int32_t bit, int16_t* value, int32_t* use, int32_t* push) {
  if (bit < 0 || bit >= 32) return obj ? TVR_NOT_FOUND : TVR_FAILED;
  TvrPropValue v{};
  TvrStatus rc = get_simple(obj, TVR_PROP_INDEXED_FLAG, bit, value != nullptr, &v, use, push);
  if (rc == TVR_OK) *value = static_cast<int16_t>(v.integer);
  return rc;
}

void itvrPCSetLightNumberHook(TvrLightNumberFn fn) { g_light_number = fn; }

namespace {
// The light's bit number, or a status.
TvrStatus light_bit(void* light, int32_t* bit) {
  if (!itvrObjectIsA(light, TVR_T_LIGHT)) return TVR_WRONG_TYPE;
  if (!g_light_number) return TVR_NOT_SUPPORTED;
  // The number is reduced modulo 32 to fit one mask, so lights 5 and 37 both use bit 5 and share
  // an entry. Negative numbers are refused first because % would keep their sign.
  int32_t n = g_light_number(light);
  if (n < 0) return TVR_INVALID;
  *bit = n % 32;
  return TVR_OK;
}
}  // namespace

// The gate comes before the light is examined, so a wrong light still raises change_count on the
// object.
TvrStatus TvrPCSetLightFlag(void* obj, void* light, int16_t value, int32_t use, int32_t push) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = change_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  int32_t bit = 0;
  if ((rc = light_bit(light, &bit)) != TVR_OK) return rc;
  TvrPropValue v{};
  v.integer = value;
  return itvrPCSetEntry(pc, TVR_PROP_LIGHT_FLAG, bit, v, use, push);
}
TvrStatus TvrPCClearLightFlag(void* obj, void* light) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = change_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  int32_t bit = 0;
  if ((rc = light_bit(light, &bit)) != TVR_OK) return rc;
  return itvrPCClearEntry(pc, TVR_PROP_LIGHT_FLAG, bit);
}
TvrStatus TvrPCGetLightFlag(void* obj, void* light, int16_t* value, int32_t* use, int32_t* push) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = read_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  int32_t bit = 0;
  // The light is checked before the output pointer, so a wrong light is reported even if value is
  // null too.
  if ((rc = light_bit(light, &bit)) != TVR_OK) return rc;
  if (!value) return TVR_NULL_OUTPUT;
  TvrPropValue v{};
  rc = itvrPCGetEntry(pc, TVR_PROP_LIGHT_FLAG, bit, &v, use, push);
  if (rc == TVR_OK) *value = static_cast<int16_t>(v.integer);
  return rc;
}

TvrStatus TvrPCSetReal(void* obj, double value, int32_t use, int32_t push) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = change_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  // Written as a negated range test so that NaN, for which every comparison is false, is rejected
  // as well. Values a little below zero pass and are stored as they are.
  if (!(value >= -0.00001 && value <= 99999.99999999999)) return TVR_INVALID;
  TvrPropValue v{};
  // Storage is single precision, so a value may read back slightly changed: 0.1 comes back as
  // about 0.100000001. The top of the range rounds to 100000.
  v.real = static_cast<float>(value);
  return itvrPCSetEntry(pc, TVR_PROP_REAL, 0, v, use, push);
}
TvrStatus TvrPCClearReal(void* obj) { return clear_simple(obj, TVR_PROP_REAL, 0); }
TvrStatus TvrPCGetReal(void* obj, double* value, int32_t* use, int32_t* push) {
  TvrPropValue v{};
  TvrStatus rc = get_simple(obj, TVR_PROP_REAL, 0, value != nullptr, &v, use, push);
  if (rc == TVR_OK) *value = v.real;
  return rc;
}

TvrStatus TvrPCSetColorref(void* obj, void* colorref, int32_t use, int32_t push) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = change_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  if (!itvrObjectIsA(colorref, TVR_T_COLORREF)) return TVR_WRONG_TYPE;
  TvrPropValue v{};
  // Just the handle is stored: no use is added here, and clearing the entry drops none.
  v.object = colorref;
  return itvrPCSetEntry(pc, TVR_PROP_COLORREF, 0, v, use, push);
}
TvrStatus TvrPCClearColorref(void* obj) { return clear_simple(obj, TVR_PROP_COLORREF, 0); }
TvrStatus TvrPCGetColorref(void* obj, void** out, int32_t* use, int32_t* push) {
  TvrPropValue v{};
  TvrStatus rc = get_simple(obj, TVR_PROP_COLORREF, 0, out != nullptr, &v, use, push);
  if (rc == TVR_OK) *out = v.object;
  return rc;
}

TvrStatus TvrPCSetSurfprop(void* obj, int16_t back, void* surfprop, int32_t use, int32_t push) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = change_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  // The standard property replaces null before the type test and is then stored like any other.
  // TvrPCGetSurfprop therefore returns its handle, not null.
  if (!surfprop) {
    TvrSurfprop* standard = nullptr;
    itvrGetStandardSurfprop(&standard);
    if (!standard) return TVR_FAILED;  // start-up could not make it
    surfprop = standard;
  }
  if (!itvrObjectIsA(surfprop, TVR_T_SURFPROP)) return TVR_WRONG_TYPE;
  TvrPropValue v{};
  v.object = surfprop;
  // Any non-zero back selects the back side. Front and back are separate kinds, so setting one
  // leaves the other untouched.
  return itvrPCSetEntry(pc, back ? TVR_PROP_SURFPROP_BACK : TVR_PROP_SURFPROP_FRONT, 0, v, use,
                        push);
}
TvrStatus TvrPCClearSurfprop(void* obj, int16_t back) {
  return clear_simple(obj, back ? TVR_PROP_SURFPROP_BACK : TVR_PROP_SURFPROP_FRONT, 0);
}
TvrStatus TvrPCGetSurfprop(void* obj, int16_t back, void** out, int32_t* use, int32_t* push) {
  TvrPropValue v{};
  TvrStatus rc = get_simple(obj, back ? TVR_PROP_SURFPROP_BACK : TVR_PROP_SURFPROP_FRONT, 0,
                            out != nullptr, &v, use, push);
  if (rc == TVR_OK) *out = v.object;
  return rc;
}

namespace {
TvrStatus set_face(void* obj, int32_t value, int32_t face_code, int32_t second, int32_t use,
                   int32_t push) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = change_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  int32_t kind = face_kind(face_code);
  // An unknown code is noticed after the gate, when the change has already been counted.
  if (kind < 0) return TVR_FAILED;
  TvrPropValue v{};
  v.integer = value;
  // second is 0 or 1. Code 0x2000000 with second 1, for example, sets kind 9 + 1 = 10. The mask
  // index is 0 because face kinds are single values.
  return itvrPCSetEntry(pc, kind + second, 0, v, use, push);
}
TvrStatus clear_face(void* obj, int32_t face_code, int32_t second) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = change_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  int32_t kind = face_kind(face_code);
  if (kind < 0) return TVR_FAILED;
  return itvrPCClearEntry(pc, kind + second, 0);
}
TvrStatus get_face(void* obj, int32_t face_code, int32_t second, int32_t* value, int32_t* use,
                   int32_t* push) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = read_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  int32_t kind = face_kind(face_code);
  if (kind < 0) return TVR_FAILED;
  if (!value) return TVR_NULL_OUTPUT;
  TvrPropValue v{};
  rc = itvrPCGetEntry(pc, kind + second, 0, &v, use, push);
  if (rc == TVR_OK) *value = v.integer;
  return rc;
}
}  // namespace

TvrStatus TvrPCSetFaceValue(void* obj, int32_t value, int32_t face_code, int32_t use, int32_t push) {
  return set_face(obj, value, face_code, 0, use, push);
}
TvrStatus TvrPCClearFaceValue(void* obj, int32_t face_code) { return clear_face(obj, face_code, 0); }
TvrStatus TvrPCGetFaceValue(void* obj, int32_t face_code, int32_t* value, int32_t* use, int32_t* push) {
  return get_face(obj, face_code, 0, value, use, push);
}
TvrStatus TvrPCSetFaceValue2(void* obj, int32_t value, int32_t face_code, int32_t use, int32_t push) {
  return set_face(obj, value, face_code, 1, use, push);
}
TvrStatus TvrPCClearFaceValue2(void* obj, int32_t face_code) { return clear_face(obj, face_code, 1); }
TvrStatus TvrPCGetFaceValue2(void* obj, int32_t face_code, int32_t* value, int32_t* use, int32_t* push) {
  return get_face(obj, face_code, 1, value, use, push);
}

// Absent entries are no error here: the result of each clear is dropped, so an object without face
// values answers TVR_OK too.
TvrStatus TvrPCClearFaceValues(void* obj) {
  TvrPropContainer* pc = nullptr;
  TvrStatus rc = change_gate(obj, &pc);
  if (rc != TVR_OK) return rc;
  // Kinds 7 to 14 are exactly the four pairs that face_kind hands out. Clearing by kind is
  // unaffected by the entries moving down in between.
  for (int32_t k = TVR_PROP_FACE_FIRST; k <= TVR_PROP_FACE_LAST; ++k) itvrPCClearEntry(pc, k, 0);
  return TVR_OK;
}

// ---- Object dumps ----

void itvrDumpPrintf(TvrDumpRecord* record, const char* format, ...) {
  if (!record || !format) return;
  va_list args;
  va_start(args, format);
  // With a null destination the formatter returns its own buffer, which the next formatting call
  // may overwrite.
  const char* text = vyk_vsprintf(nullptr, format, args);
  va_end(args);
  if (!text) return;
  // The formatter's result buffer is reused by the log call: copy it first.
  std::string copy(text);
  // The width argument pads an empty string, giving indent blanks ahead of the text. The text goes
  // through %s, so a percent sign in it isn't taken for a format. The indent is added once per
  // call, so pass one output line at a time.
  itvrLogf("%*s%s", static_cast<int>(record->indent), "", copy.c_str());
}

void itvrDumpSectionHeader(TvrDumpRecord* record, const void* object) {
  if (!object) return;
  TvrTypeInfo* row = tvrTypeRow(static_cast<const TvrObjectHeader*>(object)->obj_type);
  itvrDumpPrintf(record, "---------- %s ----------\n", row ? row->name : "");
}

void itvrDumpObjectHeader(TvrDumpRecord* record, const void* object) {
  if (!object) return;
  itvrDumpSectionHeader(record, object);
  itvrDumpPrintf(record, "ref count: %d\n",
                 static_cast<int>(itvrObjectUseCount(object)));
}

namespace {
int dump_test(TvrVisitor* v, void*, int16_t* keep) {
  // The cast from visitor to record works because visitor is the first member of TvrDumpRecord;
  // keep it there. The enter and leave steps depend on it as well.
  auto* r = reinterpret_cast<TvrDumpRecord*>(v);
  *keep = r->levels > 0 ? 1 : 0;
  return 0;
}
int dump_enter(TvrVisitor* v, void* object) {
  auto* r = reinterpret_cast<TvrDumpRecord*>(v);
  // Levels drop before the handler runs, so itvrDumpChild sees what is left for the children. With
  // levels = 2 the object runs with 1 left, its child with 0, and a grandchild is no longer
  // dumped.
  r->levels--;
  if (r->indent_on) r->indent += 2;
  TvrTypeInfo* row = tvrTypeRow(tvrHeader(object)->obj_type);
  // A type with its own handler prints its header itself; the plain header below is for types
  // without one.
  if (row && row->dump_handler) return row->dump_handler(object, r);
  itvrDumpObjectHeader(r, object);
  return 0;
}
// Must mirror dump_enter exactly. A handler that changed indent_on in between would leave the
// indent off for the siblings that follow.
int dump_leave(TvrVisitor* v, void*) {
  auto* r = reinterpret_cast<TvrDumpRecord*>(v);
  r->levels++;
  if (r->indent_on) r->indent -= 2;
  return 0;
}
}  // namespace

// Running out of levels is a normal end and answers TVR_OK. The nested walk uses the same record,
// which is how the indent and the remaining levels carry over to the child.
TvrStatus itvrDumpChild(TvrDumpRecord* record, void* child) {
  if (!record || !child || record->levels <= 0) return TVR_OK;
  TvrVisitor* v = &record->visitor;
  return itvrObjectAcceptVisitors(child, 1, &v);
}

TvrStatus itvrObjectDump(void* object, int32_t levels, void* client_op1, void* client_op2) {
  if (!object) return TVR_FAILED;
  TvrDumpRecord record{};
  record.visitor.pre = dump_test;
  record.visitor.visit = dump_enter;
  record.visitor.post = dump_leave;
  // Clamped before narrowing to int16_t. The upper bound also keeps the indent in range: 10000
  // levels of two blanks make 20000, below 32767. With 0 levels dump_test already turns down the
  // object itself.
  record.levels = static_cast<int16_t>(levels < 0 ? 0 : levels > 10000 ? 10000 : levels);
  record.indent = 0;
  record.indent_on = 1;
  record.client_op1 = client_op1;
  record.client_op2 = client_op2;
  TvrVisitor* v = &record.visitor;
  return itvrObjectAcceptVisitors(object, 1, &v);
}

TvrStatus itvrObjectDumpDefault(void* object, int32_t levels) {
  return itvrObjectDump(object, levels, nullptr, nullptr);
}

// ---- Output option ----

namespace {
std::atomic<int32_t> g_output_option{0};
}

TvrStatus tvri_get_output_option(void*, int32_t* out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = g_output_option.load();
  return TVR_OK;
}

// Any value is accepted and stored unchecked; the first argument plays no part.
TvrStatus tvri_set_output_option(void*, int32_t value) {
  g_output_option.store(value);
  return TVR_OK;
}

// ---- Change stamps ----

namespace {
TvrRevision g_revisions[2];
// Both walks are null until itvrRevisionSetSceneWalks is called; itvrSceneMgrInit does so.
TvrSceneWalkFn g_stamp_trees;
TvrSceneWalkFn g_update_outlines;
}  // namespace

TvrRevision* itvrRevisionGet(int32_t which) {
  return which == 1 || which == 2 ? &g_revisions[which - 1] : nullptr;
}

void itvrRevisionMarkChanged(TvrRevision* rev) {
  if (rev) rev->changed.store(1);
}

int itvrRevisionIsChanged(const TvrRevision* rev) { return rev && rev->changed.load() != 0; }

int32_t itvrGetRevision(const TvrRevision* rev) { return rev ? rev->value.load() : 0; }

void itvrRevisionReset(TvrRevision* rev) {
  if (!rev) return;
  rev->changed.store(0);
  rev->value.store(0);
}

void itvrRevisionAdvance(TvrRevision* rev) {
  if (!rev) return;
  // The flag is cleared before the value moves, so a change marked in the meantime stays marked
  // for the next round.
  rev->changed.store(0);
  int32_t v = rev->value.load();
  int32_t next;
  do {
    // Counting is done unsigned because signed overflow is undefined: 0x7fffffff goes on to the
    // most negative value. From -1 the step skips 0, the value a reset counter has, and lands on
    // 1.
    next = v == -1 ? 1 : static_cast<int32_t>(static_cast<uint32_t>(v) + 1u);
    if (next == 0) next = 1;
  } while (!rev->value.compare_exchange_weak(v, next));
}

void itvrObjectStampRevision(void* object, int32_t* stamp) {
  // An object with a single use isn't shared and needs no stamp, so neither the counter nor the
  // stamp word is touched.
  if (!object || itvrObjectUseCount(object) <= 1) return;
  TvrRevision* r = itvrRevisionGet(1);
  itvrRevisionMarkChanged(r);
  if (stamp) *stamp = itvrGetRevision(r);
}

void itvrRevisionSetSceneWalks(TvrSceneWalkFn stamp_trees, TvrSceneWalkFn update_outlines) {
  g_stamp_trees = stamp_trees;
  g_update_outlines = update_outlines;
}

TvrStatus itvrStampSharedObjects() {
  TvrRevision* r = itvrRevisionGet(1);
  if (!itvrRevisionIsChanged(r)) return TVR_OK;
  if (!g_stamp_trees) return TVR_NOT_SUPPORTED;
  // The flag is cleared only after the walk has succeeded. After a failure it stays set, and the
  // next call walks again.
  if (g_stamp_trees() != TVR_OK) return TVR_FAILED;
  itvrRevisionAdvance(r);
  return TVR_OK;
}

TvrStatus itvrUpdateOutlines() {
  // Shared trees come first; outlines are not touched until that step has succeeded. A missing
  // walk is reported as such, while other errors become TVR_FAILED.
  TvrStatus rc = itvrStampSharedObjects();
  if (rc == TVR_NOT_SUPPORTED) return rc;
  if (rc != TVR_OK) return TVR_FAILED;
  TvrRevision* r = itvrRevisionGet(2);
  if (!itvrRevisionIsChanged(r)) return TVR_OK;
  if (!g_update_outlines) return TVR_NOT_SUPPORTED;
  if (g_update_outlines() != TVR_OK) return TVR_FAILED;
  itvrRevisionAdvance(r);
  return TVR_OK;
}
