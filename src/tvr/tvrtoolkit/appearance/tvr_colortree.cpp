// Colour tree and free list of cells.
#include "tvr/tvrtoolkit/appearance/tvr_colortree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

// Reduces a set of colours to a limited number of leaves in an octree and assigns hardware cells
// to them. clrTreeAddRgb3i inserts colours and calls tree_reduction when the unlocked leaves reach
// the maximum; clrTreeUpdate then gives the unlocked leaves cells, reusing those of an earlier
// tree or taking them from a clrFreeList, and clrTreeLookup maps a colour to its leaf's cell.
// Locked leaves keep their exact colour and the cell they were added with, and do not count
// towards the maximum. The clrPair functions at the end are separate from the tree: small records
// that own copies of two blocks.
struct clrNode {
  clrNode* parent;
  clrNode* child[8];
  clrNode* prev;
  clrNode* next;
  int32_t depth;
  int32_t weight;
  int32_t hw_index;
  int32_t locked;
  int32_t r, g, b;
  int32_t in_list;
};

// The counts total and unlocked cover leaves only. levels[d] heads a linked list of the
// intermediate nodes at depth d that may still be pruned; the root is in none of them.
// locked_depth stays as created, while reduction_depth only falls and sets how deep new unlocked
// colours go.
struct clrTree {
  clrNode* root;
  int32_t locked_depth;
  int32_t reduction_depth;
  int32_t total;
  int32_t unlocked;
  int32_t max_unlocked;
  int32_t pruned;
  clrNode* levels[9];
};

