// GPUs and graphics containers.
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"

#include <cstring>
#include <string>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

TvrNodeGpuChangedFn g_node_changed;

int32_t base_type(const void* object) {
  if (!object) return -1;
  TvrTypeInfo* row = tvrTypeRow(tvrHeader(const_cast<void*>(object))->obj_type);
  return row ? row->base_type : -1;
}

// The container's GPU list, or null addresses.
bool gpu_list(void* container, void*** array_addr, int32_t** count_addr) {
  *array_addr = nullptr;
  *count_addr = nullptr;
  if (!itvrGCCanHoldGPUs(container)) return false;
  return tvrObjectGetChildRefarray(container, TVR_T_GPU, array_addr, count_addr) == TVR_OK &&
         *array_addr && *count_addr;
}

TvrStatus check_container(void* container, bool write) {
  if (!container) return TVR_FAILED;
  TvrStatus rc = write ? itvrObjectBeginChange(container, TVR_T_ANY)
                       : itvrObjectCheckReadable(container, TVR_T_ANY);
  if (rc != TVR_OK) return rc;
  return itvrGCCanHoldGPUs(container) ? TVR_OK : TVR_INVALID;
}

bool duplicate_id(void* container, int32_t id) {
  void** arr = nullptr;
  int32_t* count = nullptr;
  if (!gpu_list(container, &arr, &count)) return false;
  void** elements = *reinterpret_cast<void***>(arr);
  for (int i = 0; i < *count; ++i)
    if (tvrHeader(elements[i])->id == id) return true;
  return false;
}

void** list_elements(void** arr) { return *reinterpret_cast<void***>(arr); }

TvrStatus gpu_init(TvrLibraryContext* context, int32_t gpu_type, int32_t occlude, int32_t id,
                   void* container, TvrGPU** out) {
  void* made = nullptr;
  if (itvrObjectInit(context, &made, TVR_T_GPU) != TVR_OK) return TVR_FAILED;
  auto* g = static_cast<TvrGPU*>(made);
  g->hh.p_host_object = container;
  g->hh.hdr.id = id;
  g->valid = 1;
  g->enabled = 1;
  g->gpu_type = gpu_type;
  g->occlude = occlude;
  g->render_attribs = 1;
  itvrBoxInvalidate(&g->outline);
  itvrPairClear(&g->propc);
  if (itvrMemMgrCreate(&g->mpool, itvrPrimdataRelocate) != TVR_OK) {
    void* h = g;
    itvrObjectFree(&h);
    return TVR_FAILED;
  }
  g->pp_segs = static_cast<TvrSegment**>(xar_alloc(0, sizeof(void*), 5));
  *out = g;
  return TVR_OK;
}

TvrStatus append_to_container(void* container, TvrGPU* gpu) {
  return itvrObjectAddChild(container, gpu) == TVR_OK ? TVR_OK : TVR_FAILED;
}

// The placement delta from old to new (either may be null).
void placement_delta(const TvrM4x3* old_m, const TvrM4x3* new_m, TvrM4x3* delta) {
  if (old_m && !new_m) {
    tvrM4x3Inverse(old_m, delta);
  } else if (old_m && new_m) {
    TvrM4x3 inv;
    tvrM4x3Inverse(old_m, &inv);
    tvrM4x3MultM4x3(&inv, new_m, delta);
  } else {
    tvrM4x3ToM4x3(new_m, delta);
  }
}

}  // namespace

// ---- Shared with segments ----

void itvrBoxToDoubles(const TvrBBox* box, double* out) {
  if (box && (box->outline_aspects & 1u)) {
    for (int i = 0; i < 6; ++i) out[i] = box->xyz_min_max[i];
  } else {
    for (int i = 0; i < 3; ++i) {
      out[i] = kTvrEmptyBoxMin;
      out[i + 3] = -kTvrEmptyBoxMin;
    }
  }
}

