// The Preview layer: one PreviewData record per viewer and per model object
// (the file shown, its window, document, view, scene and model), the
// viewer's PreviewState (render style, projection, history of files shown),
// opening and showing files, render styles, camera operations, navigation,
// the frame update with fly-through, selection and the scene set-up
// utilities for programs that drive the graphics library directly.
//
// Records are allocated zero-filled in the core's memory (getmem) and freed
// with rlsmem. Objects the layer loads or creates carry the boolean app data
// "TVR_LOADED_BY_PREVIEW"; PreviewGraphicsCleanup deletes exactly those.
//
// Host-thread only: the only place background results enter the scenes is
// StWindowRedraw.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "display/nameres.h"
#include "numerics/tvrdmat.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrWindow;
struct TvrDocument;
struct TvrView;
struct TvrViewref;
struct TvrScene;
struct TvrModel;
struct TvrMdlscheme;
struct TvrNode;
struct TvrStudio;
struct TvrCallback;
struct TvrSpinData;
struct TvrSelectedItem;
struct TvrHiliteItem;
struct TvrPrimdataGroup;
struct TvrPicObject;
struct ugc_file;

enum {
  PREVIEW_NAME_SIZE = 512,      // fileName, resolvedPath and history names
  PREVIEW_DOCNAME_SIZE = 80,    // documentName
  PREVIEW_STYLE_SIZE = 260,     // renderStyle, projection
  PREVIEW_SUPPORTED_KINDS = 13,
  PREVIEW_DEBUG_CODE = 7457738, // debug code of the layer's reports
};

struct PreviewData;

// Load end: (status, count, loadUserData); count is 0 for a model, the sheet
// count for a drawing.
typedef void (*PreviewLoadFn)(int32_t status, int32_t count, void* user);

struct PreviewHistoryEntry {
  TvrM4x3 studio;
  TvrM4x3 camera;
  int16_t projectionKind;
  double projection[3];  // eye parameter, near, far
  wchar16 fileName[PREVIEW_NAME_SIZE];
  wchar16 resolvedPath[PREVIEW_NAME_SIZE];
  double viewport[4];    // scale, orientation, x offset, y offset
};

struct PreviewState {
  int32_t owner;
  PreviewData* ownData;
  char renderStyle[PREVIEW_STYLE_SIZE];
  char projection[PREVIEW_STYLE_SIZE];
  int32_t historyCount;
  int32_t historyCurrent;  // -1 when the history is empty
  PreviewHistoryEntry* history;  // expandable array, null until the first push
};

// One sheet's size in drawing units times its unit factor.
struct PicSheetSize {
  double width, height, user_id;
};

struct PicDocData {
  PicSheetSize* sizes;  // expandable array, or null
  int32_t count;        // -1 when a stored document had no data
};

struct PreviewData {
  PreviewState* state;
  TvrWindow* window;
  TvrDocument* document;
  TvrView* view;
  TvrScene* scene;
  TvrModel* model;
  wchar16 fileName[PREVIEW_NAME_SIZE];
  wchar16 resolvedPath[PREVIEW_NAME_SIZE];
  wchar16 documentName[PREVIEW_DOCNAME_SIZE];
  TvrSpinData* spinData;
  struct StAltNavData* flyData;
  int32_t isModel;
  PicDocData* picDocData;
  int32_t currentSheet;  // zero-based, -1 for none
  int16_t perspective;
  int16_t realTime;
  int32_t serial;
  PreviewLoadFn loadCallback;
  void* loadUserData;
  TvrPicObject* pictureHandle;
  // fileName split (with its time) when it was set; a load takes it from
  // here instead of splitting the name again.
  TvrNameSplit fileSplit;
  int32_t fileSplitValid;
};

// ---- Records, set-up and clean-up ----
int PreviewDataCreate(PreviewData** out);  // 0
int PreviewDataInit(PreviewData* record);  // 0
// Frees a record made by PreviewDataCreate (null accepted); its graphics
// objects stay.
void PreviewDataFree(PreviewData* record);
int PreviewStateAttachData(PreviewState* state);  // 0
int PreviewGetSupportedKinds(const int32_t** table, int32_t* count);  // 0
// 0, or 1001 when the record already has a state.
[[nodiscard]] int PreviewGraphicsSetup(int32_t owner, PreviewData* record);
// Pauses the background worker (waiting for a running task), drops its
// queue, deletes every preview-loaded document and model, frees the state
// the holder points to (may be null) and clears the holder. 0.
int PreviewGraphicsCleanup(int32_t owner, PreviewState** holder, void* ignored);
int PreviewWindowDelete(PreviewState* state);  // 0
int preview_delete_models();
int PreviewReleaseDocuments();
// The serial a new viewer record takes (process-wide, from 1).
int32_t PreviewNextSerial();

