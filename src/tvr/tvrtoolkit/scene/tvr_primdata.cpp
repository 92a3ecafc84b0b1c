// Primitive-data blocks: the group that writes them and the walks over them.
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"

#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/scene/tvr_prim_int.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// The length of the record at p, or 0 when it cannot be walked.
int32_t record_length(const char* p, const char* end) {
  // The head must fit before its type and size are read. The pointer difference is compared, so no
  // address beyond the block is formed.
  if (end - p < static_cast<ptrdiff_t>(sizeof(TvrPrimRecordHead))) return 0;
  const auto* head = reinterpret_cast<const TvrPrimRecordHead*>(p);
  TvrTypeInfo* row = tvrTypeRow(head->obj_type);
  if (!row) return 0;
  // Kinds with a fixed size ignore the size in the head; the others depend on it. A head size of
  // 20 is refused as no multiple of 8, and 24 is refused when only 16 bytes remain. A result of 0
  // would also stall the walk.
  int32_t n = row->instance_size > 0 ? row->instance_size : head->size;
  if (n <= 0 || n % 8 != 0 || n > end - p) return 0;
  return n;
}

// A null block or one without a handle counts as 0 bytes, which the walk then rejects.
int32_t block_size(void* block) {
  TvrMemBlock* h = block ? itvrMemMgrHandleOf(block) : nullptr;
  return h ? h->size : 0;
}

// Carries the arguments of one walk through the void* client. mode matters only for relocation and
// acc only for outlines.
struct RowWalk {
  int which;  // 0 release, 1 relocate, 2 outline
  int16_t mode;
  TvrOutlineContext* acc;
};

int run_row(void* record, void* client) {
  auto* w = static_cast<RowWalk*>(client);
  // The row is not tested for null, because record_length has already looked it up for this
  // record. A kind without the handler returns 0, so the walk goes on to the next record.
  TvrTypeInfo* row = tvrTypeRow(static_cast<TvrPrimRecordHead*>(record)->obj_type);
  switch (w->which) {
    case 0: return row->free_handler ? row->free_handler(record) : 0;
    case 1: return row->relocate_handler ? row->relocate_handler(record, w->mode) : 0;
    default: return row->outline_handler ? row->outline_handler(record, w->acc) : 0;
  }
}

}  // namespace

void itvrPrimdataInitHeader(void* block) {
  auto* h = static_cast<TvrPrimdataHeader*>(block);
  h->obj_type = TVR_T_PRIMDATA;
  // Zero bits mean no records and no handler flags; itvrPrimdataAppend builds both up from here.
  h->bits = 0;
}

TvrStatus itvrPrimdataForEach(void* block, TvrPrimRecordFn fn, void* client) {
  if (!block) return TVR_OK;
  int32_t size = block_size(block);
  if (size < static_cast<int32_t>(sizeof(TvrPrimdataHeader))) return TVR_INVALID;
  auto* h = static_cast<TvrPrimdataHeader*>(block);
  const char* end = static_cast<const char*>(block) + size;
  char* p = static_cast<char*>(block) + sizeof(TvrPrimdataHeader);
  for (uint32_t i = 0, n = tvrPrimdataCount(h); i < n; ++i) {
    // The length is taken before fn runs, so a handler that changes the head does not upset the
    // step. fn must not move or resize the block, since p and end point into it.
    int32_t len = record_length(p, end);
    if (len == 0) return TVR_INVALID;
    int rc = fn(p, client);
    // The first non-zero result ends the walk and is returned as it is; later records are not
    // visited.
    if (rc != 0) return rc;
    p += len;
  }
  return TVR_OK;
}

TvrStatus itvrPrimdataGroupCreate(void* host, void* segment, double key, TvrMemMgr* mem,
                                  TvrPrimdataGroup** out) {
  if (!out || !mem) return TVR_FAILED;
  *out = nullptr;
  auto* g = static_cast<TvrPrimdataGroup*>(getmem_or_null(sizeof(TvrPrimdataGroup)));
  if (!g) return TVR_FAILED;
  // Until the header is set up the group is freed as plain memory. After that, failures go through
  // itvrObjectFree.
  if (itvrObjectInitHeader(g, TVR_T_PRIMDATA_GROUP) != TVR_OK) {
    rlsmem(g);
    return TVR_FAILED;
  }
  TvrMemBlock* block = nullptr;
  if (MemMgrAllocateHandle(mem, sizeof(TvrPrimdataHeader), -1, 0, &block) != TVR_OK || !block) {
    void* handle = g;
    itvrObjectFree(&handle);
    return TVR_FAILED;
  }
  itvrPrimdataInitHeader(itvrMemMgrData(block));
  g->host = host;
  g->segment = segment;
  g->key = key;
  g->mem = mem;
  g->block = block;
  g->used = sizeof(TvrPrimdataHeader);
  g->current_id = -1;
  itvrPrimGroupInitState(g);
  *out = g;
  return TVR_OK;
}

TvrStatus itvrPrimdataGroupFree(TvrPrimdataGroup** group) {
  if (!group || !*group) return TVR_OK;
  void* handle = *group;
  itvrObjectFree(&handle);
  *group = nullptr;
  return TVR_OK;
}

