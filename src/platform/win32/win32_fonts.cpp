/*
 * Keeps the installed faces in one table behind a mutex. Enumeration copies the table under the
 * lock and calls back on the copy with the lock released, so a callback may install or clear
 * faces, and the running walk still sees the old list.
 */
#include "platform/win32/win32_fonts.h"

#include <mutex>
#include <vector>

namespace {

std::mutex& fonts_lock() {
  static std::mutex m;
  return m;
}
std::vector<W32FontFace>& fonts() {
  static std::vector<W32FontFace> v;
  return v;
}

}  // namespace

void w32_install_font(const W32FontFace& face) {
  std::lock_guard<std::mutex> g(fonts_lock());
  fonts().push_back(face);
}

void w32_clear_installed_fonts() {
  std::lock_guard<std::mutex> g(fonts_lock());
  fonts().clear();
}

int w32_enum_fonts(uint8_t charset, W32FontEnumProc proc, void* context) {
  if (!proc) return 0;
  std::vector<W32FontFace> copy;
  {
    std::lock_guard<std::mutex> g(fonts_lock());
    copy = fonts();  // a callback may install more
  }
  int answer = 1;
  for (const W32FontFace& f : copy) {
    if (f.charset != charset) continue;
    answer = proc(f, context);
    if (answer == 0) break;
  }
  return answer;
}
