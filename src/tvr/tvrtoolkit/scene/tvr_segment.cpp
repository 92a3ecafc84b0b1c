// Segments and their level-of-detail entries of primitive data.
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"

#include <cmath>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_symbol.h"

// Shared with the GPUs (tvr_gpu.cpp).
TvrStatus itvrPlacementFromApp(const double* placement, TvrM4x3** made);
// TvrSegmentSetTransform may pass null for one of the two matrices, when a placement is first set
// or is taken away, but not for both.
void itvrBoxMovePlacement(TvrBBox* box, const TvrM4x3* old_m, const TvrM4x3* new_m);

namespace {

// Compares by base type, so a host of a derived type counts as its base. A null segment, a missing
// host and a host without a type row all give -1, which callers treat as neither GPU nor symbol
// library.
int32_t host_base(const TvrSegment* s) {
  const void* host = s ? s->hh.p_host_object : nullptr;
  if (!host) return -1;
  TvrTypeInfo* row = tvrTypeRow(tvrHeader(const_cast<void*>(host))->obj_type);
  return row ? row->base_type : -1;
}

// Null means "not hosted by a GPU", which covers a symbol library as well as no host. The code
// below uses this as its test for GPU-only work such as outline propagation.
TvrGPU* host_gpu(const TvrSegment* s) {
  return host_base(s) == TVR_T_GPU ? static_cast<TvrGPU*>(s->hh.p_host_object) : nullptr;
}

// Splits the bit pattern, not the numeric value: key 1.0 has the bits 0x3FF0000000000000, so low
// is 0 and high is 0x3FF00000.
void key_halves(double key, uint32_t* low, uint32_t* high) {
  uint64_t bits;
  // Copying the bytes avoids reading a double through an integer pointer, which the aliasing rules
  // forbid.
  memcpy(&bits, &key, sizeof bits);
  *low = static_cast<uint32_t>(bits);
  *high = static_cast<uint32_t>(bits >> 32);
}

// Gives the entry's outline box of one block for the host's space.
TvrStatus block_box(TvrSegment* s, void* data, TvrBBox* box) {
  TvrGPU* gpu = host_gpu(s);
  // A GPU supplies its own space for the outline; a symbol has none, so it asks with the null
  // space and the other mode argument.
  if (gpu) return itvrPrimComputeOutline(data, 0, itvrGPUGetSpace(gpu), box);
  return itvrPrimComputeOutline(data, 1, TVR_SPACE_NULL, box);
}

}  // namespace

TvrStatus itvrSegmentGetHostData(const TvrSegment* s, TvrGPU** gpu, void** lib, TvrMemMgr** mem) {
  // Outputs are cleared first, so after success a null gpu or lib tells the caller which kind of
  // host it is not. Each output pointer may itself be null.
  if (gpu) *gpu = nullptr;
  if (lib) *lib = nullptr;
  if (mem) *mem = nullptr;
  switch (host_base(s)) {
    case TVR_T_GPU: {
      auto* g = static_cast<TvrGPU*>(s->hh.p_host_object);
      if (gpu) *gpu = g;
      if (mem) *mem = g->mpool;
      return TVR_OK;
    }
    case TVR_T_SYMBOL_LIB:
      if (lib) *lib = s->hh.p_host_object;
      if (mem) *mem = static_cast<TvrSymbolLib*>(s->hh.p_host_object)->mem;
      return TVR_OK;
    default:
      // A null segment lands here too, since host_base gives -1 for it.
      dbg_err_crash("_itvrSegmentGetHostData", "invalid segment host object");
      return TVR_FAILED;
  }
}

// The new segment knows its host, but the host's list is not touched here; adding it there is up
// to the caller.
TvrStatus itvrSegmentCreate(int32_t id, void* host, TvrSegment** out) {
  if (!out) return TVR_FAILED;
  *out = nullptr;
  void* made = nullptr;
  if (itvrObjectInit(itvrGetContext(), &made, TVR_T_SEGMENT) != TVR_OK) return TVR_FAILED;
  auto* s = static_cast<TvrSegment*>(made);
  s->hh.p_host_object = host;
  s->hh.hdr.id = id;
  s->render_attribs = 1;
  // An invalid box is the starting point for the unions in itvrSegmentUpdateOutline, so the first
  // data added determines the outline.
  itvrBoxInvalidate(&s->outline);
  // The list exists from the start with no entries, so later xar_insert calls have an array to
  // work on.
  s->lod_datas = static_cast<TvrLodEntry*>(xar_alloc(0, sizeof(TvrLodEntry), 1));
  *out = s;
  return TVR_OK;
}

