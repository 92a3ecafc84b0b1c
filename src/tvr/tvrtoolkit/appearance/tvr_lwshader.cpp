// LW shaders: records, attributes, the name catalogues and shader copies.
#include "tvr/tvrtoolkit/appearance/tvr_lwshader.h"

#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// Creates, changes, reads, copies and deletes shader records, and translates sub-type and
// attribute names to numbers and back from two constant tables. Calls on a shader first pass check
// or begin_change, which test the library status and the handle, while catalogue calls pass
// catalogue_gate. A host callback must be stored in the appearance manager before a shader can be
// created; it then receives the new shader. Access by attribute name goes through the catalogue to
// a key, and then searches the shader's own array for that key. Text values are duplicated on the
// way in and lent out on the way out.
struct SubtypeRow {
  const char* name;
  int32_t kind;
  // Numbers start over within each kind: 3 is "birch" for kind 0 but "leather" for kind 2. Names
  // repeat as well, such as "decal" (8 for kind 0, 4 for kind 3), so both lookups need the kind
  // along with the number or name.
  int32_t sub_type;
};

// The sub-type catalogue in its fixed order (lookups take the first match).
constexpr SubtypeRow kSubtypes[] = {
    {"absolute curvature", 0, 1}, {"base", 0, 2}, {"birch", 0, 3}, {"blue marble", 0, 4},
    {"chrome", 0, 6}, {"cubes", 0, 7}, {"cherry", 0, 5}, {"decal", 0, 8},
    {"gaussian curvature", 0, 9}, {"geometric curvature", 0, 10}, {"maple", 0, 11},
    {"marble", 0, 12}, {"mean curvature", 0, 14}, {"oak", 0, 13}, {"pine", 0, 15},
    {"plain", 0, 16}, {"simple wood", 0, 17}, {"solid clouds", 0, 18}, {"solid polka", 0, 19},
    {"surface evaluation", 0, 20}, {"wrapped brick", 0, 21}, {"wrapped brick bonds", 0, 22},
    {"wrapped checker", 0, 23}, {"wrapped diagonal", 0, 24}, {"wrapped filtered image", 0, 25},
    {"wrapped grid", 0, 26}, {"wrapped image", 0, 27}, {"wrapped polka", 0, 28},
    {"wrapped s stripe", 0, 29}, {"wrapped textured brick", 0, 30}, {"wrapped t stripe", 0, 31},
    {"casting", 2, 1}, {"none", 2, 0}, {"rough", 2, 2}, {"leather", 2, 3},
    {"wrapped bump map", 2, 4}, {"wrapped dimple", 2, 5}, {"wrapped knurl", 2, 6},
    {"wrapped leather", 2, 7}, {"wrapped rough", 2, 8}, {"wrapped tread plate", 2, 9},
    {"chrome 2D", 3, 1}, {"conductor", 3, 2}, {"constant", 3, 3}, {"decal", 3, 4},
    {"dielectric", 3, 5}, {"environment", 3, 6}, {"glass", 3, 7}, {"matte", 3, 8},
    {"metal", 3, 9}, {"mirror", 3, 10}, {"multilayer paint", 3, 11}, {"phong", 3, 12},
    {"plastic", 3, 13}, {"Shadow Catcher", 3, 14}, {"translucency", 3, 15},
    {"translucent plastic", 3, 16}, {"wrapped anisotropic", 3, 17},
    {"wrapped circular anisotropic", 3, 18}, {"wrapped mirror map", 3, 19},
    {"wrapped woven anisotropic", 3, 20},
    {"base", 1, 1}, {"eroded", 1, 2}, {"glow", 1, 3}, {"none", 1, 0}, {"plain coverage", 1, 4},
    {"plain", 1, 5}, {"wrapped checker", 1, 6}, {"wrapped grid", 1, 7}, {"wrapped image", 1, 8},
    {"wrapped mask", 1, 9}, {"wrapped square", 1, 10},
};
// Stops the build when a row is lost or added by accident. It does not notice a repeated or
// swapped row, so a new row needs a check by hand against its kind.
static_assert(sizeof kSubtypes / sizeof kSubtypes[0] == 72);

