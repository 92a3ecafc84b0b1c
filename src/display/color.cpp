/*
 * Describes the colour record to the file reader and keeps the process-wide list of shared
 * colours. On reading, a file's table is set for the thread, and a colour looked up in it is
 * copied into the shared list, so the result does not depend on the file's table. On writing, the
 * way back is a search by value for the colour's position in the write table. One lock guards the
 * shared list, while the table pointers are per thread and need none.
 */
#include "display/color.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "display/cadcolor.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_settings.h"

#define COUNT_OF(a) static_cast<int32_t>(sizeof(a) / sizeof((a)[0]))

namespace {

int color_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* c = static_cast<ref_color*>(record);
  if (ugc_get_file_release() < 982) {
    c->decal_intensity = 1.0;
    c->bump_height = 0.5;
  }
  for (double& m : c->maximum) {
    if (!(m >= 0)) m = 0;  // negative or not a number
    if (m > 1) m = 1;
  }
  return 0;
}

#define C(nm, kind, field, def) {.name = nm, .flags = kind, .default_text = def, .offset = offsetof(ref_color, field)}
#define CA(nm, kind, field, def, n) \
  {.name = nm, .flags = kind | DD_FIXED, .default_text = def, .dims = {n}, .offset = offsetof(ref_color, field)}
// Offsets come from offsetof, but kinds and lengths are written by hand and must agree with the
// fields of ref_color.
DD_TABLE g_color_members[] = {
    CA("maximum", DD_DOUBLE, maximum, "0.0", 3), C("ambient", DD_DOUBLE, ambient, "0.9"),
    C("diffuse", DD_DOUBLE, diffuse, "0.9"), C("specular", DD_DOUBLE, specular, "0.8"),
    C("spec_coef", DD_DOUBLE, spec_coef, "0.5"), C("transmission", DD_DOUBLE, transmission, "0.0"),
    C("threshold", DD_INT, threshold, "90"), C("gl_ind", DD_INT, gl_ind, "0"),
    CA("highlight", DD_DOUBLE, highlight, "1.0", 3), C("reflection", DD_DOUBLE, reflection, "0.9"),
    C("bump_height", DD_DOUBLE, bump_height, "0"), CA("bump", DD_STRING, bump, "", 33),
    C("decal_intensity", DD_DOUBLE, decal_intensity, "0"), CA("decal", DD_STRING, decal, "", 33),
    CA("texture", DD_STRING, texture, "", 33), CA("name", DD_WSTRING, name, "", 33),
};
DD_TABLE g_color_dd = {.name = "ref_color", .flags = DD_RECORD | DD_POINTER, .after_read = color_after_read,
                       .size = sizeof(ref_color), .members = g_color_members,
                       .member_count = COUNT_OF(g_color_members)};

#define F(nm, kind, field, def) {.name = nm, .flags = kind, .default_text = def, .offset = offsetof(ref_color_flt, field)}
#define FA(nm, kind, field, def, n) \
  {.name = nm, .flags = kind | DD_FIXED, .default_text = def, .dims = {n}, .offset = offsetof(ref_color_flt, field)}
DD_TABLE g_color_flt_members[] = {
    FA("maximum", DD_FLOAT, maximum, "1.0", 3), F("ambient", DD_FLOAT, ambient, "0.9"),
    F("diffuse", DD_FLOAT, diffuse, "0.9"), F("specular", DD_FLOAT, specular, "0.8"),
    F("spec_coef", DD_FLOAT, spec_coef, "0.5"), F("transmission", DD_FLOAT, transmission, "0.0"),
    F("threshold", DD_INT, threshold, "90"), F("gl_ind", DD_INT, gl_ind, "0"),
    FA("highlight", DD_FLOAT, highlight, "1.0", 3), F("reflection", DD_FLOAT, reflection, "0.0"),
    F("bump_height", DD_FLOAT, bump_height, "0"), FA("bump", DD_STRING, bump, "", 33),
    F("decal_intensity", DD_FLOAT, decal_intensity, "0"), FA("decal", DD_STRING, decal, "", 33),
    FA("texture", DD_STRING, texture, "", 33), FA("name", DD_WSTRING, name, "", 33),
};
// There is no after_read here, so values of the float form are not clamped.
DD_TABLE g_color_flt_dd = {.name = "ref_color_flt", .flags = DD_RECORD, .size = sizeof(ref_color_flt),
                           .members = g_color_flt_members, .member_count = COUNT_OF(g_color_flt_members)};

