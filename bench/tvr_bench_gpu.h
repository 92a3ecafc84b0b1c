// Benchmarks of recording and playback start the graphics library and
// record into one GPU of a fresh model.
#pragma once

#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"

inline TvrGPU* bench_start_gpu() {
  zom_life_start(kTvrLibraryLayer);
  TvrModel* model = nullptr;
  TvrMdlscheme* scheme = nullptr;
  TvrGPU* gpu = nullptr;
  TvrModelCreate(u"bench_model", &model);
  TvrModelFindMdlscheme(model, nullptr, &scheme);
  TvrGCCreateGPU(scheme, 1, 0, 1, &gpu);
  return gpu;
}