// ---- Opening a file ----
// 0; 1001 for a null, empty or too long name, one with both '<' and '>' or
// a kind the layer does not open; 1019 for a picture that cannot be opened.
[[nodiscard]] int PreviewSetFilename(PreviewData* record, const wchar16* name, int addToHistory);
// PreviewSetFilename of a name the caller split (with its time); split is of
// name, or null when the name does not split (refused as a kind not opened).
[[nodiscard]] int PreviewSetSplitFilename(PreviewData* record, const wchar16* name,
                                          const TvrNameSplit* split, int addToHistory);
[[nodiscard]] int PreviewLoadModelFile(PreviewData* record, int background, TvrNameResData* nameRes);
[[nodiscard]] int StDrovikModelLoadData(TvrWindow* window, const wchar16* path, TvrModel** model,
                                        int background, TvrNameResData* nameRes);
[[nodiscard]] int PreviewShowCurrentFile(PreviewData* record);
int PreviewHistoryBack(PreviewData* record);
int PreviewHistoryForward(PreviewData* record);
int PreviewHistoryPush(PreviewData* record, const wchar16* name);  // 0 or 1001
int PreviewHistorySaveView(PreviewData* record);
int PreviewHistoryRestoreView(PreviewData* record);
int PreviewHistoryPrint(PreviewState** holder);

// ---- Showing a model or drawing ----
int PreviewSetupWindowForModel(PreviewData* record);
[[nodiscard]] int PreviewAttachModelDocument(PreviewData* record, const wchar16* name);  // 0, 1010 existed
int PreviewShowModelInWindow(PreviewData* record);
int PreviewRefitView(PreviewData* record);
int PreviewCreatePictureDocument(PreviewData* record);
[[nodiscard]] int PreviewShowPictureDocument(PreviewData* record);  // 0, 1001, 1011
int PreviewFitSheet(PreviewData* record);
int PreviewSetCurrentSheet(PreviewData* record, int32_t sheet);  // sheet from 1
int16_t PreviewModelHasContent(PreviewData* record);
// sizes: a new expandable array of PicSheetSize the caller frees (XAR_FREE).
[[nodiscard]] int itvrReadPictureSheets(const wchar16* path, int32_t* type, int32_t* count, PicSheetSize** sizes);
[[nodiscard]] int itvrLoadPictureSheet(const wchar16* path, int32_t sheet, TvrDocument* document);
int itvrConvertOldPictureSheet(const wchar16* path, int32_t sheet, TvrDocument* document,
                               TvrPicObject* picture, ugc_file* file);
int PreviewDeleteDocumentScenes(TvrDocument* document);
int PreviewWindowReleaseDocument(TvrWindow* window);
int StWindowGetView(TvrWindow* window, TvrView** out);
int StWindowGetFirstViewref(TvrWindow* window, TvrViewref** out);  // 0 or 1011
int StWindowResetExtents(TvrWindow* window);
int StWindowSetDocumentExtents(TvrWindow* window, TvrDocument* document, TvrView* view);
int StWindowFitView(TvrWindow* window);
int StNodeCenter(TvrNode* node);
int StNodeFirstChild(TvrNode* node, TvrNode** child);  // 0 or 1006
int StCreateDefaultLights(TvrStudio* studio);

// ---- Render style, view mode, navigation, camera ----
int PreviewSetRenderstyle(PreviewData* record, const char* style);  // 0 or a status
int PreviewSetProjection(PreviewData* record, const char* projection);  // 0 or 1001
int PreviewSetSpinMode(PreviewData* record, int fly);
int StSpinCreate(TvrWindow* window, TvrView* view, int16_t isModel, TvrSpinData** out);
int StSpinRelease(TvrWindow* window, void* ignored);
int StSpinSetRealTime(TvrSpinData* spin, int16_t flag);
int StSpinAttachDocument(TvrSpinData* spin, TvrDocument* document, TvrView* view);
int StSpinSetStudio(TvrView* view, const double* studio);
int StCamSetClippingRange(TvrView* view, int32_t kind, double* near_out, double* far_out);
int StWindowSetRefit(TvrWindow* window, int32_t on);
int StSpinZoomRange(TvrWindow* window, double* out);
int StSpinRotationCenter(TvrWindow* window, TvrView* view, void* ignored, double* point);
int StViewSetShading(void* object, int on);
int StSetGPUClassVisibility(void* object, int32_t kind, int16_t visible, int32_t mode);
int StCamReset(TvrView* view);
int StCamResetIsometric(TvrView* view);
int StCamSetStudio(TvrView* view, const double* studio);
int StCamFit(TvrView* view);
int StCamRefit(TvrView* view);
int StCamSetClipping(TvrView* view, int32_t kind);
int16_t StCamGetProjection(TvrView* view);
int StViewSceneBox(TvrView* view, double* box);  // box: lower x, y, z, upper x, y, z
int StCamZoomFactor(const double* box, const double* picture, double* factor);  // 0 or 1001
int StBoxRadius(const double* box, double* radius);
int StGCMergeGPUOutlines(void* container, double* box);  // 0 or 1001
int StPackRGB(double r, double g, double b, uint32_t* out);  // 0, 1006, 1009
int StUnpackRGB(uint32_t word, double* r, double* g, double* b);  // 0 or 1006

