// GPUs and graphics containers.
//
// A GPU (type 6) is the unit of displayable geometry: its segments in
// creation order share one handle memory for their primitive data; its
// outline is the union of theirs, placed by its optional transform. A GPU
// lives in a graphics container (model scheme, window, document, node,
// picture, camera, studio, 3-D image, render room: their child list of type
// 6) or stands alone until added to one. A container's list counts one use
// of each GPU. Deleting a container deletes its GPUs through the type row's
// delete handler (itvrGPUDelete).
//
// Containers hear of outline changes through itvrGCNotifyGPUChange: a model
// scheme recomputes its outline; a node recomputes its box through the hook
// the nodes install.
#pragma once

#include <cstdint>

#include "numerics/bbox.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/core/tvr_memmgr.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrSegment;

struct TvrGPU {
  TvrHostedHeader hh;         // host: the container or null
  int16_t valid;              // drawn only when valid and enabled
  int32_t version;
  int16_t enabled;
  TvrPropContainer propc;
  int32_t gpu_type;           // render-style bit the traversal tests
  int32_t occlude;            // render pass number
  int16_t replacement;
  int16_t render_attribs;     // bit 0 modes 2/4; bit 1 segment deletion keeps the outline
  TvrM4x3* p_xform;           // null: identity
  void* p_gpurs;
  TvrBBox outline;
  TvrMemMgr* mpool;
  int32_t num_segs;
  TvrSegment** pp_segs;       // expandable array, creation order
};

// The empty box of the outline getters.
constexpr double kTvrEmptyBoxMin = 999999999.9999999;

// ---- Creation and containers ----
TvrStatus TvrGPUCreate(int32_t gpu_type, int32_t occlude, int32_t id, TvrGPU** out);
// 1009 when the container cannot hold GPUs or (TVR_DBG_VERIFY_ALL) the id is used.
TvrStatus TvrGCCreateGPU(void* container, int32_t gpu_type, int32_t occlude, int32_t id,
                         TvrGPU** out);
TvrStatus TvrGCAddGPU(void* container, TvrGPU* gpu);
TvrStatus TvrGCRemoveGPU(void* container, TvrGPU* gpu);
TvrStatus TvrGCFindGPU(void* container, int32_t id, TvrGPU** out);
TvrStatus TvrGCGetGPUs(void* container, int32_t gpu_type, int32_t* count, TvrArray* array);
TvrStatus TvrGCGetGPUList(void* container, int32_t* count, TvrArray* array);
TvrStatus TvrGCGetBox(void* container, double* out);  // six doubles; 1011 when none counted
TvrStatus TvrObjectGetSpace(void* object, int32_t* out);
TvrStatus TvrGPUDelete(TvrGPU* gpu);
TvrStatus itvrGPUDelete(TvrGPU* gpu);
TvrStatus itvrObjectFreeGPUList(void* container);

// ---- Segments ----
TvrStatus TvrGPUCreateSegment(TvrGPU* gpu, int32_t id, TvrSegment** out);
TvrStatus TvrGPUFindSegment(TvrGPU* gpu, int32_t id, TvrSegment** out);
TvrStatus TvrGPUGetSegments(TvrGPU* gpu, int32_t* count, TvrArray* array);
TvrStatus TvrGPUHideSegments(TvrGPU* gpu);
TvrStatus TvrGPUShowSegments(TvrGPU* gpu);

// ---- Accessors ----
TvrStatus TvrGPUGetKind(TvrGPU* gpu, int32_t* out);
TvrStatus TvrGPUGetMode(TvrGPU* gpu, int32_t* out);
TvrStatus TvrGPUSetWord(TvrGPU* gpu, int32_t value);
TvrStatus TvrGPUGetValid(TvrGPU* gpu, int16_t* out);
TvrStatus TvrGPUSetValid(TvrGPU* gpu, int16_t value);
TvrStatus TvrGPUGetVersion(TvrGPU* gpu, int32_t* out);
TvrStatus TvrGPUSetVersion(TvrGPU* gpu, int32_t value);
TvrStatus TvrGPUGetEnabled(TvrGPU* gpu, int16_t* out);
TvrStatus TvrGPUSetEnabled(TvrGPU* gpu, int16_t value);
TvrStatus TvrGPUGetFlags(TvrGPU* gpu, int16_t* out);
TvrStatus TvrGPUSetFlags(TvrGPU* gpu, int16_t value);
TvrStatus TvrGPUTestBit(TvrGPU* gpu, int32_t bit, int16_t* out);  // the bit's value
TvrStatus TvrGPUSetBit(TvrGPU* gpu, int32_t bit, int16_t on);
TvrStatus TvrGPUSetBit1(TvrGPU* gpu);
TvrStatus TvrGPUClearBit1(TvrGPU* gpu);
TvrStatus TvrGPUGetOutline(TvrGPU* gpu, double* out);
TvrStatus TvrGPUGetTransform(TvrGPU* gpu, double* out);
TvrStatus TvrGPUSetTransform(TvrGPU* gpu, const double* placement);
TvrStatus TvrGPUGetMemorySize(TvrGPU* gpu, int64_t* out);
TvrStatus TvrGPUCompactMemory(TvrGPU* gpu);
TvrStatus TvrGPUCopy(TvrGPU* source, TvrGPU** out, int32_t id, int32_t appdata_mode,
                     void* container);

// ---- Inner ----
int itvrGCCanHoldGPUs(const void* object);
void itvrGCNotifyGPUChange(void* container);
int32_t itvrObjectGetSpace(const void* object);  // 999 for none
int32_t itvrGPUGetSpace(const TvrGPU* gpu);
void itvrGPUAddToOutline(TvrGPU* gpu, const TvrBBox* box);
TvrStatus itvrGPUComputeOutline(TvrGPU* gpu, int16_t mode);
// Outline words as six doubles, or the empty box when not valid.
void itvrBoxToDoubles(const TvrBBox* box, double* out);
void itvrGPUDump(const TvrGPU* gpu, const char* prefix, int32_t depth);
// Nodes recompute their box through this when one of their GPUs changed.
typedef void (*TvrNodeGpuChangedFn)(void* node);
void itvrGCSetNodeHook(TvrNodeGpuChangedFn fn);

void itvrGPURegisterType(TvrSession* session);
