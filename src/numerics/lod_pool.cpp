// Chunked pools of the level-of-detail builder: an expandable array of
// chunk pointers, each chunk an expandable array of elements filled to the
// array maximum before the next one opens, so one pool holds more elements
// than one expandable array may.
#include "coretools/xar.h"
#include "numerics/lod_int.h"

namespace {

constexpr int kMaxStepBytes = 0x30000;

void **chunks(void *const *pool) { return static_cast<void **>(*pool); }

int element_size(void *const *pool) {
  int elsize = 0, step = 0, count = 0, max_count = 0;
  XAR_PARAMS(&chunks(pool)[0], &elsize, &step, &count, &max_count);
  return elsize;
}

}  // namespace

void *lod_pool_create(int elsize, int step) {
  if (static_cast<long>(step) * elsize > kMaxStepBytes) step = kMaxStepBytes / elsize;
  void **outer = static_cast<void **>(xar_alloc(1, sizeof(void *), 2));
  outer[0] = xar_alloc(0, elsize, step);
  return outer;
}

int lod_pool_count(void *const *pool) {
  if (!*pool) return 0;
  const int n = XAR_COUNT(pool);
  int total = 0;
  for (int c = 0; c < n; ++c) total += XAR_COUNT(&chunks(pool)[c]);
  return total;
}

void *lod_pool_at(void *const *pool, int index) {
  if (!*pool || index < 0) return nullptr;
  void **outer = chunks(pool);
  const int first = XAR_COUNT(&outer[0]);
  if (index < first) return static_cast<char *>(outer[0]) + static_cast<long>(index) * element_size(pool);
  const int elsize = element_size(pool);
  const int max = xar_max_elems(elsize);
  const int c = index / max, off = index % max;
  if (c >= XAR_COUNT(pool) || off >= XAR_COUNT(&outer[c])) return nullptr;
  return static_cast<char *>(outer[c]) + static_cast<long>(off) * elsize;
}

void *lod_pool_extend_one(void **pool) {
  void **outer = chunks(pool);
  const int n = XAR_COUNT(pool);
  int elsize = 0, step = 0, count = 0, max_count = 0;
  XAR_PARAMS(&outer[n - 1], &elsize, &step, &count, &max_count);
  if (count >= xar_max_elems(elsize)) {
    void *chunk = xar_alloc(0, elsize, step);
    XAR_APPEND(pool, 1, &chunk);
    outer = chunks(pool);
    return XAR_EXTEND(&outer[n], 1);
  }
  return XAR_EXTEND(&outer[n - 1], 1);
}

void lod_pool_resize(void **pool, int count) {
  if (!*pool) return;
  if (count < 0) count = 0;
  int have = lod_pool_count(pool);
  while (have < count) {
    lod_pool_extend_one(pool);
    ++have;
  }
  if (have == count) return;
  const int max = xar_max_elems(element_size(pool));
  // Keep the first chunk (it may be empty); drop emptied later ones.
  const int keep_chunks = count == 0 ? 1 : (count - 1) / max + 1;
  void **outer = chunks(pool);
  const int n = XAR_COUNT(pool);
  for (int c = keep_chunks; c < n; ++c) XAR_FREE(&outer[c]);
  XAR_RESIZE(pool, keep_chunks);
  outer = chunks(pool);
  XAR_RESIZE(&outer[keep_chunks - 1], count - (keep_chunks - 1) * max);
}

void lod_pool_free(void **pool) {
  if (!*pool) return;
  void **outer = chunks(pool);
  const int n = XAR_COUNT(pool);
  for (int c = 0; c < n; ++c) XAR_FREE(&outer[c]);
  XAR_FREE(pool);
}
