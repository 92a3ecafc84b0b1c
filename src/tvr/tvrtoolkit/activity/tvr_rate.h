// Per-window frame state: the real-time frame-rate control and the frame
// statistics. The record sits inside the window (TvrWindow::frame); the
// accumulators and scales it steps are window fields of their own.
//
// Rate control measures one whole frame period on the process clock
// (ziz_clock.h), from the end of one frame's control step to the same point
// of the next, and steps the level-of-detail and small-object reject
// accumulators towards the target rate; a dead band from -0.2 to +0.4
// frames per second keeps it still.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrWindow;

// Counters of the last traversal, in this order.
struct TvrFrameStats {
  int32_t triangles, strips, arcs, cos_sin_tables, segments, segments_skipped,
      triangles_skipped;
};

struct TvrFrameControl {
  int16_t stats_switch;        // 1 while statistics are collected
  TvrFrameStats stats;
  int32_t prim_id;             // identified primitive being visited, -1 none
  double size_threshold;       // squared projected size below which bounds are culled
  double pixel_threshold;      // pixel size below which bounds are culled
  int16_t previous_active;     // rate control was active at the last frame
  int16_t restart;             // just activated: the next period is not measured
  int64_t timer_start_us;      // process clock at the last control step
  // Traversal state of the frame being drawn.
  int32_t layer;               // 0 or 1
  int16_t gpu_kind;            // kind of the GPU being drawn
  int16_t unoccluded_gpu;      // a class-1 GPU was met in the occluded pass
  int16_t node_lod;            // a level of a node-standing GPU was drawn
  int16_t gpu_kind_filter;     // 0 all but kind 1, 1 kind 1 only, 2 all
};

// The frame's control step, before the traversal; answers 0. May wait out
// the rest of the frame period (wait switch).
TvrStatus itvrWindowRateControl(TvrWindow* window);
// Scales from the accumulators and the window's scaling switches; 0.
TvrStatus itvrWindowComputeRateScales(TvrWindow* window, double lod_accumulator,
                                      double reject_accumulator, double* lod_scale,
                                      double* reject_scale, double* reject_scale_copy);
void itvrWindowSetLodScaling(TvrWindow* window, int16_t on);
void itvrWindowSetRejectScaling(TvrWindow* window, int16_t on);
