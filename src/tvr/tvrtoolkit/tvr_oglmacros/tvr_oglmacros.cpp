// The OpenGL driver's shared GL helpers.
#include "tvr/tvrtoolkit/tvr_oglmacros/tvr_oglmacros.h"

#include <cstring>

#include "basictk/report/dbg_err.h"

namespace {

// The source name the helpers' traces carry.
constexpr const char* kSource = "tvr/tvrtoolkit/tvr_opengl/tvr_oglmacros";

// Tile rows 1-4 of stipple patterns 1-16, each a 4-bit value repeated in
// both halves of every byte of the row.
constexpr uint8_t kStippleTiles[16][4] = {
    {0x7, 0xF, 0xF, 0xF}, {0x7, 0xF, 0xD, 0xF}, {0x5, 0xF, 0x7, 0xF}, {0x5, 0xF, 0x5, 0xF},
    {0x5, 0xB, 0x5, 0xF}, {0x5, 0xB, 0x5, 0xE}, {0x5, 0xA, 0x5, 0xE}, {0x5, 0xA, 0x5, 0xA},
    {0x5, 0xA, 0x4, 0xA}, {0x5, 0x8, 0x5, 0x2}, {0xA, 0x1, 0xA, 0x0}, {0xA, 0x0, 0xA, 0x0},
    {0xA, 0x0, 0x8, 0x0}, {0x8, 0x0, 0x2, 0x0}, {0x8, 0x0, 0x0, 0x0}, {0x0, 0x0, 0x0, 0x0},
};

}  // namespace

void tvri_ogl_make_current(tvri_ogl_window_data* d) {
  if (!d || d->window_id < 0) return;
  wgl_make_current(d->cur_hdc, d->cur_hglrc);
}

int32_t tvri_ogl_release_current(tvri_ogl_window_data*) {
  wgl_make_current(0, 0);
  return 0;
}

int32_t tvri_ogl_context_is_current() { return wgl_get_current_context() != 0; }

// Any nonzero front becomes 1 before the comparison, so it matches the cached value for the front
// buffer.
int32_t tvri_ogl_set_draw_buffer(tvri_ogl_window_data* d, int32_t front) {
  int32_t previous = d->draw_buffer;
  int32_t want = front ? 1 : 0;
  if (want != d->draw_buffer) {
    d->draw_buffer = want;
    GLenum buffer = want ? GL_FRONT : GL_BACK;
    // The layer moves the context onto that buffer; GL hears it as well.
    wgl_draw_buffer(buffer);
    glDrawBuffer(buffer);
    glReadBuffer(buffer);
  }
  return previous;
}

int32_t tvri_ogl_matrix_mode(tvri_ogl_window_data* d, int32_t mode) {
  if (d->matrix_mode != mode) {
    glMatrixMode(static_cast<GLenum>(mode));
    d->matrix_mode = mode;
  }
  return 0;
}

// glPushMatrix works on the stack of the mode in force, so the mode is set first, through the
// cache. Popping needs the same order.
int32_t tvri_ogl_push_matrix(tvri_ogl_window_data* d, int32_t mode) {
  tvri_ogl_matrix_mode(d, mode);
  glPushMatrix();
  return 0;
}

int32_t tvri_ogl_pop_matrix(tvri_ogl_window_data* d, int32_t mode) {
  tvri_ogl_matrix_mode(d, mode);
  glPopMatrix();
  return 0;
}

// The operation is checked before the mode changes, so an unknown one leaves GL and the cached
// mode alone. The identity operation never reads m16, which may then be null.
void tvri_ogl_set_matrixd(tvri_ogl_window_data* d, int32_t mode, int32_t op, const double* m16) {
  if (op != TVRI_OGL_LOAD_MATRIX && op != TVRI_OGL_LOAD_IDENTITY) {
    out_printf("tvri_ogl_set_matrixd: unrecognized matrix_op, file %s, line %d\n", kSource, 154);
    return;
  }
  tvri_ogl_matrix_mode(d, mode);
  if (op == TVRI_OGL_LOAD_MATRIX)
    glLoadMatrixd(m16);
  else
    glLoadIdentity();
}

// Only whether index is zero matters here. GL numbers its lights consecutively, so the range check
// covers the eight targets.
int32_t tvri_OGL_LBIND(tvri_window*, GLenum target, int32_t index) {
  if (target < GL_LIGHT0 || target > GL_LIGHT7) {
    out_printf("tvri_OGL_LBIND(window_ptr,target,index) called in file %s, line %d\n", kSource, 248);
    return 0;
  }
  if (index)
    glEnable(target);
  else
    glDisable(target);
  return 0;
}

void tvri_ogl_stipple_pattern(int32_t index, uint8_t out[128]) {
  memset(out, 0, 128);
  if (index < 1 || index > 16) return;
  for (int row = 0; row < 32; ++row) {
    // The four tile rows repeat down the 32 rows. For index 8, row 0 has 0x5 and fills its bytes
    // with 0x55, row 1 has 0xA and gives 0xAA: a checkerboard.
    uint8_t v = kStippleTiles[index - 1][row % 4];
    memset(out + row * 4, v << 4 | v, 4);
  }
}

// The index is recorded even when GL is not touched, so for an index above 16 polygon_stipple no
// longer tells what GL has in force.
int32_t tvri_ogl_set_polygon_stipple(tvri_ogl_window_data* d, int32_t index) {
  d->polygon_stipple = index;
  if (index <= 0) {
    glDisable(GL_POLYGON_STIPPLE);
  } else if (index <= 16) {
    uint8_t mask[128];
    tvri_ogl_stipple_pattern(index, mask);
    // GL reads the mask with the current unpack settings; its rows of 4 bytes need no padding at
    // row alignments of 1, 2 or 4.
    glPolygonStipple(mask);
    glEnable(GL_POLYGON_STIPPLE);
  }
  return 0;
}