// ---- Entries ----

TvrStatus itvrSegmentFindLod(const TvrSegment* s, double key, int32_t* index) {
  // Entries are kept in descending key order, and the scan runs from the smallest key up. With
  // keys 5, 2, 1 and a search for 3, it passes 1 and 2, meets 5 at index 0 and gives 1, the slot
  // between 5 and 2. A key above all others gives 0.
  int32_t at = 0;
  TvrStatus rc = TVR_NOT_FOUND;
  for (int i = s->num_primdatas - 1; i >= 0; --i) {
    double k = s->lod_datas[i].key;
    // Entry keys are stored as float while callers pass double, so an exact test would miss a key
    // such as 0.1 that float rounds differently.
    if (std::fabs(key - k) < kTvrLodTolerance) {
      at = i;
      rc = TVR_OK;
      break;
    }
    if (k > key) {
      at = i + 1;
      break;
    }
  }
  // The index is written on TVR_NOT_FOUND too: it is then the place to insert the key so that the
  // descending order holds.
  if (index) *index = at;
  return rc;
}

TvrStatus itvrSegmentGetHandleMemory(TvrSegment* s, TvrMemMgr** out) {
  if (!out) return TVR_NULL_OUTPUT;
  return itvrSegmentGetHostData(s, nullptr, nullptr, out);
}

TvrStatus itvrSegmentGetPrimdataByKey(TvrSegment* s, double key, void** out) {
  if (!out) return TVR_INVALID;
  int32_t at = 0;
  // On TVR_NOT_FOUND the caller's pointer is left as it was.
  if (!s || itvrSegmentFindLod(s, key, &at) != TVR_OK) return TVR_NOT_FOUND;
  *out = itvrMemMgrData(s->lod_datas[at].block);
  return TVR_OK;
}

// Looks an entry up by the address of its data instead of its key. The result points into
// lod_datas, so it must not be kept across an insertion or removal, which may move the array.
TvrLodEntry* itvrSegmentFindPrimdataEntry(TvrSegment* s, const void* data) {
  for (int i = s ? s->num_primdatas - 1 : -1; i >= 0; --i)
    if (s->lod_datas[i].block && itvrMemMgrData(s->lod_datas[i].block) == data)
      return &s->lod_datas[i];
  return nullptr;
}

TvrStatus itvrSegmentSetPrimdataFlag(TvrSegment* s, double key, uint8_t state) {
  int32_t at = 0;
  if (!s || itvrSegmentFindLod(s, key, &at) != TVR_OK) return TVR_NOT_FOUND;
  s->lod_datas[at].state = state;
  return TVR_OK;
}

// Only ever widens the outline, by the box of one block. Taking data away needs
// itvrSegmentComputeOutline, which starts afresh.
TvrStatus itvrSegmentUpdateOutline(TvrSegment* s, void* data) {
  TvrGPU* gpu = host_gpu(s);
  TvrBBox box;
  if (gpu) {
    // Without a space no box can be computed, so this counts as success and the outline stays as
    // it is until itvrSegmentComputeOutline is given a space.
    if (itvrGPUGetSpace(gpu) == TVR_SPACE_NULL) return TVR_OK;
    TvrStatus rc = block_box(s, data, &box);
    if (rc != TVR_OK) return rc;
    itvrBoxUnionTransformed(&s->outline, s->p_xform, &box);
    // The GPU receives the segment's whole outline, not just the new block's box.
    itvrGPUAddToOutline(gpu, &s->outline);
  } else if (host_base(s) == TVR_T_SYMBOL_LIB) {
    TvrStatus rc = block_box(s, data, &box);
    if (rc != TVR_OK) return rc;
    itvrBoxUnionTransformed(&s->outline, s->p_xform, &box);
  }
  if (tvrGetDebugOption(TVR_DBG_PRIM_RECORD)) itvrObjectDumpDefault(data, 1);
  return TVR_OK;
}

// Rebuilds the outline from all entries, so it can shrink after a deletion. If one block fails,
// the outline holds only the entries before it.
TvrStatus itvrSegmentComputeOutline(TvrSegment* s, int32_t space) {
  if (space == TVR_SPACE_NULL) return TVR_STATE;
  itvrBoxInvalidate(&s->outline);
  for (int i = 0; i < s->num_primdatas; ++i) {
    void* data = itvrMemMgrData(s->lod_datas[i].block);
    if (!data) continue;
    TvrBBox box;
    TvrStatus rc = itvrPrimComputeOutline(data, 0, space, &box);
    if (rc != TVR_OK) return rc;
    itvrBoxUnionTransformed(&s->outline, s->p_xform, &box);
  }
  return TVR_OK;
}

