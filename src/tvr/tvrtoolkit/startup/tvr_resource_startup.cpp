// Start-up entries and type rows of the colour references, line styles and
// the persistence manager.
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

void itvrRegisterResources() {
  itvrColorrefRegister();
  itvrPersistRegister();
  itvrLinestyleRegister();
}
