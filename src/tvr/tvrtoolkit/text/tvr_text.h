// Text: text tables and stroke characters, layout and extents, stroking.
//
// Stroke characters live on an integer grid (columns and rows below 80). A
// text table holds, for one combination of height, rotation, slant, width
// factor and mirroring, where each grid column and row lands; a point is the
// sum of two entries plus the origin. Each font keeps up to 100 tables in
// key order.
//
// Text strings are 16-bit and end with 0; 0x0001 starts a Unicode run (the
// characters are codeset 4) and 0x0002 ends it; neither is drawn.
//
// Every call here takes the font lock (tvr_font.h).
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"

struct TvrWindow;
struct TvrPad;

struct TvrTextTable {
  double col_x[TVR_FONT_CODESETS][TVR_TEXT_GRID];
  double row_x[TVR_FONT_CODESETS][TVR_TEXT_GRID];
  double col_y[TVR_FONT_CODESETS][TVR_TEXT_GRID];
  double row_y[TVR_FONT_CODESETS][TVR_TEXT_GRID];
  double m00, m01, m10, m11;  // outline matrix, device orientation
  double height, angle, slant, width_factor;
  int16_t mirror;
};

// A list of polylines reused from character to character.
struct TvrTextPolylineList {
  void** points;       // count_alloc arrays: float or double triples
  int32_t count_alloc;
  int32_t* counts;     // points of each polyline
  int32_t* capacity;   // points each array holds
  int32_t used;
};

enum : int32_t {
  TVR_TEXT_RUN_AUTO = -1,
  TVR_TEXT_RUN_UNICODE = 4,
  TVR_TEXT_POLYLINE_MAX = 200,  // a stroke run holds fewer points
};

// ---- Text tables and characters ----
TvrStatus _itvrTexttableUpdate(TvrFont* font, double height, double angle, double slant,
                               double width_factor, int16_t mirror);
int itvrTexttableCompare(const TvrTextTable* table, double height, double angle, double slant,
                         double width_factor, int16_t mirror);
void itvrFontTexttablesFree(TvrFont* font);
int32_t itvrTextCharCodeset(uint16_t code, int32_t hint);
void itvrTextClassifyChar(const TvrFont* font, int32_t hint, wchar16 ch, uint16_t* code,
                          int32_t* codeset, int16_t* outline);
// The character tables: made by the font manager's start, freed by its stop
// (a later call makes them again).
void itvrUnicodeCodeTableInit();
void itvrWideToUnicodeTableInit();
void itvrTextTablesRelease();
uint16_t itvrUnicodeOfCode(uint16_t code);  // the reverse table
// Generates one stroke character (see tvr_text_table.cpp); origin advanced.
// With box (six doubles) the box is computed and nothing is emitted.
TvrStatus itvrStrokeChar(TvrFont* font, uint16_t code, int32_t codeset, double* origin,
                         double* box, int16_t float_points, int16_t* fixed_width,
                         TvrTextPolylineList* polylines, TvrTextPolylineList* polygons);
// Where a stroke character comes from: the record and table in use (the
// default font's when the code is outside the font's codeset), its codeset
// and offset (0: missing). True when present.
struct TvrStrokeLookup {
  const TvrFontCodeset* rec;
  TvrTextTable* table;
  int32_t codeset;
  uint32_t offset;
  bool fell_back;
};
bool itvrStrokeCharFind(TvrFont* font, uint16_t code, int32_t codeset, TvrStrokeLookup* out);
// The advance in grid columns, gap included.
int itvrStrokeCharAdvance(const TvrStrokeLookup& lookup);
void itvrTextPolylineListInit(TvrTextPolylineList* list);
void itvrTextPolylineListFree(TvrTextPolylineList* list);
// Copies count points (float triples) into the row; float_points keeps
// them as floats, else they become double triples.
void itvrTextPolylinePut(const float* points, int32_t count, int32_t row, int16_t float_points,
                         TvrTextPolylineList* list);
// The same from double triples (kept as doubles).
void itvrTextPolylinePutDoubles(const double* points, int32_t count, int32_t row,
                                TvrTextPolylineList* list);

// ---- Layout and extents ----
struct TvrTextAttrs {
  TvrFont* font;
  double height;
  double thickness;
  int32_t thickness_space;
  double rotation, slant, width_factor;
  int16_t mirrored, underlined;
  int32_t color;
  double frame_scale;     // the space frame's scale to the device
  int16_t frame_rotated;  // the frame's matrix turns the X/Y axes or mirrors
};

// The device scale D of a window (0 without one).
double itvrTextDeviceScale(TvrWindow* window);
int32_t itvrTextQualityForSize(double size);
// One pass over the text. end (3), corners (12: bottom-left, bottom-right,
// top-right, top-left), base (6) and box_height are optional. 0.
TvrStatus itvrTextLayout(TvrWindow* window, const wchar16* text, TvrFont* font,
                         const double* start, double height, double angle, double slant,
                         double width_factor, int16_t mirrored, double* end, double* corners,
                         double* base, double* box_height);
