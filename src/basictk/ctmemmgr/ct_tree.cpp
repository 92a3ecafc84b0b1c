// Priority queues and binary search trees with node pools.
#include "basictk/ctmemmgr/ct_tree.h"

#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

// ---- Priority queues ----

namespace {

// The default order compares instead of subtracting, since the difference of two word-sized items
// could overflow or lose its sign when narrowed to int.
int pq_compare(PqCompare cmp, void* user, PqItem a, PqItem b) {
  if (cmp) return cmp(user, a, b);
  return a < b ? -1 : a > b ? 1 : 0;
}

// True when x must go below y in a heap of the given direction.
template <class Q>
bool goes_below(const Q* q, PqItem x, PqItem y) {
  int c = pq_compare(q->compare, q->user, x, y);
  // Strict in both directions: of two equal items neither goes below the other, so a tie stops a
  // sift without a swap.
  return q->direction == 0 ? c > 0 : c < 0;
}

// Makes sure heap[size] exists before a push writes to it. capacity mirrors the array's element
// count, so the two must grow together.
template <class Q>
void grow_if_full(Q* q) {
  if (q->size < q->capacity) return;
  XAR_EXTEND(&q->heap, 1);
  q->capacity++;
}

// Shared by both queue types. A negative capacity counts as 0, and the array then grows one item
// at a time as pushes need it. A PQueued still lacks its position callback when this returns;
// pqueued_create adds it.
template <class Q>
Q* make_queue(PqCompare compare, void* user, int capacity, int direction) {
  auto* q = static_cast<Q*>(getmem(sizeof(Q)));
  q->compare = compare;
  q->user = user;
  q->direction = direction;
  if (capacity < 0) capacity = 0;
  q->heap = static_cast<PqItem*>(xar_alloc(capacity, sizeof(PqItem), capacity > 0 ? capacity : 1));
  q->capacity = capacity;
  q->size = 0;
  return q;
}

// Reads the item back from the heap, so call it only after the slot has been written. The index
// reported is what the owner later hands to pqueued_del.
void report_position(PQueued* q, int index) {
  if (q->position) q->position(q->user, q->heap[index], index);
}

// Sift-up of the positioned heap; only from a leaf position.
int pqueued_sift_up(PQueued* q, int i, PqItem item) {
  // Indexes below size / 2 have children; starting there could leave the order below the slot
  // broken. With 5 items, indexes 2 to 4 are accepted and 0 and 1 give -1.
  if (i < q->size / 2) return -1;
  while (i > 0) {
    int p = (i - 1) / 2;
    if (!goes_below(q, q->heap[p], item)) break;
    q->heap[i] = q->heap[p];
    report_position(q, i);
    i = p;
  }
  q->heap[i] = item;
  report_position(q, i);
  return i;
}

// Picks which of item and the children of i belongs at i; returning i itself means item may rest
// there. The right child is compared with the winner so far, so it is taken only when it also
// beats the left one.
template <class Q>
int preferred_child(const Q* q, int i, PqItem item) {
  int pref = i;
  PqItem best = item;
  int l = 2 * i + 1, r = 2 * i + 2;
  if (l < q->size && goes_below(q, best, q->heap[l])) {
    pref = l;
    best = q->heap[l];
  }
  if (r < q->size && goes_below(q, best, q->heap[r])) pref = r;
  return pref;
}

// Stands in for report_position where the queue has no position callback, so both pops can share
// queue_pop.
void no_report(PQueue*, int) {}

template <class Q>
bool queue_empty(const Q* q) {
  return !q || q->size == 0;
}

// Peeks without removing. An item may itself be -1, so callers who store such values must test for
// emptiness first.
template <class Q>
PqItem queue_top(const Q* q, const char* name) {
  if (queue_empty(q)) {
    dbg_err_warn(name, "queue is empty");
    return -1;
  }
  return q->heap[0];
}

// Takes the top item; the last item sifts down from the root, each move
// told to report(q, index).
template <class Q, class Report>
PqItem queue_pop(Q* q, Report report) {
  if (queue_empty(q)) {
    dbg_err_crash("pqueue_pop", "queue is empty");
    return -1;
  }
  PqItem top = q->heap[0];
  // The size shrinks before the sift, so the vacated last slot is no longer seen as a child.
  // Smallest-on-top heap 1 3 2 7: 1 is taken and 7 lifted out, 2 moves up to the root, 7 lands at
  // index 2, giving 2 3 7.
  q->size--;
  PqItem item = q->heap[q->size];
  q->heap[q->size] = 0;
  if (q->size == 0) return top;
  int i = 0;
  for (;;) {
    int pref = preferred_child(q, i, item);
    if (pref == i) break;
    q->heap[i] = q->heap[pref];
    report(q, i);
    i = pref;
  }
  q->heap[i] = item;
  report(q, i);
  return top;
}

// Releases the heap array before the queue that points to it. Items that are pointers are not
// followed; what they point to stays with the caller.
template <class Q>
void queue_free(Q** holder) {
  if (!holder || !*holder) return;
  XAR_FREE(&(*holder)->heap);
  rlsmem(*holder);
  *holder = nullptr;
}

}  // namespace

