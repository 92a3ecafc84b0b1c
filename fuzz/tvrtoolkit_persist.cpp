// Persist tables of the graphics library read from one data file: the
// lists, stored records and persistence references of the "GraphicsTable"
// portion, and the segments' primitive data of the "PrimGroups" portion, in
// text and binary bodies.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/appearance/tvr_lwshader.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"
#include "zom_fuzz.h"

namespace {

// The writer in scene_file and the reader in the fuzz entry both use these two names; the seeds
// are only useful while both sides agree on them.
const char16_t kTag[] = u"GraphicsTable";
const char16_t kGroups[] = u"PrimGroups";

// Primitive data of every family: batched geometry, arcs, text, colours,
// a tri-strip set with its attribute arrays.
void record_primitives(TvrSegment* s, TvrColorref* c) {
  TvrPrimdataGroup* g = nullptr;
  // Without a group there is nothing to record into, so the segment simply stays without
  // primitives.
  if (TvrSegmentGetPrimdata(s, 16.0, &g) != TVR_OK) return;
  // Three points of three coordinates each. pts + 3 is therefore the second point, and the line
  // runs from (0, 0, 0) to (1, 1, 0), while the calls given a count of 3 use the whole array.
  const double pts[9] = {0, 0, 0, 1, 1, 0, 2, 0, 1};
  TvrRDSetColor(g, 1, 0, 0);
  TvrRDCreateLine(g, pts, pts + 3);
  TvrRDCreatePolyline(g, 3, pts);
  TvrRDCreateMultiPoint(g, 3, pts);
  TvrRDCreateMultispaceLine(g, pts, pts + 3);
  const double place[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  TvrRDCreateArc(g, place, 2.0, 0.0, 1.5);
  TvrRDCreateEllipticArc(g, place, 3.0, 1.0, 0.0, 1.0);
  TvrRDCreateText(g, u"seed", pts);
  uint32_t index = 0;
  // The colour is recorded as an index, not a pointer. The same index goes first into a primitive
  // word passed to the type's record handler, then into the strip's front surface colour, so both
  // refer to the colour the caller made.
  itvrColorrefEncodeIndex(c, &index);
  TvrPrimWord ref{TVR_T_PRIM_ECOLOR, index};
  tvrTypeRow(TVR_T_PRIM_ECOLOR)->record_handler(&ref, g);
  // One strip of four vertices: xyz needs 4 * 3 = 12 floats, and the two triangles of such a strip
  // have five edges, hence five edge types. Change the count and both arrays must follow.
  const int32_t counts[1] = {4};
  float xyz[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  int32_t edges[5] = {1, 0, 1, 0, 1};
  TvrStripAttributes sa{};
  // The flags name exactly the attributes filled in below; the zero initialization leaves the rest
  // empty.
  sa.flags = TVR_ATT_POSITIONS | TVR_ATT_EDGE_TYPES | TVR_ATT_FRONT_SURFACE_COLOR;
  sa.positions = xyz;
  sa.edge_types = edges;
  sa.front_surface_color = index;
  TvrStripOptions o{};
  o.solid_id = -1;
  o.real_faces = 3;
  o.size_factor = 10;
  itvrPrimdataRecTriStripSetWithAtt(g, &o, 1, counts, &sa, nullptr);
  TvrPrimdataGroupUpdate(g, 0);
}

// Does its work once per process, however often it is called, because the work sits in the
// initializer of a local static.
void start() {
  static bool started = [] {
    // The process id gives each running fuzzer its own directory. The relative names "seed.ugc"
    // and "input.ugc" land there, so parallel processes do not overwrite each other's files.
    std::string dir = "/tmp/tvr_fuzz_persist_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);  // "debug.tvr" and friends stay private
    ugc_startup();
    // The library is started only if its layer came up, since the second call is skipped when the
    // first one fails.
    bool ok = zom_life_start(kTvrLibraryLayer, "graphics print") && itvrLibraryStart("zomfuzz", 0) == TVR_OK;
    // Shaders are made only with a host's callback.
    TvrLwShaderSetCreateCallback([](int32_t, int32_t, TvrLwShader*) {});
    return ok;
  }();
  (void)started;
}

// Builds a small scene, writes it to "seed.ugc" and returns that file's bytes. The options go to
// both the table and the groups, so one seed has the same kind of body throughout. It relies on
// start() having run, for the library and for the working directory.
std::string scene_file(uint32_t options) {
  TvrGPU* g = nullptr;
  TvrGPUCreate(1, 0, 7, &g);
  TvrSegment* s = nullptr;
  TvrGPUCreateSegment(g, 1, &s);
  TvrColorref* c = nullptr;
  TvrColorrefCreateRGB(u"seed", 0.5, 0.25, 1, &c);
  TvrSegmentSetColorref(s, c);
  TvrPCSetColorref(g, c, 0, 1);
  TvrObjectSetAppdataDouble(s, u"seed_key", 1.5);
  TvrLinestyle* ls = nullptr;
  TvrLinestyleCreate(u"seed_style", &ls);
  const double dashes[2] = {2, 1};
  TvrLinestyleSetDashes(ls, 2, dashes);
  TvrImage* im = nullptr;
  TvrImageCreate(&im);
  const uint32_t px[4] = {1, 2, 3, 4};
  TvrImageSetData(im, 0, 2, 2, px);
  // A material on the segment's front: appearance, texture and shader
  // references, a placement.
  TvrAppearance* a = nullptr;
  TvrAppearanceCreate(u"seed_material", &a);
  TvrTexture* tex = nullptr;
  TvrTextureCreate(&tex);
  TvrTextureSetName(tex, u"seed.tif");
  TvrLwShader* shader = nullptr;
  TvrLwShaderCreate(TVR_LW_REFLECTANCE, 7, &shader);
  TvrLwAttr attr{};
  TvrLwShaderGetAttrByName("detail", &attr.key, &attr.data.type);
  attr.data.value.idata = 6;
  TvrLwShaderSetAttrs(shader, 1, &attr);
  if (a && shader) itvrAppearanceAppendLwShader(a, shader);
  TvrTexref* refs[2] = {};
  TvrTexrefCreate(&refs[0]);
  TvrTexrefCreate(&refs[1]);
  TvrTexrefSetTexture(refs[0], tex);
  // The second reference is given the shader through the call that gave the first one a texture,
  // so the seed holds references to both kinds of object.
  TvrTexrefSetTexture(refs[1], shader);
  TvrAppearanceSetTexrefs(a, 2, refs);
  TvrSurfprop* sp = nullptr;
  TvrSurfpropCreate(&sp);
  TvrSurfpropSetAppearance(sp, a);
  TvrTexplace* place = nullptr;
  TvrTexplaceCreate(&place);
  const double sys[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  TvrTexplaceSetProjection(place, TVR_TEXGEN_PLANAR, sys);
  TvrSurfpropSetTexrefs(sp, 1, &place);
  itvrSegmentSetSurfprop(s, 0, sp);
  record_primitives(s, c);
  std::string path = "seed.ugc";
  std::u16string w(path.begin(), path.end());
  ugc_file* f = ugc_open_output(w.c_str(), 4, 1268, nullptr, nullptr, nullptr);
  TvrPersistMgr* m = nullptr;
  TvrPersistmgrCreate(f, &m);
  TvrPersistmgrStartTable(m);
  // Only the GPU, the line style and the image are added by hand. The segment, colour and material
  // are reached from the GPU, which is why they are attached before this point.
  TvrPersistmgrAddObject(m, g);
  TvrPersistmgrAddObject(m, ls);
  TvrPersistmgrAddObject(m, im);
  TvrPersistmgrWriteTableEx(m, kTag, options);
  TvrPersistmgrWriteGroupsEx(m, -1.0, nullptr, kGroups, options);
  // The output is closed before the same path is opened again below, so that the bytes read back
  // are those of a finished file.
  if (f) ugc_close_write(f);
  TvrPersistmgrDelete(m);
  // The scene objects are deleted only after the write, as the manager was given plain pointers to
  // them.
  TvrGPUDelete(g);
  TvrImageDelete(im);
  TvrLinestyleDelete(ls);
  TvrSurfpropDelete(sp);
  TvrAppearanceDelete(a);
  TvrTextureDelete(tex);
  FILE* in = std::fopen(path.c_str(), "rb");
  std::string bytes;
  char buf[4096];
  size_t n;
  while (in && (n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
  // If the file could not be opened, the loop above never runs and the result is an empty string.
  if (in) std::fclose(in);
  return bytes;
}

void seeds(ZomSeeds& out) {
  // The seed directory has to be made absolute before start(), which changes the working
  // directory. A relative "corpus" resolved afterwards would point into the private directory
  // under /tmp.
  std::string dir = std::filesystem::absolute(out.dir()).string();
  start();
  ZomSeeds abs(dir);
  abs.add("persist_text.ugc", scene_file(0));
  abs.add("persist_binary.ugc", scene_file(UGC_TAG_BINARY));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start();
  static const std::string path = "input.ugc";
  // The reader opens its input by path, so the bytes go through a file. Mode "wb" truncates it, so
  // nothing of a longer earlier input remains.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::u16string w(path.begin(), path.end());
  // Clears the error state so that one input does not start with the error of the one before.
  ugc_set_error(0);
  ugc_file* r = ugc_open_input(w.c_str(), 4, nullptr, nullptr, nullptr, nullptr);
  if (!r) return 0;
  TvrPersistMgr* m = nullptr;
  if (TvrPersistmgrCreate(r, &m) == TVR_OK) {
    // The groups are read only after the table was read, because their primitive data belongs to
    // segments that the table brings in.
    if (TvrPersistmgrBeginRead(m, kTag) == TVR_OK) {
      TvrPersistmgrReadGroups(m, kGroups);
      // What the table made is the caller's: unresolved GPUs go, images too.
      TvrPersistmgrClear(m);
      // The lists are fetched through the manager's table, so this cleanup must come before the
      // manager is deleted. A missing list ends the loop at once, and empty slots are skipped.
      TvrObjrefList* images = itvrPersistTableGetList(m->tables[0], TVR_T_IMAGE);
      for (int32_t k = 0; images && k < images->num_objrefs; ++k)
        if (images->pp_objrefs[k]) TvrImageDelete(static_cast<TvrImage*>(images->pp_objrefs[k]));
      // Textures belong to nobody: the ones read go with the table.
      TvrObjrefList* textures = itvrPersistTableGetList(m->tables[0], TVR_T_TEXTURE);
      for (int32_t k = 0; textures && k < textures->num_objrefs; ++k)
        if (textures->pp_objrefs[k]) TvrTextureDelete(static_cast<TvrTexture*>(textures->pp_objrefs[k]));
    }
    TvrPersistmgrDelete(m);
  }
  // The file is closed after the manager that was created on it is gone, and also when creating
  // the manager failed.
  ugc_close(r);
  // One damaged file must never close the gate.
  if (tvrGetStatus() > TVR_GATE_CHANGE) __builtin_trap();
  return 0;
}