DD_TABLE g_color_table_members[] = {
    {.name = "ref_color_table", .flags = DD_RECORD | DD_POINTER | DD_XAR | DD_ALIAS, .dims = {8},
     .members = &g_color_dd, .offset = offsetof(ref_color_table, colors)},
};
DD_TABLE g_color_table_dd = {.name = "DispDataColor", .flags = DD_RECORD, .size = sizeof(ref_color_table),
                             .members = g_color_table_members, .member_count = 1};

// The colour and both tags decide a match; value is only stored. The member order differs from the
// parameters of tvri_color_prop_share, which matters for the brace initialisers.
struct SharedColor {
  ref_color* color;
  int tag_b, value, tag_a;
};
std::mutex g_share_lock;
// The default colour is the first record, so a shared colour's key (its
// position) never names the default's colour reference.
std::vector<SharedColor>& shared() {
  // Tags 0 and 0 are those tvri_mdd_read_color passes, so a file colour equal to this first record
  // gets the record itself, not a copy. Callers hold g_share_lock, since the vector can grow.
  static auto* v = new std::vector<SharedColor>{
      {const_cast<ref_color*>(itvrDefaultRefColor()), 0, 1, 0}};  // lives for the process
  return *v;
}

thread_local ref_color_table* t_read_colors = nullptr;
thread_local ref_color_table* t_write_colors = nullptr;

int table_count(const ref_color_table* t) { return t && t->colors ? XAR_COUNT(&t->colors) : 0; }

}  // namespace

DD_TABLE* tvri_ref_color_dd() { return &g_color_dd; }
DD_TABLE* tvri_ref_color_flt_dd() { return &g_color_flt_dd; }
DD_TABLE* tvri_ref_color_table_dd() { return &g_color_table_dd; }

void tvri_ref_color_defaults(ref_color* c) {
  std::memset(c, 0, sizeof *c);
  ugc_set_defaults(&g_color_dd, c, nullptr);
}

// Compares without tolerance. The name is compared over all 33 units, so whatever follows its
// terminator counts too.
int tvri_color_equal(const ref_color* a, const ref_color* b) {
  if (a == b) return 1;
  if (!a || !b) return 0;
  auto same3 = [](const double* x, const double* y) { return x[0] == y[0] && x[1] == y[1] && x[2] == y[2]; };
  return same3(a->maximum, b->maximum) && a->ambient == b->ambient && a->diffuse == b->diffuse &&
         a->specular == b->specular && a->spec_coef == b->spec_coef && a->transmission == b->transmission &&
         a->threshold == b->threshold && same3(a->highlight, b->highlight) &&
         a->reflection == b->reflection && a->bump_height == b->bump_height &&
         std::strcmp(a->bump, b->bump) == 0 && a->decal_intensity == b->decal_intensity &&
         std::strcmp(a->decal, b->decal) == 0 && std::strcmp(a->texture, b->texture) == 0 &&
         std::memcmp(a->name, b->name, sizeof a->name) == 0;
}

