// Start-up entries and type rows of the line styles and the persistence
// manager (the colour references come with the appearance layer).
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

void itvrRegisterResources() {
  itvrPersistRegister();
  itvrLinestyleRegister();
}
