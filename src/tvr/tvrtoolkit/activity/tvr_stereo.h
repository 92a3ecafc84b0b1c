// The stereo settings of a screen window (type 24): the stereo switch, the
// eye-separation and focal factors and the stereo mode (0 object stereo,
// others fly stereo) that frame drawing uses to offset the two eyes.
// Stereo is switched by TvrScreenWindowSetColorMode (tvr_window.h); the
// setters here answer 1024 while it is off. Host thread only.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrWindow;

TvrStatus TvrScreenWindowStereoAvailable(TvrWindow* window, int16_t* out);
TvrStatus TvrScreenWindowGetStereo(TvrWindow* window, int16_t* out);
TvrStatus TvrScreenWindowGetStereoMode(TvrWindow* window, int32_t* out);
TvrStatus TvrScreenWindowSetStereoMode(TvrWindow* window, int32_t mode);
// The factors lie strictly between 1e-9 and 999999999.9999999 (else 1009).
TvrStatus TvrScreenWindowGetEyeSeparation(TvrWindow* window, double* out);
TvrStatus TvrScreenWindowSetEyeSeparation(TvrWindow* window, double factor);
TvrStatus TvrScreenWindowGetFocalFactor(TvrWindow* window, double* out);
TvrStatus TvrScreenWindowSetFocalFactor(TvrWindow* window, double factor);
