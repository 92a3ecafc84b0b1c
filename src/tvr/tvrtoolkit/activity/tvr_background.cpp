/*
 * Keeps a window's background, which is a solid colour, a gradient or one of two image kinds, and
 * brings it to the drawing device. The setters store colours as 0xRRGGBB or an image in a texture,
 * and call for an update only when the changed setting belongs to the kind being shown. The update
 * makes the window's bottom pad current, prepares the pixel buffer for the kinds that need one and
 * then has the pad set its clear colour. Under OpenGL the buffer is merely emptied and is built
 * when somebody asks for it. The remaining queries work out the background colour at a place, or
 * one colour to stand for the whole, from the same stored values.
 */
#include "tvr/tvrtoolkit/activity/tvr_background.h"

#include <algorithm>
#include <cmath>

#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

uint32_t pack(const double* c) {
  return itvrColorChannel(c[0]) << 16 | itvrColorChannel(c[1]) << 8 | itvrColorChannel(c[2]);
}
// Bits above the low 24 are ignored. Colours come back in steps of 1/255, so a getter may differ
// slightly from what was set: a stored 128 reads as about 0.502.
void unpack(uint32_t p, double* c) {
  c[0] = ((p >> 16) & 0xFF) / 255.0;
  c[1] = ((p >> 8) & 0xFF) / 255.0;
  c[2] = (p & 0xFF) / 255.0;
}
bool image_kind(int32_t kind) {
  return kind == TVR_BACKGROUND_STRETCHED || kind == TVR_BACKGROUND_FITTED;
}

// The argument is either a driver window's address or its id, told apart by the lowest bit: ids
// are odd, while the alignment of tvri_window keeps addresses even. Zero, or a window without an
// owner, gives null.
const TvrWindow* owner_of(uintptr_t driver) {
  const tvri_window* d = (driver & 1u) ? tvri_get_window_address(static_cast<int32_t>(driver))
                                       : reinterpret_cast<const tvri_window*>(driver);
  return d ? static_cast<const TvrWindow*>(d->owner) : nullptr;
}

// The cast cuts towards zero, so negative fractions need one less: -0.5 is cut to 0 and becomes
// -1, while -2.0 stays -2.
int32_t floor_index(double v) {
  int32_t i = static_cast<int32_t>(v);
  return v < 0.0 && i != v ? i - 1 : i;
}

// The image kinds: every window pixel samples the texture's image; samples
// outside it take the nearest edge texel.
TvrStatus build_from_image(TvrWindow* w, TvrImage* target) {
  // The swaps work on a copy, so the window's own map keeps its order. The origin used further
  // down is therefore the window's former upper end of window_y.
  TvrScreenMap v = w->screen_map;
  std::swap(v.screen_y[0], v.screen_y[1]);
  std::swap(v.window_y[0], v.window_y[1]);
  TvrViewportMatrices m1;
  TvrStatus rc = itvrComputeViewportMatrices(&v, &m1);
  if (rc != TVR_OK) return rc;
  double wu = m1.extent[0], hu = m1.extent[1];
  void* object = nullptr;
  rc = TvrTextureGetImage(static_cast<TvrTexture*>(w->background_texture), &object);
  if (rc != TVR_OK) return rc;
  auto* image = static_cast<TvrImage*>(object);
  if (!image || !image->image || image->width < 1 || image->height < 1) return TVR_FAILED;
  int32_t format = image->pixelFormat;
  bool converted = format != TVR_PIXEL_ARGB && format != TVR_PIXEL_0RGB;
  // Other pixel formats are converted in place in the texture's own image. Every path after a
  // successful conversion must reach the conversion back at the end, so no early return may be
  // added between them.
  if (converted) {
    rc = TvrImageConvert(image, TVR_PIXEL_0RGB);
    if (rc != TVR_OK) return rc;
  }
  double iw = image->width, ih = image->height;
  TvrScreenMap v2{};
  v2.phys_width = wu;
  v2.phys_height = hu;
  v2.screen_x[1] = v2.window_x[1] = iw;
  v2.screen_y[1] = v2.window_y[1] = ih;
  v2.view_map.scale = 1.0;
  // Fitting keeps the image's proportions and fills the window by cutting off what is too much.
  // For a 2 x 2 window, an image of 100 x 200 gives vv = 100, so window_y runs from 100 to 200;
  // one of 200 x 100 gives u = 100, so window_x runs from 0 to 100.
  if (w->background_kind == TVR_BACKGROUND_FITTED && wu > 0 && hu > 0) {
    if (iw * hu <= ih * wu) {
      double vv = iw * hu / wu;
      v2.phys_height = (ih / vv) * hu;
      v2.window_y[0] = ih - vv;
    } else {
      double u = ih * wu / hu;
      v2.phys_width = (iw / u) * wu;
      v2.window_x[1] = u;
    }
  }
  TvrViewportMatrices m2;
  rc = itvrComputeViewportMatrices(&v2, &m2);
  if (rc == TVR_OK) {
    // The product takes a window pixel straight to an image texel. Only its scales and the mapped
    // origin are used, so a row's index is the same for all its columns and is computed once.
    TvrM4x4 c;
    tvrM4x4MultM4x4(&m1.from_device, &m2.to_device, &c);
    const double origin[3] = {v.window_x[0], v.window_y[0], 0.0};
    double o[3];
    tvrV1x3MultM4x4(origin, &c, o);
    const int32_t width = w->matrices.width, height = w->matrices.height;
    for (int32_t r = 0; r < height; ++r) {
      int32_t row = std::clamp(floor_index(r * c.matrix[1][1] + o[1]), 0, image->height - 1);
      for (int32_t k = 0; k < width; ++k) {
        int32_t col = std::clamp(floor_index(k * c.matrix[0][0] + o[0]), 0, image->width - 1);
        // The target must already have the window's pixel size, which
        // itvrWindowBuildBackgroundImage sees to. The mask drops the top byte, such as the alpha
        // of an ARGB image.
        target->image[r * width + k] = image->image[row * image->width + col] & 0xFFFFFFu;
      }
    }
  }
  if (converted) TvrImageConvert(image, format);
  return rc;
}

}  // namespace

