/*
 * Apart from one function, each call here passes its arguments to a single toolkit call on the
 * group and returns that call's status untouched, so errors surface in the conversion exactly as
 * the toolkit reports them. Placements are flattened to a pointer to their first element, twelve
 * doubles row by row. The tri-strip call does more: it checks its input, then translates the
 * conversion's description and attributes into the toolkit's option and attribute records, passing
 * the arrays by pointer.
 */
#include "display/conv_rd.h"

#include "display/convert.h"

#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

int itvrConvRDSetColorRGB(TvrPrimdataGroup* g, const double* rgb) {
  return TvrRDSetColor(g, rgb[0], rgb[1], rgb[2]);
}
int itvrConvRDSetColorWord(TvrPrimdataGroup* g, uint32_t word) { return TvrRDSetColorIndex(g, word); }
int itvrConvRDSetLineWidth(TvrPrimdataGroup* g, double width, int space) {
  return TvrRDSetLineWidth(g, width, space);
}
int itvrConvRDSetPointSize(TvrPrimdataGroup* g, double size, int space) {
  return TvrRDSetPointSize(g, size, space);
}
int itvrConvRDCreatePolyline(TvrPrimdataGroup* g, int count, const double* points) {
  return TvrRDCreatePolyline(g, count, points);
}
int itvrConvRDCreateMultiline(TvrPrimdataGroup* g, int lines, const double* points) {
  return TvrRDCreateMultiline(g, lines, points);
}
int itvrConvRDCreateMultiPolyline(TvrPrimdataGroup* g, int polylines, const int32_t* counts,
                                  const double* points) {
  return TvrRDCreateMultiPolyline(g, polylines, counts, points);
}
int itvrConvRDCreatePolygon(TvrPrimdataGroup* g, int count, const double* points) {
  return TvrRDCreatePolygon(g, nullptr, count, points);
}
int itvrConvRDCreatePoints(TvrPrimdataGroup* g, int count, const double* points) {
  return TvrRDCreateMultiPoint(g, count, points);
}
int itvrConvRDCreateArc(TvrPrimdataGroup* g, const double placement[4][3], double radius,
                        double start, double end) {
  return TvrRDCreateArc(g, &placement[0][0], radius, start, end);
}

int itvrConvRDTriStripSet(TvrPrimdataGroup* g, const itvrStripSetDesc* desc, int32_t n_strips,
                          const int32_t* lengths, const itvrStripSetAtt* att) {
  // Texture coordinates, edge classes and edge words may be null, but vertices may not. A strip
  // count of zero passes this check; a negative one is refused.
  if (!desc || !att || !lengths || !att->vertices || n_strips < 0) return TVR_INVALID;
  // The arrays are recorded as they are: one over all strips, in floats.
  TvrStripAttributes a{};
  a.directives = static_cast<uint32_t>(att->first_word);
  a.flags = att->mask;
  // The toolkit's fields are pointers to non-const data, hence the casts. Nothing in this function
  // writes through them.
  a.interleaved = const_cast<float*>(att->vertices);
  a.front_uv = const_cast<float*>(att->tex_coords);
  a.edge_types = const_cast<int32_t*>(att->edge_classes);
  // This is the address of the holder's own pointer, so after the call the holder has to reread
  // that pointer before using the vertices again.
  a.vertex_owner = att->vertex_owner;
  // With edge words given, the record gets a function and its source instead of a finished array;
  // the function is asked for ranges of edges and must cope with one that starts or ends inside a
  // triangle.
  if (att->edge_words) {
    a.edge_types_fill = itvrTriangleEdgeClasses;
    a.edge_types_from = att->edge_words;
  }
  TvrStripOptions o{};
  o.surface_of_solid = desc->visible;
  o.solid_id = desc->word1;
  o.real_faces = static_cast<uint32_t>(desc->word2);
  o.second_switch = desc->textured_surface;
  // Quality changes from signed to unsigned here, so a value of -1 would arrive as 65535.
  o.size_factor = static_cast<uint16_t>(desc->quality);
  o.swapped_corners = desc->swapped_corners;
  return itvrRDCreateTriStripSetFromAttributes(g, &o, n_strips, lengths, &a);
}

int itvrConvRDSetMSSpec(TvrPrimdataGroup* g, int16_t displace, int16_t rotate, int16_t scale,
                        int space, const double placement[4][3]) {
  return TvrRDSetMSSpec(g, displace, rotate, scale, space, &placement[0][0]);
}
int itvrConvRDSetLinestyle(TvrPrimdataGroup* g, void* style, int space) {
  return TvrRDSetLinestyle(g, style, space);
}
int itvrConvRDSetTextFont(TvrPrimdataGroup* g, void* font) { return TvrRDSetTextFont(g, font); }
int itvrConvRDSetTextHeight(TvrPrimdataGroup* g, double height) {
  return TvrRDSetTextHeight(g, height);
}
int itvrConvRDSetTextColor(TvrPrimdataGroup* g, uint32_t word) { return TvrRDSetTextColor(g, word); }
int itvrConvRDCreateText(TvrPrimdataGroup* g, const char16_t* text, const double position[3]) {
  return TvrRDCreateText(g, text, position);
}
int itvrConvRDCreateSymbolRef(TvrPrimdataGroup* g, int16_t displace, int16_t rotate,
                              int16_t scale, int space, const double placement[4][3],
                              void* symbol) {
  return TvrRDCreateSymbolRef(g, displace, rotate, scale, space, &placement[0][0], symbol);
}
