// Colour scheme, colour properties, object colour tables and colour values.
#include "tvr/tvrtoolkit/appearance/tvr_scheme_color.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_hooks.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "ugc/ugc_dd.h"

namespace {

// Keeps the colour scheme in use, manages colour-property records and the tables that assign them
// to objects, and converts colours between packed words, rgb and hsv. One state object behind a
// mutex holds the active default, the background words, the system colour table and the tolerance;
// switching the scheme replaces all of these but the tolerance. Records own their texts and not
// their surface property, and object tables refer to records by index without owning them. An
// object's colour comes from an inherited colour, its table entry or a host hook, and falls back
// to the active default. The last part describes records to the dictionary reader.
#define SC(id, name, r, g, b) {id, {r, g, b}, u##name}
// The position in the table is not the id: TEST_COLOR has id 7 but stands after id 17, and 11, 13
// and 14 have no row. Look rows up with tvri_system_color, not by index.
const TvrSystemColor kCurrentTable[TVR_SYSTEM_COLOR_COUNT] = {
    SC(0, "LETTER_COLOR", 1.0, 1.0, 0.0),
    SC(1, "HIGHLITE_COLOR", 0.5804, 0.0, 0.1608),
    SC(2, "DRAWING_COLOR", 1.0, 1.0, 1.0),
    SC(3, "BACKGROUND_COLOR", 0.2, 0.1961, 0.1804),
    SC(4, "HALF_TONE_COLOR", 0.5882, 0.5804, 0.5412),
    SC(5, "EDGE_HIGHLITE_COLOR", 0.2157, 1.0, 0.149),
    SC(6, "DIMMED_COLOR", 0.3686, 0.3647, 0.349),
    SC(8, "ERROR_COLOR", 0.5647, 0.0, 0.6824),
    SC(9, "WARNING_COLOR", 0.2039, 0.6275, 0.9373),
    SC(10, "ATTENTION_COLOR", 0.0745, 0.549, 0.1804),
    SC(12, "CURVE_COLOR", 0.2353, 0.2196, 1.0),
    SC(15, "BCKGRD_HIGH_SHADOW_COLOR", 0.7, 0.7, 0.8),
    SC(16, "BCKGRD_LOW_SHADOW_COLOR", 0.35, 0.35, 0.55),
    SC(17, "BCKGRD_HIGHLIGHT_COLOR", 0.28, 0.5, 0.73),
    SC(7, "TEST_COLOR", 1.0, 1.0, 1.0),
    SC(18, "PRESEL_HIGHLIGHT_COLOR", 0.0, 1.0, 1.0),
    SC(19, "SELECTED_COLOR", 1.0, 0.0, 0.2),
    SC(20, "SECONDARY_SELECTED_COLOR", 1.0, 0.5412, 0.0),
    SC(21, "PREVIEW_GEOM_COLOR", 1.0, 1.0, 0.0),
    SC(22, "SECONDARY_PREVIEW_COLOR", 0.9882, 1.0, 0.7765),
    SC(23, "DATUM_COLOR", 0.6667, 0.4627, 0.2196),
    SC(24, "QUILT_COLOR", 0.9294, 0.251, 0.7804),
};
// Carries the same ids in the same order as kCurrentTable, so a position found in one table means
// the same colour in the other.
const TvrSystemColor kPreReleaseTable[TVR_SYSTEM_COLOR_COUNT] = {
    SC(0, "LETTER_COLOR", 1.0, 1.0, 0.0),
    SC(1, "HIGHLITE_COLOR", 0.6118, 0.0, 0.2157),
    SC(2, "DRAWING_COLOR", 1.0, 1.0, 1.0),
    SC(3, "BACKGROUND_COLOR", 0.0, 0.07, 0.197),
    SC(4, "HALF_TONE_COLOR", 0.4, 0.4, 0.4),
    SC(5, "EDGE_HIGHLITE_COLOR", 0.0, 0.0, 1.0),
    SC(6, "DIMMED_COLOR", 0.71, 0.71, 0.71),
    SC(8, "ERROR_COLOR", 1.0, 0.0, 1.0),
    SC(9, "WARNING_COLOR", 0.349, 0.7216, 1.0),
    SC(10, "ATTENTION_COLOR", 0.0, 1.0, 0.0),
    SC(12, "CURVE_COLOR", 1.0, 0.67, 0.0),
    SC(15, "BCKGRD_HIGH_SHADOW_COLOR", 0.7, 0.7, 0.8),
    SC(16, "BCKGRD_LOW_SHADOW_COLOR", 0.35, 0.35, 0.55),
    SC(17, "BCKGRD_HIGHLIGHT_COLOR", 0.28, 0.5, 0.73),
    SC(7, "TEST_COLOR", 1.0, 1.0, 1.0),
    SC(18, "PRESEL_HIGHLIGHT_COLOR", 0.0, 1.0, 1.0),
    SC(19, "SELECTED_COLOR", 1.0, 0.0, 0.0),
    SC(20, "SECONDARY_SELECTED_COLOR", 1.0, 0.4784, 0.0),
    SC(21, "PREVIEW_GEOM_COLOR", 0.9843, 1.0, 0.702),
    SC(22, "SECONDARY_PREVIEW_COLOR", 0.7098, 0.7098, 0.7098),
    SC(23, "DATUM_COLOR", 0.6, 0.4549, 0.1961),
    SC(24, "QUILT_COLOR", 0.5804, 0.0, 0.702),
};
#undef SC

// Packed the way rgb_to_true_color does it: the 0x20000000 mark, then 8 bits each of red, green
// and blue. The first word holds 158, 155 and 145.
constexpr uint32_t kCurrentBackground[2] = {0x209e9b91u, 0x20e3e1d5u};
constexpr uint32_t kPreReleaseBackground[2] = {0x20005d9bu, 0x20001132u};

TvrColorProp make_prop(double r, double g, double b, double amb, double dif, double spec,
                       double coef, double trans, double hr, double hg, double hb) {
  // Starts from zeros, so the text pointers, the surface property and gl_ind are null or 0. That
  // is what lets these records be copied by plain assignment without sharing a text.
  TvrColorProp p{};
  p.maximum[0] = r;
  p.maximum[1] = g;
  p.maximum[2] = b;
  p.ambient = amb;
  p.diffuse = dif;
  p.specular = spec;
  p.spec_coef = coef;
  p.transmission = trans;
  p.threshold = 90;
  p.highlight[0] = hr;
  p.highlight[1] = hg;
  p.highlight[2] = hb;
  p.reflection = 0.25;
  p.bump_height = 0.5;
  p.decal_intensity = 1.0;
  return p;
}

const TvrColorProp kBuiltInDefault = make_prop(1, 1, 1, 0.9, 0.9, 0.5, 0.5, 0, 1, 1, 1);
const TvrColorProp kCurrentDefault = make_prop(0.8784, 0.949, 1.0, 0.5, 0.8, 0.13, 0.13, 0, 1, 1, 1);
const TvrColorProp kBlack = make_prop(0, 0, 0, 1.0, 1.0, 1.0, 0.5, 0.5, 0.8, 0.8, 0.8);

// The scheme state. The records are plain values (no texts), so a switch
// only copies numbers.
struct SchemeState {
  // Not recursive. A function that holds it must not call one that locks again, and
  // tvri_colors_close and the record comparison do so through the tolerance.
  std::mutex lock;
  // The flag as last passed to the switch, returned by the next switch. in_use is a separate word
  // that can also be written on its own.
  int32_t requested = 0;
  int32_t in_use = 0;
  TvrColorProp active = kCurrentDefault;
  // Handed out by tvri_get_unset_color_prop, which marks it with a negative colour on request. A
  // scheme switch resets it to the plain default.
  TvrColorProp unset = kCurrentDefault;
  uint32_t background[2] = {kCurrentBackground[0], kCurrentBackground[1]};
  const TvrSystemColor* table = kCurrentTable;
  double tolerance = 0.1;
};

SchemeState& state() {
  // Built on the first call, and the language makes that first call safe between threads. What
  // happens to the members afterwards is guarded by the lock.
  static SchemeState s;
  return s;
}

using Lock = std::lock_guard<std::mutex>;

char* dup_text(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s);
  auto* d = static_cast<char*>(getmem(static_cast<int>(n + 1)));
  // The length n + 1 includes the closing zero, so an empty text gives a block of one byte, and
  // only a null text gives null.
  std::memcpy(d, s, n + 1);
  return d;
}

