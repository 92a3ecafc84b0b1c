// Hardware colour packs: one library-wide table of colour cells addressed by
// small indices (the 25 standard colour numbers of drawings first, then
// further packs).
//
// A cell holds a packed colour (0xRRGGBB with TVRI_PACK_COLOR_FLAG), an
// alias (the index of another cell with TVRI_PACK_ALIAS_FLAG) or
// TVRI_PACK_UNSET. The driver start-up builds the table and its shutdown
// frees it. The table is locked: the model conversion on the background
// worker reads it while the host's drivers do.
#pragma once

#include <cstdint>

struct TvrColorProp;    // tvr_scheme_color.h
struct TvrSystemColor;

enum : int32_t {
  TVRI_PACK_COLOR_FLAG = 0x20000000,
  TVRI_PACK_ALIAS_FLAG = 0x40000000,
  TVRI_PACK_UNSET = -3,
  TVRI_PACK_CELL_COUNT = 3000,  // at creation
  TVRI_PACK_COUNT = 5,
};

void tvri_init_color_packs();  // creates (again) the table of 3000 cells
void tvri_free_pack_table();
// A colour (a value above 0 carrying the colour flag) passes through; an
// index gives its cell (an alias the cell it names); anything else reports
// "index out of range" and gives cell 3.
int32_t tvri_get_pack(int32_t index_or_colour);
int32_t tvri_get_pack_color(int32_t index_or_colour);
int32_t tvri_lookup_pack_color(int32_t index_or_colour);
void tvri_get_pack_rgb(int32_t index, double rgb[3]);  // components / 255
void itvrPackSetColor(int32_t index, const double rgb[3]);  // outside: ignored
void itvrPackSetAlias(int32_t index, int32_t target);
int32_t itvrPackCount();  // 3000 without a table
int32_t itvrPackGrow();   // 3/2 of the count, new cells unset; the new count
int32_t itvrPackStart(int32_t pack);  // -1 outside 0-4
int32_t itvrPackSize(int32_t pack);
int itvrPackContains(int32_t pack, int32_t index);
int itvrPackSetStart(int32_t pack, int32_t value);  // 1
int itvrPackSetSize(int32_t pack, int32_t value);   // 1

// ---- Wrappers over the graphics core's colour scheme ----
int32_t get_use_pre_kqz_color_scheme();  // the older scheme is in use
const TvrColorProp* tvri_get_color_scheme();
int tvri_copy_color_scheme(TvrColorProp* destination, const TvrColorProp* source);
const TvrSystemColor* itvrColorTable();
int itvrColorsClose(const double* a, const double* b);
int itvrHsvFromValue(double value, const double* rgb, double* out);
