// A pass over a large array split into parts that run at once: the caller
// takes part 0, helper threads the others, and the call returns when every
// part is done and every helper has ended, so nothing a part reads is
// released under it and no helper outlives the call.
#pragma once

#include <atomic>
#include <functional>

#include "basictk/life/zom_life.h"

constexpr int kZomMostParts = 8;

// Helper threads beside the caller for a pass of so many parts: none while
// the process runs without threads (its setting) or on one processor (or
// an unknown count), else one a part past the caller's, at most one fewer
// than the processors and than kZomMostParts. Every pass that splits its
// work over threads asks here.
int zom_part_helpers(int parts);
// The rule itself, for a threading setting and a processor count.
int zom_part_helpers(int parts, bool threaded, int cpus);

// Parts started now on helpers only, for a caller that has other
// work to do meanwhile (waiting on a device, say): join() takes the parts no
// helper has started yet and waits for the others, and so does the
// destructor. Without threads (the process setting, one processor, no
// thread to spare) join() runs them all.
class ZomPartsAhead {
 public:
  ZomPartsAhead(int parts, std::function<void(int)> part)
      : part_(std::move(part)), parts_(parts < kZomMostParts ? parts : kZomMostParts) {
    // The caller's other work stands for one more part.
    const int helping = zom_part_helpers(parts_ + 1);
    for (int i = 0; i < helping; ++i) {
      helpers_[i] = zom_thread_start(ZOM_THREAD_PART_HELPER, [this] { take(); });
      if (!helpers_[i].joinable()) break;
    }
  }
  ZomPartsAhead(const ZomPartsAhead&) = delete;
  ZomPartsAhead& operator=(const ZomPartsAhead&) = delete;
  ~ZomPartsAhead() { join(); }
  void join() {
    take();
    for (ZomThread& t : helpers_) t.join();
  }

 private:
  void take() {
    for (int i; (i = next_.fetch_add(1)) < parts_;) part_(i);
  }
  std::function<void(int)> part_;
  int parts_;
  std::atomic<int> next_{0};
  ZomThread helpers_[kZomMostParts];
};

// Runs part(i) for i in [0, parts): 0 on the calling thread, the others on
// whichever of the caller and its helpers (zom_part_helpers) takes them
// first, so that a helper the system is slow to run leaves its part to the
// caller instead of holding it up. part must not throw.
template <class Part>
void zom_run_parts(int parts, const Part& part) {
  if (parts > kZomMostParts) parts = kZomMostParts;
  if (parts <= 1) {
    if (parts == 1) part(0);
    return;
  }
  // Part 0 is the caller's other work while the helpers start on the rest.
  ZomPartsAhead rest(parts - 1, [&part](int i) { part(i + 1); });
  part(0);
  rest.join();
}
