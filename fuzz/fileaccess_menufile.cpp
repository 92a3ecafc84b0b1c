// Menu-file reader: comments, name lines with one or two tokens, descriptions
// and translation lines, with both language switches on.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/menu_file.h"
#include "basictk/bind/vyk_bind.h"
#include "zom_fuzz.h"

namespace {

// One function serves both language switches, so the two always give the same answer.
int switch_both() { return 2; }

void seeds(ZomSeeds& out) {
  out.add("plain", "% comment\nTitle\nThe title\n#\nA#B\nFirst\n   \nFOO BAR\nSecond\nZweite\n");
  out.add("only_comments", "% one\n% two\n");
  out.add("cut", "T\nd\n#\nHALF\n");
  out.add("blank_name", "T\nd\n#\n   \nx\n#\n");
  // Gives a name line of 701 characters (400, a space, 300), then a description of 500 and a
  // translation of 90, to press on fixed-size buffers.
  out.add("long", std::string(400, 'n') + " " + std::string(300, 'm') + "\n" +
                      std::string(500, 'd') + "\n" + std::string(90, 't') + "\n");
  out.add("crlf", "T\r\nd\r\n#\r\nK L\r\ndesc\r\ntrans\r\n");
  // A comment sign as the whole file, with no line end after it.
  out.add("percent_end", "%");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // A static initialiser, so the switches are bound once, before the first entry is read.
  static const bool bound = [] {
    vyk_bind_as("lang_menus_switch_get", &switch_both);
    vyk_bind_as("lang_help_switch_get", &switch_both);
    return true;
  }();
  (void)bound;
  static const std::string dir = [] {
    // Must be a writable array: mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/zom_fuzz_menuXXXXXX";
    const char* made = mkdtemp(tmpl);
    return std::string(made ? made : "/tmp");
  }();
  const std::string path = dir + "/index.mnu";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  VykFile* file = hfz_open_path(path.c_str(), "r", 4);
  if (file != nullptr) {
    int entries = 0;
    // Stops at null or at the 100000th entry. Input is at most 65536 bytes, so a reader that uses
    // up at least one byte per entry reaches null first; the count ends the loop if it stops
    // advancing.
    while (menu_file_read_entry(file) != nullptr && ++entries < 100000) {
    }
    hfz_close_and_free(&file);
  }
  std::u16string wdir(dir.begin(), dir.end());
  wchar16 title[MENU_TITLE_MAX];
  // Gets the folder alone, not the path of the file just written.
  dir_has_menu_file(wdir.c_str(), title);
  return 0;
}
