// OpenGL drawing entries: the state cache and apply_state, points, lines,
// polylines, segments, triangles, strip sets, images and lights.
#define GL_GLEXT_PROTOTYPES 1  // glMultiDrawArrays, core since GL 1.4

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "basictk/parts/zom_parts.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/activity/tvr_rate.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

// Saved ambient colour: switching the ambient light on restores it.
double g_ambient[3];

TvrRenderState* state_of(TvrPad* pad) {
  return pad->current_block ? pad->current_block : &pad->blocks[TVR_PAD_DRAW_BLOCK];
}

uint32_t resolve(TvrPad* pad, uint32_t c) {
  if (c & 0x80000000u) {
    uint32_t rgb = 0;
    if (itvrColorrefIndexToRGB(pad->context, c, &rgb) == TVR_OK) c = rgb;
  }
  return c & 0xFFFFFF;
}

void send_color(uint32_t c) {
  const GLubyte rgb[3] = {static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c)};
  glColor3ubv(rgb);
}

void vertices(GLenum mode, const float* p, int32_t n) {
  glBegin(mode);
  for (int32_t i = 0; i < n; ++i) glVertex3fv(p + 3 * i);
  glEnd();
}

bool vertex_arrays() { return tvri_ogl_get_config()->has_vertex_array; }

// After a drawing entry sent colours of its own: the next apply_state
// sends the render state's colour again.
void colour_sent(TvrPad* pad, tvri_ogl_window_data* d, int32_t last) {
  state_of(pad)->device_change_bits |= 0x20000;
  d->cur_color = last;
}

void materials_unknown(TvrPad* pad, tvri_ogl_window_data* d) {
  glDisable(GL_COLOR_MATERIAL);
  state_of(pad)->device_change_bits |= 0x2000 | 0x4000;
  d->front_ambient = d->front_diffuse = -1;
  d->back_ambient = d->back_diffuse = -1;
}

// ---- State ----

TvrStatus reset_state(TvrPad* pad) {
  pad->applied_state = 0x260;
  if (tvri_ogl_window_data* d = tvri_ogl_pad_data(pad)) {
    d->lit_sides = d->blend_state = -1;
    d->front_ambient = d->front_diffuse = d->front_specular = d->front_shininess = -1;
    d->back_ambient = d->back_diffuse = d->back_specular = d->back_shininess = -1;
    d->transparency_stipple = d->cur_color = d->line_stipple_factor = d->line_width = d->point_size = -1;
    d->front_alpha = d->back_alpha = 1.0;
    d->line_stipple_pattern = 0xFFFF;
    d->current_texplace = d->current_texture = nullptr;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  return TVR_OK;
}

void enable(GLenum cap, bool on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

void alpha_blending(TvrRenderState* s, tvri_ogl_window_data* d) {
  if (d->blend_state == 1) return;
  if (d->blend_state != 2) glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  d->blend_state = 1;
  s->device_change_bits |= 0x1000;
}

void blending_off(TvrRenderState* s, tvri_ogl_window_data* d) {
  if (d->blend_state == 0) return;
  glDisable(GL_BLEND);
  d->blend_state = 0;
  s->device_change_bits |= 0x1000;
}

void material(GLenum face, const uint32_t colors[3], int32_t shine, double alpha, int32_t* cache[3],
              int32_t* shine_cache, double* alpha_cache) {
  const float a = static_cast<float>(alpha);
  static const GLenum kWhat[3] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR};
  for (int i = 0; i < 3; ++i) {
    int32_t c = static_cast<int32_t>(colors[i] & 0xFFFFFF);
    if (c != *cache[i] || a != static_cast<float>(*alpha_cache)) {
      const float v[4] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, a};
      glMaterialfv(face, kWhat[i], v);
      *cache[i] = c;
    }
  }
  *alpha_cache = a;
  if (shine != *shine_cache) {
    glMaterialf(face, GL_SHININESS, static_cast<float>(shine * 1.28));
    *shine_cache = shine;
  }
}

