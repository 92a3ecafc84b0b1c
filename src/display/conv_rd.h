// The recording calls the conversion of display data makes into primitive
// data: thin forwards to the RD calls (tvr_prim.h), in the forms the
// conversion hands its data over. Statuses are the RD calls' own.
#pragma once

#include <cstdint>

struct TvrPrimdataGroup;

// A tri-strip set as the conversion hands it over: per strip its length,
// and per vertex position and normal (6 floats), optional texture
// coordinates (2 floats) and optional edge classes (2n - 3 per strip).
struct itvrStripSetDesc {
  int16_t visible;
  int32_t word1;  // -1, passed as given
  int32_t word2;  // 3, passed as given
  int16_t textured_surface;
  int16_t quality;
  int16_t swapped_corners;  // separate triangles stored the other way round
};
struct itvrStripSetAtt {
  int32_t first_word;  // 65548, passed as given
  uint32_t mask;       // 2 normals, 0x100 edge classes, 8 | 0x10 texture coordinates
  const float* vertices;
  const float* tex_coords;
  const int32_t* edge_classes;
  // The holder's pointer to vertices (a getmem block) when the record may
  // keep that block instead of copying it; the pointer is nulled then.
  float** vertex_owner;
  // Separate triangles' edge words whose classes are made as the record is
  // written (edge_classes null then), or null.
  const int32_t* edge_words;
};

int itvrConvRDSetColorRGB(TvrPrimdataGroup* group, const double rgb[3]);
int itvrConvRDSetColorWord(TvrPrimdataGroup* group, uint32_t word);
int itvrConvRDSetLineWidth(TvrPrimdataGroup* group, double width, int space);
int itvrConvRDSetPointSize(TvrPrimdataGroup* group, double size, int space);
int itvrConvRDCreatePolyline(TvrPrimdataGroup* group, int count, const double* points);
int itvrConvRDCreateMultiline(TvrPrimdataGroup* group, int lines, const double* points);
int itvrConvRDCreateMultiPolyline(TvrPrimdataGroup* group, int polylines, const int32_t* counts,
                                  const double* points);
int itvrConvRDCreatePolygon(TvrPrimdataGroup* group, int count, const double* points);
int itvrConvRDCreatePoints(TvrPrimdataGroup* group, int count, const double* points);
// An arc in the x-y plane of placement (rows x, y, z axes, origin).
int itvrConvRDCreateArc(TvrPrimdataGroup* group, const double placement[4][3], double radius,
                        double start, double end);
int itvrConvRDTriStripSet(TvrPrimdataGroup* group, const itvrStripSetDesc* desc,
                                   int32_t n_strips, const int32_t* lengths,
                                   const itvrStripSetAtt* att);

// Attributes and text of datum and dimension drawing. Placements are rows
// x, y, z axes, origin; spaces as the RD calls take them.
int itvrConvRDSetMSSpec(TvrPrimdataGroup* group, int16_t displace, int16_t rotate, int16_t scale,
                        int space, const double placement[4][3]);
int itvrConvRDSetLinestyle(TvrPrimdataGroup* group, void* style, int space);
int itvrConvRDSetTextFont(TvrPrimdataGroup* group, void* font);
int itvrConvRDSetTextHeight(TvrPrimdataGroup* group, double height);
int itvrConvRDSetTextColor(TvrPrimdataGroup* group, uint32_t word);
int itvrConvRDCreateText(TvrPrimdataGroup* group, const char16_t* text, const double position[3]);
int itvrConvRDCreateSymbolRef(TvrPrimdataGroup* group, int16_t displace, int16_t rotate,
                              int16_t scale, int space, const double placement[4][3],
                              void* symbol);
