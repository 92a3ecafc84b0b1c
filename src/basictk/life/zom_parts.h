// A pass over a large array split into parts that run at once: the caller
// takes part 0, helper threads the others, and the call returns when every
// part is done, so nothing a part reads is released under it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "basictk/life/zom_life.h"

namespace zom_parts_detail {

// What the caller and its helpers share. A helper keeps it alive for as
// long as it runs: one that starts after every part is taken finds none
// left and ends without touching the caller's data.
struct Shared {
  std::atomic<int> next{1};  // the next part nobody has taken
  std::atomic<int> done{0};
  int parts = 0;
  const void* context = nullptr;
  void (*run)(const void* context, int part) = nullptr;
  std::mutex lock;
  std::condition_variable all_done;
};

inline void finished(Shared& s) {
  if (s.done.fetch_add(1) + 1 == s.parts) {
    std::lock_guard<std::mutex> hold(s.lock);
    s.all_done.notify_all();
  }
}

// Takes parts until none is left.
inline void take_parts(Shared& s) {
  for (int i; (i = s.next.fetch_add(1)) < s.parts;) {
    s.run(s.context, i);
    finished(s);
  }
}

}  // namespace zom_parts_detail

// Runs part(i) for i in [0, parts): 0 on the calling thread, the others on
// whichever of the caller and its helpers (at most kZomMostParts - 1) takes
// them first, so that a helper the system is slow to run holds nobody up.
// part must not throw.
constexpr int kZomMostParts = 8;
template <class Part>
void zom_run_parts(int parts, const Part& part) {
  using zom_parts_detail::Shared;
  if (parts > kZomMostParts) parts = kZomMostParts;
  if (parts <= 1) {
    if (parts == 1) part(0);
    return;
  }
  auto shared = std::make_shared<Shared>();
  shared->parts = parts;
  shared->context = &part;
  shared->run = [](const void* context, int i) { (*static_cast<const Part*>(context))(i); };
  for (int i = 1; i < parts; ++i) {
    try {
      std::thread([shared] {
        zom_thread_set_role(ZOM_THREAD_PART_HELPER);
        zom_parts_detail::take_parts(*shared);
      }).detach();
    } catch (const std::system_error&) {
      break;  // no thread to spare: the caller takes what is left
    }
  }
  part(0);
  zom_parts_detail::finished(*shared);
  zom_parts_detail::take_parts(*shared);
  std::unique_lock<std::mutex> hold(shared->lock);
  shared->all_done.wait(hold, [&] { return shared->done.load() == parts; });
}