TvrStatus TvrWindowSetBackgroundType(TvrWindow* w, int32_t kind) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  // A kind without a meaning would be built as an image.
  if (kind < TVR_BACKGROUND_SOLID || kind > TVR_BACKGROUND_FITTED) return TVR_INVALID;
  // The image kinds read the texture when the buffer is built, so an image has to be set before
  // one of them can be chosen.
  if (image_kind(kind) && !w->background_texture) return TVR_FAILED;
  if (kind == w->background_kind) return TVR_OK;
  // The kind is stored before the update, so it stays changed even when the update answers an
  // error.
  w->background_kind = kind;
  return itvrWindowUpdateBackground(w, 0, 1);
}

TvrStatus TvrWindowGetBackgroundType(TvrWindow* w, int32_t* kind) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (kind) *kind = w->background_kind;
  return TVR_OK;
}

TvrStatus TvrWindowSetBackgroundColor(TvrWindow* w, double red, double green, double blue) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  const double c[3] = {red, green, blue};
  w->background_color = pack(c);
  // The colour is kept under the other kinds too: it shows once the kind becomes solid, and the
  // colour queries use it for image kinds.
  return w->background_kind == TVR_BACKGROUND_SOLID ? itvrWindowUpdateBackground(w, 0, 1)
                                                    : TVR_OK;
}

TvrStatus TvrWindowGetBackgroundColor(TvrWindow* w, double* red, double* green, double* blue) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (!red || !green || !blue) return TVR_NULL_OUTPUT;
  double c[3];
  unpack(w->background_color, c);
  *red = c[0], *green = c[1], *blue = c[2];
  return TVR_OK;
}

// The second colour belongs to row 0 and the first to the opposite edge; every gradient
// calculation here keeps that order.
TvrStatus TvrWindowSetBackgroundGradient(TvrWindow* w, const double* first, const double* second) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (!first || !second) return TVR_INVALID;
  w->gradient_colors[0] = pack(first);
  w->gradient_colors[1] = pack(second);
  return w->background_kind == TVR_BACKGROUND_GRADIENT ? itvrWindowUpdateBackground(w, 0, 1)
                                                       : TVR_OK;
}

TvrStatus TvrWindowGetBackgroundGradient(TvrWindow* w, double* first, double* second) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  uint32_t a = w->gradient_colors[0], b = w->gradient_colors[1];
  if (w->driver_window)
    itvrWindowGetGradientPacked(reinterpret_cast<uintptr_t>(w->driver_window), &a, &b);
  if (first) unpack(a, first);
  if (second) unpack(b, second);
  return TVR_OK;
}

// An unknown driver window still answers TVR_OK and leaves both outputs alone, so callers must
// preset them, as TvrWindowGetBackgroundGradient does.
TvrStatus itvrWindowGetGradientPacked(uintptr_t driver, uint32_t* first, uint32_t* second) {
  const TvrWindow* w = owner_of(driver);
  if (!w) return TVR_OK;
  if (first) *first = w->gradient_colors[0];
  if (second) *second = w->gradient_colors[1];
  return TVR_OK;
}