// Widening keeps the float's value: 0.9f becomes about 0.89999998, which tvri_color_equal does not
// take as equal to a double 0.9. The texts are copied raw, so their last unit is forced to 0.
void tvri_color_widen(const ref_color_flt* f, ref_color* d) {
  std::memset(d, 0, sizeof *d);
  for (int i = 0; i < 3; ++i) {
    d->maximum[i] = f->maximum[i];
    d->highlight[i] = f->highlight[i];
  }
  d->ambient = f->ambient;
  d->diffuse = f->diffuse;
  d->specular = f->specular;
  d->spec_coef = f->spec_coef;
  d->transmission = f->transmission;
  d->threshold = f->threshold;
  d->gl_ind = f->gl_ind;
  d->reflection = f->reflection;
  d->bump_height = f->bump_height;
  d->decal_intensity = f->decal_intensity;
  std::memcpy(d->bump, f->bump, sizeof d->bump);
  std::memcpy(d->decal, f->decal, sizeof d->decal);
  std::memcpy(d->texture, f->texture, sizeof d->texture);
  std::memcpy(d->name, f->name, sizeof d->name);
  d->bump[32] = d->decal[32] = d->texture[32] = 0;
  d->name[32] = 0;
}

ref_color* tvri_color_prop_share(const ref_color* color, int tag_a, int value, int tag_b) {
  if (!color) return nullptr;
  std::lock_guard<std::mutex> hold(g_share_lock);
  for (const SharedColor& s : shared())
    if (s.tag_a == tag_a && s.tag_b == tag_b && tvri_color_equal(s.color, color)) return s.color;
  auto* c = static_cast<ref_color*>(getmem(sizeof(ref_color)));
  *c = *color;
  // The size before the push is the new record's position: with only the default present it is 1,
  // and itvrColorrefFromColorProp then names the reference Ref_color1.
  c->gl_ind = static_cast<int32_t>(shared().size());
  shared().push_back({c, tag_b, value, tag_a});
  return c;
}

int tvri_color_prop_index(const ref_color* color, int tag_a, int tag_b) {
  if (!color) return -1;
  std::lock_guard<std::mutex> hold(g_share_lock);
  const auto& v = shared();
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].tag_a == tag_a && v[i].tag_b == tag_b && tvri_color_equal(v[i].color, color))
      return static_cast<int>(i);
  return -1;
}

int tvri_color_prop_count() {
  std::lock_guard<std::mutex> hold(g_share_lock);
  return static_cast<int>(shared().size());
}

void tvri_mdd_set_read_colors(ref_color_table* table) { t_read_colors = table; }
ref_color_table* tvri_mdd_read_colors() { return t_read_colors; }

// -1 is the index tvri_mdd_get_write_color_id gives for the default colour, so it yields null
// silently; other bad indexes and empty slots warn first.
ref_color* tvri_mdd_get_read_color(int index) {
  if (index < 0 || index >= table_count(t_read_colors) || !t_read_colors->colors[index]) {
    if (index != -1) dbg_err_warn("tvri_mdd_get_read_color", "color not valid");
    return nullptr;
  }
  return t_read_colors->colors[index];
}

// Returns the shared record, not the table's own, so the result stays valid after
// tvri_color_table_free.
ref_color* tvri_mdd_read_color(int index, int release) {
  (void)release;  // below 969 the static colour properties would stand for the default
  if (index < 0) return nullptr;
  ref_color* c = tvri_mdd_get_read_color(index);
  return c ? tvri_color_prop_share(c, 0, 1, 0) : nullptr;
}

void tvri_mdd_set_write_colors(ref_color_table* table) { t_write_colors = table; }

// Gives the position in the table, not gl_ind. -1 covers a null colour, an empty table and a
// colour not found, and reads back as null.
int tvri_mdd_get_write_color_id(const ref_color* color) {
  if (!color) return -1;
  int n = table_count(t_write_colors);
  if (n == 0) {
    dbg_err_warn("tvri_mdd_get_write_color_id", "empty color table");
    return -1;
  }
  for (int i = 0; i < n; ++i)
    if (tvri_color_equal(t_write_colors->colors[i], color)) return i;
  return -1;
}

// Frees the records along with the array, so the table passed in must own them and not point at
// shared records.
void tvri_color_table_free(ref_color_table* table) {
  if (!table || !table->colors) return;
  for (int i = 0, n = XAR_COUNT(&table->colors); i < n; ++i) rlsmem(table->colors[i]);
  XAR_FREE(&table->colors);
}
