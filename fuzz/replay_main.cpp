// A plain driver for the fuzz targets: each input once, no libFuzzer and no
// coverage instrumentation, with any compiler. With ZOM_FUZZ_REPLAY the
// targets link it in the sanitizer test tree, so that CI replays their
// corpora with the build that runs the tests (tools/fuzz-replay).
//
//   <target> -zom_seeds=DIR        writes the target's seeds (ZOM_FUZZ_SEEDS)
//   <target> [-timeout=S] [-malloc_limit_mb=M] PATH...
//                                  runs the empty input, then every file of
//                                  each PATH (folders recursively) once
//
// As with libFuzzer, an input that runs longer than S seconds or asks one
// allocation for more than M MiB (under ASan) ends the run with status 1,
// and a sanitizer report ends it with the sanitizer's status. Other flags
// (libFuzzer's) change nothing here.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZOM_REPLAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOM_REPLAY_ASAN 1
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

#ifdef ZOM_REPLAY_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" void __sanitizer_print_stack_trace();
#endif

namespace {

// What the timeout's message names; set before each input runs.
char g_input[4096] = "(empty input)";

void say(const char* text) {
  ssize_t ignored = write(2, text, std::strlen(text));
  (void)ignored;
}

void on_alarm(int) {
  say("zom-replay: timeout on ");
  say(g_input);
  say("\n");
  _exit(1);
}

#ifdef ZOM_REPLAY_ASAN
size_t g_malloc_limit = 0;
std::atomic<bool> g_running{false};  // the limit holds for the inputs only
std::atomic<bool> g_reported{false};

void on_malloc(const volatile void*, size_t size) {
  if (g_malloc_limit == 0 || size <= g_malloc_limit || !g_running || g_reported.exchange(true)) return;
  char line[160];
  std::snprintf(line, sizeof line, "zom-replay: malloc(%zu) beyond the limit of %zu MiB on ", size,
                g_malloc_limit >> 20);
  say(line);
  say(g_input);
  say("\n");
  __sanitizer_print_stack_trace();
  _exit(1);
}

void on_free(const volatile void*) {}
#endif

// The input in a block of exactly its size, so that a read past its end
// is a finding.
void run(const std::vector<char>& bytes, unsigned timeout) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  alarm(timeout);
#ifdef ZOM_REPLAY_ASAN
  g_running = true;
#endif
  LLVMFuzzerTestOneInput(copy.get(), bytes.size());
#ifdef ZOM_REPLAY_ASAN
  g_running = false;
#endif
  alarm(0);
}

bool run_file(const std::filesystem::path& path, unsigned timeout) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zom-replay: cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::snprintf(g_input, sizeof g_input, "%s", path.c_str());
  run(bytes, timeout);
  return true;
}

unsigned long flag_value(const char* arg, const char* name) {
  return std::strtoul(arg + std::strlen(name), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  unsigned timeout = 0;
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "-timeout=", 9) == 0) {
      timeout = static_cast<unsigned>(flag_value(a, "-timeout="));
    } else if (std::strncmp(a, "-malloc_limit_mb=", 17) == 0) {
#ifdef ZOM_REPLAY_ASAN
      g_malloc_limit = static_cast<size_t>(flag_value(a, "-malloc_limit_mb=")) << 20;
#endif
    } else if (a[0] != '-') {
      paths.emplace_back(a);
    }
  }
  signal(SIGALRM, on_alarm);
#ifdef ZOM_REPLAY_ASAN
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
#endif

  run({}, timeout);
  size_t count = 1;
  for (const auto& p : paths) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(p, ec)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) files.push_back(e.path());
      if (ec) {
        std::fprintf(stderr, "zom-replay: cannot list %s: %s\n", p.c_str(), ec.message().c_str());
        return 1;
      }
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(p);
    }
    for (const auto& f : files) {
      if (!run_file(f, timeout)) return 1;
      ++count;
    }
  }
  std::fprintf(stderr, "zom-replay: %zu inputs, no finding\n", count);
  return 0;
}
