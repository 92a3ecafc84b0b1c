/*
 * Fits a list of dash lengths to a 16-bit on/off pattern with a repeat factor, and tells whether a
 * style draws solid. The fit tries several period lengths, lets tvri_convert_to_ptn_list share out
 * the bits of each, and keeps the candidate with the smallest mean relative error. Fits are cached
 * by slot without their phase, which is applied last by rotating the pattern, so one cached fit
 * serves every offset. Device objects are released through a function that must be installed
 * first.
 */
#include "tvr/tvrtoolkit/scene/tvr_linepattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"

namespace {

// A count of 0 marks an empty slot; it can never match, since a request has at least one dash.
struct PatternSlot {
  int32_t count = 0;
  double lengths[TVR_LINE_PATTERN_SLOTS] = {};
  uint32_t pattern = 0;
  int32_t factor = 0;
  int32_t period = 0;
};
// One cache for the process: a style fitted on one drawing thread is a hit
// on every other. Slots are read and written whole under the lock.
std::mutex g_cache_lock;
PatternSlot g_cache[TVR_LINE_PATTERN_SLOTS];

TvrDeleteDeviceObjectFn g_delete_object = nullptr;

// The same constant bounds slots and cached dashes, so lists of 11 to 16 dashes are valid but
// fitted anew on each call.
bool cacheable(int32_t slot, int32_t count) {
  return slot >= 0 && slot < TVR_LINE_PATTERN_SLOTS && count <= TVR_LINE_PATTERN_SLOTS;
}

}  // namespace

void tvri_convert_to_ptn_list(double total, int32_t n, int32_t count, const double* lengths,
                              const int32_t* order, int32_t* bits) {
  double unit = total / n;
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Rounds to the nearest whole bit. Lengths 3 and 1 with n = 8 give a unit of 0.5 and bits 6
    // and 2, which already add up.
    int32_t b = static_cast<int32_t>(lengths[i] / unit + 0.5);
    b = std::clamp(b, 1, n);
    bits[i] = b;
    sum += b;
  }
  while (sum != n) {
    bool changed = false;
    for (int32_t k = 0; k < count && sum != n; ++k) {
      int32_t i = order[k];
      // Entries of 1 are left alone, so no dash vanishes. Lengths 5, 1, 1, 1 in 4 bits round to 3,
      // 1, 1, 1, and two passes bring the first down to 1.
      if (bits[i] > 1 && bits[i] <= n) {
        int32_t step = sum > n ? -1 : 1;
        bits[i] += step;
        sum += step;
        changed = true;
      }
    }
    // Three equal dashes in 4 bits all round to 1 and sum to 3. With nothing left to move, the
    // loop would never end without this exit.
    if (!changed) {
      fputs("tvri_convert_to_ptn_list: unable to convert dash list.\n", stderr);
      return;
    }
  }
}

