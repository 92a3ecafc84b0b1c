// OpenGL textures: the download mode, texel preparation, the handles kept
// per image and share group, binding, releasing and the texture passes.
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Turns images into OpenGL textures and binds them for the passes that draw a surface. A bind
// looks up the image's record for the share group, builds the handle if it is missing, loads the
// placement's texture matrix and makes the handle current. set_cur_texplace drives this pass by
// pass and keeps the blend state in step. The download mode, cached in g_mode with -1 for not yet
// known, decides whether handles are texture objects, display lists or not kept at all.
int32_t g_mode = -1;
// Written in pass 1 and read in pass 7. All pads share it, so one pad's passes have to finish
// before another pad begins pass 1.
int32_t g_saved_blend_state;
constexpr uint32_t kBorderTexel = 0x00FFFFFF;  // white, alpha 0

// Handle by kind and placement mode (2 decal, else repeat).
int handle_index(int32_t kind, int32_t placement_mode) {
  // Kind 2 owns handles 2 and 3, kind 0 owns 4 and 5, other kinds use 0 and 1. The even one is the
  // decal: kind 0 with repeat gives 5.
  int base = kind == 2 ? 2 : kind == 0 ? 4 : 0;
  return base + (placement_mode == 2 ? 0 : 1);
}

int32_t placement_mode(void* placement) {
  // No placement gives 0, which handle_index takes as repeat.
  return placement ? static_cast<TvrTexplace*>(placement)->boundary_type : 0;
}

// Records hang on the image under the share group: every context of the
// group holds the same names.
int32_t record_key(const tvri_ogl_window_data* d) { return d ? d->share_group : 0; }

TvrRenderState* state_of(TvrPad* pad) {
  return pad->current_block ? pad->current_block : &pad->blocks[TVR_PAD_DRAW_BLOCK];
}

}  // namespace

void tvri_ogl_test_reset_texture_mode() { g_mode = -1; }

int32_t tvri_ogl_texture_download_mode() {
  // The environment is read once, so changing the variable later has no effect. Mode 1 sends the
  // texels at each bind, 2 replays a display list, 3 binds a texture object.
  if (g_mode != -1) return g_mode;
  const char* v = getenv("_OGL_TEXTURE_DOWNLOAD_MODE");
  int32_t mode = 3;
  if (v) {
    if (strcmp(v, "download") == 0) {
      mode = 1;
    } else if (strcmp(v, "displaylists") == 0) {
      mode = 2;
    } else if (strcmp(v, "textureobject") != 0) {
      // The setting is reported and the default, 3, stays.
      out_printf("TEXTURES: Unsupported setting for _OGL_TEXTURE_DOWNLOAD_MODE %s\n", v);
    }
  }
  // Without texture objects 3 drops to 2, and 2 then drops to 1, so the result here is 1 whatever
  // was asked for.
  if (tvri_ogl_get_config()->gl_version == 0) {
    if (mode == 3) {
      mode = 2;
      if (dbg_code_get() == 1998) out_printf("TEXTURES: System built using OpenGL 1.1, runtime version 1.0\n");
    }
    if (mode == 2) mode = 1;
  }
  if (dbg_code_get() == 1998) out_printf("TEXTURES: OpenGL Texture download mode - %d\n", mode);
  g_mode = mode;
  return mode;
}

void tvri_ogl_texels_opaque(int32_t width, int32_t height, uint32_t* texels) {
  // Alpha is the top byte. The count is formed in 64 bits, so a large width times height does not
  // overflow.
  for (int64_t i = 0; i < int64_t{width} * height; ++i) texels[i] |= 0xFF000000u;
}

void tvri_ogl_texels_red_to_alpha(int32_t width, int32_t height, uint32_t* texels) {
  for (int64_t i = 0; i < int64_t{width} * height; ++i) {
    // Red is the low byte. It becomes the alpha, and a quarter of it the grey: red 0x80 gives
    // 0x80202020. The old green, blue and alpha are lost.
    uint32_t r = texels[i] & 0xFF, q = r / 4;
    texels[i] = r << 24 | q << 16 | q << 8 | q;
  }
}

tvri_ogl_texture_record* tvri_ogl_texture_record_of(void* image, int32_t share_group) {
  void* record = nullptr;
  if (!image || itvrImageGetAuxData(static_cast<TvrImage*>(image), share_group, &record) != TVR_OK) return nullptr;
  return static_cast<tvri_ogl_texture_record*>(record);
}

