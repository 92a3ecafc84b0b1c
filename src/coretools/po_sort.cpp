// Partial-order sort with cycle cutting, and the plain partial sort of
// fixed-size elements.
#include "coretools/po_sort.h"

#include <cstring>

#include "basictk/ctmemmgr/ct_sort.h"
#include "coretools/ct_status.h"
#include "basictk/ctmemmgr/ct_tree.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// Builds a directed graph from pairwise answers, removes its cycles and then emits items whose
// parents have all been placed. get_partial_order_with_circles drives the full sort: it fills a
// Sorter with edges, resolve_circular_refs searches depth first and cuts, and order_items places,
// so cutting must be done before placing starts. The steps share unplaced_parents, which add_edge
// raises and decr_parents lowers, both for a cut edge and for a placed parent. partial_sort_elems
// is a separate, simpler sort that never cuts, and the print functions dump an item table.
constexpr int kPlaced = -10;
enum { kUnsearched = 0, kOnStack = 1, kFinished = 2, kHead = 3 };

// Drops the propagate bit: kind 10 (8 + 2) has strength 2.
int strength(int kind) { return kind & 7; }

struct StackEntry {
  int item;
  int edge;
};

// State of one sort, shared by the helpers. items and stack belong to it and go in free_items;
// base, user, extra and cycles stay the caller's.
struct Sorter {
  void* base;
  int count;
  PoItem* items;  // count + 1 records, the last is the list head
  StackEntry* stack;
  // Kept here and not in a local because a deep search may unlink the very item the outer walk
  // would visit next.
  PoItem* walk_next;  // the item the list walk visits next
  PoEdgeCompare edge_compare;
  void* user;
  void* cycles;  // caller's holder or null
  PoPriority priority;
  void* extra;
};

int index_of(const Sorter& s, const PoItem* p) { return static_cast<int>(p - s.items); }

// Makes a precede b. The count on b must match the live edges into it, since order_items places b
// when it reaches zero.
void add_edge(Sorter& s, int a, int b, int kind) {
  PoEdge e{b, kind};
  xar_alloc_or_append(&s.items[a].edges, 1, sizeof(PoEdge), 1, &e);
  s.items[b].unplaced_parents += 1;
}

// Rotates the members so that the smallest index leads: {5, 2, 7} is stored as {2, 7, 5, 2}. The
// new array passes to the caller's holder.
void record_cycle(Sorter& s, const int* members, int n) {
  if (!s.cycles || n < 1) return;
  int start = 0;
  for (int k = 1; k < n; ++k)
    if (members[k] < members[start]) start = k;
  int* cycle = static_cast<int*>(xar_alloc(n + 1, sizeof(int), 4));
  for (int k = 0; k < n; ++k) cycle[k] = members[(start + k) % n];
  cycle[n] = cycle[0];
  xar_alloc_or_append(s.cycles, 1, sizeof(int*), 4, &cycle);
}

void unlink_item(Sorter& s, PoItem* p) {
  if (!p->prev || !p->next) {
    dbg_err_crash("sortpartl_set_state", "invalid NULL list");
    return;
  }
  // Move the outer walk past p before its links are cleared, or it would go on from an item that
  // is no longer in the list.
  if (s.walk_next == p) s.walk_next = p->next;
  p->prev->next = p->next;
  p->next->prev = p->prev;
  // Null links mark the item as out of the list; the check above uses them to catch a second
  // unlink.
  p->prev = p->next = nullptr;
}

void set_state(Sorter& s, PoItem* p, int state) {
  if (state > kHead) {
    dbg_err_crash("sortpartl_set_state", "unknown state %d", state);
    return;
  }
  p->state = state;
  // A finished item leaves the list at once, so an empty list tells resolve_circular_refs that the
  // search is complete.
  if (state == kFinished) unlink_item(s, p);
}

void decr_parents(PoItem* p) {
  // A placed item holds -10, so this also catches an edge into an item that was placed too early.
  if (p->unplaced_parents <= 0) {
    dbg_err_crash("sortpartl_decr_n_unplaced_parents", "Inconsistency in parent count");
    return;
  }
  p->unplaced_parents -= 1;
}

