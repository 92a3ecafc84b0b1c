// The node visit with transforms: a node tree walked in pre-order with the
// accumulated placement and render attributes of every level, from the
// root's place under a space object (a view reference names the view).
//
// The stack holds 64 levels; a deeper subtree is not entered (its node is
// still offered to pre and visit, then treated as a leaf). Host thread only.
#pragma once

#include <cstdint>

#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrViewref;
struct TvrLight;

enum { TVR_NODE_STACK_FRAMES = 64 };

struct TvrNodeFrame {
  TvrRenderAttrs attributes;
  TvrM4x4 matrix;   // node coordinates into the space object's
  int32_t depth;    // first frame only: the current depth
  TvrNode* node;
  int32_t index;    // the current child
};

typedef int (*TvrNodeStackPre)(TvrNode* root, TvrNode* node, void* client, int32_t depth,
                               TvrNodeFrame* stack, int16_t* keep);
typedef int (*TvrNodeStackFn)(TvrNode* root, TvrNode* node, void* client, int32_t depth,
                              TvrNodeFrame* stack);

// pre may clear keep to skip a node's subtree. With transforms the stack
// is handed to the callbacks (null without): 1009 without a view
// reference; 1016 when the space object has no space or lies below the
// root's; a space transform's error. A callback's non-zero result ends
// the walk with it.
TvrStatus TvrNodeVisitTransformed(TvrNode* root, void* client, int16_t transforms,
                                  void* space_object, TvrViewref* view_ref, TvrNodeStackPre pre,
                                  TvrNodeStackFn visit, TvrNodeStackFn post);

// For callbacks that received the stack: index 0 .. depth - 1, else 1005
// (also for a null stack); 1006 without an output.
TvrStatus TvrNodeStackGetMatrix(const TvrNodeFrame* stack, int32_t index, double* out16);
TvrStatus TvrNodeStackGetRenderStyle(const TvrNodeFrame* stack, int32_t index, int32_t* out);
TvrStatus TvrNodeStackGetIndexedFlag(const TvrNodeFrame* stack, int32_t index, int32_t bit,
                                     int16_t* out);
// 1005 unless light is a light.
TvrStatus TvrNodeStackGetLightState(const TvrNodeFrame* stack, int32_t index, TvrLight* light,
                                    int16_t* out);
TvrStatus TvrNodeStackGetSurfprop(const TvrNodeFrame* stack, int32_t index, int16_t side,
                                  void** out);
