// The host's callback record and the list of open browser windows.
#include "session/browser/browser_embedding.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "basictk/report/dbg_err.h"
#include "session/browser/browser_auth.h"
#include "session/browser/browser_int.h"

namespace {

// The window pointer is the key of an entry and is not owned by it.
struct WindowEntry {
  BrowserWindow* window;
  BrowserSetAuthenticator give;
  BrowserWindowLocation location;
};

// lock guards all the other members. Host functions are called only after it is released, since
// they may call back into this file and the mutex is not recursive.
struct Shared {
  std::mutex lock;
  bool stored = false;
  BrowserEmbeddingAPI api{};
  bool streamsInitialised = false;
  std::vector<WindowEntry> windows;
};

// Never deleted, so the record stays usable while other static objects are destroyed at exit.
Shared& shared() {
  static Shared* s = new Shared();
  return *s;
}

}  // namespace

int browser_setEmbeddingAPI(const BrowserEmbeddingAPI* api) {
  if (!api) return -1;
  Shared& s = shared();
  const char* refused = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.stored) {
      s.api = BrowserEmbeddingAPI{};
      s.stored = true;
    }
    // Each of these two callbacks can be set while still null; after that, every later record must
    // repeat it. With init_cb stored, a record whose init_cb is null is refused, and the stored
    // record stays as it was, other fields included.
    if (s.api.init_cb && api->init_cb != s.api.init_cb) refused = "init_cb";
    else if (s.api.cmd_access_cb && api->cmd_access_cb != s.api.cmd_access_cb) refused = "cmd_access_cb";
    else s.api = *api;
  }
  if (refused) {
    dbg_err_crash("browser_setEmbeddingAPI", "Invalid attempt to override API.%s", refused);
    return -1;
  }
  return 0;
}

int browser_getEmbeddingAPI(BrowserEmbeddingAPI* out) {
  if (!out) return -1;
  Shared& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  *out = s.api;
  return 0;
}

void browser_embedding_test_reset() {
  Shared& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  // The list of windows is left as it is; only the host's record and the stream flag are reset.
  s.stored = false;
  s.api = BrowserEmbeddingAPI{};
  s.streamsInitialised = false;
}

void browser_init_streams_once() {
  Shared& s = shared();
  int (*init)(int) = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Without an init_cb the flag stays clear, so a call made after the host has set one still
    // runs it.
    if (s.streamsInitialised || !s.api.init_cb) return;
    // Set before the call, so a nested or concurrent request returns at once and init_cb is not
    // run twice.
    s.streamsInitialised = true;
    init = s.api.init_cb;
  }
  init(1);
}

int browser_windows_add(BrowserWindow* window, BrowserSetAuthenticator give, BrowserWindowLocation location) {
  if (!window) return -1;
  Shared& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  for (const WindowEntry& e : s.windows)
    if (e.window == window) return -1;
  s.windows.push_back({window, give, location});
  return 0;
}

int browser_windows_remove(BrowserWindow* window) {
  Shared& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  auto at = std::find_if(s.windows.begin(), s.windows.end(), [&](const WindowEntry& e) { return e.window == window; });
  if (at == s.windows.end()) return -1;
  s.windows.erase(at);
  return 0;
}

int browser_windows_count() {
  Shared& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  return static_cast<int>(s.windows.size());
}

// The result is a snapshot: windows added or removed later do not change it.
std::vector<BrowserWindow*> browser_windows_list() {
  Shared& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  std::vector<BrowserWindow*> out;
  out.reserve(s.windows.size());
  for (const WindowEntry& e : s.windows) out.push_back(e.window);
  return out;
}

void browser_windows_give_authenticators() {
  std::vector<WindowEntry> windows;
  {
    Shared& s = shared();
    std::lock_guard<std::mutex> hold(s.lock);
    windows = s.windows;
  }
  // Outside the lock: the host's function may list or remove windows.
  for (const WindowEntry& e : windows) {
    // The new object's one reference passes to the host's function. Without such a function it is
    // dropped here, and Release is the only way, as the destructor is private.
    auto* a = new BrowserAuthenticator(e.window, e.location);
    if (e.give) e.give(e.window, a);
    else a->Release();
  }
}
