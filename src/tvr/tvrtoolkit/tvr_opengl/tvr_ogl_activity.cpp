// The OpenGL activity tables: starting and ending the foreground,
// background and dynamic activities, the saved picture of dynamic drawing,
// the capability record, the frame-buffer description and the draw data.
#include <algorithm>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// The window's saved-picture list and its size (the three words after the
// device kind).
int32_t& saved_list(TvrWindow* w) { return w->words[0]; }
// The width doubles as a flag: begin_dynamic stores at least 1, end_dynamic stores 0, and
// restore_static refuses to draw while it is 0.
int32_t& saved_width(TvrWindow* w) { return w->words[1]; }
int32_t& saved_height(TvrWindow* w) { return w->words[2]; }

TvrStatus make_current(TvrPad* pad) {
  tvri_ogl_make_current(tvri_ogl_pad_data(pad));
  return TVR_OK;
}

// Replays the picture that begin_dynamic compiled into a display list, into whichever buffer is
// selected for drawing. Both matrices and the viewport are replaced for the replay and put back
// afterwards, so the caller's view survives.
TvrStatus restore_static(TvrPad* pad) {
  TvrWindow* w = pad->window;
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  // -1 means that no list was made, and a zero width that no dynamic activity is open. Either way
  // nothing in GL has been touched yet.
  if (!w || !d || saved_list(w) == -1 || saved_width(w) == 0) return TVR_FAILED;
  // Read before the pushes below, which work on both matrices; it decides the order of the pops.
  const int32_t mode = d->matrix_mode;
  const int32_t width = saved_width(w), height = saved_height(w);
  tvri_ogl_push_matrix(d, GL_PROJECTION);
  glLoadIdentity();
  // With an identity modelview matrix this puts the list's raster position (0, 0) on the lower
  // left corner of the viewport, so the picture lands where it was read.
  glOrtho(0, width - 1, 0, height - 1, -1, 1);
  tvri_ogl_push_matrix(d, GL_MODELVIEW);
  glLoadIdentity();
  glPushAttrib(GL_VIEWPORT_BIT);
  glViewport(0, 0, width, height);
  glCallList(static_cast<GLuint>(saved_list(w)));
  // The matrix that was current on entry is popped last: modelview after projection when the mode
  // was GL_MODELVIEW, the other way round otherwise.
  if (mode == GL_MODELVIEW) {
    tvri_ogl_pop_matrix(d, GL_PROJECTION);
    tvri_ogl_pop_matrix(d, GL_MODELVIEW);
  } else {
    tvri_ogl_pop_matrix(d, GL_MODELVIEW);
    tvri_ogl_pop_matrix(d, GL_PROJECTION);
  }
  glPopAttrib();
  glFlush();
  return TVR_OK;
}

TvrStatus begin_foreground(TvrPad* pad) {
  make_current(pad);
  if (tvri_ogl_window_data* d = tvri_ogl_pad_data(pad)) tvri_ogl_set_draw_buffer(d, 1);
  return TVR_OK;
}

TvrStatus begin_background(TvrPad* pad) {
  make_current(pad);
  // The back buffer has to be selected before the saved picture is replayed, because the list's
  // pixels go to the current draw buffer.
  if (tvri_ogl_window_data* d = tvri_ogl_pad_data(pad)) tvri_ogl_set_draw_buffer(d, 0);
  // During dynamic drawing a frame starts from the saved picture.
  if (itvrPADStackHasActivity(pad->window, TVR_ACTIVITY_DRAW_DYNAMIC)) restore_static(pad);
  return TVR_OK;
}

TvrStatus end_background(TvrPad* pad) {
  make_current(pad);
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  if (!d) return TVR_OK;
  // Swaps the device context that is current, which is why make_current runs first. Drawing then
  // returns to the front buffer, the state that foreground drawing expects.
  wgl_swap_buffers(wgl_get_current_dc());
  glFlush();
  tvri_ogl_set_draw_buffer(d, 1);
  return TVR_OK;
}

