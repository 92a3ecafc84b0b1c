// Picture objects (graphics-object type 52): the sheets of a drawing with
// their GPUs, and the 3-D GPUs of an embedded model view, read from and
// written to picture files through a persistence manager.
// The primitive data of sheet and 3-D GPUs travels as primitive-data
// groups, one portion per sheet and per 3-D GPU.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrGPU;
struct TvrModel;
struct TvrPersistMgr;
struct ugc_file;

enum { PIC_TABLE_NAMES = 9, PIC_MAX_SHEETS = 100000 };

struct PicItemData {
  int32_t user_id;
  int32_t units;
  double units_factor;
  double size_x, size_y;
  double target_outline[2][3];
};

struct TvrPicSheet {
  PicItemData item;
  int32_t tag_index;
  int16_t loaded;
  int32_t host_space;
  TvrGPU* gpu;
};

struct TvrPicObject {
  TvrObjectHeader hdr;
  int32_t drovik_type;
  int32_t num_items;
  PicItemData* ItemData;
  int32_t n_sheets;
  TvrPicSheet** pp_sheet_array;  // n_sheets (new[])
  int16_t has_3d;
  int32_t n_3d_gpus;
  TvrArray p_3d_gpu_array;
  TvrPersistMgr* mgr;
};

int tvri_picture_register_type();
int tvri_picture_table_name(int index, wchar16* buffer);  // 1009 above 8; 1002 not started
int tvri_picture_create(int drovik_type, TvrPicObject** out);
int tvri_picture_delete(TvrPicObject* picture);
// Sheets of a damaged file may share one stored GPU: each sheet holds a
// share. Releasing a sheet's share deletes the GPU with the last share,
// unless a container took it (a sheet's GPU added to a document).
int tvri_picture_release_sheet_gpu(TvrPicObject* picture, int32_t sheet);
int tvri_picture_add_sheet(TvrPicObject* picture, const PicItemData* item, int tag_index,
                           int host_space, TvrGPU* gpu);
int tvri_picture_add_3d_gpu(TvrPicObject* picture, TvrGPU* gpu);
int tvri_picture_add_model_gpus(TvrPicObject* picture, TvrModel* model);
int tvri_picture_attach_3d_gpus(TvrPicObject* picture, TvrModel* model);
int tvri_picture_has_3d(TvrPicObject* picture, int16_t* flag);
int tvri_picture_get_3d_gpus(TvrPicObject* picture, int32_t* count, TvrArray* copy);
int tvri_picture_open(const wchar16* file_name, TvrPicObject** out, ugc_file** file);
int tvri_picture_open_sheet(const wchar16* file_name, int index, TvrPicObject** out, ugc_file** file);
int tvri_picture_load_sheet(TvrPicObject* picture, TvrPersistMgr* mgr, int index);
int tvri_picture_open_3d(const wchar16* file_name, TvrPicObject** out);
// Writes the picture into the open output file of the manager.
int tvri_picture_save(TvrPicObject* picture, TvrPersistMgr* mgr);
int tvri_picture_open_file(const wchar16* file_name, int ugc_type, int for_writing, ugc_file** out);
