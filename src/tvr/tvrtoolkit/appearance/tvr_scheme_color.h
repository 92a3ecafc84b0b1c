// Colour scheme, colour properties, object colour tables and colour values.
//
// The active colour scheme (a default colour property, two background
// colour words and a table of 22 named system colours) switches between
// the current scheme and the pre-release scheme. The scheme state is one
// per process and locked: the host switches it while the background worker
// reads the default (a colour property read from a file starts as a copy of
// it). Tables handed out are built in and never change.
//
// Colour values are 32-bit words: a true colour (bit 29 set, bit 31 clear;
// a 5-bit tag in bits 24-28, then red, green, blue), a system colour id
// 0..24, or a colour reference's encoded index (bit 31 set, tvr_colorref.h).
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

// How a surface of a CAD object looks. Colours are red, green, blue in 0..1.
struct TvrColorProp {
  double maximum[3];     // a negative (or NaN) first component: unset
  double ambient;
  double diffuse;
  double specular;
  double spec_coef;
  double transmission;
  int32_t gl_ind;        // the key callers store
  int32_t threshold;
  double highlight[3];
  double reflection;
  double bump_height;
  char* bump;            // map names (getmem), owned by the record
  double decal_intensity;
  char* decal;
  char* texture;
  wchar16* name;         // owned by the record
  void* surfprop;        // attached surface property (type 107); not stored
};

struct TvrSystemColor {
  int32_t id;
  double rgb[3];
  const wchar16* name;
};
enum { TVR_SYSTEM_COLOR_COUNT = 22, TVR_SYSTEM_COLOR_MAX_ID = 24 };

// ---- Scheme ----
// Switches to the pre-release scheme (non-zero) or the current one; answers
// the previous requested word.
int32_t set_use_pre_kqz_color_scheme(int32_t flag);
int32_t tvri_get_use_pre_scheme();
int32_t tvri_set_use_pre_scheme(int32_t word);  // old in-use word
// The active default (shared, not to be freed; changed only by the switch
// and tvri_set_default_max_color).
const TvrColorProp* tvrGetDefaultColorProp();
const TvrColorProp* tvri_get_current_default_color_prop();
const TvrColorProp* tvrGetStaticColorProps();  // the pre-release default
// A copy of the active default taken under the scheme lock (the caller's
// record; its name and maps are copies).
void tvri_copy_default_color_prop(TvrColorProp* out);
int tvri_set_default_max_color(const double* rgb);  // 1
const TvrColorProp* tvri_get_unset_color_prop();  // maximum (-1, -1, -1)
const TvrColorProp* tvri_get_black_color_prop();
int tvri_is_default_color_prop(const TvrColorProp* record);
// The active table / built-in table of scheme n (0 current, 1 pre-release;
// null otherwise). Tables hold TVR_SYSTEM_COLOR_COUNT entries.
const TvrSystemColor* tvri_get_color_table();
const TvrSystemColor* tvri_get_scheme_color_table(int32_t n);
// The entry of a system colour id in the active table; null for an id
// without an entry (11, 13, 14) or outside 0..24.
const TvrSystemColor* tvri_system_color(int32_t id);
void tvri_set_scheme_background(uint32_t first, uint32_t second);
void tvri_get_scheme_background(uint32_t* first, uint32_t* second);
double tvri_get_color_tolerance();
double tvri_set_color_tolerance(double value);  // old value

// The library's getter and setter: 1002 without a context; 1006 for a null
// output triple.
TvrStatus TvrGetSchemeBackgroundColors(double* first, double* second);
TvrStatus TvrSetSchemeBackgroundColors(const double* first, const double* second);

// ---- Colour-property records ----
TvrColorProp* tvri_color_prop_alloc();  // zero-filled; free with tvri_color_prop_free
void tvri_color_prop_init_default(TvrColorProp* record);
// 0 for a null destination, else 1: frees the destination's name and maps,
// copies the source (the active default for null) with own copies of the
// texts, and clears the surface property.
int tvri_color_prop_copy(TvrColorProp* destination, const TvrColorProp* source);
void tvri_color_prop_free(TvrColorProp* record);
void tvri_color_prop_free_texts(TvrColorProp* record);
int tvri_color_prop_set_name(TvrColorProp* record, const wchar16* name);
int tvri_color_prop_get_colors(const TvrColorProp* record, double* r, double* g, double* b);
int tvri_color_prop_from_packed(uint32_t packed, TvrColorProp* record);  // 1
uint32_t tvri_color_prop_to_true_color(const TvrColorProp* record, uint32_t* out);
int tvri_color_invalid(const TvrColorProp* record);
int tvri_color_prop_equal(const TvrColorProp* a, const TvrColorProp* b);
// Index of the first equal record of n, or -1.
int32_t tvri_color_prop_find(TvrColorProp* const* records, int32_t count, const TvrColorProp* record);

