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
// Texts: none to start, copied by duplication, compared as texts.
char* dup(const char* s) { return str_dup(s); }
wchar16* dup(const wchar16* s) { return wstr_dup(s); }
int cmp(const char* a, const char* b) { return strcmp(a, b); }
int cmp(const wchar16* a, const wchar16* b) { return wstr_cmp(a, b); }

template <class C>
int text_copy(WdbObject*, void* destination, const void* source) {
  *static_cast<C**>(destination) = dup(*static_cast<C* const*>(source));
  return 0;
}
template <class C>
int text_compare(WdbObject*, const void* place, const void* other) {
  const C* a = *static_cast<C* const*>(place);
  const C* b = *static_cast<C* const*>(other);
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  const int rc = cmp(a, b);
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
      elements[i] = texts == 1 ? static_cast<void*>(dup(static_cast<char*>(elements[i])))
                               : static_cast<void*>(dup(static_cast<wchar16*>(elements[i])));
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
  const WdbCallbacks narrow{WDB_CALLBACKS_FIRST, nullptr, text_free, text_compare<char>,
                            text_copy<char>, nullptr};
  const WdbCallbacks wide{WDB_CALLBACKS_FIRST, nullptr, text_free, text_compare<wchar16>,
                          text_copy<wchar16>, nullptr};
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