// Builds the new placement record of a setter: *made null for none or the
// identity. 1009 when the matrix is refused.
TvrStatus itvrPlacementFromApp(const double* placement, TvrM4x3** made) {
  *made = nullptr;
  if (!placement) return TVR_OK;
  if (tvrM4x3CreateFromApp(placement, made) != 0 || !*made) return TVR_INVALID;
  if ((*made)->summary == 0) rlsmem_and_null(made);
  return TVR_OK;
}

// Moves a box from one placement to another (either may be null).
void itvrBoxMovePlacement(TvrBBox* box, const TvrM4x3* old_m, const TvrM4x3* new_m) {
  TvrM4x3 delta;
  placement_delta(old_m, new_m, &delta);
  TvrBBox moved;
  itvrBoxTransform(box, &delta, &moved);
  *box = moved;
}

// ---- Containers ----

int itvrGCCanHoldGPUs(const void* object) {
  switch (base_type(object)) {
    case TVR_T_MDLSCHEME: case TVR_T_WINDOW: case TVR_T_DOCUMENT: case TVR_T_NODE:
    case TVR_T_PICTURE: case TVR_T_CAMERA: case TVR_T_STUDIO: case TVR_T_3DIMAGE:
    case TVR_T_RENDER_ROOM:
      return 1;
    default:
      return 0;
  }
}

void itvrGCSetNodeHook(TvrNodeGpuChangedFn fn) { g_node_changed = fn; }

void itvrGCNotifyGPUChange(void* container) {
  switch (base_type(container)) {
    case TVR_T_MDLSCHEME:
      itvrMdlschemeComputeOutline(static_cast<TvrMdlscheme*>(container));
      break;
    case TVR_T_NODE:
      if (g_node_changed) g_node_changed(container);
      break;
    default:
      break;
  }
}

int32_t itvrObjectGetSpace(const void* object) {
  switch (base_type(object)) {
    case TVR_T_WINDOW: return 70;
    case TVR_T_DOCUMENT: return 60;
    case TVR_T_PICTURE: return 50;
    case TVR_T_3DIMAGE: return 40;
    case TVR_T_CAMERA: return 30;
    case TVR_T_STUDIO: return 20;
    case TVR_T_RENDER_ROOM: return 15;
    case TVR_T_SCENE: case TVR_T_MDLSCHEME: return 10;
    case TVR_T_NODE: {
      // 0 minus the number of node ancestors; the chain is bounded by the
      // tree, which nodes keep acyclic.
      int32_t depth = 0;
      const void* p = static_cast<const TvrHostedHeader*>(object)->p_host_object;
      while (p && base_type(p) == TVR_T_NODE) {
        ++depth;
        p = static_cast<const TvrHostedHeader*>(p)->p_host_object;
      }
      return -depth;
    }
    default: return TVR_SPACE_NULL;
  }
}

TvrStatus TvrObjectGetSpace(void* object, int32_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(object, TVR_T_ANY);
  if (rc != TVR_OK) return rc;
  if (out) *out = itvrObjectGetSpace(object);
  return TVR_OK;
}

int32_t itvrGPUGetSpace(const TvrGPU* gpu) {
  return gpu && gpu->hh.p_host_object ? itvrObjectGetSpace(gpu->hh.p_host_object)
                                       : TVR_SPACE_NULL;
}

TvrStatus TvrGPUCreate(int32_t gpu_type, int32_t occlude, int32_t id, TvrGPU** out) {
  TvrLibraryContext* context = itvrGetContext();
  if (tvrGetStatus() > TVR_GATE_READ || !context) return TVR_NOT_STARTED;
  TvrGPU* g = nullptr;
  if (gpu_init(context, gpu_type, occlude, id, nullptr, &g) != TVR_OK) return TVR_FAILED;
  if (out) *out = g;
  return TVR_OK;
}

