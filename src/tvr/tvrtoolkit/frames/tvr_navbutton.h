// The navigation button state machine and the motion callbacks of a
// window's navigation. The callbacks take (window, position of 2 doubles and
// a depth, event bits, modifier word, callback object) and answer 0 when
// they consumed the event, 1 when not.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/frames/tvr_nav.h"

int itvrSpButtonCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                   TvrCallback* cb);
int itvrSpMotionCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                   TvrCallback* cb);
// 1 when the record has no view; else 0.
int _itvrSpPanCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                 TvrCallback* cb);
int _itvrSpZoomCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                  TvrCallback* cb);
int _itvrSpSpinCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                  TvrCallback* cb);
// A zoom step of the wheel about the pointer; redraw optional. 0.
int itvrSpWheelStep(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                    TvrCallback* cb, int32_t* redraw);
// Virtual buttons: 0x1/0x8 zoom press/release, 0x2/0x10 pan, 0x4/0x20 spin.
// 0 when it acted, 1 when no button bit matched.
int itvrSpStartStop(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                    TvrCallback* cb, int32_t* redraw, TvrSpinData* spin);
int itvrSpFlyButtonCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                      TvrCallback* cb, int32_t* redraw, TvrSpinData* spin);
TvrStatus itvrSpFlyStart(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                         TvrCallback* cb, int32_t* redraw, TvrSpinData* spin);
TvrStatus itvrSpFlyEnd(TvrSpinData* spin, int32_t* redraw);
TvrStatus itvrSpBeginFromPress(TvrSpinData* spin);
TvrStatus itvrSpZoomBegin(TvrWindow* window, double* position, TvrSpinData* spin);
TvrStatus itvrSpPanBegin(TvrWindow* window, double* position, TvrSpinData* spin);
TvrStatus itvrSpSpinBegin(TvrWindow* window, double* position, TvrSpinData* spin);
TvrStatus itvrSpZoomEnd(TvrWindow* window, double* position, TvrSpinData* spin);
TvrStatus itvrSpPanEnd(TvrWindow* window, double* position, TvrSpinData* spin);
TvrStatus itvrSpSpinEnd(TvrWindow* window, double* position, TvrSpinData* spin);