// The indices of later entries drop by one, so callers that delete several entries must look them
// up again or, as itvrSegmentDelete does, keep deleting index 0.
TvrStatus itvrSegmentDeleteLodAt(TvrSegment* s, int32_t index, int16_t recompute) {
  if (!s || index < 0 || index >= s->num_primdatas) return TVR_INVALID;
  TvrMemMgr* mem = nullptr;
  itvrSegmentGetHostData(s, nullptr, nullptr, &mem);
  // The block goes before the entry, because removing the entry drops the only handle to it that
  // the list holds.
  if (s->lod_datas[index].block) itvrPrimdataFreeHandles(mem, &s->lod_datas[index].block);
  xar_remove(&s->lod_datas, index, 1);
  s->num_primdatas--;
  TvrGPU* gpu = host_gpu(s);
  // The GPU's outline follows only when the segment's own was recomputed. While the GPU has no
  // space, that step returns TVR_STATE and both are left for later.
  if (recompute == 1 && gpu && itvrSegmentComputeOutline(s, itvrGPUGetSpace(gpu)) == TVR_OK)
    itvrGPUComputeOutline(gpu, 0);
  return TVR_OK;
}

// ---- Groups ----

TvrStatus itvrSegmentOpenPrimdata(TvrSegment* s, double key, int32_t mode, uint8_t state,
                                  TvrPrimdataGroup** out, int16_t append) {
  if (!out) return TVR_FAILED;
  *out = nullptr;
  void* host = nullptr;
  TvrMemMgr* mem = nullptr;
  TvrGPU* gpu = nullptr;
  if (itvrSegmentGetHostData(s, &gpu, &host, &mem) != TVR_OK || !mem) return TVR_FAILED;
  // The group takes a single host pointer, so the GPU or the symbol library is folded into one
  // variable.
  if (gpu) host = gpu;
  TvrPrimdataGroup* g = nullptr;
  if (itvrPrimdataGroupCreate(host, s, key, mem, &g) != TVR_OK) return TVR_FAILED;
  int32_t at = 0;
  // The entry is made when the group opens, not when it finishes, so the key shows up in
  // TvrSegmentGetLods with no block yet. Inserting at the index from the search keeps the keys in
  // descending order.
  if (itvrSegmentFindLod(s, key, &at) != TVR_OK) {
    TvrLodEntry e{nullptr, static_cast<float>(key), 3};
    xar_insert(&s->lod_datas, at, 1, &e);
    s->num_primdatas++;
  }
  // Without append the entry's old block stays in place while the group fills its own, and
  // itvrSegmentFinishPrimdata swaps them. With append the group and the entry share one block from
  // here on.
  if (append == 1) {
    TvrLodEntry& e = s->lod_datas[at];
    e.state = 3;
    if (!e.block) {
      e.block = g->block;
    } else {
      // The group was created with a fresh block. It must be released before the group is pointed
      // at the entry's block, or its handle would be lost.
      MemMgrFreeHandle(mem, &g->block);
      itvrPrimdataGroupContinue(g, e.block);
    }
  }
  // The state is only parked in the group; the entry receives it when the group is finished
  // without discard.
  g->state = state;
  g->mode = mode;
  *out = g;
  return TVR_OK;
}

