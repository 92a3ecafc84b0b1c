// A pass over a large array split into parts that run at once: the caller
// takes part 0, helper threads the others, and the call returns when every
// part is done, so nothing a part reads is released under it.
#pragma once

#include <system_error>
#include <thread>

#include "basictk/life/zom_life.h"

// Runs part(i) for i in [0, parts): 0 on the calling thread, the others on
// helpers (at most kZomMostParts in all). A helper that cannot be started
// leaves its part to the caller, after part 0. part must not throw.
constexpr int kZomMostParts = 8;
template <class Part>
void zom_run_parts(int parts, const Part& part) {
  if (parts > kZomMostParts) parts = kZomMostParts;
  std::thread helpers[kZomMostParts];
  bool left[kZomMostParts] = {};
  for (int i = 1; i < parts; ++i) {
    try {
      helpers[i] = std::thread([&part, i] {
        zom_thread_set_role(ZOM_THREAD_PART_HELPER);
        part(i);
      });
    } catch (const std::system_error&) {
      left[i] = true;
    }
  }
  if (parts > 0) part(0);
  for (int i = 1; i < parts; ++i) {
    if (left[i]) part(i);
    else helpers[i].join();
  }
}
