// Editable display lists: the clump list, the clump index sorted by keys,
// and the chain cut into one segment per clump.
#include <algorithm>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/ct_status.h"
#include "display/dl.h"
#include "display/dl_read.h"
#include "basictk/report/dbg_err.h"

namespace {

// Keys compare as signed numbers from first to last, so {1, 2, 9, 9} sorts before {1, 3, 0, 0}.
// The index sort and the binary search share this order.
int compare_keys(const int32_t* a, const int32_t* b) {
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

int status_value(const dl_token* t) { return reinterpret_cast<const dl_int_token*>(t)->value_int; }

bool is_status(const dl_token* t) { return t->header.type == DL_STATUS || t->header.type == DL_STATUS2; }

// Appends in chain order, so the index is not sorted yet; lookup by keys works only after
// tvri_sort_clump_indexes.
void append_index_item(disp_list_head* head, dl_clump* clump) {
  if (!head->clump_index) head->clump_index = static_cast<dl_index_item**>(xar_alloc(0, sizeof(void*), 1));
  auto* item = static_cast<dl_index_item*>(getmem(sizeof(dl_index_item)));
  item->clump = clump;
  XAR_APPEND(&head->clump_index, 1, &item);
  head->clump_index_count = XAR_COUNT(&head->clump_index);
}

// Walks the token chain of one list. Outside clumps, status tokens are taken out of the chain and
// other tokens are passed over. A clump token joins the clump list and the index, and its tokens
// are measured up to the end token. Last, the chain is cut into segments.
void reconstruct(disp_list_head* head) {
  dl_token* prev = nullptr;
  dl_token* t = tvri_dl_first_token(head);
  while (t) {
    if (t->header.type != DL_CLUMP) {
      if (is_status(t) && prev) {
        // The token is skipped by linking past it; its bytes stay in the block. A status token at
        // the very start has no predecessor and stays, since the list is entered at its first
        // token.
        prev->next = t->next;
        if (head->last_token == t) {
          head->last_token = prev;
          if (t->next && t->next->header.type != DL_END)
            dbg_err_crash("tvri_reconstruct_editable_dls", "Bad last token next type");
        }
      } else {
        prev = t;
      }
      t = prev ? prev->next : t->next;
      continue;
    }
    auto* c = reinterpret_cast<dl_clump*>(t);
    c->prev = head->last_clump;
    if (head->last_clump) head->last_clump->next = c;
    c->next = nullptr;
    if (!head->first_clump) head->first_clump = c;
    head->last_clump = c;
    append_index_item(head, c);
    dl_index_item* item = head->clump_index[head->clump_index_count - 1];
    c->clump_size = 0;
    bool deleted = false;
    dl_token* u = t;
    dl_token* end = nullptr;
    while (u) {
      // DL_END also closes a clump that has no end token of its own.
      if (u->header.type == DL_CLUMP_END || u->header.type == DL_END) {
        end = u;
        break;
      }
      // Status tokens count too, although they are unlinked below, and the end token is added
      // after the loop. Sizes 64, 16, 40 and 12 for clump, status, line and end give 132.
      c->clump_size += u->header.size;
      // The deletion waits until the clump has been walked, because it may free the blocks the
      // tokens lie in.
      if (u->header.type == DL_STATUS && status_value(u) == 1) deleted = true;
      if (u != t && is_status(u)) {
        t->next = u->next;  // status tokens sit right after the clump token
        if (head->last_token == u) {
          head->last_token = u->next;
          if (u->next && u->next->header.type != DL_CLUMP_END)
            dbg_err_crash("tvri_reconstruct_editable_dls", "Bad last token next type");
        }
        if (c->last == u) c->last = t;
        u = t->next;
        continue;
      }
      u = u->next;
    }
    if (end) {
      c->clump_size += end->header.size;
      item->last = end;
      c->last = end;
    }
    prev = end ? end : t;
    t = end ? end->next : nullptr;
    if (deleted) tvri_dl_delete_clump(head, item, 1);  // by identity: the index is in chain order
    // Emptying the list freed the blocks that t and prev point into, so the walk must stop here.
    if (!head->blocks) return;  // the last clump went: the list was emptied
  }
  tvri_vyk_dl_unlink_segments(head);
}

}  // namespace

int tvri_reconstruct_editable_dls(dl_child_container* container) {
  if (!container || !container->lists) return 0;
  for (int i = 0; i < container->count; ++i) {
    vyk_dl_data* d = container->lists[i];
    if (d && d->dl_hdr.blocks) reconstruct(&d->dl_hdr);
  }
  return 0;
}

// Cuts the chain behind the last token of each clump. Afterwards next no longer leads from one
// clump's tokens to the following clump; clumps are reached through first_clump and their own
// next, or through the index.
int tvri_vyk_dl_unlink_segments(disp_list_head* head) {
  if (!head) return 0;
  int n = 0;
  for (dl_clump* c = head->first_clump; c; c = c->next) {
    ++n;
    if (c->next && c->last && c->last->next != &c->next->base)
      dbg_err_crash("tvri_vyk_dl_unlink_segments", "bad continuity in clump list.\n");
    if (c->last) c->last->next = nullptr;
    if (!c->next && c != head->last_clump)
      dbg_err_crash("tvri_vyk_dl_unlink_segments", "bad index_list/clump_list setup");
  }
  if (n != head->clump_index_count && dbg_code_is(23))
    dbg_err_crash("tvri_vyk_dl_unlink_segments", "array size mismatch");
  return 0;
}

// Needs the index sorted by tvri_sort_clump_indexes. On a miss, index gets the place where the
// keys would go: with first keys 10, 20 and 30 and a search for 25, low ends at 2. A null head
// gives 0 and place 0.
int find_dl_segment_index(const disp_list_head* head, const int32_t keys[4], int* index) {
  int low = 0, high = (head ? head->clump_index_count : 0) - 1;
  while (high >= low) {
    int mid = (low + high) / 2;
    int d = compare_keys(head->clump_index[mid]->clump->keys, keys);
    if (d == 0) {
      if (index) *index = mid;
      return 1;
    }
    if (d < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  if (index) *index = low;
  return 0;
}

dl_index_item* tvri_dl_find_clump(const disp_list_head* head, int k1, int k2, int k3, int k4) {
  if (!head || !head->clump_index) return nullptr;
  const int32_t keys[4] = {k1, k2, k3, k4};
  int at = 0;
  return find_dl_segment_index(head, keys, &at) ? head->clump_index[at] : nullptr;
}

// Takes the item out of the array without releasing it; that is left to the caller. Removal by
// identity works for an index in any order, removal by keys only for a sorted one whose clumps
// still have the keys they were sorted by.
int tvri_remove_dl_index_item(disp_list_head* head, dl_index_item* item, int by_identity) {
  if (!head || !item) return E_NOT_FOUND;
  int at = -1;
  if (by_identity) {
    for (int i = 0; i < head->clump_index_count; ++i)
      if (head->clump_index[i] == item) at = i;
    if (at < 0) {
      dbg_err_crash("tvri_remove_dl_index_item", "Cannot find item");
      return E_NOT_FOUND;
    }
  } else {
    if (!find_dl_segment_index(head, item->clump->keys, &at)) {
      dbg_err_crash("tvri_remove_dl_index_item", "bin search failed");
      return E_NOT_FOUND;
    }
    // Equal keys may stand next to each other: take the item itself.
    int lo = at, hi = at;
    while (lo > 0 && compare_keys(head->clump_index[lo - 1]->clump->keys, item->clump->keys) == 0) --lo;
    // If the search lands on 4 and items 3 to 5 have equal keys, the run widens to 3 through 5 and
    // the pointer decides.
    while (hi + 1 < head->clump_index_count &&
           compare_keys(head->clump_index[hi + 1]->clump->keys, item->clump->keys) == 0)
      ++hi;
    for (int i = lo; i <= hi; ++i)
      if (head->clump_index[i] == item) at = i;
  }
  xar_remove(&head->clump_index, at, 1);
  head->clump_index_count = XAR_COUNT(&head->clump_index);
  return 0;
}

// Reads the clumps, so it must run while the blocks still exist. Outlines are nulled as they are
// released, so free_clump finds nothing left when the token parts go later.
int tvri_release_dl_index_table(disp_list_head* head) {
  if (!head || !head->clump_index) return 0;
  for (int i = 0; i < head->clump_index_count; ++i) {
    dl_index_item* item = head->clump_index[i];
    if (item->clump) rlsmem_and_null(&item->clump->outline);
    rlsmem(item);
  }
  // Clumps on the free list have left the index, so the loop above did not reach their outlines.
  for (dl_clump* c = head->free_clumps; c; c = c->next) rlsmem_and_null(&c->outline);
  XAR_FREE(&head->clump_index);
  head->clump_index_count = 0;
  head->free_clumps = nullptr;
  return 0;
}

void tvri_sort_clump_indexes(dl_child_container* container) {
  if (!container || !container->lists) return;
  for (int i = 0; i < container->count; ++i) {
    vyk_dl_data* d = container->lists[i];
    if (!d || !d->dl_hdr.clump_index) continue;
    // The sort is stable, so clumps with equal keys keep their chain order.
    std::stable_sort(d->dl_hdr.clump_index, d->dl_hdr.clump_index + d->dl_hdr.clump_index_count,
                     [](const dl_index_item* a, const dl_index_item* b) {
                       return compare_keys(a->clump->keys, b->clump->keys) < 0;
                     });
  }
}

void tvri_sort_dl_children(vyk_dl_data** array, int count) {
  if (!array || count < 2) return;
  std::stable_sort(array, array + count, [](const vyk_dl_data* a, const vyk_dl_data* b) {
    if (a->appl_type != b->appl_type) return a->appl_type < b->appl_type;
    if (a->dl_id != b->dl_id) return a->dl_id < b->dl_id;
    // Past this line both children have the same number of keys, so one bound serves both arrays
    // in the loop below.
    if (a->num_keys != b->num_keys) return a->num_keys < b->num_keys;
    // A child read from a file holds num_keys keys (ugc_readstruct, ugc_walk.h).
    for (int i = 0; i < a->num_keys; ++i)
      if (a->key_list[i] != b->key_list[i]) return a->key_list[i] < b->key_list[i];
    return false;
  });
}
