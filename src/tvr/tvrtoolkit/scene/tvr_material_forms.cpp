// Stored forms of the materials: textures, LW shaders, appearances (with
// their texture references) and surface properties (with their texture
// placements), and the save hooks that bring what they refer to into the
// same table.
//
// Reading checks every field: names too long for their fields are cut
// (appearances, to 79) or refused (textures), values out of range keep the
// defaults, references resolve only to objects of the kinds they may name.
// An appearance whose name is already listed collapses to the listed one.
// Dictionary entries name only the fields they use; the rest stay zero.

#include <cmath>
#include <cstddef>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "tvr/tvrtoolkit/scene/tvr_material_forms.h"

#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_lwshader.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "ugc/ugc_dd.h"

namespace {

// Texture "tvr_texture". The path and the load flag are not stored: a read
// texture looks its picture up by name again.
struct StoredTexture {
  // The header stands first in the stored object records here because itvrPersistHeaderEntries is
  // given the member table alone, without an offset, so it cannot follow a header placed
  // elsewhere. Keep h as the first field when adding fields.
  TvrStoredHeader h;
  char name[TVR_TEXTURE_NAME_SIZE];
  char filename[TVR_TEXTURE_PATH_SIZE];
  TvrPersistRef* image;
  TvrPersistRef* next;
  // This field and filename have dictionary entries marked DD_TRANSIENT, and texture_to_stored
  // sets neither of them.
  uint16_t attempted_load;
};

// One shader attribute. Only the member of the value's kind is written:
// kinds 0 cdata, 1 sdata, 2 vdata, 4 ddata, 5 bdata, 7 idata; the kinds with
// no member (3, 6, 8-11) are written without a value and read back as 0.
struct StoredAttr {
  int32_t key;
  // The type is the tag for the value fields below: shader_to_stored fills the one it selects, and
  // shader_from_stored reads that one back after comparing the tag with the catalogue row of the
  // key.
  int32_t type;
  int32_t idata;
  char* sdata;
  double ddata;
  double vdata[3];
  uint16_t bdata;
  int32_t cdata;
};

// LW shader "tvr_appearance_shader"; obj_type holds the kind's type 101-104.
struct StoredShader {
  TvrStoredHeader h;
  int32_t shader_sub_type;
  uint32_t cmmask;
  // The dictionary finds this count by the text "num_atts" given to record_array, not by its
  // position. Renaming the field means changing that text too.
  int32_t num_atts;
  StoredAttr* p_atts;
};

// Texture reference "tvr_texref", written inside its appearance.
struct StoredTexref {
  TvrStoredHeader h;
  int32_t texref_id;
  // A reference rather than an embedded record, since the target is an object of its own and may
  // be shared. The reader accepts a texture or an LW shader here and otherwise leaves the target
  // of the new texture reference unset.
  TvrPersistRef* p_target;
  int32_t texturing_type;
  uint32_t texref_cmmask;
};

// Appearance "tvr_appearance".
struct StoredAppearance {
  TvrStoredHeader h;
  wchar16* name;
  double ambient[3];
  double ambient_intensity;
  double diffuse[3];
  double diffuse_intensity;
  double highlight[3];
  double highlight_intensity;
  double shininess;
  uint32_t transparency_cmmask;
  double transparency;
  int32_t num_texrefs;
  // The texture references are embedded as an array of whole records, whereas lw_shaders below is
  // an array of pointers to references. The two therefore need different dictionary entries,
  // record_array for this one and ref_array for the other.
  StoredTexref* pp_texrefs;
  int32_t num_shaders;
  TvrPersistRef** lw_shaders;
  double reflection;
  uint16_t fresnel_reflection;
  double refraction_index;
};

// The four limits in single precision. The record has no stored header because it is a plain part
// of StoredTexplace, laid out in place and not behind a pointer.
struct StoredOutline {
  float umin, umax, vmin, vmax;
};

// Texture placement "tvr_texplace", written inside its surface property.
struct StoredTexplace {
  TvrStoredHeader h;
  int32_t RevNumber;
  int32_t ID;
  int32_t texref_id;
  int32_t boundary_type;
  double intensity;
  double rotation;
  double translate[2];
  double scale[2];
  int16_t flip[2];
  double texture_coord_transform[16];
  int32_t coord_gen_type;
  double coord_system[16];
  StoredOutline UVOutline;
  int16_t UVOutlineValid;
  int32_t UVRevNumber;
};

// Surface property "tvr_surfprop".
struct StoredSurfprop {
  TvrStoredHeader h;
  TvrPersistRef* p_appearance;
  int32_t num_texplaces;
  StoredTexplace* pp_texplaces;
};

// The header entries fill slots 0 to H-1 of a member table, so a record's own entries begin at
// index H. Tables of records without a header, such as the attribute and the outline, begin at 0.
constexpr int H = TVR_STORED_HEADER_ENTRIES;

// The tables have static storage because the record entries and the registered forms keep pointers
// to them. Their sizes are fixed by hand: a new entry in build() needs room here, as k is not
// checked against the array length.
DD_TABLE g_texture_members[H + 5];
DD_TABLE g_texture_dd;
DD_TABLE g_attr_members[8];
DD_TABLE g_shader_members[H + 4];
DD_TABLE g_shader_dd;
DD_TABLE g_texref_members[H + 4];
DD_TABLE g_appearance_members[H + 18];
DD_TABLE g_appearance_dd;
DD_TABLE g_outline_members[4];
DD_TABLE g_texplace_members[H + 15];
DD_TABLE g_surfprop_members[H + 3];
DD_TABLE g_surfprop_dd;

// The field's C++ name becomes the stored name through #field, so renaming a struct field also
// changes what is written and looked up in files. The kind must match the field's real type,
// because the macro takes only the offset from the compiler.
#define MEMBER(T, field, kind, text) \
  DD_TABLE { .name = #field, .flags = (kind), .default_text = (text), .offset = offsetof(T, field) }
// The same for an array held inside the record: n is its element count and must equal the declared
// dimension. For DD_STRING it is the size of the character buffer.
#define FIXED(T, field, kind, text, n)                                                    \
  DD_TABLE {                                                                              \
    .name = #field, .flags = (kind) | DD_FIXED, .default_text = (text), .dims = {n},      \
    .offset = offsetof(T, field)                                                          \
  }

// Describes a pointer to a run of records whose length sits in a sibling field named by count. The
// size argument is the step from one record to the next, so it must be sizeof the element type,
// and n must be the number of entries filled in members.
DD_TABLE record_array(const char* name, const char* count, DD_TABLE* members, int n, int32_t size,
                      int32_t offset) {
  return {.name = name, .flags = DD_RECORD | DD_COUNTED_PTR, .length_field = count, .size = size,
          .members = members, .member_count = n, .offset = offset};
}

// Starts from the entry for a single reference and adds the counted-pointer flag, which turns
// "pointer to a reference" into "array of such pointers". This matches the TvrPersistRef** type of
// lw_shaders.
DD_TABLE ref_array(const char* name, const char* count, int32_t offset) {
  DD_TABLE e = itvrPersistRefEntry(name, offset);
  e.flags |= DD_COUNTED_PTR;
  e.length_field = count;
  return e;
}

// Fills the member tables from the innermost record outwards and then the top entries that point
// to them. k is the next free slot and ends up as the member count, so an entry added in the
// middle is counted by itself. The nested tables are the exception: their counts are written out
// as 8, H + 4, 4 and H + 15 and must be changed by hand. Running it again writes the same values
// into the same slots.
void build() {
  int k = H;
  itvrPersistHeaderEntries(g_texture_members);
  g_texture_members[k++] = FIXED(StoredTexture, name, DD_STRING, "", TVR_TEXTURE_NAME_SIZE);
  g_texture_members[k++] =
      FIXED(StoredTexture, filename, DD_STRING | DD_TRANSIENT, "", TVR_TEXTURE_PATH_SIZE);
  g_texture_members[k++] = itvrPersistRefEntry("image", offsetof(StoredTexture, image));
  g_texture_members[k++] = itvrPersistRefEntry("next", offsetof(StoredTexture, next));
  g_texture_members[k++] = MEMBER(StoredTexture, attempted_load, DD_USHORT | DD_TRANSIENT, "0");
  g_texture_dd = {.name = "tvr_texture", .flags = DD_RECORD | DD_POINTER,
                  .size = sizeof(StoredTexture), .members = g_texture_members, .member_count = k};

  // An attribute is a plain value and not an object, so there are no header entries and the count
  // starts from 0.
  k = 0;
  g_attr_members[k++] = MEMBER(StoredAttr, key, DD_INT, "0");
  g_attr_members[k++] = MEMBER(StoredAttr, type, DD_INT, "0");
  g_attr_members[k++] = MEMBER(StoredAttr, idata, DD_INT, "0");
  g_attr_members[k++] = MEMBER(StoredAttr, sdata, DD_STRING | DD_POINTER, "NULL");
  g_attr_members[k++] = MEMBER(StoredAttr, ddata, DD_DOUBLE, "0.0");
  g_attr_members[k++] = FIXED(StoredAttr, vdata, DD_DOUBLE, "0.0", 3);
  g_attr_members[k++] = MEMBER(StoredAttr, bdata, DD_USHORT, "0");
  g_attr_members[k++] = MEMBER(StoredAttr, cdata, DD_INT, "0");
  k = H;
  itvrPersistHeaderEntries(g_shader_members);
  g_shader_members[k++] = MEMBER(StoredShader, shader_sub_type, DD_INT, "0");
  g_shader_members[k++] = MEMBER(StoredShader, cmmask, DD_UINT, "0");
  g_shader_members[k++] = MEMBER(StoredShader, num_atts, DD_INT, "0");
  // The 8 is the number of attribute entries filled just above. A ninth entry needs this number
  // and the size of g_attr_members raised together, or it would not be described to the reader and
  // writer.
  g_shader_members[k++] = record_array("p_atts", "num_atts", g_attr_members, 8, sizeof(StoredAttr),
                                       offsetof(StoredShader, p_atts));
  g_shader_dd = {.name = "tvr_appearance_shader", .flags = DD_RECORD | DD_POINTER,
                 .size = sizeof(StoredShader), .members = g_shader_members, .member_count = k};

  k = H;
  itvrPersistHeaderEntries(g_texref_members);
  g_texref_members[k++] = MEMBER(StoredTexref, texref_id, DD_INT, "-1");
  g_texref_members[k++] = itvrPersistRefEntry("p_target", offsetof(StoredTexref, p_target));
  g_texref_members[k++] = MEMBER(StoredTexref, texturing_type, DD_INT, "-1");
  g_texref_members[k++] = MEMBER(StoredTexref, texref_cmmask, DD_UINT, "0");

  k = H;
  itvrPersistHeaderEntries(g_appearance_members);
  g_appearance_members[k++] = MEMBER(StoredAppearance, name, DD_WSTRING | DD_POINTER, "NULL");
  g_appearance_members[k++] = FIXED(StoredAppearance, ambient, DD_DOUBLE, "0.0", 3);
  g_appearance_members[k++] = MEMBER(StoredAppearance, ambient_intensity, DD_DOUBLE, "0.0");
  g_appearance_members[k++] = FIXED(StoredAppearance, diffuse, DD_DOUBLE, "0.0", 3);
  g_appearance_members[k++] = MEMBER(StoredAppearance, diffuse_intensity, DD_DOUBLE, "0.0");
  g_appearance_members[k++] = FIXED(StoredAppearance, highlight, DD_DOUBLE, "0.0", 3);
  g_appearance_members[k++] = MEMBER(StoredAppearance, highlight_intensity, DD_DOUBLE, "0.0");
  g_appearance_members[k++] = MEMBER(StoredAppearance, shininess, DD_DOUBLE, "0.0");
  g_appearance_members[k++] = MEMBER(StoredAppearance, transparency_cmmask, DD_UINT, "0");
  g_appearance_members[k++] = MEMBER(StoredAppearance, transparency, DD_DOUBLE, "0.0");
  g_appearance_members[k++] = MEMBER(StoredAppearance, num_texrefs, DD_INT, "0");
  g_appearance_members[k++] =
      record_array("pp_texrefs", "num_texrefs", g_texref_members, H + 4, sizeof(StoredTexref),
                   offsetof(StoredAppearance, pp_texrefs));
  g_appearance_members[k++] = MEMBER(StoredAppearance, num_shaders, DD_INT, "0");
  g_appearance_members[k++] =
      ref_array("lw_shaders", "num_shaders", offsetof(StoredAppearance, lw_shaders));
  g_appearance_members[k++] = MEMBER(StoredAppearance, reflection, DD_DOUBLE, "0.0");
  g_appearance_members[k++] = MEMBER(StoredAppearance, fresnel_reflection, DD_USHORT, "0");
  g_appearance_members[k++] = MEMBER(StoredAppearance, refraction_index, DD_DOUBLE, "1.0");
  g_appearance_dd = {.name = "tvr_appearance", .flags = DD_RECORD | DD_POINTER,
                     .size = sizeof(StoredAppearance), .members = g_appearance_members,
                     .member_count = k};

  g_outline_members[0] = MEMBER(StoredOutline, umin, DD_FLOAT, "0");
  g_outline_members[1] = MEMBER(StoredOutline, umax, DD_FLOAT, "0");
  g_outline_members[2] = MEMBER(StoredOutline, vmin, DD_FLOAT, "0");
  g_outline_members[3] = MEMBER(StoredOutline, vmax, DD_FLOAT, "0");
  k = H;
  itvrPersistHeaderEntries(g_texplace_members);
  g_texplace_members[k++] = MEMBER(StoredTexplace, RevNumber, DD_INT, "0");
  g_texplace_members[k++] = MEMBER(StoredTexplace, ID, DD_INT, "0");
  g_texplace_members[k++] = MEMBER(StoredTexplace, texref_id, DD_INT, "0");
  g_texplace_members[k++] = MEMBER(StoredTexplace, boundary_type, DD_INT, "0");
  g_texplace_members[k++] = MEMBER(StoredTexplace, intensity, DD_DOUBLE, "0");
  g_texplace_members[k++] = MEMBER(StoredTexplace, rotation, DD_DOUBLE, "0");
  g_texplace_members[k++] = FIXED(StoredTexplace, translate, DD_DOUBLE, "0", 2);
  g_texplace_members[k++] = FIXED(StoredTexplace, scale, DD_DOUBLE, "0", 2);
  g_texplace_members[k++] = FIXED(StoredTexplace, flip, DD_SHORT, "0", 2);
  g_texplace_members[k++] = FIXED(StoredTexplace, texture_coord_transform, DD_DOUBLE, "0", 16);
  g_texplace_members[k++] = MEMBER(StoredTexplace, coord_gen_type, DD_INT, "0");
  g_texplace_members[k++] = FIXED(StoredTexplace, coord_system, DD_DOUBLE, "0", 16);
  g_texplace_members[k++] = {.name = "UVOutline", .flags = DD_RECORD, .size = sizeof(StoredOutline),
                             .members = g_outline_members, .member_count = 4,
                             .offset = offsetof(StoredTexplace, UVOutline)};
  g_texplace_members[k++] = MEMBER(StoredTexplace, UVOutlineValid, DD_SHORT, "0");
  g_texplace_members[k++] = MEMBER(StoredTexplace, UVRevNumber, DD_INT, "0");

  k = H;
  itvrPersistHeaderEntries(g_surfprop_members);
  g_surfprop_members[k++] = itvrPersistRefEntry("p_appearance", offsetof(StoredSurfprop, p_appearance));
  g_surfprop_members[k++] = MEMBER(StoredSurfprop, num_texplaces, DD_INT, "0");
  g_surfprop_members[k++] =
      record_array("pp_texplaces", "num_texplaces", g_texplace_members, H + 15,
                   sizeof(StoredTexplace), offsetof(StoredSurfprop, pp_texplaces));
  g_surfprop_dd = {.name = "tvr_surfprop", .flags = DD_RECORD | DD_POINTER,
                   .size = sizeof(StoredSurfprop), .members = g_surfprop_members, .member_count = k};
}

// No constructor runs, so T must be a plain struct. The writers depend on zero-filled memory from
// getmem: they increment counts such as num_texrefs and num_shaders without setting them first,
// and leave fields such as the texture's next untouched.
template <class T>
T* new_stored() {
  return static_cast<T*>(getmem(sizeof(T)));
}

// A count of zero or less gives null, which the readers take as "no array". The writers may
// therefore store the result directly beside a count of 0.
template <class T>
T* new_array(int32_t n) {
  return n > 0 ? static_cast<T*>(getmem(n * static_cast<int>(sizeof(T)))) : nullptr;
}

// One NaN or infinity rejects the whole array, so callers copy either the complete vector or
// matrix or nothing, and never end up with a mixture of read and default elements.
bool finite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The object a reference names, taken out of its list so that no second
// owner can take it too.
void* take_stored(TvrPersistMgr* m, const TvrPersistRef* r, int32_t type) {
  // The slot is touched only after the reference has resolved, so a bad reference changes nothing.
  // When two records name the same shader, the first gets the object and clears its slot, and the
  // second finds the slot empty. Use this for owned objects; shared ones, such as a surface
  // property's appearance, go through the plain resolve call and stay in the list.
  void* object = itvrPersistmgrResolveStored(m, r, type);
  if (object) itvrPersistTableGetList(m->tables[r->table_id], type)->pp_objrefs[r->ref_id] = nullptr;
  return object;
}

// ---- Textures ----

TvrStatus texture_to_stored(TvrPersistMgr* m, void* object, void** out) {
  auto* t = static_cast<TvrTexture*>(object);
  // The record is filled in the order header, own fields, references. Fields left out here, next
  // among them, keep the zeroes of the fresh memory.
  auto* s = new_stored<StoredTexture>();
  itvrPersistHeaderToStored(m, object, &s->h);
  memcpy(s->name, t->name, sizeof s->name);
  s->image = t->image ? itvrPersistmgrNewRef(m, t->image) : nullptr;
  *out = s;
  return TVR_OK;
}

TvrStatus texture_from_stored(TvrPersistMgr* m, void* stored, void** out) {
  auto* s = static_cast<StoredTexture*>(stored);
  // The name is copied as a block further down, so it must hold its terminator within the field.
  // Testing this before the texture is created means a refused record leaves no half-made object
  // behind.
  if (!memchr(s->name, '\0', sizeof s->name)) return TVR_INVALID;
  TvrTexture* t = nullptr;
  if (TvrTextureCreate(&t) != TVR_OK) return TVR_FAILED;
  int32_t id = t->hdr.id;  // ids come from the library's counter, never the file
  itvrPersistHeaderFromStored(m, &s->h, t);
  // Restoring the header may replace the id given by TvrTextureCreate, so that id is saved
  // beforehand and put back afterwards. Moving this line above the header call would undo its
  // purpose.
  t->hdr.id = id;
  memcpy(t->name, s->name, sizeof t->name);
  // A texture owns its image: taken out of the list, so nothing else can.
  t->image = take_stored(m, s->image, TVR_T_IMAGE);
  *out = t;
  return TVR_OK;
}

// ---- LW shaders ----

TvrStatus shader_to_stored(TvrPersistMgr* m, void* object, void** out) {
  auto* sh = static_cast<TvrLwShader*>(object);
  auto* s = new_stored<StoredShader>();
  itvrPersistHeaderToStored(m, object, &s->h);
  s->shader_sub_type = sh->shader_sub_type;
  s->cmmask = sh->cmmask;
  // A shader without attributes has a null array, and XAR_COUNT is not used on it. The record then
  // gets a null p_atts and a count of 0.
  int32_t n = sh->p_atts ? XAR_COUNT(&sh->p_atts) : 0;
  s->p_atts = new_array<StoredAttr>(n);
  s->num_atts = n;
  for (int32_t i = 0; i < n; ++i) {
    const TvrLwAttr& a = sh->p_atts[i];
    StoredAttr& d = s->p_atts[i];
    d.key = a.key;
    d.type = a.data.type;
    // The kind picks the single member to copy. The string is duplicated so that the record does
    // not share memory with the live shader, which still owns its own.
    switch (a.data.type) {
      case TVR_LW_V_COLOR: d.cdata = a.data.value.color.word; break;
      case TVR_LW_V_STRING: d.sdata = str_dup(a.data.value.sdata); break;
      case TVR_LW_V_VECTOR: memcpy(d.vdata, a.data.value.vdata, sizeof d.vdata); break;
      case TVR_LW_V_DOUBLE: d.ddata = a.data.value.ddata; break;
      case TVR_LW_V_BOOLEAN: d.bdata = a.data.value.bdata; break;
      case TVR_LW_V_INTEGER: d.idata = a.data.value.idata; break;
      default: break;  // no stored member
    }
  }
  *out = s;
  return TVR_OK;
}

TvrStatus shader_from_stored(TvrPersistMgr* m, void* stored, void** out) {
  auto* s = static_cast<StoredShader*>(stored);
  // The stored type decides which kind of object itvrObjectInit makes, so it is checked first. A
  // number that is not a shader type refuses the record before anything is allocated.
  if (itvrLwShaderKindOfType(s->h.obj_type) < 0) return TVR_INVALID;
  void* made = nullptr;
  if (itvrObjectInit(itvrGetContext(), &made, s->h.obj_type) != TVR_OK) return TVR_FAILED;
  auto* sh = static_cast<TvrLwShader*>(made);
  itvrPersistHeaderFromStored(m, &s->h, sh);
  sh->shader_sub_type = s->shader_sub_type;
  sh->cmmask = s->cmmask;
  // A null array or a count of zero or less skips the loop and gives a shader without attributes.
  // Attributes that pass are appended in file order, and repeated keys are not merged here.
  for (int32_t i = 0; s->p_atts && i < s->num_atts; ++i) {
    const StoredAttr& d = s->p_atts[i];
    const TvrLwAttrRow* row = itvrLwAttrCatalogueRow(d.key);
    // The key must be in the catalogue and the stored kind must equal the one listed for it. A key
    // listed as a double but stored as a string is dropped, so later code that reads the value by
    // the key's kind does not meet the wrong member. One bad attribute does not refuse the shader.
    if (!row || row->kind != d.type) continue;  // not a catalogue attribute
    TvrLwAttr a{};
    a.key = d.key;
    a.data.type = d.type;
    switch (d.type) {
      case TVR_LW_V_COLOR: a.data.value.color.word = d.cdata; break;
      case TVR_LW_V_STRING: a.data.value.sdata = str_dup(d.sdata ? d.sdata : ""); break;
      case TVR_LW_V_VECTOR:
        // A non-finite vector is not copied, yet the attribute is still appended below with its
        // initial value. The same holds for a non-finite double.
        if (finite(d.vdata, 3)) memcpy(a.data.value.vdata, d.vdata, sizeof d.vdata);
        break;
      case TVR_LW_V_DOUBLE:
        if (std::isfinite(d.ddata)) a.data.value.ddata = d.ddata;
        break;
      case TVR_LW_V_BOOLEAN: a.data.value.bdata = d.bdata; break;
      case TVR_LW_V_INTEGER: a.data.value.idata = d.idata; break;
      default: break;  // read back as 0
    }
    xar_alloc_or_append(&sh->p_atts, 1, sizeof(TvrLwAttr), 4, &a);
  }
  *out = sh;
  return TVR_OK;
}

// ---- Appearances ----

TvrStatus appearance_to_stored(TvrPersistMgr* m, void* object, void** out) {
  auto* a = static_cast<TvrAppearance*>(object);
  auto* s = new_stored<StoredAppearance>();
  itvrPersistHeaderToStored(m, object, &s->h);
  s->name = wstr_dup(a->name ? a->name : u"");
  memcpy(s->ambient, a->ambient, sizeof s->ambient);
  s->ambient_intensity = a->ambient_intensity;
  memcpy(s->diffuse, a->diffuse, sizeof s->diffuse);
  s->diffuse_intensity = a->diffuse_intensity;
  memcpy(s->highlight, a->highlight, sizeof s->highlight);
  s->highlight_intensity = a->highlight_intensity;
  s->shininess = a->shininess;
  s->transparency_cmmask = a->transparency_cmmask;
  s->transparency = a->transparency;
  s->reflection = a->reflection;
  s->fresnel_reflection = a->fresnel_reflection;
  s->refraction_index = a->refraction_index;
  // The array has room for all slots of the appearance, but null slots are skipped and num_texrefs
  // counts the records written. With three slots and the middle one null, records 0 and 1 are
  // filled and the count is 2, so the reader meets no gap.
  s->pp_texrefs = new_array<StoredTexref>(a->num_texrefs);
  for (int32_t i = 0; i < a->num_texrefs; ++i) {
    const TvrTexref* r = a->pp_texrefs[i];
    if (!r) continue;
    StoredTexref& d = s->pp_texrefs[s->num_texrefs++];
    itvrPersistHeaderToStored(m, r, &d.h);
    d.texref_id = r->texref_id;
    d.p_target = r->p_target ? itvrPersistmgrNewRef(m, r->p_target) : nullptr;
    d.texturing_type = r->texturing_type;
    d.texref_cmmask = r->texref_cmmask;
  }
  int32_t n = a->lw_shaders ? XAR_COUNT(&a->lw_shaders) : 0;
  s->lw_shaders = new_array<TvrPersistRef*>(n);
  // A shader for which the manager gives no reference is left out, and num_shaders moves only for
  // stored ones. The references stay packed from index 0 and keep the shaders' order.
  for (int32_t i = 0; i < n; ++i)
    if (TvrPersistRef* r = itvrPersistmgrNewRef(m, a->lw_shaders[i])) s->lw_shaders[s->num_shaders++] = r;
  *out = s;
  return TVR_OK;
}

// A read name as the list keeps it: cut to 79 characters; an empty one
// gets a name of its own, so that every listed appearance can be deleted.
void stored_name(const wchar16* name, wchar16* out) {
  wchar16 cut[TVR_NAME_SIZE] = {};
  // The buffer starts zeroed and at most TVR_NAME_SIZE - 1 characters are copied, so cut stays
  // terminated. A 100-character name keeps its first 79.
  if (name) wstr_ncopy(cut, name, TVR_NAME_SIZE - 1);
  cut[TVR_NAME_SIZE - 1] = 0;
  if (!cut[0]) tvri_unique_name(u"appearance", cut);
  // A name that itvrNameCopy refuses is replaced by a unique one rather than failing the record,
  // so the appearance survives although its stored name does not.
  if (itvrNameCopy(cut, out) != TVR_OK) tvri_unique_name(u"appearance", out);
}

TvrStatus appearance_from_stored(TvrPersistMgr* m, void* stored, void** out) {
  auto* s = static_cast<StoredAppearance*>(stored);
  wchar16 name[TVR_NAME_SIZE];
  stored_name(s->name, name);
  TvrAppearance* a = nullptr;
  TvrStatus rc = TvrAppearanceCreate(name, &a);
  // The listed appearance wins: out receives it, and the colours, texture references and other
  // values of the read record are not applied. The shaders have to be taken out of the list before
  // they are deleted, or the list would keep pointers to freed objects.
  if (rc == TVR_EXISTS) {
    // Merged with the listed one: the shaders read for this record are
    // nobody's now.
    for (int32_t i = 0; s->lw_shaders && i < s->num_shaders; ++i)
      if (void* sh = take_stored(m, s->lw_shaders[i], TVR_T_LW_SHADER))
        TvrLwShaderDelete(static_cast<TvrLwShader*>(sh));
    *out = a;
    return TVR_OK;
  }
  // Other failures return before a shader is taken out of the list, so ownership of the read
  // shaders has not changed at this point.
  if (rc != TVR_OK) return rc;
  itvrPersistHeaderFromStored(m, &s->h, a);
  // The setters keep the defaults for values out of range.
  TvrAppearanceSetAmbient(a, s->ambient[0], s->ambient[1], s->ambient[2], s->ambient_intensity);
  TvrAppearanceSetDiffuse(a, s->diffuse[0], s->diffuse[1], s->diffuse[2], s->diffuse_intensity);
  TvrAppearanceSetSpecular(a, s->highlight[0], s->highlight[1], s->highlight[2], s->highlight_intensity);
  // Runs after the three colour setters and looks at the appearance's own fields, so an intensity
  // that came through as NaN or infinity ends as 1.0.
  for (double* k : {&a->ambient_intensity, &a->diffuse_intensity, &a->highlight_intensity})
    if (!std::isfinite(*k)) *k = 1.0;
  TvrAppearanceSetShine(a, s->shininess);
  TvrAppearanceSetFlags(a, s->transparency_cmmask);
  TvrAppearanceSetTransparency(a, s->transparency);
  TvrAppearanceSetReflection(a, s->reflection);
  TvrAppearanceSetFresnelReflection(a, s->fresnel_reflection);
  TvrAppearanceSetRefractionIndex(a, s->refraction_index);
  // The texture references are handled before the shaders below. A reference may point to one of
  // the shaders of this same appearance, and taking the shaders first would empty their slots, so
  // that such a target could no longer be resolved.
  int32_t n = s->pp_texrefs && s->num_texrefs > 0 ? s->num_texrefs : 0;
  TvrTexref** refs = new_array<TvrTexref*>(n);
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    const StoredTexref& d = s->pp_texrefs[i];
    TvrTexref* r = nullptr;
    if (TvrTexrefCreate(&r) != TVR_OK) continue;
    itvrPersistHeaderFromStored(m, &d.h, r);
    r->texref_id = d.texref_id;
    r->texturing_type = d.texturing_type;
    r->texref_cmmask = d.texref_cmmask;
    // Type 0 is passed because two kinds are allowed, and the test below sorts out the rest. The
    // target is not taken from the list, so several references may name the same one. A reference
    // whose target is missing or of another kind is still kept, without that target.
    void* target = itvrPersistmgrResolveStored(m, d.p_target, 0);
    if (target && (itvrObjectIsA(target, TVR_T_TEXTURE) || itvrObjectIsA(target, TVR_T_LW_SHADER)))
      r->p_target = target;
    refs[kept++] = r;
  }
  TvrAppearanceSetTexrefs(a, kept, refs);
  // The array served only to hand the pointers over and is released here. The references
  // themselves are now in the appearance's care and must not be released with it.
  rlsmem(refs);
  for (int32_t i = 0; s->lw_shaders && i < s->num_shaders; ++i)
    if (void* sh = take_stored(m, s->lw_shaders[i], TVR_T_LW_SHADER))
      itvrAppearanceAppendLwShader(a, static_cast<TvrLwShader*>(sh));
  *out = a;
  return TVR_OK;
}

// ---- Surface properties ----

void texplace_to_stored(TvrPersistMgr* m, const TvrTexplace* p, StoredTexplace* d) {
  itvrPersistHeaderToStored(m, p, &d->h);
  d->RevNumber = p->RevNumber;
  d->ID = p->ID;
  d->texref_id = p->texref_id;
  d->boundary_type = p->boundary_type;
  d->intensity = p->intensity;
  d->rotation = p->rotation;
  memcpy(d->translate, p->translate, sizeof d->translate);
  memcpy(d->scale, p->scale, sizeof d->scale);
  memcpy(d->flip, p->flip, sizeof d->flip);
  memcpy(d->texture_coord_transform, p->texture_coord_transform, sizeof d->texture_coord_transform);
  d->coord_gen_type = p->coord_gen_type;
  memcpy(d->coord_system, p->coord_system, sizeof d->coord_system);
  // The initialiser goes by position, so it depends on StoredOutline declaring its limits in the
  // order umin, umax, vmin, vmax.
  d->UVOutline = {p->UVOutline.umin, p->UVOutline.umax, p->UVOutline.vmin, p->UVOutline.vmax};
  d->UVOutlineValid = p->UVOutlineValid;
  d->UVRevNumber = p->UVRevNumber;
}

TvrTexplace* texplace_from_stored(TvrPersistMgr* m, const StoredTexplace& d) {
  TvrTexplace* p = nullptr;
  if (TvrTexplaceCreate(&p) != TVR_OK) return nullptr;
  itvrPersistHeaderFromStored(m, &d.h, p);
  p->RevNumber = d.RevNumber;
  p->ID = d.ID;
  p->texref_id = d.texref_id;
  p->boundary_type = d.boundary_type;
  // Numbers that are not finite leave the value set by TvrTexplaceCreate. Each field or vector is
  // judged on its own, so a bad rotation does not cost the scale that was read.
  if (std::isfinite(d.intensity)) p->intensity = d.intensity;
  if (std::isfinite(d.rotation)) p->rotation = d.rotation;
  if (finite(d.translate, 2)) memcpy(p->translate, d.translate, sizeof p->translate);
  if (finite(d.scale, 2)) memcpy(p->scale, d.scale, sizeof p->scale);
  memcpy(p->flip, d.flip, sizeof p->flip);
  // A finite stored matrix is taken as it is. Otherwise itvrTexplaceUpdateTransform is called, and
  // it has to stand after the assignments of rotation, translation, scale and flip so that it
  // works on the values just read.
  if (finite(d.texture_coord_transform, 16))
    memcpy(p->texture_coord_transform, d.texture_coord_transform, sizeof p->texture_coord_transform);
  else
    itvrTexplaceUpdateTransform(p);
  // The type and its coordinate system are accepted together or not at all: a valid type with a
  // NaN in the matrix changes neither, so the pair cannot come half from the file and half from
  // the defaults.
  if (d.coord_gen_type >= TVR_TEXGEN_PLANAR && d.coord_gen_type <= TVR_TEXGEN_NONE &&
      finite(d.coord_system, 16)) {
    p->coord_gen_type = d.coord_gen_type;
    memcpy(p->coord_system, d.coord_system, sizeof p->coord_system);
  }
  // One bad limit drops the whole outline together with its valid flag. When the limits are
  // finite, the flag is reduced to 0 or 1: a stored 1 stays 1, while 2 or -1 becomes 0.
  const float o[4] = {d.UVOutline.umin, d.UVOutline.umax, d.UVOutline.vmin, d.UVOutline.vmax};
  bool outline_ok = true;
  for (float v : o) outline_ok = outline_ok && std::isfinite(v);
  if (outline_ok) {
    p->UVOutline = {o[0], o[1], o[2], o[3]};
    p->UVOutlineValid = d.UVOutlineValid == 1 ? 1 : 0;
  }
  p->UVRevNumber = d.UVRevNumber;
  return p;
}

TvrStatus surfprop_to_stored(TvrPersistMgr* m, void* object, void** out) {
  auto* sp = static_cast<TvrSurfprop*>(object);
  auto* s = new_stored<StoredSurfprop>();
  itvrPersistHeaderToStored(m, object, &s->h);
  s->p_appearance = sp->p_appearance ? itvrPersistmgrNewRef(m, sp->p_appearance) : nullptr;
  s->pp_texplaces = new_array<StoredTexplace>(sp->num_texplaces);
  // Null slots are passed over and the index advances only when a placement is written, so the
  // records lie without gaps and num_texplaces matches them.
  for (int32_t i = 0; i < sp->num_texplaces; ++i)
    if (sp->pp_texplaces[i]) texplace_to_stored(m, sp->pp_texplaces[i], &s->pp_texplaces[s->num_texplaces++]);
  *out = s;
  return TVR_OK;
}

TvrStatus surfprop_from_stored(TvrPersistMgr* m, void* stored, void** out) {
  auto* s = static_cast<StoredSurfprop*>(stored);
  TvrSurfprop* sp = nullptr;
  if (TvrSurfpropCreate(&sp) != TVR_OK) return TVR_FAILED;
  itvrPersistHeaderFromStored(m, &s->h, sp);
  // The appearance is resolved but left in the list, unlike a texture's image, because several
  // surface properties may share one. The type argument limits the reference to an appearance.
  sp->p_appearance =
      static_cast<TvrAppearance*>(itvrPersistmgrResolveStored(m, s->p_appearance, TVR_T_APPEARANCE));
  // A count without an array, or a count below zero, is read as no placements. The later loop and
  // new_array then both work with n = 0.
  int32_t n = s->pp_texplaces && s->num_texplaces > 0 ? s->num_texplaces : 0;
  TvrTexplace** made = new_array<TvrTexplace*>(n);
  int32_t kept = 0;
  // A placement that cannot be created is skipped, and the others close up, so kept may be smaller
  // than n. Only the first kept entries of made are handed on.
  for (int32_t i = 0; i < n; ++i)
    if (TvrTexplace* p = texplace_from_stored(m, s->pp_texplaces[i])) made[kept++] = p;
  TvrSurfpropSetTexrefs(sp, kept, made);
  rlsmem(made);
  *out = sp;
  return TVR_OK;
}

}  // namespace