// Two-dimensional pan and zoom of a drawing window.
struct StDrawNavData {
  TvrWindow* window;
  double start[2];
  TvrViewMap startViewport;
  TvrCallback* pan;
  TvrCallback* zoom;
  TvrCallback* button;
  TvrCallback* mode;
};
int StDrawNavCreate(TvrWindow* window, StDrawNavData** out);  // 0 or 1006
int StDrawNavRelease(TvrWindow* window, StDrawNavData** record);  // 0 or 1001

// The camera-navigation record (one per window).
struct StCamNavData {
  uintptr_t windowWord;  // the window's native host handle (TvrNativeHandle)
  int32_t value;
  TvrDocument* document;
  double last[2];  // -999999.0 when none
  int32_t active;
  int32_t flags;
  int16_t savedRealTime;
  int16_t realTime;
  TvrCallback* rot;
  TvrCallback* pan;
  TvrCallback* z;
};
int StCamNavCreate(TvrWindow* window, int32_t value, StCamNavData** out);
int StCamNavRelease(TvrWindow* window, StCamNavData** record);  // 0 or 1001
int StCamNavSetRealTime(StCamNavData* record, int16_t flag);  // 0
int StCamNavStop(TvrWindow* window, StCamNavData* record);

// Matrix wrappers (4x3: 12 doubles, rows x, y, z axes and origin; 4x4: 16).
int StMatrixProduct(const double* a, const double* b, double* out);  // 4x3 a then b
int StMatrixRotate(double* m, const double* axis, double angle);      // 4x4 in place
int StMatrix43Identity(double* m);
int StMatrix44Identity(double* m);
int StMatrix43Copy(const double* from, double* to);
int StMatrix43GetAxes(const double* m, double* x, double* y, double* z, double* origin);
int StMatrix43SetAxes(double* m, const double* x, const double* y, const double* z,
                      const double* origin);
int StMatrix43TransposeRotation(const double* from, double* to);
int StMatrix44To43(const double* m44, double* m43);
int StMatrix43To44(const double* m43, double* m44);
int StMatrixTransformPoint(const double* m43, const double* in, double* out);
int StMatrix43Inverse(const double* m, double* out);
int StVectorNormalize(double* v);

// ---- Frames and fly-through ----
struct StAltNavData {
  TvrWindow* window;
  TvrView* view;
  int16_t active;
  int16_t savedRealTime;  // -1 when none is saved
  int16_t realTime;
  int16_t turning;
  double speed;
  double turnX, turnY;
  double stepScale;
  int16_t motionAttached;
  TvrCallback* buttonCallback;
  TvrCallback* motionCallback;
};

typedef void (*StFrameFn)(void* data, void* argument);

int StWindowRedraw(TvrWindow* window);
int StWindowRedrawAltNav(TvrWindow* window, StAltNavData* record);  // 1
int StAddFrameCallback(StFrameFn fn, void* data, void* argument, int16_t before);  // 0 or 1006
int StAddPreFrameCallback(StFrameFn fn, void* data, void* argument);
int StAddPostFrameCallback(StFrameFn fn, void* data, void* argument);
int StRemoveFrameCallback(StFrameFn fn);  // 0 or 1011
int StWindowGetRefit(TvrWindow* window, int32_t* out);  // 0, or 1001 with out 0
int StAltNavCreate(TvrWindow* window, TvrView* view, StAltNavData** out);
int StAltNavRelease(TvrWindow* window, StAltNavData** record);  // 0
int StNavSetRealTime(StAltNavData* record, int16_t flag);  // 0
int StAltNavCheckActive(TvrWindow* window, StAltNavData* record, int32_t modifiers);
// Window callbacks: 1 passes the event on, 0 when used.
int StAltNavButton(TvrWindow* window, const double* position, uint32_t bits, int32_t modifiers,
                   TvrCallback* callback);
