// Highlight items: what the window draws highlighted.
//
// A highlight item (type 51) holds one selection path (tvr_select.h; the
// item is the path's holder and counts one use of it) and an optional extra
// placement. It lives in the item list of its owner: a window (base 9),
// document (10), view (11), picture (19), camera (21) or studio (22). Each
// owner type registers where its list lives (itvrHiliteRegisterList). A
// view's items name a path node; every other list's items have none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrGS;  // tvr_select.h

struct TvrHiliteItem {
  TvrHostedHeader hh;      // host: the owner of the list, null while being removed
  TvrGS* gs;               // one use; its holder is the item
  int16_t placement_flag;  // 1 when a placement was set
  TvrM4x3* placement;      // owned; identity by default
  TvrPropContainer pc;
  int16_t word;
};

// Writing check on the path; 1005 when owner has no list or the path's node
// does not fit it; 1006 without output; 1001 when the path is held.
TvrStatus TvrHiliteItemCreate(void* owner, TvrGS* gs, TvrHiliteItem** out);
// 1005 when owner has no list; 1011 when the item is not in it.
TvrStatus TvrHiliteItemDelete(void* owner, TvrHiliteItem* item);
TvrStatus TvrHiliteClear(void* owner);
// count and array optional; the array is a copy.
TvrStatus TvrHiliteGetItems(void* owner, int32_t* count, TvrArray* array);
TvrStatus TvrHiliteItemGetGS(TvrHiliteItem* item, TvrGS** out);
// null: identity and flag 0; else the conversion's code (flag set on 0).
TvrStatus TvrHiliteItemSetPlacement(TvrHiliteItem* item, const double* placement);
TvrStatus TvrHiliteItemGetPlacement(TvrHiliteItem* item, double* out);  // 1011 unset
TvrStatus TvrHiliteItemSetWord(TvrHiliteItem* item, int16_t word);
TvrStatus TvrHiliteItemGetWord(TvrHiliteItem* item, int16_t* out);

// ---- Lists ----
// 1009 for a base type outside the owner types.
TvrStatus itvrHiliteRegisterList(int32_t base_type, size_t offset);
TvrChildList* itvrHiliteListOf(void* owner);  // null when it has none
TvrStatus itvrHiliteListInit(TvrChildList* list, void* owner);
// Removes and frees every item, first to last (1001 at the first that
// fails); frees the array when free_array is set.
TvrStatus itvrHiliteListClear(TvrChildList* list, int16_t free_array);