// ---- Save hooks ----

int itvrAppearanceSaveHook(void* appearance, void* mgr) {
  if (!appearance) return TVR_FAILED;
  auto* a = static_cast<TvrAppearance*>(appearance);
  auto* m = static_cast<TvrPersistMgr*>(mgr);
  // The hook hands on the texture references and then the shaders, since appearance_to_stored
  // later asks for references to the shaders and to the targets. The results of the add calls are
  // not looked at, so the hook returns TVR_OK even if one of them was declined.
  for (int32_t i = 0; i < a->num_texrefs; ++i) itvrPersistmgrAddObject(m, a->pp_texrefs[i]);
  int32_t n = a->lw_shaders ? XAR_COUNT(&a->lw_shaders) : 0;
  for (int32_t i = 0; i < n; ++i) itvrPersistmgrAddObject(m, a->lw_shaders[i]);
  return TVR_OK;
}

// Adds the target and not the reference itself: no form is registered below for texture
// references, as they are written inside the appearance's record.
int itvrTexrefSave(void* ref, void* mgr) {
  if (!ref) return TVR_FAILED;
  itvrPersistmgrAddObject(static_cast<TvrPersistMgr*>(mgr), static_cast<TvrTexref*>(ref)->p_target);
  return TVR_OK;
}

