// Walks over primitive data (visit, dump), the release and delete handlers
// of the kinds that own memory, and growing one record of a block.
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_prim_int.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"

namespace {

// Carries the visitor list through the untyped client pointer of the record walk. It lives on the
// caller's stack, so it is valid only while that walk runs.
struct VisitWalk {
  int32_t count;
  TvrVisitor** visitors;
};

int visit_record(void* record, void* client) {
  auto* w = static_cast<VisitWalk*>(client);
  return itvrObjectAcceptVisitors(record, w->count, w->visitors);
}

}  // namespace

// Runs in stages: every pre, every visit on the block, the records, then every post. A nonzero
// code ends the sequence at once, so post is not called after a failure. Null callbacks are
// skipped.
int itvrPrimdataVisit(void* block, int32_t count, TvrVisitor** visitors) {
  int16_t keep = 1;
  int rc = 0;
  for (int32_t i = 0; i < count && keep == 1 && rc == 0; ++i)
    if (visitors[i]->pre) rc = visitors[i]->pre(visitors[i], block, &keep);
  // One keep flag serves the whole list: if the first of two visitors clears it, the second's pre
  // is not called and neither sees the block, its records or post. The result is then still 0
  // unless that pre failed.
  if (keep != 1) return rc;
  for (int32_t i = 0; i < count && rc == 0; ++i)
    if (visitors[i]->visit) rc = visitors[i]->visit(visitors[i], block);
  if (rc == 0) {
    VisitWalk w{count, visitors};
    rc = itvrPrimdataForEach(block, visit_record, &w);
  }
  for (int32_t i = 0; i < count && rc == 0; ++i)
    if (visitors[i]->post) rc = visitors[i]->post(visitors[i], block);
  return rc;
}

int itvrPrimdataDump(void* block, TvrDumpRecord* record) {
  auto* h = static_cast<TvrPrimdataHeader*>(block);
  itvrDumpSectionHeader(record, block);
  itvrDumpPrintf(record, "contains %d primitives\n", static_cast<int>(tvrPrimdataCount(h)));
  // The flags are the three low bits in this order; bits = 5 prints 1, 0, 1.
  itvrDumpPrintf(record, "needs reloc: %d, needs delete: %d, needs raster: %d\n\n",
                 static_cast<int>(h->bits & 1), static_cast<int>((h->bits >> 1) & 1),
                 static_cast<int>((h->bits >> 2) & 1));
  return 0;
}

// ---- Release handlers ----

int itvrPrimArcRelease(void* record) {
  auto* r = static_cast<TvrPrimArc*>(record);
  rlsmem_and_null(&r->cache.points);
  // The count is cleared with the points so that the cache never claims entries that are gone. The
  // plane orientation is left alone here; only the delete handler drops it.
  r->cache.n = 0;
  return 0;
}

int itvrPrimEllipticArcRelease(void* record) {
  auto* r = static_cast<TvrPrimEllipticArc*>(record);
  rlsmem_and_null(&r->cache.points);
  r->cache.n = 0;
  return 0;
}

int itvrPrimTriStripSetRelease(void* record) {
  auto* r = static_cast<TvrTriStripSet*>(record);
  rlsmem_and_null(&r->uv_cache);
  rlsmem_and_null(&r->strip_measures);
  rlsmem_and_null(&r->vertex_block);
  return 0;
}

int itvrPrimImagerefRelease(void* record) {
  auto* r = static_cast<TvrPrimImageref*>(record);
  // At shutdown the surface properties stop before the models and free
  // this one with the rest.
  if (r->surfprop && itvrSurfpropMgr()) {
    auto* sp = static_cast<TvrSurfprop*>(r->surfprop);
    // The purge must succeed before the delete is tried. A failure of either is only recorded as
    // status: the release goes on and still returns 0.
    if (itvrSurfpropPurge(sp) != TVR_OK)
      tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrSurfpropPurge returned error");
    else if (TvrSurfpropDelete(sp) != TVR_OK)
      tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "TvrSurfpropDelete returned error");
  }
  r->surfprop = nullptr;
  itvrPrimTriStripSetFreeRecord(&r->tristrip);
  // The record owns its image only when imageIsCopy is 1; otherwise the pointer is left as it is.
  if (r->imageIsCopy == 1 && r->p_image) {
    TvrImageDelete(static_cast<TvrImage*>(r->p_image));
    r->p_image = nullptr;
  }
  return 0;
}

// ---- Delete handlers (free-standing records with separate arrays) ----

