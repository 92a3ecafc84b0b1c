// Documents, view references and the document manager.
#include "tvr/tvrtoolkit/scene/tvr_document.h"

#include <cstddef>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_view_int.h"

namespace {

// Keeps documents, the view references they own, and the manager that lists documents and windows.
// The manager sits in a slot of the library context, filled by itvrDocumentMgrInit and emptied by
// itvrDocumentMgrTerminate. A document deletes its viewrefs, while a viewref merely points at its
// view and loses that pointer through itvrDocumentMgrForgetView. Creating and listing are separate
// steps: itvrDocumentMgrAppend lists a document, and TvrDocumentAddView lists a viewref. Windows
// are held as plain pointers and deleted through the function stored here.
TvrWindowDeleteFn g_window_delete;

TvrDocumentMgr* doc_mgr() { return itvrDocumentMgrGet(itvrGetContext()); }

void lifecycle(const char* format, const wchar16* a, const wchar16* b = nullptr) {
  // Null names are logged as empty strings, so callers may pass the name of an object that has
  // none. Formats with one placeholder leave the second argument unused.
  if (tvrGetDebugOption(TVR_DBG_LIFECYCLE)) itvrLogf(format, a ? a : u"", b ? b : u"");
}

TvrStatus read(TvrDocument* d) { return itvrObjectCheckReadable(d, TVR_T_DOCUMENT); }
TvrStatus read(TvrViewref* r) { return itvrObjectCheckReadable(r, TVR_T_VIEW_REF); }

}  // namespace

// ---- The manager ----

TvrDocumentMgr* itvrDocumentMgrGet(TvrLibraryContext* context) {
  // Null without a context or before itvrDocumentMgrInit; callers have to handle both.
  return context ? static_cast<TvrDocumentMgr*>(context->managers[TVR_MGR_DOCUMENT]) : nullptr;
}

TvrStatus itvrDocumentMgrInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  auto* mgr = static_cast<TvrDocumentMgr*>(getmem_or_null(sizeof(TvrDocumentMgr)));
  if (!mgr) return TVR_FAILED;
  if (itvrObjectInitHeader(mgr, TVR_T_DOCUMENT_MGR) != TVR_OK) {
    // The header was not set up, so the block goes back as raw memory and not through
    // itvrObjectFree.
    rlsmem(mgr);
    return TVR_FAILED;
  }
  itvrChildListInit(&mgr->documents, mgr, TVR_T_DOCUMENT);
  itvrChildListInit(&mgr->windows, mgr, TVR_T_WINDOW);
  // Stored last, so that a failed start never leaves a half-built manager in the context.
  context->managers[TVR_MGR_DOCUMENT] = mgr;
  return TVR_OK;
}

// Returns TVR_OK when there is no manager, so a repeated call after success does no harm. The
// context must be the current one, because itvrDocumentDelete finds the list to leave through
// itvrGetContext.
TvrStatus itvrDocumentMgrTerminate(TvrLibraryContext* context) {
  TvrDocumentMgr* mgr = itvrDocumentMgrGet(context);
  if (!mgr) return TVR_OK;
  // Every window is deleted; a failing one still leaves the list (its
  // deletion runs every step), and one the list kept would loop for ever.
  TvrStatus windows_rc = TVR_OK;
  while (mgr->windows.count > 0) {
    // Without a delete function the windows cannot go, so the manager and its lists stay in place.
    if (!g_window_delete) return TVR_NOT_SUPPORTED;
    void* window = mgr->windows.array[0];
    if (g_window_delete(window) != TVR_OK) windows_rc = TVR_FAILED;
    if (mgr->windows.count > 0 && mgr->windows.array[0] == window) return TVR_FAILED;
  }
  itvrChildListFree(&mgr->windows);
  while (mgr->documents.count > 0)
    if (itvrDocumentDelete(static_cast<TvrDocument*>(mgr->documents.array[0])) != TVR_OK)
      return TVR_FAILED;
  itvrChildListFree(&mgr->documents);
  // Cleared only after the documents are gone: each one looks up the manager through this slot to
  // take itself off the list, and the loop above relies on that.
  context->managers[TVR_MGR_DOCUMENT] = nullptr;
  void* h = mgr;
  if (itvrObjectFree(&h) != TVR_OK) return TVR_FAILED;
  // A window that failed to delete is reported only now, so it does not stop the rest of the
  // teardown.
  return windows_rc;
}