TvrStatus TvrGCCreateGPU(void* container, int32_t gpu_type, int32_t occlude, int32_t id,
                         TvrGPU** out) {
  TvrStatus rc = check_container(container, true);
  if (rc != TVR_OK) return rc;
  if (tvrGetDebugOption(TVR_DBG_VERIFY_ALL) && duplicate_id(container, id)) {
    tvrSetStatus(TVR_NOT_STARTED, "TvrGCCreateGPU found duplicate TvrId");
    return TVR_INVALID;
  }
  TvrGPU* g = nullptr;
  if (gpu_init(itvrGetContext(), gpu_type, occlude, id, container, &g) != TVR_OK)
    return TVR_FAILED;
  if (append_to_container(container, g) != TVR_OK) {
    itvrGPUDelete(g);
    return TVR_FAILED;
  }
  if (out) *out = g;
  return TVR_OK;
}

TvrStatus TvrGCAddGPU(void* container, TvrGPU* gpu) {
  if (!container) return TVR_FAILED;
  TvrStatus rc = itvrObjectBeginChange(container, TVR_T_ANY);
  if (rc != TVR_OK) return rc;
  if ((rc = itvrObjectBeginChange(gpu, TVR_T_GPU)) != TVR_OK) return rc;
  if (gpu->hh.p_host_object || !itvrGCCanHoldGPUs(container)) return TVR_INVALID;
  if (tvrGetDebugOption(TVR_DBG_VERIFY_ALL) && duplicate_id(container, gpu->hh.hdr.id)) {
    tvrSetStatus(TVR_NOT_STARTED, "TvrGCCreateGPU found duplicate TvrId");
    return TVR_INVALID;
  }
  gpu->hh.p_host_object = container;
  if (append_to_container(container, gpu) != TVR_OK) {
    gpu->hh.p_host_object = nullptr;
    return TVR_FAILED;
  }
  return itvrGPUComputeOutline(gpu, 1);
}

TvrStatus TvrGCRemoveGPU(void* container, TvrGPU* gpu) {
  if (!container) return TVR_FAILED;
  TvrStatus rc = itvrObjectBeginChange(container, TVR_T_ANY);
  if (rc != TVR_OK) return rc;
  if ((rc = itvrObjectBeginChange(gpu, TVR_T_GPU)) != TVR_OK) return rc;
  if (gpu->hh.p_host_object != container) return TVR_INVALID;
  if (itvrObjectRemoveChild(container, gpu) != TVR_OK) return TVR_FAILED;
  gpu->hh.p_host_object = nullptr;
  itvrGCNotifyGPUChange(container);
  return TVR_OK;
}

TvrStatus TvrGCFindGPU(void* container, int32_t id, TvrGPU** out) {
  TvrStatus rc = check_container(container, false);
  if (rc == TVR_OK && !out) return TVR_NULL_OUTPUT;
  if (rc != TVR_OK) return rc;
  void** arr = nullptr;
  int32_t* count = nullptr;
  if (gpu_list(container, &arr, &count)) {
    void** e = list_elements(arr);
    for (int i = 0; i < *count; ++i)
      if (tvrHeader(e[i])->id == id) {
        *out = static_cast<TvrGPU*>(e[i]);
        return TVR_OK;
      }
  }
  return TVR_NOT_FOUND;
}

TvrStatus TvrGCGetGPUs(void* container, int32_t gpu_type, int32_t* count_out, TvrArray* array) {
  TvrStatus rc = check_container(container, false);
  if (rc != TVR_OK) return rc;
  void** arr = nullptr;
  int32_t* count = nullptr;
  int32_t n = 0;
  if (gpu_list(container, &arr, &count)) {
    void** e = list_elements(arr);
    for (int i = 0; i < *count; ++i) n += static_cast<TvrGPU*>(e[i])->gpu_type == gpu_type;
  }
  if (n == 0) return TVR_NOT_FOUND;
  if (count_out) *count_out = n;
  if (array) {
    *array = nullptr;
    if (tvri_ptr_array_new(array) != TVR_OK) return TVR_FAILED;
    void** e = list_elements(arr);
    for (int i = 0; i < *count; ++i)
      if (static_cast<TvrGPU*>(e[i])->gpu_type == gpu_type) TvrArrayAppendUnique(array, e[i]);
  }
  return TVR_OK;
}