PQueue* pqueue_create(PqCompare compare, void* user, int capacity, int direction) {
  return make_queue<PQueue>(compare, user, capacity, direction);
}

void pqueue_push(PQueue* q, PqItem item) {
  grow_if_full(q);
  int i = q->size++;
  if (q->direction != 0 && q->direction != 1) {
    dbg_err_crash("pqueue_push", "unknown direction");
    q->heap[i] = item;
    return;
  }
  // Parents move down into the hole and the new item is written once at the end, instead of
  // swapping at each level.
  while (i > 0) {
    int p = (i - 1) / 2;
    if (!goes_below(q, q->heap[p], item)) break;
    q->heap[i] = q->heap[p];
    i = p;
  }
  q->heap[i] = item;
}

int pqueue_is_empty(const PQueue* q) { return queue_empty(q); }
PqItem pqueue_inquire_smallest(const PQueue* q) { return queue_top(q, "pqueue_inquire_smallest"); }
PqItem pqueue_pop(PQueue* q) { return queue_pop(q, no_report); }
void pqueue_free(PQueue** holder) { queue_free(holder); }

PQueued* pqueued_create(PqCompare compare, PqPosition position, void* user, int capacity,
                        int direction) {
  PQueued* q = make_queue<PQueued>(compare, user, capacity, direction);
  q->position = position;
  return q;
}

int pqueued_push(PQueued* q, PqItem item) {
  grow_if_full(q);
  int i = q->size++;
  return pqueued_sift_up(q, i, item);
}

int pqueued_is_empty(const PQueued* q) { return queue_empty(q); }
PqItem pqueued_inquire_top(const PQueued* q) { return queue_top(q, "pqueued_inquire_top"); }
PqItem pqueued_pop(PQueued* q) { return queue_pop(q, report_position); }

// Removes the item at a known index. The hole first sinks to a leaf by pulling up the better child
// each time, then the last item fills it and sifts up. The removed item gets no position report,
// so its owner must forget the index itself.
PqItem pqueued_del(PQueued* q, int index) {
  if (!q || index < 0 || index >= q->size) {
    dbg_err_crash("pqueued_del", "out of bounds");
    return -1;
  }
  PqItem removed = q->heap[index];
  int hole = index;
  // The size is still the old one here, so the last item takes part and may be pulled up. Deleting
  // index 1 from 1 3 2 7 moves 7 to index 1 and leaves the hole at index 3, the last slot: nothing
  // remains to be placed.
  for (;;) {
    int l = 2 * hole + 1, r = l + 1;
    if (l >= q->size) break;
    int child = l;
    if (r < q->size && goes_below(q, q->heap[l], q->heap[r])) child = r;
    q->heap[hole] = q->heap[child];
    report_position(q, hole);
    hole = child;
  }
  int last = --q->size;
  PqItem item = q->heap[last];
  q->heap[last] = 0;
  // The last item can come from another branch and beat the parents of the hole, hence a sift
  // upwards. The hole is a leaf, so the index check in pqueued_sift_up passes.
  if (hole != last) pqueued_sift_up(q, hole, item);
  return removed;
}

void pqueued_free(PQueued** holder) { queue_free(holder); }

// ---- Trees and their node pools ----

struct BTreeChunk {
  int capacity;  // nodes
  // Nodes from this index on have never been handed out; freed ones lie below it.
  int used;      // nodes handed out from the fresh end
  BTreeNode* block;
  int first_free;  // index of the first freed node, -1 for none
};