wchar16* dup_wide(const wchar16* s) {
  if (!s) return nullptr;
  auto* d = static_cast<wchar16*>(getmem(static_cast<int>(sizeof(wchar16)) * (wstr_len(s) + 1)));
  wstr_copy(d, s);
  return d;
}

// Strictly less, so a difference that comes out at 0.01 or more is not near. A value that is no
// number is near nothing, not even itself.
bool near(double a, double b) { return std::fabs(a - b) < 0.01; }

void* copy_block(const void* block) {
  if (!block) return nullptr;
  // The size is asked from the allocator, because the block's type is not known here. So the block
  // must be the start of a getmem allocation, and pointers inside it are copied as they are, not
  // followed.
  int n = debug_getmem_size(block);
  if (n <= 0) return nullptr;
  void* d = getmem(n);
  std::memcpy(d, block, static_cast<size_t>(n));
  return d;
}

}  // namespace

// ---- Scheme ----

int32_t set_use_pre_kqz_color_scheme(int32_t flag) {
  SchemeState& s = state();
  Lock l(s.lock);
  int32_t old = s.requested;
  s.requested = flag;
  // Tested before the record is overwritten. The assignments below would silently drop a surface
  // property attached to the active default.
  if (s.active.surfprop)
    dbg_err_crash("set_use_pre_kqz_color_scheme", "Default color scheme has tvr surface property");
  if (flag) {
    s.in_use = 1;
    s.background[0] = kPreReleaseBackground[0];
    s.background[1] = kPreReleaseBackground[1];
    // Both records start afresh, so a colour set with tvri_set_default_max_color is gone after a
    // switch, even when the same scheme is chosen again. Background words set by a caller are
    // replaced in the same way.
    s.active = s.unset = kBuiltInDefault;
    s.table = kPreReleaseTable;
  } else {
    s.in_use = 0;
    s.background[0] = kCurrentBackground[0];
    s.background[1] = kCurrentBackground[1];
    s.active = s.unset = kCurrentDefault;
    s.table = kCurrentTable;
  }
  // Returns the flag of the previous call, not in_use. After a call with 5 the next one returns 5,
  // while in_use was 1.
  return old;
}

int32_t tvri_get_use_pre_scheme() {
  Lock l(state().lock);
  return state().in_use;
}

int32_t tvri_set_use_pre_scheme(int32_t word) {
  Lock l(state().lock);
  int32_t old = state().in_use;
  // Changes the word alone: the table, the defaults and the background stay as they are. Use
  // set_use_pre_kqz_color_scheme to switch the colours.
  state().in_use = word;
  return old;
}

// Points at the live record, so what the caller sees changes with the next scheme switch.
// tvri_copy_default_color_prop gives a copy that stays.
const TvrColorProp* tvrGetDefaultColorProp() { return &state().active; }
const TvrColorProp* tvri_get_current_default_color_prop() { return &kCurrentDefault; }
const TvrColorProp* tvrGetStaticColorProps() { return &kBuiltInDefault; }

void tvri_copy_default_color_prop(TvrColorProp* out) {
  if (!out) return;
  TvrColorProp copy;
  {
    Lock l(state().lock);
    copy = state().active;
  }
  // Runs after the lock is released, so that texts are not allocated or freed under it. The output
  // must already be a valid record, as its old texts are freed.
  tvri_color_prop_copy(out, &copy);
}

// The result is 1 for a null colour too, and nothing is changed in that case. The values are
// stored without clamping.
int tvri_set_default_max_color(const double* rgb) {
  if (!rgb) return 1;
  Lock l(state().lock);
  for (int i = 0; i < 3; ++i) state().active.maximum[i] = rgb[i];
  return 1;
}

const TvrColorProp* tvri_get_unset_color_prop() {
  SchemeState& s = state();
  Lock l(s.lock);
  // The mark is set on demand because a scheme switch resets this record. With -1 as red,
  // tvri_color_invalid reports it as having no colour; the other fields keep their defaults.
  if (!(s.unset.maximum[0] < 0)) s.unset.maximum[0] = s.unset.maximum[1] = s.unset.maximum[2] = -1;
  return &s.unset;
}

const TvrColorProp* tvri_get_black_color_prop() { return &kBlack; }

int tvri_is_default_color_prop(const TvrColorProp* record) {
  TvrColorProp copy;
  {
    Lock l(state().lock);
    // The snapshot is taken first and compared after the lock is released. The comparison reads
    // the tolerance under the same mutex, so comparing while holding it would block for good.
    copy = state().active;
  }
  return tvri_color_prop_equal(record, &copy);
}

const TvrSystemColor* tvri_get_color_table() {
  Lock l(state().lock);
  return state().table;
}

// 0 is the current table and 1 the pre-release one, whatever scheme is in use; another number
// gives null.
const TvrSystemColor* tvri_get_scheme_color_table(int32_t n) {
  return n == 0 ? kCurrentTable : n == 1 ? kPreReleaseTable : nullptr;
}

const TvrSystemColor* tvri_system_color(int32_t id) {
  // The lock covers fetching the pointer only. Both tables are constant, so the scan can go on
  // unlocked even if the scheme is switched meanwhile. An id without a row, such as 11, gives
  // null.
  const TvrSystemColor* t = tvri_get_color_table();
  for (int i = 0; i < TVR_SYSTEM_COLOR_COUNT; ++i)
    if (t[i].id == id) return &t[i];
  return nullptr;
}

void tvri_set_scheme_background(uint32_t first, uint32_t second) {
  Lock l(state().lock);
  state().background[0] = first;
  state().background[1] = second;
}

void tvri_get_scheme_background(uint32_t* first, uint32_t* second) {
  Lock l(state().lock);
  if (first) *first = state().background[0];
  if (second) *second = state().background[1];
}

double tvri_get_color_tolerance() {
  Lock l(state().lock);
  return state().tolerance;
}

double tvri_set_color_tolerance(double value) {
  Lock l(state().lock);
  double old = state().tolerance;
  state().tolerance = value;
  return old;
}

TvrStatus TvrGetSchemeBackgroundColors(double* first, double* second) {
  if (!itvrGetContext()) return TVR_NOT_STARTED;
  if (!first || !second) return TVR_NULL_OUTPUT;
  uint32_t w[2];
  tvri_get_scheme_background(&w[0], &w[1]);
  double* out[2] = {first, second};
  for (int k = 0; k < 2; ++k) {
    // Undoes the packing: a byte of 158 gives 158 / 255, about 0.6196. The mark and tag bits above
    // bit 23 are left out.
    out[k][0] = ((w[k] >> 16) & 0xff) / 255.0;
    out[k][1] = ((w[k] >> 8) & 0xff) / 255.0;
    out[k][2] = (w[k] & 0xff) / 255.0;
  }
  return TVR_OK;
}