TvrStatus itvrSegmentFinishPrimdata(TvrPrimdataGroup* g, int16_t discard) {
  if (!g) return TVR_FAILED;
  auto* s = static_cast<TvrSegment*>(g->segment);
  int32_t at = 0;
  // Searched again by key, since other entries may have been added or deleted while the group was
  // open, which shifts the indices.
  bool found = itvrSegmentFindLod(s, g->key, &at) == TVR_OK;
  if (!discard && found) {
    TvrLodEntry& e = s->lod_datas[at];
    // The blocks are equal after an append, and freeing the entry's block then would destroy the
    // data just recorded. They differ after a plain recording, where the new block replaces the
    // old one.
    if (e.block != g->block) {
      if (e.block) itvrPrimdataFreeHandles(g->mem, &e.block);
      e.block = g->block;
    }
    e.state = g->state;
    itvrPrimdataFlushPending(g);
    TvrMemBlock* block = e.block;
    // The group is freed before the outline update, which needs only the entry's block.
    itvrPrimdataGroupFree(&g);
    if (block) return itvrSegmentUpdateOutline(s, itvrMemMgrData(block));
    return TVR_OK;
  }
  // With the entry deleted in the meantime there is nowhere to put the data, so the call leaves a
  // message and goes the same way as a discard.
  if (!discard) tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "deleted primdata while recording to it");
  if (g->continued) {
    // The block is the entry's: cut it back to what the entry had, so the
    // entry keeps its data and names a live block.
    TvrLodEntry* e = found ? &s->lod_datas[at] : nullptr;
    if (e && e->block == g->block) {
      itvrMemMgrResize(g->mem, &e->block, g->continued_from);
      static_cast<TvrPrimdataHeader*>(itvrMemMgrData(e->block))->bits = g->continued_bits;
    }
  } else if (found && s->lod_datas[at].block == g->block) {
    // The entry took the fresh block when it had none: it ends empty.
    itvrPrimdataFreeHandles(g->mem, &g->block);
    s->lod_datas[at].block = nullptr;
  } else {
    itvrPrimdataFreeHandles(g->mem, &g->block);
  }
  itvrPrimdataGroupFree(&g);
  // A requested discard ends with this status as well, so TvrPrimdataGroupUpdate passes
  // TVR_NOT_FOUND on after one.
  return TVR_NOT_FOUND;
}

namespace {

TvrStatus record(TvrSegment* s, double key, TvrSegmentRecordFn fn, TvrSymbolRecordFn symbol_fn,
                 void* user, uint8_t state, int16_t append) {
  TvrPrimdataGroup* g = nullptr;
  // Mode 1 marks a group driven by a callback, which TvrPrimdataGroupUpdate refuses to finish.
  if (itvrSegmentOpenPrimdata(s, key, 1, state, &g, append) != TVR_OK) return TVR_FAILED;
  int rc = 0;
  // The host decides which callback applies. A GPU segment's recorder gets the id and the key as
  // two 32-bit halves; a symbol's recorder gets only the id.
  if (host_gpu(s)) {
    if (fn) {
      uint32_t low, high;
      key_halves(key, &low, &high);
      rc = fn(g, s->hh.hdr.id, low, high, user);
    } else {
      // No recorder: the entry ends empty.
      int32_t at = 0;
      // When appending, the entry may already share the group's block. Its handle is cleared
      // before the block is freed, so the entry does not keep a dead one.
      if (itvrSegmentFindLod(s, key, &at) == TVR_OK && s->lod_datas[at].block == g->block)
        s->lod_datas[at].block = nullptr;
      itvrPrimdataFreeHandles(g->mem, &g->block);
    }
  } else if (symbol_fn) {
    rc = symbol_fn(g, s->hh.hdr.id, user);
  } else {
    int32_t at = 0;
    if (itvrSegmentFindLod(s, key, &at) == TVR_OK && s->lod_datas[at].block == g->block)
      s->lod_datas[at].block = nullptr;
    itvrPrimdataFreeHandles(g->mem, &g->block);
  }
  // A callback accepts its recording by returning 0. Any other value discards the group and is
  // returned unchanged, so the caller sees the callback's own code rather than the status of the
  // discard.
  if (rc == 0) return itvrSegmentFinishPrimdata(g, 0);
  itvrSegmentFinishPrimdata(g, 1);
  return rc;
}

}  // namespace

// Replaces the entry's data: the old block survives until the callback has succeeded, so a failing
// callback leaves the former data in place.
TvrStatus itvrSegmentRecordPrimdata(TvrSegment* s, double key, TvrSegmentRecordFn fn,
                                    TvrSymbolRecordFn symbol_fn, void* user, uint8_t state) {
  return record(s, key, fn, symbol_fn, user, state, 0);
}

// Writes behind the entry's existing data. A failing callback makes itvrSegmentFinishPrimdata cut
// the block back to its former size.
TvrStatus itvrSegmentAppendPrimdata(TvrSegment* s, double key, TvrSegmentRecordFn fn,
                                    TvrSymbolRecordFn symbol_fn, void* user, uint8_t state) {
  return record(s, key, fn, symbol_fn, user, state, 1);
}

// No symbol recorder is passed, so fn is called only for a segment hosted by a GPU. State 0 marks
// the entry once the recording is accepted.
TvrStatus TvrSegmentRecordPrimdata(TvrSegment* s, double key, TvrSegmentRecordFn fn, void* user) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  return itvrSegmentRecordPrimdata(s, key, fn, nullptr, user, 0);
}

