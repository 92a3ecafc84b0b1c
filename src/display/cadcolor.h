// CAD colours to graphics properties: the colour reference, appearance and
// surface property of a colour record of the display data, and the colours
// put on model schemes and GPUs. A null colour stands for the default one.
#pragma once

#include <cstdint>

struct ref_color;
struct disp_data;
struct TvrColorref;
struct TvrSurfprop;
struct TvrAppearance;
struct TvrMdlscheme;

// 0x7f000000 | r << 16 | g << 8 | b, each channel floor(x * 255 + 0.5);
// the highlight word is made from 0.4 times each channel.
uint32_t itvrFullColorWord(const double rgb[3]);
uint32_t itvrHighlightColorWord(const double rgb[3]);

const ref_color* itvrDefaultRefColor();
int itvrColorrefFromColorProp(const ref_color* color, TvrColorref** out);
int itvrSurfpropCreateFromRefColor(ref_color* color, TvrSurfprop** out, double transparency);
int itvrSurfpropFromColorProp(ref_color* color, TvrSurfprop** out);
int itvrAppearanceFromColorProp(const ref_color* color, TvrSurfprop* surfprop);  // 0 or 100
int itvrColorPropFromAppearance(TvrSurfprop* surfprop, ref_color* color);        // 0 or 100
int itvrAppearanceMatchesColorProp(TvrAppearance* appearance, const ref_color* color, int* equal);
int itvrSurfpropMatchesColorProp(TvrSurfprop* surfprop, const ref_color* color, int* equal);
int itvrSetFaceColors(void* object, ref_color* color, int mode);
int itvrApplyObjectColor(void* object, ref_color* color, void* placement);
int itvrSetDefaultColors(void* object, int type, int flag, ref_color* color);
void itvrApplyModelColors(disp_data* e, TvrMdlscheme* scheme, void* ignored);

// Textured surface properties of texture placements: one texture
// placement (index -1) made from the placement; equal placements of one
// colour share one surface property. records: n material records.
struct shd_placement;
struct shd_mat_info;
int itvrSurfpropFromPlacement(const shd_placement* placement, TvrSurfprop** out);
int itvrShareTextureSurfprops(shd_mat_info* records, int count);

// App data of appearances.
int itvrAppearanceGetRefColor(TvrAppearance* appearance, ref_color** out);
int itvrSurfpropGetRefColor(TvrSurfprop* surfprop, ref_color** out);
int itvrSurfpropGetTransOverride(TvrSurfprop* surfprop, int16_t* out);