TvrStatus apply_state(TvrPad* pad, uint32_t bits) {
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  if (!d) return TVR_OK;
  TvrRenderState* s = state_of(pad);
  const tvri_ogl_config* cfg = tvri_ogl_get_config();
  uint32_t& applied = pad->applied_state;
  if (bits & (0x1 | 0x20)) {
    bool on = s->device_change_bits & 0x1;
    enable(GL_LIGHTING, on);
    if (cfg->gl_version == 1) {
      if (on)
        glEnableClientState(GL_NORMAL_ARRAY);
      else
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    enable(cfg->has_rescale_normal ? GL_RESCALE_NORMAL : GL_NORMALIZE, on);
    applied = on ? applied | 0x1 : applied & ~0x1u;
    applied &= ~0x20u;
  }
  if (bits & (0x2 | 0x40)) {
    bool on = s->device_change_bits & 0x2;
    enable(GL_TEXTURE_2D, on);
    if (on)
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    else
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    applied = on ? applied | 0x2 : applied & ~0x2u;
    applied &= ~0x40u;
  }
  if (bits & (0x10 | 0x200)) {
    bool on = s->device_change_bits & 0x10;
    if (!cfg->has_polygon_offset) glDepthRange(0, on ? 0.985 : 1.0);
    applied = on ? applied | 0x10 : applied & ~0x10u;
    applied &= ~0x200u;
  }
  if (bits & 0x400) tvri_ogl_apply_model_matrix(pad);
  if (bits & 0x800) {
    if (s->lit_sides != d->lit_sides) {
      if (s->lit_sides == 3) {
        glDisable(GL_CULL_FACE);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
      } else {
        glCullFace(s->lit_sides == 1 ? GL_BACK : GL_FRONT);
        glEnable(GL_CULL_FACE);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, s->lit_sides == 1 ? 0 : 1);
      }
      d->lit_sides = s->lit_sides;
    }
    s->device_change_bits &= ~0x800u;
  }
  if (bits & 0x1000) {
    int32_t b = s->blend_mode;
    if (b != d->blend_state || b == 2) {
      if (b == 0) {
        glDisable(GL_BLEND);
      } else {
        if (d->blend_state != 1 && d->blend_state != 2) glEnable(GL_BLEND);
        if (b == 1) {
          glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
          GLenum src = s->blend_source == 0 ? GL_ZERO : s->blend_source == 1 ? GL_ONE : GL_SRC_ALPHA;
          GLenum dst = s->blend_destination == 0 ? GL_ZERO
                       : s->blend_destination == 1 ? GL_ONE
                                                   : GL_ONE_MINUS_SRC_ALPHA;
          glBlendFunc(src, dst);
        }
      }
      d->blend_state = b;
    }
    s->device_change_bits &= ~0x1000u;
  }
  if (bits & 0x2000) {
    int32_t* cache[3] = {&d->front_ambient, &d->front_diffuse, &d->front_specular};
    material(GL_FRONT, s->front_colors, s->front_shine, s->front_alpha, cache, &d->front_shininess, &d->front_alpha);
    s->device_change_bits &= ~0x2000u;
  }
  if (bits & 0x4000) {
    int32_t* cache[3] = {&d->back_ambient, &d->back_diffuse, &d->back_specular};
    material(GL_BACK, s->back_colors, s->back_shine, s->back_alpha, cache, &d->back_shininess, &d->back_alpha);
    s->device_change_bits &= ~0x4000u;
  }
  if (bits & 0x8000) {
    int32_t t = s->transparency;
    int32_t index = t == 0 ? 0 : static_cast<int32_t>(t / 100.0 * 17);
    if (index > 16) index = 16;
    if (index != d->transparency_stipple) {
      tvri_ogl_set_polygon_stipple(d, index);
      d->transparency_stipple = index;
    }
    s->device_change_bits &= ~0x8000u;
  }
  if (bits & 0x20000) {
    int32_t c = static_cast<int32_t>(resolve(pad, s->device_color));
    uint16_t x = d->draw_mode == 0 ? 1 : 0;
    if (c != d->cur_color || x != d->cur_color_xor) {
      d->cur_color = c;
      d->cur_color_xor = x;
      uint32_t sent = static_cast<uint32_t>(c);
      if (x) itvrWindowApplyXorMask(pad->window, &sent);
      send_color(sent);
    }
    s->device_change_bits &= ~0x20000u;
  }
  if (bits & 0x40000) {
    int32_t f = s->dash_length;
    uint16_t p = static_cast<uint16_t>(s->dash_pattern);
    if (f == 0 && d->line_stipple_factor == 0) {
    } else if (f == 0) {
      glDisable(GL_LINE_STIPPLE);
      d->line_stipple_factor = 0;
    } else if (d->line_stipple_factor == 0 || f != d->line_stipple_factor || p != d->line_stipple_pattern) {
      glEnable(GL_LINE_STIPPLE);
      glLineStipple(f, p);
      d->line_stipple_factor = f;
      d->line_stipple_pattern = p;
    }
    s->device_change_bits &= ~0x40000u;
  }
  const bool smoothing = s->pass_flags_word & 4;
  if (bits & 0x80000) {
    int32_t w = s->device_line_width, l = d->line_width;
    if (w <= 10) {
      w = 10;
      if (smoothing) {
        if (l > 10 || l == -1) glEnable(GL_LINE_SMOOTH);
        alpha_blending(s, d);
      } else {
        blending_off(s, d);
      }
    } else {
      if (smoothing && l <= 10) glDisable(GL_LINE_SMOOTH);
      blending_off(s, d);
    }
    if (w != l) {
      glLineWidth(w / 10.0f);
      d->line_width = w;
    }
    s->device_change_bits &= ~0x80000u;
  }
  if (bits & 0x100000) {
    int32_t p = s->device_point_size, q = d->point_size;
    if (p >= 12) {
      if (q <= 11) glEnable(GL_POINT_SMOOTH);
      alpha_blending(s, d);
    } else {
      p = 10;
      if (q > 11 || q == -1) glDisable(GL_POINT_SMOOTH);
      blending_off(s, d);
    }
    if (p != q) {
      glPointSize(p / 10.0f);
      d->point_size = p;
    }
    s->device_change_bits &= ~0x100000u;
  }
  return TVR_OK;
}

// ---- Primitives ----

TvrStatus draw_points(TvrPad*, int32_t count, const float* xyz) {
  if (count >= 1 && count <= 200) vertices(GL_POINTS, xyz, count);
  return TVR_OK;
}

TvrStatus draw_line(TvrPad*, const float* p0, const float* p1) {
  glBegin(GL_LINE_STRIP);
  glVertex3fv(p0);
  glVertex3fv(p1);
  glEnd();
  return TVR_OK;
}

void segments(const float* pairs, int32_t n) {
  if (tvri_ogl_get_config()->renderer_zlxp) {
    for (int32_t i = 0; i < n; ++i) vertices(GL_LINE_STRIP, pairs + 6 * i, 2);
  } else if (vertex_arrays()) {
    glVertexPointer(3, GL_FLOAT, 0, pairs);
    glDrawArrays(GL_LINES, 0, 2 * n);
  } else {
    vertices(GL_LINES, pairs, 2 * n);
  }
}

TvrStatus draw_segments(TvrPad*, const float* pairs, int32_t count) {
  if (count > 0) segments(pairs, count);
  return TVR_OK;
}

TvrStatus draw_polylines(TvrPad*, const float* points, const int32_t* counts, int32_t n) {
  if (vertex_arrays()) glVertexPointer(3, GL_FLOAT, 0, points);
  int32_t start = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (counts[i] < 1) continue;
    if (vertex_arrays())
      glDrawArrays(GL_LINE_STRIP, start, counts[i]);
    else
      vertices(GL_LINE_STRIP, points + 3 * start, counts[i]);
    start += counts[i];
  }
  return TVR_OK;
}

