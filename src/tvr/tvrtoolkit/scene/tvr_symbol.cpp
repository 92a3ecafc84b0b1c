// The symbol library.
#include "tvr/tvrtoolkit/scene/tvr_symbol.h"

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {
// A null context and a slot cleared by itvrSymbolLibTerminate both give null, so callers need to
// test only the result.
TvrSymbolLib* lib_of(TvrLibraryContext* c) {
  return c ? static_cast<TvrSymbolLib*>(c->managers[TVR_MGR_SYMBOL]) : nullptr;
}
}  // namespace

TvrSymbolLib* itvrSymbolLib() { return lib_of(itvrGetContext()); }

TvrStatus itvrSymbolLibInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  auto* lib = static_cast<TvrSymbolLib*>(getmem(sizeof(TvrSymbolLib)));
  if (itvrObjectInitHeader(lib, TVR_T_SYMBOL_LIB) != TVR_OK) {
    rlsmem(lib);
    return TVR_FAILED;
  }
  TvrStatus rc = itvrMemMgrCreate(&lib->mem, itvrPrimdataRelocate);
  if (rc != TVR_OK) {
    // The block is released directly rather than through itvrObjectFree, so the instance count has
    // to be taken back by hand.
    itvrObjectUncountInstance(lib);
    rlsmem(lib);
    return rc;
  }
  lib->symbols = static_cast<TvrSegment**>(xar_alloc(0, sizeof(void*), 1));
  // The library is published last, so a failed start-up leaves the context's slot as it was.
  context->managers[TVR_MGR_SYMBOL] = lib;
  return TVR_OK;
}

TvrStatus itvrSymbolLibTerminate(TvrLibraryContext* context) {
  TvrSymbolLib* lib = lib_of(context);
  if (!lib) return TVR_OK;
  // The loop depends on itvrSegmentDelete taking the segment off this array and lowering
  // num_symbols; element 0 is then the next one. A refusal ends the shutdown with the library
  // still in its slot.
  while (lib->num_symbols > 0)
    if (itvrSegmentDelete(lib->symbols[0], 0, 1) != TVR_OK) return TVR_FAILED;
  if (lib->symbols) XAR_FREE(&lib->symbols);
  // The handle memory holds the segments' primitive data, so it can go only after the last
  // segment.
  if (itvrMemMgrDestroy(&lib->mem) != TVR_OK) return TVR_FAILED;
  context->managers[TVR_MGR_SYMBOL] = nullptr;
  itvrObjectUncountInstance(lib);
  rlsmem(lib);
  return TVR_OK;
}

// Linear search in creation order, so the oldest of several equal ids wins. A missing library
// counts as not found, and a miss leaves *out untouched. A null out turns the call into a plain
// existence test.
TvrStatus itvrSymbolLookup(TvrLibraryContext* context, int32_t id, TvrSegment** out) {
  TvrSymbolLib* lib = lib_of(context);
  for (int i = 0; lib && i < lib->num_symbols; ++i)
    if (lib->symbols[i]->hh.hdr.id == id) {
      if (out) *out = lib->symbols[i];
      return TVR_OK;
    }
  return TVR_NOT_FOUND;
}

TvrStatus itvrSymbolCreate(TvrLibraryContext* context, int32_t id, TvrSegment** out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  TvrSymbolLib* lib = lib_of(context);
  if (!lib) return TVR_FAILED;
  // Without the debug option a duplicate id is accepted, and lookups go on finding the older
  // symbol.
  if (tvrGetDebugOption(TVR_DBG_VERIFY_ALL) && itvrSymbolLookup(context, id, nullptr) == TVR_OK)
    return TVR_DUPLICATE_ID;
  TvrSegment* s = nullptr;
  if (itvrSegmentCreate(id, lib, &s) != TVR_OK) return TVR_FAILED;
  XAR_APPEND(&lib->symbols, 1, &s);
  // The count must rise with each append, because lookup, listing and shutdown all go by it.
  lib->num_symbols++;
  itvrObjectAddUse(s);
  *out = s;
  return TVR_OK;
}

TvrStatus TvrSymbolCreate(int32_t id, TvrSymbolRecordFn fn, void* user, TvrSegment** out) {
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  if (id == -1 || !fn) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  TvrSegment* s = nullptr;
  TvrStatus rc = itvrSymbolCreate(itvrGetContext(), id, &s);
  if (rc != TVR_OK) return rc;
  // The new segment stays in a local until recording succeeds, so a caller never receives a symbol
  // that is deleted again on failure.
  rc = itvrSegmentRecordPrimdata(s, 16.0, nullptr, fn, user, 0);
  if (rc != TVR_OK) {
    itvrSegmentDelete(s, 0, 1);
    return rc;
  }
  *out = s;
  return TVR_OK;
}

TvrStatus TvrSymbolFind(int32_t id, TvrSegment** out) {
  if (tvrGateRead() != TVR_OK) return TVR_FAILED;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  return itvrSymbolLookup(itvrGetContext(), id, out);
}

TvrStatus TvrSymbolDelete(TvrSegment* symbol) {
  TvrStatus rc = itvrObjectBeginChange(symbol, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  return itvrSegmentDelete(symbol, 1, 1);
}

TvrStatus TvrSymbolLibGetList(int32_t* count, TvrArray* array) {
  if (tvrGateRead() != TVR_OK) return TVR_FAILED;
  if (!count) return TVR_NULL_OUTPUT;
  TvrSymbolLib* lib = itvrSymbolLib();
  if (!lib) return TVR_FAILED;
  // A null array asks for the count alone.
  if (array)
    return tvri_ptr_array_set(array, count, reinterpret_cast<void* const*>(lib->symbols),
                              lib->num_symbols);
  *count = lib->num_symbols;
  return TVR_OK;
}
