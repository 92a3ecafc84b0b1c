// Node visit with transforms.
#include "tvr/tvrtoolkit/activity/tvr_nodevisit.h"

#include <vector>

#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"

namespace {

// Walks the descendants of a node with an explicit stack instead of recursion and lets callbacks
// read that stack through accessors. prepare fills the first frame; then the loop in
// TvrNodeVisitTransformed asks decide for a step, carries it out and feeds it back as the previous
// step. Each frame holds a parent node, the index of its current child and what that parent
// accumulated, so the node handed to a callback is not yet part of the stack. The root itself is
// not offered to the callbacks.
enum { kUp = 1, kDown = 2, kPrevious = 3, kNext = 4, kStop = -1 };

struct Block {
  TvrNodeStackPre pre;
  TvrNodeStackFn visit;
  TvrNodeStackFn post;
  void* client;
};

// Null for an index outside the child array, which is how the walk notices the end of a level.
TvrNode* child_of(TvrNode* n, int32_t i) {
  return i >= 0 && i < n->children.count ? static_cast<TvrNode*>(n->children.array[i]) : nullptr;
}

// The product goes into a local first, because the frame's matrix is also an operand.
void place(TvrNodeFrame* f, const TvrM4x3* m) {
  TvrM4x4 out;
  tvrM4x3MultM4x4(m, &f->matrix, &out);
  f->matrix = out;
}

void merge(TvrNodeFrame* f, const TvrPropContainer* pc) {
  if (pc && pc->count > 0) itvrPCPropagate(pc, &f->attributes);
}

// A node's placement, its reference's, and its attribute overrides.
void apply(TvrNodeFrame* f, TvrNode* node) {
  if (node->placement) place(f, node->placement);
  // Multiplied onto a matrix that already holds the node's own placement; swapping the two steps
  // changes the result whenever the placements do not commute.
  if (node->ref) place(f, &node->ref->placement);
  merge(f, &node->pc);
}

// Frame 1 of a visit with transforms.
TvrStatus prepare(TvrNode* root, void* space_object, TvrViewref* ref, TvrNodeFrame* first) {
  int32_t root_space = itvrObjectGetSpace(root);
  // A null space object gets 999, which the next test refuses. A space numbered below the root's
  // is refused too, for example 2 against a root in 3.
  int32_t space = space_object ? itvrObjectGetSpace(space_object) : 999;
  if (space == 999 || space < root_space) return TVR_NO_SPACE_BELOW;
  double m[16];
  TvrStatus rc = TvrObjectGetSpaceTransform(root, space_object, ref, m);
  if (rc != TVR_OK) return rc;
  *first = TvrNodeFrame{};
  tvrM4x4Identity(&first->matrix);
  TvrPropContainer* pc = nullptr;
  if (itvrPCOfObject(space_object, &pc) == TVR_OK) merge(first, pc);
  std::vector<TvrNode*> chain;
  for (void* n = root; n && tvrHeader(n)->obj_type == TVR_T_NODE;
       n = static_cast<TvrNode*>(n)->hh.p_host_object)
    chain.push_back(static_cast<TvrNode*>(n));
  // The chain was gathered from the root outwards and is applied in reverse, so the outermost host
  // comes first and the root's own attributes are merged last.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) apply(first, *it);
  // Replaces the matrix, so the placements that apply multiplied in above drop out and the chain
  // contributes its attributes alone.
  tvrAppM4x4ToM4x4(&first->matrix, m);
  return TVR_OK;
}

// The decision at the current frame.
int decide(const Block& b, TvrNode* root, int32_t depth, TvrNodeFrame* stack, int32_t previous,
           TvrNode* current, TvrNode* next, int32_t* decision) {
  if (previous == kDown || previous == kNext || previous == kStop) {
    if (!current) {
      *decision = kUp;
      return 0;
    }
    int16_t keep = 1;
    if (b.pre) {
      int r = b.pre(root, current, b.client, depth, stack, &keep);
      if (r != 0) return r;
    }
    // Clearing keep skips the node's visit and post calls as well as its subtree, since post runs
    // on the way back up from a kDown.
    if (keep) {
      if (b.visit) {
        int r = b.visit(root, current, b.client, depth, stack);
        if (r != 0) return r;
      }
      *decision = kDown;
    } else {
      *decision = next ? kNext : kUp;
    }
    return 0;
  }
  if (previous == kUp) {
    // A leaf gets here too: its kDown finds no child, turns into kUp, and the next pass sees the
    // leaf as current again.
    if (b.post && current) {
      int r = b.post(root, current, b.client, depth, stack);
      if (r != 0) return r;
    }
    *decision = next ? kNext : kUp;
    return 0;
  }
  *decision = kStop;
  return 0;
}

}  // namespace

