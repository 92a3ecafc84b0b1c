// Graphic selection paths and selected items.
//
// A selection path (type 16) names what a pick hit or a highlight shows: a
// node subtree (gstype 0), a node's GPUs (1), a graphics container (2), a
// GPU (3), a segment (4) or one primitive of a segment (5). The path node is
// given when the target lives below a node or model scheme. A path is free
// after creation and held once a selected item (type 17) or a highlight
// item takes it; its holder frees it.
//
// A selected item holds its path (header host) and the path holds the item
// (its holder); each counts one use of the other. Hit arrays of a pick are
// kept in itvrSelectedItemCompare order: higher criterion first, then
// nearer depth key, then address.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrNode;  // tvr_node.h

struct TvrGS {
  TvrHostedHeader hh;   // host: the holder (selected or highlight item), or null
  int32_t gstype;       // 0-5
  TvrNode* path;        // node through which the target is reached, or null
  void* viewref;        // view reference (97) the path was taken in, or null
  void* window;         // window (9) the path was taken in, or null
  void* object;         // the target, or null for gstype 0 and 1
  int32_t prim_id;      // primitive id for gstype 5, else -1
  int32_t level;        // 0-gstype; how much of the path a highlight covers
};

// Kinds of primitive hit; the "with an id" kinds are 10 more.
enum TvrSelCriterion : int32_t {
  TVR_SEL_LINE = 10,
  TVR_SEL_ARC = 12,
  TVR_SEL_TRISTRIP = 13,
  TVR_SEL_TEXT = 14,
  TVR_SEL_POINT = 15,
  TVR_SEL_WITH_ID = 10,
};

struct TvrSelectedItem {
  TvrHostedHeader hh;   // host: its selection path
  int32_t criterion;
  double point[3];      // hit point in the picked primitive's model coordinates
  double wpoint[3];     // the same point in window device coordinates
  double wvector[3];    // unit direction in device coordinates, or zero
  double depth_key;     // minus the device z; smaller is nearer the front
};

// ---- Selection paths ----
// 1001 above status 2000; 1006 without output (cleared first); then
// itvrGSCreate.
TvrStatus TvrGSCreate(int32_t gstype, void* object, int32_t prim_id, TvrNode* path, TvrGS** out);
// The argument check's code, or the header's; no holder, view reference or
// window; level := gstype.
TvrStatus itvrGSCreate(int32_t gstype, void* object, int32_t prim_id, TvrNode* path, TvrGS** out);
// Does (gstype, object, id, node) name a target? 0, 1001 or 1005.
TvrStatus itvrGSCheckArgs(int32_t gstype, void* object, int32_t prim_id, TvrNode* node);
TvrStatus TvrGSDelete(TvrGS* gs);  // 1004 while held
TvrStatus TvrGSGetHolder(TvrGS* gs, void** out);  // 1011 when none
// 1006 when all four outputs are null; fills those given.
TvrStatus TvrGSGetData(TvrGS* gs, int32_t* gstype, void** object, int32_t* prim_id,
                       TvrNode** node);
TvrStatus TvrGSSetData(TvrGS* gs, int32_t gstype, void* object, int32_t prim_id, TvrNode* node);
TvrStatus TvrGSGetLevel(TvrGS* gs, int32_t* out);
TvrStatus TvrGSSetLevel(TvrGS* gs, int32_t level);  // 1001 above gstype
TvrStatus TvrGSGetViewref(TvrGS* gs, void** out);   // out may be null
TvrStatus TvrGSSetViewref(TvrGS* gs, void* viewref);
TvrStatus TvrGSGetWindow(TvrGS* gs, void** out);    // out may be null
TvrStatus TvrGSSetWindow(TvrGS* gs, void* window);
TvrStatus TvrGSCopy(TvrGS* gs, TvrGS** out);
// The target's box as min and max corners; nothing written (0) for gstype 5
// and for a container that is no model scheme.
TvrStatus TvrGSGetBox(TvrGS* gs, double* out);
// Frees a path that no holder keeps (its holder calls it too, after letting
// go). 1004 while held.
TvrStatus itvrGSFree(TvrGS* gs);

// ---- Selected items ----
TvrStatus TvrSelectedItemDelete(TvrSelectedItem* item);
TvrStatus TvrSelectedItemGetGS(TvrSelectedItem* item, TvrGS** out);  // 1011 when none
TvrStatus TvrSelectedItemGetCriterion(TvrSelectedItem* item, int32_t* out);
TvrStatus TvrSelectedItemGetPoint(TvrSelectedItem* item, double* out);
TvrStatus TvrSelectedItemGetWorldPoint(TvrSelectedItem* item, double* out);
TvrStatus TvrSelectedItemGetWorldVector(TvrSelectedItem* item, double* out);
// Writing check on the path; 1009 without output (cleared first); 1001 when
// the path already has a holder or the item cannot be made.
TvrStatus itvrSelectedItemCreate(TvrGS* gs, int32_t criterion, const double* point,
                                 const double* wpoint, const double* wvector, double depth_key,
                                 TvrSelectedItem** out);
// Frees the item and its path.
TvrStatus itvrSelectedItemDelete(TvrSelectedItem* item);
// The hit-array order: negative when a comes first; 0 only for one item.
int itvrSelectedItemCompare(const void* a, const void* b);
// Inserts item into a hit array at its place in that order (binary search);
// the array is created when it holds none.
TvrStatus itvrSelectedItemInsert(TvrArray* array, int32_t* count, TvrSelectedItem* item);
// Sorts a hit array again after a key changed.
void itvrSelectedItemSort(TvrArray array, int32_t count);
// Text picking on or off (process-wide, initially 1).
void itvrSetSelectionOption(int32_t value);
int32_t itvrGetSelectionOption();
void itvrSelectedItemRegisterType(TvrSession* session);
