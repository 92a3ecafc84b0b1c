// The entries that may run on some threads only, called from a thread of
// another role: each fails its check in the builds that check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "basictk/baselib/ds_stringpair.h"
#include "basictk/life/zom_life.h"
#include "session/server/jzv_session.h"
#include "session/server/ykv_zeqapi.h"

namespace {

int g_failures = 0;
std::string g_entry;

void record(const char* entry, uint32_t, ZomThreadRole) {
  ++g_failures;
  g_entry = entry ? entry : "";
}

struct Case {
  const char* name;
  ZomThreadRole wrong;
  std::function<void()> call;
};

TEST(ThreadMapChecks, EntriesFailOnAThreadTheirRoleDoesNotAllow) {
  ykvZEQAPI api(nullptr);
  const Case kCases[] = {
      {"jzv_session_current", ZOM_THREAD_GRAPHICS_WORKER, [] { (void)jzv_session_current(); }},
      {"jzv_session_exists", ZOM_THREAD_CONNECTOR_WORKER, [] { (void)jzv_session_exists(); }},
      {"jzv_session_set_current", ZOM_THREAD_DOWNLOAD_POOL, [] { jzv_session_set_current(nullptr); }},
      {"jzv_session_close", ZOM_THREAD_URLMON_BINDING, [] { (void)jzv_session_close(); }},
      {"jzv_session_current_query", ZOM_THREAD_READ_AHEAD, [] { (void)jzv_session_current_query(); }},
      {"getModelPath", ZOM_THREAD_CONNECTOR_WORKER,
       [&api] {
         dsStringPairMap none;
         std::string path;
         (void)api.getModelPath(none, path);
       }},
  };
  zom_thread_check_set_handler(&record);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_failures = 0;
    g_entry.clear();
    c.call();  // a host thread may
    EXPECT_EQ(g_failures, 0);
    std::thread([&c] {
      zom_thread_set_role(c.wrong);
      c.call();
    }).join();
    EXPECT_EQ(g_failures, ZOM_THREAD_CHECKS_ON ? 1 : 0);
    if (ZOM_THREAD_CHECKS_ON) {
      EXPECT_EQ(g_entry.find(c.name) != std::string::npos, true) << g_entry;
    }
  }
  // The graphics worker resolves sub-models' references through the API object.
  g_failures = 0;
  std::thread([&api] {
    zom_thread_set_role(ZOM_THREAD_GRAPHICS_WORKER);
    dsStringPairMap none;
    std::string path;
    (void)api.getModelPath(none, path);
  }).join();
  EXPECT_EQ(g_failures, 0);
  zom_thread_check_set_handler(nullptr);
}

}  // namespace
