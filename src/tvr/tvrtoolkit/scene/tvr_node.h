// Scene nodes, scheme expansion and the node visit.
//
// A scene owns a root node; a node directly below the root shows a top
// model's scheme and names no reference; deeper nodes stand for one model
// reference of their parent's scheme and show a scheme of the referenced
// model. A node counts one use of its reference and of its scheme (and is
// in the scheme's node list), owns its placement, GPUs and children.
//
// Outlines are refreshed lazily: marking a node changed stamps it and its
// ancestors with revision counter 2; itvrUpdateOutlines (tvr_propc.h) runs
// the scene walks this module installs before any outline is read.
//
// The expansion walks the model graph like the model traversal and never
// descends into a model already on its path (a cyclic assembly expands
// each cycle once); a reference without a model is treated as walked. The
// walks and the visit keep their stacks on the heap, so any depth works.
#pragma once

#include <cstdint>

#include "numerics/bbox.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrNode {
  TvrHostedHeader hh;          // parent node, or the scene for a root
  TvrMdlref* ref;              // one use; null for root and top-model nodes
  TvrM4x3* placement;          // null: identity
  TvrMdlscheme* scheme;        // one use; null for a root
  TvrBBox box;                 // scheme outline with the node's GPUs
  TvrBBox outline;             // box with the children, node coordinates
  int32_t stamp;
  TvrPropContainer pc;
  TvrChildList gpus;
  TvrChildList children;       // insertion order, one use each
  int32_t placeholder_children;
  int16_t translucent;
};

TvrStatus TvrNodeCreateChild(TvrNode* parent, TvrMdlref* ref, const double* placement,
                             TvrMdlscheme* scheme, TvrNode** out);
TvrStatus TvrNodeDelete(TvrNode* node);
TvrStatus TvrNodeGetTarget(TvrNode* node, TvrMdlscheme** out);
TvrStatus TvrNodeGetOwner(TvrNode* node, TvrMdlref** out);
TvrStatus TvrNodeGetChildren(TvrNode* node, int32_t* count, TvrArray* array);
TvrStatus TvrNodeGetOutline(TvrNode* node, double* out);
TvrStatus TvrNodeGetTransform(TvrNode* node, double* out);  // 1011 without placement
TvrStatus TvrNodeSetTransform(TvrNode* node, const double* placement);
TvrStatus TvrNodeFindByIdPath(TvrNode* node, int32_t count, const int32_t* ids, TvrNode** out);
TvrStatus TvrNodeGetRootNode(TvrNode* node, TvrNode** out);
// Replaces a placeholder scheme by a loaded one (the background merge).
TvrStatus itvrNodeChangeMdlscheme(TvrNode* node, TvrMdlscheme* scheme);

// ---- Scheme expansion ----
// Every callback gets the expansion's node, reference, placement, scheme
// and name, then the current frame's object, the depth and the frame stack
// (or null).
typedef int (*TvrExpandLevelFn)(TvrNode* node, TvrMdlref* ref, const double* placement,
                                TvrMdlscheme* scheme, const wchar16* name, void* object,
                                int32_t depth, TvrModelFrame* stack, int32_t previous,
                                void* prev, void* current, void* next, int32_t* decision);
typedef int (*TvrExpandEnterFn)(TvrNode* node, TvrMdlref* ref, const double* placement,
                                TvrMdlscheme* scheme, const wchar16* name, void* object,
                                int32_t depth, TvrModelFrame* stack, int32_t previous,
                                int16_t* keep);
typedef int (*TvrExpandAddedFn)(TvrNode* node, TvrMdlref* ref, const double* placement,
                                TvrMdlscheme* scheme, const wchar16* name, void* object,
                                int32_t depth, TvrModelFrame* stack, int32_t previous,
                                int32_t created, TvrNode* newest);
TvrStatus TvrNodeExpandMdlscheme(TvrNode* node, TvrMdlref* ref, const double* placement,
                                 TvrMdlscheme* scheme, const wchar16* name, int16_t pass_stack,
                                 TvrExpandLevelFn model_fn, TvrExpandEnterFn enter_fn,
                                 TvrExpandAddedFn added_fn, TvrExpandLevelFn scheme_fn);

// ---- Node visit (without transforms; with them: tvr_nodevisit.h, and a
// non-null transforms here answers 1009) ----
// pre may clear *keep to skip a node's subtree; visit runs on each node
// after its parent; post after its children. Depth 1 for the start node's
// children; the start node itself is not visited.
typedef int (*TvrNodeVisitPre)(TvrNode* node, void* client, int32_t depth, int16_t* keep);
typedef int (*TvrNodeVisitFn)(TvrNode* node, void* client, int32_t depth);
TvrStatus TvrNodeVisit(TvrNode* node, void* client, const double* transforms,
                       TvrNodeVisitPre pre, TvrNodeVisitFn visit, TvrNodeVisitFn post);

// ---- Inner ----
TvrStatus itvrNodeCreate(void* parent, TvrMdlref* ref, const double* placement,
                         TvrMdlscheme* scheme, TvrNode** out);
TvrStatus itvrNodeDeleteSubtree(TvrNode* node);  // the children, last first
TvrStatus itvrNodeFree(TvrNode* node);
int itvrNodeCanParent(const void* object);
void itvrNodeComputeBox(TvrNode* node);
void itvrNodeMarkChanged(TvrNode* node);
// While some children show the placeholder scheme, the node's scheme shows a
// translucent copy of its front surface property (the original kept as app
// data "TVR_BACKUP_SURFPROP"); the last one merged puts it back.
void itvrNodeUpdateBackupSurfprop(TvrNode* node);
typedef int (*TvrNodeFn)(TvrNode* node, void* data);
TvrStatus itvrNodeTraverse(TvrNode* node, int16_t visit_root, TvrNodeFn fn, void* data);
TvrStatus itvrNodeStampSubtree(TvrNode* node);
TvrStatus itvrNodeComputeOutline(TvrNode* node);
void itvrNodeRegisterType(TvrSession* session);