TvrStatus TvrWindowSetBackgroundImage(TvrWindow* w, TvrImage* image) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  TvrStatus result = TVR_OK;
  if (image) {
    // Texture and placement are made as a pair on the first image and reused for later ones. The
    // window takes them only when both exist, so a failure never leaves it with half a pair.
    if (!w->background_texture) {
      TvrTexture* texture = nullptr;
      TvrTexplace* place = nullptr;
      if (TvrTextureCreate(&texture) != TVR_OK || !texture) return TVR_FAILED;
      if (TvrTexplaceCreate(&place) != TVR_OK || !place) {
        TvrTextureDelete(texture);
        return TVR_FAILED;
      }
      w->background_texture = texture;
      w->background_texplace = place;
    }
    result = TvrTextureSetImage(static_cast<TvrTexture*>(w->background_texture), image);
    if (result != TVR_OK) return result;
  } else {
    // The image cannot be removed while it is being shown, since the next build would have no
    // texture to read.
    if (image_kind(w->background_kind)) return TVR_FAILED;
    if (w->background_texture)
      result = TvrTextureDelete(static_cast<TvrTexture*>(w->background_texture));
    if (w->background_texplace)
      TvrTexplaceDelete(static_cast<TvrTexplace*>(w->background_texplace));
    w->background_texture = nullptr;
    w->background_texplace = nullptr;
  }
  return image_kind(w->background_kind) ? itvrWindowUpdateBackground(w, 0, 1) : result;
}

TvrStatus TvrWindowGetBackgroundImage(TvrWindow* w, TvrImage* target) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (!w->background_texture || !target) return TVR_FAILED;
  void* image = nullptr;
  rc = TvrTextureGetImage(static_cast<TvrTexture*>(w->background_texture), &image);
  if (rc != TVR_OK) return rc;
  if (!image) return TVR_FAILED;
  return TvrImageCopy(static_cast<TvrImage*>(image), &target);
}

// Asking for neither part is an error, whereas a solid window asked only to clear has nothing to
// do and succeeds. The pad must be made current before its clear colour is set.
TvrStatus itvrWindowUpdateBackground(TvrWindow* w, int16_t clear, int16_t background) {
  if (!w || w->stack_top < 0 || !w->stack[0]) return TVR_FAILED;
  if (!clear && !background) return TVR_FAILED;
  if (!background && w->background_kind == TVR_BACKGROUND_SOLID) return TVR_OK;
  TvrPad* a = w->stack[0];
  if (a->ops.make_current) {
    TvrStatus rc = a->ops.make_current(a);
    if (rc != TVR_OK) return rc;
  }
  if (w->background_kind != TVR_BACKGROUND_SOLID) {
    if (w->device_kind == TVR_DRAWPLATFORM_OPENGL) {
      // OpenGL paints the gradient and the images itself: the buffer, of
      // the window's size, is built only when a device copies it
      // (itvrWindowBackgroundImage).
      if (w->background_image) itvrImageClearData(static_cast<TvrImage*>(w->background_image));
    } else {
      TvrStatus rc = itvrWindowBuildBackgroundImage(w);
      if (rc != TVR_OK) return rc;
    }
  }
  return a->ops.set_clear_color ? a->ops.set_clear_color(a, clear, background) : TVR_OK;
}

TvrStatus itvrWindowBuildBackgroundImage(TvrWindow* w) {
  if (!w || w->background_kind == TVR_BACKGROUND_SOLID) return TVR_FAILED;
  const int32_t width = w->matrices.width, height = w->matrices.height;
  if (width < 1 || height < 1 || !w->background_image) return TVR_FAILED;
  auto* target = static_cast<TvrImage*>(w->background_image);
  // The pixels are allocated anew only when missing or of another size, so repeated updates reuse
  // the buffer.
  if (!target->image || target->width != width || target->height != height) {
    if (TvrImageSetData(target, TVR_PIXEL_0RGB, width, height, nullptr) != TVR_OK ||
        !target->image)
      return TVR_FAILED;
  }
  if (w->background_kind != TVR_BACKGROUND_GRADIENT) return build_from_image(w, target);
  double c[3], first[3], step[3];
  unpack(w->gradient_colors[1], c);
  unpack(w->gradient_colors[0], first);
  // The height was checked above, so the division is sound. Each row adds one step and is cut to
  // whole levels: from 0 to 255 over 4 rows gives 0, 63, 127 and 191, so the first colour itself
  // is not reached.
  for (int i = 0; i < 3; ++i) step[i] = (first[i] - c[i]) / height;
  for (int32_t r = 0; r < height; ++r) {
    uint32_t value = static_cast<uint32_t>(c[0] * 255.0) << 16 |
                     static_cast<uint32_t>(c[1] * 255.0) << 8 | static_cast<uint32_t>(c[2] * 255.0);
    std::fill(target->image + static_cast<int64_t>(r) * width,
              target->image + static_cast<int64_t>(r + 1) * width, value);
    for (int i = 0; i < 3; ++i) c[i] += step[i];
  }
  return TVR_OK;
}

