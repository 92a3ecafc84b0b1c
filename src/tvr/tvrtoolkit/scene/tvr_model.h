// Models, the model manager, model schemes and model references.
//
// A model owns its schemes (entry 0 the default scheme, named ""); a scheme
// owns its GPUs and model references; a reference places another model and
// counts one use of it, so models form the assembly graph. The manager,
// inside the library context, keeps the public models sorted by name under
// its own mutex: the host thread and the background worker both create and
// find models. Creation holds the mutex across find, construct and insert,
// so two threads creating one name get one model (the later caller 1010 and
// the winner's model).
//
// The assembly graph may be cyclic (A -> A, A -> B -> A, from damaged or
// odd files): every walker refuses to descend into a model already on its
// path, and treats such a reference as walked. A reference whose model was
// deleted (or never loaded) has a null model and is skipped by walkers.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "numerics/bbox.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrLibraryContext;
class thrMutex;

struct TvrModel {
  TvrObjectHeader hdr;
  uintptr_t name_hash;        // the header word hosted types use for their host
  wchar16* name;              // lower case, 1-79 characters
  int32_t num_schemes;
  void** schemes;             // expandable array; entry 0 the default scheme
  int32_t schemes_rev;
  wchar16* alt_name;          // set at most once, or null
};

struct TvrMdlscheme {
  TvrHostedHeader hh;         // host: the model
  int32_t num_nodes;
  void** nodes;               // sorted by address
  int16_t placeholder;
  uint8_t name_hash;
  wchar16* name;              // "" for the default scheme
  TvrChildList gpus;
  TvrChildList mdlrefs;
  TvrPropContainer pc;
  TvrBBox outline;
  int32_t outline_stamp;
  int32_t mdlrefs_rev;
};

struct TvrMdlref {
  TvrHostedHeader hh;         // host: the scheme; id: the caller's id
  TvrModel* model;            // one use of it; null after the model went
  TvrM4x3 placement;
  int32_t model_rev;
};

struct TvrModelMgr {
  TvrObjectHeader hdr;
  int32_t num_models;
  void** models;              // sorted by itvrModelCompareNames
  thrMutex* lock;
};

// ---- Models ----
// 1002 without library; 1009 for a bad name; 1010 with the existing model.
TvrStatus TvrModelCreate(const wchar16* name, TvrModel** out);
TvrStatus TvrModelFind(const wchar16* name, TvrModel** out);  // 1011 when absent
TvrStatus TvrModelMgrGetModels(int32_t* count, TvrArray* array);
TvrStatus TvrModelDelete(TvrModel* model);
TvrStatus TvrModelGetName(TvrModel* model, wchar16* buffer);
TvrStatus TvrModelGetMdlschemes(TvrModel* model, int32_t* count, TvrArray* array);
TvrStatus TvrModelFindMdlscheme(TvrModel* model, const wchar16* name, TvrMdlscheme** out);
TvrStatus TvrModelCreateMdlscheme(TvrModel* model, const wchar16* name, TvrMdlscheme** out);
TvrStatus TvrModelSetAltName(TvrModel* model, const wchar16* name);
TvrStatus TvrModelGetAltName(TvrModel* model, wchar16* buffer);

// ---- Traversal ----
// Walk decisions shared by the model traversal, scheme expansion and node
// visit.
enum TvrWalkDecision { TVR_WALK_UP = 1, TVR_WALK_DOWN = 2, TVR_WALK_PREV = 3,
                       TVR_WALK_NEXT = 4, TVR_WALK_STOP = -1 };
struct TvrModelFrame {
  void* object;     // model, scheme or reference
  int32_t index;
  TvrM4x3 placement;
  int32_t depth;    // first frame only
};
// (top model, client data, current object, depth, stack or null, previous
// decision, prev, current, next, out decision) -> 0 to go on.
typedef int (*TvrModelWalkFn)(TvrModel* top, void* client, void* object, int32_t depth,
                              TvrModelFrame* stack, int32_t previous, void* prev, void* current,
                              void* next, int32_t* decision);
// 1006 without both callbacks; 1015 for an impossible step. A reference to
// a model already on the path, or to no model, is not descended into: the
// step answers as if the model had been walked (decision 1 back at the
// scheme level).
TvrStatus TvrModelTraverse(TvrModel* model, void* client, int16_t pass_stack,
                           TvrModelWalkFn model_fn, TvrModelWalkFn scheme_fn);
TvrStatus TvrModelStackGetTransform(const TvrModelFrame* stack, int32_t index, double* out);
TvrStatus TvrModelStackGetObject(const TvrModelFrame* stack, int32_t index, void** out);

// The model visit: client callbacks get (top model, reference, client data,
// depth, stack or null); pre also a keep flag preset to 1.
typedef int (*TvrModelVisitPre)(TvrModel* top, TvrMdlref* ref, void* client, int32_t depth,
                                TvrModelFrame* stack, int16_t* keep);
typedef int (*TvrModelVisitFn)(TvrModel* top, TvrMdlref* ref, void* client, int32_t depth,
                               TvrModelFrame* stack);
