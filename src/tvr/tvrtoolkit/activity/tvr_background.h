// Window backgrounds: a solid colour, a vertical two-colour gradient, or an
// image stretched over the window or fitted into it; the background image
// buffer the devices copy when they clear, the background colour at a
// point, the exclusive-or colour and the gamma queries.
//
// Colours in doubles are packed per channel by itvrColorChannel (clamped
// to 0..1, no number as 0); packed colours unpack as channel / 255.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_object.h"

struct TvrWindow;
struct TvrImage;

enum TvrBackgroundKind : int32_t {
  TVR_BACKGROUND_SOLID = 0,
  TVR_BACKGROUND_GRADIENT = 1,   // second colour at the bottom, first at the top
  TVR_BACKGROUND_STRETCHED = 2,  // the image over the whole window
  TVR_BACKGROUND_FITTED = 3,     // the image scaled keeping its proportions
};
enum : uint32_t { TVR_BACKGROUND_NOT_GRADIENT = 3 };  // gradient queries of other kinds

// 1009 for a kind outside 0-3; 1001 for an image kind without an image.
TvrStatus TvrWindowSetBackgroundType(TvrWindow* window, int32_t kind);
TvrStatus TvrWindowGetBackgroundType(TvrWindow* window, int32_t* kind);
TvrStatus TvrWindowSetBackgroundColor(TvrWindow* window, double red, double green, double blue);
TvrStatus TvrWindowGetBackgroundColor(TvrWindow* window, double* red, double* green, double* blue);
TvrStatus TvrWindowSetBackgroundGradient(TvrWindow* window, const double* first,
                                         const double* second);
TvrStatus TvrWindowGetBackgroundGradient(TvrWindow* window, double* first, double* second);
// driver: a driver window record, or an odd id of one. Outputs optional.
TvrStatus itvrWindowGetGradientPacked(uintptr_t driver, uint32_t* first, uint32_t* second);
// null removes the image (1001 while an image kind is in force).
TvrStatus TvrWindowSetBackgroundImage(TvrWindow* window, TvrImage* image);
TvrStatus TvrWindowGetBackgroundImage(TvrWindow* window, TvrImage* target);
// The base activity's background set-up after the image is built; 1001
// for an empty stack or both flags 0.
TvrStatus itvrWindowUpdateBackground(TvrWindow* window, int16_t clear, int16_t background);
// 1001 for the solid kind, a window without pixels or no memory.
TvrStatus itvrWindowBuildBackgroundImage(TvrWindow* window);
// The background image a device copies when it clears, built now when it
// was left unbuilt (OpenGL windows leave it); null for the solid kind or
// when it cannot be built.
TvrImage* itvrWindowBackgroundImage(TvrWindow* window);
TvrStatus itvrWindowGetBackgroundRgb(const TvrWindow* window, const double* point, double* rgb);
uint32_t itvrWindowGetGradientRowColor(const TvrWindow* window, const double* pixel);
uint32_t itvrWindowGetGradientMean(uintptr_t driver);
uint32_t itvrWindowGetXorColor(const TvrWindow* window);
void itvrWindowApplyXorMask(const TvrWindow* window, uint32_t* pixel);
// Gamma correction is never enabled: enabled 0, gammas 1.0 (left alone for
// device kind 0). window null: 1002 above status 3000 or without a context.
TvrStatus TvrWindowGetGamma(TvrWindow* window, double* red, double* green, double* blue,
                            int16_t* enabled);
TvrStatus TvrWindowGammaCorrect(TvrWindow* window, double* rgb);
TvrStatus TvrWindowGammaUncorrect(TvrWindow* window, double* rgb);