TvrStatus draw_polyline(TvrPad* pad, const TvrPipePolyline* p) {
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  const uint32_t mode = p->mode;
  int32_t last = -1;
  auto colour = [&](uint32_t c) {
    c = resolve(pad, c);
    send_color(c);
    last = static_cast<int32_t>(c);
  };
  glBegin(GL_LINE_STRIP);
  if (mode != 0) colour(p->first_color);
  glVertex3fv(p->first);
  for (int32_t j = 0; j < p->count; ++j) {
    const float* v = p->middle + 3 * static_cast<size_t>(j) * p->stride;
    uint32_t c = p->middle_colors ? p->middle_colors[static_cast<size_t>(j) * p->stride] : p->first_color;
    if (mode == TVR_PIPE_COLOR_POINT) colour(c);
    glVertex3fv(v);
    if (mode == TVR_PIPE_COLOR_SEGMENT) {
      colour(c);
      glVertex3fv(v);
    }
  }
  if (mode == TVR_PIPE_COLOR_POINT) colour(p->last_color);
  glVertex3fv(p->last);
  glEnd();
  if (mode != 0 && d) colour_sent(pad, d, last);
  return TVR_OK;
}

TvrStatus draw_colored_segments(TvrPad* pad, intptr_t, const float* color, int32_t count, const float* v,
                                int16_t one_color, const uint32_t* colors) {
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  int32_t last = -1;
  const int32_t n = count / 2;
  if (one_color) {
    uint32_t c = uint32_t{tvri_ogl_color_byte(color[0])} << 16 | uint32_t{tvri_ogl_color_byte(color[1])} << 8 |
                 tvri_ogl_color_byte(color[2]);
    send_color(c);
    last = static_cast<int32_t>(c);
    segments(v, n);
  } else if (tvri_ogl_get_config()->renderer_zlxp) {
    for (int32_t s = 0; s < n; ++s) {
      uint32_t c = resolve(pad, colors[s]);
      send_color(c);
      last = static_cast<int32_t>(c);
      vertices(GL_LINE_STRIP, v + 6 * s, 2);
    }
  } else {
    glBegin(GL_LINES);
    for (int32_t s = 0; s < n; ++s) {
      uint32_t c = resolve(pad, colors[s]);
      send_color(c);
      last = static_cast<int32_t>(c);
      glVertex3fv(v + 6 * s);
      glVertex3fv(v + 6 * s + 3);
    }
    glEnd();
  }
  if (d) colour_sent(pad, d, last);
  return TVR_OK;
}

TvrStatus draw_triangle(TvrPad* pad, int16_t side, int16_t lit, uint32_t color_mask, const TvrPipeVertex* v0,
                        const TvrPipeVertex* v1, const TvrPipeVertex* v2) {
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  const bool colour_mode = color_mask & 0x660;
  const bool texturing = state_of(pad)->device_change_bits & 0x2;
  const bool normals = lit || texturing;
  if (lit && colour_mode) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  }
  int32_t last = -1;
  glBegin(GL_TRIANGLES);
  for (const TvrPipeVertex* v : {v0, v1, v2}) {
    if (normals) {
      const float n[3] = {float(v->normal[0]), float(v->normal[1]), float(v->normal[2])};
      glNormal3fv(n);
    }
    if (texturing) {
      const double* uv = side ? v->front_uv : v->back_uv;
      const float t[2] = {float(uv[0]), float(uv[1])};
      glTexCoord2fv(t);
    } else if (colour_mode) {
      const double* c = side ? v->front_color : v->back_color;
      const GLubyte b[3] = {tvri_ogl_color_byte(c[0]), tvri_ogl_color_byte(c[1]), tvri_ogl_color_byte(c[2])};
      glColor3ubv(b);
      last = b[0] << 16 | b[1] << 8 | b[2];
    }
    const float p[3] = {float(v->position[0]), float(v->position[1]), float(v->position[2])};
    glVertex3fv(p);
  }
  glEnd();
  if (colour_mode && d) {
    colour_sent(pad, d, last);
    if (lit) materials_unknown(pad, d);
  }
  return TVR_OK;
}

// ---- Strip sets ----

// Runs of separate triangles from this many on leave out of their draws
// the triangles GL would draw nothing of: faces its culling drops and
// triangles that cover no pixel centre. Mesa transforms and lights every
// corner it is sent before it finds that out: half the corners of a closed
// part, and more of one whose triangles are smaller than the pixels.
std::atomic<int64_t> g_cull_ahead_from{1 << 14};

// GL's rasterising as seen from here: object to clip coordinates, the
// sizes of the terms GL sums for them (projection and modelview each taken
// by its magnitudes), clip to window, the sign of twice the window area of
// the triangles its face culling drops (0 without culling), and whether
// a triangle marks only the pixels whose centres it covers.
struct RasterTest {
  double m[16], size[16];  // column-major, as GL gives its matrices
  double sx, sy, ox, oy;
  double culled_sign;
  bool centres;
  // With no perspective (w the same everywhere): object to window x, y and
  // depth in one step each, and the bound of the terms' sizes for corners
  // of coordinates up to v in magnitude, grow * v + base.
  bool affine;
  double ax[4], ay[4], az[4];
  double grow, base;
};

