// libzom is made of the module libraries. Its load initialiser fills the
// registries the natives read before the VM can call any of them; the
// modules register through explicit calls, so no registration depends on
// the linker keeping a static registrar's object file.
#include "zaz/jniadapts/jniutils.h"

namespace {

struct LibraryLoad {
  LibraryLoad() { jniRegisterWrapperFactories(); }
};
const LibraryLoad g_load;

}  // namespace