TvrStatus TvrSetSchemeBackgroundColors(const double* first, const double* second) {
  if (!itvrGetContext()) return TVR_NOT_STARTED;
  if (!first || !second) return TVR_NULL_OUTPUT;
  // Each channel is rounded to 8 bits, so reading back may differ slightly: 0.5 is stored as 128
  // and comes back as about 0.502. Values outside 0 to 1 are clamped.
  tvri_set_scheme_background(rgb_to_true_color(0, first), rgb_to_true_color(0, second));
  return TVR_OK;
}

// ---- Colour-property records ----

TvrColorProp* tvri_color_prop_alloc() {
  return static_cast<TvrColorProp*>(getmem(sizeof(TvrColorProp)));
}

void tvri_color_prop_init_default(TvrColorProp* record) {
  if (!record) return;
  // Frees the old texts first, so the record must already hold valid or null text pointers. Raw
  // memory has to be cleared before this call.
  tvri_color_prop_free_texts(record);
  *record = kBuiltInDefault;
}

// Nulls the four pointers as well as freeing them, so the record can be refilled or freed later.
// surfprop is not touched, as the record does not own it.
void tvri_color_prop_free_texts(TvrColorProp* r) {
  if (!r) return;
  rlsmem_and_null(&r->name);
  rlsmem_and_null(&r->bump);
  rlsmem_and_null(&r->decal);
  rlsmem_and_null(&r->texture);
}

int tvri_color_prop_copy(TvrColorProp* destination, const TvrColorProp* source) {
  if (!destination) return 0;
  TvrColorProp from;
  if (source) {
    // A plain copy, so for the moment it shares the source's texts; the duplicates are made below,
    // after the numbers are in place.
    from = *source;
  } else {
    // A null source means the active default. This path takes the state lock, so the caller must
    // not hold it.
    Lock l(state().lock);
    from = state().active;
  }
  tvri_color_prop_free_texts(destination);
  *destination = from;
  destination->name = dup_wide(from.name);
  destination->bump = dup_text(from.bump);
  destination->decal = dup_text(from.decal);
  destination->texture = dup_text(from.texture);
  // The surface property is not carried over, because the record does not own it and the copy
  // would have no say in how long it lives.
  destination->surfprop = nullptr;
  return 1;
}

void tvri_color_prop_free(TvrColorProp* record) {
  if (!record) return;
  tvri_color_prop_free_texts(record);
  // Releases the record itself too, so it must have come from getmem, as tvri_color_prop_alloc
  // does. For a record on the stack or in an array, free the texts only.
  rlsmem(record);
}

int tvri_color_prop_set_name(TvrColorProp* record, const wchar16* name) {
  if (!record) return 0;
  rlsmem_and_null(&record->name);
  record->name = dup_wide(name);
  return 1;
}

int tvri_color_prop_get_colors(const TvrColorProp* record, double* r, double* g, double* b) {
  if (!record) return 0;
  if (r) *r = record->maximum[0];
  if (g) *g = record->maximum[1];
  if (b) *b = record->maximum[2];
  return 1;
}

int tvri_color_prop_from_packed(uint32_t packed, TvrColorProp* record) {
  // Resets the whole record, so material values and texts go back to the built-in default, not to
  // the active one. The top 8 bits of the word are ignored: 0x00ff8000 gives red 1, green about
  // 0.502 and blue 0.
  tvri_color_prop_init_default(record);
  record->maximum[0] = ((packed >> 16) & 0xff) / 255.0;
  record->maximum[1] = ((packed >> 8) & 0xff) / 255.0;
  record->maximum[2] = (packed & 0xff) / 255.0;
  return 1;
}

uint32_t tvri_color_prop_to_true_color(const TvrColorProp* record, uint32_t* out) {
  // A null record is passed on as a null colour, which rgb_to_true_color answers with 0x20000000,
  // black with the mark set.
  uint32_t w = rgb_to_true_color(0, record ? record->maximum : nullptr);
  if (out) *out = w;
  return w;
}

int tvri_color_invalid(const TvrColorProp* record) {
  // Looks at red alone, where the unset record carries -1. Written with a negation so that a value
  // that is no number counts as invalid too.
  return !record || !(record->maximum[0] >= 0);
}

int tvri_color_prop_equal(const TvrColorProp* a, const TvrColorProp* b) {
  if (a == b) return 1;
  if (!a || !b) return 0;
  // The colours use the adjustable tolerance and the single values a fixed 0.01. Map texts match
  // by pointer, the name by content. gl_ind, bump_height, decal_intensity and surfprop play no
  // part in the result.
  return tvri_colors_close(a->maximum, b->maximum) && near(a->ambient, b->ambient) &&
         near(a->diffuse, b->diffuse) && near(a->specular, b->specular) &&
         near(a->spec_coef, b->spec_coef) && near(a->transmission, b->transmission) &&
         a->threshold == b->threshold && tvri_colors_close(a->highlight, b->highlight) &&
         near(a->reflection, b->reflection) && a->texture == b->texture && a->decal == b->decal &&
         a->bump == b->bump && tvri_wname_equal(a->name, b->name);
}

int32_t tvri_color_prop_find(TvrColorProp* const* records, int32_t count, const TvrColorProp* record) {
  // Returns the first match. Because the comparison has a tolerance, several records may match,
  // and an earlier one wins over a closer one.
  for (int32_t i = 0; records && i < count; ++i)
    if (tvri_color_prop_equal(records[i], record)) return i;
  return -1;
}

// ---- Field access ----

namespace {

template <class T>
void put(T* out, const T& value) {
  if (out) *out = value;
}
void put3(double* out, const double* value) {
  if (out) std::memcpy(out, value, 3 * sizeof(double));
}
template <class T>
void take(T& field, const T* value) {
  if (value) field = *value;
}
void take3(double* field, const double* value) {
  if (value) std::memcpy(field, value, 3 * sizeof(double));
}
void take_text(char*& field, const char* const* value) {
  // Two levels of pointer keep two wishes apart: a null value leaves the field alone, while a
  // pointer to a null text clears it.
  if (!value) return;
  rlsmem_and_null(&field);
  field = dup_text(*value);
}

}  // namespace

int tvri_color_prop_get(const TvrColorProp* r, const wchar16** name, double* maximum,
                        double* highlight, double* ambient, double* diffuse, double* specular,
                        double* spec_coef, double* transmission, int32_t* gl_ind,
                        int32_t* threshold, double* reflection, double* bump_height,
                        const char** bump, double* decal_intensity, const char** decal,
                        const char** texture) {
  if (!r) return 0;
  // The type is spelled out because the output points to a const text and the field does not, so
  // the compiler could not deduce one type from both. The text stays the record's own and must not
  // be freed by the caller.
  put<const wchar16*>(name, r->name);
  put3(maximum, r->maximum);
  put3(highlight, r->highlight);
  put(ambient, r->ambient);
  put(diffuse, r->diffuse);
  put(specular, r->specular);
  put(spec_coef, r->spec_coef);
  put(transmission, r->transmission);
  put(gl_ind, r->gl_ind);
  put(threshold, r->threshold);
  put(reflection, r->reflection);
  put(bump_height, r->bump_height);
  put<const char*>(bump, r->bump);
  put(decal_intensity, r->decal_intensity);
  put<const char*>(decal, r->decal);
  put<const char*>(texture, r->texture);
  return 1;
}