// Whether GL draws now in a way the triangles can be tested against:
// filled polygons rendered (not fed back or selected), no clip planes of
// the user's, one side culled or pixels marked by their centres.
bool testable_now(RasterTest* f) {
  const bool culling = glIsEnabled(GL_CULL_FACE);
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
  f->centres = samples == 0 && !glIsEnabled(GL_POLYGON_SMOOTH);
  if (!culling && !f->centres) return false;
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_RENDER_MODE, v);
  if (v[0] != GL_RENDER) return false;
  glGetIntegerv(GL_POLYGON_MODE, v);
  if (v[0] != GL_FILL || v[1] != GL_FILL) return false;
  GLint planes = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
  for (GLint i = 0; i < planes; ++i)
    if (glIsEnabled(GL_CLIP_PLANE0 + i)) return false;
  GLint mode = 0, front = 0;
  glGetIntegerv(GL_CULL_FACE_MODE, &mode);
  glGetIntegerv(GL_FRONT_FACE, &front);
  if (culling && mode != GL_BACK && mode != GL_FRONT) return false;
  // Front faces wind counter-clockwise in window coordinates under GL_CCW.
  f->culled_sign = !culling ? 0.0 : (mode == GL_FRONT) == (front == GL_CCW) ? 1.0 : -1.0;
  double mv[16], p[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, p);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0, size = 0;
      for (int k = 0; k < 4; ++k) {
        sum += p[4 * k + r] * mv[4 * c + k];
        size += std::fabs(p[4 * k + r]) * std::fabs(mv[4 * c + k]);
      }
      if (!std::isfinite(size)) return false;
      f->m[4 * c + r] = sum;
      f->size[4 * c + r] = size;
    }
  glGetIntegerv(GL_VIEWPORT, v);
  f->sx = v[2] / 2.0, f->sy = v[3] / 2.0;
  f->ox = v[0] + f->sx, f->oy = v[1] + f->sy;
  const double* m = f->m;
  f->affine = m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] > 0;
  if (f->affine) {
    const double w = m[15];
    for (int j = 0; j < 4; ++j) {
      f->ax[j] = m[4 * j] / w * f->sx;
      f->ay[j] = m[4 * j + 1] / w * f->sy;
      f->az[j] = m[4 * j + 2] / w;
    }
    f->ax[3] += f->ox;
    f->ay[3] += f->oy;
    double rows[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
      for (int j = 0; j < 3; ++j) rows[r] += f->size[4 * j + r];
    f->grow = std::max((rows[0] + rows[3]) * f->sx, (rows[1] + rows[3]) * f->sy) / w;
    f->base = std::max((f->size[12] + f->size[15]) * f->sx, (f->size[13] + f->size[15]) * f->sy) / w;
  }
  return v[2] > 0 && v[3] > 0;
}

// Whether no pixel centre (k + 1/2) lies within lo .. hi. hi - 1/2 is
// rounded to a whole number w by adding and taking away 1.5 * 2^52, which
// puts w + 1/2 within 1/2 of hi: the last centre at or below hi is w + 1/2
// or w - 1/2. Comparisons only, so that the compiler tests several values
// at once where it would call floor; far or undefined values answer false
// or anything, and only with corners the caller keeps anyway.
[[gnu::always_inline]] inline bool no_centre_within(double lo, double hi) {
  const double u = hi - 0.5, w = (u + 0x1.8p52) - 0x1.8p52;
  const bool up = w + 0.5 > hi;
  return (!up & (w + 0.5 < lo)) | (up & (w - 0.5 < lo));
}

// Whether GL surely draws nothing of the triangle at these window
// corners, however far up to 2^-18 of size plus a 256th of a pixel moves
// them (GL's float rounding stays well under 2^-20 of the largest term it
// sums or coordinate it reaches, its snap to the sub-pixel grid under a
// 512th): its window area has the culled sign, or no pixel centre (k + 1/2)
// lies within the corners' range in x or in y.
[[gnu::always_inline]] inline bool draws_nothing(const RasterTest& f, const double x[3], const double y[3],
                                                 double size) {
  const double delta = size * 0x1p-18 + 1.0 / 256;
  const double cross = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  const double edges = std::fabs(x[1] - x[0]) + std::fabs(y[1] - y[0]) + std::fabs(x[2] - x[1]) +
                       std::fabs(y[2] - y[1]) + std::fabs(x[0] - x[2]) + std::fabs(y[0] - y[2]);
  const bool culled = f.culled_sign * cross > delta * edges + 8 * delta * delta;
  const double x_lo = std::min(std::min(x[0], x[1]), x[2]) - delta, x_hi = std::max(std::max(x[0], x[1]), x[2]) + delta;
  const double y_lo = std::min(std::min(y[0], y[1]), y[2]) - delta, y_hi = std::max(std::max(y[0], y[1]), y[2]) + delta;
  const bool none_in_x = no_centre_within(x_lo, x_hi), none_in_y = no_centre_within(y_lo, y_hi);
  const bool no_centre = none_in_x | none_in_y;
  return culled | (f.centres & no_centre);
}

// 0 only when GL surely draws nothing of the triangle: its corners lie
// inside the view volume clear of its planes, so GL clips nothing, and it
// draws nothing there. Anything closer is left to GL.
uint8_t kept(const RasterTest& f, const float* const corner[3]) {
  double x[3], y[3], delta = 0;
  for (int i = 0; i < 3; ++i) {
    const double p[3] = {corner[i][0], corner[i][1], corner[i][2]};
    const double a[3] = {std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])};
    double clip[4], size[4];
    for (int r = 0; r < 4; ++r) {
      clip[r] = f.m[r] * p[0] + f.m[4 + r] * p[1] + f.m[8 + r] * p[2] + f.m[12 + r];
      size[r] = f.size[r] * a[0] + f.size[4 + r] * a[1] + f.size[8 + r] * a[2] + f.size[12 + r];
    }
    const double w = clip[3], in = w * (1 - 1e-5);
    if (!(w > 0 && std::fabs(clip[0]) < in && std::fabs(clip[1]) < in && std::fabs(clip[2]) < in)) return 1;
    const double iw = 1 / w;
    x[i] = clip[0] * iw * f.sx + f.ox;
    y[i] = clip[1] * iw * f.sy + f.oy;
    const double ex = (size[0] + size[3]) * iw * f.sx, ey = (size[1] + size[3]) * iw * f.sy;
    const double largest = std::max(std::max(ex, ey), std::max(std::fabs(x[i]), std::fabs(y[i])));
    delta = std::max(delta, largest);
  }
  return draws_nothing(f, x, y, delta) ? 0 : 1;
}

