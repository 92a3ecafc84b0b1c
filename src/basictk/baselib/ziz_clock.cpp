/*
 * Sends every reading and sleep through one atomic pointer, where null selects the system clock
 * and anything else supplies its own two functions. Manual clocks chain through that pointer, each
 * putting back what it displaced, so nested ones must be destroyed in reverse order of
 * construction.
 */
#include "basictk/baselib/ziz_clock.h"

#include <cerrno>
#include <ctime>

namespace {

std::atomic<const zizClockSource*> g_source{nullptr};

int64_t systemNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void systemSleep(int64_t us) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(us / 1000000);
  // The remainder keeps tv_nsec below one second: 1500000 us becomes 1 s and 500000000 ns.
  ts.tv_nsec = static_cast<long>(us % 1000000) * 1000;
  // Signals cut the wait short; continue with what is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

int64_t manualNow(void* self) { return static_cast<zizManualClock*>(self)->now(); }
void manualSleep(void* self, int64_t us) { static_cast<zizManualClock*>(self)->advance(us); }

}  // namespace

int64_t zizClockNowUs() {
  const zizClockSource* s = g_source.load();
  return s ? s->now(s->self) : systemNow();
}

void zizClockSleepUs(int64_t us) {
  if (us <= 0) return;
  const zizClockSource* s = g_source.load();
  if (s)
    s->sleep(s->self, us);
  else
    systemSleep(us);
}

bool zizClockReplaced() { return g_source.load() != nullptr; }

const zizClockSource* zizClockInstall(const zizClockSource* source) {
  return g_source.exchange(source);
}

// Installing comes last, through m_previous, so other threads find m_now and m_source already set.
zizManualClock::zizManualClock(int64_t startUs)
    : m_now(startUs), m_source{manualNow, manualSleep, this}, m_previous(zizClockInstall(&m_source)) {}

zizManualClock::~zizManualClock() { zizClockInstall(m_previous); }

void zizManualClock::advance(int64_t us) {
  if (us > 0) m_now.fetch_add(us);
}
