// libzom is made of the module libraries. Its load initialiser fills the
// registries the natives read before the VM can call any of them; the
// modules register through explicit calls, so no registration depends on
// the linker keeping a static registrar's object file.
#include "zaz/jniadapts/jniutils.h"
#ifdef ZOM_WITH_VIEWER
#include "viewer/jni_viewer.h"
#include "viewer/viewer_encoder.h"
#endif

namespace {

struct LibraryLoad {
  LibraryLoad() {
    jniRegisterWrapperFactories();
#ifdef ZOM_WITH_VIEWER
    jniRegisterViewerTypes();
    viewerInstallJavaEncoder();  // the descriptors come with Viewer_Initialize
#endif
  }
};
const LibraryLoad g_load;

}  // namespace
