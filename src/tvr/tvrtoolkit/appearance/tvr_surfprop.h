// Surface properties: how one side of a segment's surfaces looks (type 107):
// an appearance and the texture placements that lay its textures onto the
// geometry.
//
// Ownership: the appearance is not owned (only itvrSurfpropPurge deletes
// it). The placement array is owned, and so are the placements when the
// record is freed; TvrSurfpropSetTexrefs releases only the old array (whoever
// set the placements keeps them), while TvrSurfpropCopy deletes the
// placements it replaces.
//
// The manager keeps every surface property made by TvrSurfpropCreate or read
// from a file (one use each) and two defaults outside the list. The list is
// locked: the background worker makes surface properties while loading.
#pragma once

#include <cstdint>
#include <mutex>

#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrSurfprop {
  TvrObjectHeader hdr;
  TvrAppearance* p_appearance;   // not owned
  int32_t num_texplaces;
  TvrTexplace** pp_texplaces;    // owned getmem array; null exactly when the count is 0
};

struct TvrSurfpropMgr {
  std::recursive_mutex lock;     // guards count and list
  int32_t count;
  TvrSurfprop** list;            // expandable array
  TvrSurfprop* standard;         // with "Default Appearance"
  TvrSurfprop* default_black;    // with "Default Black Appearance"
};
TvrSurfpropMgr* itvrSurfpropMgr();  // null before start-up

TvrStatus itvrSurfpropMgrInit(TvrLibraryContext* context);
TvrStatus itvrSurfpropMgrTerminate(TvrLibraryContext* context);

TvrStatus TvrSurfpropCreate(TvrSurfprop** out);   // out may be null
TvrStatus TvrSurfpropDelete(TvrSurfprop* record);
// 1001 for a null appearance (after counting a change), 1005 another type.
TvrStatus TvrSurfpropSetAppearance(TvrSurfprop* record, TvrAppearance* appearance);
TvrStatus TvrSurfpropGetAppearance(const TvrSurfprop* record, TvrAppearance** out);
TvrStatus TvrSurfpropSetTexrefs(TvrSurfprop* record, int32_t count, TvrTexplace* const* placements);
TvrStatus TvrSurfpropGetTexrefs(const TvrSurfprop* record, int32_t* count, TvrArray* holder);
TvrStatus TvrSurfpropCopy(const TvrSurfprop* source, TvrSurfprop* target);
TvrStatus TvrSurfpropMgrGetList(int32_t* count, TvrArray* holder);

// Deletes the record's appearance, the textures its references point to and
// the placements; for a caller about to delete the record.
TvrStatus itvrSurfpropPurge(TvrSurfprop* record);
TvrStatus itvrSurfpropUsesTexgen(const TvrSurfprop* record, int16_t* out);
typedef int (*TvrSurfpropFn)(TvrSurfprop* record, void* word1, void* word2);
TvrStatus itvrSurfpropMgrForEach(TvrSurfpropFn fn, void* word1, void* word2);
TvrStatus itvrGetStandardSurfprop(TvrSurfprop** out);
TvrStatus itvrGetDefaultSurfprop(TvrSurfprop** out);

// ---- Inner ----
TvrStatus itvrSurfpropAlloc(TvrSurfprop** out);
TvrStatus itvrSurfpropFree(TvrSurfprop* record);
TvrStatus itvrSurfpropMgrRemove(TvrSurfprop* record);
void itvrSurfpropRegisterType(TvrSession* session);