TvrStatus itvrPrimdataGroupContinue(TvrPrimdataGroup* g, TvrMemBlock* block) {
  if (!g || !block) return TVR_FAILED;
  g->block = block;
  // Appending goes on from the block's present end. The size and bits are also kept as they are
  // now, because later appends change both.
  g->used = block->size;
  g->continued = 1;
  g->continued_from = block->size;
  g->continued_bits = static_cast<TvrPrimdataHeader*>(itvrMemMgrData(block))->bits;
  return TVR_OK;
}

TvrStatus itvrPrimdataAppend(TvrPrimdataGroup* g, int32_t kind, int32_t length, void** out) {
  if (!g || !g->block || !out) return TVR_FAILED;
  *out = nullptr;
  TvrTypeInfo* row = tvrTypeRow(kind);
  if (!row || length < 0) return TVR_INVALID;
  // Length 0 asks for the kind's fixed size, and a given length is rounded up, so 20 becomes 24. A
  // kind without a fixed size must be given a length, otherwise len is 0 and the call fails.
  int64_t len = length ? (static_cast<int64_t>(length) + 7) / 8 * 8 : row->instance_size;
  if (len <= 0) return TVR_INVALID;
  int64_t used = static_cast<int64_t>(g->used) + len;
  if (used > TVR_MEM_LARGEST_BLOCK) return TVR_FAILED;
  void* old_end = nullptr;
  // The group's handle is passed by address and can be replaced, so pointers into the block from
  // earlier appends must not be kept. g->used changes only after success.
  if (itvrMemMgrResizeData(g->mem, &g->block, static_cast<int32_t>(used), 0, &old_end) != TVR_OK)
    return TVR_FAILED;
  g->used = static_cast<int32_t>(used);
  auto* rec = static_cast<TvrPrimRecordHead*>(old_end);
  rec->obj_type = kind;
  // Stores the rounded length, which record_length needs to step over kinds without a fixed size.
  if (row->instance_size == 0) rec->size = static_cast<int32_t>(len);
  auto* h = static_cast<TvrPrimdataHeader*>(itvrMemMgrData(g->block));
  // The low bits hold flags and the rest the record count. Flags are only ever added, so one
  // record with a handler marks the whole block; the count is read before h->bits is overwritten.
  uint32_t bits = h->bits & ((1u << TVR_PRIMDATA_COUNT_SHIFT) - 1);
  if (row->relocate_handler) bits |= TVR_PRIMDATA_HAS_PTRS;
  if (row->free_handler) bits |= TVR_PRIMDATA_HAS_DELETE;
  if (row->flags & 1) bits |= TVR_PRIMDATA_HAS_SHADE;
  h->bits = bits | ((tvrPrimdataCount(h) + 1) << TVR_PRIMDATA_COUNT_SHIFT);
  *out = rec;
  return TVR_OK;
}

TvrStatus itvrPrimdataFreeHandles(TvrMemMgr* mem, TvrMemBlock** handle) {
  if (!handle || !*handle) return TVR_OK;
  auto* h = static_cast<TvrPrimdataHeader*>(itvrMemMgrData(*handle));
  // The release handlers need the records, so they run before the block goes. The flag saves the
  // walk when no record has such a handler.
  if (h && (h->bits & TVR_PRIMDATA_HAS_DELETE)) {
    RowWalk w{0, 0, nullptr};
    itvrPrimdataForEach(h, run_row, &w);
  }
  MemMgrFreeHandle(mem, handle);
  *handle = nullptr;
  return TVR_OK;
}

TvrStatus itvrPrimdataRelocateBlock(void* block, int16_t mode) {
  auto* h = static_cast<TvrPrimdataHeader*>(block);
  // Blocks of another type, or without pointers to adjust, are left alone and count as success.
  if (!h || h->obj_type != TVR_T_PRIMDATA || !(h->bits & TVR_PRIMDATA_HAS_PTRS)) return TVR_OK;
  RowWalk w{1, mode, nullptr};
  return itvrPrimdataForEach(block, run_row, &w);
}

void itvrPrimdataRelocate(TvrMemMgr* mem, void* new_data, int32_t mode) {
  (void)mem;
  itvrPrimdataRelocateBlock(new_data, static_cast<int16_t>(mode));
}

TvrStatus itvrPrimComputeOutline(void* block, uint16_t limit_flag, int32_t space, TvrBBox* box) {
  if (limit_flag == 0 && space == TVR_SPACE_NULL) return TVR_FAILED;
  if (!box) return TVR_FAILED;
  // The box starts invalid and the handlers reach it through the context. With a null block or no
  // records it stays invalid, although the call returns TVR_OK.
  itvrBoxInvalidate(box);
  TvrOutlineContext acc{};
  acc.box = box;
  acc.noGpu = limit_flag;
  acc.space = space;
  acc.height = 1.0;
  acc.thicknessSpace = TVR_SPACE_WINDOW;
  acc.widthFactor = 1.0;
  RowWalk w{2, 0, &acc};
  return itvrPrimdataForEach(block, run_row, &w);
}

void itvrPrimdataRegisterTypes(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_PRIMDATA, "TVR_T_PRIMDATA", 0, 0);
  // The row is fetched after it has been set, so the handlers are stored in the registered entry.
  TvrTypeInfo* row = tvrTypeRow(TVR_T_PRIMDATA);
  row->dump_handler = itvrPrimdataDump;
  row->visit_handler = itvrPrimdataVisit;
  // The group is allocated with its own size.
  itvrTypeRowSet(session, TVR_T_PRIMDATA_GROUP, "", 0, 1);
}
