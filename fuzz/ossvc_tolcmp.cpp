// Tolerance compare: two debug files (the input split at its first NUL) in
// the ordered, order-free and report comparisons, with directives.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ossvc/tolcmp.h"
#include "zom_fuzz.h"

namespace {

// Splits the input into two files and compares them in order twice, then without order if the
// input is small, then as reports. Results are ignored, since only the reading and comparing are
// exercised. The file names hold the process id, so parallel runs do not overwrite each other's
// files.
void seeds(ZomSeeds& out) {
  // Built by count, as a "\0" literal would give an empty string and the seeds would lose their
  // separator.
  const std::string nul(1, '\0');
  out.add("equal", "1.0 2.0\nname 3\n" + nul + "1.0 2.0\nname 3\n");
  out.add("directives", "<< ABS_EPS = 0.5\n1.0\n<< abs_eps rel_eps 0.1 0.2\n2.0\n" + nul +
                            "1.2\n<< BAD 1\n2.1 x\n");
  out.add("exponents", "1.5D3 2.0E-04 1.0E+012.5 1.0-2.0\n" + nul + "1500 2e-4 10 2.5 1 -2\n");
  out.add("comments", "! c\n<skip\nx<\n\n  &  \n* 4\n" + nul + "anything 4\n");
  std::string report;
  for (int i = 1; i <= 27; ++i) report += "row " + std::to_string(i) + " 1.5 2.5e-3 (3.0,4.0)\n";
  out.add("report", report + nul + report);
  out.add("long", std::string(700, '1') + "\n" + nul + std::string(350, '2') + " 3\n");
}

void write(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static const std::string base = "/tmp/zom_fuzz_tolcmp_" + std::to_string(getpid());
  static const std::string a = base + ".1", b = base + ".2";
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t first = split ? static_cast<size_t>(split - data) : size;
  write(a, data, first);
  // For "ab", NUL, "cd" the size is 5 and first is 2, so the second file gets 5 - 2 - 1 = 2 bytes.
  // Without a NUL both files hold the whole input.
  write(b, split ? split + 1 : data, split ? size - first - 1 : size);
  double abs_tol = 1e-6, rel_tol = 1e-5;
  tolcmp_files(a.c_str(), b.c_str(), 1, 1, &abs_tol, &rel_tol);
  // The comparisons take the tolerances by address, so both are set again here; the order-free
  // comparison starts from whatever this one leaves.
  abs_tol = 2.0, rel_tol = 1e-5;
  tolcmp_files(a.c_str(), b.c_str(), 0, 1, &abs_tol, &rel_tol);
  if (size <= 2048) tolcmp_files_unordered(a.c_str(), b.c_str(), 0, 0, &abs_tol, &rel_tol);
  tolcmp_report_files(a.c_str(), b.c_str());
  std::remove("dbgfile.dat");  // the difference log would only grow
  return 0;
}
