// The public view calls and the documents of the library context.
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"

#include "coretools/wstr.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {
// Checks the arguments of the public calls, then hands the work to the itvr functions. The view
// calls rest on itvrObjectBeginChange or itvrObjectCheckReadable; the public document calls take
// no object, so they pass through not_ready, which refuses when the status is above TVR_GATE_READ
// or there is no context. Names go through itvrNameCopy first, so lookups compare them in their
// stored form. Documents are kept in the document manager's array, which creation appends to,
// lookup scans in order and itvrContextRemoveObject shortens.
bool not_ready() { return tvrGetStatus() > TVR_GATE_READ || !itvrGetContext(); }
}  // namespace

// ---- Views ----

TvrStatus TvrViewCreate(const wchar16* name, TvrView** out) {
  // The output is tested before the name, so a null output with a bad name gives 1006 here;
  // TvrDocumentCreate tests the name first and gives 1009.
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  return itvrViewCreate(lower, out);
}

TvrStatus TvrViewDelete(TvrView* view) {
  TvrStatus rc = itvrObjectBeginChange(view, TVR_T_VIEW);
  if (rc != TVR_OK) return rc;
  return itvrViewDelete(view);
}

TvrStatus TvrViewGetName(TvrView* view, wchar16* buffer) {
  TvrStatus rc = itvrObjectCheckReadable(view, TVR_T_VIEW);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  // A view without a name gives an empty string, not an error.
  if (view->name)
    wstr_copy(buffer, view->name);
  else
    buffer[0] = 0;
  return TVR_OK;
}

TvrStatus TvrViewGetScene(TvrView* view, TvrScene** out) {
  TvrStatus rc = itvrObjectCheckReadable(view, TVR_T_VIEW);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = view->scene;
  // After a failed object check the output is left as the caller had it.
  return view->scene ? TVR_OK : TVR_NOT_FOUND;
}

TvrStatus TvrViewSetScene(TvrView* view, TvrScene* scene) {
  TvrStatus rc = itvrObjectBeginChange(view, TVR_T_VIEW);
  if (rc != TVR_OK) return rc;
  // A null scene skips the type test and detaches the view from the scene it shows.
  if (scene && !itvrObjectIsA(scene, TVR_T_SCENE)) return TVR_WRONG_TYPE;
  // Setting the same scene again returns before any use count is touched.
  if (scene == view->scene) return TVR_OK;
  itvrViewAttachScene(view, scene);
  return TVR_OK;
}

// ---- Documents of the context ----

TvrStatus itvrContextFindDocument(TvrLibraryContext* context, const wchar16* name,
                                  TvrDocument** out) {
  // A null out is allowed: TvrDocumentCreate passes one to ask only whether the name is taken.
  if (out) *out = nullptr;
  TvrDocumentMgr* mgr = itvrDocumentMgrGet(context);
  if (!mgr || !name) return TVR_NOT_FOUND;
  for (int32_t i = 0; i < mgr->documents.count; ++i) {
    auto* d = static_cast<TvrDocument*>(mgr->documents.array[i]);
    if (d->name && wstr_cmp(d->name, name) == 0) {
      if (out) *out = d;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

TvrStatus TvrDocumentCreate(const wchar16* name, TvrDocument** out) {
  if (not_ready()) return TVR_NOT_STARTED;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  TvrLibraryContext* context = itvrGetContext();
  if (itvrContextFindDocument(context, lower, nullptr) == TVR_OK) return TVR_EXISTS;
  TvrDocument* d = nullptr;
  if (itvrDocumentCreate(context, lower, &d) != TVR_OK || !d) return TVR_FAILED;
  if (itvrDocumentMgrAppend(d) != TVR_OK) {
    // The unregistered document could not be found by name again, so it is deleted here and the
    // output stays null.
    itvrDocumentDelete(d);
    return TVR_FAILED;
  }
  *out = d;
  return TVR_OK;
}

TvrStatus TvrDocumentFind(const wchar16* name, TvrDocument** out) {
  if (not_ready()) return TVR_NOT_STARTED;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  return itvrContextFindDocument(itvrGetContext(), lower, out);
}

TvrStatus TvrGetDocuments(int32_t* count, TvrArray* array) {
  if (not_ready()) return TVR_NOT_STARTED;
  if (!count || !array) return TVR_NULL_OUTPUT;
  TvrDocumentMgr* mgr = itvrDocumentMgrGet(itvrGetContext());
  // Without a document manager the caller gets an empty list, not an error.
  if (!mgr) return tvri_ptr_array_set(array, count, nullptr, 0);
  return tvri_ptr_array_set(array, count, mgr->documents.array, mgr->documents.count);
}

TvrStatus itvrContextRemoveObject(void* object) {
  TvrDocumentMgr* mgr = itvrDocumentMgrGet(itvrGetContext());
  if (!mgr || !object) return TVR_FAILED;
  // The type picks the list, since documents and windows are separate arrays of one manager; other
  // types are refused.
  if (itvrObjectIsA(object, TVR_T_DOCUMENT))
    return itvrRefarrayRemove(&mgr->documents.array, &mgr->documents.count, object);
  if (itvrObjectIsA(object, TVR_T_WINDOW))
    return itvrRefarrayRemove(&mgr->windows.array, &mgr->windows.count, object);
  return TVR_FAILED;
}
