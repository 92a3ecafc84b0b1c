// The control library as its installer meets it: loaded by path, its
// registration export writes the keys that name that path, and the class
// objects answer through its own export.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ctlres/ctlres.h"
#include "control/registration.h"
#include "platform/com/com.h"
#include "platform/com/com_container.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"
#include "testsupport/scoped_env.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOM_TEST_ASAN 1
#endif
#endif
#if !defined(ZOM_TEST_ASAN) && defined(__SANITIZE_ADDRESS__)
#define ZOM_TEST_ASAN 1
#endif
#if ZOM_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

using Library = RegistryDirTest;

std::string value_of(const char* path, const char* name) {
  ZregKey k = 0;
  if (zreg_open_key(ZREG_CLASSES_ROOT, path, &k) != ZREG_OK) return "<no key>";
  char buf[4096] = "";
  size_t size = sizeof buf;
  int rc = zreg_query_value(k, name, nullptr, buf, &size);
  zreg_close_key(k);
  return rc == ZREG_OK ? std::string(buf) : "<no value>";
}

TEST_F(Library, RegistersItsOwnPathAndServesThePropertyPage) {
  void* lib = dlopen(ZOM_QJACTIVEX_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Fn = HRESULT (*)();
  auto reg = reinterpret_cast<Fn>(dlsym(lib, "DllRegisterServer"));
  auto unreg = reinterpret_cast<Fn>(dlsym(lib, "DllUnregisterServer"));
  auto get = reinterpret_cast<ComDllGetClassObject>(dlsym(lib, "DllGetClassObject"));
  auto can = reinterpret_cast<ComDllCanUnloadNow>(dlsym(lib, "DllCanUnloadNow"));
  ASSERT_TRUE(reg && unreg && get && can);
  ASSERT_EQ(reg(), S_OK);
  EXPECT_EQ(value_of("CLSID\\{" QJ_CLSID_CONTROL "}\\InprocServer32", nullptr), ZOM_QJACTIVEX_LIB);
  EXPECT_EQ(value_of("CLSID\\{" QJ_CLSID_PROPPAGE "}\\InprocServer32", nullptr), ZOM_QJACTIVEX_LIB);
  EXPECT_EQ(value_of(".prt", "Content Type"), "application/x-qor-part");
  {
    ComPtr<IClassFactory> f;
    ASSERT_EQ(get(CLSID_QJactiveXPropPage, IID_IClassFactory, f.out_void()), S_OK);
    ComPtr<IUnknown> page;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IUnknown, page.out_void()), S_OK);
    EXPECT_EQ(can(), S_FALSE);
  }
  EXPECT_EQ(can(), S_OK) << "nothing lives and its core never ran";
  ASSERT_EQ(unreg(), S_OK);
  EXPECT_EQ(value_of("CLSID\\{" QJ_CLSID_CONTROL "}", nullptr), "<no key>");
  dlclose(lib);
}

TEST_F(Library, ContainerMakesTheControlFromTheLibraryByClassId) {
  void* lib = dlopen(ZOM_QJACTIVEX_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllRegisterServer"));
  ASSERT_EQ(reg(), S_OK);
  {
    ComTestContainer container;
    container.add_script_function("DrovikCommand", [](const std::vector<std::string>&) { return ""; });
    ASSERT_EQ(container.create(CLSID_QJactiveXCtrl, {{"zomname", "none.prt"}, {"zomtype", "jzv"}}),
              S_OK);
    // The control names its property page to the container, which makes
    // the page from the class id it is given.
    {
      auto pages = container.control().query<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
      ASSERT_TRUE(pages);
      CAUUID ids{7, nullptr};
      ASSERT_EQ(pages->GetPages(&ids), S_OK);
      ASSERT_EQ(ids.cElems, 1u);
      EXPECT_EQ(ids.pElems[0], CLSID_QJactiveXPropPage);
      auto get = reinterpret_cast<ComDllGetClassObject>(dlsym(lib, "DllGetClassObject"));
      ComPtr<IClassFactory> f;
      ASSERT_EQ(get(ids.pElems[0], IID_IClassFactory, f.out_void()), S_OK);
      ComPtr<IUnknown> page;
      EXPECT_EQ(f->CreateInstance(nullptr, IID_IUnknown, page.out_void()), S_OK);
      com_task_mem_free(ids.pElems);
      EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
    }
    ASSERT_EQ(container.activate(600, 570), S_OK);
    MSG m;
    while (w32_peek_message(&m, 0, 0, 0, PM_REMOVE)) w32_dispatch_message(&m);
    ASSERT_GE(container.script_calls().size(), 2u);
    EXPECT_EQ(container.script_calls()[0].function, "DrovikCommand");
    std::vector<uint32_t> picture;
    ASSERT_EQ(container.draw(600, 570, &picture), S_OK);
    // The banner at the top, drawn from the library's own resources.
    std::vector<uint32_t> banner;
    int w = 0, h = 0;
    ASSERT_TRUE(ctlres_bitmap_pixels("ZEQBANNER", &banner, &w, &h));
    for (int x : {0, 300, 590}) EXPECT_EQ(picture[40 * 600 + x], banner[40 * 606 + x]);
    container.destroy();
  }
  dlclose(lib);
}

// No thread_local object of the library has a destructor, on any path: the
// C++ runtime's registration of one (which would keep the library loaded for
// as long as its thread lives) is none of the symbols the library needs.
TEST(LibrarySymbols, NoThreadLocalObjectRegistersAnExitDestructor) {
  FILE* nm = popen("nm -D --undefined-only '" ZOM_QJACTIVEX_LIB "' 2>/dev/null", "r");
  ASSERT_NE(nm, nullptr);
  std::string symbols;
  char line[512];
  while (std::fgets(line, sizeof line, nm) != nullptr) symbols += line;
  pclose(nm);
  ASSERT_NE(symbols.find("dlsym"), std::string::npos) << "the table was read";
  EXPECT_EQ(symbols.find("thread_atexit"), std::string::npos) << symbols;
}

// The threads of this process now.
size_t threadCount() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)e;
    ++n;
  }
  return n;
}

