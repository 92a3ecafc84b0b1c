// OpenGL glyph bitmaps: glBitmap at each glyph's raster position, in the
// colour the raster position takes from the current colour.
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"

TvrStatus tvri_ogl_draw_bitmaps(TvrPad* pad, int32_t count, const double* positions,
                                const TvrGlyphBitmap* glyphs) {
  if (!pad || count <= 0 || !positions || !glyphs || !tvri_ogl_pad_data(pad)) return TVR_OK;
  // Glyph rows are packed to whole bytes.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Glyphs are flat: the raster colour is the current colour, unlit and
  // untextured, whatever the surfaces of the frame left enabled.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  for (int32_t i = 0; i < count; ++i) {
    const TvrGlyphBitmap& g = glyphs[i];
    if (!g.bits || g.width <= 0 || g.rows <= 0) continue;
    double p[3] = {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]}, offset[2];
    if (tvri_ogl_raster_offset(pad, g.width, g.rows, p, offset) != TVR_OK) continue;
    glRasterPos3dv(p);
    if (offset[0] != 0 || offset[1] != 0)
      glBitmap(0, 0, 0, 0, static_cast<float>(offset[0]), static_cast<float>(offset[1]), nullptr);
    glBitmap(g.width, g.rows, 0, 0, 0, 0, g.bits);
  }
  glPopAttrib();
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return TVR_OK;
}