namespace {

constexpr int kDefaultFirstChunk = 512;

// Nodes live in a block of their own, so their addresses hold when the array of chunk records
// grows. Pointers to the records themselves should not be kept across this call.
void add_chunk(BTree* tree, int capacity) {
  BTreeChunk c = {capacity, 0,
                  static_cast<BTreeNode*>(getmem(capacity * static_cast<int>(sizeof(BTreeNode)))),
                  -1};
  XAR_APPEND(&tree->chunks, 1, &c);
}

// A freed node keeps the index of the next free node of its chunk.
int next_free_of(const BTreeNode* node) {
  int next;
  memcpy(&next, node, sizeof next);
  return next;
}

// Searches from the newest chunk back, and within a chunk the node freed last comes out first.
BTreeNode* pop_free(BTree* tree) {
  for (int i = XAR_COUNT(&tree->chunks) - 1; i >= 0; --i) {
    BTreeChunk& c = tree->chunks[i];
    if (c.first_free >= 0) {
      BTreeNode* node = &c.block[c.first_free];
      c.first_free = next_free_of(node);
      return node;
    }
  }
  return nullptr;
}

// Looking at the last chunk is enough: btree_node_alloc adds a chunk only once the last one is
// used up.
BTreeNode* take_fresh(BTree* tree) {
  BTreeChunk* last = static_cast<BTreeChunk*>(XAR_LAST(&tree->chunks));
  if (last && last->used < last->capacity) return &last->block[last->used++];
  return nullptr;
}

}  // namespace

// The first chunk is cut to the maximum: btree_create(10000) starts with 6553 nodes. The root is
// not set here, so an empty tree depends on getmem returning zeroed memory.
BTree* btree_create_pool(int first_chunk, int max_chunk, int red_black) {
  if (first_chunk <= 0) first_chunk = kDefaultFirstChunk;
  if (max_chunk < 1) max_chunk = 1;
  if (first_chunk > max_chunk) first_chunk = max_chunk;
  auto* tree = static_cast<BTree*>(getmem(sizeof(BTree)));
  tree->max_chunk = max_chunk;
  tree->red_black = red_black;
  tree->chunks = static_cast<BTreeChunk*>(xar_alloc(0, sizeof(BTreeChunk), 4));
  add_chunk(tree, first_chunk);
  return tree;
}

BTree* btree_create_plain(int first_chunk) { return btree_create_pool(first_chunk, 8192, 0); }
BTree* btree_create(int first_chunk) { return btree_create_pool(first_chunk, 6553, 1); }

// Releasing the blocks releases every node at once, so node pointers die with the tree. What the
// data pointers refer to is left alone.
void btree_destroy(BTree** holder) {
  if (!holder || !*holder) return;
  BTree* tree = *holder;
  for (int i = 0; i < XAR_COUNT(&tree->chunks); ++i) rlsmem(tree->chunks[i].block);
  XAR_FREE(&tree->chunks);
  rlsmem(tree);
  *holder = nullptr;
}

void btree_free(BTree** holder) { btree_destroy(holder); }

BTreeNode* btree_node_alloc(BTree* tree) {
  BTreeNode* node = nullptr;
  // A red-black tree reuses freed nodes before touching fresh ones; a plain tree uses up the fresh
  // end first and falls back on freed nodes.
  if (tree->red_black) node = pop_free(tree);
  if (!node) node = take_fresh(tree);
  if (!node && !tree->red_black) node = pop_free(tree);
  if (!node) {
    BTreeChunk* last = static_cast<BTreeChunk*>(XAR_LAST(&tree->chunks));
    // Each new chunk doubles the last one up to the maximum: from 512 a red-black tree goes to
    // 1024, 2048, 4096 and then 6553. Both bounds are at least 1, so the take_fresh that follows
    // finds a node.
    int capacity = last ? 2 * last->capacity : kDefaultFirstChunk;
    if (capacity > tree->max_chunk) capacity = tree->max_chunk;
    add_chunk(tree, capacity);
    node = take_fresh(tree);
  }
  // Wipes the free-list index left in a reused node, and makes the colour red, whose value is 0.
  memset(node, 0, sizeof *node);
  return node;
}

