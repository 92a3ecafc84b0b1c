/*
 * Collects the triangles of a model's shaded strips, has the lod builder reduce them, and records
 * the result back into the same scheme as replacement GPUs. Control runs from
 * TvrModelCreateSurfaceLod through the referenced models to itvrBuildSchemeLod, which sends a
 * scheme without references to build_part and one with references to build_assembly. Both read
 * through collect_scheme in resumable windows and write through itvrTrnglnCreateGPU. Replacements
 * sit in GPUs of the class being read, but under keys other than 16.0, so a later collection at
 * 16.0 finds nothing in them. The atomic counters feed only the debug report.
 */
#include "display/surflod.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/chunk_array.h"
#include "basictk/ctmemmgr/xar.h"
#include "numerics/lod.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/scene/tvr_primvisit.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

namespace {

// Counters of the debug report, shared by every build in the process.
std::atomic<int32_t> g_collected{0};
// Largest number of triangles taken by one collection call, so at most SURFLOD_WINDOW; it is not
// reset between builds.
std::atomic<int32_t> g_max_tris{0};
// Largest reference count met in one assembly scheme, raised by build_assembly.
std::atomic<int32_t> g_max_mdlrefs{0};

// Lifts the counter to value without a lock. A failed exchange reloads seen, so the loop ends as
// soon as another thread has stored something at least as large.
void raise_max(std::atomic<int32_t>& counter, int32_t value) {
  int32_t seen = counter.load();
  while (value > seen && !counter.compare_exchange_weak(seen, value)) {
  }
}

bool debug7() { return tvrGetDebugOption(7) != 0; }

// "COUNT_TRIANGLES" set to a number other than 0.
bool count_triangles_asked() {
  const char* v = std::getenv("COUNT_TRIANGLES");
  return v && *v && std::atoi(v) != 0;
}

// Looks the scheme up with a null second argument; a null model and a failed lookup both give
// null, which the callers treat as nothing to do or TVR_NOT_FOUND.
TvrMdlscheme* scheme_of(TvrModel* model) {
  TvrMdlscheme* s = nullptr;
  if (!model || TvrModelFindMdlscheme(model, nullptr, &s) != 0) return nullptr;
  return s;
}

// The scheme's replacement GPU (flag word 1), or null.
TvrGPU* replacement_gpu(TvrMdlscheme* scheme) {
  int32_t n = 0;
  TvrArray gpus = nullptr;
  TvrGPU* found = nullptr;
  if (TvrGCGetGPUs(scheme, 1, &n, &gpus) != 0) return nullptr;
  // Stops at the first GPU whose flag word is exactly 1. Removal is wider:
  // itvrRemoveReplacementGPUs deletes GPUs with any nonzero flag word.
  for (int32_t i = 0; i < tvri_array_count(gpus) && !found; ++i) {
    int16_t flags = 0;
    if (TvrGPUGetFlags(static_cast<TvrGPU*>(gpus[i]), &flags) == 0 && flags == 1)
      found = static_cast<TvrGPU*>(gpus[i]);
  }
  TvrArrayFree(&gpus);
  return found;
}

// Segment 0 of the replacement GPU, or null.
TvrSegment* replacement_segment(TvrMdlscheme* scheme) {
  TvrGPU* gpu = replacement_gpu(scheme);
  TvrSegment* seg = nullptr;
  if (!gpu || TvrGPUFindSegment(gpu, 0, &seg) != 0) return nullptr;
  return seg;
}

// A replacement already holds the level: both levels of one run go into
// one replacement GPU, so the test is per key.
bool has_replacement(TvrMdlscheme* scheme, double key) {
  TvrSegment* seg = replacement_segment(scheme);
  int32_t at = 0;
  return seg && itvrSegmentFindLod(seg, key, &at) == 0;
}

// Calls fn(record) for every tri-strip set recorded under the key in the
// segments of the scheme's GPUs of the class; counts the segments seen.
template <class Fn>
int for_each_strip_set(TvrMdlscheme* scheme, int gpu_class, double key, int32_t* segments,
                       Fn fn) {
  // A nonzero result from fn ends the walk over records, segments and GPUs and becomes the return
  // value. A null scheme or a failed GPU query gives TVR_NOT_FOUND before fn is called.
  int32_t n = 0;
  TvrArray gpus = nullptr;
  if (!scheme || TvrGCGetGPUs(scheme, gpu_class, &n, &gpus) != 0) return TVR_NOT_FOUND;
  int rc = 0;
  for (int32_t g = 0; g < tvri_array_count(gpus) && rc == 0; ++g) {
    auto* gpu = static_cast<TvrGPU*>(gpus[g]);
    for (int32_t s = 0; s < gpu->num_segs && rc == 0; ++s) {
      TvrSegment* seg = gpu->pp_segs[s];
      // Counted before the key lookup, so segments holding nothing under the key are included.
      if (segments) ++*segments;
      void* block = nullptr;
      if (itvrSegmentGetPrimdataByKey(seg, key, &block) != 0 || !block) continue;
      TvrPrimVisitor* v = nullptr;
      if (itvrPrimVisitorCreate(itvrGetContext(), seg, block, &v) != 0) {
        // The break leaves only the segment loop; the nonzero rc then ends the GPU loop, so the
        // array is still freed below.
        rc = TVR_FAILED;
        break;
      }
      // A record starts with its int32 kind, which is tested before fn sees it; other kinds of
      // primitive are passed over.
      void* record = nullptr;
      for (TvrStatus st = TvrPrimVisitorFirst(v, &record, nullptr); st == 0 && rc == 0;
           st = TvrPrimVisitorNext(v, &record, nullptr))
        if (*static_cast<int32_t*>(record) == TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT) rc = fn(record);
      itvrPrimVisitorDelete(v);
    }
  }
  TvrArrayFree(&gpus);
  return rc;
}

// State of one collection call, carried across all strip sets so that triangle numbers run on from
// one record to the next.
struct Window {
  int32_t start;   // first triangle taken
  int32_t index;   // triangles numbered so far
  bool beyond;     // a triangle past the window was met
  int32_t taken;
  double* box;
  std::vector<double>* out;
};

// Adds one strip set to the window. A strip of n points holds n - 2 triangles, so 5 points give
// three, ending at k = 2, 3 and 4; strips of fewer than three points give none.
int collect_set(void* record, Window* w) {
  int32_t strips = 0;
  int32_t* counts = nullptr;
  TvrPrimAttrArray* aa = nullptr;
  if (TvrPrimGetStrips(record, &strips, &counts, &aa) != 0) return TVR_FAILED;
  for (int32_t s = 0; s < strips; ++s) {
    // Interleaved strips hold position and normal in six doubles per point, plain ones three. Only
    // the first three of each point are read, so normals never reach the output.
    const double* pts = aa->interleaved ? aa->interleaved[s] : aa->positions ? aa->positions[s] : nullptr;
    const int step = aa->interleaved ? 6 : 3;
    if (!pts) continue;
    // The box takes in every point of the strip, whether or not its triangles fall in the window.
    // Widening uses min and max, so the caller must initialise the six values.
    if (w->box)
      for (int32_t k = 0; k < counts[s]; ++k)
        for (int c = 0; c < 3; ++c) {
          w->box[c] = std::min(w->box[c], pts[step * k + c]);
          w->box[3 + c] = std::max(w->box[3 + c], pts[step * k + c]);
        }
    // The index advances for skipped triangles too; numbering has to be the same in every call or
    // a resumed window would repeat or lose triangles.
    for (int32_t k = 2; k < counts[s]; ++k, ++w->index) {
      if (w->index < w->start) continue;
      if (w->index >= w->start + SURFLOD_WINDOW) {
        w->beyond = true;
        continue;
      }
      // Appends points k - 2, k - 1 and k, nine doubles for each triangle.
      for (int j = 2; j >= 0; --j)
        w->out->insert(w->out->end(), pts + step * (k - j), pts + step * (k - j) + 3);
      ++w->taken;
    }
  }
  // The strip arrays, the attribute array itself and the counts were handed over by
  // TvrPrimGetStrips and are released separately.
  itvrPrimAttrArrayFree(aa, strips);
  rlsmem(aa);
  rlsmem(counts);
  return 0;
}

int collect_scheme(TvrMdlscheme* scheme, int gpu_class, double key, int32_t* resume,
                   int32_t* segments, int32_t* triangles, double* box, std::vector<double>* out) {
  if (!resume || !out) return TVR_NULL_OUTPUT;
  // With 20000 triangles, a start of 0 takes 0 to 14999 and sets *resume to 15000; the next call
  // takes the remaining 5000 and sets -1. Exactly 15000 triangles end after one call, because
  // resuming needs a triangle actually met past the window. A negative start counts as 0.
  Window w{*resume < 0 ? 0 : *resume, 0, false, 0, box, out};
  int rc = for_each_strip_set(scheme, gpu_class, key, segments,
                              [&](void* r) { return collect_set(r, &w); });
  *resume = w.beyond ? w.start + SURFLOD_WINDOW : -1;
  if (triangles) *triangles += w.taken;
  g_collected += w.taken;
  raise_max(g_max_tris, w.taken);
  return rc;
}

// Points of the strips under the key.
int count_scheme(TvrMdlscheme* scheme, int gpu_class, double key, int32_t* count) {
  return for_each_strip_set(scheme, gpu_class, key, nullptr, [&](void* r) {
    auto* set = static_cast<TvrTriStripSet*>(r);
    // The set keeps running totals, so the last entry is the point count of the whole set.
    if (set->n_strips > 0) *count += static_cast<int32_t>(set->p_accum_set_size[set->n_strips - 1]);
    return 0;
  });
}

// One output triangle per strip of three vertices (position, normal).
struct OutputStrips {
  std::vector<int32_t> counts;
  std::vector<double> vertices;
  std::vector<const double*> strips;
};

// Recorder callback: hands the prepared strips to the group. The strip pointers refer to storage
// in OutputStrips, which therefore has to outlive the append call.
int record_output(TvrPrimdataGroup* group, int32_t, uint32_t, uint32_t, void* user) {
  auto* o = static_cast<OutputStrips*>(user);
  return TvrRDStripTriangles(group, 1, static_cast<int32_t>(o->counts.size()), o->counts.data(),
                             o->strips.data(), nullptr, nullptr, nullptr);
}

// Null output, null groups and groups without triangles all count as zero.
int output_triangles(const lod_output* output) {
  int n = 0;
  for (int g = 0; output && output->groups && g < XAR_COUNT(&output->groups); ++g)
    n += output->groups[g].triangles ? XAR_COUNT(&output->groups[g].triangles) : 0;
  return n;
}

// The reported routine name is fixed, so this helper suits failures inside itvrTrnglnCreateGPU
// only.
int fail(const char* what) {
  dbg_err_crash("itvrTrnglnCreateGPU", "%s", what);
  return TVR_FAILED;
}

// Builds one mesh from the list and records it under the key.
void build_and_record(lod_part_list* list, int triangles, int level, TvrMdlscheme* scheme,
                      double key) {
  // The target size is derived from the input triangle count and the level. The output is freed
  // here, after its triangles have been recorded.
  lod_output* output = nullptr;
  lod_output_create(&output);
  lod_build(list, nullptr, 0, 0, 0, lod_target_triangle_count(triangles, level), nullptr, output);
  itvrTrnglnCreateGPU(output, scheme, key);
  lod_output_free(&output);
}

// Simplifies a scheme's own triangles window by window. Each window becomes a separate mesh, and
// all of them are appended under the same key.
int build_part(TvrMdlscheme* scheme, int level) {
  const double key = itvrSurfaceLodKey(0, level);
  if (has_replacement(scheme, key)) {
    // A level already held is not collected again, so collect_scheme does not raise g_collected;
    // the source triangles are counted here instead, and only on request.
    if (count_triangles_asked()) {
      int32_t n = 0;
      for_each_strip_set(scheme, 1, 16.0, nullptr, [&](void* r) {
        int32_t t = 0;
        if (TvrPrimGetStripCount(r, nullptr, &t) == 0) n += t;
        return 0;
      });
      g_collected += n;
    }
    return 0;
  }
  int32_t resume = 0;
  while (resume != -1) {
    int32_t segments = 0, triangles = 0;
    std::vector<double> tris;
    if (collect_scheme(scheme, 1, 16.0, &resume, &segments, &triangles, nullptr, &tris) != 0)
      return 0;
    if (debug7() && resume != -1)
      out_printf("note: resuming PRT triangle conversion at idx %d\n", resume);
    if (triangles == 0) continue;  // an empty window gives an empty mesh
    lod_part_list* list = nullptr;
    lod_part* part = nullptr;
    // The part is handed to the list, and only the list is freed after the build.
    lod_part_list_create(&list);
    lod_part_create(&part);
    lod_part_add_triangles(part, triangles, tris.data());
    lod_part_add_transform(part, nullptr);
    lod_part_list_add(list, part);
    build_and_record(list, triangles, level, scheme, key);
    lod_part_list_free(&list);
  }
  return 0;
}

// Gathers the 16.0 triangles of each referenced model, placed by its reference, into one list and
// builds a single mesh from it.
int build_assembly(TvrMdlscheme* scheme, int level) {
  int32_t n = 0;
  TvrArray refs = nullptr;
  if (TvrMdlschemeGetMdlrefs(scheme, &n, &refs) != 0) return 0;
  raise_max(g_max_mdlrefs, n);
  lod_part_list* list = nullptr;
  lod_part_list_create(&list);
  int total = 0;
  for (int32_t i = 0; i < tvri_array_count(refs); ++i) {
    auto* ref = static_cast<TvrMdlref*>(refs[i]);
    TvrModel* m = nullptr;
    double app[12];
    // A reference without a model or a transform is left out; the others still contribute.
    if (TvrMdlrefGetModel(ref, &m) != 0 || !m || TvrMdlrefGetTransform(ref, app) != 0) continue;
    // Rows of the reference's placement are the axes; the builder's
    // placement takes column vectors.
    double placement[12];
    // Transposes the 3 by 3 block: app[1], the second component of the first axis, goes to
    // placement[3]. The translation in elements 9 to 11 is copied unchanged.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) placement[3 * r + c] = app[3 * c + r];
    for (int c = 0; c < 3; ++c) placement[9 + c] = app[9 + c];
    int32_t resume = 0;
    while (resume != -1) {
      int32_t segments = 0, triangles = 0;
      std::vector<double> tris;
      // A failed collection ends this reference only; parts already added from its earlier windows
      // stay in the list.
      if (itvrCollectTriangles(m, 1, 16.0, &resume, &segments, &triangles, nullptr, &tris) != 0)
        break;
      if (debug7() && resume != -1)
        out_printf("note: resuming ASM triangle conversion at idx %d\n", resume);
      if (triangles == 0) continue;
      lod_part* part = nullptr;
      lod_part_create(&part);
      lod_part_add_triangles(part, triangles, tris.data());
      lod_part_add_transform(part, placement);
      lod_part_list_add(list, part);
      total += triangles;
    }
  }
  TvrArrayFree(&refs);
  // One mesh per level: a new build takes the place of an earlier one.
  const double key = itvrSurfaceLodKey(1, level);
  // Deletion has to come before recording, because itvrTrnglnCreateGPU appends and the old mesh
  // would otherwise remain beside the new one.
  if (TvrSegment* seg = replacement_segment(scheme)) TvrSegmentDeletePrimdata(seg, key);
  build_and_record(list, total, level, scheme, key);
  if (count_triangles_asked() && debug7()) out_printf("tris in lod asm = %d\n", total);
  lod_part_list_free(&list);
  return 0;
}

// Visitor callback; client points to the int level, which must stay alive during the visit.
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

// Level 4 maps to 9.0 for a part and 5.0 for an assembly, level 1 to 7.0 and 3.0, so the two kinds
// never share a key.
double itvrSurfaceLodKey(int assembly, int level) {
  if (assembly) return level < 3 ? 3.0 : 5.0;
  return level < 3 ? 7.0 : 9.0;
}

int itvrCollectTriangles(TvrModel* model, int gpu_class, double key, int32_t* resume,
                         int32_t* segments, int32_t* triangles, double* box,
                         std::vector<double>* out) {
  TvrMdlscheme* scheme = scheme_of(model);
  if (!scheme) {
    // Ends a caller's window loop when there is no scheme to read.
    if (resume) *resume = -1;
    return TVR_NOT_FOUND;
  }
  return collect_scheme(scheme, gpu_class, key, resume, segments, triangles, box, out);
}

int itvrCountTriangles(TvrModel* model, int gpu_class, double key, int32_t* count) {
  // The result is a point total, not a triangle total: strips of 5 and 3 points give 8, though
  // they hold four triangles.
  if (!count) return TVR_NULL_OUTPUT;
  *count = 0;
  TvrMdlscheme* scheme = scheme_of(model);
  if (!scheme) return TVR_NOT_FOUND;
  return count_scheme(scheme, gpu_class, key, count);
}

int itvrTrnglnCreateGPU(lod_output* output, TvrMdlscheme* scheme, double key) {
  // An empty output creates no GPU. Passing this test also proves that output and its groups are
  // not null, which the loop below relies on.
  if (output_triangles(output) == 0) return 0;
  OutputStrips o;
  for (int g = 0; g < XAR_COUNT(&output->groups); ++g) {
    const lod_triangle* t = output->groups[g].triangles;
    for (int i = 0; t && i < XAR_COUNT(&t); ++i)
      for (int k = 0; k < 3; ++k) {
        const auto* v = static_cast<const lod_vertex*>(
            har_locate(&output->vertices, t[i].v[k], nullptr, nullptr));
        o.vertices.insert(o.vertices.end(), {v->x, v->y, v->z, v->nx, v->ny, v->nz});
      }
  }
  // One triangle is 18 doubles: three vertices of position and normal.
  const size_t n = o.vertices.size() / 18;
  o.counts.assign(n, 3);
  // Pointers are taken only once vertices is complete, since growing the vector could move its
  // storage.
  for (size_t i = 0; i < n; ++i) o.strips.push_back(o.vertices.data() + 18 * i);

  TvrGPU* gpu = replacement_gpu(scheme);
  // A new GPU is flagged at once, because the flag is how later windows find it and how removal
  // recognises it.
  if (!gpu && (TvrGCCreateGPU(scheme, 1, 0, 0, &gpu) != 0 || !gpu || TvrGPUSetFlags(gpu, 1) != 0))
    return fail("cannot create replacement gpu");
  TvrSegment* seg = nullptr;
  if (TvrGPUFindSegment(gpu, 0, &seg) != 0 || !seg)
    if (TvrGPUCreateSegment(gpu, 0, &seg) != 0 || !seg) return fail("cannot create segment");
  // Appended: the windows of one part go under one key together.
  if (TvrSegmentAppendPrimdata(seg, key, record_output, &o) != 0)
    return fail("cannot create Primdata");
  if (TvrGPUCompactMemory(gpu) != 0) return fail("cannot optimize gpu");
  return 0;
}

// Gathers all windows into one part, unlike build_part, which makes a part for each. *out stays
// null until every window has succeeded; the part then belongs to the caller.
int itvrBuildLodPart(TvrModel* model, double key, lod_part** out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  lod_part* part = nullptr;
  lod_part_create(&part);
  int32_t resume = 0;
  while (resume != -1) {
    int32_t segments = 0, triangles = 0;
    std::vector<double> tris;
    int rc = itvrCollectTriangles(model, 1, key, &resume, &segments, &triangles, nullptr, &tris);
    if (rc != 0) {
      lod_output_free(&part);
      return rc;
    }
    if (debug7() && resume != -1)
      out_printf("note: resuming PRT triangle conversion at idx %d\n", resume);
    lod_part_add_triangles(part, triangles, tris.data());
  }
  *out = part;
  return 0;
}

int itvrBuildSchemeLod(TvrModel* model, int level) {
  int32_t n = 0;
  TvrArray schemes = nullptr;
  if (!model || TvrModelGetMdlschemes(model, &n, &schemes) != 0) return 0;
  for (int32_t i = 0; i < tvri_array_count(schemes); ++i) {
    auto* scheme = static_cast<TvrMdlscheme*>(schemes[i]);
    int32_t refs = 0;
    TvrArray copy = nullptr;
    TvrMdlschemeGetMdlrefs(scheme, &refs, &copy);
    TvrArrayFree(&copy);
    // Only the reference count decides the route, which is why the array could be freed first.
    if (refs == 0)
      build_part(scheme, level);
    else
      build_assembly(scheme, level);
  }
  TvrArrayFree(&schemes);
  return 0;
}

int TvrModelCreateSurfaceLod(TvrModel* model) {
  if (!model) return 0;
  int64_t blocks0 = 0, app0 = 0, sys0 = 0;
  mem_get_stats(&blocks0, &app0, &sys0, nullptr);
  const bool count = count_triangles_asked();
  // The counter is shared by the process, so the report prints the difference from this starting
  // value.
  const int32_t collected0 = g_collected.load();
  TvrTimer timer{};
  tvri_timer_start(&timer);
  // For each level the referenced models are built first, then the model itself.
  for (int level : {4, 1}) {
    itvrModelVisitReferencesOnce(model, &level, build_ref);
    itvrBuildSchemeLod(model, level);
  }
  if (debug7()) {
    if (count)
      out_printf("original tris in model = %d\n", g_collected.load() - collected0);
    else
      out_printf("original tris in model not counted\n");
    tvri_timer_stop(&timer);
    tvri_timer_report(&timer, "TvrModelCreateSurfaceLod");
    out_printf("max n_tris = %d\n", g_max_tris.load());
    out_printf("max n_mdlrefs = %d\n", g_max_mdlrefs.load());
    // Blocks, app size and sys size are printed as differences from the start; the peak is printed
    // as it stands.
    int64_t blocks = 0, app = 0, sys = 0, peak = 0;
    mem_get_stats(&blocks, &app, &sys, &peak);
    out_printf("MEMORY DIFF:\n-----------\n");
    out_printf("num blocks:     %d\n", static_cast<int>(blocks - blocks0));
    out_printf("app size:       %d\n", static_cast<int>(app - app0));
    out_printf("sys size:       %d\n", static_cast<int>(sys - sys0));
    out_printf("max sys size:   %d\n", static_cast<int>(peak));
  }
  return 0;
}

// Deletes the flagged GPUs of the one scheme that scheme_of finds; GPUs with flag word 0 are kept.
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
  TvrTimer timer{};
  tvri_timer_start(&timer);
  // The visit handles the referenced models; the model itself needs the separate call that
  // follows.
  itvrModelVisitReferencesOnce(model, nullptr, remove_ref);
  itvrRemoveReplacementGPUs(model);
  if (debug7()) {
    tvri_timer_stop(&timer);
    tvri_timer_report(&timer, "itvrModelRemoveReplacementsGPUs");
  }
  return 0;
}