TvrStatus tvri_dashes_to_pattern(int32_t slot, int32_t count, const double* lengths, double offset,
                                 uint32_t* pattern, int32_t* factor) {
  if (count < 1 || count > TVR_LINE_PATTERN_MAX_DASHES || !lengths || !pattern || !factor)
    return TVR_LINE_PATTERN_NONE;
  // The negated comparison also rejects NaN, for which every ordered comparison is false.
  if (!(offset >= 0.0) || !std::isfinite(offset)) return TVR_LINE_PATTERN_NONE;
  double total = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    // A dash of length 0 (or no number) would divide by zero in the error.
    if (!(lengths[i] > 0.0) || !std::isfinite(lengths[i])) return TVR_LINE_PATTERN_NONE;
    total += lengths[i];
  }
  if (!(total > 0.0) || !std::isfinite(total)) return TVR_LINE_PATTERN_NONE;

  uint32_t p = 0;
  int32_t best_factor = 0, period = 0;
  bool hit = false;
  if (cacheable(slot, count)) {
    std::lock_guard<std::mutex> hold(g_cache_lock);
    const PatternSlot& s = g_cache[slot];
    // The offset is no part of the key, because the slot holds the pattern before any phase shift.
    // Lengths must match exactly.
    hit = s.count == count && std::equal(lengths, lengths + count, s.lengths);
    if (hit) {
      p = s.pattern;
      best_factor = s.factor;
      period = s.period;
    }
  }
  if (!hit) {
    int32_t order[TVR_LINE_PATTERN_MAX_DASHES];
    for (int32_t i = 0; i < count; ++i) order[i] = i;
    // Longer dashes come first, so they absorb the rounding correction. The stable sort keeps
    // equal lengths in list order, which makes the fit repeatable.
    std::stable_sort(order, order + count,
                     [&](int32_t a, int32_t b) { return lengths[a] > lengths[b]; });
    double best_error = 1e8;
    int32_t best_bits[TVR_LINE_PATTERN_MAX_DASHES] = {};
    // Each period divides 16, so whole repeats fill the word. As count is at most 16, the last
    // period is always tried.
    for (int32_t n : {2, 4, 8, 16}) {
      if (n < count) continue;
      int32_t bits[TVR_LINE_PATTERN_MAX_DASHES];
      tvri_convert_to_ptn_list(total, n, count, lengths, order, bits);
      int32_t smallest = order[count - 1];
      // This is the factor that would make the shortest dash exact. The whole numbers on either
      // side of it are tried, within 1 to 255.
      double r = lengths[smallest] / bits[smallest];
      int32_t factors[2];
      int32_t nf = 1;
      if (r <= 1.0) {
        factors[0] = 1;
      } else if (r >= 255.0) {
        factors[0] = 255;
      } else {
        factors[0] = static_cast<int32_t>(std::floor(r));
        factors[1] = factors[0] + 1;
        nf = 2;
      }
      for (int32_t k = 0; k < nf; ++k) {
        double error = 0.0;
        for (int32_t i = 0; i < count; ++i)
          error += std::fabs(factors[k] * bits[i] - lengths[i]) / lengths[i];
        error /= count;
        // A tie keeps the earlier candidate, so the shorter period wins.
        if (error < best_error) {
          best_error = error;
          best_factor = factors[k];
          period = n;
          std::copy(bits, bits + count, best_bits);
        }
      }
    }
    int32_t bit = 0;
    bool drawn = true;
    // Lengths 3 and 1 fit exactly with period 4 and factor 1: three bits on and one off, four
    // times over, give 0x7777.
    for (int32_t rep = 0; rep < 16 / period; ++rep) {
      for (int32_t i = 0; i < count; ++i) {
        for (int32_t b = 0; b < best_bits[i] && bit < 16; ++b, ++bit)
          if (drawn) p |= 1u << bit;
        drawn = !drawn;
      }
    }
    if (cacheable(slot, count)) {
      std::lock_guard<std::mutex> hold(g_cache_lock);
      PatternSlot& s = g_cache[slot];
      s.count = count;
      std::copy(lengths, lengths + count, s.lengths);
      s.pattern = p;
      s.factor = best_factor;
      s.period = period;
    }
  }
  // The phase is taken within one period, so the shift stays below 16 bits.
  int32_t s = static_cast<int32_t>(std::fmod(offset / total * period, period));
  if (s > 0) {
    // Rotates right, so bit 0 becomes the point at the offset. With 0x7777, total 4 and offset 1,
    // the shift is 1 and the result 0xBBBB.
    uint32_t low = (1u << s) - 1u;
    p = (((p & low) << (16 - s)) | ((p & ~low & 0xFFFFu) >> s)) & 0xFFFFu;
  }
  *pattern = p;
  *factor = best_factor;
  return TVR_OK;
}

int16_t itvrLinestyleIsSolid(const TvrLinestyle* style) {
  if (!style || !style->seg_info) return 1;
  const TvrLinestyleSegInfo& si = *style->seg_info;
  return si.pattern_fixed > 1e-9 || si.pattern_adaptive > 1e-9 ? 0 : 1;
}

void itvrSetDeleteDeviceObject(TvrDeleteDeviceObjectFn fn) { g_delete_object = fn; }

TvrStatus tvri_release_device_object(uintptr_t handle) {
  // The installed function's result is not passed on, and a zero handle never reaches it.
  if (handle && g_delete_object) g_delete_object(handle);
  return TVR_OK;
}
