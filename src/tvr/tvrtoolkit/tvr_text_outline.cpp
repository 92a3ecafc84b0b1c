// The text kind's share of a segment's outline walk.
#include "tvr/tvrtoolkit/tvr_primdata.h"
#include "tvr/tvrtoolkit/tvr_text.h"

bool itvrTextOutlineExtent(const TvrOutlineContext* ctx, const wchar16* text, const float* start,
                           double* box) {
  const double p[3] = {start[0], start[1], start[2]};
  itvrVykFonttxtGettextminmaxLow(text, static_cast<TvrFont*>(ctx->text_font), ctx->text_height,
                                 ctx->rotation, ctx->slant, ctx->width_factor,
                                 static_cast<int16_t>(ctx->mirrored),
                                 static_cast<int16_t>(ctx->underlined), p, box);
  return box[0] - 1.0 < box[3];
}
