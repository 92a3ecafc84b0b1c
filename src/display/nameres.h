// Name resolution of model loads: the record that travels with a load, the
// process-wide resolver and loaded-model callback, and model names.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct disp_data;
struct TvrModel;

enum { TVR_NAMERES_TEXT = 512, TVR_NAMERES_COPY = 260, TVR_MODEL_NAME_SIZE = 80 };

struct TvrNameResData {
  wchar16 fileName[TVR_NAMERES_TEXT];
  wchar16 modelName[TVR_NAMERES_TEXT];
  disp_data* entry;
};

// 1006 for a null record; 1014 when a text is longer than a path may be
// (the target is then left as it was: a cut name could name another file).
int itvrNameResDataCopy(const TvrNameResData* from, TvrNameResData* to);
int itvrNameResDataClear(TvrNameResData* record);
TvrNameResData* itvrNameResDataNew();  // cleared
void itvrNameResDataFree(void* record);

// resolver(model name, candidate, parent, out, data): 0 after filling out;
// non-zero makes the loader take the candidate.
typedef int (*TvrNameResolver)(const wchar16* model_name, TvrNameResData* candidate,
                               TvrNameResData* parent, TvrNameResData* out, void* data);
typedef int (*TvrModelLoadedFn)(TvrModel* model, void* argument);

// Each resolver with its data stays registered under an id after another
// one is set, so that loads begun under it keep resolving through it, until
// its data is withdrawn (itvrRevokeNameResolver).
int TvrSetNameResolver(TvrNameResolver fn, void* data);          // 0
int TvrSetModelLoadedCallback(TvrModelLoadedFn fn, void* argument);  // 0

// The settings in force, taken together under their lock.
struct TvrLoadCallbacks {
  TvrNameResolver resolver;
  void* resolverData;
  TvrModelLoadedFn loaded;
  void* loadedArgument;
  uint64_t resolverId;  // the resolver's registration; 0 without one
};
void itvrGetLoadCallbacks(TvrLoadCallbacks* out);

// 1 with the resolver and data of a registration that still stands, else 0.
int itvrFindNameResolver(uint64_t id, TvrNameResolver* fn, void** data);
// Withdraws every registration of this data (also the one in force): loads
// kept since are no longer resolved through it. Answers how many went. An
// owner about to free the data then waits for a running background task
// (itvrBGQWaitCallback), which may have found the resolver just before.
int itvrRevokeNameResolver(const void* data);

// The model name of an entry, lower case, into out (capacity units with the
// end mark): "g#n.e.v", "g#n.e", "n.e.v" or "n.e" (generic name, name,
// extension of the model kind, file version; the version only when it is
// above 0, session flag 2 is set and with_version is 1). 1 when made; 0 for
// an entry without name or kind, or a name that does not fit.
int itvrMakeModelName(wchar16* out, int capacity, const disp_data* entry, int with_version);

// 1 for a name from a file that may become part of a path: not empty, no
// separator, not "." or "..", shorter than a path.
int itvrPlainModelName(const wchar16* name);

// Stands for a connection to a running CAD session, which there is not.
int itvrHostConnectionStub(void* ignored1, void* ignored2, void* out1, void* out2);  // 1

// The Preview layer's resolver (names replaced through the host's
// meta-data functions, when bound) and loaded-model callback.
int PreviewNameRes(const wchar16* ignored, TvrNameResData* candidate, TvrNameResData* parent,
                   TvrNameResData* out, void* state);
int PreviewModelLoaded(TvrModel* model, void* argument);