int32_t tvri_ogl_define_texture_object(tvri_ogl_window_data* d, void* placement, int32_t kind, void* image_) {
  auto* image = static_cast<TvrImage*>(image_);
  if (!image) return 0;
  const int32_t mode = tvri_ogl_texture_download_mode();
  tvri_ogl_texture_record* record = tvri_ogl_texture_record_of(image, record_key(d));
  if (!record) {
    // A zero handle means "not made yet" below, so the record has to start out zeroed.
    record = static_cast<tvri_ogl_texture_record*>(getmem(sizeof(tvri_ogl_texture_record)));
    itvrImageSetAuxData(image, record_key(d), record);
  }
  const int32_t pmode = placement_mode(placement);
  // Being a reference, it files the new name in the record when assigned. In mode 1 it stays 0, so
  // each call prepares and sends the texels again.
  int32_t& handle = record->handles[handle_index(kind, pmode)];
  if (handle != 0) return handle;
  // The upload reads bytes as red, green, blue, alpha, which is how ABGR words lie in memory on a
  // little-endian machine.
  if (image->pixelFormat != TVR_PIXEL_ABGR && TvrImageConvert(image, TVR_PIXEL_ABGR) != TVR_OK) return handle;
  int32_t w = 0, h = 0;
  uint32_t* pixels = nullptr;
  if (TvrImageGetData(image, nullptr, &w, &h, &pixels) != TVR_OK || !pixels || w < 1 || h < 1) return handle;
  std::vector<uint32_t> scratch;
  uint32_t* texels = pixels;
  // These kinds change all texels, so they work on a copy; the others upload straight from the
  // image's own pixels.
  if (kind == 0 || (kind == 1 && image->channels == 4)) {
    scratch.assign(pixels, pixels + int64_t{w} * h);
    texels = scratch.data();
    if (kind == 0)
      tvri_ogl_texels_red_to_alpha(w, h, texels);
    else
      tvri_ogl_texels_opaque(w, h, texels);
  }
  // Decal: a transparent border; the image's own pixels come back after.
  std::vector<std::pair<int64_t, uint32_t>> replaced;
  if (pmode == 2) {
    auto mark = [&](int64_t i) {
      // Old values are noted only when the image itself is written to. Skipping texels that
      // already hold the border value also keeps a corner, which is marked twice, from being noted
      // again as border.
      if (texels == pixels && texels[i] != kBorderTexel) replaced.emplace_back(i, texels[i]);
      texels[i] = kBorderTexel;
    };
    for (int32_t x = 0; x < w; ++x) mark(x), mark(int64_t{h - 1} * w + x);
    for (int32_t y = 0; y < h; ++y) mark(int64_t{y} * w), mark(int64_t{y} * w + w - 1);
  }
  if (mode == 2) {
    handle = static_cast<int32_t>(glGenLists(1));
    // GL_COMPILE records without executing, so the texture takes effect once tvri_ogl_bind_texture
    // calls the list.
    glNewList(static_cast<GLuint>(handle), GL_COMPILE);
  } else if (mode == 3) {
    GLuint name = 0;
    glGenTextures(1, &name);
    handle = static_cast<int32_t>(name);
    glBindTexture(GL_TEXTURE_2D, name);
    if (dbg_code_get() == 1998) {
      GLenum e = glGetError();
      if (e) dbg_err_crash("tvri_ogl_define_texture_object", "Error binding texture (%d)- error (%d)\n", handle, int(e));
    }
  }
  glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Only level 0 is uploaded, so the filter must be one without mipmaps; GL's default would leave
  // the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Beyond the image, clamping repeats the edge texels, which for a decal are the transparent
  // border, so its picture does not smear across the surface.
  const GLint wrap = pmode == 2 ? GL_CLAMP : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  if (mode == 2) glEndList();
  // GL has copied the texels by now, in a display list too, so the image can have its pixels back.
  for (const auto& [i, v] : replaced) pixels[i] = v;
  return handle;
}

int32_t tvri_ogl_bind_texture(tvri_ogl_window_data* d, void* placement, int32_t kind, void* image) {
  if (!d) return 0;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int32_t handle = tvri_ogl_define_texture_object(d, placement, kind, image);
  // Loaded even when the texture is already bound, since two placements can share a handle and
  // differ only in their transform.
  if (placement)
    tvri_ogl_set_matrixd(d, GL_TEXTURE, TVRI_OGL_LOAD_MATRIX,
                         &static_cast<TvrTexplace*>(placement)->texture_coord_transform[0][0]);
  const int32_t mode = tvri_ogl_texture_download_mode();
  // The define call has just sent the texels, so there is no handle to bind.
  if (mode == 1) {
    d->bound_texture = 0;
  } else if (handle != d->bound_texture) {
    if (mode == 2)
      glCallList(static_cast<GLuint>(handle));
    else
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(handle));
    d->bound_texture = handle;
  }
  return 0;
}

int32_t tvri_ogl_release_textures(tvri_window* w, void* image) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  tvri_ogl_texture_record* record = tvri_ogl_texture_record_of(image, record_key(d));
  if (!record) return 0;
  const int32_t mode = tvri_ogl_texture_download_mode();
  // Names are deleted in the current context, so it must be one of the share group that holds
  // them.
  if (d) tvri_ogl_make_current(d);
  for (int i : {2, 3, 4, 5, 0, 1}) {
    GLuint h = static_cast<GLuint>(record->handles[i]);
    if (record->handles[i] <= 0) continue;
    if (mode == 2) glDeleteLists(h, 1);
    if (mode == 3) glDeleteTextures(1, &h);
  }
  // With the slot empty, the next define starts a new record and does not reuse deleted names.
  itvrImageSetAuxData(static_cast<TvrImage*>(image), record_key(d), nullptr);
  return 0;
}