// The attribute catalogue, sorted by name in byte order; keys follow the order.
constexpr TvrLwAttrRow kAttrs[] = {
    {"absorption blue", 0, 3},
    {"absorption green", 1, 3},
    {"absorption red", 2, 3},
    {"ambient factor", 3, 3},
    {"amplitude", 4, 3},
    {"angle scale", 5, 3},
    {"axis direction", 6, 2},
    {"background colour", 7, 0},
    {"base ambient factor", 8, 3},
    {"base colour", 9, 0},
    {"base diffuse factor", 10, 3},
    {"base displacement", 11, 6},
    {"base reflectance", 12, 6},
    {"base transparency", 13, 6},
    {"bias", 14, 3},
    {"blend", 15, 3},
    {"bond", 16, 8},
    {"brick colour", 17, 0},
    {"brick colour 1", 18, 0},
    {"brick colour 2", 19, 0},
    {"brick depth", 20, 3},
    {"brick end colour 1", 21, 0},
    {"brick end colour 2", 22, 0},
    {"brick height", 23, 3},
    {"brick side colour 1", 24, 0},
    {"brick side colour 2", 25, 0},
    {"brick width", 26, 3},
    {"casting amplitude", 27, 3},
    {"catch", 28, 8},
    {"cell amplitude", 29, 3},
    {"centre coverage", 30, 3},
    {"centre depth", 31, 3},
    {"chrome factor", 32, 3},
    {"clouds colour", 33, 0},
    {"colour", 34, 0},
    {"colour 1", 35, 0},
    {"colour 2", 36, 0},
    {"colour 3", 37, 0},
    {"colour 4", 38, 0},
    {"colour 5", 39, 0},
    {"colour 6", 40, 0},
    {"colour 7", 41, 0},
    {"colour 8", 42, 0},
    {"colour 9", 43, 0},
    {"colour noise", 44, 3},
    {"colour noise scale", 45, 3},
    {"colour variation", 46, 3},
    {"coverage", 47, 3},
    {"cracks", 48, 3},
    {"curve amplitude", 49, 3},
    {"curve detail", 50, 7},
    {"curve frequency", 51, 3},
    {"cylinder distance", 52, 3},
    {"dark wood colour", 53, 0},
    {"decal colour", 54, 6},
    {"decal displacement", 55, 6},
    {"decal reflectance", 56, 6},
    {"decal texture space", 57, 6},
    {"decal transparency", 58, 6},
    {"dented amplitude", 59, 3},
    {"dented scale", 60, 3},
    {"dented threshold", 61, 3},
    {"detail", 62, 7},
    {"diffuse factor", 63, 3},
    {"edge coverage", 64, 3},
    {"edge fall off", 65, 3},
    {"edge softness", 66, 3},
    {"environment factor", 67, 3},
    {"even colour", 68, 0},
    {"even coverage", 69, 3},
    {"exponent", 70, 3},
    {"file name", 71, 1},
    {"filter colour", 72, 0},
    {"floor height", 73, 3},
    {"fold amplitude", 74, 3},
    {"fold detail", 75, 7},
    {"fold frequency", 76, 3},
    {"fragment detail", 77, 3},
    {"fragment size", 78, 3},
    {"fragment softness", 79, 3},
    {"fuzz", 80, 3},
    {"gnarl", 81, 3},
    {"grain", 82, 3},
    {"grain colour", 83, 0},
    {"grain scale", 84, 3},
    {"grid colour", 85, 0},
    {"grid size", 86, 3},
    {"groove colour", 87, 0},
    {"groove width", 88, 3},
    {"ground colour", 89, 0},
    {"height", 90, 3},
    {"image", 91, 11},
    {"incident", 92, 5},
    {"inside coverage", 93, 3},
    {"irregularity", 94, 3},
    {"keep base texture space", 95, 5},
    {"lacquer mirror factor", 96, 3},
    {"lacquer refraction", 97, 3},
    {"lacquer roughness", 98, 3},
    {"lacquer specular factor", 99, 3},
    {"lacquer transmission factor", 100, 3},
    {"light wood colour", 101, 0},
    {"max", 102, 3},
    {"max colour", 103, 0},
    {"metallic amplitude", 104, 3},
    {"metallic detail", 105, 7},
    {"metallic flakes", 106, 8},
    {"metallic layer factor", 107, 3},
    {"metallic roughness", 108, 3},
    {"metallic scale", 109, 3},
    {"metallic shader", 110, 6},
    {"metallic sharpness", 111, 7},
    {"min", 112, 3},
    {"min colour", 113, 0},
    {"mineral 1 colour", 114, 0},
    {"mineral 2 colour", 115, 0},
    {"mineral 3 colour", 116, 0},
    {"mineral 4 colour", 117, 0},
    {"mirror factor", 118, 3},
    {"mix", 119, 3},
    {"mortar colour", 120, 0},
    {"mortar size", 121, 3},
    {"noise", 122, 3},
    {"noise density", 123, 3},
    {"odd colour", 124, 0},
    {"odd coverage", 125, 3},
    {"offset", 126, 3},
    {"outside coverage", 127, 3},
    {"pattern scale", 128, 3},
    {"plain colour", 129, 0},
    {"plank length", 130, 3},
    {"plank variation", 131, 3},
    {"plank width", 132, 3},
    {"point on axis", 133, 10},
    {"radius", 134, 3},
    {"random seed", 135, 7},
    {"reflectance", 136, 6},
    {"refraction", 137, 3},
    {"refraction blue", 138, 3},
    {"refraction green", 139, 3},
    {"refraction red", 140, 3},
    {"replication type", 141, 8},
    {"ring colour", 142, 0},
    {"ring fuzz grain", 143, 3},
    {"ring fuzz in", 144, 3},
    {"ring fuzz out", 145, 3},
    {"ring width", 146, 3},
    {"rough amplitude", 147, 3},
    {"rough detail", 148, 7},
    {"rough frequency", 149, 3},
    {"rough scale", 150, 3},
    {"roughness", 151, 3},
    {"s fuzz", 152, 3},
    {"s max", 153, 3},
    {"s min", 154, 3},
    {"scale", 155, 3},
    {"selector", 156, 6},
    {"separation", 157, 3},
    {"shadow brightness", 158, 3},
    {"shadow colour", 159, 0},
    {"sharpness", 160, 7},
    {"size", 161, 3},
    {"smooth max", 162, 3},
    {"smooth min", 163, 3},
    {"softness", 164, 3},
    {"specular colour", 165, 0},
    {"specular factor", 166, 3},
    {"spot colour", 167, 0},
    {"steps", 168, 7},
    {"stripe colour", 169, 0},
    {"strips", 170, 9},
    {"t fuzz", 171, 3},
    {"t max", 172, 3},
    {"t min", 173, 3},
    {"translucency factor", 174, 3},
    {"transmission factor", 175, 3},
    {"transparency", 176, 3},
    {"transparency mode", 177, 8},
    {"trunk centre", 178, 10},
    {"trunk direction", 179, 2},
    {"vector", 180, 2},
    {"vein colour", 181, 0},
    {"vein contrast", 182, 3},
    {"width", 183, 3},
    {"wood colour", 184, 0},
    {"zero angle", 185, 3},
};
constexpr int32_t kAttrCount = sizeof kAttrs / sizeof kAttrs[0];
// TvrLwShaderGetAttrName uses a key directly as a position, so row i must carry key i, and
// find_attr needs the names in strcmp order. The assert guards the number of rows, not these two
// rules; a name inserted in the middle shifts the keys of the rows after it.
static_assert(kAttrCount == 186);