// Same with a given device scale.
TvrStatus itvrTextLayoutScaled(double D, const wchar16* text, TvrFont* font, const double* start,
                               double height, double angle, double slant, double width_factor,
                               int16_t mirrored, double* end, double* corners, double* base,
                               double* box_height);
TvrStatus TvrFontGetTextExtent(const wchar16* text, TvrFont* font, double height, double angle,
                               double slant, double width_factor, int16_t mirrored,
                               double* corners);
// The request record of extents and TvrFontTextToPolylines.
// In the text layer's mode 12 a text is drawn and measured in display
// order: a reordered copy, freed with the holder. Taken once, at the entry
// points (reordering twice would undo it).
struct TvrTextDisplayOrder {
  wchar16* copy = nullptr;
  const wchar16* text;
  explicit TvrTextDisplayOrder(const wchar16* t);
  ~TvrTextDisplayOrder();
  TvrTextDisplayOrder(const TvrTextDisplayOrder&) = delete;
  TvrTextDisplayOrder& operator=(const TvrTextDisplayOrder&) = delete;
};

struct TvrTextRequest {
  const wchar16* text;
  TvrFont* font;
  double origin[3];
  double height, angle, slant, width_factor;
  int16_t mirrored;
};
TvrStatus itvrTextExtent(const TvrTextRequest* request, double* corners);
TvrStatus TvrTextGetUnderline(const double* base, double* out);
TvrStatus itvrTextComputeUnderline(const double* base, double* out);
// The box (three minima, three maxima) of a text for picking and outlines.
void itvrVykFonttxtGettextminmaxLow(const wchar16* text, TvrFont* font, double height,
                                    double angle, double slant, double width_factor,
                                    int16_t mirrored, int16_t underlined, const double* position,
                                    double* box);

// The text kind's share of an outline walk: the box of a text record from
// the accumulator's text attributes (thickness not counted). False when the
// box is empty (nothing drawable).
struct TvrOutlineContext;
bool itvrTextOutlineExtent(const TvrOutlineContext* ctx, const wchar16* text, const double* start,
                           double* box);

// The box of a text placed by a 4 x 3 placement (the position transformed
// as a row vector), with the given text attributes: for picking. 0, 1009.
struct TvrM4x3;
TvrStatus itvrTextComputePickBox(const TvrTextAttrs* attrs, const TvrM4x3* placement,
                                 const wchar16* text, const double* position, double* box);

// ---- Stroking ----
// A point array collected by itvrStrokeText: count double triples.
struct TvrTextPoints {
  int32_t count;
  double* points;  // getmem
};
// Per character: count arrays.
struct TvrTextCharPolylines {
  int32_t count;
  TvrTextPoints* arrays;  // getmem
};
struct TvrTextCollect {
  int32_t count;                  // characters
  TvrTextCharPolylines* chars;    // getmem
};

// Draws text on an activity with the given attributes (pad null: nothing
// to draw on, 1024), or collects its polylines and polygons when both
// outputs are given (pad may be null then). position is advanced. 0; 1009
// when exactly one output is given.
TvrStatus itvrStrokeTextWith(TvrPad* pad, double D, const TvrTextAttrs* attrs,
                             const wchar16* text, double* position, TvrTextCollect* polylines,
                             TvrTextCollect* polygons);
// The window's form: the text attributes of its current space frame (no
// font: the default font; neither: nothing drawn), on the window's current
// activity. 1009 without a window or frame, 1024 when drawing outside a
// draw state (no render state to draw with).
TvrStatus itvrStrokeText(TvrWindow* window, const wchar16* text, double* position,
                         TvrTextCollect* polylines, TvrTextCollect* polygons);
void itvrTextPolylinesFree(TvrTextCollect* collect);
// The text attributes of the window's current space frame, with the device
// scale and whether the device matrix turns or mirrors the X/Y axes. 0, 1009.
TvrStatus itvrTextAttrsOfFrame(TvrWindow* window, TvrTextAttrs* out);
bool itvrTextFrameRotated(const TvrWindow* window);
// Filled triangles (count x 3 double triples) on an activity, as one
// unlit tri-strip set in the current colour.
TvrStatus itvrTextDrawTriangles(TvrPad* pad, const double* xyz, int32_t count);

// A polyline of TvrFontTextToPolylines.
struct TvrTextPolyline {
  int32_t char_index;
  int32_t fixed_width;
  int32_t number;      // within the character
  int32_t kind;        // 1 polyline, 2 polygon, 3 cubic curve run, 0 none
  int32_t count;
  double* points;      // count double triples (getmem)
};
// Mode 1: outline characters as move/line runs at point size 90; mode 2:
// runs with cubic curves in design units; mode 3: triangles.
TvrStatus TvrFontTextToPolylines(const TvrTextRequest* request, int32_t mode, int32_t* count,
                                 TvrTextPolyline** records);
TvrStatus TvrTextPolylineSetFree(TvrTextPolyline** records, int32_t count);
