// The core's configuration stage and pending flag.
#include "coretools/config_stage.h"

#include <atomic>

namespace {
std::atomic<int> g_stage{0};
std::atomic<int> g_pending{1};
}  // namespace

int config_stage_get() { return g_stage.load(); }
int config_stage_set(int value) { return g_stage.exchange(value); }
int config_pending_get() { return g_pending.load(); }
void config_pending_clear() { g_pending.store(0); }