// Finds the owning chunk by address, then puts the node at the head of that chunk's free list.
// Freeing index 3 and then 5 gives the list 5, 3, -1. A pointer outside all chunks, or not at the
// start of a node, is ignored. The node must already be unlinked from the tree.
void btree_node_free(BTree* tree, BTreeNode* node) {
  if (!tree || !node) return;
  for (int i = XAR_COUNT(&tree->chunks) - 1; i >= 0; --i) {
    BTreeChunk& c = tree->chunks[i];
    auto off = reinterpret_cast<char*>(node) - reinterpret_cast<char*>(c.block);
    if (off < 0 || off >= static_cast<ptrdiff_t>(c.capacity * sizeof(BTreeNode))) continue;
    if (off % static_cast<ptrdiff_t>(sizeof(BTreeNode)) != 0) return;
    memset(node, 0, sizeof *node);
    memcpy(node, &c.first_free, sizeof c.first_free);
    c.first_free = static_cast<int>(off / static_cast<ptrdiff_t>(sizeof(BTreeNode)));
    return;
  }
}

int btree_chunk_count(const BTree* tree) { return tree ? XAR_COUNT(&tree->chunks) : 0; }
int btree_chunk_capacity(const BTree* tree, int chunk) {
  if (!tree || chunk < 0 || chunk >= XAR_COUNT(&tree->chunks)) return 0;
  return tree->chunks[chunk].capacity;
}

// Plain descent to an empty link, with no rebalancing and no colour set. compare gets the node's
// data first, the reverse of btree_find, so a positive answer means the new data belongs to the
// left.
int insert_into_btree(BTree* tree, BTreeNode** node_holder, void* data, BtCompare compare,
                      int mode) {
  if (!tree) return 0;
  BTreeNode* parent = nullptr;
  // link addresses the pointer that will receive the node, so an empty tree and a left or right
  // child need no separate cases.
  BTreeNode** link = &tree->root;
  for (BTreeNode* cur = tree->root; cur;) {
    int c = compare(cur->data, data);
    if (c == 0) {
      if (mode == 0) {
        // A node supplied by the caller is not overwritten, so after a refusal the caller still
        // holds its own node.
        if (node_holder && !*node_holder) *node_holder = cur;
        return 0;
      }
      if (mode != 1 && mode != 2) {
        out_printf("Illegal mode in insert_into_btree().\n");
        return 0;
      }
      // An equal key continues down as if smaller or larger, so in order the new node ends up
      // before (mode 1) or after (mode 2) all its equals.
      c = mode == 1 ? 1 : -1;
    }
    parent = cur;
    link = c > 0 ? &cur->left : &cur->right;
    cur = *link;
  }
  BTreeNode* node = node_holder && *node_holder ? *node_holder : btree_node_alloc(tree);
  node->data = data;
  node->parent = parent;
  node->left = node->right = nullptr;
  *link = node;
  if (node_holder) *node_holder = node;
  return 1;
}

// With mode 0 and an equal key present, the result is the node already in the tree, not a new one.
BTreeNode* insert_into_btree_new(BTree* tree, void* data, BtCompare compare, int mode) {
  BTreeNode* node = nullptr;
  insert_into_btree(tree, &node, data, compare, mode);
  return node;
}

int insert_into_btree_node(BTree* tree, BTreeNode* node, BtCompare compare, int mode) {
  if (!node) return 0;
  return insert_into_btree(tree, &node, node->data, compare, mode);
}

// Among equal keys the one nearest the root is returned, which need not be the first in order.
BTreeNode* btree_find(const BTree* tree, const void* key, BtCompare compare) {
  if (!tree || !compare) return nullptr;
  BTreeNode* cur = tree->root;
  while (cur) {
    int c = compare(key, cur->data);
    if (c == 0) return cur;
    cur = c < 0 ? cur->left : cur->right;
  }
  return nullptr;
}

// lower and upper record the last turn right and the last turn left. With 20 at the root above 10
// and 30, key 25 misses and gives 20 and 30. A hit ends the descent at once, so they then hold
// just what was passed on the way: key 20 leaves both null.
int btree_find_with_neighbours(const BTree* tree, const void* key, BtCompare compare,
                               BTreeNode** node, BTreeNode** lower, BTreeNode** upper) {
  BTreeNode *lo = nullptr, *up = nullptr, *hit = nullptr;
  for (BTreeNode* cur = tree ? tree->root : nullptr; cur;) {
    int c = compare(key, cur->data);
    if (c == 0) {
      hit = cur;
      break;
    }
    if (c < 0) {
      up = cur;
      cur = cur->left;
    } else {
      lo = cur;
      cur = cur->right;
    }
  }
  if (node) *node = hit;
  if (lower) *lower = lo;
  if (upper) *upper = up;
  return hit != nullptr;
}

BTreeNode* btree_leftmost(BTreeNode* node) {
  while (node && node->left) node = node->left;
  return node;
}