int itvrPrimArcDelete(void** record) {
  // Delete handlers drop what the record points to, not the record itself, and leave *record
  // unchanged.
  auto* r = static_cast<TvrPrimArc*>(*record);
  itvrPrimArcRelease(r);
  rlsmem_and_null(&r->plane_orientation);
  return 0;
}
int itvrPrimEllipticArcDelete(void** record) {
  auto* r = static_cast<TvrPrimEllipticArc*>(*record);
  itvrPrimEllipticArcRelease(r);
  rlsmem_and_null(&r->plane_orientation);
  return 0;
}
int itvrPrimMultiLineDelete(void** record) {
  rlsmem_and_null(&static_cast<TvrPrimMultiLine*>(*record)->pts);
  return 0;
}
int itvrPrimMultiPointDelete(void** record) {
  rlsmem_and_null(&static_cast<TvrPrimMultiPoint*>(*record)->pts);
  return 0;
}
int itvrPrimTextDelete(void** record) {
  rlsmem_and_null(&static_cast<TvrPrimText*>(*record)->text_string);
  return 0;
}
int itvrPrimMultiPolylineDelete(void** record) {
  auto* r = static_cast<TvrPrimMultiPolyline*>(*record);
  rlsmem_and_null(&r->span);
  rlsmem_and_null(&r->pts);
  return 0;
}
// Release already drops all the separate arrays of this kind, so delete just forwards to it.
int itvrPrimTriStripSetDelete(void** record) { return itvrPrimTriStripSetRelease(*record); }
int itvrPrimImagerefDelete(void** record) { return itvrPrimImagerefRelease(*record); }
int itvrPrimMultiPolylineWithAttDelete(void**) { return 0; }

// ---- Growing a record ----

TvrStatus itvrPrimdataInsertSpace(TvrMemMgr* mem, TvrLodEntry* entry, void** record,
                                  int32_t new_length) {
  // new_length is the record's whole new size, not the increase. Every failure returns before
  // entry or *record is changed; on success both refer to the new block.
  if (!mem || !entry || !entry->block || !record || !*record) return TVR_FAILED;
  char* data = static_cast<char*>(itvrMemMgrData(entry->block));
  const int64_t old_len = entry->block->size;
  char* rec = static_cast<char*>(*record);
  // Kept as an offset because it stays true when the block moves, unlike the pointer.
  const int64_t at = rec - data;
  // The record must start behind the block header and have 8 bytes left, so that its head can be
  // read next.
  if (at < static_cast<int64_t>(sizeof(TvrPrimdataHeader)) || at + 8 > old_len) return TVR_INVALID;
  TvrTypeInfo* row = tvrTypeRow(reinterpret_cast<TvrPrimRecordHead*>(rec)->obj_type);
  const int64_t old_size = reinterpret_cast<TvrPrimRecordHead*>(rec)->size;
  // Only kinds whose row gives instance_size 0 may grow.
  if (!row || row->instance_size != 0 || old_size <= 0 || at + old_size > old_len)
    return TVR_INVALID;
  // Rounds up to a multiple of 8 in 64 bits, so adding 7 cannot overflow: 45 becomes 48. Shrinking
  // is refused; an equal size is accepted and still gets a new block.
  const int64_t grown = (static_cast<int64_t>(new_length) + 7) / 8 * 8;
  if (new_length <= 0 || grown < old_size) return TVR_INVALID;
  // Exactly the grown record's extra bytes are added: the records behind it
  // move up by the difference.
  const int64_t total = old_len - old_size + grown;
  // Checked before the total is narrowed to 32 bits for the allocation.
  if (total > TVR_MEM_LARGEST_BLOCK) return TVR_INVALID;
  TvrMemBlock* fresh = nullptr;
  if (MemMgrAllocateHandle(mem, static_cast<int32_t>(total), -1, 1, &fresh) != TVR_OK || !fresh)
    return TVR_FAILED;
  // The allocation may have moved the old block: read it again.
  data = static_cast<char*>(itvrMemMgrData(entry->block));
  char* out = static_cast<char*>(itvrMemMgrData(fresh));
  // Example: a 200-byte block with a 40-byte record at 64, grown to 48, gives 208 bytes. This
  // copies bytes 0 to 103; the next copy moves the remaining 96 from 104 to 112. The 8 bytes
  // between are the new room and are not written here.
  memcpy(out, data, static_cast<size_t>(at + old_size));
  memcpy(out + at + grown, data + at + old_size, static_cast<size_t>(old_len - at - old_size));
  // The head stores the rounded size, so record start plus size is again where the next record
  // begins.
  reinterpret_cast<TvrPrimRecordHead*>(out + at)->size = static_cast<int32_t>(grown);
  // The old block is given up only after both copies have read from it.
  MemMgrFreeHandle(mem, &entry->block);
  entry->block = fresh;
  *record = static_cast<char*>(itvrMemMgrData(fresh)) + at;
  return TVR_OK;
}