// Indexed by kind. The order must follow TvrLwShaderKind and stay in step with kTypeNames, because
// itvrLwShaderInitTypes reads both tables with the same index.
constexpr int32_t kTypeOfKind[TVR_LW_KIND_COUNT] = {
    TVR_T_LW_COLOR_SHADER, TVR_T_LW_TRANSPARENCY_SHADER, TVR_T_LW_BUMP_SHADER,
    TVR_T_LW_REFLECTANCE_SHADER};
constexpr const char* kTypeNames[TVR_LW_KIND_COUNT] = {
    "TVR_T_LW_COLOR_SHADER", "TVR_T_LW_TRANSPARENCY_SHADER", "TVR_T_LW_BUMP_SHADER",
    "TVR_T_LW_REFLECTANCE_SHADER"};

// A closed status gate and a missing context give the same answer, so a caller cannot tell them
// apart by the code.
TvrStatus catalogue_gate() {
  return tvrGetStatus() > TVR_GATE_READ || !itvrGetContext() ? TVR_NOT_STARTED : TVR_OK;
}

// The null and status tests come first, so the handle is not looked into while the gate is closed.
// The type test accepts the base type, which lets one check serve all four shader kinds.
TvrStatus check(const TvrLwShader* s, int32_t gate) {
  if (!s || tvrGetStatus() > gate) return TVR_FAILED;
  return itvrObjectIsA(s, TVR_T_LW_SHADER) ? TVR_OK : TVR_WRONG_TYPE;
}