TvrStatus TvrSegmentAppendPrimdata(TvrSegment* s, double key, TvrSegmentRecordFn fn, void* user) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  return itvrSegmentAppendPrimdata(s, key, fn, nullptr, user, 0);
}

// Leaves the group open in mode 0 for the caller to fill, who ends it with TvrPrimdataGroupUpdate.
// Until then the entry keeps its previous block.
TvrStatus TvrSegmentGetPrimdata(TvrSegment* s, double key, TvrPrimdataGroup** out) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  return itvrSegmentOpenPrimdata(s, key, 0, 0, out, 0);
}

// As TvrSegmentGetPrimdata, but the group works directly on the entry's block when there is one,
// so additions reach that block before the update call.
TvrStatus TvrSegmentContinuePrimdata(TvrSegment* s, double key, TvrPrimdataGroup** out) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  return itvrSegmentOpenPrimdata(s, key, 0, 0, out, 1);
}

TvrStatus TvrPrimdataGroupUpdate(TvrPrimdataGroup* g, int16_t discard) {
  TvrStatus rc = itvrObjectBeginChange(g, TVR_T_PRIMDATA_GROUP);
  if (rc != TVR_OK) return rc;
  if ((rc = itvrObjectBeginChange(g->segment, TVR_T_SEGMENT)) != TVR_OK) return rc;
  // A mode 1 group is still in use by record(), which finishes it after the callback returns.
  // Ending it here would free it under that caller.
  if (g->mode == 1) return TVR_STATE;
  auto* s = static_cast<TvrSegment*>(g->segment);
  // Copied out because finishing the group frees it, and the key is still needed afterwards.
  double key = g->key;
  rc = itvrSegmentFinishPrimdata(g, discard);
  if (rc == TVR_OK) itvrSegmentSetPrimdataFlag(s, key, 0);
  return rc;
}

TvrStatus TvrSegmentDeletePrimdata(TvrSegment* s, double key) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  int32_t at = 0;
  if (itvrSegmentFindLod(s, key, &at) != TVR_OK) return TVR_NOT_FOUND;
  // Asks for recomputation, as the deleted data may have been what defined the outline's edge.
  return itvrSegmentDeleteLodAt(s, at, 1);
}

TvrStatus TvrSegmentGetLods(TvrSegment* s, int32_t* count, double** keys) {
  TvrStatus rc = itvrObjectCheckReadable(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if (count) *count = s->num_primdatas;
  // The key array comes from getmem and passes to the caller, who must release it. With no entries
  // the pointer is set to null and nothing is allocated. The keys come out in descending order,
  // widened from float.
  if (keys) {
    *keys = nullptr;
    if (s->num_primdatas > 0) {
      *keys = static_cast<double*>(getmem(static_cast<int>(sizeof(double)) * s->num_primdatas));
      for (int i = 0; i < s->num_primdatas; ++i) (*keys)[i] = s->lod_datas[i].key;
    }
  }
  return TVR_OK;
}

// ---- Deletion ----

TvrStatus itvrSegmentDelete(TvrSegment* s, int16_t recompute, int16_t unlink) {
  if (!s) return TVR_FAILED;
  itvrBGQObjectGoing(s);  // no level build may run on, or be merged into, a freed segment
  // Fetched while the segment is alive, because the outline step at the end runs after the segment
  // has been freed.
  TvrGPU* gpu = host_gpu(s);
  // Unlinking comes before anything is freed. If the host does not list the segment, the call
  // fails with the segment's data still whole.
  if (unlink && gpu) {
    int32_t at = -1;
    for (int i = 0; i < gpu->num_segs; ++i)
      if (gpu->pp_segs[i] == s) at = i;
    if (at < 0) return TVR_FAILED;
    xar_remove(&gpu->pp_segs, at, 1);
    gpu->num_segs--;
  } else if (unlink && host_base(s) == TVR_T_SYMBOL_LIB) {
    auto* lib = static_cast<TvrSymbolLib*>(s->hh.p_host_object);
    int32_t at = -1;
    for (int i = 0; i < lib->num_symbols; ++i)
      if (lib->symbols[i] == s) at = i;
    if (at < 0) return TVR_FAILED;
    xar_remove(&lib->symbols, at, 1);
    lib->num_symbols--;
  }
  while (s->num_primdatas > 0) itvrSegmentDeleteLodAt(s, 0, 0);
  if (s->lod_datas) XAR_FREE(&s->lod_datas);
  rlsmem_and_null(&s->p_xform);
  void* handle = s;
  TvrStatus rc = itvrObjectFree(&handle);
  // The GPU is recomputed only after a successful free, when the caller asked for it and bit 1 of
  // the GPU's attributes is clear.
  if (rc == TVR_OK && recompute == 1 && gpu && !(gpu->render_attribs & 2))
    itvrGPUComputeOutline(gpu, 0);
  return rc;
}

TvrStatus TvrSegmentDelete(TvrSegment* s) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  return itvrSegmentDelete(s, 1, 1);
}

