// Datum features and dimensions recorded into GPU segments, the small
// symbols of datum points and pick handles, and the display-list start-up.
//
// Drawing goes through the recording calls of conv_rd.h; dimension text is
// measured with the font layer's text extents.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct TvrGPU;
struct TvrPrimdataGroup;

enum { DATUM_CSYS = 5, DATUM_AXIS = 6, DATUM_CURVE = 7, DATUM_PLANE = 8, DATUM_POINT = 9,
       DATUM_DIMENSION = 15, DATUM_NAME = 80, DATUM_SYMBOLS = 11 };

struct TvrDatumRecord {
  int32_t kind;
  int32_t segment_id;
  wchar16 name[DATUM_NAME];
  void* font;  // null: no text
  double origin[3], x_dir[3], y_dir[3], z_dir[3];  // 5
  double point[3];                                 // 9
  double axis[2][3];                               // 6
  int32_t point_count;                             // 7
  double* points;
  double corners[4][3];                            // 8
  int32_t subkind;                                 // 15
  double p1[3], p2[3], p3[3], dir1[3], dir2[3], normal[3];
  double a, b, t, s;
  wchar16 text[DATUM_NAME];
};

typedef int (*TvrDatumDrawFn)(TvrPrimdataGroup* group, int32_t id, uint32_t low, uint32_t high,
                              void* record);

int itvrVykdlInitialize();  // 1002 when the graphics library is not started
int itvrVykdlTerminate();
int itvrDatumRecord(TvrGPU* gpu, TvrDatumDrawFn fn, TvrDatumRecord* record);
int TvrDatumRecordCsys(TvrGPU* gpu, int32_t id, const wchar16* name, void* font,
                       const double origin[3], const double x_dir[3], const double y_dir[3]);
int TvrDatumRecordPoint(TvrGPU* gpu, int32_t id, const wchar16* name, void* font, const double p[3]);
int TvrDatumRecordPlane(TvrGPU* gpu, int32_t id, const wchar16* name, void* font,
                        const double corners[4][3]);
int TvrDatumRecordAxis(TvrGPU* gpu, int32_t id, const wchar16* name, void* font,
                       const double p[2][3]);
int TvrDatumRecordCurve(TvrGPU* gpu, int32_t id, const wchar16* name, void* font, int32_t count,
                        const double* points);
int TvrDimensionRecord(TvrGPU* gpu, int32_t id, const wchar16* name, void* font, int32_t ignored1,
                       int32_t subkind, int32_t ignored2, const double p1[3], const double p2[3],
                       const double p3[3], const double dir1[3], const double dir2[3],
                       const double normal[3], double a, double b, double t, double s,
                       const wchar16* text);
// The geometry of a linear dimension: the feet C and J of the witness lines,
// the arrows' directions and tails, the text anchor and whether the text
// sits outside.
struct TvrLinearDimension {
  double c[3], j[3];
  double witness_end[2][3];
  double arrow_dir[2][3];
  int tail[2];
  double anchor[3];
  int outside;
};
void itvrLinearDimension(const TvrDatumRecord* record, TvrLinearDimension* out);
// The normal of a radial dimension: the given one, else (1,0,0) x dir1,
// else (0,1,0) x dir1; normalised.
void itvrRadialNormal(const double normal[3], const double dir1[3], double out[3]);
int set_handle_color(TvrPrimdataGroup* group, int32_t symbol, int phase);
