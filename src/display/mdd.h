// The model display-data table: one entry per model whose display data has
// been seen, sorted by type and upper-case name, holding the model's
// display lists, shaded part, colours and components. The table is locked:
// the host and the background worker both load models.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "display/dl.h"
#include "display/shd.h"

struct ref_color;
struct ref_color_table;
struct DD_TABLE;

enum { MDD_PLACEHOLDER = 0x2, MDD_FLAG4 = 0x4 };
enum { MDD_MAX_NAME = 260 };

struct comp {
  int32_t id;
  int32_t type;
  disp_data* solid_dd;
  double memb2model[4][3];
};

struct disp_data {
  int32_t model_type;
  wchar16* model_name;
  tvr_stream* source_stream;
  comp** components;  // expandable array
  wchar16* generic_name;
  wchar16* label;
  ref_color* part_color;
  ref_color_table* color_prop_ptr;
  int32_t converted_revision;
  uint32_t converted_mask;
  void** pref_refarray;
  disp_list_head wire, wire_facet, wire_symbol, wire_lwc;
  int32_t lod_state[4];
  shd_parts shd_part;
  int32_t flags;
  void* model;
  int32_t file_version;
};

// A file's model table ("DispDataTable"): an expandable array of pointers.
struct disp_data_table {
  disp_data** entries;
};

disp_data* tvri_mdd_get_disp_data(const wchar16* name, int type);
disp_data* tvri_mdd_find_by_label(const wchar16* label);
disp_data* tvri_tvr_obj_create(const wchar16* name, int type);
int tvri_mdd_create_labelled(const wchar16* name, const wchar16* generic, int type);
void tvri_mdd_entry_init(disp_data* entry);
int tvri_mdd_add(disp_data** entry, int force);
void tvri_mdd_remove_entry(disp_data** entry);
int tvri_mdd_remove_entry_checked(disp_data** entry);
void tvri_mdd_clear();
int tvri_mdd_count();
void tvri_mdd_entry_free_data(disp_data* entry);
void tvri_mdd_entry_free(disp_data* entry);  // data and record
int tvri_mdd_append_retrieved_wire(disp_list_head** list, const wchar16* name, int type);

int tvri_mdd_get_type(const disp_data* e);
const wchar16* tvri_mdd_get_name(const disp_data* e);
const wchar16* tvri_mdd_get_generic(const disp_data* e);
tvr_stream* tvri_mdd_get_stream(const disp_data* e);
int tvri_mdd_get_flags(const disp_data* e);
int tvri_mdd_set_flags(disp_data* e, int flags);
int tvri_mdd_flag4(const disp_data* e);
int tvri_mdd_get_file_version(const disp_data* e);
int tvri_mdd_set_file_version(disp_data* e, int version);
void tvri_mdd_set_stream(disp_data* e, tvr_stream* stream);
int tvri_mdd_set_generic(disp_data* e, const wchar16* generic);
int tvri_mdd_set_name(disp_data* e, const wchar16* name);
int tvri_mdd_set_label(const wchar16* name, int type, const wchar16* label);
int tvri_mdd_set_entry_label(disp_data* e, const wchar16* label);
uint32_t tvri_mdd_get_converted_mask(const disp_data* e);
int tvri_mdd_set_converted_mask(disp_data* e, uint32_t mask);
int tvri_mdd_set_converted_bits(disp_data* e, uint32_t bits);
int tvri_mdd_clear_converted_bits(disp_data* e, uint32_t bits);
int tvri_mdd_test_converted_bits(const disp_data* e, uint32_t bits);
int tvri_mdd_level_bit(int level);
int tvri_mdd_test_level_bit(const disp_data* e, int level);
int tvri_mdd_get_converted_revision(const disp_data* e);
int tvri_mdd_set_converted_revision(disp_data* e, int revision);
disp_list_head* tvri_mdd_get_display_list(disp_data* e, int index);
shd_parts* tvri_mdd_get_shaded_part(disp_data* e);
void tvri_mdd_list_state(const disp_data* e, int* any_valid, int* has_shading);
void tvri_mdd_wire_available(const disp_data* e, int* any_valid, int* has_shading);
int tvri_mdd_transparent(const disp_data* e, int* result);

comp* tvri_mdd_add_component(disp_data* e, int id, disp_data* component);
int tvri_mdd_for_each_component(disp_data* e, int (*fn)(comp* c, void* user), void* user);
int tvri_mdd_get_components(disp_data* e, comp*** array);
void tvri_mdd_free_components(disp_data* e);
int tvri_comp_get_id(const comp* c, int* id);
int tvri_comp_get_entry(const comp* c, disp_data** entry);
int tvri_comp_get_placement(const comp* c, double out[4][3]);

int tvri_mdd_for_each(int (*fn)(disp_data* e, void* user), void* user);
void tvri_mdd_dump();

void tvri_mdd_push_stored_object(const wchar16* name, const wchar16* generic, int type);
void tvri_mdd_pop_stored_object();
int tvri_mdd_top_is(const disp_data* e);
int tvri_fill_with_stored_object(disp_data* e);
// Reads an open stream's colour and model tables into the table: 0; 4 a
// portion could not be read; 1019 the data was damaged.
int tvri_mdd_read_file(tvr_stream* stream);

// Colours a model inherits: its own entry's, else along its generic models
// (at most 100 moves). 2 for a null entry.
int tvr_obj_color_prop(const disp_data* e, ref_color_table** props);
// The part colour (the object colour of inherited colour properties comes
// with the graphics library's colour properties).
int tvri_obj_color(const disp_data* e, ref_color** color);

// The assembly file a manufacturing model names ("Manufacturing" portion):
// 0 with the path (260 units); 1 when the file names none, or a name that
// is not a plain file name (separators, "..", over 64 characters).
int itvrResolveManufacturingPath(const wchar16* model_file, wchar16* path);
DD_TABLE* tvri_mfg_assem_dd();

// Dictionaries.
DD_TABLE* tvri_disp_data_dd();
DD_TABLE* tvri_disp_data_short_dd();
DD_TABLE* tvri_disp_data_table_dd();
DD_TABLE* tvri_comp_arr_dd();