namespace {

// The first entry of the pass's subset mask: the back list's when its mask
// is set, else the front list's.
const TvrTextureLayer* texture_entry(const TvrRenderState* s) {
  const bool back = s->texture_select[0] != 0;
  const uint32_t mask = back ? s->texture_select[0] : s->texture_select[1];
  const TvrTextureLayer* list = back ? s->back_textures : s->front_textures;
  // The lowest set bit wins: mask 6 gives layer 1. No bit within the layers gives null, which
  // set_cur_texplace reports as an error.
  for (int i = 0; i < TVR_TEXTURE_LAYERS; ++i)
    if (mask & (1u << i)) return &list[i];
  return nullptr;
}

void bind_white(tvri_ogl_window_data* d) {
  // The current pair tells what the passes bound last, so repeated white passes skip the bind.
  if (d->current_texplace == d->white_texture_placement && d->current_texture == d->white_texture_image) return;
  tvri_ogl_bind_texture(d, d->white_texture_placement, 2, d->white_texture_image);
  d->current_texplace = d->white_texture_placement;
  d->current_texture = d->white_texture_image;
}

void blend_alpha(tvri_ogl_window_data* d) {
  // blend_state mirrors GL: 0 off, 1 alpha, 2 additive. Code here that changes blending has to
  // update it, or this early return goes wrong.
  if (d->blend_state == 1) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  d->blend_state = 1;
}

TvrStatus set_cur_texplace(TvrPad* pad, int32_t pass) {
  tvri_ogl_window_data* d = tvri_ogl_pad_data(pad);
  if (!d) return TVR_OK;
  TvrRenderState* s = state_of(pad);
  // No handle is -1, so the next bind that gets as far as comparing handles issues its GL call.
  d->bound_texture = -1;
  switch (pass) {
    case 1:
      g_saved_blend_state = d->blend_state;
      // The base pass is drawn without blending, except for pass_kind 1024, which keeps what is
      // set.
      if (s->pass_kind != 1024 && g_saved_blend_state != 0) {
        glDisable(GL_BLEND);
        d->blend_state = 0;
      }
      // Made once per window data, at the first pass 1. White under GL_MODULATE leaves the surface
      // colour unchanged, so texturing can stay on.
      if (!d->white_texture_image) {
        TvrImage* white = nullptr;
        TvrTexplace* placement = nullptr;
        static const uint32_t kWhite[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        if (TvrImageCreate(&white) != TVR_OK) return TVR_FAILED;
        TvrImageSetData(white, TVR_PIXEL_ARGB, 2, 2, kWhite);
        TvrImageResize(white, 256, 256);
        TvrTexplaceCreate(&placement);
        d->white_texture_image = white;
        d->white_texture_placement = placement;
      }
      bind_white(d);
      return TVR_OK;
    case 2:
      blend_alpha(d);
      // Later layers must not write depth over the base. Pass 7 turns writing on again, so it has
      // to follow.
      glDepthMask(GL_FALSE);
      return TVR_OK;
    case 6:
      // Sets the function but does not enable blending, so it relies on an earlier pass, such as
      // 2, having done that.
      glBlendFunc(GL_ONE, GL_ONE);
      d->blend_state = 2;
      bind_white(d);
      return TVR_OK;
    case 7:
      // Blending is not put back here. The bit records that it differs from what pass 1 found, or
      // that it was additive then.
      if (g_saved_blend_state != d->blend_state || g_saved_blend_state == 2) s->device_change_bits |= 0x1000;
      glDepthMask(GL_TRUE);
      return TVR_OK;
    default:
      break;
  }
  const TvrTextureLayer* entry = texture_entry(s);
  if (!entry) {
    out_printf("tvri_ogl_set_cur_texplace: GSV Error with subset masks\n");
    return TVR_FAILED;
  }
  // Kind 4 needs alpha blending whatever the pass, and the change is flagged as in pass 7.
  if (entry->kind == 4 && d->blend_state != 1) {
    blend_alpha(d);
    s->device_change_bits |= 0x1000;
  }
  if (entry->placement == d->current_texplace && entry->texture == d->current_texture) return TVR_OK;
  void* image = nullptr;
  if (!entry->texture || TvrTextureGetImage(static_cast<TvrTexture*>(entry->texture), &image) != TVR_OK || !image) {
    out_printf("tvri_ogl_set_cur_texplace: Unable to get image for texture\n");
    return TVR_FAILED;
  }
  tvri_ogl_bind_texture(d, entry->placement, entry->kind, image);
  // Stored only once the image was found, so a failure leaves the pair describing the last
  // successful bind.
  d->current_texplace = entry->placement;
  d->current_texture = entry->texture;
  return TVR_OK;
}

}  // namespace

void tvri_ogl_fill_texture_entries(TvrPadOps* o) { o->set_cur_texplace = set_cur_texplace; }
