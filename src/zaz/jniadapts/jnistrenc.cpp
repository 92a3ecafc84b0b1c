#include "zaz/jniadapts/jnistrenc.h"

#include <atomic>

namespace {
// Read by conversions on any thread (the worker's callbacks reach Java too).
std::atomic<jniStringEncoder*> g_encoder{nullptr};
}  // namespace

void jniSetStringEncoder(jniStringEncoder* encoder) {
  g_encoder.store(encoder, std::memory_order_release);
}

jniStringEncoder* jniGetStringEncoder() {
  return g_encoder.load(std::memory_order_acquire);
}
