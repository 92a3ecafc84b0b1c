// Message files in their three forms (plain text, compiled, ID-based),
// loaded through an index as the catalogue loads them. The header of the
// input decides the form, as it does for a file found on disk.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "coretools/msg_cat.h"
#include "coretools/msg_fmt.h"
#include "coretools/msg_idfile.h"
#include "zom_fuzz.h"

namespace {

const char kSource[] =
    "# a comment before the first key\n"
    "\n"
    "Open %0w file\n"
    "Opening %0w.\n"
    "Ouvrir %0w.\n"
    "%CEdisk full\n"
    "The disk is full.\n"
    "Disque plein.\n"
    "Saved\n"
    "Saved it.\n"
    "Enregistre.\n";

const char kIdSource[] =
    "1\nFirst message %0d\nPremier %0d\n"
    "2\nSecond one\nDeuxieme\n"
    "7\nSeventh %0w\nSeptieme %0w\n";

std::string read_file(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// Compiles source text with our own catalogue writer.
std::string compile(const std::string& dir, const char* form, const char* source,
                    const char* options) {
  std::string in = dir + "/seed.src", out = dir + "/seed.out";
  if (FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fputs(source, f);
    std::fclose(f);
  }
  std::string cmd = std::string(ZOM_TOOLS_BINARY_DIR) + "/msgcompile " + form + " '" + in +
                    "' '" + out + "' " + options;
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "seeds: %s failed\n", cmd.c_str());
    std::exit(1);
  }
  std::string bytes = read_file(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return bytes;
}

void seeds(ZomSeeds& out) {
  out.add("plain", compile(out.dir(), "plain", kSource, ""));
  out.add("compiled", compile(out.dir(), "compiled", kSource, ""));
  out.add("compiled-slots", compile(out.dir(), "compiled", kSource, "--slots 7"));
  out.add("compiled-translated", compile(out.dir(), "compiled", kSource, "--translated"));
  out.add("idbased", compile(out.dir(), "idbased", kIdSource, "--file-id 3"));
  out.add("text", kSource);
}

std::string g_dir;

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  if (g_dir.empty()) {
    char pattern[] = "/tmp/zom-fuzz-msg-XXXXXX";
    if (!mkdtemp(pattern)) return 0;
    g_dir = pattern;
    // A name with a directory part is looked up as it stands.
    if (FILE* f = std::fopen((g_dir + "/fz.ndx").c_str(), "wb")) {
      std::fputs((g_dir + "/fz.cmp\n").c_str(), f);
      std::fclose(f);
    }
  }
  if (FILE* f = std::fopen((g_dir + "/fz.cmp").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  msg_init((g_dir + "/fz").c_str());
  msg_lookup_key(u"Saved", nullptr, 0);
  msg_lookup_key(u"%CEdisk full", nullptr, 0);
  msg_lookup_key(u"Open %0w file", nullptr, 0);
  msg_error_file_close();
  msg_catalogue_reset();
  return 0;
}