TvrStatus begin_change(TvrLwShader* s) {
  TvrStatus rc = check(s, TVR_GATE_CHANGE);
  // The count rises as soon as the shader is accepted, before the calling method looks at its
  // other arguments. A higher count therefore does not prove that a value really changed.
  if (rc == TVR_OK) s->hdr.change_count++;
  return rc;
}

// The array is null while there are no attributes, and the count is read from the array itself, so
// null has to be answered here. Loops bounded by this count need no null test of their own.
int32_t attr_count(const TvrLwShader* s) { return s->p_atts ? XAR_COUNT(&s->p_atts) : 0; }

// Frees the texts but keeps the array and its length. It has to run before the array is freed or
// overwritten, since the array holds the shader's pointers to those texts.
void release_texts(TvrLwShader* s) {
  for (int32_t i = 0; i < attr_count(s); ++i) itvrLwAttrRelease(&s->p_atts[i]);
}

const TvrLwAttrRow* find_attr(const char* name) {
  if (!name) return nullptr;
  int lo = 0, hi = kAttrCount - 1;
  while (lo <= hi) {
    // With 186 rows a search takes at most 8 probes. "image" probes rows 92, 45, 68, 80, 86, 89,
    // 90 and then 91, where it matches.
    int mid = (lo + hi) / 2;
    int c = strcmp(name, kAttrs[mid].name);
    if (c == 0) return &kAttrs[mid];
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// Returns a pointer into the shader's array, so it holds good only until that array is resized or
// freed. Keys are not kept unique by TvrLwShaderAppendAttr; with a duplicate the earliest one is
// found.
TvrLwAttr* attr_of_key(const TvrLwShader* s, int32_t key) {
  for (int32_t i = 0; i < attr_count(s); ++i)
    if (s->p_atts[i].key == key) return &s->p_atts[i];
  return nullptr;
}

TvrStatus subtype_of(const TvrLwShader* s, int32_t type, int32_t* out) {
  TvrStatus rc = check(s, TVR_GATE_READ);
  if (rc != TVR_OK) return rc;
  // A shader of another kind passes check, as it shares the base type, and is refused here.
  // Without this test a bump sub-type number could be read as a colour one.
  if (s->hdr.obj_type != type) return TVR_WRONG_TYPE;
  if (out) *out = s->shader_sub_type;
  return TVR_OK;
}

}  // namespace

// ---- Attributes ----

void itvrLwAttrRelease(TvrLwAttr* attr) {
  // The value is a union, so sdata may be read as a pointer for the string kind alone. For a float
  // the same bytes are part of a number. The pointer kinds are left alone, because the shader does
  // not own what they point to.
  if (!attr || attr->data.type != TVR_LW_V_STRING) return;
  rlsmem(attr->data.value.sdata);
  // Clears the pointer because the slot can outlive its text, as when TvrLwShaderSetAttrs resizes
  // the array between releasing the old texts and writing the new values.
  attr->data.value.sdata = nullptr;
}

// Meant for an attribute that was just copied by plain assignment and still shares its text with
// the original. The old pointer is overwritten, not freed, so calling this on an attribute that
// already owns its text would lose that text.
void itvrLwAttrCopy(TvrLwAttr* attr) {
  if (attr && attr->data.type == TVR_LW_V_STRING)
    attr->data.value.sdata = str_dup(attr->data.value.sdata);
}

// The reverse of kTypeOfKind: type 103 gives 2, and the base type 100 gives -1.
int itvrLwShaderKindOfType(int32_t type) {
  for (int k = 0; k < TVR_LW_KIND_COUNT; ++k)
    if (kTypeOfKind[k] == type) return k;
  return -1;
}

// ---- Shaders ----

TvrStatus TvrLwShaderSetCreateCallback(TvrLwShaderCreateFn fn) {
  TvrAppearanceMgr* m = itvrAppearanceMgr();
  if (catalogue_gate() != TVR_OK || !m) return TVR_NOT_STARTED;
  std::lock_guard<std::recursive_mutex> hold(m->lock);
  // Replaces any earlier callback. A null fn is stored too, and from then on TvrLwShaderCreate
  // answers TVR_NOT_STARTED.
  m->shader_callback = fn;
  return TVR_OK;
}

TvrStatus TvrLwShaderCreate(int32_t kind, int32_t sub_type, TvrLwShader** out) {
  TvrAppearanceMgr* m = itvrAppearanceMgr();
  if (catalogue_gate() != TVR_OK || !m) return TVR_NOT_STARTED;
  TvrLwShaderCreateFn fn;
  {
    std::lock_guard<std::recursive_mutex> hold(m->lock);
    // The callback is copied under the lock and called after it is released, so host code does not
    // run while this function holds the manager's lock.
    fn = m->shader_callback;
  }
  // The callback is tested before the arguments, so a bad kind without a callback reports
  // TVR_NOT_STARTED and not TVR_INVALID.
  if (!fn) return TVR_NOT_STARTED;
  if (kind < 0 || kind >= TVR_LW_KIND_COUNT) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  void* made = nullptr;
  if (itvrObjectInit(itvrGetContext(), &made, kTypeOfKind[kind]) != TVR_OK) return TVR_FAILED;
  auto* s = static_cast<TvrLwShader*>(made);
  // Bit 0 makes a new shader enabled from the start; a caller who wants it off uses
  // TvrLwShaderSetEnabled afterwards.
  s->cmmask |= 1u;
  s->shader_sub_type = sub_type;
  *out = s;
  // Runs last, when the type, sub-type, enabled bit and output are all in place, so the host can
  // already use the ordinary shader calls on it, for example to add attributes.
  fn(kind, sub_type, s);
  return TVR_OK;
}

TvrStatus TvrLwShaderDelete(TvrLwShader* shader) {
  TvrStatus rc = check(shader, TVR_GATE_READ);
  if (rc != TVR_OK) return rc;
  // The order matters: the texts are reached through the array, and the array through the record,
  // so they go from the inside out.
  release_texts(shader);
  if (shader->p_atts) XAR_FREE(&shader->p_atts);
  // itvrObjectFree takes the address of a handle, so it works on this local copy. The caller's
  // pointer keeps its old value and must not be used again.
  void* h = shader;
  return itvrObjectFree(&h);
}

TvrStatus TvrLwShaderGetKind(const TvrLwShader* shader, int32_t* out) {
  TvrStatus rc = check(shader, TVR_GATE_READ);
  if (rc != TVR_OK) return rc;
  // The kind comes from the type table, where itvrLwShaderInitTypes stored kind + 1. A bump shader
  // has 3 there and answers 2. A missing row counts as 0 and fails the range test below.
  TvrTypeInfo* row = tvrTypeRow(shader->hdr.obj_type);
  int32_t sub = row ? row->subtype : 0;
  if (sub < 1 || sub > 4) return TVR_FAILED;
  if (!out) return TVR_NULL_OUTPUT;
  *out = sub - 1;
  return TVR_OK;
}

TvrStatus TvrLwShaderSetEnabled(TvrLwShader* shader, int16_t on) {
  TvrStatus rc = begin_change(shader);
  if (rc != TVR_OK) return rc;
  // Compares with 1 exactly, so 2 or -1 switches the shader off just as 0 does. The other bits of
  // cmmask are kept in both cases.
  if (on == 1)
    shader->cmmask |= 1u;
  else
    shader->cmmask &= ~1u;
  return TVR_OK;
}

TvrStatus TvrLwShaderGetEnabled(const TvrLwShader* shader, int16_t* out) {
  TvrStatus rc = check(shader, TVR_GATE_READ);
  if (rc != TVR_OK) return rc;
  if (out) *out = static_cast<int16_t>(shader->cmmask & 1u);
  return TVR_OK;
}

// This and the next three calls differ in the type they insist on. A null out is accepted and
// turns the call into a plain test of the shader's kind.
TvrStatus TvrLwShaderGetColorSubtype(const TvrLwShader* s, int32_t* out) {
  return subtype_of(s, TVR_T_LW_COLOR_SHADER, out);
}
TvrStatus TvrLwShaderGetTransparencySubtype(const TvrLwShader* s, int32_t* out) {
  return subtype_of(s, TVR_T_LW_TRANSPARENCY_SHADER, out);
}
TvrStatus TvrLwShaderGetBumpSubtype(const TvrLwShader* s, int32_t* out) {
  return subtype_of(s, TVR_T_LW_BUMP_SHADER, out);
}
TvrStatus TvrLwShaderGetReflectanceSubtype(const TvrLwShader* s, int32_t* out) {
  return subtype_of(s, TVR_T_LW_REFLECTANCE_SHADER, out);
}

TvrStatus TvrLwShaderSetAttrs(TvrLwShader* shader, int32_t count, const TvrLwAttr* attrs) {
  TvrStatus rc = begin_change(shader);
  if (rc != TVR_OK) return rc;
  if (count < 0 || (count > 0 && !attrs)) return TVR_INVALID;
  // From here on the old attributes are given up. The argument test stands before this line so
  // that a refused call leaves them as they were.
  release_texts(shader);
  if (count == 0) {
    // An empty list is stored as a null array, which is what attr_count and TvrLwShaderGetAttrs
    // take as "no attributes".
    if (shader->p_atts) XAR_FREE(&shader->p_atts);
    return TVR_OK;
  }
  if (!shader->p_atts)
    shader->p_atts = static_cast<TvrLwAttr*>(xar_alloc(count, sizeof(TvrLwAttr), 4));
  else
    XAR_RESIZE(&shader->p_atts, count);
  for (int32_t i = 0; i < count; ++i) {
    // The assignment overwrites whatever the slot held, which is fine because its text was
    // released above. The next line then replaces the shared text pointer by the shader's own
    // copy.
    shader->p_atts[i] = attrs[i];
    itvrLwAttrCopy(&shader->p_atts[i]);
  }
  return TVR_OK;
}

TvrStatus TvrLwShaderGetAttrs(const TvrLwShader* shader, int32_t* count, TvrLwAttr** out) {
  TvrStatus rc = check(shader, TVR_GATE_READ);
  if (rc != TVR_OK) return rc;
  if (!count || !out) return TVR_NULL_OUTPUT;
  *count = 0;
  *out = nullptr;
  // Both outputs are already cleared here, so a caller who ignores the result sees a count of 0
  // and a null array.
  if (!shader->p_atts) return TVR_FAILED;
  *count = attr_count(shader);
  // Copies the elements without calling itvrLwAttrCopy, so the caller frees the array but none of
  // its texts. The texts last as long as the shader keeps those attributes.
  xar_copy(&shader->p_atts, out);
  return TVR_OK;
}

TvrStatus TvrLwShaderAppendAttr(TvrLwShader* shader, const TvrLwAttr* attr) {
  TvrStatus rc = begin_change(shader);
  if (rc != TVR_OK) return rc;
  if (!attr) return TVR_INVALID;
  // The text is duplicated in a local copy first, so the appended element owns its text and the
  // caller's attribute stays untouched. The key is taken as given and not checked against the
  // catalogue.
  TvrLwAttr copy = *attr;
  itvrLwAttrCopy(&copy);
  xar_alloc_or_append(&shader->p_atts, 1, sizeof(TvrLwAttr), 1, &copy);
  return TVR_OK;
}

TvrStatus TvrLwShaderSetAttrValue(TvrLwShader* shader, const char* name, const TvrLwAttrData* value) {
  TvrStatus rc = begin_change(shader);
  if (rc != TVR_OK) return rc;
  const TvrLwAttrRow* row = find_attr(name);
  // An unknown name, a null value and a wrong kind are all refused before the old value is
  // touched. "bias" takes kind 3, for example, so an integer value of kind 7 is turned away.
  if (!row || !value || value->type != row->kind) return TVR_FAILED;
  // Only an attribute the shader already has can be set. A catalogue name without an entry in the
  // array is refused, not added; adding is the work of TvrLwShaderAppendAttr.
  TvrLwAttr* a = attr_of_key(shader, row->key);
  if (!a) return TVR_FAILED;
  // The caller keeps its text: the shader holds its own copy.
  itvrLwAttrRelease(a);
  a->data = *value;
  itvrLwAttrCopy(a);
  return TVR_OK;
}

TvrStatus TvrLwShaderGetAttrValue(const TvrLwShader* shader, const char* name, TvrLwAttrData* out) {
  TvrStatus rc = check(shader, TVR_GATE_READ);
  if (rc != TVR_OK) return rc;
  const TvrLwAttrRow* row = find_attr(name);
  TvrLwAttr* a = row ? attr_of_key(shader, row->key) : nullptr;
  // The search comes before the output test, so a null out on a missing attribute reports
  // TVR_NOT_FOUND. With an attribute present, the same null out gives TVR_NULL_OUTPUT.
  if (!a) return TVR_NOT_FOUND;
  if (!out) return TVR_NULL_OUTPUT;
  *out = a->data;
  return TVR_OK;
}

// ---- Catalogues ----

TvrStatus TvrLwShaderGetSubtypeName(int32_t kind, int32_t sub_type, const char** out) {
  if (catalogue_gate() != TVR_OK) return TVR_NOT_STARTED;
  if (!out) return TVR_NULL_OUTPUT;
  // A plain scan over 72 rows, since the table is not sorted by number. The name handed out is the
  // constant in the table, so the caller must not free it.
  for (const SubtypeRow& r : kSubtypes)
    if (r.kind == kind && r.sub_type == sub_type) {
      *out = r.name;
      return TVR_OK;
    }
  return TVR_NOT_FOUND;
}

TvrStatus TvrLwShaderGetSubtypeByName(const char* name, int32_t kind, int32_t* out) {
  if (catalogue_gate() != TVR_OK) return TVR_NOT_STARTED;
  if (!name) return TVR_NOT_FOUND;
  for (const SubtypeRow& r : kSubtypes)
    if (r.kind == kind && strcmp(r.name, name) == 0) {
      // A null out still answers whether the kind has a sub-type of that name. The comparison is
      // exact in case: "Shadow Catcher" is found, "shadow catcher" is not.
      if (out) *out = r.sub_type;
      return TVR_OK;
    }
  return TVR_NOT_FOUND;
}

TvrStatus TvrLwShaderGetAttrName(int32_t key, const char** out, int32_t* kind) {
  if (catalogue_gate() != TVR_OK) return TVR_NOT_STARTED;
  if (!out) return TVR_NULL_OUTPUT;
  // The valid keys are 0 to 185, and this test is what makes the direct indexing below possible.
  if (key < 0 || key >= kAttrCount) return TVR_NOT_FOUND;
  *out = kAttrs[key].name;
  if (kind) *kind = kAttrs[key].kind;
  return TVR_OK;
}

TvrStatus TvrLwShaderGetAttrByName(const char* name, int32_t* key, int32_t* kind) {
  if (catalogue_gate() != TVR_OK) return TVR_NOT_STARTED;
  // find_attr answers null for a null name, so that case ends as TVR_NOT_FOUND. Both outputs are
  // optional.
  const TvrLwAttrRow* row = find_attr(name);
  if (!row) return TVR_NOT_FOUND;
  if (key) *key = row->key;
  if (kind) *kind = row->kind;
  return TVR_OK;
}

int32_t itvrLwAttrCatalogueCount() { return kAttrCount; }
// Has no status gate, unlike the calls above, so the rows can be read before start-up. An index
// outside the table gives null, which can end a loop.
const TvrLwAttrRow* itvrLwAttrCatalogueRow(int32_t index) {
  return index >= 0 && index < kAttrCount ? &kAttrs[index] : nullptr;
}

// ---- Copies between appearances ----

TvrStatus itvrAppearanceCopyLwShaders(const TvrAppearance* source, TvrAppearance* destination) {
  if (!source || !destination) return TVR_FAILED;
  int32_t n = source->lw_shaders ? XAR_COUNT(&source->lw_shaders) : 0;
  if (destination->lw_shaders) {
    int32_t had = XAR_COUNT(&destination->lw_shaders);
    // The destination owns its shaders, so they are deleted one by one before the array is
    // emptied. Resizing alone would drop the pointers and leave the records allocated.
    for (int32_t i = 0; i < had; ++i) TvrLwShaderDelete(destination->lw_shaders[i]);
    XAR_RESIZE(&destination->lw_shaders, 0);
  }
  if (n == 0) {
    // Keeps the convention that an appearance without shaders has a null array, not an empty one.
    if (destination->lw_shaders) XAR_FREE(&destination->lw_shaders);
    return TVR_OK;
  }
  if (!destination->lw_shaders)
    destination->lw_shaders = static_cast<TvrLwShader**>(xar_alloc(0, sizeof(TvrLwShader*), 1));
  for (int32_t i = 0; i < n; ++i) {
    const TvrLwShader* from = source->lw_shaders[i];
    int32_t kind = 0;
    TvrLwShader* made = nullptr;
    // A shader that cannot be made leaves no position behind: the array
    // holds valid shaders only.
    if (TvrLwShaderGetKind(from, &kind) != TVR_OK) continue;
    // Goes through the public call, so the host callback runs for a copied shader as well, and
    // copying needs a callback just as creating does.
    if (TvrLwShaderCreate(kind, from->shader_sub_type, &made) != TVR_OK) continue;
    int32_t count = 0;
    TvrLwAttr* attrs = nullptr;
    if (TvrLwShaderGetAttrs(from, &count, &attrs) == TVR_OK) {
      // Replaces any attributes the callback gave the new shader by the source's, with texts of
      // their own.
      TvrLwShaderSetAttrs(made, count, attrs);
      // Frees the temporary array alone. Its texts belong to the source shader, and
      // TvrLwShaderSetAttrs has made separate ones for the copy.
      XAR_FREE(&attrs);
    }
    // Appends the pointer, so the destination now owns the shader. Positions can move up: if
    // shader 1 of 0 to 2 cannot be made, shader 2 lands at position 1.
    XAR_APPEND(&destination->lw_shaders, 1, &made);
  }
  return TVR_OK;
}

// ---- Type rows ----

void itvrLwShaderInitTypes(TvrSession* session) {
  for (int k = 0; k < TVR_LW_KIND_COUNT; ++k) {
    itvrTypeRowSet(session, kTypeOfKind[k], kTypeNames[k], sizeof(TvrLwShader), 1);
    // The variant is the kind plus 1, so that 0 stays free to mean "no kind" in
    // TvrLwShaderGetKind. The two must change together.
    itvrTypeRowSetVariant(session, kTypeOfKind[k], TVR_T_LW_SHADER, static_cast<int16_t>(k + 1));
  }
}