// 1: the edge of stack entry y is the better one to cut, -1: x's, 0 same.
int which_edge_to_cut(const Sorter& s, const StackEntry& x, const StackEntry& y) {
  // The edge of a stack entry is -1 until its frame picks one, and must not be used as an index
  // before that.
  if (x.item < 0 || x.edge < 0 || y.item < 0 || y.edge < 0) {
    dbg_err_crash("sortpartl_which_edge_to_cut", "invalid_input");
    return 0;
  }
  const PoEdge& e1 = s.items[x.item].edges[x.edge];
  const PoEdge& e2 = s.items[y.item].edges[y.edge];
  return sortpartl_edge_compare(s.base, x.item, e1.target, e1.kind, y.item, e2.target, e2.kind,
                                s.edge_compare, s.user);
}

// The stack from `from` to `to` - 1 is a cycle: record it, cut its best edge.
int close_stack_loop(Sorter& s, int from, int to) {
  int n = to - from;
  // Edges join two different items, so a real cycle has at least two of them.
  if (n < 2) {
    dbg_err_crash("sortpartl_close_stack_loop", "X- invalid %d-node circle!", n);
    return 0;
  }
  // A cycle with a strength 1 edge is cut without being recorded.
  bool has_weakest = false;
  for (int k = from; k < to; ++k) {
    const StackEntry& se = s.stack[k];
    if (strength(s.items[se.item].edges[se.edge].kind) == 1) has_weakest = true;
  }
  if (!has_weakest && s.cycles) {
    int* members = static_cast<int*>(getmem(n * static_cast<int>(sizeof(int))));
    for (int k = 0; k < n; ++k) members[k] = s.stack[from + k].item;
    record_cycle(s, members, n);
    rlsmem(members);
  }
  // On a tie the earlier entry stays. Example: with 0 to 1 of strength 2, 1 to 2 of strength 1 and
  // 2 to 0 of strength 3, best moves to the second edge and stays there; the final order is 2, 0,
  // 1.
  int best = from;
  for (int k = from + 1; k < to; ++k)
    if (which_edge_to_cut(s, s.stack[best], s.stack[k]) == 1) best = k;
  PoEdge& cut = s.items[s.stack[best].item].edges[s.stack[best].edge];
  // Strength outranks everything else in the comparison, so an unbreakable winner means the whole
  // cycle is unbreakable.
  if (strength(cut.kind) == PO_STRENGTH_UNBREAKABLE) {
    dbg_err_info("sortpartl_select_edge_to_cut",
                 "unable to cut loop -- only unbreakable edges found");
    return 2;
  }
  int target = cut.target;
  // The slot is marked, not removed, because the stack and the running search loops hold indices
  // into this edge array.
  cut.target = -1;
  decr_parents(&s.items[target]);
  return 1;
}

// Depth-first search from item. Returns 0 when nothing is pending, 1 while unwinding to the frame
// whose edge was cut, and 2 when a cycle could not be cut, which ends the whole search from this
// root.
int find_cut_loop_recur(Sorter& s, int item, int depth) {
  PoItem* p = &s.items[item];
  // Must come before the depth check: a cycle through all count items returns here with depth
  // equal to count.
  if (p->state == kOnStack) return close_stack_loop(s, p->depth, depth);
  if (p->state == kFinished) return 0;
  if (p->state != kUnsearched) {
    dbg_err_crash("sortpartl_find_cut_loop_recur", "unknown state");
    return 0;
  }
  if (depth >= s.count) {
    dbg_err_crash("find_cut_loop_recur", "stack handling error");
    return 0;
  }
  if (!p->prev || !p->next) dbg_err_crash("sortpartl_find_cut_loop_recur",
                                          "trying to visit an unlinked node");
  set_state(s, p, kOnStack);
  p->depth = depth;
  s.stack[depth] = StackEntry{item, -1};
  int answer = 0;
  int n = p->edges ? XAR_COUNT(&p->edges) : 0;
  for (int e = 0; e < n && answer == 0; ++e) {
    if (p->edges[e].target < 0) continue;
    s.stack[depth].edge = e;
    answer = find_cut_loop_recur(s, p->edges[e].target, depth + 1);
    // The cut edge is this frame's own, so unwinding stops here and the loop goes on with the next
    // edge.
    if (answer == 1 && p->edges[e].target < 0) answer = 0;
  }
  s.stack[depth] = StackEntry{-1, -1};
  p->depth = -1;
  if (answer == 1) {
    // The cut lies nearer the root, so this item was left half searched. It stays in the list and
    // is searched afresh later.
    p->state = kUnsearched;
  } else {
    // Answer 2 also finishes the item although some edges may be untried; the sort can no longer
    // succeed by then.
    set_state(s, p, kFinished);
  }
  return answer;
}

