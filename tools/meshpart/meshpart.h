// Writes part and assembly files with shaded representations and wire
// display lists from meshes (read from STL or built in code), through the
// data-file writer with dictionaries of its own (made from the file-order
// tables of the display data, independent of the display reader's).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace meshpart {

struct Vertex {
  float p[3];
  float n[3];
};

// One surface: triangle strips (a strip of k vertices holds k - 2
// triangles) and the colour index of its front side (-1 the default).
struct Surface {
  std::vector<std::vector<Vertex>> strips;
  int color = -1;
  int id = 0;
};

struct Color {
  double rgb[3];
  std::string name;
};

struct Mesh {
  std::vector<Surface> surfaces;
};

struct PartOptions {
  bool binary = false;        // binary (UGC22) bodies
  bool separate = false;      // strips written as separate triangles (no running totals)
  bool edge_flags = true;     // edge words marking the feature edges (the hidden-line styles draw them)
  bool areas = false;
  int levels = 1;             // levels of detail, each holding the strips
  // Strips of levels 1, 2, ... in place of the mesh's (a coarser mesh of the
  // same surfaces each); levels past these hold the mesh's.
  std::vector<Mesh> coarser;
  bool clumps = false;        // wire tokens inside a clump
  int release = 1268;         // 960, 1000, 1100 write the old entries those releases read
  int part_color = 0;         // index into colors, -1 the default
  std::vector<Color> colors = {{{0.8, 0.8, 0.8}, "grey"}};
};

struct Placement {
  std::string part;  // model name of the part
  double m[4][3];    // rows: x, y, z axes, origin
  bool assembly = false;  // the component is an assembly
};

// Faces meeting at more than this angle (degrees) have a feature edge
// between them.
constexpr double kCreaseDegrees = 30;

// One feature edge: its two end points (x, y, z each).
using Segment = std::array<float, 6>;

// The mesh's feature edges, in the order the triangles first meet them:
// edges whose two triangles meet at more than crease_degrees, boundary
// edges (of one triangle) and edges of more than two. Vertices at equal
// positions are one vertex, across strips and surfaces; triangles with two
// equal vertices or no area are left out. Two triangles that run an edge
// the same way are oriented against each other: the angle is taken as if
// one were turned. Time and memory linear in the mesh.
std::vector<Segment> feature_edges(const Mesh& mesh, double crease_degrees = kCreaseDegrees);

// Reads binary or ASCII STL: one surface, each facet a strip of three
// vertices. False with a message for damaged input (the facet count is
// checked against the size; non-finite values are refused). A facet normal
// that is zero or not of unit length is computed from the vertices.
bool read_stl(const std::string& bytes, Mesh* out, std::string* error);

Mesh cube(float size);
Mesh sphere(float radius, int bands, int segments);
// A torus about z: rings strips around the tube, each of 2 * sides
// triangles (rings * sides * 2 in all).
Mesh torus(float major, float minor, int rings, int sides);
// A binary or ASCII STL of a mesh's triangles (for tests).
std::string write_stl(const Mesh& mesh, bool binary);

// Whether the file layer takes name (lower-cased, as the writers write it)
// as the name of a part, which it writes in numbered versions; else false
// with the reason.
bool part_name_accepted(const std::string& name, std::string* why);
// Writes "<name>.prt" (lower-case file name) into dir; answers the path or
// "" with a message. Its wire list draws the mesh's feature edges. The data-file writer numbers the versions it writes:
// the file on disk is "<name>.prt.N" (newest_version names it), and a load
// of the answered name finds the newest.
std::string write_part(const std::string& dir, const std::string& name, const Mesh& mesh,
                       const PartOptions& options, std::string* error);
// The newest numbered version of path ("x.prt.3" for "x.prt"), or path
// itself when it has none.
std::string newest_version(const std::string& path);
std::string write_assembly(const std::string& dir, const std::string& name,
                           const std::vector<Placement>& placements, const PartOptions& options,
                           std::string* error);

// A drawing sheet of the given size (drawing units) and units code.
struct Sheet {
  double size_x = 420, size_y = 297;
  int units = 1;
};

// Distance of a drawing sheet's border from the sheet's edges (sheet units).
constexpr double kSheetMargin = 10;

// What a drawing sheet shows, in the sheet's units centred on the origin:
// its border (kSheetMargin inside the edges), then the mesh's outline seen
// from above, scaled to half the border's room and centred; each a closed
// polyline of five points (x, y, z).
std::array<std::array<double, 15>, 2> sheet_lines(const Mesh& mesh, const Sheet& sheet);

// Writes "<name>.drw" as picture files of release 1250 are laid out: the
// picture record carries one item record per sheet and no sheet records,
// and sheet i's display list, drawing sheet_lines at half size in a frame
// whose target outline runs from (0, 0) to half the sheet's size, is the
// portion "PictureData#i". Written with dictionaries of its own; the
// graphics library is not needed.
std::string write_old_drawing(const std::string& dir, const std::string& name, const Mesh& mesh,
                              const std::vector<Sheet>& sheets, std::string* error);

// Writes "<name>.drw" (data-file type 4): a picture object with one sheet
// per entry, saved through a persistence manager. Each sheet's GPU draws
// the sheet in its own units, centred on the origin: the border
// (kSheetMargin inside the edges) and the mesh's outline seen from above,
// scaled to half the border's room and centred, two polylines; the sheet's
// target outline is the sheet itself. The graphics library must be started.
std::string write_drawing(const std::string& dir, const std::string& name, const Mesh& mesh,
                          const std::vector<Sheet>& sheets, std::string* error);

// Writes "<name>.pic" (data-file type 56): a picture whose 3-D GPUs are the
// GPUs of the mesh's part, written beside it as "<name>.prt" and loaded
// into a graphics model. The graphics library must be started.
std::string write_picture(const std::string& dir, const std::string& name, const Mesh& mesh,
                          std::string* error);

}  // namespace meshpart