TvrStatus begin_dynamic(TvrPad* pad) {
  make_current(pad);
  TvrWindow* w = pad->window;
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  if (!w || !d) return TVR_OK;
  // A window without extent still gets a 1 x 1 picture, since a width of 0 would read as no
  // picture.
  const int32_t width = std::max(w->matrices.width, 1), height = std::max(w->matrices.height, 1);
  saved_width(w) = width;
  saved_height(w) = height;
  auto* block = static_cast<uint8_t*>(getmem(width * height * 3));
  tvri_ogl_set_draw_buffer(d, 1);
  // Rows must be packed without padding to fit the block. At width 5 a row takes 15 bytes, while
  // GL's default alignment of 4 would step 16 bytes per row and run past the end.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, block);
  GLuint list = glGenLists(1);
  saved_list(w) = static_cast<int32_t>(list);
  // GL_COMPILE records without drawing. The raster position is transformed only at replay, under
  // the matrices that restore_static sets, while the glPixelStorei calls take effect at once and
  // are not part of the list.
  glNewList(list, GL_COMPILE);
  glRasterPos2i(0, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // GL copies the pixels into the list while compiling, so the block can be released right after
  // glEndList.
  glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, block);
  glEndList();
  rlsmem(block);
  return TVR_OK;
}

TvrStatus end_dynamic(TvrPad* pad) {
  TvrWindow* w = pad->window;
  if (!w) return TVR_OK;
  // Clearing the size and resetting the list to -1 makes restore_static fail from here on, and a
  // second call finds nothing to delete.
  saved_width(w) = saved_height(w) = 0;
  if (saved_list(w) > 0) glDeleteLists(static_cast<GLuint>(saved_list(w)), 1);
  saved_list(w) = -1;
  return TVR_OK;
}

TvrStatus flush(TvrPad*) {
  glFlush();
  return TVR_OK;
}

TvrStatus destroy(TvrPad*) { return TVR_OK; }

TvrStatus init_limits(TvrPad* pad) {
  // The null device's record copies the extent and runs the scale set-up;
  // the OpenGL values replace its levels.
  TvrStatus rc = itvrNodevInitLimits(pad);
  if (rc != TVR_OK) return rc;
  TvrCapabilities& c = pad->caps;
  // These values stand if a query writes nothing; eight is the least number of lights that GL
  // allows.
  GLint depth = 0, planes = 0, lights = 8;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
  glGetIntegerv(GL_MAX_LIGHTS, &lights);
  // The largest depth value: 24 bits give 0xFFFFFF. Shifting a 32-bit value by 32 is undefined, so
  // that depth takes the constant.
  c.depth_mask = depth < 32 ? (1u << depth) - 1u : 0xFFFFFFFFu;
  // Every level starts at 3 and the lines below replace the exceptions, so this loop has to stay
  // ahead of them.
  for (int32_t& word : c.words) word = 3;
  c.words[0] = c.words[1] = 3;
  c.words[2] = planes >= 6 ? 3 : 2;
  c.words[TVR_CAP_USER_PLANES] = 6;
  c.words[4] = 3;
  c.words[TVR_CAP_FOG] = 7;
  c.words[TVR_CAP_LIGHTS] = lights;
  c.words[12] = 0;
  c.line_level = 3;
  c.spare_word = 0;
  c.applied_groups = 0x1EFE73;
  c.draws_images = 1;
  GLfloat points[2] = {1, 1}, lines[2] = {1, 1};
  glGetFloatv(GL_POINT_SIZE_RANGE, points);
  glGetFloatv(GL_LINE_WIDTH_RANGE, lines);
  // GL's upper limit in pixels times the pixel size, capped at 0.1: 64 pixels of 0.001 give 0.064,
  // while 200 of them would give 0.2 and become 0.1.
  c.max_point_size = std::min(points[1] * c.pixel_size, 0.1);
  c.max_line_width = std::min(lines[1] * c.pixel_size, 0.1);
  c.foreground = pad->activity == TVR_ACTIVITY_DRAW_FOREGROUND ? 1 : 0;
  c.buffer_region = 0;
  return TVR_OK;
}

