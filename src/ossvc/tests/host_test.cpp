#include "ossvc/host.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coretools/codeset.h"
#include "basictk/report/dbg_err.h"

namespace {

std::string narrow(const wchar16* w) {
  std::string s;
  for (; *w; ++w) s.push_back(char(*w));
  return s;
}

TEST(Platform, RecordAndFallbackTables) {
  EXPECT_EQ(os_is_win9x(), 0);
  const OsInfo* info = os_cpu_description();
  ASSERT_NE(info, nullptr);
  EXPECT_STRNE(info->platform, "");
  EXPECT_NE(std::strchr(info->version, '.'), nullptr);
  EXPECT_STREQ(info->spare, "");
  // "<model> <vendor> <n> MHz" closed by " \n", from the first processor.
  std::string cpu = info->processor;
  if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
    std::fclose(f);
    ASSERT_GE(cpu.size(), 2u);
    EXPECT_EQ(cpu.substr(cpu.size() - 2), " \n");
    EXPECT_NE(cpu.find(" MHz"), std::string::npos);
  }
  EXPECT_EQ(os_cpu_description(), info) << "filled once";
  struct Case {
    int code;
    const char* name;
  };
  const Case kPlatforms[] = {{2, "Windows NT"}, {1, "Windows 95"}, {0, "Unknown"}};
  for (const Case& c : kPlatforms) EXPECT_STREQ(os_platform_name(c.code), c.name);
  const Case kProcessors[] = {{386, "386"},         {486, "486"},
                              {586, "Pentium"},     {4000, "Mips R4000"},
                              {21064, "Alpha 21064"}, {686, "Unknown"}};
  for (const Case& c : kProcessors) EXPECT_STREQ(os_processor_type_name(c.code), c.name);
}

TEST(Names, ComputerDisplayAndUser) {
  char name[65];
  ASSERT_NE(os_computer_name_low(name, sizeof name), 0);
  EXPECT_EQ(narrow(os_computer_name_cached()), name);

  struct Case {
    const char* display;
    std::string want;
  };
  const Case kCases[] = {
      {"unix:0", name}, {":0.0", name}, {"far.example:10.0", "far.example"}, {nullptr, name}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.display ? c.display : "(unset)");
    if (c.display)
      setenv("DISPLAY", c.display, 1);
    else
      unsetenv("DISPLAY");
    EXPECT_EQ(os_display_host(), c.want);
  }
  unsetenv("DISPLAY");

  std::string user = narrow(os_user_name());
  EXPECT_FALSE(user.empty());
  std::string upper = user;
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
  EXPECT_EQ(narrow(os_user_name_upper()), upper);
  EXPECT_EQ(narrow(os_user_name_swap(u"guest")), user);
  EXPECT_EQ(narrow(os_user_name()), "guest");
  EXPECT_EQ(narrow(os_user_name_swap(nullptr)), "guest");
  os_user_name_swap(reinterpret_cast<const wchar16*>(std::u16string(user.begin(), user.end()).c_str()));
}

std::string first_address(const VykHostEnt* e) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, e->h_addr_list[0], text, sizeof text);
  return text;
}

// Numeric names resolve without any name service.
TEST(HostCache, KeepsThirtyEntriesAndReplacesTheLeastRecentlyUsed) {
  const VykHostEnt* first = vyk_gethostbyname("127.0.0.1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first_address(first), "127.0.0.1");
  EXPECT_EQ(vyk_gethostbyname("127.0.0.1"), first) << "answered from the last lookup";
  int before = hostcache_count();
  for (int i = 2; i <= 40 && hostcache_count() < HOSTCACHE_SIZE; ++i)
    ASSERT_NE(vyk_gethostbyname(("127.0.0." + std::to_string(i)).c_str()), nullptr);
  ASSERT_EQ(hostcache_count(), HOSTCACHE_SIZE);
  EXPECT_GE(before, 1);
  // One more name takes the oldest entry's place; the count stays.
  const VykHostEnt* extra = vyk_gethostbyname("127.0.1.1");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(hostcache_count(), HOSTCACHE_SIZE);
  EXPECT_EQ(first_address(extra), "127.0.1.1");

  // The trace names where each answer came from; the first name, used least
  // recently, is gone from the cache.
  int old = dbg_code_set(3985241);
  struct Case {
    const char* name;
    const char* trace;
  };
  const Case kCases[] = {
      {"127.0.0.5", "vyk_gethostbyname( 127.0.0.5 ): cache HIT\n"},
      {"127.0.0.5", "vyk_gethostbyname( 127.0.0.5 ): cache HIT (matched last)\n"},
      {"127.0.0.1", "vyk_gethostbyname( 127.0.0.1 ): cache MISS\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    EXPECT_NE(vyk_gethostbyname(c.name), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.trace);
  }
  dbg_code_set(old);
}

TEST(HostCache, ShortNamesMatchTheFirstLabel) {
  const VykHostEnt* e = vyk_gethostbyname("127.0.0.77");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(hostcache_short_names_enabled(), 0);
  // "127" alone is another address (0.0.0.127) until short names match.
  const VykHostEnt* plain = vyk_gethostbyname("127");
  if (plain) {
    EXPECT_NE(first_address(plain), "127.0.0.77");
  }
  vyk_gethostbyname("127.0.0.77");
  hostcache_enable_short_names();
  EXPECT_EQ(hostcache_short_names_enabled(), 1);
  const VykHostEnt* shortname = vyk_gethostbyname("127");
  ASSERT_NE(shortname, nullptr);
  // The first entry whose looked-up name starts with the label "127" answers.
  EXPECT_EQ(first_address(shortname).rfind("127.", 0), 0u);
}

TEST(Network, FlagsAndCheck) {
  EXPECT_EQ(os_network_flags_set(NETCHK_NAME_MISMATCH | NETCHK_NO_GATEWAY), 1);
  EXPECT_EQ(os_network_flags_test(NETCHK_NAME_MISMATCH), 1);
  EXPECT_EQ(os_network_flags_test(NETCHK_NAME_MISMATCH | NETCHK_NO_NAMES), 0);
  os_network_flags_set(0);
  EXPECT_EQ(os_network_flags(), 0);
  int ok = os_network_check();
  EXPECT_EQ(ok, os_network_flags() == 0 ? 1 : 0);
  EXPECT_EQ(os_network_flags_test(NETCHK_NAME_MISMATCH), 0) << "host and computer name agree here";
  EXPECT_EQ(os_socket_startup(), 1);
}

TEST(Environment, PutenvCopiesTheText) {
  std::string text = "ZOM_HOST_TEST_VAR=value1";
  EXPECT_EQ(os_putenv(text.c_str()), 0);
  text.assign(text.size(), 'x');
  EXPECT_STREQ(std::getenv("ZOM_HOST_TEST_VAR"), "value1");
}

TEST(Delay, ReadingsCountFromTheFirst) {
  OsDelayRecord r;
  int64_t first = os_delay_step(&r);
  EXPECT_GE(first, 0);
  EXPECT_EQ(r.elapsed_ms % 1000, 0);
  EXPECT_EQ(r.spare1 + r.spare2, 0);
  EXPECT_EQ(os_sleep_seconds(0), 0);
}

}  // namespace
