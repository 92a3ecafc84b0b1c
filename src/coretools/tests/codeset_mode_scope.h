// Test helper: sets the code-set mode for one scope and puts the previous
// one back, forgetting the mode the single-character converters cached.
#pragma once

#include "coretools/codeset_int.h"
#include "coretools/lang.h"

class ModeScope {
 public:
  explicit ModeScope(int mode) : previous_(lang_set_mode(mode)) { codeset_reset_cached_mode(); }
  ~ModeScope() {
    lang_set_mode(previous_);
    codeset_reset_cached_mode();
  }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

 private:
  int previous_;
};
