// Partial-order sort: orders items so that each comes after the items it
// depends on, asking the caller pair by pair which must come first and how
// strongly. Cycles are found by depth-first search and broken at their
// weakest edge; cycles of unbreakable edges only fail the sort.
#pragma once

#include <cstdio>

// Relation code for items i < j: bits 5-7 strength of i-before-j
// (0 none .. 4 unbreakable), bit 8 its propagate flag; bits 10-12 and 13
// the same for j-before-i. Propagation is not supported (warned about).
enum { PO_STRENGTH_UNBREAKABLE = 4, PO_PROPAGATE = 8 };
inline int po_relation_code(int i_before_j, int j_before_i) {
  return i_before_j * 32 + j_before_i * 1024;
}

typedef int (*PoRelation)(void* base, int i, int j, void* user);
typedef int (*PoPriority)(void* base, int i, int j, void* extra);
typedef int (*PoEdgeCompare)(void* base, int a1, int b1, int a2, int b2, void* user);

struct PoEdge {
  int target;  // -1 once cut
  int kind;    // strength, with PO_PROPAGATE
};

struct PoItem {
  PoEdge* edges;  // expandable array
  void* item;
  int unplaced_parents;  // -10 once placed
  int depth;             // -1 when not on the search stack
  int state;             // 0 unsearched, 1 on the stack, 2 finished, 3 list head
  PoItem* prev;
  PoItem* next;
};

// On success *result (a getmem array of count item addresses, the caller
// releases it) and 0; E_CIRCULAR_REFERENCE (106) with *result null when
// unbreakable cycles remain. cycles (may be null): address of an expandable
// array of int expandable arrays, one per cycle recorded, each starting and
// ending at its smallest index. count <= 0: *result null and 0.
int get_partial_order_with_circles(void* base, int count, int item_size, PoRelation relation,
                                   PoPriority priority, PoEdgeCompare edge_compare, void* user,
                                   void* extra, void* cycles, void*** result);
// Edge ranking: 1 when edge 2 is the better one to cut, -1 edge 1, 0 same.
int sortpartl_edge_compare(void* base, int a1, int b1, int k1, int a2, int b2, int k2,
                           PoEdgeCompare edge_compare, void* user);

// Orders fixed-size elements by compare(a, b, user) (< 0: a first); 1 with
// the elements unchanged when a cycle prevents a complete order.
typedef int (*PoElemCompare)(const void* a, const void* b, void* user);
int partial_sort_elems(void* elems, int count, int elsize, PoElemCompare compare, void* user);

// Dumps of an item table (file null: standard output).
void sortpartl_print_nodes(const PoItem* items, int count, FILE* file);
void sortpartl_write_nodes(const PoItem* items, int count);  // "nodelist.dat"
void sortpartl_print_nodes_stdout(const PoItem* items, int count);
void sortpartl_print_loops(const PoItem* items, int count, int item);
