// A program of a user of the installed library: starts the viewer API and
// loads the model named on its command line. Exit 0 when it loads.
#include <cstdio>

#include "viewer/viewer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: use_zom MODEL\n");
    return 2;
  }
  if (ViewerDef::Viewer_Initialize() != 1) {
    std::fprintf(stderr, "use_zom: the viewer core did not start\n");
    return 1;
  }
  auto* model = static_cast<Model*>(ModelDef::Model_Create("Model1"));
  model->SetInternalResolveReference(true);
  const int loaded = model->LoadModel(argv[1]);
  std::printf("loaded %s: %d\n", argv[1], loaded);
  ModelDef::Model_DeleteAllModels();
  xobjectDispose(model);
  ViewerDef::Viewer_Terminate();
  return loaded >= 0 ? 0 : 1;
}
