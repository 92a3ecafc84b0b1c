// Named-function registry and name-list listeners.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"

namespace {

// The functions return different numbers, so a test can tell from a call's result which one is
// bound.
int answer_one() { return 1; }
int answer_two() { return 2; }
int add3(int a, int b, int c) { return a + b + c; }

// Runs f and returns what it printed. f is a plain function pointer, so a lambda passed here
// cannot capture anything.
std::string traced(void (*f)()) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// The debug code is process-wide and is set back to 0 after each test. Bindings are not undone, so
// the tests here use names of their own.
class Registry : public testing::Test {
 protected:
  void TearDown() override { dbg_code_set(0); }
};

TEST_F(Registry, UnboundNamesCallNothing) {
  VykFunc f = vyk_call("never_bound_anywhere");
  EXPECT_EQ(f, vyk_func_not_bound());
  EXPECT_EQ(vyk_call_as<intptr_t (*)(int, const char*)>("never_bound_anywhere")(3, "x"), 0);
  EXPECT_EQ(vyk_is_bound("never_bound_anywhere"), 0);
  // A failed lookup is reported only under code 4321; the same call under code 1 below prints
  // nothing.
  dbg_code_set(4321);
  EXPECT_EQ(traced([] { vyk_call("never_bound_anywhere"); }),
            "W : vyk_call : attempt to use  function \"never_bound_anywhere\" , which wasn't "
            "bound\n");
  dbg_code_set(1);
  EXPECT_EQ(traced([] { vyk_call("never_bound_anywhere"); }), "");
}

TEST_F(Registry, FirstBinderWinsAndRebindReplaces) {
  EXPECT_EQ(vyk_bind_as("answer", answer_one), 1);
  // For vyk_bind any code other than 0 is enough to print the warning.
  dbg_code_set(1);
  EXPECT_EQ(traced([] { EXPECT_EQ(vyk_bind_as("answer", answer_two), 0); }),
            "W : vyk_bind : attempt to bind function \"answer\" , which is already bound\n");
  EXPECT_EQ(vyk_call_as<int (*)()>("answer")(), 1);
  // Names are one entry whatever their case.
  EXPECT_EQ(vyk_call_as<int (*)()>("ANSWER")(), 1);
  EXPECT_EQ(vyk_is_bound("AnSwEr"), 1);

  VykFunc previous = vyk_func_not_bound();
  // The debug code is still 1, so the empty output shows that replacing a bound name is not
  // reported.
  testing::internal::CaptureStdout();
  EXPECT_EQ(vyk_rebind("answer", reinterpret_cast<VykFunc>(answer_two), &previous), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(previous, reinterpret_cast<VykFunc>(answer_one));
  EXPECT_EQ(vyk_call_as<int (*)()>("answer")(), 2);

  testing::internal::CaptureStdout();
  EXPECT_EQ(vyk_rebind("fresh_name", reinterpret_cast<VykFunc>(add3), &previous), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "W : vyk_rebind :  function \"fresh_name\" , which wasn't bound is rebound\n");
  // previous held answer_one from the rebind above; a name that was not bound overwrites it with
  // null.
  EXPECT_EQ(previous, nullptr);
  EXPECT_EQ(vyk_call_as<int (*)(int, int, int)>("fresh_name")(1, 2, 3), 6);
}

TEST_F(Registry, NullFunctionCountsAsBound) {
  EXPECT_EQ(vyk_bind("bound_to_null", nullptr), 1);
  EXPECT_EQ(vyk_is_bound("bound_to_null"), 1);
  EXPECT_EQ(vyk_call("bound_to_null"), vyk_func_not_bound());
  EXPECT_EQ(vyk_bind_as("bound_to_null", answer_one), 0);
}

TEST_F(Registry, LongNamesAreCut) {
  const char* name45 = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHI";
  ASSERT_EQ(strlen(name45), 45u);
  vyk_bind_as(name45, answer_one);
  // The lookup compares the 40th character of the full name with the end of the stored text, so
  // they differ.
  EXPECT_EQ(vyk_is_bound(name45), 0);  // stored as its first 39 characters
  EXPECT_EQ(vyk_is_bound(std::string(name45, 39).c_str()), 1);
}

// Works on a table of its own rather than the process-wide one, so the table-level functions are
// tested without the registry.
TEST_F(Registry, TablesAndSlots) {
  FuncTable* table = nullptr;
  EXPECT_EQ(func_table_dump(table), -1);
  testing::internal::CaptureStdout();
  // A null holder is reported as an error; the output is captured only to keep it out of the test
  // log.
  EXPECT_EQ(vyk_bind_tool(nullptr, "x", 0, nullptr, 0, 1, nullptr, nullptr), 0);
  testing::internal::GetCapturedStdout();
  int was = -1;
  // No entry and no create: nothing happens.
  EXPECT_EQ(vyk_bind_tool(&table, "beta", 0, reinterpret_cast<VykFunc>(answer_one), 0, 0, &was,
                          nullptr),
            0);
  EXPECT_EQ(table, nullptr);
  // With create set, the first successful bind makes the table as well as the entry, here in slot
  // 1, the secondary.
  EXPECT_EQ(vyk_bind_tool(&table, "beta", 1, reinterpret_cast<VykFunc>(answer_one), 0, 1, &was,
                          nullptr),
            1);
  EXPECT_EQ(was, 0);
  vyk_bind_tool(&table, "Alpha", 0, reinterpret_cast<VykFunc>(answer_two), 0, 1, nullptr, nullptr);
  EXPECT_EQ(func_table_is_bound(table, "beta", 0), 0);
  EXPECT_EQ(func_table_is_bound(table, "beta", 1), 1);
  // Slot 2 is refused although both replace and create are set, since only slots 0 and 1 exist.
  EXPECT_EQ(vyk_bind_tool(&table, "beta", 2, nullptr, 1, 1, nullptr, nullptr), 0);
  VykFunc* field = nullptr;
  // Lookup hands back the address of the function field inside the entry, not a copy of the
  // function.
  EXPECT_EQ(func_table_lookup(table, "BETA", 1, &field), 1);
  EXPECT_EQ(*field, reinterpret_cast<VykFunc>(answer_one));
  testing::internal::CaptureStdout();
  EXPECT_EQ(func_table_dump(table), 2);
  std::string out = testing::internal::GetCapturedStdout();
  // Ascending, case-blind: Alpha before beta.
  EXPECT_EQ(out.find("  \"Alpha\" - PRIMARY LOADED at addr 0x"), 0u);
  // A slot that is not bound is printed with address 0x0. Alpha has only its primary and beta only
  // its secondary.
  EXPECT_NE(out.find(", SECONDARY NOT LOADED at addr 0x0\n  \"beta\" - PRIMARY NOT LOADED at addr 0x0 , SECONDARY LOADED at addr 0x"),
            std::string::npos);
}

// What listener heard, in order of arrival; cleared before each check.
std::vector<std::string> g_heard;

// Writes one call as "user kind:a,b,c", so user must point to a text.
void listener(int kind, void* user, uintptr_t a, uintptr_t b, uintptr_t c) {
  g_heard.push_back(std::string(static_cast<const char*>(user)) + " " + std::to_string(kind) +
                    ":" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
}

// The notifying side registers forwarders through the registry.
typedef intptr_t (*Forward4)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);
typedef intptr_t (*Forward5)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
// Indexed by kind, 0 or 1; the rename forwarder has a fifth argument and so a variable of its own.
Forward4 g_forward[2];
Forward5 g_rename;

// The two Add functions must be bound before the first name_list_listener_add, because that call
// looks them up, once, and hands them the forwarders that the test keeps.
TEST_F(Registry, NameListListeners) {
  vyk_bind("VykNameListNotificationAdd",
           reinterpret_cast<VykFunc>(+[](int kind, Forward4 f, int, int) -> intptr_t {
             g_forward[kind] = f;
             return 0;
           }));
  vyk_bind("VykNLRenameNotificationAdd",
           reinterpret_cast<VykFunc>(+[](Forward5 f, int, int) -> intptr_t {
             g_rename = f;
             return 0;
           }));
  name_list_listener_add(0, listener, const_cast<char*>("L1"));
  name_list_listener_add(2, listener, const_cast<char*>("L2"));
  ASSERT_NE(g_forward[0], nullptr);
  ASSERT_NE(g_forward[1], nullptr);
  ASSERT_NE(g_rename, nullptr);
  g_heard.clear();
  // Forwarders pass on the first and fourth arguments, the rename one also the fifth. So 1,2,3,4
  // is heard as 1,4,0 and 5,6,7,8,9 as 5,8,9.
  g_forward[0](1, 2, 3, 4);
  g_forward[1](9, 9, 9, 9);  // nobody listens to kind 1
  g_rename(5, 6, 7, 8, 9);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"L1 0:1,4,0", "L2 2:5,8,9"}));
  EXPECT_EQ(name_list_listener_remove(0, listener, const_cast<char*>("L1")), 1);
  // The first removal switched the only matching record off, so the second finds none.
  EXPECT_EQ(name_list_listener_remove(0, listener, const_cast<char*>("L1")), 0);
  g_heard.clear();
  name_list_notify(0, 1, 1, 1);
  EXPECT_TRUE(g_heard.empty());
  // The values are subtracted as int: 1 - 65535 is -65534, with no wrap-around to a positive
  // result.
  uint16_t a = 1, b = 65535;
  EXPECT_LT(uint16_value_compare(&a, &b), 0);
}

}  // namespace

