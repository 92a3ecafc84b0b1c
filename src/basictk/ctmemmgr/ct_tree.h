// Priority queues (binary heaps of word-sized items) and binary search trees
// (plain and red-black) whose nodes come from a pool of chunks owned by the
// tree. Compare functions answer negative, zero or positive. No locks: a
// queue or tree belongs to one owner.
#pragma once

#include <cstdint>

typedef intptr_t PqItem;  // an int or a pointer
typedef int (*PqCompare)(void* user, PqItem a, PqItem b);  // null: a - b
typedef void (*PqPosition)(void* user, PqItem item, int index);

struct PQueue {
  PqCompare compare;
  void* user;
  int direction;  // 0: smallest on top; 1: largest on top
  PqItem* heap;   // expandable array in heap order
  int capacity;
  int size;
};

struct PQueued {
  PqCompare compare;
  PqPosition position;  // told every time an item lands at a heap index
  void* user;
  int direction;
  PqItem* heap;
  int capacity;
  int size;
};

PQueue* pqueue_create(PqCompare compare, void* user, int capacity, int direction);
void pqueue_push(PQueue* q, PqItem item);
int pqueue_is_empty(const PQueue* q);
PqItem pqueue_inquire_smallest(const PQueue* q);  // -1 when empty
PqItem pqueue_pop(PQueue* q);                     // -1 when empty
void pqueue_free(PQueue** holder);

PQueued* pqueued_create(PqCompare compare, PqPosition position, void* user, int capacity,
                        int direction);
int pqueued_push(PQueued* q, PqItem item);  // final index
int pqueued_is_empty(const PQueued* q);
PqItem pqueued_inquire_top(const PQueued* q);
PqItem pqueued_pop(PQueued* q);
PqItem pqueued_del(PQueued* q, int index);
void pqueued_free(PQueued** holder);

// A tree node; red-black trees use the colour (0 red, 1 black).
struct BTreeNode {
  BTreeNode* parent;
  BTreeNode* left;
  BTreeNode* right;
  void* data;
  int colour;
};

struct BTreeChunk;
struct BTree {
  BTreeNode* root;
  BTreeChunk* chunks;  // expandable array of chunk records
  int max_chunk;       // largest chunk, in nodes
  int red_black;
};

// compare(node data, data) for insertion; compare(key, node data) for lookups.
typedef int (*BtCompare)(const void* a, const void* b);

enum { BTREE_RED = 0, BTREE_BLACK = 1 };

BTree* btree_create_pool(int first_chunk, int max_chunk, int red_black);
BTree* btree_create_plain(int first_chunk);  // chunks up to 8192 nodes
BTree* btree_create(int first_chunk);        // red-black; chunks up to 6553 nodes
void btree_destroy(BTree** holder);
void btree_free(BTree** holder);
// Node pool of a tree (insert_into_btree_node takes nodes from here).
BTreeNode* btree_node_alloc(BTree* tree);
void btree_node_free(BTree* tree, BTreeNode* node);
int btree_chunk_count(const BTree* tree);
int btree_chunk_capacity(const BTree* tree, int chunk);

// mode 0: equal keys refused; 1: equal goes left; 2: equal goes right.
// *node_holder: the node to link (null: one from the pool); with mode 0 and
// an equal key present it receives that node when it was null. 1 / 0.
int insert_into_btree(BTree* tree, BTreeNode** node_holder, void* data, BtCompare compare,
                      int mode);
BTreeNode* insert_into_btree_new(BTree* tree, void* data, BtCompare compare, int mode);
int insert_into_btree_node(BTree* tree, BTreeNode* node, BtCompare compare, int mode);
BTreeNode* btree_find(const BTree* tree, const void* key, BtCompare compare);
int btree_find_with_neighbours(const BTree* tree, const void* key, BtCompare compare,
                               BTreeNode** node, BTreeNode** lower, BTreeNode** upper);
BTreeNode* next_btree_node(const BTree* tree, BTreeNode* current, int mode);  // 0 up, 1 down
BTreeNode* btree_leftmost(BTreeNode* node);
BTreeNode* btree_rightmost(BTreeNode* node);
BTreeNode* btree_insert_balanced(BTree* tree, void* data, BtCompare compare);
int btree_delete_node(BTree* tree, BTreeNode* node);
int btree_delete_key(BTree* tree, const void* key, BtCompare compare);
void btree_dump(const BTree* tree, void (*print)(void* data));
void btree_visit(const BTreeNode* node, void (*print)(void* data), int depth);
