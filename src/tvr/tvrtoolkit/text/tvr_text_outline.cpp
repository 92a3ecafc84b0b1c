// The text kind's share of a segment's outline walk.
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"

// Tells whether the text has any extent. An inverted box fails the test, while the margin of 1
// lets a box without width pass: 5 - 1 is below 5.
bool itvrTextOutlineExtent(const TvrOutlineContext* ctx, const wchar16* text, const double* start,
                           double* box) {
  const double p[3] = {start[0], start[1], start[2]};
  itvrVykFonttxtGettextminmaxLow(text, static_cast<TvrFont*>(ctx->font), ctx->height,
                                 ctx->rotAngle, ctx->slantAngle, ctx->widthFactor,
                                 static_cast<int16_t>(ctx->mirrored),
                                 static_cast<int16_t>(ctx->underlined), p, box);
  return box[0] - 1.0 < box[3];
}

// Moves just the start point through the placement, taken as a row vector: with no turn and a last
// row of (10, 20, 0), (1, 2, 0) becomes (11, 22, 0). Height, rotation and slant are used as a
// gives them. TVR_OK can come with an inverted box.
TvrStatus itvrTextComputePickBox(const TvrTextAttrs* a, const TvrM4x3* placement,
                                 const wchar16* text, const double* position, double* box) {
  if (!a || !placement || !text || !position || !box) return TVR_INVALID;
  TvrM4x4 m;
  tvrM4x3ToM4x4(placement, &m);
  const double x = position[0], y = position[1], z = position[2];
  double p[3];
  for (int j = 0; j < 3; ++j)
    p[j] = m.matrix[0][j] * x + m.matrix[1][j] * y + m.matrix[2][j] * z + m.matrix[3][j];
  itvrVykFonttxtGettextminmaxLow(text, a->font, a->height, a->rotation, a->slant, a->width_factor,
                                 a->mirrored, a->underlined, p, box);
  return TVR_OK;
}
