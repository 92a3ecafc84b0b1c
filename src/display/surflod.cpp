#include "display/surflod.h"

#include "ossvc/report/dbg_err.h"
#include "tvr/tvrtoolkit/tvr_gpu.h"
#include "tvr/tvrtoolkit/tvr_model.h"
#include "tvr/tvrtoolkit/tvr_status.h"

namespace {

TvrMdlscheme* scheme_of(TvrModel* model) {
  TvrMdlscheme* s = nullptr;
  if (!model || TvrModelFindMdlscheme(model, nullptr, &s) != 0) return nullptr;
  return s;
}

bool has_replacement(TvrMdlscheme* scheme) {
  int32_t n = 0;
  TvrArray gpus = nullptr;
  bool found = false;
  if (TvrGCGetGPUs(scheme, 1, &n, &gpus) != 0) return false;
  for (int32_t i = 0; i < tvri_array_count(gpus) && !found; ++i) {
    int16_t flags = 0;
    found = TvrGPUGetFlags(static_cast<TvrGPU*>(gpus[i]), &flags) == 0 && flags != 0;
  }
  TvrArrayFree(&gpus);
  return found;
}

int build_ref(TvrModel*, TvrMdlref* ref, void* client, int32_t, TvrModelFrame*) {
  TvrModel* m = nullptr;
  if (TvrMdlrefGetModel(ref, &m) == 0 && m) itvrBuildSchemeLod(m, *static_cast<int*>(client));
  return 0;
}

int remove_ref(TvrModel*, TvrMdlref* ref, void*, int32_t, TvrModelFrame*) {
  TvrModel* m = nullptr;
  if (TvrMdlrefGetModel(ref, &m) == 0 && m) itvrRemoveReplacementGPUs(m);
  return 0;
}

}  // namespace

double itvrSurfaceLodKey(int assembly, int level) {
  if (assembly) return level < 3 ? 3.0 : 5.0;
  return level < 3 ? 7.0 : 9.0;
}

int itvrCollectTriangles(TvrModel*, int, double, int32_t* resume, int32_t*, int32_t*, double*,
                         std::vector<double>*) {
  if (resume) *resume = -1;
  return TVR_NOT_SUPPORTED;  // needs the primitive visitor
}

int itvrCountTriangles(TvrModel*, int, double, int32_t* count) {
  if (count) *count = 0;
  return TVR_NOT_SUPPORTED;  // needs the primitive visitor
}

int itvrTrnglnCreateGPU(lod_output*, TvrMdlscheme*, double) {
  return TVR_NOT_SUPPORTED;  // needs the tri-strip call of the primitives layer
}

int itvrBuildLodPart(TvrModel* model, double key, lod_part** out) {
  if (out) *out = nullptr;
  int32_t resume = 0, segments = 0, triangles = 0;
  std::vector<double> tris;
  return itvrCollectTriangles(model, 1, key, &resume, &segments, &triangles, nullptr, &tris);
}

int itvrBuildSchemeLod(TvrModel* model, int level) {
  TvrMdlscheme* scheme = scheme_of(model);
  if (!scheme) return 0;
  int32_t refs = 0;
  TvrMdlschemeGetMdlrefs(scheme, &refs, nullptr);
  if (refs == 0 && has_replacement(scheme)) return 0;
  int32_t resume = 0, segments = 0, triangles = 0;
  std::vector<double> tris;
  int rc = itvrCollectTriangles(model, 1, 16.0, &resume, &segments, &triangles, nullptr, &tris);
  if (rc == TVR_NOT_SUPPORTED) return 0;
  (void)level;
  return 0;
}

int TvrModelCreateSurfaceLod(TvrModel* model) {
  if (!model) return 0;
  for (int level : {4, 1}) {
    TvrModelVisitByName(model, &level, nullptr, 0, nullptr, build_ref, nullptr);
    itvrBuildSchemeLod(model, level);
  }
  return 0;
}

int itvrRemoveReplacementGPUs(TvrModel* model) {
  TvrMdlscheme* scheme = scheme_of(model);
  if (!scheme) return 0;
  int32_t n = 0;
  TvrArray gpus = nullptr;
  if (TvrGCGetGPUs(scheme, 1, &n, &gpus) != 0) return 0;
  for (int32_t i = 0; i < tvri_array_count(gpus); ++i) {
    auto* gpu = static_cast<TvrGPU*>(gpus[i]);
    int16_t flags = 0;
    if (TvrGPUGetFlags(gpu, &flags) == 0 && flags != 0) TvrGPUDelete(gpu);
  }
  TvrArrayFree(&gpus);
  return 0;
}

int itvrModelRemoveReplacementsGPUs(TvrModel* model) {
  if (!model) return 0;
  TvrModelVisitByName(model, nullptr, nullptr, 0, nullptr, remove_ref, nullptr);
  itvrRemoveReplacementGPUs(model);
  return 0;
}