TvrStatus TvrModelVisitByName(TvrModel* model, void* client, const wchar16* scheme_name,
                              int16_t pass_stack, TvrModelVisitPre pre, TvrModelVisitFn descend,
                              TvrModelVisitFn post);

// Sub-assemblies may be shared: a model named by several references (or by
// the same reference on several paths) is gone into once. Deeper than this
// many nested references is TVR_STRUCTURE_LIMIT; so is a node expansion
// that walks more model instances than kTvrMaxModelInstances, and a node
// made while kTvrMaxSceneNodes scene nodes live (shared sub-assemblies
// multiply instances: each path is a node).
constexpr int32_t kTvrMaxModelNesting = 256;
constexpr int64_t kTvrMaxModelInstances = int64_t{1} << 15;
constexpr int64_t kTvrMaxSceneNodes = int64_t{1} << 16;

// Every reference of the model graph below model once per model that holds
// it: fn gets each reference of each model that is gone into, once.
TvrStatus itvrModelVisitReferencesOnce(TvrModel* model, void* client, TvrModelVisitFn fn);

// ---- Schemes ----
TvrStatus TvrMdlschemeDelete(TvrMdlscheme* scheme);
TvrStatus TvrMdlschemeGetName(TvrMdlscheme* scheme, wchar16* buffer);
TvrStatus TvrMdlschemeGetMdlrefs(TvrMdlscheme* scheme, int32_t* count, TvrArray* array);
// placement: 12 doubles or null (identity). 1009 for a model that is none,
// id -1, a rejected placement (or, with TVR_DBG_VERIFY_ALL, a used id).
TvrStatus TvrMdlschemeCreateMdlref(TvrMdlscheme* scheme, int32_t id, const double* placement,
                                   TvrModel* model, TvrMdlref** out);
TvrStatus itvrMdlschemeCreate(TvrLibraryContext* context, const wchar16* name, TvrModel* model,
                              TvrMdlscheme** out);
TvrStatus itvrMdlschemeDelete(TvrMdlscheme* scheme);
TvrStatus itvrMdlschemeComputeOutline(TvrMdlscheme* scheme);
TvrStatus itvrMdlschemeAddNode(TvrMdlscheme* scheme, void* node);
TvrStatus itvrMdlschemeRemoveNode(TvrMdlscheme* scheme, void* node);
int itvrMdlschemeCheckMdlref(TvrMdlscheme* scheme, TvrMdlref* ref, TvrMdlscheme* referenced);
// Detaching a node from its scheme: the nodes install how (nodes keep the
// scheme slot); without it the scheme only forgets the node.
typedef void (*TvrNodeDetachFn)(void* node);
void itvrMdlschemeSetNodeDetachHook(TvrNodeDetachFn fn);

// ---- References ----
TvrStatus TvrMdlrefDelete(TvrMdlref* ref);
TvrStatus TvrMdlrefGetTransform(TvrMdlref* ref, double* out);
TvrStatus TvrMdlrefSetTransform(TvrMdlref* ref, const double* placement);
TvrStatus TvrMdlrefGetModel(TvrMdlref* ref, TvrModel** out);
// Before a reference goes: the nodes that show it are deleted through this
// hook (the nodes install it); the queue's tasks on it through the other.
typedef void (*TvrMdlrefGoingFn)(TvrMdlref* ref);
void itvrMdlrefSetGoingHooks(TvrMdlrefGoingFn nodes, TvrMdlrefGoingFn tasks);

// ---- Manager and rows (start-up) ----
TvrStatus itvrModelMgrInit(TvrLibraryContext* context);
TvrStatus tvrMMgrTerminate(TvrLibraryContext* context);
TvrModelMgr* itvrModelMgr();
TvrStatus itvrModelCreate(TvrLibraryContext* context, const wchar16* name, TvrModel** out);
TvrStatus itvrModelDelete(TvrModel* model);
TvrStatus itvrPlaceholderCreate(TvrLibraryContext* context);
TvrStatus itvrPlaceholderDelete(TvrLibraryContext* context);
void itvrModelRegisterType(TvrSession* session);
void itvrMdlrefRegisterType(TvrSession* session);
void itvrMdlschemeRegisterType(TvrSession* session);

// ---- Dumps (prefix, depth), to the trace channel ----
void itvrModelMgrDump(const char* prefix, int32_t depth);
void itvrModelDump(const TvrModel* model, const char* prefix, int32_t depth);
void itvrMdlschemeDump(const TvrMdlscheme* scheme, const char* prefix, int32_t depth);
void itvrMdlrefDump(const TvrMdlref* ref, const char* prefix, int32_t depth);
// GPUs print themselves in a scheme dump through this hook (the GPUs
// install it); without it the GPU section lists nothing.
typedef void (*TvrGpuDumpFn)(const void* gpu, const char* prefix, int32_t depth);
void itvrMdlschemeSetGpuDumpHook(TvrGpuDumpFn fn);
