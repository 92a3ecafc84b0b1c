// The built-in value types of the object database.
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "session/ole/wdb.h"
#include "session/ole/wdb_int.h"

namespace {

// Scalars copy by value and compare by the sign of their difference (a
// difference itself would overflow or, for reals, truncate to 0).
template <class T>
int scalar_copy(WdbObject*, void* destination, const void* source) {
  memcpy(destination, source, sizeof(T));
  return 0;
}
template <class T>
int scalar_compare(WdbObject*, const void* place, const void* other) {
  T a, b;
  memcpy(&a, place, sizeof a);
  memcpy(&b, other, sizeof b);
  return (a > b) - (a < b);
}

int text_free(WdbObject*, void* place) {
  rlsmem_and_null(place);
  return 0;
}
int narrow_copy(WdbObject*, void* destination, const void* source) {
  *static_cast<char**>(destination) = str_dup(*static_cast<char* const*>(source));
  return 0;
}
int narrow_compare(WdbObject*, const void* place, const void* other) {
  const char* a = *static_cast<char* const*>(place);
  const char* b = *static_cast<char* const*>(other);
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  const int rc = strcmp(a, b);
  return (rc > 0) - (rc < 0);
}
int wide_copy(WdbObject*, void* destination, const void* source) {
  *static_cast<wchar16**>(destination) = wstr_dup(*static_cast<wchar16* const*>(source));
  return 0;
}
int wide_compare(WdbObject*, const void* place, const void* other) {
  const wchar16* a = *static_cast<wchar16* const*>(place);
  const wchar16* b = *static_cast<wchar16* const*>(other);
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  const int rc = wstr_cmp(a, b);
  return (rc > 0) - (rc < 0);
}

// Arrays: an empty expandable array to start, duplicated on copy. Texts of
// the text arrays belong to the array.
template <int elsize>
int array_init(WdbObject*, void* place) {
  *static_cast<void**>(place) = xar_alloc(0, elsize, 8);
  return 0;
}
template <int texts>
int array_free(WdbObject*, void* place) {
  if (texts && *static_cast<void**>(place)) {
    auto* elements = *static_cast<void***>(place);
    const int n = XAR_COUNT(place);
    for (int i = 0; i < n; ++i) rlsmem(elements[i]);
  }
  XAR_FREE(place);
  return 0;
}
template <int texts>
int array_copy(WdbObject*, void* destination, const void* source) {
  xar_copy(source, destination);
  if (texts && *static_cast<void**>(destination)) {
    auto* elements = *static_cast<void***>(destination);
    const int n = XAR_COUNT(destination);
    for (int i = 0; i < n; ++i)
      elements[i] = texts == 1 ? static_cast<void*>(str_dup(static_cast<char*>(elements[i])))
                               : static_cast<void*>(wstr_dup(static_cast<wchar16*>(elements[i])));
  }
  return 0;
}

template <class T>
void scalar(const char* name, WdbAtom base = 0) {
  const WdbCallbacks cb{WDB_CALLBACKS_FIRST, nullptr, nullptr, scalar_compare<T>, scalar_copy<T>,
                        nullptr};
  wdb_type_register(wdb_atom_intern(name), base, &cb);
}

template <int elsize, int texts = 0>
void array(const char* name) {
  const WdbCallbacks cb{WDB_CALLBACKS_FIRST, array_init<elsize>, array_free<texts>, nullptr,
                        array_copy<texts>, nullptr};
  wdb_array_type_register(wdb_atom_intern(name), elsize, texts, &cb);
}

}  // namespace

void wdb_register_builtin_types() {
  const WdbCallbacks narrow{WDB_CALLBACKS_FIRST, nullptr, text_free, narrow_compare, narrow_copy,
                            nullptr};
  const WdbCallbacks wide{WDB_CALLBACKS_FIRST, nullptr, text_free, wide_compare, wide_copy, nullptr};
  scalar<int32_t>("Int");
  scalar<int32_t>("Atom", wdb_atom_find("Int"));
  scalar<int16_t>("Short");
  scalar<int32_t>("Long");
  scalar<float>("Float");
  scalar<double>("Double");
  scalar<unsigned char>("Boolean");
  scalar<unsigned char>("Char");
  wdb_type_register(wdb_atom_intern("String"), 0, &narrow);
  scalar<wchar16>("WChar");
  wdb_type_register(wdb_atom_intern("WString"), 0, &wide);
  wdb_class_register(wdb_atom_intern("Object"));
  // A machine word: it carries pointers, compared unsigned.
  scalar<uintptr_t>("Unknown");
  array<4>("XInt");
  array<2>("XShort");
  array<4>("XLong");
  array<4>("XFloat");
  array<8>("XDouble");
  array<1>("XBoolean");
  array<1>("XChar");
  array<sizeof(char*), 1>("XString");
  array<2>("XWChar");
  array<sizeof(wchar16*), 2>("XWString");
  array<sizeof(WdbSelect3d)>("XSelect3d");
  array<sizeof(WdbObject*)>("XObject");
  array<sizeof(uintptr_t)>("XUnknown");
}
