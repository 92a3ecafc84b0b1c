// The appearance text file: writer, keyword reader and colour-file reader.
#include "tvr/tvrtoolkit/appearance/tvr_apptext.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

namespace {

// Library-wide reader state; imports may run on any thread.
std::atomic<int32_t> g_version{0};
// Shared by all imports: fetch_add hands each call its own number, so two threads never try the
// same dummy name at the same moment.
std::atomic<int32_t> g_dummy_counter{0};

// Marks an appearance as made by an import. delete_material compares this prefix before it
// deletes, so changing the text changes what it warns about.
constexpr char kDummyPrefix[] = "tvrui dummy appearance";
constexpr int kDummyPrefixLength = 22;
static_assert(sizeof kDummyPrefix - 1 == kDummyPrefixLength);
constexpr const wchar16* kIntensityKey = u"imported_tex_intensity";
// A taken dummy name moves to the next number; this many tries at most.
constexpr int kDummyTries = 1000;

// Indexed by shader kind. h_shader_type turns the position of a word into the kind and
// write_shader turns the kind back into the word, so the order must stay that of the kind values.
const char* const kShaderKindWords[TVR_LW_KIND_COUNT] = {
    "color_shader", "transparency_shader", "displacement_shader", "reflectance_shader"};

// ---- Lines ----

enum LineResult { LINE_END = 0, LINE_OK = 1, LINE_REFUSED = 2 };

// One line without its end into buf (TVR_UI_LINE_SIZE). A line that does
// not fit, or holds a NUL byte, is consumed whole and refused.
LineResult read_line(FILE* file, char* buf) {
  int n = 0, c = 0;
  bool refused = false, any = false;
  while ((c = getc(file)) != EOF) {
    // Tells an empty line from the end of the file: a lone newline gives LINE_OK with an empty
    // buffer, and a last line without a newline is still delivered.
    any = true;
    if (c == '\n') break;
    // One byte stays free for the closing NUL. After a refusal the loop keeps reading up to the
    // newline, so the next call starts on a fresh line and not in the middle of this one.
    if (c == '\0' || n >= TVR_UI_LINE_SIZE - 1) {
      refused = true;
      continue;
    }
    buf[n++] = static_cast<char>(c);
  }
  if (!any) return LINE_END;
  // Files with CR LF line ends leave the CR in the buffer, where it would become part of the last
  // word.
  if (n > 0 && buf[n - 1] == '\r') --n;
  buf[n] = '\0';
  return refused ? LINE_REFUSED : LINE_OK;
}

// ---- Materials ----

struct Import {
  TvrUIMaterial* array = nullptr;  // expandable array
  // The material being read. What its lines create hangs on it until finish_material appends it or
  // discard_material deletes it.
  TvrUIMaterial current{};
  // False before the first material and after a finish or discard; read_keyword_file skips
  // attribute lines while it is false.
  bool in_progress = false;
};

// The record goes into the array with its pointers and current is then blanked, so each
// appearance, shader and texture has one holder. A second call in a row does nothing, which lets
// callers finish without checking first.
void finish_material(Import& im) {
  if (!im.in_progress) return;
  xar_alloc_or_append(&im.array, 1, sizeof(TvrUIMaterial), 4, &im.current);
  im.current = TvrUIMaterial{};
  im.in_progress = false;
}

void delete_material(TvrUIMaterial& m);

// A failed colour-file entry is not appended: what it made goes.
int discard_material(Import& im) {
  if (im.in_progress) delete_material(im.current);
  im.current = TvrUIMaterial{};
  im.in_progress = false;
  // 0 is also read_color_entry's answer for the end, so callers can return this directly and the
  // import loop stops at the first bad entry. Materials appended before it stay.
  return 0;
}

TvrStatus make_dummy_appearance(TvrAppearance** out) {
  *out = nullptr;
  TvrStatus rc = TVR_FAILED;
  for (int i = 0; i < kDummyTries; ++i) {
    wchar16 name[TVR_NAME_SIZE];
    vyk_wsprintf(name, "%s %d", kDummyPrefix, static_cast<int>(g_dummy_counter.fetch_add(1)));
    rc = TvrAppearanceCreate(name, out);
    // Only a taken name is worth another try; any other failure would repeat, so it ends the loop
    // at once. If all 1000 names are taken, TVR_EXISTS goes back to the caller.
    if (rc != TVR_EXISTS) break;
    *out = nullptr;
  }
  if (rc != TVR_OK) return rc;
  TvrAppearance* a = *out;
  // Starting values for whatever the file leaves out: white colours, opaque, no reflection. The
  // lines that follow overwrite them one by one.
  TvrAppearanceSetAmbient(a, 1, 1, 1, 0.2);
  TvrAppearanceSetDiffuse(a, 1, 1, 1, 1.0);
  TvrAppearanceSetSpecular(a, 1, 1, 1, 1.0);
  TvrAppearanceSetShine(a, 1.0);
  TvrAppearanceSetTransparency(a, 0.0);
  TvrAppearanceSetReflection(a, 0.0);
  TvrAppearanceSetRefractionIndex(a, 1.0);
  TvrAppearanceSetFresnelReflection(a, 0);
  return TVR_OK;
}

// Starts a material; name may be null (a material without a name still
// gets its appearance when make is set).
TvrStatus start_material(Import& im, const char* name, bool make) {
  // A material still open is appended first, since the next line blanks current and would lose its
  // pointers.
  finish_material(im);
  im.current = TvrUIMaterial{};
  im.in_progress = true;
  if (name && name[0]) {
    // Names are cut to 79 characters (bytes here, before the conversion).
    std::string cut(name, strnlen(name, TVR_NAME_SIZE - 1));
    wchar16 wide[TVR_UI_LINE_SIZE * 2];
    strtows(wide, cut.c_str());
    wide[TVR_NAME_SIZE - 1] = 0;
    // Only A to Z are lowered; accented and other letters stay as they are. "Red Oak" is stored as
    // "red oak".
    for (wchar16* p = wide; *p; ++p)
      if (*p >= u'A' && *p <= u'Z') *p = static_cast<wchar16>(*p - u'A' + u'a');
    wstr_copy(im.current.name, wide);
    // A name always brings an appearance with it, whatever the caller passed in make.
    make = true;
  }
  // With no name and make false the material is open but has no appearance, so handlers that call
  // need_appearance turn its lines down.
  if (!make) return TVR_OK;
  return make_dummy_appearance(&im.current.appearance);
}

// The second setter is the fallback when the first one fails; both use the same key on the
// reference. Its own result is not passed on.
void set_intensity(void* ref, double value) {
  if (TvrObjectSetAppdataDouble(ref, kIntensityKey, value) != TVR_OK)
    TvrObjectSetAppdataDoubleValue(ref, kIntensityKey, value);
}

// The appearance's first reference of that map kind that points to a texture.
TvrTexref* first_map(const TvrAppearance* a, int32_t type) {
  // A null appearance ends the loop before it starts and gives null, so callers need not test for
  // it.
  for (int32_t i = 0; a && i < a->num_texrefs; ++i) {
    TvrTexref* r = a->pp_texrefs[i];
    if (r && r->texturing_type == type && itvrObjectIsA(r->p_target, TVR_T_TEXTURE)) return r;
  }
  return nullptr;
}

// ---- Keyword handlers ----

typedef TvrStatus (*Handler)(Import& im, char* rest, int32_t arg);

TvrStatus need_appearance(Import& im) { return im.current.appearance ? TVR_OK : TVR_FAILED; }

// Folds every parse failure into TVR_FAILED, so handlers have one status for a bad number line.
TvrStatus reals(const char* rest, double* out, int n) {
  return tvri_parse_utils_get_doubles(rest, out, n) == TVR_OK ? TVR_OK : TVR_FAILED;
}

// arg: 0 ambient, 1 diffuse, 2 specular intensity, 3 shine, 4 reflection,
// 5 transparency, 6 refraction index.
TvrStatus h_real(Import& im, char* rest, int32_t arg) {
  if (need_appearance(im) != TVR_OK) return TVR_FAILED;
  double v = 0;
  if (reals(rest, &v, 1) != TVR_OK) return TVR_FAILED;
  TvrAppearance* a = im.current.appearance;
  switch (arg) {
    case 0:
      // The line holds only the intensity, so the colour is read back and set again with it. After
      // "ambient_color 1 0 0 1" a line "ambient 0.3" gives colour 1 0 0 with intensity 0.3. In the
      // reverse order h_colour would put the intensity back to 1.0, so colour lines must come
      // before intensity lines.
      return TvrAppearanceSetAmbient(a, a->ambient[0], a->ambient[1], a->ambient[2], v);
    case 1:
      return TvrAppearanceSetDiffuse(a, a->diffuse[0], a->diffuse[1], a->diffuse[2], v);
    case 2:
      return TvrAppearanceSetSpecular(a, a->highlight[0], a->highlight[1], a->highlight[2], v);
    case 3:
      return TvrAppearanceSetShine(a, v);
    case 4:
      return TvrAppearanceSetReflection(a, v);
    case 5:
      // Files of version 3 and older held the opacity in percent.
      if (g_version.load() <= 3) v = (1.0 - v) * 100.0;
      return TvrAppearanceSetTransparency(a, v);
    default:
      return TvrAppearanceSetRefractionIndex(a, v);
  }
}

// arg: 0 ambient, 1 diffuse, 2 specular colour (intensity 1.0).
TvrStatus h_colour(Import& im, char* rest, int32_t arg) {
  if (need_appearance(im) != TVR_OK) return TVR_FAILED;
  // Four numbers must parse, but the fourth is not used: the intensity is set to 1.0 and comes
  // from its own line later.
  double v[4];
  if (reals(rest, v, 4) != TVR_OK) return TVR_FAILED;
  TvrAppearance* a = im.current.appearance;
  if (arg == 0) return TvrAppearanceSetAmbient(a, v[0], v[1], v[2], 1.0);
  if (arg == 1) return TvrAppearanceSetDiffuse(a, v[0], v[1], v[2], 1.0);
  return TvrAppearanceSetSpecular(a, v[0], v[1], v[2], 1.0);
}

TvrStatus h_fresnel(Import& im, char* rest, int32_t) {
  if (need_appearance(im) != TVR_OK) return TVR_FAILED;
  int32_t v = 0;
  if (tvri_parse_utils_get_ints(rest, &v, 1) != TVR_OK) return TVR_FAILED;
  // Only the value 1 switches it on; any other number switches it off.
  return TvrAppearanceSetFresnelReflection(im.current.appearance, v == 1 ? 1 : 0);
}

TvrStatus h_material(Import& im, char* rest, int32_t) {
  char name[TVR_UI_LINE_SIZE];
  // The material before is closed even when this line's name cannot be read. In that case no
  // material is open, and the lines up to the next good material_name are skipped instead of
  // landing on the wrong material.
  finish_material(im);
  if (tvri_parse_string_value(rest, name, sizeof name) != TVR_OK) return TVR_FAILED;
  return start_material(im, name, false);
}

TvrStatus h_shader_type(Import& im, char* rest, int32_t) {
  char* word = nullptr;
  char* tail = nullptr;
  tvri_split_keyword(rest, &word, &tail);
  // Stays -1 when the word matches no kind, which is told apart from the valid kind 0.
  int32_t kind = -1;
  for (int k = 0; k < TVR_LW_KIND_COUNT; ++k)
    if (strcmp(word, kShaderKindWords[k]) == 0) kind = k;
  if (kind < 0) return TVR_NOT_FOUND;
  char name[TVR_UI_LINE_SIZE];
  if (tvri_parse_string_value(tail, name, sizeof name) != TVR_OK) return TVR_FAILED;
  int32_t sub = 0;
  // The subtype is looked up within the kind, so the kind has to be known first.
  TvrStatus rc = TvrLwShaderGetSubtypeByName(name, kind, &sub);
  if (rc != TVR_OK) return rc;
  TvrLwShader* s = nullptr;
  rc = TvrLwShaderCreate(kind, sub, &s);
  if (rc != TVR_OK) return rc;
  // Listed in the material before it is offered to the appearance. The list is what
  // delete_material walks, so the shader is deleted with the material whether or not the
  // appearance took it.
  xar_alloc_or_append(&im.current.shaders, 1, sizeof(TvrLwShader*), 4, &s);
  // The attribute lines and shader_enabled that follow go to this shader until another shader_type
  // line replaces it.
  im.current.current_shader = s;
  TvrAppearanceAddLwShader(im.current.appearance, s);  // answers 1024: not taken
  return TVR_OK;
}

TvrStatus h_shader_enabled(Import& im, char* rest, int32_t) {
  int32_t v = 0;
  if (!im.current.current_shader || tvri_parse_utils_get_ints(rest, &v, 1) != TVR_OK) return TVR_FAILED;
  return TvrLwShaderSetEnabled(im.current.current_shader, v == 1 ? 1 : 0);
}

TvrStatus h_use_shader(Import& im, char* rest, int32_t kind) {
  if (need_appearance(im) != TVR_OK) return TVR_FAILED;
  int32_t v = 0;
  if (tvri_parse_utils_get_ints(rest, &v, 1) != TVR_OK) return TVR_FAILED;
  TvrAppearance* a = im.current.appearance;
  // Shaders hang on the appearance as targets of its references, next to textures. Every shader of
  // the given kind is switched, not just the current one, and finding none is still a success.
  for (int32_t i = 0; i < a->num_texrefs; ++i) {
    void* t = a->pp_texrefs[i] ? a->pp_texrefs[i]->p_target : nullptr;
    if (!t || !itvrObjectIsA(t, TVR_T_LW_SHADER)) continue;
    auto* s = static_cast<TvrLwShader*>(t);
    int32_t k = -1;
    if (TvrLwShaderGetKind(s, &k) == TVR_OK && k == kind) TvrLwShaderSetEnabled(s, v != 0 ? 1 : 0);
  }
  return TVR_OK;
}

// An attribute line: the value (by kind) then the quoted attribute name.
TvrStatus h_param(Import& im, char* rest, int32_t kind) {
  TvrLwShader* s = im.current.current_shader;
  if (!s) return TVR_FAILED;
  char name[TVR_UI_LINE_SIZE];
  // The first quote ends the value and starts the name: for 0.5 0.2 0.1 "tint" the value is the
  // text up to the quote and the name is tint. A line without a quote is refused.
  const char* quote = strchr(rest, '"');
  if (!quote || tvri_parse_string_value(quote, name, sizeof name) != TVR_OK) return TVR_FAILED;
  std::string value(rest, static_cast<size_t>(quote - rest));
  // Zeroed, so the parts of the value that a kind does not fill are not left undefined.
  TvrLwAttrData d{};
  d.type = kind;
  double v[3] = {};
  int32_t n = 0;
  char word[TVR_UI_LINE_SIZE];
  switch (kind) {
    case TVR_LW_V_COLOR:
      if (reals(value.c_str(), v, 3) != TVR_OK) return TVR_FAILED;
      // Zero marks a colour held as plain red, green and blue; value_text writes only colours with
      // a zero word.
      d.value.color.word = 0;
      for (int i = 0; i < 3; ++i) d.value.color.rgb[i] = static_cast<float>(v[i]);
      break;
    case TVR_LW_V_VECTOR:
    case TVR_LW_V_POINT:
      if (reals(value.c_str(), d.value.vdata, 3) != TVR_OK) return TVR_FAILED;
      break;
    // Both kinds keep their number in ddata, here and in value_text.
    case TVR_LW_V_FLOAT:
    case TVR_LW_V_DOUBLE:
      if (reals(value.c_str(), &d.value.ddata, 1) != TVR_OK) return TVR_FAILED;
      break;
    case TVR_LW_V_BOOLEAN:
      if (tvri_parse_utils_get_ints(value.c_str(), &n, 1) != TVR_OK) return TVR_FAILED;
      d.value.bdata = n == 1 ? 1 : 0;
      break;
    case TVR_LW_V_STRING:
      if (tvri_parse_string_value(value.c_str(), word, sizeof word) != TVR_OK) return TVR_FAILED;
      d.value.sdata = word;  // copied by the shader
      break;
    default:  // integer, enumeration, natural number
      if (tvri_parse_utils_get_ints(value.c_str(), &d.value.idata, 1) != TVR_OK) return TVR_FAILED;
      break;
  }
  return TvrLwShaderSetAttrValue(s, name, &d);
}

// The texture map of a type (0 bump, 1 colour, 2 decal) named by a word.
TvrStatus read_texture_map(Import& im, const char* file, int32_t type) {
  if (need_appearance(im) != TVR_OK) return TVR_FAILED;
  // An empty name means no map, which is a success and makes no texture.
  if (!file || !file[0]) return TVR_OK;
  TvrTexture* t = nullptr;
  if (TvrTextureCreate(&t) != TVR_OK) return TVR_FAILED;
  wchar16 wide[TVR_UI_LINE_SIZE * 2];
  strtows(wide, file);
  TvrStatus rc = TvrTextureSetName(t, wide);
  char path[TVR_TEXTURE_PATH_SIZE];
  // The file holds a bare name, so the folder is searched for. The search uses the name as the
  // texture stored it, which is why the name is set first.
  if (rc == TVR_OK) rc = itvrTextureFindPath(t->name, path);
  if (rc == TVR_OK) {
    strtows(wide, path);
    rc = TvrTextureSetPath(t, wide);
  }
  if (rc != TVR_OK) {
    // The texture is not in the material's list yet, so nothing else would delete it on this way
    // out.
    TvrTextureDelete(t);
    return rc;
  }
  // Every texture made here is the import's to delete, attached or not.
  xar_alloc_or_append(&im.current.textures, 1, sizeof(TvrTexture*), 4, &t);
  void* image = nullptr;
  // From here on a failure leaves the texture in the list without a reference to it, and the line
  // still counts as read.
  if (TvrTextureGetImage(t, &image) != TVR_OK) return TVR_OK;
  TvrTexref* ref = nullptr;
  if (TvrTexrefCreate(&ref) != TVR_OK) return TVR_OK;
  // The map type serves as both index and kind; first_map and the export find the map again by its
  // type.
  TvrTexrefSetIndex(ref, type);
  TvrTexrefSetKind(ref, type);
  TvrTexrefSetTexture(ref, t);
  TvrTexrefSetFlags(ref, 0x80000000u);
  // Takes up an intensity line that came before its map: "bump_height 0.4" ahead of "bump_map"
  // waits in pending[0] and is put on the reference here. 0.0 stands for nothing waiting.
  if (im.current.pending[type] != 0.0) set_intensity(ref, im.current.pending[type]);
  TvrAppearance* a = im.current.appearance;
  // The setter takes the whole list, so the present references are copied and the new one added at
  // the end; passing the new one alone would drop the others.
  std::vector<TvrTexref*> refs(a->pp_texrefs, a->pp_texrefs + a->num_texrefs);
  refs.push_back(ref);
  TvrAppearanceSetTexrefs(a, static_cast<int32_t>(refs.size()), refs.data());
  return TVR_OK;
}

TvrStatus h_map(Import& im, char* rest, int32_t type) {
  char file[TVR_UI_LINE_SIZE];
  if (tvri_parse_string_value(rest, file, sizeof file) != TVR_OK) return TVR_OK;  // no name
  return read_texture_map(im, file, type);
}

TvrStatus set_map_intensity(Import& im, int32_t type, double value) {
  // If the map is already there the value goes straight onto its reference; otherwise it waits for
  // read_texture_map. The two lines may thus come in either order.
  if (TvrTexref* r = first_map(im.current.appearance, type))
    set_intensity(r, value);
  else
    im.current.pending[type] = value;
  return TVR_OK;
}

TvrStatus h_map_intensity(Import& im, char* rest, int32_t type) {
  if (need_appearance(im) != TVR_OK) return TVR_FAILED;
  double v = 0;
  if (reals(rest, &v, 1) != TVR_OK) return TVR_FAILED;
  return set_map_intensity(im, type, v);
}

// One row of the keyword table. What arg means depends on the handler: a case number for h_real
// and h_colour, a map type for the map handlers, a shader kind for h_use_shader and a value kind
// for h_param.
struct Keyword {
  const char* word;
  Handler handler;
  int32_t arg;
};

// Some words share a target: color_map and diffuse_map both read map type 1. "diffuse_intensity"
// sets the strength of that map, while "diffuse" sets the appearance's own diffuse intensity, and
// plain "intensity" is the specular one.
const Keyword kKeywords[] = {
    {"ambient", h_real, 0},
    {"ambient_color", h_colour, 0},
    {"boolean_param", h_param, TVR_LW_V_BOOLEAN},
    {"bump_height", h_map_intensity, 0},
    {"bump_map", h_map, 0},
    {"color_map", h_map, 1},
    {"color_param", h_param, TVR_LW_V_COLOR},
    {"decal_intensity", h_map_intensity, 2},
    {"decal_map", h_map, 2},
    {"diffuse", h_real, 1},
    {"diffuse_color", h_colour, 1},
    {"diffuse_intensity", h_map_intensity, 1},
    {"diffuse_map", h_map, 1},
    {"double_param", h_param, TVR_LW_V_DOUBLE},
    {"enum_param", h_param, TVR_LW_V_ENUM},
    {"float_param", h_param, TVR_LW_V_FLOAT},
    {"fresnel_reflections", h_fresnel, 0},
    {"index_of_refraction", h_real, 6},
    {"integer_param", h_param, TVR_LW_V_INTEGER},
    {"intensity", h_real, 2},
    {"material_name", h_material, 0},
    {"natural_param", h_param, TVR_LW_V_NATURAL},
    {"point_param", h_param, TVR_LW_V_POINT},
    {"reflection", h_real, 4},
    {"shader_type", h_shader_type, 0},
    {"shader_enabled", h_shader_enabled, 0},
    {"shine", h_real, 3},
    {"specular_color", h_colour, 2},
    {"string_param", h_param, TVR_LW_V_STRING},
    {"transparency", h_real, 5},
    {"use_color_shader", h_use_shader, 0},
    {"use_disp_shader", h_use_shader, 2},
    {"use_refl_shader", h_use_shader, 3},
    {"use_trans_shader", h_use_shader, 1},
    {"vector_param", h_param, TVR_LW_V_VECTOR},
};
// Adding or removing a row means changing this count too, or the build stops.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 35);

// A plain search with an exact, case-sensitive match, so the order of the rows does not matter.
const Keyword* find_keyword(const char* word) {
  for (const Keyword& k : kKeywords)
    if (strcmp(k.word, word) == 0) return &k;
  return nullptr;
}

TvrStatus read_keyword_file(FILE* file, Import& im, int32_t mode) {
  char line[TVR_UI_LINE_SIZE];
  TvrStatus result = TVR_OK;
  // Only mode 0 expects a version line at the top. In other modes the first line is read like any
  // other.
  bool first = mode == 0;
  for (;;) {
    LineResult got = read_line(file, line);
    if (got == LINE_END) break;
    if (got == LINE_REFUSED) {
      itvrLogf("Line too long or not text; refused\n");
      result = TVR_INVALID;
      // A refused first line still counts as the header, so the line after it is read as a normal
      // one.
      first = false;
      continue;
    }
    if (first) {
      first = false;
      // "V4.0" stores 4, the digit right after the V. A first line of another form is used up as
      // well but leaves the stored version as it was.
      if (line[0] == 'V' && line[1] >= '0' && line[1] <= '9') g_version.store(line[1] - '0');
      continue;
    }
    if (line[0] == '#') continue;
    char* word = nullptr;
    char* rest = nullptr;
    tvri_split_keyword(line, &word, &rest);
    if (!word[0]) continue;
    const Keyword* k = find_keyword(word);
    if (!k) {
      result = TVR_NOT_FOUND;
      continue;
    }
    result = TVR_OK;
    // Called apart from the other handlers because it must also run while no material is open, and
    // because its status goes into the result instead of only into the log.
    if (k->handler == h_material) {
      result = h_material(im, rest, 0);
      continue;
    }
    // A known word outside a material has nothing to act on and is passed over without an error.
    if (!im.in_progress) continue;
    // A failing line is logged and reading goes on, so one bad attribute does not cost the rest of
    // the material.
    if (k->handler(im, rest, k->arg) != TVR_OK) itvrLogf("Failure for %s \n", rest);
  }
  // The last material has no material_name line after it to close it.
  finish_material(im);
  return result;
}

// ---- Colour files ----

// One entry: 1 appended, 0 the end (or a failed entry).
int read_color_entry(FILE* file, Import& im) {
  char line[TVR_UI_LINE_SIZE];
  if (read_line(file, line) != LINE_OK) return 0;
  // One comment line may stand before an entry; the line after it takes its place in the buffer.
  if ((line[0] == '!' || line[0] == '#') && read_line(file, line) != LINE_OK) return 0;
  size_t n = strlen(line);
  // More than 3 characters means at least two between the quotes. The name is what lies between
  // them: "Oak" with its quotes has 5 characters and gives Oak.
  if (n > 3 && line[0] == '"' && line[n - 1] == '"') {
    line[n - 1] = '\0';
    if (start_material(im, line + 1, true) != TVR_OK) return discard_material(im);
    LineResult got = read_line(file, line);
    // A file that ends right after a name still yields a material, with the starting values of
    // make_dummy_appearance.
    if (got == LINE_END) {
      finish_material(im);
      return 1;
    }
    if (got != LINE_OK) return discard_material(im);
    // Measured again, since the tests below need the length of the number line and not of the name
    // line.
    n = strlen(line);
  } else if (start_material(im, nullptr, true) != TVR_OK) {
    return discard_material(im);
  }
  TvrAppearance* a = im.current.appearance;
  double v[10] = {};
  // The length of the line, trailing blanks included, picks the layout: up to 30 characters hold
  // three numbers, up to 50 seven, and longer lines ten with two more lines after them. "0.5 0.5
  // 0.5" has 11 characters and sets one colour for both ambient and diffuse.
  if (n <= 30) {
    if (sscanf(line, "%lf %lf %lf", &v[0], &v[1], &v[2]) != 3) return discard_material(im);
    TvrAppearanceSetAmbient(a, v[0], v[1], v[2], 0.2);
    TvrAppearanceSetDiffuse(a, v[0], v[1], v[2], 1.0);
  } else if (n <= 50) {
    if (sscanf(line, "%lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 7)
      return discard_material(im);
    // One colour serves ambient and diffuse, each with its own intensity: v[3] and v[4]. v[5] is
    // the strength of a white highlight and v[6] the shine.
    TvrAppearanceSetAmbient(a, v[0], v[1], v[2], v[3]);
    TvrAppearanceSetDiffuse(a, v[0], v[1], v[2], v[4]);
    TvrAppearanceSetSpecular(a, 1, 1, 1, v[5]);
    TvrAppearanceSetShine(a, v[6]);
  } else {
    if (sscanf(line, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
               &v[5], &v[6], &v[7], &v[8], &v[9]) != 10) {
      // The code family decides whether a bad line goes to the crash report or only warns; after a
      // warning the entry is dropped and the import ends.
      if (dbg_code_is_9029_family())
        dbg_err_crash("read_color_from_file", "Bad file format");
      else
        dbg_err_warn("read_color_from_file", "Bad file format");
      return discard_material(im);
    }
    TvrAppearanceSetAmbient(a, v[0], v[1], v[2], v[3]);
    TvrAppearanceSetDiffuse(a, v[0], v[1], v[2], v[4]);
    // The order is not that of the line: the highlight colour comes last, in v[7] to v[9], after
    // its intensity in v[5] and the shine in v[6].
    TvrAppearanceSetSpecular(a, v[7], v[8], v[9], v[5]);
    TvrAppearanceSetShine(a, v[6]);
    LineResult got = read_line(file, line);
    // The two extra lines may be missing at the end of the file; the entry is kept with what it
    // has so far.
    if (got == LINE_END) return finish_material(im), 1;
    if (got != LINE_OK) return discard_material(im);
    double t = 0, r = 0, bump = 0, decal = 0;
    int unused = 0, refraction = 0;
    // All six numbers must be there, although the fifth is read only to reach the sixth.
    if (sscanf(line, "%lf %lf %lf %lf %d %d", &t, &r, &bump, &decal, &unused, &refraction) != 6)
      return discard_material(im);
    TvrAppearanceSetTransparency(a, t);
    TvrAppearanceSetReflection(a, r);
    // The maps are made from the next line, so their intensities wait here for read_texture_map to
    // put them on the references.
    im.current.pending[0] = bump;
    im.current.pending[2] = decal;
    TvrAppearanceSetRefractionIndex(a, refraction);
    got = read_line(file, line);
    if (got == LINE_END) return finish_material(im), 1;
    if (got != LINE_OK) return discard_material(im);
    // Colour, bump and decal maps, in that order.
    const int32_t types[3] = {1, 0, 2};
    char* p = line;
    for (int i = 0; i < 3; ++i) {
      char* word = nullptr;
      char* rest = nullptr;
      tvri_split_keyword(p, &word, &rest);
      // A line with fewer than three words leaves the remaining maps out.
      if (!word[0]) break;
      // NO_TEXTURE keeps a place in the order: "a.jpg NO_TEXTURE b.jpg" gives a colour map and a
      // decal map but no bump map. A map that fails is logged and the entry is still kept.
      if (strcmp(word, "NO_TEXTURE") != 0 && read_texture_map(im, word, types[i]) != TVR_OK)
        itvrLogf("Failure for %s \n", word);
      p = rest;
    }
  }
  finish_material(im);
  return 1;
}

// ---- Writing ----

struct Writer {
  FILE* file;
  // Stays true after the first failed write, so a run of puts can be checked once at the end.
  bool failed = false;
  // The format string is argument 2 for the attribute because the hidden this pointer counts as
  // argument 1.
  void put(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    if (vfprintf(file, format, args) < 0) failed = true;
    va_end(args);
  }
};

// The value text of an attribute; false when it has none.
bool value_text(const TvrLwAttr& a, std::string* out) {
  char buf[TVR_UI_LINE_SIZE];
  // The text holds the keyword and the value; write_shader adds the quoted name. A float of 0.5
  // becomes "float_param 0.500000", the form h_param takes apart again.
  const TvrLwValue& v = a.data.value;
  switch (a.data.type) {
    case TVR_LW_V_COLOR:
      if (v.color.word != 0) return false;
      snprintf(buf, sizeof buf, "color_param %lf %lf %lf", static_cast<double>(v.color.rgb[0]),
               static_cast<double>(v.color.rgb[1]), static_cast<double>(v.color.rgb[2]));
      break;
    case TVR_LW_V_STRING:
      snprintf(buf, sizeof buf, "string_param %s", v.sdata ? v.sdata : "");
      break;
    case TVR_LW_V_VECTOR:
      snprintf(buf, sizeof buf, "vector_param %lf %lf %lf", v.vdata[0], v.vdata[1], v.vdata[2]);
      break;
    case TVR_LW_V_FLOAT:
      snprintf(buf, sizeof buf, "float_param %lf", v.ddata);
      break;
    case TVR_LW_V_DOUBLE:
      snprintf(buf, sizeof buf, "double_param %lf", v.ddata);
      break;
    case TVR_LW_V_BOOLEAN:
      snprintf(buf, sizeof buf, "boolean_param %d", v.bdata == 1 ? 1 : 0);
      break;
    case TVR_LW_V_SHADER:
      snprintf(buf, sizeof buf, "shader_param");
      break;
    case TVR_LW_V_INTEGER:
      snprintf(buf, sizeof buf, "integer_param %d", v.idata);
      break;
    case TVR_LW_V_ENUM:
      snprintf(buf, sizeof buf, "enum_param %d", v.idata);
      break;
    case TVR_LW_V_NATURAL:
      snprintf(buf, sizeof buf, "natural_param %d", v.idata);
      break;
    case TVR_LW_V_POINT:
      snprintf(buf, sizeof buf, "point_param %lf %lf %lf", v.vdata[0], v.vdata[1], v.vdata[2]);
      break;
    // An address means nothing outside the running program, so it has no text form.
    case TVR_LW_V_POINTER:
      itvrLogf("Trying to export pointer_param! \n");
      return false;
    default:
      return false;
  }
  *out = buf;
  return true;
}

void write_shader(Writer& w, const TvrLwShader* s) {
  // The shader_type line goes first because the reader applies the attribute lines to the shader
  // that line creates.
  int32_t kind = -1;
  const char* sub = nullptr;
  if (TvrLwShaderGetKind(s, &kind) == TVR_OK &&
      TvrLwShaderGetSubtypeName(kind, s->shader_sub_type, &sub) == TVR_OK)
    w.put("shader_type %s \"%s\"\n", kShaderKindWords[kind], sub);
  // A shader without attributes may have a null array, which must not be counted.
  int32_t n = s->p_atts ? XAR_COUNT(&s->p_atts) : 0;
  for (int32_t i = 0; i < n; ++i) {
    std::string text;
    const char* name = nullptr;
    // An attribute without a text form or a name is left out whole, since half a line could not be
    // read back.
    if (!value_text(s->p_atts[i], &text)) continue;
    if (TvrLwShaderGetAttrName(s->p_atts[i].key, &name, nullptr) != TVR_OK) continue;
    w.put("%s \"%s\"\n", text.c_str(), name);
  }
  w.put("shader_enabled %d\n", (s->cmmask & 1u) ? 1 : 0);
}

void delete_material(TvrUIMaterial& m) {
  if (m.appearance) {
    // An import-made appearance carries the dummy prefix. One that was renamed since only draws a
    // warning and is deleted all the same.
    if (!m.appearance->name || wstr_ncmp_str(m.appearance->name, kDummyPrefix, kDummyPrefixLength) != 0)
      dbg_err_warn("TvrUIAppearanceImportDelete", "...deleting an appearance with irregular name");
    TvrAppearanceDelete(m.appearance);
  }
  // The lists are created on the first append, so a null list means that the material has none.
  // They hold attached and unattached items alike, which is why they are walked apart from the
  // appearance.
  int32_t shaders = m.shaders ? XAR_COUNT(&m.shaders) : 0;
  for (int32_t s = 0; s < shaders; ++s) TvrLwShaderDelete(m.shaders[s]);
  if (m.shaders) XAR_FREE(&m.shaders);
  int32_t textures = m.textures ? XAR_COUNT(&m.textures) : 0;
  for (int32_t t = 0; t < textures; ++t) TvrTextureDelete(m.textures[t]);
  if (m.textures) XAR_FREE(&m.textures);
}

}  // namespace

// The digit from the latest version line read by any import, or 0 before the first one.
int32_t itvrUIAppearanceFileVersion() { return g_version.load(); }

TvrStatus TvrUIAppearanceWriteHeader(FILE* file) {
  if (!file) return TVR_FAILED;
  Writer w{file};
  // The version line must be the very first, where the reader looks for it in mode 0; the lines
  // with # are skipped as comments.
  w.put("V4.0\n#\n#\n# TVR Version 4.0\n#\n#\n");
  return w.failed ? TVR_FILE_ERROR : TVR_OK;
}

TvrStatus TvrUIAppearanceExport(FILE* file, const TvrAppearance* appearance) {
  wchar16 name[TVR_NAME_SIZE];
  if (!file || TvrAppearanceGetName(appearance, name) != TVR_OK) return TVR_FAILED;
  Writer w{file};
  // This line opens a new material on reading, so it must come before everything else that belongs
  // to the appearance.
  w.put("# material name\nmaterial_name \"%s\"\n", wchar16_to_narrow(name).c_str());
  const TvrAppearance* a = appearance;
  for (int32_t i = 0; i < a->num_texrefs; ++i) {
    void* t = a->pp_texrefs[i] ? a->pp_texrefs[i]->p_target : nullptr;
    if (t && itvrObjectIsA(t, TVR_T_LW_SHADER)) write_shader(w, static_cast<TvrLwShader*>(t));
  }
  // The reader wants four numbers on a colour line, hence the constant 1.0; the real intensity has
  // its own line.
  w.put("# ambient color\nambient_color %lf %lf %lf %lf\n", a->ambient[0], a->ambient[1],
        a->ambient[2], 1.0);
  w.put("# diffuse color\ndiffuse_color %lf %lf %lf %lf\n", a->diffuse[0], a->diffuse[1],
        a->diffuse[2], 1.0);
  w.put("# specular color\nspecular_color %lf %lf %lf %lf\n", a->highlight[0], a->highlight[1],
        a->highlight[2], 1.0);
  // The intensities follow the colour lines because reading a colour sets its intensity to 1.0;
  // written earlier, they would be overwritten.
  w.put("# diffuse\ndiffuse %lf\n", a->diffuse_intensity);
  w.put("# ambient\nambient %lf\n", a->ambient_intensity);
  w.put("# shine\nshine %lf\n", a->shininess);
  w.put("# shine intensity\nintensity %lf\n", a->highlight_intensity);
  w.put("# reflection\nreflection %lf\n", a->reflection);
  w.put("# transparency\ntransparency %lf\n", a->transparency);
  w.put("# fresnel index of refraction\nindex_of_refraction %lf\n", a->refraction_index);
  w.put("# fresnel reflections\nfresnel_reflections %d\n", a->fresnel_reflection == 1 ? 1 : 0);
  // Indexed by map type: 0 bump, 1 colour, 2 decal, the same numbers as in the keyword table.
  static const char* const kMaps[3] = {"# bump texture map\nbump_map %s\n",
                                       "# color texture map\ncolor_map %s\n",
                                       "# decal texture map\ndecal_map %s\n"};
  for (int32_t i = 0; i < a->num_texrefs; ++i) {
    TvrTexref* r = a->pp_texrefs[i];
    if (!r || !itvrObjectIsA(r->p_target, TVR_T_TEXTURE)) continue;
    // Keeps the index into kMaps in range; references of other types are not written.
    if (r->texturing_type < 0 || r->texturing_type > 2) continue;
    wchar16 path[TVR_TEXTURE_PATH_SIZE];
    if (TvrTextureGetPath(static_cast<TvrTexture*>(r->p_target), path) != TVR_OK) continue;
    VykFile* f = nullptr;
    char part[HFZ_PATH_MAX] = "";
    if (hfz_alloc_vyk_file(&f) != 0 || !f) continue;
    // Only the file name and extension are kept: a texture at maps/wood.jpg is written as
    // wood.jpg, and the reader searches for its folder.
    bool ok = hfz_set_path(f, wchar16_to_narrow(path).c_str()) == 0 &&
              hfz_get_path_parts(f, HFZ_MASK_NAME | HFZ_MASK_EXT, part) == 0;
    // Freed before the result is looked at, so both outcomes release it.
    hfz_free_vyk_file(&f);
    if (ok) w.put(kMaps[r->texturing_type], part);
  }
  return TVR_OK;
}

TvrStatus TvrUIAppearanceImport(FILE* file, TvrUIMaterial** out, int16_t rewind_flag, int32_t mode) {
  if (!file || !out) return TVR_INVALID;
  *out = nullptr;
  // Only the flag value 1 goes back to the start; otherwise reading begins where the file stands.
  if (rewind_flag == 1) rewind(file);
  Import im;
  im.array = static_cast<TvrUIMaterial*>(xar_alloc(0, sizeof(TvrUIMaterial), 4));
  TvrStatus result = TVR_OK;
  // Mode -1 reads a colour file; all other modes read the keyword file, where mode 0 also takes
  // the version line.
  if (mode == -1) {
    while (read_color_entry(file, im)) {
    }
    finish_material(im);
  } else {
    result = read_keyword_file(file, im, mode);
  }
  // An empty array is freed here, so the caller gets null when there was no material. Materials
  // can be handed out together with an error status, and the caller then still has to release them
  // with TvrUIAppearanceImportDelete.
  if (im.array && XAR_COUNT(&im.array) > 0)
    *out = im.array;
  else if (im.array)
    XAR_FREE(&im.array);
  return result;
}

// Takes back an array from TvrUIAppearanceImport together with the appearances, shaders and
// textures in it, so none of them may be in use any longer. Null, which an import without
// materials leaves, answers TVR_FAILED.
TvrStatus TvrUIAppearanceImportDelete(TvrUIMaterial* array) {
  if (!array) return TVR_FAILED;
  int32_t n = XAR_COUNT(&array);
  for (int32_t i = 0; i < n; ++i) delete_material(array[i]);
  XAR_FREE(&array);
  return TVR_OK;
}