// The result still belongs to the window, and a later update may empty or refill it. Null means a
// solid background or a buffer that could not be built.
TvrImage* itvrWindowBackgroundImage(TvrWindow* w) {
  if (!w || w->background_kind == TVR_BACKGROUND_SOLID || !w->background_image) return nullptr;
  auto* image = static_cast<TvrImage*>(w->background_image);
  if (!image->image && itvrWindowBuildBackgroundImage(w) != TVR_OK) return nullptr;
  return image;
}

TvrStatus itvrWindowGetBackgroundRgb(const TvrWindow* w, const double* point, double* rgb) {
  if (w->background_kind != TVR_BACKGROUND_GRADIENT) {
    unpack(w->background_color, rgb);
    return TVR_OK;
  }
  double first[3], second[3];
  unpack(w->gradient_colors[0], first);
  unpack(w->gradient_colors[1], second);
  double h = w->matrices.extent[1];
  // Here y is measured from the window's middle: with a height of 10, y = 2.5 gives t = 0.75,
  // three quarters of the first colour. Without a height t is 0.5, and points outside the window
  // are clamped.
  double t = (h != 0.0 ? point[1] / h : 0.0) + 0.5;
  for (int i = 0; i < 3; ++i) rgb[i] = std::clamp(second[i] + (first[i] - second[i]) * t, 0.0, 1.0);
  return TVR_OK;
}

uint32_t itvrWindowGetGradientRowColor(const TvrWindow* w, const double* pixel) {
  if (w->background_kind != TVR_BACKGROUND_GRADIENT) return TVR_BACKGROUND_NOT_GRADIENT;
  double first[3], second[3], c[3];
  unpack(w->gradient_colors[0], first);
  unpack(w->gradient_colors[1], second);
  // Here y counts pixels from row 0, so no half is added: 50 of 200 gives t = 0.25, three quarters
  // of the second colour.
  double t = w->matrices.height ? pixel[1] / w->matrices.height : 0.0;
  for (int i = 0; i < 3; ++i) c[i] = second[i] * (1.0 - t) + first[i] * t;
  return 0x7F000000u | pack(c);
}

uint32_t itvrWindowGetGradientMean(uintptr_t driver) {
  const TvrWindow* w = owner_of(driver);
  if (!w || w->background_kind != TVR_BACKGROUND_GRADIENT) return TVR_BACKGROUND_NOT_GRADIENT;
  uint32_t a = w->gradient_colors[0], b = w->gradient_colors[1], mean = 0;
  // Each channel is averaged by itself so that no carry runs into its neighbour, and halves are
  // cut: 255 and 0 give 127.
  for (int shift : {16, 8, 0}) mean |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
  return mean | 0x20000000u;
}

uint32_t itvrWindowGetXorColor(const TvrWindow* w) {
  // The mark added by itvrWindowGetGradientMean is taken off again, so that the mask changes
  // colour bits only.
  if (w->background_kind == TVR_BACKGROUND_GRADIENT && w->driver_window)
    return itvrWindowGetGradientMean(reinterpret_cast<uintptr_t>(w->driver_window)) & ~0x20000000u;
  return w->background_color;
}

// Applying the mask twice restores the pixel, provided the background has not changed in between.
void itvrWindowApplyXorMask(const TvrWindow* w, uint32_t* pixel) {
  *pixel ^= itvrWindowGetXorColor(w);
}

// The window may be null, but then the library must be running. For a window of device kind 0 only
// enabled is written, and the three values stay as the caller left them.
TvrStatus TvrWindowGetGamma(TvrWindow* w, double* red, double* green, double* blue,
                            int16_t* enabled) {
  if (w) {
    TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
    if (rc != TVR_OK) return rc;
  } else if (tvrGetStatus() > 3000 || !itvrGetContext()) {
    return TVR_NOT_STARTED;
  }
  if (!red || !green || !blue || !enabled) return TVR_NULL_OUTPUT;
  *enabled = 0;
  if (!w || w->device_kind != 0) *red = *green = *blue = 1.0;
  return TVR_OK;
}

TvrStatus TvrWindowGammaCorrect(TvrWindow* w, double* rgb) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  return rgb ? TVR_OK : TVR_NULL_OUTPUT;  // correction is never enabled
}

// Correction leaves rgb unchanged, so undoing it is the same check; the two must change together.
TvrStatus TvrWindowGammaUncorrect(TvrWindow* w, double* rgb) {
  return TvrWindowGammaCorrect(w, rgb);
}
