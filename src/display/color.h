// Colours of display data: the colour record of the files, the file's
// colour table while it is read, and the process-wide table of shared
// colour records that every colour read ends in.
//
// The graphics library's own colour properties are not built yet: the
// default colour is represented by a null colour pointer, which the
// conversion to graphics properties maps to its default colour.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct DD_TABLE;

struct ref_color {
  double maximum[3];
  double ambient, diffuse, specular, spec_coef, transmission;
  int32_t threshold, gl_ind;
  double highlight[3];
  double reflection, bump_height;
  char bump[33];
  double decal_intensity;
  char decal[33];
  char texture[33];
  wchar16 name[33];
};

// The float form inside display-list tokens (kind 9).
struct ref_color_flt {
  float maximum[3];
  float ambient, diffuse, specular, spec_coef, transmission;
  int32_t threshold, gl_ind;
  float highlight[3];
  float reflection, bump_height;
  char bump[33];
  float decal_intensity;
  char decal[33];
  char texture[33];
  wchar16 name[33];
};

// A file's colour table ("DispDataColor"): an expandable array of pointers.
struct ref_color_table {
  ref_color** colors;
};

DD_TABLE* tvri_ref_color_dd();
DD_TABLE* tvri_ref_color_flt_dd();
DD_TABLE* tvri_ref_color_table_dd();
void tvri_ref_color_defaults(ref_color* c);
// gl_ind is not compared: it is the record's key, not part of its colour.
int tvri_color_equal(const ref_color* a, const ref_color* b);
void tvri_color_widen(const ref_color_flt* f, ref_color* d);

// Shared colours: the record equal to colour with the same tags, made on
// first use and keyed (gl_ind) with its position, the default colour being
// the first; never released. Null for a null colour.
ref_color* tvri_color_prop_share(const ref_color* color, int tag_a, int value, int tag_b);
int tvri_color_prop_index(const ref_color* color, int tag_a, int tag_b);  // -1 none
int tvri_color_prop_count();

// The file colour table of the read on this thread.
void tvri_mdd_set_read_colors(ref_color_table* table);  // null: none
ref_color_table* tvri_mdd_read_colors();
ref_color* tvri_mdd_get_read_color(int index);  // null (the default) outside the table
ref_color* tvri_mdd_read_color(int index, int release);
// Index of a colour in the write table (the shared records written), -1
// for the default colour.
void tvri_mdd_set_write_colors(ref_color_table* table);
int tvri_mdd_get_write_color_id(const ref_color* color);
void tvri_color_table_free(ref_color_table* table);
