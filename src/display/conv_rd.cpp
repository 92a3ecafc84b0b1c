#include "display/conv_rd.h"

#include "tvr/tvrtoolkit/tvr_status.h"

int itvrConvRDSetColorRGB(TvrPrimdataGroup*, const double*) { return TVR_NOT_SUPPORTED; }
int itvrConvRDSetColorWord(TvrPrimdataGroup*, uint32_t) { return TVR_NOT_SUPPORTED; }
int itvrConvRDSetLineWidth(TvrPrimdataGroup*, double, int) { return TVR_NOT_SUPPORTED; }
int itvrConvRDSetPointSize(TvrPrimdataGroup*, double, int) { return TVR_NOT_SUPPORTED; }
int itvrConvRDCreatePolyline(TvrPrimdataGroup*, int, const double*) { return TVR_NOT_SUPPORTED; }
int itvrConvRDCreateMultiline(TvrPrimdataGroup*, int, const double*) { return TVR_NOT_SUPPORTED; }
int itvrConvRDCreateMultiPolyline(TvrPrimdataGroup*, int, const int32_t*, const double*) {
  return TVR_NOT_SUPPORTED;
}
int itvrConvRDCreatePolygon(TvrPrimdataGroup*, int, const double*) { return TVR_NOT_SUPPORTED; }
int itvrConvRDCreatePoints(TvrPrimdataGroup*, int, const double*) { return TVR_NOT_SUPPORTED; }
int itvrConvRDCreateArc(TvrPrimdataGroup*, const double[4][3], double, double, double) {
  return TVR_NOT_SUPPORTED;
}
int itvrConvRDTriStripSet(TvrPrimdataGroup*, const itvrStripSetDesc*, int32_t,
                                   const int32_t*, const itvrStripSetAtt*) {
  return TVR_NOT_SUPPORTED;
}
