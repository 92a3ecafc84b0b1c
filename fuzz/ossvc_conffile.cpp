// Configuration-file reader: keywords, values, continued MAPKEY and
// multi-line values, into a table with the kinds of rows start-up declares.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "ossvc/conffile.h"
#include "ossvc/config_services.h"
#include "ossvc/conftab.h"
#include "zom_fuzz.h"

namespace {

// Passes the bytes through a file to the configuration reader, against a table of typed rows,
// marked with a leading #, and rows for fixed words such as YES and NO. The table and the path are
// made once per process, while the file is rewritten for each input. The callbacks return
// constants, so they carry nothing from one input to the next.
int apply(intptr_t, const wchar16*, const void*, int) { return 0; }
intptr_t int_value(const wchar16*) { return 7; }
const char* const* shade_values(const config_option_row*) {
  // The null entry marks the end of the list, which is returned without a length.
  static const char* const kValues[] = {"HIDDEN", "NO_HIDDEN", nullptr};
  return kValues;
}

int make_table() {
  ossvc_config_install();
  int t = config_free_table_number();
  set_config_table_entry_short(t, "COUNT", "#INT", 0, apply, int_value, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "SCALE", "#DOUBLE", 0, apply, nullptr, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "NOTE", "#MULTILINE", 0, apply, nullptr, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "MAPKEY", "#STRING", 0, apply, nullptr, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "SHADE", "WIRE", 1, apply, nullptr, shade_values, 0, 0, 0);
  set_config_table_entry_short(t, "SHADE", "#EXCEPT", 2, apply, nullptr, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "FLAG", "YES", 1, apply, nullptr, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "FLAG", "NO", 2, apply, nullptr, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "PATHS", "#MULTISTR", 0, apply, nullptr, nullptr, 0, 0, 0);
  return t;
}

void seeds(ZomSeeds& out) {
  out.add("plain", "COUNT 12\nSCALE 2.5\nSHADE wire\nFLAG yes\nPATHS a b \"c d\"\n");
  out.add("comments", "! a comment\n\n   COUNT    3   \n# another\nSHADE \"HIDDEN\"\n");
  out.add("mapkey", "MAPKEY $F2 @MAPKEY_LABEL first;\\\nmapkey(continued) ~ Select `main`;\\\n"
                    "  `last`;\nCOUNT 1\n");
  out.add("multiline", "NOTE first line\\\nsecond line\\\nthird\nFLAG no\n");
  // One fault per line: an unknown keyword, a missing value, surplus values, an unclosed quote, a
  // word that FLAG does not list and a lone backslash.
  out.add("faulty", "UNKNOWN 5\nCOUNT\nCOUNT x y z\nSHADE\t\"open\nFLAG maybe\n\\\n");
  out.add("crlf", "COUNT 4\r\nSCALE -1e3\r\nNOTE a\\\r\nb\r\n");
  // The backslash promises another line, but the file ends.
  out.add("unfinished", "MAPKEY a\\\n");
  out.add("long", "NOTE " + std::string(600, 'x') + "\\\n" + std::string(300, 'y') + "\n");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // Built once, because each call of make_table would ask for another table number.
  static const int table = make_table();
  static const std::string path = "/tmp/zom_fuzz_conffile_" + std::to_string(getpid()) + ".pro";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  // Closing flushes the buffered bytes; the reader opens the file by name and would otherwise miss
  // them.
  std::fclose(f);
  // Widening byte by byte is enough because the path is plain ASCII.
  std::u16string w(path.begin(), path.end());
  config_read_table_file(table, w.c_str(), 1, 0);
  return 0;
}