namespace {

const int32_t kMasks[9] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

// The lowest depth the reduction prunes at: pruning depth-1 nodes leaves at
// most eight leaves under the root, so any maximum is reached.
constexpr int32_t kLowestPruneDepth = 1;

// The middle of the range a node covers at depth d. For 200 at depth 3: 200 & 0xE0 = 192, plus 32
// / 2 - 1 = 15, gives 207, the last value in the lower half of 192-223. A channel above the centre
// therefore belongs to the upper child.
int32_t centre(int32_t c, int32_t d) { return (c & kMasks[d]) + (1 << (8 - d)) / 2 - 1; }

// The cell number doubles as the node kind, so a leaf must never be given CLR_INTERMEDIATE; a leaf
// still waiting for a cell holds CLR_NO_CELL.
bool is_leaf(const clrNode* n) { return n->hw_index != CLR_INTERMEDIATE; }

// Inserts at the head, so the reduction takes the most recently made node of a depth first.
void list_link(clrTree* t, clrNode* n) {
  n->prev = nullptr;
  n->next = t->levels[n->depth];
  if (n->next) n->next->prev = n;
  t->levels[n->depth] = n;
  n->in_list = 1;
}

void list_unlink(clrTree* t, clrNode* n) {
  // Leaves are in no list, so callers may pass any node without checking first.
  if (!n->in_list) return;
  if (n->prev) n->prev->next = n->next;
  else t->levels[n->depth] = n->next;
  if (n->next) n->next->prev = n->prev;
  n->prev = n->next = nullptr;
  n->in_list = 0;
}

clrNode* new_node(clrNode* parent, int32_t depth) {
  auto* n = static_cast<clrNode*>(getmem(sizeof(clrNode)));
  // The root is its own parent. Child pointers, links and counters are not set here, so the code
  // depends on getmem returning zeroed memory.
  n->parent = parent ? parent : n;
  n->depth = depth;
  n->hw_index = CLR_INTERMEDIATE;
  return n;
}

void free_subtree(clrNode* n) {
  // Iterative: a parent is freed after its children.
  std::vector<clrNode*> stack{n}, order;
  while (!stack.empty()) {
    clrNode* x = stack.back();
    stack.pop_back();
    order.push_back(x);
    for (clrNode* c : x->child)
      if (c) stack.push_back(c);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) rlsmem(*it);
}

int child_slot(const clrNode* parent, const clrNode* n) {
  for (int i = 0; i < 8; i++)
    if (parent->child[i] == n) return i;
  return -1;
}

// Leaves in traversal order (children 0-7, depth first).
template <class Fn>
void for_each_leaf(const clrTree* t, Fn fn) {
  if (!t || !t->root) return;
  std::vector<const clrNode*> stack{t->root};
  while (!stack.empty()) {
    const clrNode* n = stack.back();
    stack.pop_back();
    if (is_leaf(n) && n != t->root) {
      fn(n);
      continue;
    }
    // Pushed from 7 down to 0 so that child 0 is popped first. clrTreeColorMap and clrTreeEntries
    // both use this walk, so the same position in their arrays means the same leaf.
    for (int i = 7; i >= 0; i--)
      if (n->child[i]) stack.push_back(n->child[i]);
  }
}

void prune_node(clrTree* t, clrNode* n) {
  list_unlink(t, n);
  t->total--;
  if (!n->locked) t->unlocked--;
  t->pruned++;
  rlsmem(n);
}

// Merges the leaf children of a node into the node itself, which becomes a leaf without a cell.
// Its colour is the weighted mean: red 100 with weight 1 and red 200 with weight 3 give 700 / 4 =
// 175. Merging k unlocked leaves lowers the unlocked count by k - 1, so a node with a single child
// gains nothing.
void prune_children(clrTree* t, clrNode* node) {
  if (is_leaf(node)) {
    dbg_err_crash("prune_children", "pruning a leaf??");
    return;
  }
  // 64-bit sums, since a weight near INT32_MAX times 255 would overflow 32 bits.
  int64_t weight = 0, sr = 0, sg = 0, sb = 0;
  bool locked = false;
  for (clrNode*& c : node->child) {
    if (!c) continue;
    if (c->locked) {
      locked = true;
      continue;
    }
    if (!is_leaf(c)) {
      // Kept: it holds locked colours further down.
      dbg_err_crash("prune_node", "Should never prune a non-leaf node");
      locked = true;
      continue;
    }
    weight += c->weight;
    sr += int64_t{c->weight} * c->r;
    sg += int64_t{c->weight} * c->g;
    sb += int64_t{c->weight} * c->b;
    prune_node(t, c);
    c = nullptr;
  }
  // A node above locked colours cannot turn into a leaf. It must leave its list here:
  // tree_reduction keeps taking the list head and would otherwise pick the same node forever.
  if (locked) {
    node->locked = 1;
    list_unlink(t, node);
    return;
  }
  list_unlink(t, node);
  // Guards the divisions below when no child added any weight.
  if (weight <= 0) weight = 1;
  node->hw_index = CLR_NO_CELL;
  node->weight = static_cast<int32_t>(std::min<int64_t>(weight, INT32_MAX));
  node->r = static_cast<int32_t>(sr / weight);
  node->g = static_cast<int32_t>(sg / weight);
  node->b = static_cast<int32_t>(sb / weight);
  if (node->r > 255 || node->g > 255 || node->b > 255)
    dbg_err_crash("prune_children", "average color exceed 255");
  t->total++;
  t->unlocked++;
}

// Prunes from the deepest level that still has nodes and moves up as levels run empty. The aim is
// fewer leaves than the maximum, not just as many, so that there is room for the colour about to
// be added.
void tree_reduction(clrTree* t) {
  for (;;) {
    while (t->reduction_depth >= kLowestPruneDepth && !t->levels[t->reduction_depth])
      t->reduction_depth--;
    if (t->reduction_depth < kLowestPruneDepth) break;
    while (t->unlocked >= t->max_unlocked && t->levels[t->reduction_depth])
      prune_children(t, t->levels[t->reduction_depth]);
    if (t->unlocked < t->max_unlocked) return;
  }
  if (t->unlocked >= t->max_unlocked)
    dbg_err_warn("tree_reduction", "can't get any reduction");
}

// At most 3 * 255 * 255 = 195075, well within 32 bits.
int32_t distance2(const clrNode* a, const clrNode* b) {
  int32_t dr = a->r - b->r, dg = a->g - b->g, db = a->b - b->b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

clrTree* clrTreeCreate(int32_t depth, int32_t maximum) {
  // A depth of at most 8 matches the 8 bits of a channel and the nine entries of kMasks and
  // levels.
  depth = std::clamp(depth, 2, 8);
  maximum = std::clamp(maximum, 1, static_cast<int32_t>(CLR_TREE_MAX_LEAVES));
  auto* t = static_cast<clrTree*>(getmem(sizeof(clrTree)));
  t->root = new_node(nullptr, 0);
  // The centre is 127, so the first split puts 0-127 in the lower and 128-255 in the upper half of
  // each channel.
  t->root->r = t->root->g = t->root->b = centre(0, 0);
  t->locked_depth = depth;
  t->reduction_depth = depth;
  t->max_unlocked = maximum;
  return t;
}

void clrTreeFree(clrTree** tree) {
  if (!tree || !*tree) return;
  free_subtree((*tree)->root);
  rlsmem(*tree);
  *tree = nullptr;
}

int clrTreeAddRgb3i(clrTree* t, int32_t red, int32_t green, int32_t blue, int32_t hw_index,
                    int locked) {
  if (!t) return 0;
  red = std::clamp(red, 0, 255);
  green = std::clamp(green, 0, 255);
  blue = std::clamp(blue, 0, 255);
  // Must run before the limit is chosen, because it can lower reduction_depth.
  if (!locked && t->unlocked >= t->max_unlocked) {
    // Merged leaves lose their cell numbers, so a colour that already has a cell is not expected
    // to trigger a reduction.
    if (hw_index >= 0) dbg_err_crash("clrTreeAddRgb3i", "tree full while hw_index is valid");
    tree_reduction(t);
  }
  int32_t limit = locked ? t->locked_depth : t->reduction_depth;
  if (limit < 1) limit = 1;
  clrNode* node = t->root;
  for (int32_t i = 1; i <= limit; i++) {
    int slot;
    // Above the last level the slot comes from one bit per channel: at i = 1 the shift is 7, and
    // red 200 has that bit set and adds 4. Comparing with the node's centre at the last level
    // picks the same slot.
    if (i < limit) {
      int s = 8 - i;
      slot = ((red >> s) & 1) * 4 + ((green >> s) & 1) * 2 + ((blue >> s) & 1);
    } else {
      slot = (red > node->r) * 4 + (green > node->g) * 2 + (blue > node->b);
    }
    clrNode* c = node->child[slot];
    if (!c) {
      c = new_node(node, i);
      node->child[slot] = c;
      // Only the node at the limit becomes a leaf and is counted. The nodes made on the way get
      // the centre of their range and join the list for their depth.
      if (i == limit) {
        c->hw_index = hw_index;
        c->weight = 1;
        c->locked = locked ? 1 : 0;
        c->r = red;
        c->g = green;
        c->b = blue;
        t->total++;
        if (!locked) t->unlocked++;
        return 1;
      }
      c->r = centre(red, i);
      c->g = centre(green, i);
      c->b = centre(blue, i);
      list_link(t, c);
    }
    node = c;
    // The colour falls into an existing leaf, possibly a shallower one left by a merge. That leaf
    // keeps its weight, colour and cell, and 0 tells the caller that nothing was added.
    if (is_leaf(node)) return 0;
  }
  if (!node->locked) dbg_err_crash("clrTreeAddRgb3i", "Node added end in intermediate node");
  return 0;
}

int32_t clrTreeLookup(const clrTree* t, int32_t red, int32_t green, int32_t blue) {
  if (!t || t->total <= 0) return -1;
  const clrNode* node = t->root;
  int32_t depth = 0;
  while (!is_leaf(node) && depth <= t->locked_depth) {
    int want = (red > node->r) * 4 + (green > node->g) * 2 + (blue > node->b);
    const clrNode* next = node->child[want];
    // Without a child in the wanted octant, takes the one whose slot differs in the fewest channel
    // bits. If slot 5 (101) is wanted and 4 (100) and 2 (010) exist, the differences are 1 and 3
    // and slot 4 wins. The start value 4 is above the largest difference of 3; on a tie the lower
    // slot is kept.
    if (!next) {
      int best = 4;
      for (int i = 0; i < 8; i++) {
        if (!node->child[i]) continue;
        int d = __builtin_popcount(static_cast<unsigned>(i ^ want));
        if (d < best) {
          best = d;
          next = node->child[i];
        }
      }
    }
    if (!next) break;
    node = next;
    depth++;
  }
  return node->hw_index;
}

int clrTreeDelete(clrTree* t, int32_t hw_index) {
  if (!t) return 0;
  if (hw_index < 0) {
    dbg_err_crash("clrTreeDelete", "hw_index not valid");
    return 0;
  }
  clrNode* found = nullptr;
  // The walk goes on after a match so that a second leaf with the same cell is reported; the first
  // one found is the one deleted.
  for_each_leaf(t, [&](const clrNode* n) {
    if (n->hw_index != hw_index) return;
    if (found) dbg_err_crash("delete_match_node", "a node already found");
    else found = const_cast<clrNode*>(n);
  });
  if (!found) return 0;
  int32_t before = t->total;
  clrNode* n = found;
  while (n != t->root) {
    // Fetched before the node is released, as the climb continues from it.
    clrNode* parent = n->parent;
    if (!n->locked) dbg_err_crash("clrTreeDelete", "delete a non-locked node");
    if (is_leaf(n)) {
      t->total--;
      if (!n->locked) t->unlocked--;
    }
    list_unlink(t, n);
    int slot = child_slot(parent, n);
    if (slot >= 0) parent->child[slot] = nullptr;
    rlsmem(n);
    // The climb removes ancestors left without children but stops short of depth 1: a direct child
    // of the root goes only when it is the matched leaf itself.
    if (parent == t->root || parent->parent == t->root) break;
    bool empty = true;
    for (clrNode* c : parent->child) empty = empty && !c;
    if (!empty) break;
    n = parent;
  }
  // Only the leaf lowers the total; the emptied ancestors above it were never counted.
  int32_t dropped = before - t->total;
  if (dropped != 0 && dropped != 1) dbg_err_crash("clrTreeDelete", "delete number doesn't match");
  return dropped > 0;
}

int32_t clrTreeChangeSize(clrTree* t, int32_t maximum) {
  if (!t) return 0;
  int32_t old = t->max_unlocked;
  t->max_unlocked = std::clamp(maximum, 1, static_cast<int32_t>(CLR_TREE_MAX_LEAVES));
  // One call normally does the work. With 80 unlocked leaves and a new maximum of 64 the first
  // call gets below 64, and the remaining ones return without pruning.
  for (int32_t extra = t->unlocked - t->max_unlocked; extra > 0; extra--) tree_reduction(t);
  if (t->unlocked > t->max_unlocked)
    dbg_err_warn("clrTreeChangeSize", "max size smaller than total");
  return old;
}

int32_t clrTreeUnlockedCount(const clrTree* t) { return t ? t->unlocked : 0; }
int32_t clrTreeTotalCount(const clrTree* t) { return t ? t->total : 0; }

uint32_t* clrTreeColorMap(const clrTree* t) {
  if (!t || t->total <= 0) return nullptr;
  uint32_t* map = nullptr;
  int32_t seen = 0;
  for_each_leaf(t, [&](const clrNode* n) {
    // Stops the map from growing past the counted total if the tree and its counter disagree.
    if (++seen > t->total) {
      dbg_err_crash("register_color2", "color size in the tree and traversal don't match");
      return;
    }
    uint32_t word = kClrColorFlag | (static_cast<uint32_t>(n->r) << 16) |
                    (static_cast<uint32_t>(n->g) << 8) | static_cast<uint32_t>(n->b);
    xar_alloc_or_append(&map, 1, sizeof(uint32_t), 256, &word);
  });
  return map;
}

clrEntry* clrTreeEntries(const clrTree* t) {
  if (!t || t->total <= 0) return nullptr;
  clrEntry* entries = nullptr;
  for_each_leaf(t, [&](const clrNode* n) {
    clrEntry e{n->hw_index, n->r, n->g, n->b};
    xar_alloc_or_append(&entries, 1, sizeof(clrEntry), 256, &e);
  });
  return entries;
}

// Gives the unlocked leaves of the new tree their cells. Each is paired with the closest unlocked
// leaf of the old tree, nearest pairs first, so that similar colours tend to keep their cell;
// locked leaves are left alone in both trees.
void clrTreeUpdate(clrTree* t, clrTree* old_tree, clrFreeList* free_list) {
  if (!t || !free_list) return;
  std::vector<clrNode*> fresh, old;
  for_each_leaf(t, [&](const clrNode* n) {
    if (!n->locked) fresh.push_back(const_cast<clrNode*>(n));
  });
  for (clrNode* n : fresh) n->hw_index = CLR_NO_CELL;
  if (!old_tree) {
    // With no earlier tree there is nothing to reuse, so each leaf takes the next free cell.
    for (clrNode* n : fresh) n->hw_index = clrFreeListRemove(free_list);
    return;
  }
  for_each_leaf(old_tree, [&](const clrNode* n) {
    if (!n->locked) old.push_back(const_cast<clrNode*>(n));
  });
  struct Pair {
    int32_t dist;
    int32_t o, n;
  };
  std::vector<Pair> pairs;
  pairs.reserve(old.size() * fresh.size());
  for (size_t i = 0; i < old.size(); i++)
    for (size_t j = 0; j < fresh.size(); j++)
      pairs.push_back({distance2(old[i], fresh[j]), static_cast<int32_t>(i),
                       static_cast<int32_t>(j)});
  // Stable, so pairs at equal distance keep the order of the leaf walks and the same input gives
  // the same assignment.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.dist < b.dist; });
  std::vector<char> old_done(old.size()), new_done(fresh.size());
  int32_t free_at_start = clrFreeListCount(free_list);
  int64_t unmatched = static_cast<int64_t>(fresh.size());
  for (const Pair& p : pairs) {
    // Going through the sorted pairs, each leaf is used once, in the nearest pair whose partner is
    // still open.
    if (old_done[p.o] || new_done[p.n]) continue;
    old_done[p.o] = new_done[p.n] = 1;
    // The old cell is kept when the colours are close: differences of 30, 30, 21 give 2241 and
    // keep it, 30, 30, 22 give 2284 and do not. It is also kept while the cells free at the start
    // are fewer than the leaves still unmatched: with 2 free and 3 new leaves the first pair keeps
    // its cell, and from then on distance decides.
    if (p.dist < 2251 || free_at_start < unmatched) {
      fresh[p.n]->hw_index = old[p.o]->hw_index;
    } else {
      // The old cell goes to the back of the list before a new one is taken from the front, so it
      // is handed out again only after the cells already waiting.
      clrFreeListAppend(free_list, old[p.o]->hw_index);
      fresh[p.n]->hw_index = clrFreeListRemove(free_list);
    }
    unmatched--;
  }
  // Pairing ends when one side runs out, so at most one of these two loops has work: spare old
  // cells are returned, or extra new leaves draw fresh ones.
  for (size_t i = 0; i < old.size(); i++)
    if (!old_done[i]) clrFreeListAppend(free_list, old[i]->hw_index);
  for (size_t j = 0; j < fresh.size(); j++)
    if (!new_done[j]) fresh[j]->hw_index = clrFreeListRemove(free_list);
}

void clrTreeDump(const clrTree* t) {
  if (!t) return;
  std::printf("--------------- Color Tree -------------------- \n");
  std::printf("Max non-locked size : %d \n", t->max_unlocked);
  std::printf("Non-locked size: %d \n", t->unlocked);
  std::printf("Total size: %d \n", t->total);
  std::printf("Total reduced: %d \n", t->pruned);
  for_each_leaf(t, [](const clrNode* n) {
    std::printf("index %d: %d,%d,%d\n", n->hw_index, n->r, n->g, n->b);
  });
  std::printf("\n\n");
}

// ---- Free list ----

clrFreeList* clrFreeListCreate(int32_t cells) {
  if (cells < 0) cells = 0;
  auto* l = static_cast<clrFreeList*>(getmem(sizeof(clrFreeList)));
  l->cells = cells;
  // One link per cell, indexed by the cell number, with -1 as the end of the chain. The list
  // starts empty; cells become available only through append or prepend.
  l->next = cells ? static_cast<int32_t*>(getmem(cells * 4)) : nullptr;
  for (int32_t i = 0; i < cells; i++) l->next[i] = -1;
  l->first = l->last = -1;
  return l;
}

void clrFreeListFree(clrFreeList** list) {
  if (!list || !*list) return;
  if ((*list)->next) rlsmem((*list)->next);
  rlsmem(*list);
  *list = nullptr;
}

void clrFreeListAppend(clrFreeList* l, int32_t cell) {
  // A cell already listed is ignored, because linking it twice would cut the chain or turn it into
  // a loop.
  if (!l || cell < 0 || cell >= l->cells || clrFreeListContains(l, cell)) return;
  l->next[cell] = -1;
  if (l->last >= 0) l->next[l->last] = cell;
  else l->first = cell;
  l->last = cell;
  l->count++;
}

// Puts the cell at the front, so it is the next one clrFreeListRemove hands out. Answers the
// count, unchanged when the cell is refused.
int32_t clrFreeListPrepend(clrFreeList* l, int32_t cell) {
  if (!l) return 0;
  if (cell < 0 || cell >= l->cells || clrFreeListContains(l, cell)) return l->count;
  l->next[cell] = l->first;
  l->first = cell;
  if (l->last < 0) l->last = cell;
  return ++l->count;
}

int32_t clrFreeListRemove(clrFreeList* l) {
  if (!l || l->first < 0) {
    dbg_err_crash("clrFreeListRemove", "no free cells");
    return -1;
  }
  // First in, first out: after appending 3 and then 7 the chain is 3, 7 and this gives 3.
  int32_t c = l->first;
  l->first = l->next[c];
  l->next[c] = -1;
  // Taking the last cell must also clear last, or the next append would link behind a cell that is
  // no longer listed.
  if (l->first < 0) l->last = -1;
  l->count--;
  return c;
}

int32_t clrFreeListCount(const clrFreeList* l) { return l ? l->count : 0; }

int clrFreeListContains(const clrFreeList* l, int32_t cell) {
  if (!l) return 0;
  int32_t steps = 0;
  // The step limit ends the walk even if the links ever formed a loop.
  for (int32_t c = l->first; c >= 0 && steps <= l->cells; c = l->next[c], steps++)
    if (c == cell) return 1;
  return 0;
}

void clrFreeListCopy(clrFreeList* target, const clrFreeList* source) {
  // Lists of different sizes are not copied, since the link arrays are not reallocated here; the
  // target then stays unchanged.
  if (!target || !source || target->cells != source->cells) return;
  for (int32_t i = 0; i < source->cells; i++) target->next[i] = source->next[i];
  target->first = source->first;
  target->last = source->last;
  target->count = source->count;
}

// ---- Pairs ----

namespace {

// Copies a fixed number of bytes, so a block passed in must be at least CLR_PAIR_BLOCK_SIZE long.
void* copy_block(const void* block) {
  if (!block) return nullptr;
  void* b = getmem(CLR_PAIR_BLOCK_SIZE);
  std::memcpy(b, block, CLR_PAIR_BLOCK_SIZE);
  return b;
}

bool index_ok(int index) { return index == 0 || index == 1; }

}  // namespace

clrPair* clrPairCreate() { return clrPairCreateWith(-1, -1, -1, nullptr, nullptr); }

clrPair* clrPairCreateWith(int32_t id, int32_t a, int32_t b, const void* block_a,
                           const void* block_b) {
  auto* p = static_cast<clrPair*>(getmem(sizeof(clrPair)));
  p->id = id;
  p->value[0] = a;
  p->value[1] = b;
  p->block[0] = copy_block(block_a);
  p->block[1] = copy_block(block_b);
  return p;
}

clrPair* clrPairCopy(const clrPair* p) {
  // A deep copy: clrPairCreateWith duplicates both blocks, so the two pairs can be changed and
  // freed independently.
  return p ? clrPairCreateWith(p->id, p->value[0], p->value[1], p->block[0], p->block[1]) : nullptr;
}

int32_t clrPairReplaceValue(clrPair* p, int index, int32_t value) {
  // The -1 for a bad index can also be a real old value, as clrPairCreate stores -1 in both
  // places.
  if (!p || !index_ok(index)) return -1;
  int32_t old = p->value[index];
  p->value[index] = value;
  return old;
}

int32_t clrPairValue(const clrPair* p, int index) {
  return p && index_ok(index) ? p->value[index] : -1;
}

void clrPairReplaceBlock(clrPair* p, int index, const void* block) {
  if (!p || !index_ok(index)) return;
  if (p->block[index]) rlsmem(p->block[index]);
  // A null block leaves the place empty.
  p->block[index] = copy_block(block);
}

const void* clrPairBlock(const clrPair* p, int index) {
  // The pair still owns the block; the pointer holds until that block is replaced or the pair is
  // freed.
  return p && index_ok(index) ? p->block[index] : nullptr;
}

void clrPairFree(clrPair** p) {
  if (!p || !*p) return;
  for (void* b : (*p)->block)
    if (b) rlsmem(b);
  rlsmem(*p);
  *p = nullptr;
}
