/*
 * Reads the process's threading setting and processor count, then caps the helper count, leaving
 * one share to the caller.
 */
#include "basictk/parts/zom_parts.h"

#include <algorithm>
#include <thread>

#include "basictk/baselib/thr.h"

int zom_part_helpers(int parts) {
  return zom_part_helpers(parts, thrIsThreadingEnabled(), static_cast<int>(std::thread::hardware_concurrency()));
}

int zom_part_helpers(int parts, bool threaded, int cpus) {
  if (!threaded) return 0;
  return std::max(0, std::min({parts - 1, cpus - 1, kZomMostParts - 1}));
}
