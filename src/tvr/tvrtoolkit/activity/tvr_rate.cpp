// Real-time frame-rate control.
#include "tvr/tvrtoolkit/activity/tvr_rate.h"

#include <cmath>

#include "basictk/baselib/ziz_clock.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Steps by how far the rate is off: the first row whose bound |d| exceeds.
struct Step {
  // The bound is in frames per second; reject and lod are the amounts added to or taken from the
  // two accumulators.
  double bound, reject, lod;
};
// Bounds must stay in falling order, because the first match wins. At 2.0 frames per second too
// slow, the rows for 4.2 and 3.2 fail and the 1.8 row adds 6 to both accumulators.
const Step kSlower[] = {{4.2, 12, 12}, {3.2, 9, 8}, {1.8, 6, 6}, {1.2, 3, 3},
                        {0.8, 1, 1},   {0.5, 0.5, 0.5}, {0.3, 0.25, 0.25}};
// Both amounts are equal in each row, and speed_up relies on that: it reads lod and applies it to
// both accumulators.
const Step kFaster[] = {{3.8, 12, 12}, {2.2, 9, 9}, {1.8, 6, 6}, {1.2, 3, 3},
                        {0.8, 1, 1},   {0.5, 0.5, 0.5}};

const double kLodMax = 4500.0, kRejectMax = 1000.0;

void scales(TvrWindow* w) {
  itvrWindowComputeRateScales(w, w->lod_accumulator, w->reject_accumulator, &w->lod_scale,
                              &w->reject_scale, &w->reject_scale_copy);
}

void slow_down(TvrWindow* w, double ad) {
  bool stepped = false;
  for (const Step& s : kSlower) {
    if (ad > s.bound) {
      w->reject_accumulator += s.reject;
      w->lod_accumulator += s.lod;
      stepped = true;
      break;
    }
  }
  // Reached when the rate is more than 0.2 but at most 0.3 below the target.
  if (!stepped) {
    // The smallest step alternates between the accumulators.
    if (w->fine_step) {
      w->reject_accumulator += 0.25;
      w->fine_step = 0;
    } else {
      w->lod_accumulator += 0.25;
      w->fine_step = 1;
    }
  }
  // Clamped before scales runs, so the scale formulas see at most 100 and 199 as their scaled
  // terms.
  if (w->reject_accumulator > kRejectMax) w->reject_accumulator = kRejectMax;
  if (w->lod_accumulator > kLodMax) w->lod_accumulator = kLodMax;
  scales(w);
  w->last_direction = 0;
}

void speed_up(TvrWindow* w, double ad, int64_t elapsed_us) {
  // Stays in force when no row matches, that is for an excess above 0.4 and up to 0.5.
  double step = 0.25;
  for (const Step& s : kFaster) {
    if (ad > s.bound) {
      step = s.lod;
      break;
    }
  }
  w->reject_accumulator -= step;
  w->lod_accumulator -= step;
  if (w->reject_accumulator < 1.0) w->reject_accumulator = 1.0;
  if (w->lod_accumulator < 1.0) w->lod_accumulator = 1.0;
  scales(w);
  w->last_direction = 1;
  if (!w->wait_switch) return;
  // With a target of 30 and 20000 us elapsed, this is 33 - 20 = 13 ms. The caller has ruled out a
  // target of 0.
  int64_t wait_ms = static_cast<int64_t>(1000.0 / w->target_frame_rate) - elapsed_us / 1000;
  if (tvrGetDebugOption(TVR_DBG_DISPLAY_STATS))
    out_printf("wait %lld ms (0 s, %lld us)\n", static_cast<long long>(wait_ms),
               static_cast<long long>(wait_ms * 1000));
  if (wait_ms > 0) zizClockSleepUs(wait_ms * 1000);
}

}  // namespace

TvrStatus itvrWindowComputeRateScales(TvrWindow* w, double lod_acc, double reject_acc,
                                      double* lod_scale, double* reject_scale,
                                      double* reject_copy) {
  double lod = 1.0, reject = 1.0;
  if (w->lod_scaling) {
    // An accumulator of 0 gives c = 1 and full scale; 45 gives c = 2 and a scale of 0.25.
    double c = lod_acc / kLodMax * 100.0 + 1.0;
    lod = 1.0 / (c * c);
  }
  if (w->reject_scaling) {
    double c = reject_acc / kRejectMax * 199.0;
    // The floor keeps the logarithm positive and the scale at about 1.0 or more; it applies up to
    // an accumulator of roughly 5.5. The maximum of 1000 gives 10 * ln(199), about 52.9.
    if (c < 1.1051709) c = 1.1051709;
    reject = 10.0 * std::log(c);
  }
  if (lod_scale) *lod_scale = lod;
  if (reject_scale) *reject_scale = reject;
  if (reject_copy) *reject_copy = reject;
  return TVR_OK;
}

// These setters store the switch alone; the scales follow when they are next computed, which rate
// control does not do inside its dead band.
void itvrWindowSetLodScaling(TvrWindow* w, int16_t on) { w->lod_scaling = on; }
void itvrWindowSetRejectScaling(TvrWindow* w, int16_t on) { w->reject_scaling = on; }

TvrStatus itvrWindowRateControl(TvrWindow* w) {
  TvrFrameControl& f = w->frame;
  const int32_t target = w->target_frame_rate;
  const bool active = w->real_time && target != 0 && !w->client_output;
  // Time spent inactive must not count as a frame period, so the first step after activation
  // measures nothing.
  if (!f.previous_active && active) f.restart = 1;
  f.previous_active = active ? 1 : 0;

  // The period is read on the monotonic clock in 64 bits: no wrap, no
  // jumps with the time of day.
  int64_t now = zizClockNowUs();
  int64_t elapsed = f.restart ? 0 : now - f.timer_start_us;
  // Avoids a division by zero. On a restart the rate becomes a meaningless 1000000, which the test
  // on restart below keeps away from the accumulators.
  if (elapsed <= 0) elapsed = 1;
  const double rate = 1.0 / (static_cast<double>(elapsed) / 1000000.0);
  const double d = rate - target;

  if (!f.restart && active) {
    w->frame_rate = rate;
    if (d < -0.2)
      slow_down(w, std::fabs(d));
    else if (d > 0.4)
      speed_up(w, std::fabs(d), elapsed);
  }
  if (tvrGetDebugOption(TVR_DBG_DISPLAY_STATS)) {
    const TvrFrameStats& s = f.stats;
    out_printf("%6.3f fps, lod_scale: %7.4f(%.2f), reject scale (%.2f), diff %5.4f\n", rate,
               w->lod_scale, w->lod_accumulator, w->reject_accumulator, d);
    out_printf("%d tris in %d strips, %d segs displayed, %d segs skipped  %d tris skipped\n",
               s.triangles, s.strips, s.segments - s.segments_skipped, s.segments_skipped,
               s.triangles_skipped);
    out_printf("%d arcs with %d cos-sine table calculations\n", s.arcs, s.cos_sin_tables);
  }
  f.restart = 0;
  // Read anew instead of reusing now, so a sleep in speed_up is not counted in the next period.
  f.timer_start_us = zizClockNowUs();
  return TVR_OK;
}
