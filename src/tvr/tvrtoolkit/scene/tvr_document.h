// Documents, view references and the document manager.
//
// A document (type 10) is the page a window shows (its extents are the page
// size); it lays out views through view references (type 97), each placing
// one view on the page with a 2-D view mapping. The document owns its view
// references (one use each, creation order), not their views. A document is
// a graphics container (GPUs, property container, highlight items).
//
// The document manager (type 14, the library context's TVR_MGR_DOCUMENT
// slot) lists every document and every window (one use each). Public
// creation of documents, windows and their lookups belong to the window
// layer, which fills the lists through itvrDocumentMgrAppend.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "numerics/tvrdmat.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"

struct TvrDocument {
  TvrObjectHeader hdr;
  uintptr_t host_word;    // 0
  wchar16* name;          // lower case, under 80 characters
  double width, height;   // page extents; 100.0 and 100.0 at creation
  double lower, upper;    // -1e6 and 1e6; nothing here reads them
  TvrPropContainer pc;
  TvrChildList gpus;
  TvrChildList hilites;
  TvrChildList viewrefs;  // creation order, one use each
};

struct TvrViewref {
  TvrHostedHeader hh;     // host: the document
  TvrViewMap viewport;    // scale 1, orientation 0, offsets 0 at creation
  TvrView* view;          // no use counted; null once the view is deleted
};

struct TvrDocumentMgr {
  TvrObjectHeader hdr;
  TvrChildList documents;
  TvrChildList windows;
};

// ---- Documents ----
TvrStatus TvrDocumentDelete(TvrDocument* document);
TvrStatus TvrDocumentGetName(TvrDocument* document, wchar16* buffer);  // 80 units
// Each given output receives its double; 1006 when both are null.
TvrStatus TvrDocumentGetExtents(TvrDocument* document, double* width, double* height);
TvrStatus TvrDocumentSetExtents(TvrDocument* document, double width, double height);
// 1006 without a view; out (may be null): the new reference.
TvrStatus TvrDocumentAddView(TvrDocument* document, TvrView* view, TvrViewref** out);
// Fills the caller's dynamic array (created when it holds none) with the
// references in creation order; 1006 unless both outputs are given.
TvrStatus TvrDocumentGetViewrefs(TvrDocument* document, int32_t* count, TvrArray* array);
// The first reference whose object id is id (out cleared first; may be
// null); 1011 when none.
TvrStatus TvrDocumentFindViewref(TvrDocument* document, int32_t id, TvrViewref** out);

// ---- View references ----
TvrStatus TvrViewrefDelete(TvrViewref* viewref);
// 1006 without an output; 1011 (out null) when the view was deleted.
TvrStatus TvrViewrefGetView(TvrViewref* viewref, TvrView** out);
TvrStatus TvrViewrefGetViewport(TvrViewref* viewref, TvrViewMap* out);
// 1006 for a null record; 1001 unless scale > 0 and orientation 0-3.
TvrStatus TvrViewrefSetViewport(TvrViewref* viewref, const TvrViewMap* viewport);

// ---- Inner ----
// name: lower case. 1009 for a null name, one of 80+ characters or no
// output; 1001 when the record cannot be made. Not yet listed.
TvrStatus itvrDocumentCreate(TvrLibraryContext* context, const wchar16* name, TvrDocument** out);
TvrStatus itvrDocumentDelete(TvrDocument* document);
TvrStatus itvrViewrefCreate(TvrDocument* document, TvrView* view, TvrViewref** out);
TvrStatus itvrViewrefDelete(TvrViewref* viewref);

TvrDocumentMgr* itvrDocumentMgrGet(TvrLibraryContext* context);  // null before start-up
// Appends a document or a window to its list (one use); 1001 without one.
TvrStatus itvrDocumentMgrAppend(void* object);
// The listed document of that lower-case name; 1011 when none.
TvrStatus itvrDocumentFindByName(const wchar16* lower_name, TvrDocument** out);
// Clears the view of every reference to view (a view is being deleted).
void itvrDocumentMgrForgetView(TvrView* view);
// The window layer's deletion of a window (it takes the window off the
// list), used by the manager's shutdown; while none is installed a listed
// window stops the shutdown with 1024.
typedef TvrStatus (*TvrWindowDeleteFn)(void* window);
void itvrDocumentMgrSetWindowDelete(TvrWindowDeleteFn fn);

TvrStatus itvrDocumentMgrInit(TvrLibraryContext* context);
TvrStatus itvrDocumentMgrTerminate(TvrLibraryContext* context);
void itvrDocumentRegisterType(TvrSession* session);
void itvrViewrefRegisterType(TvrSession* session);