// The same without perspective for triangles first .. last of a run of
// separate triangles: no division, the terms' sizes bounded by the corners'
// largest coordinate, and no branch, so that the compiler tests several
// triangles at once from their corners laid out by coordinate.
[[gnu::always_inline]] inline void mark_affine(const RasterTest& f, const float* positions, int32_t stride,
                                               uint32_t first, uint32_t last, uint8_t* marks) {
  constexpr uint32_t kBlock = 64;
  double c[9][kBlock];  // corner i's coordinate k at c[3 * i + k]
  int64_t nothing[kBlock];  // 1 where GL surely draws nothing
  const double in = 1 - 1e-5, in_x = f.sx * in, in_y = f.sy * in;
  const double window = std::max(std::fabs(f.ox) + f.sx, std::fabs(f.oy) + f.sy);
  for (uint32_t at = first; at < last; at += kBlock) {
    const uint32_t n = std::min(kBlock, last - at);
    for (uint32_t j = 0; j < n; ++j) {
      const float* p = positions + static_cast<size_t>(stride) * 3 * (at + j);
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) c[3 * i + k][j] = p[static_cast<size_t>(stride) * i + k];
    }
    for (uint32_t j = 0; j < n; ++j) {
      double x[3], y[3], largest = 0;
      int64_t inside = 1;
      for (int i = 0; i < 3; ++i) {
        const double p0 = c[3 * i][j], p1 = c[3 * i + 1][j], p2 = c[3 * i + 2][j];
        x[i] = f.ax[0] * p0 + f.ax[1] * p1 + f.ax[2] * p2 + f.ax[3];
        y[i] = f.ay[0] * p0 + f.ay[1] * p1 + f.ay[2] * p2 + f.ay[3];
        const double z = f.az[0] * p0 + f.az[1] * p1 + f.az[2] * p2 + f.az[3];
        inside &= (std::fabs(x[i] - f.ox) < in_x) & (std::fabs(y[i] - f.oy) < in_y) & (std::fabs(z) < in);
        const double a0 = std::fabs(p0), a1 = std::fabs(p1), a2 = std::fabs(p2);
        const double a01 = a0 > a1 ? a0 : a1, a = a01 > a2 ? a01 : a2;
        largest = largest > a ? largest : a;
      }
      const double bound = f.grow * largest + f.base;
      nothing[j] = inside & draws_nothing(f, x, y, bound > window ? bound : window);
    }
    for (uint32_t j = 0; j < n; ++j) marks[at + j] = nothing[j] ? 0 : 1;
  }
}
void mark_affine_base(const RasterTest& f, const float* positions, int32_t stride, uint32_t first, uint32_t last,
                      uint8_t* marks) {
  mark_affine(f, positions, stride, first, last, marks);
}
[[gnu::target("avx2,fma")]] void mark_affine_avx2(const RasterTest& f, const float* positions, int32_t stride,
                                                   uint32_t first, uint32_t last, uint8_t* marks) {
  mark_affine(f, positions, stride, first, last, marks);
}

// Triangles run .. run_end (vertex numbers) as separate triangles in
// pieces of piece vertices, each piece one draw of the triangles GL keeps,
// in their order. The test runs in parts at once, the caller drawing each
// part's pieces while helpers test the parts after it.
void draw_kept_triangles(const RasterTest& f, const float* positions, int32_t stride, uint32_t run,
                         uint32_t run_end, uint32_t piece) {
  const uint32_t triangles = (run_end - run) / 3, per_piece = piece / 3;
  const uint32_t pieces = (triangles + per_piece - 1) / per_piece;
  struct Lists {
    std::vector<uint8_t> keep;
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
  };
  thread_local ZizThreadKept<Lists> t_lists;
  std::vector<uint8_t>& keep = t_lists->keep;
  std::vector<GLint>& firsts = t_lists->firsts;
  std::vector<GLsizei>& counts = t_lists->counts;
  keep.resize(triangles);
  uint8_t* const marks = keep.data();  // the helpers' own keep is another
  constexpr int kParts = kZomMostParts;
  // The caller's part, tested before anything is drawn, is the smallest.
  auto part_start = [&](int k) {
    const uint64_t sixteenths = k == 0 ? 0 : 1 + uint64_t{15} * static_cast<uint64_t>(k - 1) / (kParts - 1);
    return static_cast<uint32_t>(std::min<uint64_t>(triangles, (uint64_t{pieces} * sixteenths + 15) / 16 * per_piece));
  };
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  const float* const from = positions + static_cast<size_t>(stride) * run;
  auto test = [&](int k) {
    const uint32_t first = part_start(k), last = part_start(k + 1);
    if (f.affine) {
      (avx2 ? mark_affine_avx2 : mark_affine_base)(f, from, stride, first, last, marks);
      return;
    }
    for (uint32_t t = first; t < last; ++t) {
      const float* p = from + static_cast<size_t>(stride) * 3 * t;
      const float* const corners[3] = {p, p + stride, p + 2 * stride};
      marks[t] = kept(f, corners);
    }
  };
  auto draw = [&](uint32_t from, uint32_t to) {
    for (uint32_t at = from; at < to; at += per_piece) {
      firsts.clear();
      counts.clear();
      const uint32_t end = std::min(at + per_piece, to);
      for (uint32_t t = at; t < end;) {
        if (!marks[t]) {
          ++t;
          continue;
        }
        uint32_t u = t + 1;
        while (u < end && marks[u]) ++u;
        firsts.push_back(static_cast<GLint>(run + 3 * t));
        counts.push_back(static_cast<GLsizei>(3 * (u - t)));
        t = u;
      }
      if (!firsts.empty())
        glMultiDrawArrays(GL_TRIANGLES, firsts.data(), counts.data(), static_cast<GLsizei>(firsts.size()));
    }
  };
  // Each part on a helper of its own, so that its pieces are drawn as soon
  // as it is done; a part no helper has started is the caller's.
  std::unique_ptr<ZomPartsAhead> ahead[kParts];
  for (int k = 1; k < kParts; ++k) ahead[k] = std::make_unique<ZomPartsAhead>(1, [&test, k](int) { test(k); });
  for (int k = 0; k < kParts; ++k) {
    if (k == 0)
      test(0);
    else
      ahead[k]->join();
    draw(part_start(k), part_start(k + 1));
  }
}