// All segments are checked before the first is deleted, so a bad type or a mixed set of GPUs
// deletes nothing. Segments hosted elsewhere count as having a null GPU and may be deleted
// together.
TvrStatus TvrSegmentDeleteArray(int32_t count, TvrSegment** segments) {
  if (count < 0 || (count > 0 && !segments)) return TVR_INVALID;
  TvrGPU* gpu = nullptr;
  for (int i = 0; i < count; ++i) {
    TvrStatus rc = itvrObjectBeginChange(segments[i], TVR_T_SEGMENT);
    if (rc != TVR_OK) return rc;
    TvrGPU* g = host_gpu(segments[i]);
    if (i == 0) {
      gpu = g;
    } else if (g != gpu) {
      dbg_err_crash("TvrSegmentDeleteArray", "Segments to be deleted don't belong to same GPU");
      return TVR_FAILED;
    }
  }
  // The whole-GPU path needs every segment of the GPU exactly once: with a
  // repeat it would delete one segment twice.
  bool whole = gpu && count == gpu->num_segs;
  for (int i = 0; whole && i < count; ++i) {
    bool listed = false;
    for (int j = 0; j < gpu->num_segs; ++j) listed |= gpu->pp_segs[j] == segments[i];
    for (int j = 0; j < i; ++j) listed &= segments[j] != segments[i];
    whole = listed;
  }
  TvrStatus result = TVR_OK;
  if (whole) {
    // Unlinking is switched off, so the GPU's list stays fixed during the loop and is emptied in
    // one step afterwards.
    for (int i = 0; i < count && result == TVR_OK; ++i) result = itvrSegmentDelete(segments[i], 0, 0);
    gpu->num_segs = 0;
    XAR_RESIZE(&gpu->pp_segs, 0);
  } else {
    for (int i = 0; i < count && result == TVR_OK; ++i) {
      // A repeated segment is already gone.
      bool seen = false;
      // Only the pointer values are compared, so a segment that has already been freed is not
      // read.
      for (int j = 0; j < i; ++j) seen |= segments[j] == segments[i];
      if (!seen) result = itvrSegmentDelete(segments[i], 0, 1);
    }
  }
  // One recomputation at the end serves the whole batch, which is why both loops pass 0 for
  // recompute.
  if (gpu) itvrGPUComputeOutline(gpu, 0);
  return result;
}

// ---- Copy ----

namespace {
// Carries the source bytes and their size through the recorder's user pointer to copy_block.
struct CopySource {
  const void* data;
  int32_t size;
};
int copy_block(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  auto* src = static_cast<CopySource*>(user);
  // The block is resized before its data address is fetched, since resizing may move it.
  if (itvrMemMgrResize(g->mem, &g->block, src->size) != TVR_OK) return TVR_FAILED;
  void* data = itvrMemMgrData(g->block);
  memcpy(data, src->data, static_cast<size_t>(src->size));
  // Tells the group how much of the block is filled, as the bytes were copied in directly rather
  // than added through the group.
  g->used = src->size;
  return itvrPrimdataRelocateBlock(data, 1);
}
}  // namespace

