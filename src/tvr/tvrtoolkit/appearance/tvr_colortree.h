// Colour tree: an octree over 8-bit red, green and blue that reduces the
// colours added to it to a bounded set, and gives each kept colour a
// hardware index (a cell from a free list).
//
// Colours are added as leaves at the reduction depth (locked colours at the
// tree's depth); when the unlocked leaves reach the maximum, the deepest
// intermediate nodes are pruned into leaves of their weighted average
// colour, level by level up to depth 1, so the tree never keeps more than
// the maximum once a level with nodes is left. Locked leaves are never
// pruned. The tree and its nodes are owned by the tree; clrTreeFree
// releases everything. Not locked: one thread uses a tree at a time.
#pragma once

#include <cstdint>

enum { CLR_TREE_MAX_LEAVES = 4000, CLR_INTERMEDIATE = -2, CLR_NO_CELL = -1 };
constexpr uint32_t kClrColorFlag = 0x20000000u;

struct clrNode;
struct clrTree;

struct clrFreeList {
  int32_t cells;
  int32_t* next;  // getmem block of cells links, -1 at the end
  int32_t first, last;
  int32_t count;
};

struct clrEntry {
  int32_t hw_index;
  int32_t red, green, blue;
};

// depth clamped to 2-8, maximum to 4000 (and at least 1).
clrTree* clrTreeCreate(int32_t depth, int32_t maximum);
void clrTreeFree(clrTree** tree);
// 1 when a new leaf was made.
int clrTreeAddRgb3i(clrTree* tree, int32_t red, int32_t green, int32_t blue, int32_t hw_index,
                    int locked);
// The hardware index of the nearest leaf; -1 for a tree without leaves.
int32_t clrTreeLookup(const clrTree* tree, int32_t red, int32_t green, int32_t blue);
// Removes the leaf of that index (and parents left empty); 1 when removed.
int clrTreeDelete(clrTree* tree, int32_t hw_index);
// The old maximum; the tree is reduced to the new one where it can be.
int32_t clrTreeChangeSize(clrTree* tree, int32_t maximum);
int32_t clrTreeUnlockedCount(const clrTree* tree);
int32_t clrTreeTotalCount(const clrTree* tree);
// New expandable arrays (XAR_FREE them) in traversal order (children 0-7,
// depth first): colour words with kClrColorFlag / entries. Null without leaves.
uint32_t* clrTreeColorMap(const clrTree* tree);
clrEntry* clrTreeEntries(const clrTree* tree);
// Gives the new tree's unlocked leaves cells, keeping an old tree's cells
// for close colours.
void clrTreeUpdate(clrTree* tree, clrTree* old_tree, clrFreeList* free_list);
void clrTreeDump(const clrTree* tree);

// Free list of cells 0 to cells - 1; created empty.
clrFreeList* clrFreeListCreate(int32_t cells);
void clrFreeListFree(clrFreeList** list);
void clrFreeListAppend(clrFreeList* list, int32_t cell);
int32_t clrFreeListPrepend(clrFreeList* list, int32_t cell);  // the new count
int32_t clrFreeListRemove(clrFreeList* list);                 // -1 when empty
int32_t clrFreeListCount(const clrFreeList* list);
int clrFreeListContains(const clrFreeList* list, int32_t cell);
void clrFreeListCopy(clrFreeList* target, const clrFreeList* source);  // same size only

// A pair of 32-bit values with two optional owned blocks of 280 bytes.
enum { CLR_PAIR_BLOCK_SIZE = 280 };
struct clrPair {
  int32_t id;
  int32_t value[2];
  void* block[2];  // getmem blocks of CLR_PAIR_BLOCK_SIZE bytes, or null
};
// Values -1 and no blocks; with values and blocks (copied; may be null).
clrPair* clrPairCreate();
clrPair* clrPairCreateWith(int32_t id, int32_t a, int32_t b, const void* block_a,
                           const void* block_b);
clrPair* clrPairCopy(const clrPair* pair);  // deep
// index 0 or 1; the old value (-1 for another index).
int32_t clrPairReplaceValue(clrPair* pair, int index, int32_t value);
int32_t clrPairValue(const clrPair* pair, int index);
// Copies block (or clears); the old block is freed.
void clrPairReplaceBlock(clrPair* pair, int index, const void* block);
const void* clrPairBlock(const clrPair* pair, int index);
void clrPairFree(clrPair** pair);
