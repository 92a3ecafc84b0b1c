/*
 * Maps sub-type numbers to header names and display labels, and tells which numbers go with which
 * object type. Two parallel tables indexed by the sub-type number serve the name and label calls,
 * while the two per-type calls each carry their own lists. Except for the per-thread label buffer,
 * the data is constant.
 */
#include "ugc/ugc_subtype.h"

#include <cstdio>
#include <cstring>

#include "coretools/msg_cat.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"

namespace {

const char* const kNames[UGC_SUBTYPE_COUNT + 1] = {
    "",        "BULK",        "INTRCH",   "SUBST_INTCHG", "FUNC_INTCHG", "REGEN_BACKUP",
    "REG_MFG", "SMT_MFG",     "HARNESS_MFG", "MOLD",      "CAST",        "DIEFACE",
    "CMM",     "CAV",         "PROCESS",  "SCAN_SET",     "ASSEM_MFG",   "PART_MFG",
    "SKEL_MODEL", "NC_MODEL", "MOLD_TOP_ASM", "EXT_SIMP_REP",
};

// Runs parallel to kNames and must keep its order. The message numbers cannot be computed from the
// index: 19 has 0xE4C018 but 20 has 0xE4C01B.
const int kLabels[UGC_SUBTYPE_COUNT + 1] = {
    0,        0xE4C006, 0xE4C007, 0xE4C008, 0xE4C009, 0xE4C00A, 0xE4C00B, 0xE4C00C,
    0xE4C00D, 0xE4C00E, 0xE4C00F, 0xE4C010, 0xE4C011, 0xE4C012, 0xE4C013, 0xE4C014,
    0xE4C015, 0xE4C016, 0xE4C017, 0xE4C018, 0xE4C01B, 0xE4C02A,
};

bool in(const int* list, int n, int v) {
  for (int i = 0; i < n; ++i)
    if (list[i] == v) return true;
  return false;
}

}  // namespace

const char* ugc_subtype_name(int index) {
  return (index >= 1 && index <= UGC_SUBTYPE_COUNT) ? kNames[index] : "";
}

int ugc_subtype_from_name(const char* name) {
  if (!name || !*name) return -1;
  for (int i = 1; i <= UGC_SUBTYPE_COUNT; ++i)
    if (std::strcmp(kNames[i], name) == 0) return i;
  return -1;
}

const wchar16* ugc_subtype_label(int obj_type, int index) {
  // The next call on the same thread overwrites this text, so copy a label before asking for
  // another.
  thread_local wchar16 buf[128];
  buf[0] = 0;
  int key = 0;
  if (index >= 1 && index <= UGC_SUBTYPE_COUNT)
    key = kLabels[index];
  else if (index == UGC_SUBTYPE_NONE)
    key = 0xE4C005;
  else if (index == UGC_SUBTYPE_DEFAULT)
    key = obj_type == 1 ? 0xE4C003 : (obj_type == 2 ? 0xE4C002 : 0xE4C004);
  if (!key) return buf;
  char k[16];
  // The catalogue is asked with the number in decimal text: 0xE4C006 becomes "14991366".
  std::snprintf(k, sizeof k, "%d", key);
  const char* text = msg_lookup_str(k, nullptr);
  // Without a message the header name stands in; the negative indexes have no name and give an
  // empty label.
  if (!text) text = index > 0 ? kNames[index] : "";
  int i = 0;
  // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9 where plain char is signed.
  for (; text[i] && i < 127; ++i) buf[i] = static_cast<unsigned char>(text[i]);
  buf[i] = 0;
  return buf;
}

int ugc_subtype_allowed(int obj_type, int index) {
  static const int kAsm[] = {-2, -3, 2, 3, 4, 13, 14, 15, 19, 20, 21};
  static const int kPart[] = {-2, -3, 1, 18};
  static const int kMfg[] = {-2, 6, 7, 8, 9, 10, 11, 12, 16, 17};
  switch (obj_type) {
    case 1: return in(kAsm, 11, index);
    case 2: return in(kPart, 4, index);
    case 37: return in(kMfg, 10, index);
    case 10030: return index == -2 || index == 18;
    case 10031: return index == -2 || index == 1;
    default: return index == -2;
  }
}

// With a null list only the count comes back. For type 1 the list leaves out 3 and 4, which
// ugc_subtype_allowed still accepts.
int ugc_subtypes_of_type(int obj_type, int** list) {
  static const int kAsmSingle[] = {-2, -3, 2, 13, 14, 15, 19, 20, 21};
  static const int kPart[] = {-2, -3, 18, 1};
  static const int kMfg[] = {-2, 17, 16, 12, 7, 10, 9, 11, 8, 6};
  static const int kNone[] = {-2};
  const int* src = nullptr;
  int n = 0;
  switch (obj_type) {
    case 1: src = kAsmSingle; n = 9; break;  // the single-interchange switch is on
    case 2: src = kPart; n = 4; break;
    case 37: src = kMfg; n = 10; break;
    case 10030: case 10031: src = kNone; n = 1; break;
    default: break;
  }
  if (!list) return n;
  *list = nullptr;
  if (!src) return 0;
  *list = static_cast<int*>(xar_alloc(0, sizeof(int), 4));
  XAR_APPEND(list, n, src);
  return n;
}

// Both special answers are numbers that ugc_subtype_allowed accepts for the same type; 0 stands
// for no sub-type.
int ugc_default_subtype(int obj_type) {
  if (obj_type == 10030) return 18;
  if (obj_type == 10031) return 1;
  return 0;
}
