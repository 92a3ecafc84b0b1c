/*
 * Makes the host's top-level window, pumps this thread's messages for the page in it, and turns
 * drawn pixels and a page path into what a picture file needs. The pump empties the message queue
 * first, then waits on the real clock while the core's worker runs a task, and moves the manual
 * clock only when neither has work left. So timers do not fire early against a task that is still
 * running.
 */
#include "launch/pagehost/host.h"

#include <chrono>
#include <thread>


namespace {

LRESULT frame_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  return w32_def_window_proc(hwnd, msg, w, l);
}

bool ensure_class() {
  WNDCLASSA existing{};
  if (w32_get_class_info(0, kPagehostWindowClass, &existing)) return true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = &frame_proc;
  wc.lpszClassName = kPagehostWindowClass;
  return w32_register_class(&wc) != 0 || w32_get_last_error() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

HWND pagehost_create_frame(int width, int height, const char* title) {
  if (!ensure_class()) return 0;
  // A popup without a border: the window is its client area.
  return w32_create_window_ex(0, kPagehostWindowClass, title ? title : "", WS_POPUP | WS_VISIBLE,
                              0, 0, width, height, 0, 0, 0, nullptr);
}

int pagehost_pump(const PagehostCore& core, zizManualClock* clock, int64_t wall_limit_ms) {
  if (!core.queue_state) return PAGEHOST_PUMP_NO_QUEUE;
  using steady = std::chrono::steady_clock;
  const steady::time_point start = steady::now();
  auto past_limit = [&] {
    return wall_limit_ms > 0 &&
           steady::now() - start >= std::chrono::milliseconds(wall_limit_ms);
  };
  for (;;) {
    MSG msg;
    while (w32_peek_message(&msg, 0, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return PAGEHOST_PUMP_QUIT;
      w32_translate_message(&msg);
      w32_dispatch_message(&msg);
      // The check comes after the dispatch, so the timer's handler has had its turn before the
      // queue is asked. An idle queue without a tick does not end the pump.
      if (msg.message == WM_TIMER) {
        int running = 0, idle = 0;
        if (core.queue_state(&running, &idle) != 0) return PAGEHOST_PUMP_NO_QUEUE;
        if (idle) return PAGEHOST_PUMP_SETTLED;
      }
      // A window that never validates its area would keep the loop here.
      if (past_limit()) return PAGEHOST_PUMP_LIMIT;
    }
    if (past_limit()) return PAGEHOST_PUMP_LIMIT;
    int running = 0, idle = 0;
    if (core.queue_state(&running, &idle) != 0) return PAGEHOST_PUMP_NO_QUEUE;
    if (running) {
      // The worker's time is real: ticks meanwhile would only count idle.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    int64_t due = 0;
    if (!w32_next_timer_due(&due)) return PAGEHOST_PUMP_TIMERS_STOPPED;
    // With now at 500 and due at 516 the clock moves on by 16; a timer already due needs no move,
    // and the next peek can deliver it.
    if (clock && due > clock->now()) clock->advance(due - clock->now());
  }
}

std::vector<uint32_t> pagehost_rows_bottom_up(const std::vector<uint32_t>& top_first, int width,
                                              int height) {
  std::vector<uint32_t> out(top_first.size(), 0);
  // A size that does not match the pixel count gives zeros, as many as came in, instead of
  // indexing past the end.
  if (width <= 0 || height <= 0 ||
      top_first.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return out;
  // Row y lands in row height - 1 - y: 2 x 2 pixels a, b, c, d come out as c, d, a, b.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out[static_cast<size_t>(height - 1 - y) * width + x] =
          top_first[static_cast<size_t>(y) * width + x] & 0x00FFFFFFu;
  return out;
}

std::string pagehost_picture_path(const std::string& page_path, const std::string& folder,
                                  const std::string& extension) {
  size_t slash = page_path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : page_path.substr(0, slash);
  std::string name = slash == std::string::npos ? page_path : page_path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // A name whose only dot is its first character, such as ".html", is kept whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (!folder.empty()) dir = folder;
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // The root is dropped before the slash is added, so folder "/" and page "wheel.html" give
  // "/wheel.bmp" and not "//wheel.bmp".
  return (dir == "/" ? "" : dir) + "/" + name + extension;
}