BTreeNode* btree_rightmost(BTreeNode* node) {
  while (node && node->right) node = node->right;
  return node;
}

// Steps through the tree in order using parent links, with no stack; a null current starts at the
// first node for the direction. Fetch the next node before deleting the current one, since
// deletion wipes its links.
BTreeNode* next_btree_node(const BTree* tree, BTreeNode* current, int mode) {
  if (mode != 0 && mode != 1) {
    out_printf("Unknown mode in next_btree_node()\n");
    return nullptr;
  }
  if (!tree) return nullptr;
  bool up = mode == 0;
  if (!current) return up ? btree_leftmost(tree->root) : btree_rightmost(tree->root);
  BTreeNode* side = up ? current->right : current->left;
  if (side) return up ? btree_leftmost(side) : btree_rightmost(side);
  BTreeNode* cur = current;
  BTreeNode* parent = cur->parent;
  // Climbs while coming from the side already visited. Going up from 30, the right child of root
  // 20, the climb passes 20 and ends with null.
  while (parent && cur == (up ? parent->right : parent->left)) {
    cur = parent;
    parent = parent->parent;
  }
  return parent;
}

// ---- Red-black balance ----

namespace {

// Missing children count as black, so the balance steps can ask about them without null tests.
int colour_of(const BTreeNode* n) { return n ? n->colour : BTREE_BLACK; }

// The two halves of every balance step mirror each other: side 0 is left,
// side 1 right.
BTreeNode*& child(BTreeNode* n, int side) { return side ? n->right : n->left; }

// Lifts x's child on the far side of `side` into x's place; x goes down on
// `side` (side 0: a left rotation).
void rotate(BTree* tree, BTreeNode* x, int side) {
  // y must exist. Its inner subtree lies between x and y in order, so it can change parents
  // without disturbing the order.
  BTreeNode* y = child(x, !side);
  child(x, !side) = child(y, side);
  if (child(y, side)) child(y, side)->parent = x;
  y->parent = x->parent;
  if (!x->parent) tree->root = y;
  else if (x == x->parent->left) x->parent->left = y;
  else x->parent->right = y;
  child(y, side) = x;
  x->parent = y;
}

// Puts v (may be null) in u's place under u's parent.
void transplant(BTree* tree, BTreeNode* u, BTreeNode* v) {
  if (!u->parent) tree->root = v;
  else if (u == u->parent->left) u->parent->left = v;
  else u->parent->right = v;
  if (v) v->parent = u->parent;
}

// Repairs a red node under a red parent; the number of blacks on each path stays equal throughout.
// Inserting 10, 20, 30 in turn: 30 and its parent 20 are both red with no uncle, so 20 turns
// black, 10 red, and a left rotation puts 20 on top.
void insert_fixup(BTree* tree, BTreeNode* x) {
  while (x != tree->root && x->parent->colour == BTREE_RED) {
    BTreeNode* p = x->parent;
    BTreeNode* g = p->parent;  // exists: a red parent is never the root
    int side = p == g->right;  // the parent's side under the grandparent
    BTreeNode* uncle = child(g, !side);
    // A red uncle allows recolouring alone, but the grandparent is now red and may clash with its
    // own parent, so the check moves two levels up.
    if (colour_of(uncle) == BTREE_RED) {
      p->colour = uncle->colour = BTREE_BLACK;
      g->colour = BTREE_RED;
      x = g;
      continue;
    }
    if (x == child(p, !side)) {  // inner node: turn it to the outside first
      x = p;
      rotate(tree, x, side);
      p = x->parent;
    }
    p->colour = BTREE_BLACK;
    g->colour = BTREE_RED;
    rotate(tree, g, !side);
  }
  // The loop may have left the root red; blackening it adds one black to every path alike.
  tree->root->colour = BTREE_BLACK;
}

// x (may be null) is one black short; parent is its parent.
void delete_fixup(BTree* tree, BTreeNode* x, BTreeNode* parent) {
  // A null x has no parent link to follow, which is why parent is passed along. If the deletion
  // emptied the tree, x and the root are both null and the loop does not run.
  while (x != tree->root && colour_of(x) == BTREE_BLACK) {
    int side = x == parent->right;
    BTreeNode* w = child(parent, !side);  // the sibling exists: it carries the extra black
    // A red sibling is rotated above the parent, which gives x a black sibling for the cases
    // below.
    if (colour_of(w) == BTREE_RED) {
      w->colour = BTREE_BLACK;
      parent->colour = BTREE_RED;
      rotate(tree, parent, side);
      w = child(parent, !side);
    }
    if (colour_of(w->left) == BTREE_BLACK && colour_of(w->right) == BTREE_BLACK) {
      // Reddening the sibling takes one black from its side too, so the whole subtree is now one
      // short and the problem moves to the parent. A red parent ends the loop and is painted black
      // below.
      w->colour = BTREE_RED;
      x = parent;
      parent = x->parent;
      continue;
    }
    if (colour_of(child(w, !side)) == BTREE_BLACK) {  // far child black: near one to the far side
      child(w, side)->colour = BTREE_BLACK;
      w->colour = BTREE_RED;
      rotate(tree, w, !side);
      w = child(parent, !side);
    }
    // The sibling rises with the parent's old colour, and the blackened parent supplies the black
    // that x's side lacked. Setting x to the root ends the loop.
    w->colour = parent->colour;
    parent->colour = BTREE_BLACK;
    child(w, !side)->colour = BTREE_BLACK;
    rotate(tree, parent, side);
    x = tree->root;
  }
  if (x) x->colour = BTREE_BLACK;
}

}  // namespace

