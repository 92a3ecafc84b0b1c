// mesh2part (tools/meshpart): writes a part file from an STL, or the bundled
// sample (a part, an assembly of three copies, a drawing); usage below.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "basictk/life/zom_life.h"
#include "meshpart.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"

namespace {

constexpr const char* kUsage =
    "usage: mesh2part [--binary] [--separate] [--no-edges] [--areas] [--levels N] [--clumps]\n"
    "                 [--release R] <in.stl> <out-dir> <name>\n"
    "       mesh2part --sample <out-dir>\n"
    "Writes <out-dir>/<name>.prt (lower case, numbered versions) from an STL, or the\n"
    "sample part, assembly and drawing. Exit status: 0 written, 1 failed (nothing is\n"
    "left behind), 2 usage error. The strips carry edge words marking the feature\n"
    "edges, which the hidden-line styles draw; --no-edges leaves them out (--edges,\n"
    "the default, keeps them).\n";

// Returns the exit status for wrong usage, so main can report and leave in one statement. The text
// goes to stderr, unlike that of --help.
int usage_error(const std::string& line) {
  std::fprintf(stderr, "mesh2part: %s\n%s", line.c_str(), kUsage);
  return 2;
}

}  // namespace

// Handles --help, then --sample, then the conversion of an STL. The write_ functions are called
// without their namespace; the compiler finds them through the meshpart types of their arguments.
int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  meshpart::PartOptions o;
  // Surfaces name a colour by its index here. The sample cube uses 0 and 1, so both entries are
  // needed.
  o.colors = {{{0.8, 0.2, 0.2}, "red"}, {{0.2, 0.4, 0.9}, "blue"}};
  std::string error;
  if (argc == 3 && std::strcmp(argv[1], "--sample") == 0) {
    std::string dir = argv[2];
    if (write_part(dir, "sample", meshpart::cube(20), o, &error).empty()) {
      std::fprintf(stderr, "mesh2part: %s\n", error.c_str());
      return 1;
    }
    std::vector<meshpart::Placement> places;
    // Three unturned copies at x = 0, 30 and 60; the cube is 20 wide, which leaves gaps of 10.
    for (int i = 0; i < 3; ++i) {
      meshpart::Placement p{"sample", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {30.0 * i, 0, 0}}};
      places.push_back(p);
    }
    if (write_assembly(dir, "sample", places, o, &error).empty()) {
      std::fprintf(stderr, "mesh2part: %s\n", error.c_str());
      return 1;
    }
    // The drawing: two sheets, A3 and A4 landscape. The writer draws
    // nothing on screen and links no display driver.
    tvrSetSessionFlag(TVR_FLAG_NO_GRAPHICS, 1);
    // The drawing needs the graphics library running, while the part and the assembly above are
    // written without it. The no-graphics flag is set before the start.
    if (!zom_life_start(kTvrLibraryLayer)) {
      std::fprintf(stderr, "mesh2part: the graphics library does not start\n");
      return 1;
    }
    bool drawn = !write_drawing(dir, "sample", meshpart::cube(20), {{420, 297, 1}, {297, 210, 1}},
                                &error).empty();
    // Stopped before the result is looked at, so a failed drawing also shuts the library down.
    zom_life_stop();
    if (!drawn) {
      std::fprintf(stderr, "mesh2part: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  int i = 1;
  // Options end at the first argument without a dash, or at a lone "-", which is then taken as a
  // file name. An option with a value moves i on by one more; as the last argument it falls
  // through to the "needs a number" error.
  for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
    std::string a = argv[i];
    if (a == "--binary") o.binary = true;
    else if (a == "--separate") o.separate = true;
    else if (a == "--edges") o.edge_flags = true;
    else if (a == "--no-edges") o.edge_flags = false;
    else if (a == "--areas") o.areas = true;
    else if (a == "--clumps") o.clumps = true;
    else if (a == "--levels" && i + 1 < argc) o.levels = std::atoi(argv[++i]);
    else if (a == "--release" && i + 1 < argc) o.release = std::atoi(argv[++i]);
    else if (a == "--levels" || a == "--release") return usage_error(a + " needs a number");
    else return usage_error("unknown option " + a);
  }
  if (argc - i != 3) return usage_error("give <in.stl> <out-dir> <name>");
  // Also catches text that is no number, which atoi turns into 0.
  if (o.levels < 1 || o.levels > 16) return usage_error("--levels takes 1 to 16");
  if (!*argv[i + 2] || std::strchr(argv[i + 2], '/'))
    return usage_error("the name must be a file name without \"/\"");
  // A name the file layer takes as no part name would be written without
  // versions, and no load by the bare name would find it.
  std::string why;
  if (!meshpart::part_name_accepted(argv[i + 2], &why))
    return usage_error(std::string("the name \"") + argv[i + 2] + "\" is no part name: " + why);
  std::ifstream in(argv[i], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mesh2part: %s: %s\n", argv[i], std::strerror(errno));
    return 1;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  meshpart::Mesh mesh;
  if (!in || !meshpart::read_stl(bytes.str(), &mesh, &error)) {
    // read_stl gives its own reason; the general text is for a stream that failed before it ran.
    if (error.empty()) error = "cannot read it";
    std::fprintf(stderr, "mesh2part: %s: %s\n", argv[i], error.c_str());
    return 1;
  }
  // An STL brings no colours, so its surface takes the first entry of the colour list.
  for (auto& s : mesh.surfaces) s.color = 0;
  std::string path = write_part(argv[i + 1], argv[i + 2], mesh, o, &error);
  if (path.empty()) {
    std::fprintf(stderr, "mesh2part: %s\n", error.c_str());
    return 1;
  }
  // write_part returns the path without a version; the name printed is that of the highest
  // numbered file in the folder, if there is one.
  std::printf("%s\n", meshpart::newest_version(path).c_str());
  return 0;
}