// Sends each block through the recorder path, so the copy gets entries, states and outline updates
// like any recording. The surface properties and the colour reference are shared with the source,
// not duplicated.
TvrStatus TvrSegmentCopy(TvrSegment* src, TvrSegment** out, int32_t id, int32_t appdata_mode,
                         TvrGPU* target) {
  TvrStatus rc = itvrObjectBeginChange(src, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  TvrSegment* c = nullptr;
  if (TvrGPUCreateSegment(target, id, &c) != TVR_OK || !c) return TVR_FAILED;
  if (appdata_mode) itvrObjectCopyAppdata(c, src, appdata_mode);
  c->outline = src->outline;
  c->p_surfprops[0] = src->p_surfprops[0];
  c->p_surfprops[1] = src->p_surfprops[1];
  c->p_colorref = src->p_colorref;
  for (int i = 0; i < src->num_primdatas; ++i) {
    const TvrLodEntry& e = src->lod_datas[i];
    CopySource cs{itvrMemMgrData(e.block), e.block ? e.block->size : 0};
    // An entry without data has nothing to record, so it is inserted by hand. This keeps its key
    // and state, and the search keeps the order.
    if (!cs.data) {
      TvrLodEntry empty{nullptr, e.key, e.state};
      int32_t at = 0;
      if (itvrSegmentFindLod(c, e.key, &at) != TVR_OK) {
        xar_insert(&c->lod_datas, at, 1, &empty);
        c->num_primdatas++;
      }
      continue;
    }
    if (itvrSegmentRecordPrimdata(c, e.key, copy_block, nullptr, &cs, e.state) != TVR_OK)
      return TVR_FAILED;
  }
  c->num_primdatas = src->num_primdatas;
  // Replaces the default attributes that itvrSegmentCreate gave the copy.
  c->render_attribs = src->render_attribs;
  if (out) *out = c;
  return TVR_OK;
}

// ---- Attributes ----

TvrStatus itvrSegmentSetSurfprop(TvrSegment* s, int16_t side, void* surfprop) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if (side != 0 && side != 1) return TVR_INVALID;
  // Null is accepted and clears the side. Only the pointer is stored, in slot 0 or 1.
  if (surfprop && !itvrObjectIsA(surfprop, TVR_T_SURFPROP)) return TVR_WRONG_TYPE;
  s->p_surfprops[side] = surfprop;
  return TVR_OK;
}

TvrStatus TvrSegmentGetSurfprop(TvrSegment* s, int16_t side, void** out) {
  TvrStatus rc = itvrObjectCheckReadable(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  if (side != 0 && side != 1) return TVR_INVALID;
  *out = s->p_surfprops[side];
  return TVR_OK;
}

TvrStatus TvrSegmentSetColorref(TvrSegment* s, void* colorref) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  // Null removes the reference. An object of another type gives TVR_INVALID here, where the
  // surface property setter gives TVR_WRONG_TYPE.
  if (colorref && !itvrObjectIsA(colorref, TVR_T_COLORREF)) return TVR_INVALID;
  s->p_colorref = colorref;
  return TVR_OK;
}

TvrStatus TvrSegmentGetColorref(TvrSegment* s, void** out) {
  TvrStatus rc = itvrObjectCheckReadable(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = s->p_colorref;
  return TVR_OK;
}

TvrStatus TvrSegmentSetRenderAttrib(TvrSegment* s, int32_t bit, int16_t on) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if (bit < 0 || bit > 15) return TVR_INVALID;
  // Only the value 1 switches the bit on; any other value clears it. Setting bit 3 on a new
  // segment turns 0x0001 into 0x0009, and clearing it gives 0x0001 back.
  if (on == 1)
    s->render_attribs = static_cast<uint16_t>(s->render_attribs | (1u << bit));
  else
    s->render_attribs = static_cast<uint16_t>(s->render_attribs & ~(1u << bit));
  return TVR_OK;
}

TvrStatus TvrSegmentGetRenderAttrib(TvrSegment* s, int32_t bit, int16_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if (bit < 0 || bit > 31) return TVR_INVALID;
  // The result is the masked bit, not 0 or 1: with bit 3 set it is 8. Callers should test it
  // against zero.
  if (out) *out = static_cast<int16_t>(s->render_attribs & (1u << bit));
  return TVR_OK;
}

TvrStatus TvrSegmentSetTransform(TvrSegment* s, const double* placement) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  TvrM4x3* made = nullptr;
  // The new matrix is made before the segment is changed, so a rejected placement leaves the old
  // one in force.
  if ((rc = itvrPlacementFromApp(placement, &made)) != TVR_OK) return rc;
  if (!s->p_xform && !made) return TVR_OK;
  // The outline is stored with the placement already applied, so a valid one is carried from the
  // old placement to the new. This needs both matrices, hence it comes before the swap.
  if (s->outline.outline_aspects & 1u) itvrBoxMovePlacement(&s->outline, s->p_xform, made);
  TvrM4x3* old = s->p_xform;
  s->p_xform = made;
  if (TvrGPU* gpu = host_gpu(s)) itvrGPUComputeOutline(gpu, 0);
  // Freed last, after the outline move has read it and the segment no longer points to it.
  rlsmem_and_null(&old);
  return TVR_OK;
}