// Links the items into a ring closed by the head record and searches until the ring is empty. A
// cut edge belongs to a frame on the stack, so unwinding ends at or above the root; the root
// itself ends finished and the ring shrinks.
void resolve_circular_refs(Sorter& s) {
  PoItem* head = &s.items[s.count];
  head->state = kHead;
  head->prev = head->next = head;
  for (int i = 0; i < s.count; ++i) {
    PoItem* p = &s.items[i];
    p->state = kUnsearched;
    p->depth = -1;
    p->prev = head->prev;
    p->next = head;
    head->prev->next = p;
    head->prev = p;
  }
  // Guard against an endless walk: 3 items give 3 * 4 / 2 + 2 = 8 passes.
  const int64_t limit = static_cast<int64_t>(s.count) * (s.count + 1) / 2 + 2;
  int64_t passes = 0;
  PoItem* cur = head->next;
  while (head->next != head) {
    if (cur == head) {
      if (++passes >= limit) {
        dbg_err_crash("sortpartl_resolve_circular_refs", "bug found");
        break;
      }
      cur = head->next;
      continue;
    }
    // Saved before the search, which unlinks cur and clears its next pointer.
    s.walk_next = cur->next;
    if (cur->state == kUnsearched) {
      find_cut_loop_recur(s, index_of(s, cur), 0);
    } else {
      dbg_err_crash("sortpartl_resolve_circular_refs", "invalid list of unsearched nodes");
    }
    cur = s.walk_next;
  }
}

// Falls back on the index when there is no priority or it gives 0, so two different items never
// tie and the order is repeatable.
int queue_compare(void* user, PqItem a, PqItem b) {
  auto* s = static_cast<Sorter*>(user);
  if (s->priority) {
    int c = s->priority(s->base, static_cast<int>(a), static_cast<int>(b), s->extra);
    if (c != 0) return c;
  }
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Places ready items; the number placed.
int order_items(Sorter& s, void** out) {
  // With a priority, all ready items go through the queue. Without one, scan walks the indices
  // upward and the queue holds just the items that scan passed while they were still waiting.
  PQueue* q = pqueue_create(queue_compare, &s, s.count / 3 + 1, 0);
  int placed = 0;
  int scan = 0;
  if (s.priority)
    for (int i = 0; i < s.count; ++i)
      if (s.items[i].unplaced_parents == 0) pqueue_push(q, i);
  for (;;) {
    int next = -1;
    if (!pqueue_is_empty(q)) {
      next = static_cast<int>(pqueue_pop(q));
      if (!s.priority && next >= scan) {
        dbg_err_crash("sortpartl_order_items", "priority queue looks bad");
      }
    } else if (!s.priority) {
      while (scan < s.count && s.items[scan].unplaced_parents != 0) ++scan;
      if (scan >= s.count) break;
      next = scan++;
    } else {
      break;
    }
    PoItem* p = &s.items[next];
    if (p->unplaced_parents != 0) {
      dbg_err_crash("sortpartl_order_items", "unvalid next node");
      continue;
    }
    out[placed++] = p->item;
    p->unplaced_parents = kPlaced;
    int n = p->edges ? XAR_COUNT(&p->edges) : 0;
    for (int e = 0; e < n; ++e) {
      int t = p->edges[e].target;
      if (t < 0) continue;
      PoItem* child = &s.items[t];
      decr_parents(child);
      // Without a priority, a child at or after scan is left for the scan; pushing it too would
      // place it twice. Example: if 2 must precede 0 and 1 is free, the scan passes 0 and places 1
      // and 2, then 0 is pushed, giving 1, 2, 0.
      if (child->unplaced_parents == 0 && (s.priority || t < scan)) pqueue_push(q, t);
    }
  }
  pqueue_free(&q);
  return placed;
}

void free_items(Sorter& s) {
  for (int i = 0; i <= s.count; ++i)
    if (s.items[i].edges) XAR_FREE(&s.items[i].edges);
  rlsmem(s.items);
  rlsmem(s.stack);
}

}  // namespace

