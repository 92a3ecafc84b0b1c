// The process's one monotonic clock: 64-bit microseconds from an arbitrary
// start, and a sleep on the same clock. Timers, frame-rate control and
// animation steps read it, so that a test can replace it with a clock that
// only moves when the test says so.
//
// The installed source is process-wide; reads and installs may come from any
// thread. A source stays owned by its installer and must outlive its
// installation (zizManualClock below uninstalls itself on destruction).
#pragma once

#include <atomic>
#include <cstdint>

// Microseconds on the installed clock (the system's monotonic clock unless a
// test replaced it). Never decreases.
int64_t zizClockNowUs();

// Waits until the installed clock has moved by at least us microseconds;
// zero or negative waits return at once.
void zizClockSleepUs(int64_t us);

// True while a replacement (a test's clock) is installed: a wait for a time
// on it sleeps on it, where a wait on the system clock may also block for
// other events.
bool zizClockReplaced();

// A replacement clock. Both slots are required.
struct zizClockSource {
  int64_t (*now)(void* self);            // current reading, never decreasing
  void (*sleep)(void* self, int64_t us);  // wait; us is positive
  void* self;
};

// Installs a source (null restores the system clock). Answers the source
// that was installed before (null for the system clock).
const zizClockSource* zizClockInstall(const zizClockSource* source);

// A clock for tests: it moves only through advance(), and a sleep on it
// advances it by the time slept, so code that waits finishes at once with
// the clock where a real wait would have left it. Installs itself while it
// lives; not copyable. Instances nest (the previous clock comes back).
class zizManualClock {
 public:
  explicit zizManualClock(int64_t startUs = 0);
  ~zizManualClock();
  zizManualClock(const zizManualClock&) = delete;
  zizManualClock& operator=(const zizManualClock&) = delete;

  void advance(int64_t us);  // negative values are ignored
  int64_t now() const { return m_now.load(); }

 private:
  std::atomic<int64_t> m_now;
  zizClockSource m_source;
  const zizClockSource* m_previous;
};