// Field access: every pointer is optional (null skips the field); 0 for a
// null record, else 1. The getter hands out the record's own texts; the
// setter frees the old texts and stores copies of the given ones.
int tvri_color_prop_get(const TvrColorProp* record, const wchar16** name, double* maximum,
                        double* highlight, double* ambient, double* diffuse, double* specular,
                        double* spec_coef, double* transmission, int32_t* gl_ind,
                        int32_t* threshold, double* reflection, double* bump_height,
                        const char** bump, double* decal_intensity, const char** decal,
                        const char** texture);
int tvri_color_prop_set(TvrColorProp* record, const wchar16* const* name, const double* maximum,
                        const double* highlight, const double* ambient, const double* diffuse,
                        const double* specular, const double* spec_coef,
                        const double* transmission, const int32_t* gl_ind,
                        const int32_t* threshold, const double* reflection,
                        const double* bump_height, const char* const* bump,
                        const double* decal_intensity, const char* const* decal,
                        const char* const* texture);
int tvri_color_prop_set_colors(TvrColorProp* record, double r, double g, double b);
const wchar16* tvri_color_prop_get_name(const TvrColorProp* record);
int32_t tvri_color_prop_get_key(const TvrColorProp* record);  // gl_ind
int tvri_color_prop_set_key(TvrColorProp* record, int32_t key);
double tvri_color_prop_get_transmission(const TvrColorProp* record);
int tvri_color_prop_set_transmission(TvrColorProp* record, double value);
// The three map names (optional outputs / inputs; the setter copies).
int tvri_color_prop_get_maps(const TvrColorProp* record, const char** bump, const char** decal,
                             const char** texture);
int tvri_color_prop_set_maps(TvrColorProp* record, const char* bump, const char* decal,
                             const char* texture);
// Frees the three map names and clears them.
int tvri_color_prop_clear_maps(TvrColorProp* record);
void* tvri_color_prop_get_surfprop(const TvrColorProp* record);
int tvri_color_prop_set_surfprop(TvrColorProp* record, void* surfprop);
// Logs the record's colours and factors under a title.
void tvri_color_prop_print(const char* title, const TvrColorProp* record);

// Expandable arrays of record pointers (the array holds pointers, not copies).
TvrColorProp** tvri_color_prop_array_new();  // empty, growth step 10
TvrColorProp** tvri_color_prop_array_make(int32_t count, int32_t step);  // count null slots
void tvri_color_prop_array_empty(TvrColorProp*** holder);
// -1 for a null record; the index of the first equal record; else the
// record is appended (the array is made when null) and its index returned.
int32_t tvri_color_prop_add_unique(TvrColorProp* record, TvrColorProp*** holder);
// Adds each record of the source that the destination lacks.
void tvri_color_prop_merge(TvrColorProp*** destination, TvrColorProp* const* source);
// The record at an index of an array, and its fields; null / -1 / 0 outside it.
TvrColorProp* tvri_color_prop_at(TvrColorProp* const* array, int32_t index);
const wchar16* tvri_color_prop_name_at(TvrColorProp* const* array, int32_t index);
int32_t tvri_color_prop_key_at(TvrColorProp* const* array, int32_t index);
int tvri_color_prop_colors_at(TvrColorProp* const* array, int32_t index, double* rgb);

// ---- Stored form ("ref_color", "ref_color_arr", "ref_color_table") ----
// A record read through "ref_color" starts as a copy of the active default
// (taken under the scheme lock, so the worker may read while the host
// switches) and is handed to the installed colour hook after reading. Map
// names are cut to 32 characters and the name to 79.
struct ugc_file;
struct DD_TABLE;
struct TvrColorPropTable {
  TvrColorProp** records;  // expandable array of records ("ref_color_arr")
};
typedef int (*TvrColorReadHook)(TvrColorProp* record);
TvrColorReadHook tvri_set_color_read_hook(TvrColorReadHook hook);  // the old hook
DD_TABLE* tvri_get_ref_color_dict();
DD_TABLE* tvri_get_ref_color_table_dict();
void tvri_color_prop_table_free(TvrColorPropTable* table);  // records and array

// ---- Comparisons ----
double tvri_color_dist2(const double* a, const double* b);
int tvri_colors_close(const double* a, const double* b);
int tvri_colors_close_checked(const double* a, const double* b);  // false for a null colour
// Both null, or both present and equal.
int tvri_wname_equal(const wchar16* a, const wchar16* b);
// 4 x 3 matrices whose entries each differ by less than 0.00001.
int tvri_matrix_close(const double a[4][3], const double b[4][3]);
// Smallest squared distance to a record's maximum (999999999.9999999 and
// index -1 when none); the first of equal distances wins.
double tvri_nearest_color(TvrColorProp* const* records, int32_t count, const double* rgb,
                          int32_t* index);
// That index, or -1 beyond a distance of 0.1.
int32_t tvri_find_near_color(TvrColorProp* const* records, int32_t count, const double* rgb);