TvrStatus init_buffers(TvrPad* pad) {
  TvrStatus rc = itvrNodevInitBuffers(pad);
  if (rc != TVR_OK) return rc;
  TvrFrameBuffer& f = pad->fb;
  f.buffer = nullptr;
  f.word = 0;
  GLint v = 0;
  glGetIntegerv(GL_RED_BITS, &v), f.red_bits = v;
  glGetIntegerv(GL_GREEN_BITS, &v), f.green_bits = v;
  glGetIntegerv(GL_BLUE_BITS, &v), f.blue_bits = v;
  glGetIntegerv(GL_ALPHA_BITS, &v), f.alpha_bits = v;
  glGetIntegerv(GL_STENCIL_BITS, &v), f.stencil_bits = v;
  f.buffer_level = 3;
  // The window's format says what the buffers are (OSMesa itself reports
  // one single-buffered framebuffer).
  PIXELFORMATDESCRIPTOR pfd{};
  tvri_ogl_double_pfd(&pfd);
  // The descriptor was zeroed, and tvri_ogl_double_pfd leaves it alone when no format has been
  // chosen, which gives level 0.
  f.double_buffer_level = pfd.dwFlags & PFD_DOUBLEBUFFER ? 3 : 0;
  f.stereo_level = 0;
  f.word16 = 0;
  f.changed[0] = f.changed[1] = f.changed[2] = f.changed[3] = 0;
  f.changed_flag = 0;
  return TVR_OK;
}

// Fills the entries that the three activities share. The generic set-up comes first because the
// later assignments replace some of its entries; callers add their own begin, end and flush after
// this returns for the same reason.
void fill_common(TvrPad* pad, int32_t activity) {
  pad->activity = activity;
  // The null entries, with the polyline-set and polygon entries handing
  // their records to the primitive pipelines as the generic ones do.
  itvrGenericInitActivityFunctions(pad);
  TvrPadOps& o = pad->ops;
  o.init_limits = init_limits;
  o.init_buffers = init_buffers;
  o.destroy = destroy;
  o.restore_static = restore_static;
  o.make_current = make_current;
  tvri_ogl_fill_state_entries(&o);
  tvri_ogl_fill_draw_entries(&o);
  tvri_ogl_fill_texture_entries(&o);
}

}  // namespace

// Gives null for a missing pad or window, so callers test the result before using it.
tvri_ogl_window_data* tvri_ogl_pad_data(TvrPad* pad) {
  if (!pad || !pad->window) return nullptr;
  return tvri_ogl_data(pad->window->driver_window);
}

TvrStatus tvri_ogl_init_activity(TvrPad* pad, int32_t activity, void*) {
  pad->device_kind = TVR_DRAWPLATFORM_OPENGL;
  itvrNodevNoop(pad);
  switch (activity) {
    case TVR_ACTIVITY_DRAW_FOREGROUND:
      fill_common(pad, activity);
      pad->ops.begin = begin_foreground;
      pad->ops.flush = flush;
      pad->ops.set_clear_color = tvri_ogl_set_clear_color;
      return TVR_OK;
    case TVR_ACTIVITY_DRAW_BACKGROUND:
      fill_common(pad, activity);
      // No flush entry is set here, unlike in the other two activities; end_background flushes
      // after its swap.
      pad->ops.begin = begin_background;
      pad->ops.end = end_background;
      return TVR_OK;
    case TVR_ACTIVITY_DRAW_DYNAMIC:
      fill_common(pad, activity);
      pad->ops.begin = begin_dynamic;
      pad->ops.end = end_dynamic;
      pad->ops.flush = flush;
      return TVR_OK;
    default:
      return TVR_FAILED;
  }
}

TvrStatus itvrOpenglCreateDrawData(TvrWindow* window) {
  // The block holds one word. The picture's list and size live in the window's own words, not in
  // this block.
  window->draw_data = getmem_or_null(sizeof(int32_t));
  if (!window->draw_data) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrOpenglCreateDrawData: Error allocating memory.");
    return TVR_FAILED;
  }
  // No saved picture yet.
  window->words[0] = -1;
  return TVR_OK;
}

TvrStatus itvrOpenglDestroyDrawData(TvrWindow* window) {
  // A null pointer is skipped, so destroying twice does no harm. When the release fails the
  // pointer is kept.
  if (window->draw_data && rlsmem(window->draw_data) != 0) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrOpenglDestroyDrawData: Error releasing memory.");
    return TVR_FAILED;
  }
  window->draw_data = nullptr;
  return TVR_OK;
}