int tvri_color_prop_set(TvrColorProp* r, const wchar16* const* name, const double* maximum,
                        const double* highlight, const double* ambient, const double* diffuse,
                        const double* specular, const double* spec_coef,
                        const double* transmission, const int32_t* gl_ind,
                        const int32_t* threshold, const double* reflection,
                        const double* bump_height, const char* const* bump,
                        const double* decal_intensity, const char* const* decal,
                        const char* const* texture) {
  if (!r) return 0;
  // A null argument means "keep", here and for every other field. For the name and the three maps,
  // a pointer to null means "clear".
  if (name) tvri_color_prop_set_name(r, *name);
  take3(r->maximum, maximum);
  take3(r->highlight, highlight);
  take(r->ambient, ambient);
  take(r->diffuse, diffuse);
  take(r->specular, specular);
  take(r->spec_coef, spec_coef);
  take(r->transmission, transmission);
  take(r->gl_ind, gl_ind);
  take(r->threshold, threshold);
  take(r->reflection, reflection);
  take(r->bump_height, bump_height);
  take_text(r->bump, bump);
  take(r->decal_intensity, decal_intensity);
  take_text(r->decal, decal);
  take_text(r->texture, texture);
  return 1;
}

int tvri_color_prop_set_colors(TvrColorProp* r, double red, double green, double blue) {
  if (!r) return 0;
  r->maximum[0] = red;
  r->maximum[1] = green;
  r->maximum[2] = blue;
  return 1;
}

const wchar16* tvri_color_prop_get_name(const TvrColorProp* r) { return r ? r->name : nullptr; }
// A null record gives 0, which is also a possible key. tvri_color_prop_key_at answers -1 for a
// missing record instead.
int32_t tvri_color_prop_get_key(const TvrColorProp* r) { return r ? r->gl_ind : 0; }

int tvri_color_prop_set_key(TvrColorProp* r, int32_t key) {
  if (!r) return 0;
  r->gl_ind = key;
  return 1;
}

double tvri_color_prop_get_transmission(const TvrColorProp* r) { return r ? r->transmission : 0; }

int tvri_color_prop_set_transmission(TvrColorProp* r, double value) {
  if (!r) return 0;
  r->transmission = value;
  return 1;
}

int tvri_color_prop_get_maps(const TvrColorProp* r, const char** bump, const char** decal,
                             const char** texture) {
  return tvri_color_prop_get(r, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, bump, nullptr, decal,
                             texture);
}

int tvri_color_prop_set_maps(TvrColorProp* r, const char* bump, const char* decal,
                             const char* texture) {
  // Passes the addresses of its parameters, so a null map reaches take_text as "clear" and not as
  // "keep". tvri_color_prop_clear_maps depends on this.
  return tvri_color_prop_set(r, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, &bump, nullptr, &decal,
                             &texture);
}

int tvri_color_prop_clear_maps(TvrColorProp* r) { return tvri_color_prop_set_maps(r, nullptr, nullptr, nullptr); }

void* tvri_color_prop_get_surfprop(const TvrColorProp* r) { return r ? r->surfprop : nullptr; }

int tvri_color_prop_set_surfprop(TvrColorProp* r, void* surfprop) {
  if (!r) return 0;
  // Stores the pointer as it is and frees nothing, neither the old one now nor the new one later.
  // The caller keeps charge of both.
  r->surfprop = surfprop;
  return 1;
}

void tvri_color_prop_print(const char* title, const TvrColorProp* r) {
  if (!r) return;
  itvrLogf("%s\n    max(%f %f %f), highlight(%f %f %f) \n", title ? title : "", r->maximum[0],
           r->maximum[1], r->maximum[2], r->highlight[0], r->highlight[1], r->highlight[2]);
  itvrLogf("amb(%f) dif(%f) spec(%f) sp_coef(%f) \n", r->ambient, r->diffuse, r->specular,
           r->spec_coef);
  itvrLogf("reflec(%f) trans(%f) thresh(%d) index(%d) \n", r->reflection, r->transmission,
           static_cast<int>(r->threshold), static_cast<int>(r->gl_ind));
}

// ---- Arrays of records ----

TvrColorProp** tvri_color_prop_array_new() { return tvri_color_prop_array_make(0, 10); }

TvrColorProp** tvri_color_prop_array_make(int32_t count, int32_t step) {
  // A negative count is taken as 0 and a step below 1 as 10. Appended records come after the count
  // slots that exist from the start.
  if (count < 0) count = 0;
  return static_cast<TvrColorProp**>(xar_alloc(count, sizeof(TvrColorProp*), step > 0 ? step : 10));
}

void tvri_color_prop_array_empty(TvrColorProp*** holder) {
  // Drops the pointers but frees no record, and keeps the array for reuse. If the array owns the
  // records, free them before this call.
  if (holder && *holder) XAR_RESIZE(holder, 0);
}

int32_t tvri_color_prop_add_unique(TvrColorProp* record, TvrColorProp*** holder) {
  if (!record || !holder) return -1;
  if (!*holder) *holder = tvri_color_prop_array_new();
  int32_t at = tvri_color_prop_find(*holder, XAR_COUNT(holder), record);
  // On a match the new record is not stored, and the caller still has to free it. Compare the
  // record at the returned index with the one passed in to see which case occurred.
  if (at >= 0) return at;
  // Stores the caller's pointer, not a copy, so the record must live as long as the array refers
  // to it.
  xar_alloc_or_append(holder, 1, sizeof(TvrColorProp*), 10, &record);
  return XAR_COUNT(holder) - 1;
}

void tvri_color_prop_merge(TvrColorProp*** destination, TvrColorProp* const* source) {
  // Both arrays then point to the same records, so these may be freed through one of them only. A
  // null source adds nothing.
  for (int32_t i = 0; source && i < XAR_COUNT(&source); ++i)
    tvri_color_prop_add_unique(source[i], destination);
}

TvrColorProp* tvri_color_prop_at(TvrColorProp* const* array, int32_t index) {
  // The accessors below go through this test, so a null array, a bad index and an empty slot all
  // end in their "nothing" answer.
  return array && index >= 0 && index < XAR_COUNT(&array) ? array[index] : nullptr;
}

const wchar16* tvri_color_prop_name_at(TvrColorProp* const* array, int32_t index) {
  return tvri_color_prop_get_name(tvri_color_prop_at(array, index));
}

int32_t tvri_color_prop_key_at(TvrColorProp* const* array, int32_t index) {
  TvrColorProp* r = tvri_color_prop_at(array, index);
  return r ? r->gl_ind : -1;
}

int tvri_color_prop_colors_at(TvrColorProp* const* array, int32_t index, double* rgb) {
  TvrColorProp* r = tvri_color_prop_at(array, index);
  if (!r || !rgb) return 0;
  put3(rgb, r->maximum);
  return 1;
}

// ---- Comparisons ----

int tvri_wname_equal(const wchar16* a, const wchar16* b) {
  // Two missing names are equal, a missing and an empty one are not.
  return (!a && !b) || (a && b && wstr_cmp(a, b) == 0);
}

int tvri_matrix_close(const double a[4][3], const double b[4][3]) {
  // The negated test makes an element that is no number count as different.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      if (!(std::fabs(a[i][j] - b[i][j]) < 0.00001)) return 0;
  return 1;
}