namespace {

int answer_seven() { return 7; }

// Hook tables fill their slots from this: a real function or null.
TEST(RegistryFind, AnswersOnlyARealFunction) {
  EXPECT_EQ(vyk_find_bound("find_never_bound"), nullptr);
  vyk_bind("find_bound_null", nullptr);
  EXPECT_TRUE(vyk_is_bound("find_bound_null"));
  EXPECT_EQ(vyk_find_bound("find_bound_null"), nullptr);
  vyk_bind_as("find_bound_seven", answer_seven);
  EXPECT_EQ(vyk_find_bound_as<int (*)()>("FIND_BOUND_SEVEN"), &answer_seven);
}

// Lookups from four threads while a fifth binds new names: every lookup
// finds either nothing or the bound function, never a half-made entry
// (ThreadSanitizer in CI checks the locking).
TEST(ThreadRegistry, LookupsRunWhileNamesAreBound) {
  constexpr int kNames = 300;
  // Holds all threads back until the last reader has been made, so that lookups and bindings
  // overlap.
  std::atomic<bool> go{false};
  // Readers only count mistakes, and the main thread checks the sum after joining them.
  std::atomic<int> wrong{0};
  std::thread binder([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kNames; ++i)
      vyk_bind_as(("thread_bound_" + std::to_string(i)).c_str(), answer_seven);
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      // Reader t starts at name t and takes every second one, so readers 0 and 2 share the even
      // names and 1 and 3 the odd ones.
      for (int round = 0; round < 3; ++round)
        for (int i = t; i < kNames; i += 2) {
          const std::string name = "thread_bound_" + std::to_string(i);
          int answer = vyk_call_as<int (*)()>(name.c_str())();
          if (answer != 0 && answer != 7) wrong++;
          // These are two separate lookups. The check holds because no name is unbound during the
          // test: once seen as bound, it must also be found.
          if (vyk_is_bound(name.c_str()) && vyk_call(name.c_str()) == vyk_func_not_bound()) wrong++;
        }
    });
  go = true;
  binder.join();
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  // With the binder joined every name must be present, so 0 is no longer accepted.
  for (int i = 0; i < kNames; ++i)
    EXPECT_EQ(vyk_call_as<int (*)()>(("thread_bound_" + std::to_string(i)).c_str())(), 7);
}

}  // namespace