int StAltNavMotion(TvrWindow* window, const double* position, uint32_t bits, int32_t modifiers,
                   TvrCallback* callback);

// ---- Selection and highlight ----
struct StSelectData {
  int32_t gsType;
  int16_t allKinds;
  int16_t dump;
  int16_t highlight;
  TvrHiliteItem* hilite;
  int16_t dynamic;
  int16_t primitivesFirst;
  void* lastObject;
};

int sel_fname(TvrWindow* window, const double* position, void* ignored1, void* ignored2,
              TvrModel** model);  // 1 found, 0 not
int first_fname(void* ignored1, void* ignored2, void* ignored3, int32_t count,
                TvrSelectedItem** items, TvrModel** model);
int StSelectedItemModel(TvrSelectedItem* item, TvrModel** model);
int StSelectSetup(TvrWindow* window, int32_t mask);
int StSelectSetupHighlight(TvrWindow* window);
int StSelectSetupDynamic(TvrWindow* window);
int StSelectCallback(TvrWindow* window, const double* position, uint32_t bits, int32_t modifiers,
                     TvrCallback* callback);
int StSelectDynamicCallback(TvrWindow* window, const double* position, uint32_t bits,
                            int32_t modifiers, TvrCallback* callback);
int StSelectAtPoint(TvrWindow* window, const double* position, int16_t dynamic);
int StSelectByType(TvrWindow* window, StSelectData* record, const double* position, int32_t type,
                   int16_t dynamic);
int StSelectRemoveHighlight(TvrWindow* window);  // 0, 1011 or a status
int StSelectEndDynamic(TvrWindow* window);
int StSelectGetLast(void* object, int32_t* type, void** out);
int StSelectItemPrint(TvrSelectedItem* item);
int StPickForSpin(TvrWindow* window, TvrView* view, const double* position, int32_t pass,
                  int32_t ignored1, int32_t ignored2, TvrSpinData* spin, int32_t* found,
                  int32_t* onWire, int32_t* secondFound, double* hits, double aperture,
                  int32_t keep, int32_t kind, int32_t hideWire, int32_t showShaded);
// saved: the class 1 and class 0 entries before (value, two flags, whether
// each existed).
struct StPickSaved {
  int16_t value[2];
  int32_t use[2], push[2];
  int16_t existed[2];
};
int StPickVisibility(void* object, int16_t shaded, int16_t save, StPickSaved* saved);

// ---- Scene set-up utilities ----
int StWindowSetupScene(TvrWindow* window, TvrModel* model, TvrScene** scene, TvrViewref** viewref);
int StWindowSetupSceneView(TvrWindow* window, TvrModel* model, TvrScene** scene, TvrView** view);
int StCreateCube(const wchar16* name, TvrModel** out);  // 0 or 1001
int StModelDelete(TvrModel* model);
int StModelDeleteTree(TvrModel* model, int withParts);
int StSceneRemoveModel(TvrModel* model);
int StModelRemoveRefs(TvrModel* model);
// array: a new TvrArray the caller frees (TvrArrayFree).
int StModelGetReferencedModels(TvrModel* model, int recursive, int32_t* count, TvrArray* array);
int StModelCollectRefs(TvrModel* model, TvrArray* array);
int StSceneFindModelNodes(TvrScene* scene, TvrModel* model, int32_t* count, TvrArray* nodes);
typedef int (*StRecordFn)(TvrPrimdataGroup* group, int32_t id, uint32_t low, uint32_t high,
                          void* data);
int StGCRecordPrims(void* container, int32_t kind, StRecordFn fn, void* data, void** segment);
int StModelFindByKind(const wchar16* name, int32_t kind, TvrModel** out);
int StModelCreateByKind(const wchar16* name, int32_t kind, TvrModel** out);
int StNodeChildOfModel(TvrNode* node, TvrModel* model, TvrNode** out);  // 0, 1006, 1011
int StNodeRadius(TvrNode* node, double* radius);
// reader(buffer of 260 units) → 0 after reading a line.
typedef int (*StTrailReader)(wchar16* line);
int StTrailReplayLine(StTrailReader reader);  // 1 or 0
int StBoxUnion(const double* source, double* box);  // 0
int StSpinSpareHook(void* a, void* b, void* c, int32_t* out);  // 0, *out = 0
