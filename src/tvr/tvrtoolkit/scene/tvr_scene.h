// Scenes, the scene manager, the scene-tree dump and synchronisation of a
// scene with a model.
//
// A scene (type 12) is a named tree of nodes below its root node; the scene
// manager (type 15, in the library context) lists the scenes in creation
// order. The outline refresh walks that list (the scene walks installed
// with the manager). TvrSceneSyncWithModel rebuilds a scene's tree from a
// model: one node for the model's default scheme, below every node one node
// per reference of its scheme showing the named scheme of the referenced
// model. A cyclic assembly is expanded once round each cycle.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"

struct TvrScene {
  TvrObjectHeader hdr;
  uintptr_t host_word;   // 0
  wchar16* name;         // lower case
  TvrNode* root;         // one use
  int32_t num_planes;    // 0-6
  double planes[6][4];
};

struct TvrSceneMgr {
  TvrObjectHeader hdr;
  int32_t num_scenes;
  void** scenes;         // creation order, one use each
};

TvrStatus TvrSceneCreate(const wchar16* name, TvrScene** out);  // 1010 leaves *out alone
TvrStatus TvrSceneFind(const wchar16* name, TvrScene** out);
TvrStatus TvrSceneMgrGetScenes(int32_t* count, TvrArray* array);
TvrStatus TvrSceneDelete(TvrScene* scene);
TvrStatus TvrSceneGetName(TvrScene* scene, wchar16* buffer);
TvrStatus TvrSceneGetRootNode(TvrScene* scene, TvrNode** out);
TvrStatus TvrSceneSetPlanes(TvrScene* scene, int32_t count, const double* planes);
TvrStatus TvrSceneGetPlanes(TvrScene* scene, int32_t* count, double* planes);
TvrStatus TvrSceneSyncWithModel(TvrScene* scene, TvrModel* model, const wchar16* scheme_name);
// Prints the tree of the first scene to the trace channel.
TvrStatus TvrDumpFirstSceneTree();

TvrStatus itvrSceneMgrInit(TvrLibraryContext* context);
TvrStatus itvrSceneMgrTerminate(TvrLibraryContext* context);
TvrStatus itvrSceneMgrGetList(int32_t* count, void*** array);
TvrStatus itvrSceneDelete(TvrScene* scene);
void itvrSceneRegisterType(TvrSession* session);