// The strips from vertex arrays: one draw per strip, and one GL_TRIANGLES
// draw for each run of three-vertex strips (a strip of three is that
// triangle, in the same vertex order). Small strips below the threshold are
// skipped as in immediate mode. Afterwards the current normal and texture
// coordinates are those of the last vertex drawn, as glBegin/glEnd leaves
// them, and only the vertex array stays enabled.
void draw_strip_arrays(const TvrTriStripSet* set, const float* positions, int32_t stride,
                       bool normal_array, const float* uv, double threshold, TvrFrameStats* stats) {
  const GLsizei bytes = static_cast<GLsizei>(stride * sizeof(float));
  glVertexPointer(3, GL_FLOAT, bytes, positions);
  if (normal_array) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, bytes, positions + 3);
  }
  if (uv) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, uv);
  }
  uint32_t from = 0, run = 0, run_end = 0;  // run: first vertex of pending triangles
  int64_t last = -1;                        // last vertex drawn
  // Draws in pieces that fit the buffer Mesa copies client arrays into
  // (about a megabyte): a longer draw makes it take a buffer of the draw's
  // size, fresh memory each time; pieces reuse one. Same triangles, same
  // order.
  constexpr uint32_t kPiece = 3 * 10000;
  const int64_t cull_from = g_cull_ahead_from.load(std::memory_order_relaxed);
  int culling = -1;  // whether GL draws in a way runs can be tested against; asked once
  RasterTest cull;
  auto flush = [&] {
    if (run_end - run >= 3 * cull_from && culling < 0) culling = testable_now(&cull) ? 1 : 0;
    if (run_end - run >= 3 * cull_from && culling == 1) {
      draw_kept_triangles(cull, positions, stride, run, run_end, kPiece);
    } else {
      for (uint32_t at = run; at < run_end; at += kPiece)
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(at), static_cast<GLsizei>(std::min(kPiece, run_end - at)));
    }
    if (run_end > run) last = run_end - 1;
    run = run_end = 0;
  };
  for (int32_t i = 0; i < set->n_strips; ++i) {
    const uint32_t to = set->p_accum_set_size[i];
    if (to < from) break;
    if (threshold > 0.0 && set->strip_measures[i] < threshold) {
      if (stats) stats->triangles_skipped += static_cast<int32_t>(to - from) - 2;
      from = to;
      continue;
    }
    if (to - from == 3) {
      if (run_end != from) {
        flush();
        run = from;
      }
      run_end = to;
    } else {
      flush();
      if (to > from) {
        // A long strip in pieces that start an even number of vertices
        // into it, so that each keeps its triangles' winding, and overlap
        // by two vertices. Drawn from the arrays, not vertex by vertex:
        // immediate mode costs a call per vertex and fills a fresh vertex
        // buffer of Mesa's every half megabyte.
        for (uint32_t at = from;; at += kPiece - 2) {
          const uint32_t end = std::min(at + kPiece, to);
          glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(at), static_cast<GLsizei>(end - at));
          if (end == to) break;
        }
        last = to - 1;
      }
    }
    from = to;
  }
  flush();
  if (normal_array) glDisableClientState(GL_NORMAL_ARRAY);
  if (uv) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (last >= 0) {
    if (normal_array) glNormal3fv(positions + static_cast<size_t>(stride) * last + 3);
    if (uv) glTexCoord2fv(uv + 2 * static_cast<size_t>(last));
  }
}

// The strips as GL triangle strips, one side's colours and coordinates.
void write_surface_simple(TvrPad* pad, const TvrTriStripSet* set, const TvrStripAttributes* sa) {
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  TvrRenderState* rs = state_of(pad);
  const bool lit = rs->device_change_bits & 0x1;
  bool texturing = rs->device_change_bits & 0x2;
  const bool normals = lit || texturing;
  const bool back = rs->lit_sides == 2 || rs->lit_sides == 3;
  uint32_t color_flags = 0;
  const uint32_t* colors = nullptr;
  const float* uv = nullptr;
  if (back) {
    if (sa->flags & TVR_ATT_BACK_COLORS) color_flags |= 0x20;
    if (sa->flags & TVR_ATT_BACK_SURFACE_COLOR) color_flags |= 0x200;
    colors = sa->back_colors;
    uv = sa->back_uv;
  } else {
    color_flags = sa->flags & (0x20 | 0x200);
    colors = sa->front_colors;
    uv = sa->front_uv;
  }
  if (color_flags & 0x20 && !colors) color_flags &= ~0x20u;
  const uint32_t single = rs->lit_sides == 2 ? sa->back_surface_color : sa->front_surface_color;
  if (texturing && !uv) {
    dbg_err_crash("tvri_ogl_write_surface_withatt_simple_cases",
                  "TVRGSV_TEXTURING_ENABLED_BIT is set incorrectly");
    texturing = false;  // drawn without coordinates
  }
  if (lit && color_flags) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  }
  int32_t last = -1;
  if (color_flags & 0x200) {
    last = static_cast<int32_t>(resolve(pad, single));
    send_color(static_cast<uint32_t>(last));
  }
  // Small strips are skipped when the record allows it and the segment's
  // culling asks for it.
  double threshold = 0.0;
  const TvrSpaceFrame* f = pad->window ? pad->window->current_frame : nullptr;
  if ((set->tristripset_attribs & 0x1) && (rs->segment_culling & 8) && f && set->strip_measures) {
    const double sc = f->modelling.scale;
    if (sc != 0.0) threshold = pad->window->reject_size_threshold / (7.408 * sc * sc);
  }
  const bool plain = sa->flags & TVR_ATT_POSITIONS;
  const float* positions = plain ? sa->positions : sa->interleaved;
  if (!positions) return;
  const int32_t stride = plain ? 3 : 6;
  TvrFrameStats* stats = pad->window && pad->window->frame.stats_switch ? &pad->window->frame.stats
                                                                         : nullptr;
  // Without per-vertex colours, which are resolved one by one, the strips
  // go from the arrays as they stand: the same vertices in the same order.
  if (vertex_arrays() && !(color_flags & 0x20)) {
    const bool normal_array = !plain && normals;
    draw_strip_arrays(set, positions, stride, normal_array, texturing ? uv : nullptr, threshold, stats);
    if (color_flags && d) {
      colour_sent(pad, d, last);
      if (lit) materials_unknown(pad, d);
    }
    return;
  }
  uint32_t from = 0;
  for (int32_t i = 0; i < set->n_strips; ++i) {
    const uint32_t to = set->p_accum_set_size[i];
    if (to < from) break;
    if (threshold > 0.0 && set->strip_measures[i] < threshold) {
      if (stats) stats->triangles_skipped += static_cast<int32_t>(to - from) - 2;
      from = to;
      continue;
    }
    glBegin(GL_TRIANGLE_STRIP);
    for (uint32_t v = from; v < to; ++v) {
      const float* p = positions + static_cast<size_t>(stride) * v;
      if (!plain && normals) glNormal3fv(p + 3);
      if (texturing) glTexCoord2fv(uv + 2 * static_cast<size_t>(v));
      if (color_flags & 0x20) {
        last = static_cast<int32_t>(resolve(pad, colors[v]));
        send_color(static_cast<uint32_t>(last));
      }
      glVertex3fv(p);
    }
    glEnd();
    from = to;
  }
  if (color_flags && d) {
    colour_sent(pad, d, last);
    if (lit) materials_unknown(pad, d);
  }
}

