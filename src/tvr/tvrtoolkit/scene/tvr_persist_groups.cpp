// The persistence manager's primitive-data groups, by level-of-detail value.
#include <cmath>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"

// Collects segments' primitive data into groups by level-of-detail value, so that data of nearly
// equal detail sits together as segment/data pairs. Adding looks up a group by value and creates
// one when none matches; the list itself appears with the first group. Groups and their pair
// arrays are freed here, but the segments and data they point to are not.
struct TvrPersistGroups {
  std::vector<TvrPersistGroup*> list;
};

namespace {
// The comparison is strict: 1.00 and 1.04 share a group, 1.00 and 1.05 do not.
constexpr double kSameLod = 0.04999;
}

TvrStatus itvrPersistmgrNewGroup(TvrPersistMgr* mgr, double lod, TvrPersistGroup** out) {
  if (!mgr || !out) return TVR_FAILED;
  if (!mgr->groups) mgr->groups = new TvrPersistGroups;
  auto* g = static_cast<TvrPersistGroup*>(getmem(sizeof(TvrPersistGroup)));
  g->lod = lod;
  mgr->groups->list.push_back(g);
  *out = g;
  return TVR_OK;
}

TvrStatus itvrPersistmgrFindGroup(TvrPersistMgr* mgr, double lod, int32_t* position,
                                  TvrPersistGroup** out) {
  if (!out) return TVR_INVALID;
  *out = nullptr;
  if (!mgr || !mgr->groups) return TVR_NOT_FOUND;
  const auto& list = mgr->groups->list;
  // The first match wins, not the nearest, and a group keeps its creator's value: after 1.00, a
  // 1.04 joins it but 1.08 starts another.
  for (size_t i = 0; i < list.size(); ++i)
    if (std::fabs(list[i]->lod - lod) < kSameLod) {
      if (position) *position = static_cast<int32_t>(i);
      *out = list[i];
      return TVR_OK;
    }
  return TVR_NOT_FOUND;
}

TvrStatus itvrPersistmgrAddToGroup(TvrPersistMgr* mgr, double lod, TvrSegment* segment) {
  if (!mgr) return TVR_FAILED;
  void* data = nullptr;
  // Fetched before the group lookup, so a segment without data leaves no empty group behind.
  if (itvrSegmentGetPrimdataByKey(segment, lod, &data) != TVR_OK || !data) return TVR_FAILED;
  TvrPersistGroup* g = nullptr;
  if (itvrPersistmgrFindGroup(mgr, lod, nullptr, &g) != TVR_OK) {
    TvrStatus rc = itvrPersistmgrNewGroup(mgr, lod, &g);
    if (rc != TVR_OK) return rc;
  }
  auto* pairs = static_cast<TvrPersistGroupPair*>(
      getmem(static_cast<int>((g->count + 1) * sizeof(TvrPersistGroupPair))));
  // The old pairs must be copied before their array is released.
  for (int32_t i = 0; i < g->count; ++i) pairs[i] = g->pairs[i];
  pairs[g->count] = {segment, data};
  rlsmem(g->pairs);
  g->pairs = pairs;
  g->count += 1;
  return TVR_OK;
}

void itvrPersistmgrFreeGroups(TvrPersistMgr* mgr) {
  if (!mgr || !mgr->groups) return;
  for (TvrPersistGroup* g : mgr->groups->list) {
    rlsmem(g->pairs);
    rlsmem(g);
  }
  delete mgr->groups;
  // Lets a later new group start a fresh list.
  mgr->groups = nullptr;
}

TvrStatus itvrPersistmgrGroupAt(TvrPersistMgr* mgr, int32_t position, TvrPersistGroup** out) {
  if (!out) return TVR_INVALID;
  *out = nullptr;
  if (!mgr || !mgr->groups || position < 0 ||
      static_cast<size_t>(position) >= mgr->groups->list.size())
    return TVR_NOT_FOUND;
  *out = mgr->groups->list[static_cast<size_t>(position)];
  return TVR_OK;
}

void itvrPersistmgrRemoveGroup(TvrPersistMgr* mgr, int32_t position) {
  TvrPersistGroup* g = nullptr;
  if (itvrPersistmgrGroupAt(mgr, position, &g) != TVR_OK) return;
  // Later groups move down one, so positions found earlier go stale: removing 1 turns 2 into 1.
  mgr->groups->list.erase(mgr->groups->list.begin() + position);
  rlsmem(g->pairs);
  rlsmem(g);
}
