// The scene graph's start-up entries and type rows.
#include "tvr/tvrtoolkit/tvr_startup.h"

void itvrRegisterSceneGraph() {}