TvrStatus draw_polygon(TvrPad* pad, const TvrTriStripSet* set, const TvrStripAttributes* sa,
                       uint32_t clip_mask) {
  if (!pad || !set || !sa || set->n_strips <= 0 || !set->p_accum_set_size) return TVR_OK;
  const int32_t sides = state_of(pad)->lit_sides;
  // Background-coloured sides need the pipeline.
  const uint32_t needs = sides == 1 ? 0x10u : sides == 2 ? 0x20u : 0x30u;
  if (clip_mask || (sa->directives & needs)) {
    const TvrPipeStrips strips = itvrPipeStripsOf(set);
    return itvrPipeRenderTriStrips(pad, &strips, sa, clip_mask);
  }
  write_surface_simple(pad, set, sa);
  return TVR_OK;
}

// ---- Images ----

// Row-vector points: p' = p * L + t.
void transform(const TvrM4x3& m, const double* p, double* out) {
  double r[3];
  for (int j = 0; j < 3; ++j) r[j] = p[0] * m.matrix[0][j] + p[1] * m.matrix[1][j] + p[2] * m.matrix[2][j] + m.matrix[3][j];
  out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

TvrStatus draw_image(TvrPad* pad, void* image_, const double* position, const int32_t* rect) {
  auto* image = static_cast<TvrImage*>(image_);
  if (!image) return TVR_FAILED;
  const int32_t original_type = image->pixelFormat;
  int32_t w = 0, h = 0;
  if (TvrImageGetSize(image, &w, &h) != TVR_OK) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Could not extract image dimensions");
    return TVR_OK;
  }
  TvrImage* drawn = image;
  TvrImage* sub = nullptr;
  if (rect && (rect[2] - rect[0] + 1 < w || rect[3] - rect[1] + 1 < h)) {
    if (TvrImageCreate(&sub) != TVR_OK) {
      tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Could not create sub-image");
      return TVR_OK;
    }
    if (TvrImageCopyRect(image, sub, rect) != TVR_OK) {
      tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Could not extract sub-image");
      TvrImageDelete(sub);
      return TVR_OK;
    }
    if (TvrImageGetSize(sub, &w, &h) != TVR_OK) {
      tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Could not extract sub-image dimensions");
      TvrImageDelete(sub);
      return TVR_OK;
    }
    drawn = sub;
  }
  // GL takes the bytes as red, green, blue, alpha: pixel type 2. An image
  // that cannot be brought to it is not drawn.
  bool usable = drawn->pixelFormat == TVR_PIXEL_ABGR || TvrImageConvert(drawn, TVR_PIXEL_ABGR) == TVR_OK;
  double p[3] = {position[0], position[1], position[2]}, offset[2];
  if (usable && drawn->image && tvri_ogl_raster_offset(pad, w, h, p, offset) == TVR_OK) {
    glRasterPos3dv(p);
    if (offset[0] != 0 || offset[1] != 0)
      glBitmap(0, 0, 0, 0, static_cast<float>(offset[0]), static_cast<float>(offset[1]), nullptr);
    glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, drawn->image);
  }
  if (sub && TvrImageDelete(sub) != TVR_OK) tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Could not delete sub-image");
  if (image->pixelFormat != original_type) TvrImageConvert(image, original_type);
  return TVR_OK;
}

// ---- Lights ----

