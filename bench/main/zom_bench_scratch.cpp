// The benchmark programs' table: the base layer and one row whose stop
// ends what the benchmarks kept for the run (peer processes) and removes
// the scratch folders they made (pair.h's scratchDir).
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "basictk/life/zom_life.h"
#include "main/zom_bench_table.h"

namespace {

std::vector<std::string>& made() {
  static std::vector<std::string> folders;
  return folders;
}

std::vector<void (*)()>& ends() {
  static std::vector<void (*)()> fns;
  return fns;
}

void removeScratch() {
  for (auto it = ends().rbegin(); it != ends().rend(); ++it) (*it)();
  ends().clear();
  std::error_code ignored;
  for (const std::string& d : made()) std::filesystem::remove_all(d, ignored);
  made().clear();
}

constexpr ZomRow kBenchRows[] = {{"bench scratch", nullptr, removeScratch, ZOM_THREAD_HOST, {"threads"}}};

}  // namespace

void zom_bench_keep_scratch(const std::string& folder) { made().push_back(folder); }
void zom_bench_at_stop(void (*end)()) { ends().push_back(end); }

constinit const ZomLayer kZomBenchLayer = {"bench", &kZomBaseLayer, kBenchRows, 1};