TvrStatus TvrGCGetGPUList(void* container, int32_t* count_out, TvrArray* array) {
  TvrStatus rc = check_container(container, false);
  if (rc != TVR_OK) return rc;
  if (!count_out) return TVR_NULL_OUTPUT;
  void** arr = nullptr;
  int32_t* count = nullptr;
  int32_t n = 0;
  void** e = nullptr;
  if (gpu_list(container, &arr, &count)) {
    n = *count;
    e = list_elements(arr);
  }
  *count_out = n;
  if (array) return tvri_ptr_array_set(array, count_out, e, n);
  return TVR_OK;
}

TvrStatus TvrGCGetBox(void* container, double* out) {
  if (!container || !itvrGCCanHoldGPUs(container) || !out) return TVR_INVALID;
  itvrBoxToDoubles(nullptr, out);
  void** arr = nullptr;
  int32_t* count = nullptr;
  bool any = false;
  if (gpu_list(container, &arr, &count)) {
    void** e = list_elements(arr);
    for (int i = 0; i < *count; ++i) {
      double b[6];
      itvrBoxToDoubles(&static_cast<TvrGPU*>(e[i])->outline, b);
      if (!(b[0] - 1 < b[3])) continue;
      any = true;
      for (int c = 0; c < 6; ++c) {
        int axis = c % 3;
        if (b[c] < out[axis]) out[axis] = b[c];
        if (b[c] > out[axis + 3]) out[axis + 3] = b[c];
      }
    }
  }
  return any ? TVR_OK : TVR_NOT_FOUND;
}

// ---- Outlines ----

void itvrGPUAddToOutline(TvrGPU* gpu, const TvrBBox* box) {
  if (!gpu) return;
  if (box) itvrBoxUnionTransformed(&gpu->outline, gpu->p_xform, box);
  itvrGCNotifyGPUChange(gpu->hh.p_host_object);
}

TvrStatus itvrGPUComputeOutline(TvrGPU* gpu, int16_t mode) {
  if (!gpu) return TVR_FAILED;
  int32_t space = itvrGPUGetSpace(gpu);
  if (space == TVR_SPACE_NULL) return TVR_STATE;
  itvrBoxInvalidate(&gpu->outline);
  for (int i = 0; i < gpu->num_segs; ++i) {
    TvrSegment* s = gpu->pp_segs[i];
    if (mode == 1) {
      TvrStatus rc = itvrSegmentComputeOutline(s, space);
      if (rc != TVR_OK) return rc;
    }
    itvrBoxUnionTransformed(&gpu->outline, gpu->p_xform, &s->outline);
  }
  itvrGCNotifyGPUChange(gpu->hh.p_host_object);
  return TVR_OK;
}

// ---- Deletion ----

TvrStatus itvrGPUDelete(TvrGPU* gpu) {
  if (!gpu) return TVR_FAILED;
  int deleted = 0;
  while (gpu->num_segs > 0) {
    TvrSegment* s = gpu->pp_segs[0];
    if (itvrSegmentDelete(s, 0, 0) != TVR_OK) {
      if (deleted)
        tvrSetStatus(TVR_INCONSISTENT, "TvrGPUDelete fails but some segments are already deleted");
      return TVR_FAILED;
    }
    xar_remove(&gpu->pp_segs, 0, 1);
    gpu->num_segs--;
    ++deleted;
  }
  if (gpu->pp_segs) XAR_FREE(&gpu->pp_segs);
  itvrPairFree(&gpu->propc);
  rlsmem_and_null(&gpu->p_xform);
  if (itvrMemMgrDestroy(&gpu->mpool) != TVR_OK) return TVR_FAILED;
  void* host = gpu->hh.p_host_object;
  if (host) {
    // A container that is deleting its GPUs has already taken this one off.
    int32_t at = -1;
    if (itvrObjectFindChild(host, gpu, &at) == TVR_OK && at >= 0 &&
        itvrObjectRemoveChild(host, gpu) != TVR_OK)
      return TVR_FAILED;
    gpu->hh.p_host_object = nullptr;
    itvrGCNotifyGPUChange(host);
  }
  void* handle = gpu;
  return itvrObjectFree(&handle);
}