[[noreturn]] void failChild(int code, const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::_Exit(code);
}

// The heap in use now: the sanitizer's count under AddressSanitizer (which
// answers no mallinfo), the C library's otherwise.
size_t heapInUse() {
#if ZOM_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// How much the heap may grow at an unload from the second on. What the
// library keeps while it is loaded goes at its unload (about 0.47 MB under
// AddressSanitizer before it did); what grows still is held by the
// libraries it used, which stay loaded (Mesa's records of the contexts made
// current, about 3 KB a round).
constexpr size_t kMostLostAtAnUnload = 8 * 1024;

// A host that knows nothing of the core: it loads the library, makes a
// control (whose constructor starts the core), lets it go and either
// unloads the library without asking whether it may, rounds times, or ends
// the process with the core running. The sanitizers check what the
// process's end finds.
[[noreturn]] void hostWithoutAnEnd(int rounds) {
  // A sanitizer's runtime starts a helper thread at the process's first
  // thread: it is there before the count.
  std::thread([] {}).join();
  const size_t threadsBefore = threadCount();
  size_t heapAfterSecond = 0;
  for (int round = 0; round < std::max(rounds, 1); ++round) {
    void* lib = dlopen(ZOM_QJACTIVEX_LIB, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) failChild(10, dlerror());
    auto get = reinterpret_cast<ComDllGetClassObject>(dlsym(lib, "DllGetClassObject"));
    auto can = reinterpret_cast<ComDllCanUnloadNow>(dlsym(lib, "DllCanUnloadNow"));
    if (get == nullptr || can == nullptr) failChild(11, "an export is missing");
    {
      ComPtr<IClassFactory> factory;
      if (get(CLSID_QJactiveXCtrl, IID_IClassFactory, factory.out_void()) != S_OK) failChild(12, "no class object");
      ComPtr<IUnknown> control;
      if (factory->CreateInstance(nullptr, IID_IUnknown, control.out_void()) != S_OK)
        failChild(13, "no control");
    }
    if (can() != S_FALSE) failChild(14, "the core does not run");
    if (threadCount() <= threadsBefore) failChild(15, "the core started no worker");
    if (rounds == 0) std::exit(0);
    dlclose(lib);
    if (dlopen(ZOM_QJACTIVEX_LIB, RTLD_NOW | RTLD_NOLOAD) != nullptr) failChild(16, "the library stayed loaded");
    if (threadCount() != threadsBefore) failChild(17, "a thread runs after the unload");
    // The first round also fills what other libraries keep for the process.
    if (round == 1) heapAfterSecond = heapInUse();
  }
  if (rounds > 2) {
    const size_t now = heapInUse();
    const size_t grown = now > heapAfterSecond ? now - heapAfterSecond : 0;
    if (grown / static_cast<size_t>(rounds - 2) > kMostLostAtAnUnload) {
      std::fprintf(stderr, "the heap grew by %zu bytes in %d unloads\n", grown, rounds - 2);
      std::_Exit(18);
    }
  }
  std::exit(0);
}

using LibraryDeathTest = RegistryDirTest;

// What the child wrote holds no sanitizer's report (UndefinedBehaviorSanitizer
// may report and carry on).
class NoSanitizerReport : public ::testing::MatcherInterface<const std::string&> {
 public:
  bool MatchAndExplain(const std::string& text, ::testing::MatchResultListener*) const override {
    return text.find("Sanitizer") == std::string::npos && text.find("runtime error") == std::string::npos;
  }
  void DescribeTo(std::ostream* os) const override { *os << "holds no sanitizer report"; }
};
::testing::Matcher<const std::string&> noSanitizerReport() { return ::testing::MakeMatcher(new NoSanitizerReport); }

// Leak checks on in the child, whatever the caller set: whatever the
// library made and did not free is found at the child's end.
std::string withLeakChecks() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return std::string(asan ? asan : "") + ":detect_leaks=1";
}

// The core stays running until the library unloads; then the whole start-up
// table stops on the unloading thread, the library really goes, and what it
// kept for the process goes with it: a host that loads and unloads it again
// and again does not grow by what the library keeps.
TEST_F(LibraryDeathTest, AnUnloadStopsTheCoreAndLeavesNoThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Mesa's shader cache keeps a thread of its own for the process once a
  // context was made: off, the count sees the library's threads only.
  testsupport::ScopedEnv noShaderCache("MESA_SHADER_CACHE_DISABLE", "true");
  // Whatever the library made and did not free went unreachable with it.
  testsupport::ScopedEnv leakCheck("ASAN_OPTIONS", withLeakChecks().c_str());
  EXPECT_EXIT(hostWithoutAnEnd(50), ::testing::ExitedWithCode(0), noSanitizerReport());
}

// A process that ends with the library loaded and the core running (a host
// that never unloads it) ends cleanly: the library's end stops the table
// among the exit handlers, before anything it uses goes.
TEST_F(LibraryDeathTest, AnExitWithTheCoreRunningEndsCleanlyWithoutThreadErrors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::ScopedEnv leakCheck("ASAN_OPTIONS", withLeakChecks().c_str());
  EXPECT_EXIT(hostWithoutAnEnd(0), ::testing::ExitedWithCode(0), noSanitizerReport());
}

}  // namespace