int tvri_surface_prop_equal(const TvrColorPlacement* a, const TvrColorPlacement* b) {
  if (a == b) return 1;
  if (!a || !b) return 0;
  const float fa[5] = {a->horizontal, a->vertical, a->rotate, a->width_scale, a->height_scale};
  const float fb[5] = {b->horizontal, b->vertical, b->rotate, b->width_scale, b->height_scale};
  // The five placement numbers may differ by less than 0.01; the matrix is held to 0.00001, and
  // the flags and the type must be the same.
  for (int i = 0; i < 5; ++i)
    if (!(std::fabs(fa[i] - fb[i]) < 0.01f)) return 0;
  return tvri_matrix_close(a->local_sys, b->local_sys) && a->freeze_xform == b->freeze_xform &&
         a->type == b->type && a->flip_horizontal == b->flip_horizontal &&
         a->flip_vertical == b->flip_vertical;
}

double tvri_color_dist2(const double* a, const double* b) {
  double d = 0;
  // Stays squared to save the root, so callers compare it with a squared limit.
  for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

int tvri_colors_close(const double* a, const double* b) {
  double t = tvri_get_color_tolerance();
  // Squares the tolerance to match. At 0.1 the limit is 0.01: a shift of 0.05 in all three
  // channels gives 0.0075 and is close, one of 0.06 gives 0.0108 and is not. With a tolerance of 0
  // not even identical colours are close. Reading the tolerance locks the scheme state.
  return tvri_color_dist2(a, b) < t * t;
}

int tvri_colors_close_checked(const double* a, const double* b) {
  return a && b && tvri_colors_close(a, b);
}

double tvri_nearest_color(TvrColorProp* const* records, int32_t count, const double* rgb,
                          int32_t* index) {
  double best = 999999999.9999999;
  int32_t at = -1;
  for (int32_t i = 0; records && rgb && i < count; ++i) {
    if (!records[i]) continue;
    double d = tvri_color_dist2(records[i]->maximum, rgb);
    // Strictly less, so the first of several equally near records wins. With no usable record the
    // index stays -1 and the large starting value is returned.
    if (d < best) {
      best = d;
      at = i;
    }
  }
  if (index) *index = at;
  return best;
}

int32_t tvri_find_near_color(TvrColorProp* const* records, int32_t count, const double* rgb) {
  int32_t at = -1;
  double d = tvri_nearest_color(records, count, rgb, &at);
  // The limit is 0.1 squared as a double, and it is fixed: tvri_set_color_tolerance has no effect
  // here. An empty list returns the huge distance and so also ends as -1.
  return d > 0.010000000000000002 ? -1 : at;
}

// ---- Colour values ----

uint32_t tvri_color_channel(double c) {
  // Clamped first: outside 0..1 the truncated value would wrap (1.2 gave 50).
  if (!(c >= 0.0)) c = 0.0;
  if (c > 1.0) c = 1.0;
  // Adding 0.5 rounds to the nearest step: 0.5 becomes 128 and 1.0 becomes 255. The clamping above
  // keeps the result within 8 bits.
  return static_cast<uint32_t>(c * 255.0 + 0.5) & 0xff;
}

uint32_t rgb_to_true_color(int32_t tag, const double* rgb) {
  if (!rgb) {
    if (tvrGetDebugOption(TVR_DBG_DISPLAY)) itvrLogf("rgb_to_true_color: not given rgb to encode\n");
    // The same word as tagged 0 black, so the caller cannot tell a missing colour from black. The
    // message appears only with the display debug option on.
    return 0x20000000u;
  }
  // The tag has five bits. A negative one becomes 0 and a larger one wraps, so 33 is stored as 1;
  // without the mask it would run into the mark bit.
  uint32_t t = tag < 0 ? 0 : static_cast<uint32_t>(tag) & 0x1f;
  // Bit 29 marks a true colour, bits 24 to 28 hold the tag, and the lower three bytes are red,
  // green and blue. Tag 0 with (1, 0.5, 0) gives 0x20ff8000.
  return 0x20000000u | t << 24 | tvri_color_channel(rgb[0]) << 16 |
         tvri_color_channel(rgb[1]) << 8 | tvri_color_channel(rgb[2]);
}

// Wants bit 29 set and bit 31 clear. Small system colour ids have neither bit, so both sorts of
// value can share one word.
int tvri_is_true_color(uint32_t word) { return !(word & 0x80000000u) && (word & 0x20000000u); }

int32_t tvri_true_color_tag(uint32_t word) { return static_cast<int32_t>((word >> 24) & 0x1f); }

// A flag of 0 leaves the bit as it is and does not clear it. The bit is the lowest one of blue, so
// setting it moves the colour by at most 1/255.
uint32_t tvri_true_color_set_bit0(uint32_t word, int32_t flag) { return flag ? word | 1u : word; }

int true_color_to_rgb(uint32_t word, int32_t* tag, double* rgb) {
  if (!tvri_is_true_color(word)) {
    // A word of another sort gives black and the result 0, with the tag left unwritten. Callers
    // that ignore the result still get defined rgb values.
    if (rgb) rgb[0] = rgb[1] = rgb[2] = 0;
    return 0;
  }
  if (tag) *tag = tvri_true_color_tag(word);
  if (!rgb) {
    if (tvrGetDebugOption(TVR_DBG_DISPLAY)) itvrLogf("true_color_to_rgb: no array to store rgb to\n");
    return 1;
  }
  rgb[0] = ((word >> 16) & 0xff) / 255.0;
  rgb[1] = ((word >> 8) & 0xff) / 255.0;
  rgb[2] = (word & 0xff) / 255.0;
  return 1;
}

double tvri_true_color_distance(uint32_t a, uint32_t b) {
  double x[3], y[3];
  int32_t tag;
  true_color_to_rgb(a, &tag, x);
  true_color_to_rgb(b, &tag, y);
  // A word that is no true colour is measured as black, because that is what the conversion writes
  // for it.
  return std::sqrt(tvri_color_dist2(x, y));
}

int tvri_color_value_decode(TvrColorValue* record, uint32_t word) {
  if (!record) return 0;
  if (tvri_is_true_color(word)) {
    record->kind = 1;
    int32_t tag;
    true_color_to_rgb(word, &tag, record->rgb);
    return 1;
  }
  // Reached only by words without the true colour form. Anything above the highest id, including
  // words with bit 31 set, is refused and leaves the record untouched.
  if (word <= TVR_SYSTEM_COLOR_MAX_ID) {
    record->kind = 2;
    record->id = static_cast<int32_t>(word);
    return 1;
  }
  return 0;
}

int tvri_color_value_encode(const TvrColorValue* record, uint32_t* word) {
  if (!record || !word) return 0;
  if (record->kind == 1) {
    for (double c : record->rgb)
      if (!(c >= 0 && c <= 1)) return 0;
    *word = rgb_to_true_color(0, record->rgb);
    return 1;
  }
  if (record->kind == 2 && record->id >= 0 && record->id <= TVR_SYSTEM_COLOR_MAX_ID) {
    *word = static_cast<uint32_t>(record->id);
    return 1;
  }
  return 0;
}

void tvri_color_clamp(double* rgb) {
  for (int i = 0; i < 3; ++i) {
    // The negated test also turns a value that is no number into 0; a plain "less than 0" would
    // let it through.
    if (!(rgb[i] >= 0)) rgb[i] = 0;
    if (rgb[i] > 1) rgb[i] = 1;
  }
}

int tvri_hsv_from_value(double value, const double* rgb, double* out) {
  if (!(value >= 0)) value = 0;
  if (value > 1) value = 1;
  // Scales the colour by the clamped value: (1, 0.5, 0) with 0.5 gives (0.5, 0.25, 0). The colour
  // itself is not clamped, and no hue is worked out.
  for (int i = 0; i < 3; ++i) out[i] = rgb[i] * value;
  return 1;
}

void tvri_color_complement(const double* rgb, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = 1 - rgb[i];
}

void tvri_rgb_to_hsv(const double* rgb, double* hsv) {
  int lo = 0, hi = 0;
  for (int i = 1; i < 3; ++i) {
    if (rgb[i] < rgb[lo]) lo = i;
    else if (rgb[i] > rgb[hi]) hi = i;
  }
  double v = rgb[hi];
  double delta = v - rgb[lo];
  double s = v > 1e-9 ? delta / v : 0;
  // Grey and black have no hue, and -1 says so. hsv_to_rgb expects this value when the saturation
  // is 0.
  double h = -1;
  // The test also keeps delta away from 0 before it is used as a divisor.
  if (s >= 1e-9) {
    // The largest channel picks the third of the circle. (1, 0.5, 0) gives 0.5, so 30 degrees; (1,
    // 0, 0.5) gives -30, which is then raised to 330.
    if (hi == 0) h = (rgb[1] - rgb[2]) / delta;
    else if (hi == 1) h = (rgb[2] - rgb[0]) / delta + 2;
    else h = (rgb[0] - rgb[1]) / delta + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  hsv[0] = h;
  hsv[1] = s;
  hsv[2] = v;
}

void hsv_to_rgb(const double* hsv, double* rgb) {
  double h = hsv[0], s = hsv[1], v = hsv[2];
  // A hue that is no number has no sector: grey, as for no saturation.
  if (s >= 1e-9 && std::isfinite(h)) {
    if (h >= 360) h = 0;
    double sector = h / 60;
    int i = static_cast<int>(sector);
    // The table has rows 0 to 5 only. A hue that falls outside, such as -90, returns without
    // writing rgb, so set it beforehand if such hues can occur.
    if (i < 0 || i > 5) return;
    double f = sector - i;
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // One row per 60 degrees. For hue 30 with s and v at 1, sector is 0.5, so p is 0, t is 0.5 and
    // row 0 gives (1, 0.5, 0), the colour that tvri_rgb_to_hsv turns into hue 30.
    const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int k = 0; k < 3; ++k) rgb[k] = table[i][k];
    return;
  }
  if (h > -1e-9 && s < 1e-9 && tvrGetDebugOption(TVR_DBG_DISPLAY))
    itvrLogf("hsv_to_rgb: hue is not UNDEFINED when sat == 0 \n");
  rgb[0] = rgb[1] = rgb[2] = v;
}

// ---- Object colour tables ----

TvrColorTable* tvri_color_table_new() {
  // The other table functions read the counts and pointers straight away, so they rely on getmem
  // returning cleared memory.
  return static_cast<TvrColorTable*>(getmem(sizeof(TvrColorTable)));
}

void tvri_color_table_free(TvrColorTable** table) {
  if (!table || !*table) return;
  TvrColorTable* t = *table;
  for (int32_t i = 0; i < t->num_entries; ++i) {
    rlsmem(t->entries[i].front_placement);
    rlsmem(t->entries[i].back_placement);
  }
  rlsmem(t->entries);
  // Frees the list of pointers, not the records in it, as several tables may share them. The
  // placements above are different: each table owns its own.
  rlsmem(t->props);
  rlsmem(t);
  *table = nullptr;
}

int32_t tvri_color_table_add_prop(TvrColorTable* t, TvrColorProp* prop) {
  if (!t || !prop) return -1;
  int n = t->num_props + 1;
  // Grows by one slot per call, so the list may move and pointers into t->props do not survive an
  // addition.
  t->props = static_cast<TvrColorProp**>(t->props ? relocmem(t->props, n * static_cast<int>(sizeof(void*)))
                                                  : getmem(static_cast<int>(sizeof(void*))));
  t->props[t->num_props] = prop;
  // Returns the index before the increase, which is the number entries store as front or back. The
  // same record may be added twice; tvri_color_prop_list_build merges such repeats.
  return t->num_props++;
}

int tvri_color_table_set_entry(TvrColorTable* t, int32_t key, int32_t front, int32_t back) {
  if (!t) return 0;
  // An existing key is updated and keeps its placements, so a key does not get a second entry. The
  // search needs sorted entries, which is why the sort below ends each call.
  int32_t at = tvri_color_table_find_key(t, key);
  if (at < 0) {
    int n = t->num_entries + 1;
    t->entries = static_cast<TvrColorEntry*>(
        t->entries ? relocmem(t->entries, n * static_cast<int>(sizeof(TvrColorEntry)))
                   : getmem(static_cast<int>(sizeof(TvrColorEntry))));
    at = t->num_entries++;
    t->entries[at] = TvrColorEntry{key, -1, -1, nullptr, nullptr};
  }
  // The indices are stored unchecked, with -1 for "no colour on this side". Readers test them
  // against the list, and tvri_color_prop_list_build clears the bad ones.
  t->entries[at].front = front;
  t->entries[at].back = back;
  tvri_sort_color_list(t);
  return 1;
}

int tvri_color_table_copy(const TvrColorTable* source, TvrColorTable** destination) {
  if (!source || !destination) return 0;
  if (*destination) tvri_color_table_free(destination);
  TvrColorTable* d = tvri_color_table_new();
  // The records are shared with the source and not copied. Adding them in order keeps the
  // positions that the entries refer to.
  for (int32_t i = 0; i < source->num_props; ++i) tvri_color_table_add_prop(d, source->props[i]);
  if (source->num_entries > 0) {
    d->entries = static_cast<TvrColorEntry*>(
        getmem(source->num_entries * static_cast<int>(sizeof(TvrColorEntry))));
    for (int32_t i = 0; i < source->num_entries; ++i) {
      d->entries[i] = source->entries[i];
      // The assignment above shared the placement pointers. Each table frees its own placements,
      // so the copy needs blocks of its own, or they would be released twice.
      d->entries[i].front_placement = copy_block(source->entries[i].front_placement);
      d->entries[i].back_placement = copy_block(source->entries[i].back_placement);
    }
    d->num_entries = source->num_entries;
  }
  *destination = d;
  return 1;
}

int32_t tvri_sort_color_list(TvrColorTable* t) {
  if (!t) return 0;
  // Insertion sort: tables are short and mostly in order already.
  for (int32_t i = 1; i < t->num_entries; ++i) {
    TvrColorEntry e = t->entries[i];
    int32_t j = i;
    // Strictly greater, so equal keys keep their order. Keys are signed, which puts the entry for
    // -1 before those with keys from 0 up.
    while (j > 0 && t->entries[j - 1].dbkey_id > e.dbkey_id) {
      t->entries[j] = t->entries[j - 1];
      --j;
    }
    t->entries[j] = e;
  }
  return t->num_entries;
}

int32_t tvri_color_prop_list_build(TvrColorTable* t) {
  if (!t) return 0;
  int32_t changed = 0;
  // Runs from the end so that removing an entry moves only entries that were already handled.
  for (int32_t i = t->num_entries; i-- > 0;) {
    TvrColorEntry& e = t->entries[i];
    if (e.front >= t->num_props || e.front < -1) { e.front = -1; changed = 100; }
    if (e.back >= t->num_props || e.back < -1) { e.back = -1; changed = 100; }
    // An entry without a colour on either side says nothing, so it goes, and its placements must
    // be freed before its slot is overwritten.
    if (e.front == -1 && e.back == -1) {
      rlsmem(e.front_placement);
      rlsmem(e.back_placement);
      std::memmove(&t->entries[i], &t->entries[i + 1],
                   sizeof(TvrColorEntry) * static_cast<size_t>(t->num_entries - i - 1));
      t->num_entries--;
      changed = 100;
    }
  }
  for (int32_t i = 0; i < t->num_props; ++i) {
    for (int32_t j = i + 1; j < t->num_props;) {
      // Compares pointers, not contents: records that look alike but are separate stay separate.
      if (t->props[j] != t->props[i]) {
        ++j;
        continue;
      }
      for (int32_t k = 0; k < t->num_entries; ++k) {
        // Entries on the removed position go to the first copy, and higher ones move down by one.
        // With the list A, B, A, C, index 2 becomes 0 and index 3 becomes 2. An index of -1 meets
        // neither test.
        if (t->entries[k].front == j) t->entries[k].front = i;
        else if (t->entries[k].front > j) t->entries[k].front--;
        if (t->entries[k].back == j) t->entries[k].back = i;
        else if (t->entries[k].back > j) t->entries[k].back--;
      }
      std::memmove(&t->props[j], &t->props[j + 1],
                   sizeof(void*) * static_cast<size_t>(t->num_props - j - 1));
      // j is not advanced here, because the next record has just moved into position j and still
      // has to be compared.
      t->num_props--;
      changed = 100;
    }
  }
  return changed;
}

int32_t tvri_color_table_find_key(const TvrColorTable* t, int32_t key) {
  if (!t || t->num_entries <= 0) return -1;
  // Turns away keys outside the range before searching. Like the halving below, this is right only
  // while the entries are sorted by key.
  if (key < t->entries[0].dbkey_id || key > t->entries[t->num_entries - 1].dbkey_id) return -1;
  int32_t lo = 0, hi = t->num_entries - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    int32_t k = t->entries[mid].dbkey_id;
    if (k == key) return mid;
    if (k < key) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

int tvri_color_table_has_entry(const TvrColorTable* t, int32_t key, int32_t side) {
  int32_t at = tvri_color_table_find_key(t, key);
  if (at < 0) return 0;
  if (side == 0) return t->entries[at].front != -1;
  if (side == 1) return t->entries[at].back != -1;
  // For a side other than 0 or 1 the mere presence of the key is enough.
  return 1;
}

int tvri_color_table_lookup(const TvrColorTable* t, int32_t key, const TvrColorProp** out,
                            int32_t side, void** placement) {
  if (out) *out = nullptr;
  int32_t at = tvri_color_table_find_key(t, key);
  if (at < 0 || (side != 0 && side != 1)) return 0;
  const TvrColorEntry& e = t->entries[at];
  // Written only when the key is found. On a result of 0 the caller's placement keeps its old
  // value, while the colour output is already cleared.
  if (placement) *placement = side ? e.back_placement : e.front_placement;
  int32_t index = side ? e.back : e.front;
  // Indices come from files and callers: checked against the list.
  if (out && index >= 0 && index < t->num_props) *out = t->props[index];
  // Means that the key was found, not that it has a colour: an entry with -1 on this side still
  // returns 1 and leaves the colour null.
  return 1;
}

void tvri_resolve_obj_color(const TvrColorTable* t, int32_t key, const TvrColorProp* inherited,
                            void* inherited_placement, int32_t forced, const TvrColorProp** out,
                            int32_t side, void** placement) {
  // The inherited colour wins when it is forced or when the table has nothing for this side. out
  // must not be null, since it is written without a test.
  if (inherited && (forced || !tvri_color_table_has_entry(t, key, side))) {
    *out = inherited;
    if (placement) *placement = inherited_placement;
    return;
  }
  // Cleared first because a lookup that finds no key does not write the placement.
  if (placement) *placement = nullptr;
  tvri_call_get_obj_color_n_place(t, key, out, side, placement);
}

int tvri_call_get_obj_color_n_place(const TvrColorTable* t, int32_t key, const TvrColorProp** out,
                                    int32_t side, void** placement) {
  // Nothing in the library binds it; a host may, before the start.
  TvrGetObjColorNPlaceFn host = tvrHostHooks().get_obj_color_n_place;
  if (host) {
    if (out) *out = nullptr;
    // The host replaces the table lookup completely, and takes the side before the output, unlike
    // the function around it. The colour is cleared beforehand in case the host writes nothing.
    return host(t, key, side, out, placement);
  }
  return tvri_color_table_lookup(t, key, out, side, placement);
}

void tvri_get_obj_color_and_place(const TvrColorTable* t, const TvrInheritedColor* inherited,
                                  int32_t key, int32_t side, const TvrColorProp** out,
                                  void** placement) {
  const TvrColorProp* in = nullptr;
  void* place = nullptr;
  int32_t forced = 0;
  if (inherited) {
    in = inherited->color;
    forced = inherited->forced;
    place = inherited->placement;
  } else {
    // Without an inherited colour the front side of entry -1 stands in for it, so that entry acts
    // as the colour of the whole table. It is not consulted when an inherited record is given,
    // even one with a null colour.
    tvri_color_table_lookup(t, -1, &in, 0, &place);
  }
  const TvrColorProp* c = nullptr;
  void* p = nullptr;
  tvri_resolve_obj_color(t, key, in, place, forced, &c, side, &p);
  // Ends with the active default, so the caller gets a colour even from a null table. The
  // placement has no such fallback and may be null.
  if (out) *out = c ? c : tvrGetDefaultColorProp();
  if (placement) *placement = p;
}

const TvrColorProp* tvri_get_obj_color(const TvrColorTable* t, const TvrInheritedColor* inherited,
                                       int32_t key, int32_t side) {
  const TvrColorProp* out = nullptr;
  tvri_get_obj_color_and_place(t, inherited, key, side, &out, nullptr);
  return out;
}

void tvri_get_child_color(const TvrColorTable* t, int32_t key, const TvrInheritedColor* inherited,
                          TvrInheritedColor* out) {
  if (!out) return;
  // Read before out is written, as are the other inherited values inside the call below, so
  // inherited and out may be the same record.
  int32_t forced = inherited ? inherited->forced : 0;
  tvri_get_obj_color_and_place(t, inherited, key, 0, &out->color, &out->placement);
  out->unused = 0;
  // A child with its own entry passes its colour on as forced, which then overrides entries
  // further down. Key -1 does not count as an own entry, and without one the parent's flag is
  // handed on.
  out->forced = key != -1 && tvri_color_table_find_key(t, key) >= 0 ? 1 : forced;
}

int tvri_color_table_walk(const TvrColorTable* t, TvrColorWalkFn fn, void* client) {
  if (!t || !fn) return 4;
  for (int32_t i = 0; i < t->num_entries; ++i) {
    const TvrColorEntry& e = t->entries[i];
    // An index outside the list is passed on as a null colour, so the callback has to test both
    // pointers.
    const TvrColorProp* f = e.front >= 0 && e.front < t->num_props ? t->props[e.front] : nullptr;
    const TvrColorProp* b = e.back >= 0 && e.back < t->num_props ? t->props[e.back] : nullptr;
    // The callback's result is not looked at, so it cannot stop the walk. Entries come in
    // ascending key order as long as the table is sorted.
    fn(e.dbkey_id, f, b, client);
  }
  return 0;
}

int tvri_color_table_print(const TvrColorTable* t) {
  if (!t) return 4;
  if (!t->entries) return 0;
  itvrLogf("Color_prop_ptr has %d entries\n", static_cast<int>(t->num_entries));
  return tvri_color_table_walk(
      t,
      [](int32_t key, const TvrColorProp* f, const TvrColorProp* b, void*) {
        if (f) itvrLogf("\tdbkey_id %d front: %lf, %lf, %lf\n", static_cast<int>(key), f->maximum[0], f->maximum[1], f->maximum[2]);
        if (b) itvrLogf("\tdbkey_id %d back: %lf, %lf, %lf\n", static_cast<int>(key), b->maximum[0], b->maximum[1], b->maximum[2]);
        return 0;
      },
      nullptr);
}

// ---- Stored form ----

namespace {

std::atomic<TvrColorReadHook> g_read_hook{nullptr};
DD_TABLE g_ref_color_members[16];
DD_TABLE g_ref_color_dd;
DD_TABLE g_ref_color_arr_members[1];
DD_TABLE g_ref_color_table_dd;
std::once_flag g_ref_color_once;

void cut_text(char* t, size_t n) {
  // The length test makes sure that t[n] lies inside the text. With n at 32, 32 characters remain
  // and a shorter text is left alone.
  if (t && std::strlen(t) > n) t[n] = 0;
}

int ref_color_init(void* record, DD_TABLE*, ugc_file*, int) {
  auto* r = static_cast<TvrColorProp*>(record);
  // The copy below frees the record's old texts first, so arbitrary bytes in these pointers would
  // be passed to the allocator.
  std::memset(r, 0, sizeof *r);  // the walker's defaults hold no texts yet
  tvri_copy_default_color_prop(r);
  return 0;
}

int ref_color_post_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* r = static_cast<TvrColorProp*>(record);
  cut_text(r->bump, 32);
  cut_text(r->decal, 32);
  cut_text(r->texture, 32);
  // Keeps at most 79 characters plus the closing zero.
  if (r->name && wstr_len(r->name) > 79) r->name[79] = 0;
  r->surfprop = nullptr;
  // The hook is read once into a local, so replacing it from another thread cannot turn it null
  // between the test and the call. It runs last and sees the shortened texts, and it may set
  // surfprop, which was cleared just before.
  if (TvrColorReadHook hook = g_read_hook) hook(r);
  return 0;
}

void build_ref_color() {
  // The array has room for exactly the 16 members filled in below, so a further member needs a
  // larger array.
  DD_TABLE* m = g_ref_color_members;
  int k = 0;
  m[k++] = {.name = "maximum", .flags = DD_DOUBLE | DD_FIXED, .default_text = "0.0", .dims = {3},
            .offset = offsetof(TvrColorProp, maximum)};
  m[k++] = {.name = "ambient", .flags = DD_DOUBLE, .default_text = "0.9", .offset = offsetof(TvrColorProp, ambient)};
  m[k++] = {.name = "diffuse", .flags = DD_DOUBLE, .default_text = "0.9", .offset = offsetof(TvrColorProp, diffuse)};
  m[k++] = {.name = "specular", .flags = DD_DOUBLE, .default_text = "0.8", .offset = offsetof(TvrColorProp, specular)};
  m[k++] = {.name = "spec_coef", .flags = DD_DOUBLE, .default_text = "0.5", .offset = offsetof(TvrColorProp, spec_coef)};
  m[k++] = {.name = "transmission", .flags = DD_DOUBLE, .default_text = "0.0",
            .offset = offsetof(TvrColorProp, transmission)};
  m[k++] = {.name = "threshold", .flags = DD_INT, .default_text = "90", .offset = offsetof(TvrColorProp, threshold)};
  m[k++] = {.name = "gl_ind", .flags = DD_INT, .default_text = "0", .offset = offsetof(TvrColorProp, gl_ind)};
  m[k++] = {.name = "highlight", .flags = DD_DOUBLE | DD_FIXED, .default_text = "0.0", .dims = {3},
            .offset = offsetof(TvrColorProp, highlight)};
  m[k++] = {.name = "reflection", .flags = DD_DOUBLE, .default_text = "0.9", .offset = offsetof(TvrColorProp, reflection)};
  m[k++] = {.name = "bump_height", .flags = DD_DOUBLE, .default_text = "0",
            .offset = offsetof(TvrColorProp, bump_height)};
  m[k++] = {.name = "bump", .flags = DD_STRING | DD_POINTER, .default_text = "NULL", .offset = offsetof(TvrColorProp, bump)};
  m[k++] = {.name = "decal_intensity", .flags = DD_DOUBLE, .default_text = "0",
            .offset = offsetof(TvrColorProp, decal_intensity)};
  m[k++] = {.name = "decal", .flags = DD_STRING | DD_POINTER, .default_text = "NULL", .offset = offsetof(TvrColorProp, decal)};
  m[k++] = {.name = "texture", .flags = DD_STRING | DD_POINTER, .default_text = "NULL",
            .offset = offsetof(TvrColorProp, texture)};
  m[k++] = {.name = "name", .flags = DD_WSTRING | DD_POINTER, .default_text = "NULL", .offset = offsetof(TvrColorProp, name)};
  // k is the number of members written above, so the count follows the list by itself. The two
  // hooks set a record up after allocation and tidy it after reading.
  g_ref_color_dd = {.name = "ref_color", .flags = DD_RECORD | DD_POINTER, .after_alloc = ref_color_init,
                    .after_read = ref_color_post_read, .size = sizeof(TvrColorProp),
                    .members = g_ref_color_members, .member_count = k};
  g_ref_color_arr_members[0] = {.name = "ref_color_arr", .flags = DD_RECORD | DD_POINTER | DD_XAR | DD_ALIAS,
                                .default_text = "NULL", .members = &g_ref_color_dd,
                                .offset = offsetof(TvrColorPropTable, records)};
  g_ref_color_table_dd = {.name = "ref_color_table", .flags = DD_RECORD, .size = sizeof(TvrColorPropTable),
                          .members = g_ref_color_arr_members, .member_count = 1};
}

}  // namespace

// Returns the hook that was set before, so a caller can put it back later. A null hook turns the
// call off.
TvrColorReadHook tvri_set_color_read_hook(TvrColorReadHook hook) { return g_read_hook.exchange(hook); }

DD_TABLE* tvri_get_ref_color_dict() {
  // Both getters use the same flag, so one build serves both whichever is called first. This
  // matters because the table description points to the record description.
  std::call_once(g_ref_color_once, build_ref_color);
  return &g_ref_color_dd;
}

DD_TABLE* tvri_get_ref_color_table_dict() {
  std::call_once(g_ref_color_once, build_ref_color);
  return &g_ref_color_table_dd;
}

void tvri_color_prop_table_free(TvrColorPropTable* table) {
  if (!table || !table->records) return;
  int n = XAR_COUNT(&table->records);
  // Frees the records with their texts, so the table must own them and hold each one once. Lists
  // filled through tvri_color_prop_add_unique meet the second condition.
  for (int i = 0; i < n; ++i) tvri_color_prop_free(table->records[i]);
  XAR_FREE(&table->records);
}