TvrStatus TvrGPUDelete(TvrGPU* gpu) {
  TvrStatus rc = itvrObjectBeginChange(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  return itvrGPUDelete(gpu);
}

TvrStatus itvrObjectFreeGPUList(void* container) {
  void** arr = nullptr;
  int32_t* count = nullptr;
  if (!gpu_list(container, &arr, &count)) return TVR_OK;
  if (*count == 0 && *arr) XAR_FREE(arr);
  return TVR_OK;
}

// ---- Segments ----

TvrStatus TvrGPUCreateSegment(TvrGPU* gpu, int32_t id, TvrSegment** out) {
  if (out) *out = nullptr;
  TvrStatus rc = itvrObjectBeginChange(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  if (tvrGetDebugOption(TVR_DBG_VERIFY_ALL)) {
    for (int i = 0; i < gpu->num_segs; ++i)
      if (gpu->pp_segs[i]->hh.hdr.id == id) {
        tvrSetStatus(TVR_NOT_STARTED, "TvrGPUCreateSegment, segment with same id already exists");
        return TVR_EXISTS;
      }
  }
  TvrSegment* s = nullptr;
  if (itvrSegmentCreate(id, gpu, &s) != TVR_OK) return TVR_FAILED;
  XAR_APPEND(&gpu->pp_segs, 1, &s);
  gpu->num_segs++;
  itvrObjectAddUse(s);
  if (out) *out = s;
  return TVR_OK;
}

TvrStatus TvrGPUFindSegment(TvrGPU* gpu, int32_t id, TvrSegment** out) {
  TvrStatus rc = itvrObjectCheckReadable(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  for (int i = 0; i < gpu->num_segs; ++i)
    if (gpu->pp_segs[i]->hh.hdr.id == id) {
      if (out) *out = gpu->pp_segs[i];
      return TVR_OK;
    }
  if (out) *out = nullptr;
  return TVR_NOT_FOUND;
}

TvrStatus TvrGPUGetSegments(TvrGPU* gpu, int32_t* count, TvrArray* array) {
  TvrStatus rc = itvrObjectCheckReadable(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  if (!count) return TVR_NULL_OUTPUT;
  *count = gpu->num_segs;
  if (array)
    return tvri_ptr_array_set(array, count, reinterpret_cast<void* const*>(gpu->pp_segs),
                              gpu->num_segs);
  return TVR_OK;
}

static TvrStatus set_segments_shown(TvrGPU* gpu, int16_t on) {
  TvrStatus rc = itvrObjectBeginChange(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  for (int i = 0; i < gpu->num_segs; ++i)
    if ((rc = TvrSegmentSetRenderAttrib(gpu->pp_segs[i], 0, on)) != TVR_OK) return rc;
  return TVR_OK;
}
TvrStatus TvrGPUHideSegments(TvrGPU* gpu) { return set_segments_shown(gpu, 0); }
TvrStatus TvrGPUShowSegments(TvrGPU* gpu) { return set_segments_shown(gpu, 1); }

// ---- Accessors ----

namespace {
template <typename T, typename F>
TvrStatus get_field(TvrGPU* gpu, T* out, F field) {
  TvrStatus rc = itvrObjectCheckReadable(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  if (out) *out = field(gpu);
  return TVR_OK;
}
template <typename F>
TvrStatus change(TvrGPU* gpu, F apply) {
  TvrStatus rc = itvrObjectBeginChange(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  apply(gpu);
  return TVR_OK;
}
}  // namespace

TvrStatus TvrGPUGetKind(TvrGPU* gpu, int32_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = gpu->gpu_type;
  return TVR_OK;
}
TvrStatus TvrGPUGetMode(TvrGPU* gpu, int32_t* out) {
  return get_field(gpu, out, [](TvrGPU* g) { return g->occlude; });
}
TvrStatus TvrGPUSetWord(TvrGPU* gpu, int32_t v) {
  return change(gpu, [v](TvrGPU* g) { g->occlude = v; });
}
TvrStatus TvrGPUGetValid(TvrGPU* gpu, int16_t* out) {
  return get_field(gpu, out, [](TvrGPU* g) { return g->valid; });
}
TvrStatus TvrGPUSetValid(TvrGPU* gpu, int16_t v) {
  return change(gpu, [v](TvrGPU* g) { g->valid = v; });
}
TvrStatus TvrGPUGetVersion(TvrGPU* gpu, int32_t* out) {
  return get_field(gpu, out, [](TvrGPU* g) { return g->version; });
}
TvrStatus TvrGPUSetVersion(TvrGPU* gpu, int32_t v) {
  return change(gpu, [v](TvrGPU* g) { g->version = v; });
}
TvrStatus TvrGPUGetEnabled(TvrGPU* gpu, int16_t* out) {
  return get_field(gpu, out, [](TvrGPU* g) { return g->enabled; });
}
TvrStatus TvrGPUSetEnabled(TvrGPU* gpu, int16_t v) {
  return change(gpu, [v](TvrGPU* g) { g->enabled = v; });
}
TvrStatus TvrGPUGetFlags(TvrGPU* gpu, int16_t* out) {
  return get_field(gpu, out, [](TvrGPU* g) { return g->replacement; });
}
TvrStatus TvrGPUSetFlags(TvrGPU* gpu, int16_t v) {
  TvrStatus rc = itvrObjectCheckReadable(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  gpu->replacement = v;
  return TVR_OK;
}
TvrStatus TvrGPUTestBit(TvrGPU* gpu, int32_t bit, int16_t* out) {
  if (bit < 0 || bit > 31) return TVR_INVALID;
  return get_field(gpu, out, [bit](TvrGPU* g) {
    return static_cast<int16_t>(static_cast<uint32_t>(static_cast<uint16_t>(g->render_attribs)) &
                                (1u << bit));
  });
}
TvrStatus TvrGPUSetBit(TvrGPU* gpu, int32_t bit, int16_t on) {
  if (bit < 0 || bit > 15) return itvrObjectBeginChange(gpu, TVR_T_GPU);
  return change(gpu, [bit, on](TvrGPU* g) {
    if (on == 1)
      g->render_attribs = static_cast<int16_t>(g->render_attribs | (1 << bit));
    else
      g->render_attribs = static_cast<int16_t>(g->render_attribs & ~(1 << bit));
  });
}
TvrStatus TvrGPUSetBit1(TvrGPU* gpu) { return TvrGPUSetBit(gpu, 1, 1); }
TvrStatus TvrGPUClearBit1(TvrGPU* gpu) {
  if (TvrGPUSetBit(gpu, 1, 0) != TVR_OK) return TVR_FAILED;
  return itvrGPUComputeOutline(gpu, 0);
}

TvrStatus TvrGPUGetOutline(TvrGPU* gpu, double* out) {
  TvrStatus rc = itvrObjectCheckReadable(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  itvrBoxToDoubles(&gpu->outline, out);
  return TVR_OK;
}

TvrStatus TvrGPUGetTransform(TvrGPU* gpu, double* out) {
  TvrStatus rc = itvrObjectCheckReadable(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  if (!gpu->p_xform) return TVR_NOT_FOUND;
  tvrM4x3ToAppM4x3(gpu->p_xform, out);
  return TVR_OK;
}

TvrStatus TvrGPUSetTransform(TvrGPU* gpu, const double* placement) {
  TvrStatus rc = itvrObjectBeginChange(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  TvrM4x3* made = nullptr;
  if ((rc = itvrPlacementFromApp(placement, &made)) != TVR_OK) return rc;
  if (!gpu->p_xform && !made) return TVR_OK;
  if (gpu->outline.outline_aspects & 1u) itvrBoxMovePlacement(&gpu->outline, gpu->p_xform, made);
  TvrM4x3* old = gpu->p_xform;
  gpu->p_xform = made;
  itvrGPUAddToOutline(gpu, nullptr);
  rlsmem_and_null(&old);
  return TVR_OK;
}

TvrStatus TvrGPUGetMemorySize(TvrGPU* gpu, int64_t* out) {
  TvrStatus rc = itvrObjectBeginChange(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  if (out) *out = itvrMemMgrGetTotalSize(gpu->mpool);
  return TVR_OK;
}

TvrStatus TvrGPUCompactMemory(TvrGPU* gpu) {
  TvrStatus rc = itvrObjectBeginChange(gpu, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  return itvrMemMgrCompact(gpu->mpool);
}

TvrStatus TvrGPUCopy(TvrGPU* src, TvrGPU** out, int32_t id, int32_t appdata_mode,
                     void* container) {
  TvrStatus rc = itvrObjectCheckWritable(src, TVR_T_GPU);
  if (rc != TVR_OK) return rc;
  TvrGPU* g = nullptr;
  rc = container ? TvrGCCreateGPU(container, src->gpu_type, src->occlude, id, &g)
                 : TvrGPUCreate(src->gpu_type, src->occlude, id, &g);
  if (rc != TVR_OK || !g) return TVR_FAILED;
  g->hh.hdr.change_count++;
  if (appdata_mode) itvrObjectCopyAppdata(g, src, appdata_mode);
  g->valid = src->valid;
  g->version = src->version;
  g->enabled = src->enabled;
  g->gpu_type = src->gpu_type;
  g->replacement = src->replacement;
  g->p_gpurs = src->p_gpurs;
  g->outline = src->outline;
  for (int i = 0; i < src->num_segs; ++i) {
    TvrSegment* copy = nullptr;
    if (TvrSegmentCopy(src->pp_segs[i], &copy, src->pp_segs[i]->hh.hdr.id, 0, g) != TVR_OK) {
      if (out) *out = g;
      return TVR_FAILED;
    }
  }
  if (out) *out = g;
  return TVR_OK;
}

// ---- Dump and type row ----

void itvrGPUDump(const TvrGPU* gpu, const char* prefix, int32_t depth) {
  if (!gpu) return;
  const char* p = prefix ? prefix : "";
  std::string inner = std::string(p) + "   ";
  out_printf("%s *********** TvrGPU Object *********** \n", p);
  out_printf("%s id:         %d\n", p, gpu->hh.hdr.id);
  out_printf("%s valid:      %d\n", p, gpu->valid);
  out_printf("%s version:    %d\n", p, gpu->version);
  out_printf("%s enabled:    %d\n", p, gpu->enabled);
  out_printf("%s num_segs:   %d\n", p, gpu->num_segs);
  if (depth > 0) {
    out_printf("%s ---------- Segments (Start) --------- \n", p);
    for (int i = 0; i < gpu->num_segs; ++i) itvrSegmentDump(gpu->pp_segs[i], inner.c_str(), depth - 1);
    out_printf("%s ---------- Segments (End) ----------- \n", p);
  }
  out_printf("\n\n");
}

namespace {
int gpu_delete_handler(void** handle) {
  TvrStatus rc = itvrGPUDelete(static_cast<TvrGPU*>(*handle));
  if (rc == TVR_OK) *handle = nullptr;
  return rc;
}
void gpu_dump_hook(const void* gpu, const char* prefix, int32_t depth) {
  itvrGPUDump(static_cast<const TvrGPU*>(gpu), prefix, depth);
}
}  // namespace

void itvrGPURegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_GPU, "TVR_T_GPU", sizeof(TvrGPU), 1);
  tvrTypeRow(TVR_T_GPU)->delete_handler = gpu_delete_handler;
  itvrPCRegisterType(TVR_T_GPU, offsetof(TvrGPU, propc));
  itvrMdlschemeSetGpuDumpHook(gpu_dump_hook);
}