int sortpartl_edge_compare(void* base, int a1, int b1, int k1, int a2, int b2, int k2,
                           PoEdgeCompare edge_compare, void* user) {
  // The caller's comparison is asked only between edges of equal strength.
  if (strength(k1) != strength(k2)) return strength(k2) < strength(k1) ? 1 : -1;
  if (edge_compare) {
    // The caller's sign is turned round: positive picks edge 1 for cutting, negative picks edge 2.
    int c = edge_compare(base, a1, b1, a2, b2, user);
    if (c > 0) return -1;
    if (c < 0) return 1;
  }
  // Without a preference the edge from the higher index goes: of 0 to 3 and 3 to 0 the second is
  // cut, which keeps the input order.
  if (a1 != a2) return a2 > a1 ? 1 : -1;
  if (b1 == b2) return 0;
  return b2 > b1 ? 1 : -1;
}

int get_partial_order_with_circles(void* base, int count, int item_size, PoRelation relation,
                                   PoPriority priority, PoEdgeCompare edge_compare, void* user,
                                   void* extra, void* cycles, void*** result) {
  if (result) *result = nullptr;
  // Tested before result, so an empty input succeeds even when result is null.
  if (count <= 0) return E_NO_ERROR;
  if (!result) return E_INVALID_INPUT;
  Sorter s{};
  s.base = base;
  s.count = count;
  s.edge_compare = edge_compare;
  s.user = user;
  s.cycles = cycles;
  s.priority = priority;
  s.extra = extra;
  // The extra record is the list head. The loop below sets just item and depth, so edges and
  // unplaced_parents depend on getmem returning zeroed memory.
  s.items = static_cast<PoItem*>(getmem((count + 1) * static_cast<int>(sizeof(PoItem))));
  s.stack = static_cast<StackEntry*>(getmem((count + 1) * static_cast<int>(sizeof(StackEntry))));
  for (int i = 0; i <= count; ++i) {
    s.items[i].item = static_cast<char*>(base) + static_cast<int64_t>(i) * item_size;
    s.items[i].depth = -1;
    s.stack[i] = StackEntry{-1, -1};
  }
  bool propagate = false;
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      int code = relation ? relation(base, i, j, user) : 0;
      // Example: po_relation_code(2, 1) is 1088; 1088 / 32 = 34, masked to 2, and 1088 / 1024 = 1.
      int kij = (code / 32) & 15, kji = (code / 1024) & 15;
      if ((kij | kji) & PO_PROPAGATE) propagate = true;
      int sij = strength(kij), sji = strength(kji);
      if (sij == PO_STRENGTH_UNBREAKABLE && sji == PO_STRENGTH_UNBREAKABLE) {
        dbg_err_info("sortpartl_set_direct_refs", "unbreakable loop found -- between %d and %d",
                     i, j);
        // With both edges present the later search meets this cycle and cannot cut it, so the sort
        // ends in E_CIRCULAR_REFERENCE.
        add_edge(s, i, j, kij);
        add_edge(s, j, i, kji);
      } else if (sij == 0 || sji == 0) {
        if (sij > 0) add_edge(s, i, j, kij);
        else if (sji > 0) add_edge(s, j, i, kji);
      } else {
        if (sij > 1 && cycles) {
          int pair[2] = {i, j};
          record_cycle(s, pair, 2);
        }
        // A breakable two-item cycle is settled at once by adding one edge. Result 1 means j to i
        // is the better cut, so i before j is kept.
        if (sortpartl_edge_compare(base, i, j, kij, j, i, kji, edge_compare, user) == 1)
          add_edge(s, i, j, kij);
        else
          add_edge(s, j, i, kji);
      }
    }
  }
  if (propagate)
    dbg_err_warn("get_partial_order_with_circles", "ORDER_PROPAGATE not implemented yet");
  // A single item has no edges, and order_items can place it without a search.
  if (count >= 2) resolve_circular_refs(s);
  void** out = static_cast<void**>(getmem(count * static_cast<int>(sizeof(void*))));
  int placed = order_items(s, out);
  free_items(s);
  // Items on an uncut cycle never reach zero parents, nor do those that depend on them, so a short
  // count shows the failure.
  if (placed < count) {
    dbg_err_warn("get_partial_order_with_circles", "unable to resolve all circles");
    rlsmem(out);
    return E_CIRCULAR_REFERENCE;
  }
  *result = out;
  return E_NO_ERROR;
}