void itvrDocumentMgrSetWindowDelete(TvrWindowDeleteFn fn) { g_window_delete = fn; }

// The object's type picks the list; anything but a document or a window is refused.
// itvrDocumentCreate does not call this, so its caller has to.
TvrStatus itvrDocumentMgrAppend(void* object) {
  TvrDocumentMgr* mgr = doc_mgr();
  if (!mgr || !object) return TVR_FAILED;
  if (itvrObjectIsA(object, TVR_T_DOCUMENT))
    return itvrRefarrayAdd(&mgr->documents.array, &mgr->documents.count, object);
  if (itvrObjectIsA(object, TVR_T_WINDOW))
    return itvrRefarrayAdd(&mgr->windows.array, &mgr->windows.count, object);
  return TVR_FAILED;
}

// The comparison is exact and neither side is converted, so a document is found only if its name
// was stored in lower case. The first match in list order wins, and out may be null to test for
// existence.
TvrStatus itvrDocumentFindByName(const wchar16* lower_name, TvrDocument** out) {
  if (out) *out = nullptr;
  TvrDocumentMgr* mgr = doc_mgr();
  if (!mgr || !lower_name) return TVR_NOT_FOUND;
  for (int32_t i = 0; i < mgr->documents.count; ++i) {
    auto* d = static_cast<TvrDocument*>(mgr->documents.array[i]);
    if (d->name && wstr_cmp(d->name, lower_name) == 0) {
      if (out) *out = d;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

// Clears the pointers to a view that is going away. The viewrefs themselves stay in their
// documents, and TvrViewrefGetView then answers TVR_NOT_FOUND for them.
void itvrDocumentMgrForgetView(TvrView* view) {
  TvrDocumentMgr* mgr = doc_mgr();
  if (!mgr || !view) return;
  for (int32_t i = 0; i < mgr->documents.count; ++i) {
    auto* d = static_cast<TvrDocument*>(mgr->documents.array[i]);
    for (int32_t j = 0; j < d->viewrefs.count; ++j) {
      auto* r = static_cast<TvrViewref*>(d->viewrefs.array[j]);
      if (r->view == view) r->view = nullptr;
    }
  }
}

// ---- Documents ----

TvrStatus itvrDocumentCreate(TvrLibraryContext* context, const wchar16* name, TvrDocument** out) {
  (void)context;
  // At most 79 characters, so a name with its terminator fits in 80. TvrDocumentGetName relies on
  // such a bound.
  if (!name || wstr_len(name) >= 80 || !out) return TVR_INVALID;
  *out = nullptr;
  lifecycle("TVR: creating document %ws\n", name);
  void* made = nullptr;
  if (itvrViewObjectAlloc(sizeof(TvrDocument), TVR_T_DOCUMENT, &made) != TVR_OK) return TVR_FAILED;
  auto* d = static_cast<TvrDocument*>(made);
  // The document owns this copy, so the caller's string may go away; itvrDocumentDelete releases
  // it.
  d->name = static_cast<wchar16*>(getmem(static_cast<int>(sizeof(wchar16)) * (wstr_len(name) + 1)));
  wstr_copy(d->name, name);
  d->width = d->height = 100.0;
  d->lower = -1000000.0;
  d->upper = 1000000.0;
  itvrContainerPartsInit(d, &d->pc, &d->gpus, &d->hilites);
  itvrChildListInit(&d->viewrefs, d, TVR_T_VIEW_REF);
  *out = d;
  return TVR_OK;
}

// The name is logged before it is released, and the parts that can fail go first. On a failure
// there the document stays allocated and listed, though some of its children may already be gone.
TvrStatus itvrDocumentDelete(TvrDocument* d) {
  if (!d) return TVR_FAILED;
  lifecycle("TVR: deleting document %ws\n", d->name);
  if (itvrContainerPartsRelease(&d->pc, &d->gpus, &d->hilites) != TVR_OK) return TVR_FAILED;
  // Each itvrViewrefDelete takes its viewref off this list, so index 0 is a new one every time and
  // the loop ends.
  while (d->viewrefs.count > 0)
    if (itvrViewrefDelete(static_cast<TvrViewref*>(d->viewrefs.array[0])) != TVR_OK)
      return TVR_FAILED;
  rlsmem_and_null(&d->name);
  itvrChildListFree(&d->viewrefs);
  TvrDocumentMgr* mgr = doc_mgr();
  // A document that was never listed (its creator failed to append it) is
  // freed all the same.
  if (mgr) itvrRefarrayRemove(&mgr->documents.array, &mgr->documents.count, d);
  void* h = d;
  return itvrObjectFree(&h) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus TvrDocumentDelete(TvrDocument* document) {
  TvrStatus rc = itvrObjectBeginChange(document, TVR_T_DOCUMENT);
  if (rc != TVR_OK) return rc;
  return itvrDocumentDelete(document);
}

TvrStatus TvrDocumentGetName(TvrDocument* document, wchar16* buffer) {
  TvrStatus rc = read(document);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  // No size is passed: the buffer must have room for the whole name and its terminator, 80
  // characters for names from itvrDocumentCreate.
  wstr_copy(buffer, document->name ? document->name : u"");
  return TVR_OK;
}

TvrStatus TvrDocumentGetExtents(TvrDocument* document, double* width, double* height) {
  TvrStatus rc = read(document);
  if (rc != TVR_OK) return rc;
  // Either output may be null, but not both.
  if (!width && !height) return TVR_NULL_OUTPUT;
  if (width) *width = document->width;
  if (height) *height = document->height;
  return TVR_OK;
}

TvrStatus TvrDocumentSetExtents(TvrDocument* document, double width, double height) {
  TvrStatus rc = itvrObjectBeginChange(document, TVR_T_DOCUMENT);
  if (rc != TVR_OK) return rc;
  document->width = width;
  document->height = height;
  return TVR_OK;
}

// Duplicates are not looked for: adding the same view twice gives two viewrefs, each with its own
// viewport.
TvrStatus TvrDocumentAddView(TvrDocument* document, TvrView* view, TvrViewref** out) {
  TvrStatus rc = itvrObjectBeginChange(document, TVR_T_DOCUMENT);
  if (rc != TVR_OK) return rc;
  if (!view) return TVR_NULL_OUTPUT;
  if (!itvrObjectIsA(view, TVR_T_VIEW)) return TVR_WRONG_TYPE;
  TvrViewref* r = nullptr;
  if (itvrViewrefCreate(document, view, &r) != TVR_OK) return TVR_FAILED;
  // Listing happens here and not in itvrViewrefCreate. It matters for deletion, since
  // itvrViewrefDelete fails if it cannot remove the viewref from this list.
  itvrRefarrayAdd(&document->viewrefs.array, &document->viewrefs.count, r);
  if (out) *out = r;
  return TVR_OK;
}

TvrStatus TvrDocumentGetViewrefs(TvrDocument* document, int32_t* count, TvrArray* array) {
  TvrStatus rc = read(document);
  if (rc != TVR_OK) return rc;
  if (!count || !array) return TVR_NULL_OUTPUT;
  return tvri_ptr_array_set(array, count, document->viewrefs.array, document->viewrefs.count);
}

TvrStatus TvrDocumentFindViewref(TvrDocument* document, int32_t id, TvrViewref** out) {
  TvrStatus rc = read(document);
  if (rc != TVR_OK) return rc;
  // Cleared before the search, so a caller sees null after TVR_NOT_FOUND.
  if (out) *out = nullptr;
  for (int32_t i = 0; i < document->viewrefs.count; ++i) {
    auto* r = static_cast<TvrViewref*>(document->viewrefs.array[i]);
    if (r->hh.hdr.id == id) {
      if (out) *out = r;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

// ---- View references ----

TvrStatus itvrViewrefCreate(TvrDocument* document, TvrView* view, TvrViewref** out) {
  // The view may be null here; the viewref then starts without one.
  if (!document || !out) return TVR_INVALID;
  *out = nullptr;
  void* made = nullptr;
  if (itvrViewObjectAlloc(sizeof(TvrViewref), TVR_T_VIEW_REF, &made) != TVR_OK) return TVR_FAILED;
  auto* r = static_cast<TvrViewref*>(made);
  lifecycle("TVR: document %ws creating viewref %ws\n", document->name, view ? view->name : nullptr);
  tvrViewMapInit(&r->viewport);
  // itvrViewrefDelete uses this link to find the list it must leave.
  r->hh.p_host_object = document;
  r->view = view;
  *out = r;
  return TVR_OK;
}

// Removal from the document comes before the free, so the list never keeps a pointer to released
// memory. If the host is not a document or the removal fails, the viewref is not freed.
TvrStatus itvrViewrefDelete(TvrViewref* r) {
  if (!r) return TVR_FAILED;
  lifecycle("TVR: deleting viewref %ws\n", r->view ? r->view->name : nullptr);
  auto* d = static_cast<TvrDocument*>(r->hh.p_host_object);
  if (!itvrObjectIsA(d, TVR_T_DOCUMENT) ||
      itvrRefarrayRemove(&d->viewrefs.array, &d->viewrefs.count, r) != TVR_OK)
    return TVR_FAILED;
  void* h = r;
  return itvrObjectFree(&h) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus TvrViewrefDelete(TvrViewref* viewref) {
  TvrStatus rc = itvrObjectBeginChange(viewref, TVR_T_VIEW_REF);
  if (rc != TVR_OK) return rc;
  return itvrViewrefDelete(viewref);
}

TvrStatus TvrViewrefGetView(TvrViewref* viewref, TvrView** out) {
  TvrStatus rc = read(viewref);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = viewref->view;
  // The output is written in both cases: a viewref whose view is gone gives null together with
  // TVR_NOT_FOUND.
  return viewref->view ? TVR_OK : TVR_NOT_FOUND;
}

TvrStatus TvrViewrefGetViewport(TvrViewref* viewref, TvrViewMap* out) {
  TvrStatus rc = read(viewref);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = viewref->viewport;
  return TVR_OK;
}

TvrStatus TvrViewrefSetViewport(TvrViewref* viewref, const TvrViewMap* viewport) {
  TvrStatus rc = itvrObjectBeginChange(viewref, TVR_T_VIEW_REF);
  if (rc != TVR_OK) return rc;
  if (!viewport) return TVR_NULL_OUTPUT;
  // Tested before the copy, so an invalid viewport leaves the old one in force.
  if (!itvrViewMapIsValid(viewport)) return TVR_FAILED;
  viewref->viewport = *viewport;
  return TVR_OK;
}

// ---- Type rows ----

void itvrDocumentRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_DOCUMENT, "TVR_T_DOCUMENT", sizeof(TvrDocument), 1);
  // Offsets and sizes are taken from the structs, so reordering members needs no change here, but
  // a new child list needs a row of its own.
  itvrChildListRegister(TVR_T_DOCUMENT, TVR_T_GPU, offsetof(TvrDocument, gpus));
  itvrChildListRegister(TVR_T_DOCUMENT, TVR_T_VIEW_REF, offsetof(TvrDocument, viewrefs));
  itvrChildListRegister(TVR_T_DOCUMENT_MGR, TVR_T_DOCUMENT, offsetof(TvrDocumentMgr, documents));
  itvrChildListRegister(TVR_T_DOCUMENT_MGR, TVR_T_WINDOW, offsetof(TvrDocumentMgr, windows));
  itvrPCRegisterType(TVR_T_DOCUMENT, offsetof(TvrDocument, pc));
  itvrHiliteRegisterList(TVR_T_DOCUMENT, offsetof(TvrDocument, hilites));
}

void itvrViewrefRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_VIEW_REF, "TVR_T_VIEW_REF", sizeof(TvrViewref), 1);
}