TvrStatus TvrSegmentGetTransform(TvrSegment* s, double* out) {
  TvrStatus rc = itvrObjectCheckReadable(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  // A segment without a placement reports TVR_NOT_FOUND and leaves out unwritten; no identity
  // matrix is filled in.
  if (!s->p_xform) return TVR_NOT_FOUND;
  tvrM4x3ToAppM4x3(s->p_xform, out);
  return TVR_OK;
}

TvrStatus TvrSegmentAddToOutline(TvrSegment* s, const double* box) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if (!box) return TVR_FAILED;
  // The box is given in the segment's own coordinates and goes through its placement. Only the
  // segment's outline grows; the GPU's is not updated here.
  itvrBoxAddTransformedDBox(&s->outline, s->p_xform, box);
  return TVR_OK;
}

TvrStatus TvrSegmentGetOutline(TvrSegment* s, double* out) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  // Writes six doubles, one corner in the first three and the opposite one in the last three, so
  // out must have room for all six.
  itvrBoxToDoubles(&s->outline, out);
  return TVR_OK;
}

// ---- Dumps, visits, row ----

void itvrSegmentDump(const TvrSegment* s, const char* prefix, int32_t) {
  if (!s) return;
  const char* p = prefix ? prefix : "";
  const void* host = s->hh.p_host_object;
  out_printf("%s *********** TvrSegment Object *********** \n", p);
  // A segment without a host prints type 0.
  out_printf("%s host_type: %d \n", p, host ? tvrHeader(const_cast<void*>(host))->obj_type : 0);
  out_printf("%s render_attribs: %d \n", p, s->render_attribs);
  out_printf("%s id:  %d\n", p, s->hh.hdr.id);
  double b[6];
  itvrBoxToDoubles(&s->outline, b);
  out_printf("%s outline:  (%f, %f, %f) - (%f, %f, %f)\n", p, b[0], b[1], b[2], b[3], b[4], b[5]);
  out_printf("\n\n");
}

namespace {

// Writes to the given dump record, unlike itvrSegmentDump, which prints directly.
int segment_dump_handler(void* object, TvrDumpRecord* record) {
  auto* s = static_cast<TvrSegment*>(object);
  itvrDumpObjectHeader(record, s);
  itvrDumpPrintf(record, "id: %d\n", s->hh.hdr.id);
  double b[6];
  itvrBoxToDoubles(&s->outline, b);
  itvrDumpPrintf(record, "outline: %f, %f, %f to\n", b[0], b[1], b[2]);
  itvrDumpPrintf(record, "         %f, %f, %f\n\n\n", b[3], b[4], b[5]);
  return 0;
}

int segment_visit_handler(void* object, int32_t count, TvrVisitor** visitors) {
  auto* s = static_cast<TvrSegment*>(object);
  int16_t keep = 1;
  int rc = 0;
  // The first visitor that fails or clears keep ends the round. The later visitors' pre calls, and
  // the visit and post calls of all of them, are then skipped, including for visitors whose pre
  // has already run.
  for (int i = 0; i < count && rc == 0 && keep; ++i)
    if (visitors[i]->pre) rc = visitors[i]->pre(visitors[i], s, &keep);
  if (rc != 0 || !keep) return rc;
  for (int i = 0; i < count && rc == 0; ++i)
    if (visitors[i]->visit) rc = visitors[i]->visit(visitors[i], s);
  // Related objects are visited between the segment's visit and post calls, so post sees them
  // finished. Unset references are skipped.
  void* related[3] = {s->p_surfprops[0], s->p_surfprops[1], s->p_colorref};
  for (int i = 0; i < 3 && rc == 0; ++i)
    if (related[i]) rc = itvrObjectAcceptVisitors(related[i], count, visitors);
  for (int i = 0; i < count && rc == 0; ++i)
    if (visitors[i]->post) rc = visitors[i]->post(visitors[i], s);
  return rc;
}

int segment_delete_handler(void** handle) {
  TvrStatus rc = itvrSegmentDelete(static_cast<TvrSegment*>(*handle), 1, 1);
  // The handle is cleared only on success; after a failure the caller still holds the segment.
  if (rc == TVR_OK) *handle = nullptr;
  return rc;
}

}  // namespace

void itvrSegmentRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_SEGMENT, "TVR_T_SEGMENT", sizeof(TvrSegment), 1);
  // The row is filled by itvrTypeRowSet first and only then fetched to receive the handlers, so
  // the order of these two steps matters.
  TvrTypeInfo* row = tvrTypeRow(TVR_T_SEGMENT);
  row->dump_handler = segment_dump_handler;
  row->visit_handler = segment_visit_handler;
  row->delete_handler = segment_delete_handler;
}