int partial_sort_elems(void* elems, int count, int elsize, PoElemCompare compare, void* user) {
  if (count < 2) return 0;
  struct Node {
    void* elem;
    int* successors;  // expandable array
    int preds;
    int placed;
  };
  auto* nodes = static_cast<Node*>(getmem(count * static_cast<int>(sizeof(Node))));
  // The other fields are not set here; successors, preds and placed must start as zero from
  // getmem.
  for (int i = 0; i < count; ++i) nodes[i].elem = static_cast<char*>(elems) + int64_t{i} * elsize;
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      int c = compare(nodes[i].elem, nodes[j].elem, user);
      int from = c < 0 ? i : j, to = c < 0 ? j : i;
      if (c == 0) continue;
      xar_alloc_or_append(&nodes[from].successors, 1, sizeof(int), 4, &to);
      nodes[to].preds += 1;
    }
  }
  void** order = static_cast<void**>(getmem(count * static_cast<int>(sizeof(void*))));
  int placed = 0;
  // A pass runs upward by index, so an element freed by a later one waits for the next pass. If 2
  // must precede 0, the first pass places 1 and 2, the second 0. A pass that places nothing ends
  // the loop.
  for (bool progress = true; progress;) {
    progress = false;
    for (int i = 0; i < count; ++i) {
      if (nodes[i].placed || nodes[i].preds != 0) continue;
      nodes[i].placed = 1;
      order[placed++] = nodes[i].elem;
      progress = true;
      int n = nodes[i].successors ? XAR_COUNT(&nodes[i].successors) : 0;
      for (int k = 0; k < n; ++k) nodes[nodes[i].successors[k]].preds -= 1;
    }
  }
  int rc = 1;
  if (placed == count) {
    // elems changes only here, once a full order is known. The entries of order point into elems
    // itself.
    ORDER_ARRAY(count, elems, order, elsize);
    rc = 0;
  }
  for (int i = 0; i < count; ++i)
    if (nodes[i].successors) XAR_FREE(&nodes[i].successors);
  rlsmem(nodes);
  rlsmem(order);
  return rc;
}

void sortpartl_print_nodes(const PoItem* items, int count, FILE* file) {
  if (!file) file = stdout;
  for (int i = 0; i < count; ++i) {
    const PoItem& p = items[i];
    fprintf(file, "Node %-7d: depth %d, n_u_p %d\n", i, p.depth, p.unplaced_parents);
    fprintf(file, "     %-7s  ", " ");
    int n = p.edges ? XAR_COUNT(&p.edges) : 0;
    for (int e = 0; e < n; ++e) {
      int k = strength(p.edges[e].kind);
      // Strength 3 gets no tag, and a cut edge shows as -1.
      const char* tag = k == 1 ? "S" : k == 2 ? "H" : k == 4 ? "U" : "";
      fprintf(file, "%s%d ", tag, p.edges[e].target);
    }
    fprintf(file, "\n");
  }
  fflush(file);
}

void sortpartl_write_nodes(const PoItem* items, int count) {
  FILE* f = fopen("nodelist.dat", "w");
  if (!f) {
    out_printf("Can't open file, exiting\n");
    return;
  }
  sortpartl_print_nodes(items, count, f);
  fclose(f);
}

void sortpartl_print_nodes_stdout(const PoItem* items, int count) {
  sortpartl_print_nodes(items, count, stdout);
}

namespace {

// Follows edges from at and prints the paths that return to start. No item occurs twice on a path,
// so count slots are enough.
void print_loops_from(const PoItem* items, int count, int start, int at, int* path, int len,
                      char* on_path) {
  int n = items[at].edges ? XAR_COUNT(&items[at].edges) : 0;
  for (int e = 0; e < n; ++e) {
    int t = items[at].edges[e].target;
    if (t < 0 || t >= count) continue;
    if (t == start) {
      out_printf("Found a loop for %d!  Length = %d:\n", start, len);
      for (int k = 0; k < len; ++k) out_printf("   %d\n", path[k]);
      out_printf("   %d\n", start);
      out_printf("\n");
    } else if (!on_path[t]) {
      on_path[t] = 1;
      path[len] = t;
      print_loops_from(items, count, start, t, path, len + 1, on_path);
      // Unmarked again so that other loops through t are found too; in a dense graph the work can
      // grow exponentially.
      on_path[t] = 0;
    }
  }
}

}  // namespace

void sortpartl_print_loops(const PoItem* items, int count, int item) {
  if (!items || item < 0 || item >= count) return;
  int* path = static_cast<int*>(getmem(count * static_cast<int>(sizeof(int))));
  // Depends on zeroed memory, since just the starting item is marked below.
  char* on_path = static_cast<char*>(getmem(count));
  path[0] = item;
  on_path[item] = 1;
  print_loops_from(items, count, item, item, path, 1, on_path);
  rlsmem(path);
  rlsmem(on_path);
}
