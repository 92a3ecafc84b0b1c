// fontwriter DIR: writes the sample stroke font ("sample.fnt", index
// "sample.ndx") and the sample TrueType font ("sample.ttf") into DIR.
#include <cstdio>
#include <string>

#include "fontwrite.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fontwriter DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = fontwrite::write_file(dir + "/sample.fnt",
                                  fontwrite::write_stroke_font(fontwrite::sample_stroke_font())) &&
            fontwrite::write_file(dir + "/sample.ndx", fontwrite::write_index({"sample.fnt"})) &&
            fontwrite::write_file(dir + "/sample.ttf",
                                  fontwrite::write_truetype(fontwrite::sample_truetype()));
  if (!ok) fprintf(stderr, "fontwriter: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