void light_model_ambient(const double c[3]) {
  const float a[4] = {float(c[0]), float(c[1]), float(c[2]), 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
  const float zero = 0.0f;
  glLightModelfv(GL_LIGHT_MODEL_LOCAL_VIEWER, &zero);
}

TvrStatus set_light(TvrPad* pad, int32_t i, int32_t op, int32_t kind, int32_t on, const double* color,
                    const double* position, const double* direction, double spot_angle) {
  tvri_window* dw = pad->window ? pad->window->driver_window : nullptr;
  tvri_ogl_window_data* d = tvri_ogl_data(dw);
  if (!d || dw->native_window || i < 0 || i >= TVRI_OGL_LIGHTS) return TVR_OK;
  if (op != 4 && (kind < 0 || kind > 3)) return TVR_FAILED;
  d->lights[i].on = on;
  d->lights[i].kind = kind;
  const GLenum light = GL_LIGHT0 + i;
  if (op == 4) {
    if (i > 0) {
      tvri_OGL_LBIND(dw, light, on);
    } else if (kind == 0) {
      static const double kBlack[3] = {0, 0, 0};
      light_model_ambient(on ? g_ambient : kBlack);
    }
    return TVR_OK;
  }
  if (kind == 0) {
    for (int c = 0; c < 3; ++c) g_ambient[c] = color[c];
    light_model_ambient(g_ambient);
    return TVR_OK;
  }
  // Without a light-id block (every block taken) the window's lights stay off.
  if (d->lights[i].id < 0) return TVR_OK;
  tvri_ogl_push_matrix(d, GL_MODELVIEW);
  tvri_ogl_set_matrixd(d, GL_MODELVIEW, TVRI_OGL_LOAD_IDENTITY, nullptr);
  const float black[4] = {0, 0, 0, 1}, origin[4] = {0, 0, 0, 0}, down[3] = {0, 0, -1};
  glLightfv(light, GL_AMBIENT, black);
  glLightfv(light, GL_DIFFUSE, black);
  glLightfv(light, GL_SPECULAR, black);
  glLightfv(light, GL_POSITION, origin);
  glLightfv(light, GL_SPOT_DIRECTION, down);
  glLightf(light, GL_SPOT_EXPONENT, 0);
  glLightf(light, GL_SPOT_CUTOFF, 180);
  glLightf(light, GL_CONSTANT_ATTENUATION, 1);
  glLightf(light, GL_LINEAR_ATTENUATION, 0);
  glLightf(light, GL_QUADRATIC_ATTENUATION, 0);
  const float c[4] = {float(color[0]), float(color[1]), float(color[2]), 1.0f};
  glLightfv(light, GL_DIFFUSE, c);
  glLightfv(light, GL_SPECULAR, c);
  float pos[4];
  if (kind == 1) {
    pos[0] = float(-direction[0]), pos[1] = float(-direction[1]), pos[2] = float(-direction[2]), pos[3] = 0;
  } else {
    pos[0] = float(position[0]), pos[1] = float(position[1]), pos[2] = float(position[2]), pos[3] = 1;
  }
  glLightfv(light, GL_POSITION, pos);
  if (kind == 3) {
    const float dir[3] = {float(direction[0]), float(direction[1]), float(direction[2])};
    glLightfv(light, GL_SPOT_DIRECTION, dir);
    glLightf(light, GL_SPOT_EXPONENT, 10);
    glLightf(light, GL_SPOT_CUTOFF, float(spot_angle * 57.29577951308232));
  }
  tvri_OGL_LBIND(dw, light, d->lights[i].id);
  tvri_ogl_pop_matrix(d, GL_MODELVIEW);
  return TVR_OK;
}

}  // namespace

TvrStatus tvri_ogl_raster_offset(TvrPad* pad, int32_t w, int32_t h, double* position, double* offset) {
  offset[0] = offset[1] = 0;
  TvrWindow* win = pad->window;
  TvrSpaceFrame* frame = win ? win->current_frame : nullptr;
  if (!frame || !frame->record) return TVR_FAILED;
  const TvrM4x3& m = frame->modelling;
  const double* box = frame->record->box;  // x0, x1, y0, y1
  const double px = std::fabs(win->matrices.from_device.matrix[0][0]);
  const double py = std::fabs(win->matrices.from_device.matrix[1][1]);
  double d[3];
  transform(m, position, d);
  if (!(d[0] < box[1]) || !(d[1] < box[3])) return TVR_FAILED;
  if (d[0] + w * px < box[0] || d[1] + h * py < box[2]) return TVR_FAILED;
  if (d[0] >= box[0] && d[1] >= box[2]) return TVR_OK;
  // The raster position would be invalid: start from the centre of the
  // bounds and move the raster by the rest.
  if (!frame->inverse_valid) itvrRenderStateUpdateInverseModel(pad);
  const double centre[3] = {(box[0] + box[1]) / 2, (box[2] + box[3]) / 2, d[2]};
  double c[3];
  transform(frame->inverse, centre, c);
  offset[0] = (position[0] - c[0]) * std::fabs(m.matrix[0][0] / px);
  offset[1] = (position[1] - c[1]) * std::fabs(m.matrix[1][1] / py);
  position[0] = c[0], position[1] = c[1], position[2] = c[2];
  return TVR_OK;
}

uint8_t tvri_ogl_color_byte(double c) {
  // Out-of-range components would wrap through the byte: clamp them.
  if (!(c > 0)) c = 0;
  if (c > 1) c = 1;
  return static_cast<uint8_t>(static_cast<int>(c * 255 + 0.5) & 0xFF);
}

TvrStatus tvri_ogl_apply_model_matrix(TvrPad* pad) {
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  if (!d) return TVR_OK;
  TvrRenderState* s = state_of(pad);
  tvri_ogl_matrix_mode(d, GL_MODELVIEW);
  TvrM4x4F f;
  tvrM4x3ToM4x4F(&s->device_transform, &f);
  glLoadMatrixf(&f.matrix[0][0]);
  s->device_change_bits &= ~0x400u;
  return TVR_OK;
}

void tvri_ogl_set_cull_ahead_from(int64_t triangles) {
  g_cull_ahead_from.store(triangles > 0 ? triangles : 1, std::memory_order_relaxed);
}

void tvri_ogl_fill_draw_entries(TvrPadOps* o) {
  o->reset_state = reset_state;
  o->apply_state = apply_state;
  o->draw_points = draw_points;
  o->draw_line = draw_line;
  o->draw_polyline = draw_polyline;
  o->draw_segments = draw_segments;
  o->draw_polylines = draw_polylines;
  o->draw_triangle = draw_triangle;
  o->draw_polygon = draw_polygon;
  o->draw_colored_segments = draw_colored_segments;
  o->set_light = set_light;
  o->draw_image = draw_image;
  o->draw_bitmaps = tvri_ogl_draw_bitmaps;
}