TvrStatus TvrNodeVisitTransformed(TvrNode* root, void* client, int16_t transforms,
                                  void* space_object, TvrViewref* ref, TvrNodeStackPre pre,
                                  TvrNodeStackFn visit, TvrNodeStackFn post) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  TvrStatus rc = itvrObjectCheckReadable(root, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  // Without a view reference the spaces cannot be joined.
  if (transforms && !ref) return TVR_INVALID;
  // Needed without transforms as well, because the walk keeps its nodes and indices here; the
  // callbacks then just get a null stack. The vector is not resized later, so references into it
  // stay valid.
  std::vector<TvrNodeFrame> frames(TVR_NODE_STACK_FRAMES);
  TvrNodeFrame* stack = transforms ? frames.data() : nullptr;
  if (transforms && (rc = prepare(root, space_object, ref, &frames[0])) != TVR_OK) return rc;
  Block b{pre, visit, post, client};
  // Set after prepare, which resets the whole first frame.
  frames[0].node = root;
  frames[0].index = 0;
  int32_t depth = 1;
  int32_t previous = kStop;
  // A subtree past the stack's depth is offered but not entered.
  bool deep_leaf = false;
  for (;;) {
    TvrNodeFrame& f = frames[depth - 1];
    TvrNode* current = deep_leaf ? nullptr : child_of(f.node, f.index);
    TvrNode* next = deep_leaf ? nullptr : child_of(f.node, f.index + 1);
    if (stack) stack[0].depth = depth;
    int32_t decision = kStop;
    int r = decide(b, root, depth, stack, previous, current, next, &decision);
    if (r != 0) return r;
    previous = decision;
    switch (decision) {
      case kUp:
        if (deep_leaf) {
          deep_leaf = false;
          continue;
        }
        if (depth == 1) return TVR_OK;
        --depth;
        continue;
      case kDown:
        if (!current) return TVR_WALK_STEP;
        // With 64 frames in use the node has had its pre and visit calls. The next pass then sees
        // no child and answers kUp, which clears the flag without lowering depth, so the pass
        // after that runs post for this node.
        if (depth >= TVR_NODE_STACK_FRAMES) {
          deep_leaf = true;
          continue;
        }
        // The child starts from a copy of its parent's frame and adds its own data there, so
        // nothing has to be undone when the walk returns to the parent.
        frames[depth] = f;
        if (transforms) apply(&frames[depth], current);
        frames[depth].node = current;
        frames[depth].index = 0;
        ++depth;
        continue;
      case kPrevious:
        if (!child_of(f.node, f.index - 1)) return TVR_WALK_STEP;
        --f.index;
        continue;
      case kNext:
        if (!next) return TVR_WALK_STEP;
        ++f.index;
        continue;
      case kStop:
        return TVR_OK;
      default:
        return TVR_WALK_STEP;
    }
  }
}

namespace {
TvrStatus frame_at(const TvrNodeFrame* stack, int32_t index, const void* out,
                   const TvrNodeFrame** f) {
  // Frames past the current depth may still hold data of subtrees already left, hence the test
  // against the depth kept in the first frame.
  if (!stack || index < 0 || index >= stack[0].depth) return TVR_WRONG_TYPE;
  if (!out) return TVR_NULL_OUTPUT;
  *f = stack + index;
  return TVR_OK;
}
}  // namespace

TvrStatus TvrNodeStackGetMatrix(const TvrNodeFrame* stack, int32_t index, double* out16) {
  const TvrNodeFrame* f = nullptr;
  TvrStatus rc = frame_at(stack, index, out16, &f);
  if (rc != TVR_OK) return rc;
  tvrM4x4ToAppM4x4(&f->matrix, out16);
  return TVR_OK;
}

TvrStatus TvrNodeStackGetRenderStyle(const TvrNodeFrame* stack, int32_t index, int32_t* out) {
  const TvrNodeFrame* f = nullptr;
  TvrStatus rc = frame_at(stack, index, out, &f);
  if (rc != TVR_OK) return rc;
  *out = f->attributes.kind[0].value;
  return TVR_OK;
}

TvrStatus TvrNodeStackGetIndexedFlag(const TvrNodeFrame* stack, int32_t index, int32_t bit,
                                     int16_t* out) {
  const TvrNodeFrame* f = nullptr;
  TvrStatus rc = frame_at(stack, index, out, &f);
  if (rc != TVR_OK) return rc;
  // The bit number wraps: 33 reads bit 1, and -1 reads bit 31 after the unsigned conversion.
  uint32_t b = static_cast<uint32_t>(bit) % 32u;
  *out = (static_cast<uint32_t>(f->attributes.kind[1].value) >> b) & 1u;
  return TVR_OK;
}

TvrStatus TvrNodeStackGetLightState(const TvrNodeFrame* stack, int32_t index, TvrLight* light,
                                    int16_t* out) {
  const TvrNodeFrame* f = nullptr;
  TvrStatus rc = frame_at(stack, index, out, &f);
  if (rc != TVR_OK) return rc;
  if (!light || itvrObjectCheckReadable(light, TVR_T_LIGHT) != TVR_OK) return TVR_WRONG_TYPE;
  uint32_t b = static_cast<uint32_t>(light->device_slot) % 32u;
  *out = (static_cast<uint32_t>(f->attributes.kind[2].value) >> b) & 1u;
  return TVR_OK;
}

// A nonzero side reads slot 6 and zero reads slot 5. The pointer is handed out as stored, with no
// reference added here.
TvrStatus TvrNodeStackGetSurfprop(const TvrNodeFrame* stack, int32_t index, int16_t side,
                                  void** out) {
  const TvrNodeFrame* f = nullptr;
  TvrStatus rc = frame_at(stack, index, out, &f);
  if (rc != TVR_OK) return rc;
  *out = f->attributes.kind[side ? 6 : 5].object;
  return TVR_OK;
}
