// A clean win32 layer with a top-level window to hold the control's child
// windows, and a host that records what the children ask of the browser.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control_host.h"
#include "ctlres/ctlres.h"
#include "platform/mfc/mfc.h"
#include "platform/win32/win32_surface.h"

namespace ctltest {

// Each request from a control is appended to links or calls in the order it came, while the status
// text keeps just the last value and a count of the sets. The initial "unset" lets a test tell a
// status that was never touched from one set to empty text.
struct RecordingHost : ControlHost {
  bool openLink(const char* address) override {
    links.push_back(address);
    return true;
  }
  void setStatusText(const char* text) override {
    status = text;
    ++status_sets;
  }
  std::string getStatusText() override { return status; }
  // Name and argument are joined into one string, so a call of f with x is recorded as "f(x)". The
  // reply is answer, which is empty until a test fills it.
  std::string callPageFunction(const char* name, const char* argument) override {
    calls.push_back(std::string(name) + "(" + argument + ")");
    return answer;
  }
  std::vector<std::string> links, calls;
  std::string status = "unset", answer;
  int status_sets = 0;
};

inline LRESULT plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return w32_def_window_proc(h, m, w, l);
}

class CtlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w32_test_reset();
    ctlres_install();
    WNDCLASSA wc{};
    wc.lpfnWndProc = plain_proc;
    wc.lpszClassName = "CtlTestTop";
    ASSERT_NE(w32_register_class(&wc), 0);
    top = w32_create_window_ex(0, "CtlTestTop", "", WS_POPUP | WS_VISIBLE, 0, 0, 600, 570, 0, 0,
                               0, nullptr);
    ASSERT_NE(top, 0u);
  }
  // GoogleTest runs this before the fixture object is destroyed, so a control held as a member of
  // a derived fixture is destructed after the layer was reset.
  void TearDown() override { w32_test_reset(); }

  // Packs the point as mouse messages carry it, x in the low 16 bits and y in the high 16. The
  // masks keep a negative x out of y's half: x = -1, y = 2 gives 0x0002FFFF.
  static LRESULT send(HWND h, UINT msg, int x, int y, WPARAM w = 0) {
    LPARAM l = static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | (x & 0xFFFF));
    return w32_send_message(h, msg, w, l);
  }
  // Handles every pending paint of the thread.
  static void pump() {
    MSG m;
    // The bound ends the loop even if a window asks for a new paint each time it is painted.
    for (int i = 0; i < 1000 && w32_peek_message(&m, 0, 0, 0, PM_REMOVE); ++i)
      w32_dispatch_message(&m);
  }

  HWND top = 0;
  RecordingHost host;
};

}  // namespace ctltest
