// OpenGL state entries: the initial state of a window, projection,
// viewport, clearing to the background, depth, stencil, fog, colour writes,
// front faces and user clip planes.
#include <cmath>

#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Translates pad and window state into fixed-function OpenGL calls, which the pad code reaches
// through the TvrPadOps table filled at the end. The longest path is clear: it turns a rectangle
// into pixels, narrows the scissor box, then either calls glClear or paints the background as a
// coloured or textured strip. set_viewport and clear share the scissor state, so clear puts back
// the box it found. The GL calls act on the context that is current when they are made.
void packed_to_float(uint32_t c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

void clear_color_of(const TvrWindow* w) {
  float c[4];
  packed_to_float(w->background_color, c);
  glClearColor(c[0], c[1], c[2], c[3]);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3, because the sign is taken off before
// floor and put back after.
int32_t round_half_away(double v) { return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

TvrStatus set_projection(TvrPad* pad, int16_t perspective, double l, double r, double b, double t, double n,
                         double f) {
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  if (!d) return TVR_OK;
  // glFrustum and glOrtho multiply the current matrix, so the identity has to go in first. They
  // also rely on GL_PROJECTION still being the matrix mode after this call.
  tvri_ogl_set_matrixd(d, GL_PROJECTION, TVRI_OGL_LOAD_IDENTITY, nullptr);
  // n and f are z coordinates along the view axis, while GL wants distances. With n = -1 and f =
  // -10 both branches pass 1 and 10; glOrtho also accepts a plane behind the eye, so there the
  // sign is kept.
  if (perspective)
    glFrustum(l, r, b, t, std::fabs(n), std::fabs(f));
  else
    glOrtho(l, r, b, t, -n, -f);
  return TVR_OK;
}

TvrStatus set_viewport(TvrPad* pad, double x0, double x1, double y0, double y1) {
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  TvrWindow* w = pad->window;
  if (!d || !w) return TVR_OK;
  // The window data keeps the unrounded edges; the whole pixels computed below go to GL alone.
  d->viewport[0] = static_cast<float>(x0);
  d->viewport[1] = static_cast<float>(x1);
  d->viewport[2] = static_cast<float>(y0);
  d->viewport[3] = static_cast<float>(y1);
  // x1 and y1 are exclusive edges, so 1 comes off to get the last pixel inside: 0 to 640 gives l =
  // 0 and r = 639, and r - l + 1 is 640 again.
  int32_t l = round_half_away(x0), r = round_half_away(x1 - 1), b = round_half_away(y0), t = round_half_away(y1 - 1);
  const int32_t* bounds = w->matrices.bounds;  // x-min, x-max, y-min, y-max
  if (l < bounds[0]) l = bounds[0];
  if (r > bounds[1]) r = bounds[1];
  if (b < bounds[2]) b = bounds[2];
  if (t > bounds[3]) t = bounds[3];
  glViewport(l, b, r - l + 1, t - b + 1);
  // glViewport does not limit glClear, so with redraw_set on, a viewport smaller than the window
  // gets a scissor box as well. The test is switched off first so that a box from an earlier
  // viewport does not linger.
  glDisable(GL_SCISSOR_TEST);
  if (w->redraw_set && (l != 0 || b != 0 || r - l + 1 != w->matrices.width || t - b + 1 != w->matrices.height)) {
    glScissor(l, b, r - l + 1, t - b + 1);
    glEnable(GL_SCISSOR_TEST);
  }
  return TVR_OK;
}

void push_painter_state(bool texture) {
  // Whoever calls this must end with glPopAttrib. With the depth test off, the strip drawn in
  // between leaves the depth buffer alone too.
  glPushAttrib(GL_CURRENT_BIT | GL_POLYGON_BIT | GL_POLYGON_STIPPLE_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_POLYGON_STIPPLE);
  if (texture)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}

// r: x0, x1, y0, y1 in window units. Filled, then once more as outline so
// that the edge pixels are covered.
void strip(const double* r, const float (*colors)[4], const double (*uv)[2]) {
  // Triangle strip order: left top, left bottom, right top, right bottom. Callers must build
  // colors and uv in this same order.
  const double corners[4][2] = {{r[0], r[3]}, {r[0], r[2]}, {r[1], r[3]}, {r[1], r[2]}};
  for (GLenum mode : {GL_FILL, GL_LINE}) {
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 4; ++i) {
      // glVertex takes the colour and texture coordinate current at that moment, so both are set
      // before it.
      if (colors) glColor4fv(colors[i]);
      if (uv) glTexCoord2dv(uv[i]);
      glVertex3d(corners[i][0], corners[i][1], 0.0);
    }
    glEnd();
  }
}

}  // namespace

int32_t tvri_ogl_bind_texture(tvri_ogl_window_data* d, void* placement, int32_t kind, void* image);

namespace {

void draw_background_gradient_rect(TvrPad* pad, const double* r) {
  TvrWindow* w = pad->window;
  push_painter_state(false);
  float top[4], bottom[4];
  packed_to_float(w->gradient_colors[0], top);
  packed_to_float(w->gradient_colors[1], bottom);
  const double H = w->matrices.extent[1];
  float colors[4][4];
  const double ys[4] = {r[3], r[2], r[3], r[2]};
  for (int i = 0; i < 4; ++i) {
    // y = 0 is the middle of the window, so k runs from 0 at -H/2 to 1 at H/2: with H = 2, y = 0.5
    // gives 0.75. Measuring against the window and not the rectangle makes a partial clear match
    // its surroundings.
    double k = ys[i] / H + 0.5;
    for (int c = 0; c < 3; ++c) colors[i][c] = static_cast<float>(bottom[c] + (top[c] - bottom[c]) * k);
    colors[i][3] = 1.0f;
  }
  strip(r, colors, nullptr);
  glPopAttrib();
}

void draw_background_image_rect(TvrPad* pad, const double* r) {
  TvrWindow* w = pad->window;
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  void* image = nullptr;
  if (!w->background_texture || TvrTextureGetImage(static_cast<TvrTexture*>(w->background_texture), &image) != TVR_OK ||
      !image)
    return;
  push_painter_state(true);
  tvri_ogl_bind_texture(d, w->background_texplace, 1, image);
  const double W = w->matrices.extent[0], H = w->matrices.extent[1];
  double s0 = 0, s1 = 1, t0 = 0, t1 = 1;
  // The image fills the window in both directions and the excess is cut off. For a window of 2 by
  // 2 units, an image of 200 by 100 has rx = 100 and ry = 50, so s stops at 0.5; one of 100 by 200
  // starts t at 0.5.
  if (w->background_kind == TVR_BACKGROUND_FITTED) {
    auto* img = static_cast<TvrImage*>(image);
    double ry = img->height / H, rx = img->width / W;
    if (ry > rx)
      t0 = 1 - rx / ry;
    else
      s1 = ry / rx;
  }
  const double xs[4] = {r[0], r[0], r[1], r[1]}, ys[4] = {r[3], r[2], r[3], r[2]};
  double uv[4][2];
  for (int i = 0; i < 4; ++i) {
    uv[i][0] = s0 + (xs[i] / W + 0.5) * (s1 - s0);
    uv[i][1] = t0 + (ys[i] / H + 0.5) * (t1 - t0);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  strip(r, nullptr, uv);
  glFlush();
  glPopAttrib();
}

TvrStatus clear(TvrPad* pad, const double* rect, uint32_t mask, double depth) {
  TvrWindow* w = pad->window;
  if (!w) return TVR_OK;
  // Depth goes only while needs_clear is set, and clearing it resets the flag, so further calls
  // leave the depth buffer alone until the flag is raised again.
  bool depth_wanted = (mask & 2) && w->needs_clear;
  if (!pad->blocks[TVR_PAD_DRAW_BLOCK].window_space.visible) return TVR_OK;
  int32_t box[4];
  double units[4];
  TvrStatus rc = itvrActivityRectToPixels(pad, rect, box, units);
  // A rectangle out of range counts as nothing to do; other errors go back to the caller.
  if (rc == TVR_PAGE_RANGE) return TVR_OK;
  if (rc != TVR_OK) return rc;
  const int32_t vw = pad->matrices.width, vh = pad->matrices.height;
  bool scissored = false;
  // The full pad box doubles as the mark for "no scissor was on": at the end a saved box equal to
  // it turns the test off, and a different one is set again.
  GLint saved[4] = {0, 0, vw, vh};
  if (rect && (box[2] != vw || box[3] != vh)) {
    if (glIsEnabled(GL_SCISSOR_TEST)) glGetIntegerv(GL_SCISSOR_BOX, saved);
    glScissor(box[0], box[1], box[2], box[3]);
    glEnable(GL_SCISSOR_TEST);
    scissored = true;
  }
  if (mask & 1) {
    if (w->background_kind == TVR_BACKGROUND_SOLID) {
      clear_color_of(w);
      // Both buffers go in one glClear, and dropping depth_wanted stops the depth step below from
      // running again. Painted backgrounds leave depth to that step.
      if (depth_wanted) {
        glClearDepth(depth);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        depth_wanted = false;
        w->needs_clear = 0;
      } else {
        glClear(GL_COLOR_BUFFER_BIT);
      }
    } else {
      // Unlike glClear, the strips pass through the matrices, so the model matrix has to be
      // applied first.
      tvri_ogl_apply_model_matrix(pad);
      if (w->background_kind == TVR_BACKGROUND_GRADIENT)
        draw_background_gradient_rect(pad, units);
      else
        draw_background_image_rect(pad, units);
    }
  }
  if (depth_wanted) {
    glClearDepth(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
    w->needs_clear = 0;
  }
  if (scissored) {
    if (saved[0] == 0 && saved[1] == 0 && saved[2] == vw && saved[3] == vh) {
      glDisable(GL_SCISSOR_TEST);
    } else {
      glScissor(saved[0], saved[1], saved[2], saved[3]);
      glEnable(GL_SCISSOR_TEST);
    }
  }
  return TVR_OK;
}

TvrStatus set_depth_test(TvrPad*, int16_t on) {
  // Test and write mask switch together, so a set_depth_write that should differ has to come after
  // this call.
  if (on) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
  } else {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  return TVR_OK;
}

TvrStatus set_depth_write(TvrPad*, int16_t on) {
  glDepthMask(on ? GL_TRUE : GL_FALSE);
  return TVR_OK;
}

TvrStatus set_depth_compare(TvrPad*, int16_t le) {
  // GL_ALWAYS still writes depth while the mask is on, which switching the depth test off would
  // not do.
  glDepthFunc(le ? GL_LEQUAL : GL_ALWAYS);
  return TVR_OK;
}

TvrStatus clear_stencil(TvrPad*) {
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  return TVR_OK;
}

TvrStatus set_stencil_test(TvrPad*, int16_t on) {
  if (on)
    glEnable(GL_STENCIL_TEST);
  else
    glDisable(GL_STENCIL_TEST);
  return TVR_OK;
}

TvrStatus set_stencil_mode(TvrPad*, int32_t mode) {
  // Mode 0 writes 1 wherever a fragment lands, even one that fails the depth test; mode 1 then
  // draws only where the lowest stencil bit is 1 and leaves the stencil as it is. Other modes
  // change nothing.
  if (mode == 0) {
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  } else if (mode == 1) {
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  }
  return TVR_OK;
}

TvrStatus fog_on(TvrPad*, int32_t kind, double start, double end, double density, const double color[3]) {
  glEnable(GL_FOG);
  // A kind other than 1, 2 or 4 still turns fog on, with the mode and density GL already has.
  // Start and end matter to GL_LINEAR alone.
  if (kind == 1) {
    glFogi(GL_FOG_MODE, GL_LINEAR);
  } else if (kind == 2) {
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, static_cast<float>(density));
  } else if (kind == 4) {
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, static_cast<float>(density));
  }
  const float c[4] = {static_cast<float>(color[0]), static_cast<float>(color[1]), static_cast<float>(color[2]), 1.0f};
  glFogfv(GL_FOG_COLOR, c);
  glFogf(GL_FOG_START, static_cast<float>(start));
  glFogf(GL_FOG_END, static_cast<float>(end));
  return TVR_OK;
}

TvrStatus fog_off(TvrPad*) {
  glDisable(GL_FOG);
  return TVR_OK;
}

TvrStatus set_line_smooth(TvrPad*, int16_t on) {
  if (on)
    glEnable(GL_LINE_SMOOTH);
  else
    glDisable(GL_LINE_SMOOTH);
  return TVR_OK;
}

TvrStatus set_color_mask(TvrPad*, int16_t off) {
  // The argument is inverted: non-zero stops colour writes, while depth and stencil writes go on.
  GLboolean v = off ? GL_FALSE : GL_TRUE;
  glColorMask(v, v, v, v);
  return TVR_OK;
}

TvrStatus set_front_face(TvrPad* pad) {
  const TvrRenderState* s = pad->current_block ? pad->current_block : &pad->blocks[TVR_PAD_DRAW_BLOCK];
  glFrontFace(s->pass_kind == 2 ? GL_CW : GL_CCW);
  return TVR_OK;
}

TvrStatus enable_clip_planes(TvrPad*, int32_t max, uint32_t mask, const double* planes, uint32_t* enabled) {
  if (enabled) *enabled = 0;
  int32_t n = 0;
  for (int i = 0; i < 6; ++i) {
    // Each plane owns two mask bits and the lower one decides. GL planes are numbered without
    // gaps: mask 0x11 picks planes 0 and 2, puts them in GL_CLIP_PLANE0 and the next one, and
    // reports 0x33.
    if (!(mask & (1u << (2 * i)))) continue;
    // On failure the planes set so far stay enabled and are listed in enabled.
    if (n >= max) return TVR_FAILED;
    // Planes lie five doubles apart, of which GL reads the first four and transforms them by the
    // model-view matrix current now.
    glClipPlane(GL_CLIP_PLANE0 + n, planes + 5 * i);
    glEnable(GL_CLIP_PLANE0 + n);
    if (enabled) *enabled |= 3u << (2 * i);
    ++n;
  }
  return TVR_OK;
}

TvrStatus disable_clip_planes(TvrPad*, int32_t max, uint32_t mask) {
  int32_t n = 0;
  // Counts as enable_clip_planes does, so the same mask and max switch off the same GL planes;
  // reaching max is no error here.
  for (int i = 0; i < 6 && n < max; ++i) {
    if (!(mask & (1u << (2 * i)))) continue;
    glDisable(GL_CLIP_PLANE0 + n);
    ++n;
  }
  return TVR_OK;
}

}  // namespace

TvrStatus tvri_ogl_set_clear_color(TvrPad* pad, int16_t, int16_t apply) {
  TvrWindow* w = pad->window;
  if (!apply || !w) return TVR_OK;
  // A gradient needs no preparation, since clear reads its colours when it paints. An image is
  // bound now, which also builds its texture if there is none yet.
  if (w->background_kind == TVR_BACKGROUND_SOLID) {
    clear_color_of(w);
  } else if (w->background_kind != TVR_BACKGROUND_GRADIENT) {
    void* image = nullptr;
    if (w->background_texture &&
        TvrTextureGetImage(static_cast<TvrTexture*>(w->background_texture), &image) == TVR_OK && image)
      tvri_ogl_bind_texture(tvri_ogl_pad_data(pad), w->background_texplace, 1, image);
  }
  return TVR_OK;
}

void tvri_ogl_init_state(tvri_window* dw) {
  tvri_ogl_window_data* d = tvri_ogl_data(dw);
  if (!d) return;
  tvri_ogl_set_polygon_stipple(d, 0);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  if (auto* w = static_cast<TvrWindow*>(dw->owner)) clear_color_of(w);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDepthFunc(GL_LEQUAL);
  glShadeModel(GL_SMOOTH);
  tvri_ogl_set_draw_buffer(d, 1);
  // Pushes filled polygons slightly back in depth, so lines drawn on their edges are not hidden by
  // them.
  if (tvri_ogl_get_config()->has_polygon_offset) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
  }
}

void tvri_ogl_fill_state_entries(TvrPadOps* o) {
  // Only the entries named here are written; the rest of the table has to be filled elsewhere.
  o->clear = clear;
  o->set_depth_test = set_depth_test;
  o->set_depth_write = set_depth_write;
  o->set_depth_compare = set_depth_compare;
  o->clear_stencil = clear_stencil;
  o->set_stencil_test = set_stencil_test;
  o->set_stencil_mode = set_stencil_mode;
  o->fog_off = fog_off;
  o->fog_on = fog_on;
  o->set_line_smooth = set_line_smooth;
  o->set_viewport = set_viewport;
  o->set_projection = set_projection;
  o->set_color_mask = set_color_mask;
  o->enable_clip_planes = enable_clip_planes;
  o->disable_clip_planes = disable_clip_planes;
  o->set_front_face = set_front_face;
}