// ---- Colour values ----
// Channel of a component: clamped to 0..1, c * 255 + 0.5 truncated.
uint32_t tvri_color_channel(double c);
uint32_t rgb_to_true_color(int32_t tag, const double* rgb);
int true_color_to_rgb(uint32_t word, int32_t* tag, double* rgb);  // 1 for a true colour
int tvri_is_true_color(uint32_t word);
int32_t tvri_true_color_tag(uint32_t word);
uint32_t tvri_true_color_set_bit0(uint32_t word, int32_t flag);
double tvri_true_color_distance(uint32_t a, uint32_t b);
struct TvrColorValue {
  int32_t kind;      // 1 colour, 2 system colour id
  double rgb[3];
  int32_t id;
};
int tvri_color_value_decode(TvrColorValue* record, uint32_t word);
int tvri_color_value_encode(const TvrColorValue* record, uint32_t* word);
void tvri_color_clamp(double* rgb);
int tvri_hsv_from_value(double value, const double* rgb, double* out);  // 1
void tvri_color_complement(const double* rgb, double* out);
// Hue in degrees (-1 when undefined), saturation, value.
void tvri_rgb_to_hsv(const double* rgb, double* hsv);
void hsv_to_rgb(const double* hsv, double* rgb);

// ---- Object colour tables ----
// How a texture sits on one side of an object, as a colour table entry
// holds it (a getmem block owned by the entry).
struct TvrColorPlacement {
  int32_t type, copies;
  double local_sys[4][3];
  int32_t freeze_xform;
  float horizontal, vertical, rotate, width_scale, height_scale;
  int32_t flip_horizontal, flip_vertical;
  void* surfprop;
  double frozen[4][4];
};
// Equal placements: local systems close, freeze_xform equal, the five
// factors each within 0.01, type and both flips equal. Null equals null only.
int tvri_surface_prop_equal(const TvrColorPlacement* a, const TvrColorPlacement* b);

struct TvrColorEntry {
  int32_t dbkey_id;       // -1: the object as a whole
  int32_t front;          // index into the colour properties, -1 none
  int32_t back;
  void* front_placement;  // texture placement descriptions (getmem blocks, owned) or null
  void* back_placement;
};
struct TvrColorTable {
  int32_t num_props;
  TvrColorProp** props;   // shared with other tables: not freed with the table
  int32_t num_entries;
  TvrColorEntry* entries; // sorted by dbkey_id
};
// The inherited colour a parent hands to its children.
struct TvrInheritedColor {
  const TvrColorProp* color;
  int32_t forced;
  int32_t unused;
  void* placement;
};

TvrColorTable* tvri_color_table_new();
void tvri_color_table_free(TvrColorTable** table);
// Appends a colour property (not copied) / an entry kept in key order. The
// index of the property; -1 for a null one.
int32_t tvri_color_table_add_prop(TvrColorTable* table, TvrColorProp* prop);
int tvri_color_table_set_entry(TvrColorTable* table, int32_t dbkey_id, int32_t front, int32_t back);
int tvri_color_table_copy(const TvrColorTable* source, TvrColorTable** destination);
int32_t tvri_sort_color_list(TvrColorTable* table);
int32_t tvri_color_prop_list_build(TvrColorTable* table);  // 100 when changed
int32_t tvri_color_table_find_key(const TvrColorTable* table, int32_t dbkey_id);
int tvri_color_table_has_entry(const TvrColorTable* table, int32_t dbkey_id, int32_t side);
int tvri_color_table_lookup(const TvrColorTable* table, int32_t dbkey_id, const TvrColorProp** out,
                            int32_t side, void** placement);
// The colour and placement of a key and side: a host's "GetObjColorNPlace"
// when it binds that and "get_use_new_color_code" answers non-zero (the
// host-hook table, tvr_hooks.h, filled at the first start), else
// tvri_color_table_lookup.
int tvri_call_get_obj_color_n_place(const TvrColorTable* table, int32_t dbkey_id,
                                    const TvrColorProp** out, int32_t side, void** placement);
typedef int (*TvrGetObjColorNPlaceFn)(const TvrColorTable* table, int32_t dbkey_id, int32_t side,
                                      const TvrColorProp** out, void** placement);
typedef int (*TvrUseNewColorCodeFn)();
void tvri_resolve_obj_color(const TvrColorTable* table, int32_t dbkey_id,
                            const TvrColorProp* inherited, void* inherited_placement,
                            int32_t forced, const TvrColorProp** out, int32_t side,
                            void** placement);
const TvrColorProp* tvri_get_obj_color(const TvrColorTable* table,
                                       const TvrInheritedColor* inherited, int32_t dbkey_id,
                                       int32_t side);
// tvri_get_obj_color with the placement (the inherited one, or the
// table's for -1 when nothing is inherited).
void tvri_get_obj_color_and_place(const TvrColorTable* table, const TvrInheritedColor* inherited,
                                  int32_t dbkey_id, int32_t side, const TvrColorProp** out,
                                  void** placement);
void tvri_get_child_color(const TvrColorTable* table, int32_t dbkey_id,
                          const TvrInheritedColor* inherited, TvrInheritedColor* out);
typedef int (*TvrColorWalkFn)(int32_t dbkey_id, const TvrColorProp* front,
                              const TvrColorProp* back, void* client);
int tvri_color_table_walk(const TvrColorTable* table, TvrColorWalkFn fn, void* client);
// Logs the entries' maximum colours: 4 for a null table, else 0.
int tvri_color_table_print(const TvrColorTable* table);