// The manager has no switch to save images yet: a texture is written by name
// and looks its picture up again when read.
int itvrTextureSave(void* texture, void*) { return texture ? TVR_OK : TVR_FAILED; }

int itvrSurfpropSave(void* record, void* mgr) {
  if (!record) return TVR_FAILED;
  auto* sp = static_cast<TvrSurfprop*>(record);
  auto* m = static_cast<TvrPersistMgr*>(mgr);
  // The appearance is handed on before the placements. The latter have no form of their own below,
  // because their data travels inside the surface property's record.
  itvrPersistmgrAddObject(m, sp->p_appearance);
  for (int32_t i = 0; i < sp->num_texplaces; ++i) itvrPersistmgrAddObject(m, sp->pp_texplaces[i]);
  return TVR_OK;
}

// The tables are built before registration, so the forms point to filled entries from the start.
// Each form ties an object type to its dictionary entry and its pair of converters, and the entry
// must describe the same struct that both converters cast to. Embedded records, the texture
// references and placements, get no form.
void itvrMaterialRegisterForms() {
  build();
  itvrPersistRegisterForm({TVR_T_TEXTURE, &g_texture_dd, texture_to_stored, texture_from_stored});
  itvrPersistRegisterForm({TVR_T_LW_SHADER, &g_shader_dd, shader_to_stored, shader_from_stored});
  itvrPersistRegisterForm({TVR_T_APPEARANCE, &g_appearance_dd, appearance_to_stored,
                           appearance_from_stored});
  itvrPersistRegisterForm({TVR_T_SURFPROP, &g_surfprop_dd, surfprop_to_stored, surfprop_from_stored});
}