BTreeNode* btree_insert_balanced(BTree* tree, void* data, BtCompare compare) {
  if (!tree) return nullptr;
  // The node is allocated before the insert on purpose: with a null holder, a refused duplicate
  // would hand back the node already in the tree, and the free below would release that one.
  BTreeNode* node = btree_node_alloc(tree);
  if (!insert_into_btree(tree, &node, data, compare, 0)) {
    btree_node_free(tree, node);
    return nullptr;
  }
  node->colour = BTREE_RED;
  insert_fixup(tree, node);
  return node;
}

// Unlinks exactly the node asked for: a node with two children is replaced
// in the tree by its in-order successor's node, so every other node (and
// whoever holds it) keeps its data.
int btree_delete_node(BTree* tree, BTreeNode* z) {
  if (!tree || !z) return 0;
  BTreeNode* x;
  BTreeNode* x_parent;
  // The colour that matters is the one vanishing from its place: z's own with at most one child,
  // otherwise the successor's, because the successor takes over z's colour.
  int removed_colour = z->colour;
  if (!z->left) {
    x = z->right;
    x_parent = z->parent;
    transplant(tree, z, z->right);
  } else if (!z->right) {
    x = z->left;
    x_parent = z->parent;
    transplant(tree, z, z->left);
  } else {
    BTreeNode* y = btree_leftmost(z->right);
    removed_colour = y->colour;
    x = y->right;
    if (y->parent == z) {
      // The successor is z's direct child and keeps its right subtree, so x hangs under y after
      // the move, not under z.
      x_parent = y;
    } else {
      x_parent = y->parent;
      transplant(tree, y, y->right);
      y->right = z->right;
      y->right->parent = y;
    }
    transplant(tree, z, y);
    y->left = z->left;
    y->left->parent = y;
    y->colour = z->colour;
  }
  // Losing a red node changes no black count. Pool nodes of a plain tree stay red, so for them
  // this is an ordinary unbalanced deletion.
  if (removed_colour == BTREE_BLACK) delete_fixup(tree, x, x_parent);
  // z is released only after the repair; its data pointer is dropped, not freed.
  btree_node_free(tree, z);
  return 1;
}

// Removes one node per call; further nodes with an equal key stay.
int btree_delete_key(BTree* tree, const void* key, BtCompare compare) {
  if (!tree || !compare) return 0;
  BTreeNode* node = btree_find(tree, key, compare);
  if (!node) return 0;
  return btree_delete_node(tree, node);
}

// Prints the right subtree first, so the tree appears turned on its side: largest on top, root at
// the left margin, three columns per level. The recursion goes as deep as the tree is high.
void btree_visit(const BTreeNode* node, void (*print)(void* data), int depth) {
  if (!node) return;
  btree_visit(node->right, print, depth + 1);
  out_printf("%*s [%c] ", 3 * depth, " ", node->colour == BTREE_BLACK ? 'B' : 'R');
  if (print) print(node->data);
  out_printf("\n");
  btree_visit(node->left, print, depth + 1);
}

void btree_dump(const BTree* tree, void (*print)(void* data)) {
  if (tree) btree_visit(tree->root, print, 0);
  out_printf("\n\n");
}
