// Loading CAD model files into graphics models: the display data is opened
// through the model display-data table and converted; referenced models
// (the components of an assembly) are loaded at once through the
// foreground queue or by the background worker.
//
// A load follows references as deep as the files nest: a reference to a
// model already on its path (A -> B -> A) is not followed, and nesting
// stops at kLoadMaxDepth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basictk/baselib/wchar16.h"
#include "display/nameres.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct disp_data;
struct TvrModel;
struct TvrMdlscheme;
struct TvrMdlref;
struct comp;

enum { LOAD_PATH_SIZE = 261, LOAD_MAX_DEPTH = 64 };

struct TvrModelLoadData {
  int16_t background;
  wchar16 modelName[TVR_MODEL_NAME_SIZE];
  wchar16 path[LOAD_PATH_SIZE];
  TvrNameResData nameRes;
  TvrMdlscheme* scheme;
  TvrNameResolver resolver;
  void* resolverData;
  // The resolver's registration: a resolver withdrawn since is not called.
  uint64_t resolverId;
  TvrModelLoadedFn loadedCallback;
  void* loadedArgument;
  // The model names from the top of the load down to this one.
  std::vector<std::u16string> ancestors;
  // The record the referenced model is to be resolved by, until it is
  // handed to the model.
  TvrNameResData* pending;
  // The file's type and time, taken when the load is queued: the load
  // itself splits the name no second time.
  bool parsed = false;
  int32_t fileType = -1;
  TvrFileTime fileTime{};
  HfzPath osPath{};  // path as the OS takes it, when parsed
};

// Why a model load failed is the thread's reason (basictk/baselib/ziz_reason.h),
// cleared when a load begins: version, damaged data and where, file not
// found, not a model, or the cause met below the file (the server's).
int TvrLoadDrovikModelBackground(const wchar16* path, TvrModel** out, int background,
                                 TvrNameResData* nameres);
int TvrLoadDrovikModel(const wchar16* path, TvrModel** out, int background);
// TvrLoadDrovikModelBackground of a name its caller split (with the time):
// split is of path, and the load neither splits nor looks it up again.
int itvrLoadDrovikModelSplit(const wchar16* path, const TvrNameSplit& split, TvrModel** out,
                             int background, TvrNameResData* nameres);
disp_data* itvrOpenDisplayData(const wchar16* path);
// The same for a path whose OS form the caller holds (os: path's; null: made
// from path).
disp_data* itvrOpenDisplayDataAt(const wchar16* path, const HfzPath* os);
int itvrReadDisplayData(disp_data* e);
int itvrLoadModelFromDisplayData(disp_data* e, TvrModel** model, TvrMdlscheme** scheme,
                                 TvrNameResData* nameres);
int itvrConvertDisplayData(disp_data* e, TvrMdlscheme* scheme, TvrNameResData* nameres);
int itvrQueueReference(comp* reference, void* load_data);
void itvrLoadSubModel(TvrModel* model, int32_t existed, void* load_data);
int itvrProcessForegroundQueue(TvrModel* model);
int _test_for_mdlref(TvrMdlscheme* scheme, int32_t id);
int tvri_verify_model_completeness(TvrModel* model);
int itvrBeginSolidTables(struct ugc_file* file, const wchar16* suffix);
int itvrEndSolidTables(struct ugc_file* file);
// Display-data model kind of a file's object type: 2 part, 1 assembly,
// 129 picture, 0 none.
int itvrModelKindOfType(int obj_type);
