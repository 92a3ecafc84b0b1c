// Images and the image list.
#include "tvr/tvrtoolkit/appearance/tvr_image.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

namespace {

// The context's image list. Locked: the worker's task functions make
// images (textures of sub-models) while the host draws and deletes them.
struct ImageList {
  std::mutex lock;
  std::vector<TvrImage*> images;
};

// The picture layer's routines, installed at start-up; read under a lock
// because installing may race with a worker's first image call.
std::mutex g_ops_lock;
TvrImageOps g_ops;
TvrImageTextureReleaseFn g_release_textures;

TvrImageOps ops() {
  std::lock_guard<std::mutex> hold(g_ops_lock);
  return g_ops;
}

ImageList* image_list(TvrLibraryContext* context) {
  return context ? static_cast<ImageList*>(context->managers[TVR_MGR_IMAGE]) : nullptr;
}

TvrStatus begin(TvrImage* image) { return itvrObjectBeginChange(image, TVR_T_IMAGE); }
TvrStatus read(TvrImage* image) { return itvrObjectCheckReadable(image, TVR_T_IMAGE); }

// A checked pixel count; false for negative or too large sizes.
bool pixel_count(int32_t width, int32_t height, int32_t* out) {
  if (width < 0 || height < 0) return false;
  int64_t n = static_cast<int64_t>(width) * height;
  if (n > kTvrImageMaxPixels) return false;
  *out = static_cast<int32_t>(n);
  return true;
}

uint32_t* new_pixels(int32_t n) {
  return n > 0 ? static_cast<uint32_t*>(getmem(n * static_cast<int>(sizeof(uint32_t)))) : nullptr;
}

void set_outline(TvrImage* image) {
  image->outline[0] = 0;
  image->outline[1] = 0;
  image->outline[2] = image->width - 1;
  image->outline[3] = image->height - 1;
}

bool rect_inside(const int32_t* r, const int32_t* outer) {
  return r[0] <= r[2] && r[1] <= r[3] && r[0] >= outer[0] && r[1] >= outer[1] &&
         r[2] <= outer[2] && r[3] <= outer[3];
}

bool rect_inside_image(const int32_t* r, const TvrImage* image) {
  int32_t whole[4] = {0, 0, image->width - 1, image->height - 1};
  return rect_inside(r, whole);
}

uint8_t byte_of(int32_t v) { return static_cast<uint8_t>(v & 0xff); }

// A forwarding call: one change counted, then the routine or 1024.
template <class Fn, class... Args>
TvrStatus forward(TvrImage* image, Fn TvrImageOps::*slot, Args... args) {
  TvrStatus rc = begin(image);
  if (rc != TVR_OK) return rc;
  Fn fn = ops().*slot;
  return fn ? fn(image, args...) : TVR_NOT_SUPPORTED;
}

}  // namespace

// ---- Packing ----

int itvrImagePack(int32_t pixel_format, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                  uint32_t* out) {
  uint32_t r = byte_of(red), g = byte_of(green), b = byte_of(blue), a = byte_of(alpha);
  switch (pixel_format) {
    case TVR_PIXEL_ARGB: *out = a << 24 | r << 16 | g << 8 | b; return 1;
    case TVR_PIXEL_0RGB: *out = r << 16 | g << 8 | b; return 1;
    case TVR_PIXEL_ABGR: *out = a << 24 | b << 16 | g << 8 | r; return 1;
    case TVR_PIXEL_RGBA: *out = r << 24 | g << 16 | b << 8 | a; return 1;
    default: return 0;
  }
}

int itvrImageUnpack(int32_t pixel_format, uint32_t w, int32_t* red, int32_t* green,
                    int32_t* blue, int32_t* alpha) {
  int32_t b3 = w >> 24 & 0xff, b2 = w >> 16 & 0xff, b1 = w >> 8 & 0xff, b0 = w & 0xff;
  int32_t r, g, b, a;
  switch (pixel_format) {
    case TVR_PIXEL_ARGB: case TVR_PIXEL_0RGB: a = b3; r = b2; g = b1; b = b0; break;
    case TVR_PIXEL_ABGR: a = b3; b = b2; g = b1; r = b0; break;
    case TVR_PIXEL_RGBA: r = b3; g = b2; b = b1; a = b0; break;
    default: return 0;
  }
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
  if (alpha) *alpha = a;
  return 1;
}

// ---- The list ----

TvrStatus itvrImageMgrInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  context->managers[TVR_MGR_IMAGE] = new ImageList;
  return TVR_OK;
}

TvrStatus itvrImageMgrTerminate(TvrLibraryContext* context) {
  ImageList* list = image_list(context);
  if (!list) return TVR_OK;
  for (;;) {
    TvrImage* first = nullptr;
    {
      std::lock_guard<std::mutex> hold(list->lock);
      if (list->images.empty()) break;
      first = list->images.front();
    }
    if (itvrImageDelete(first) != TVR_OK) return TVR_FAILED;
  }
  context->managers[TVR_MGR_IMAGE] = nullptr;
  delete list;
  return TVR_OK;
}

TvrStatus itvrImageMgrAdd(TvrImage* image) {
  ImageList* list = image_list(itvrGetContext());
  if (!list || !image) return TVR_FAILED;
  std::lock_guard<std::mutex> hold(list->lock);
  list->images.push_back(image);
  itvrObjectAddUse(image);
  return TVR_OK;
}

int32_t itvrImageMgrCount(TvrLibraryContext* context) {
  ImageList* list = image_list(context);
  if (!list) return 0;
  std::lock_guard<std::mutex> hold(list->lock);
  return static_cast<int32_t>(list->images.size());
}

int itvrImageMgrForEach(TvrLibraryContext* context, TvrImageVisitFn fn, void* argument,
                        void* user_data) {
  ImageList* list = image_list(context);
  if (!list || !fn) return 0;
  // A snapshot: fn may make or delete images, which takes the lock.
  std::vector<TvrImage*> images;
  {
    std::lock_guard<std::mutex> hold(list->lock);
    images = list->images;
  }
  for (TvrImage* image : images) {
    int rc = fn(image, argument, user_data);
    if (rc != 0) return rc;
  }
  return 0;
}

void itvrImageSetOps(const TvrImageOps* table) {
  std::lock_guard<std::mutex> hold(g_ops_lock);
  g_ops = table ? *table : TvrImageOps{};
}

void itvrImageSetTextureReleaseHook(TvrImageTextureReleaseFn fn) { g_release_textures = fn; }

// ---- Life and data ----

TvrStatus itvrImageCreate(TvrImage** out) {
  if (out) *out = nullptr;
  auto* image = static_cast<TvrImage*>(getmem_or_null(sizeof(TvrImage)));
  if (!image) return TVR_FAILED;
  if (itvrObjectInitHeader(image, TVR_T_IMAGE) != TVR_OK) {
    rlsmem(image);
    return TVR_FAILED;
  }
  if (itvrImageMgrAdd(image) != TVR_OK) {
    void* h = image;
    itvrObjectFree(&h);
    return TVR_FAILED;
  }
  if (out) *out = image;
  return TVR_OK;
}

TvrStatus TvrImageCreate(TvrImage** out) {
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  return itvrImageCreate(out);
}

void itvrImageClearData(TvrImage* image) {
  image->width = image->height = image->size = image->num_rgbs = image->channels = 0;
  rlsmem_and_null(&image->image);
  if (image->rgbs) XAR_FREE(&image->rgbs);
  if (g_release_textures) g_release_textures(image);
  if (image->aux) {
    int n = XAR_COUNT(&image->aux);
    for (int i = 0; i < n; ++i) rlsmem_and_null(&image->aux[i].buffer);
    XAR_FREE(&image->aux);
  }
}

TvrStatus itvrImageDelete(TvrImage* image) {
  if (!image) return TVR_FAILED;
  ImageList* list = image_list(itvrGetContext());
  if (list) {
    std::lock_guard<std::mutex> hold(list->lock);
    for (size_t i = 0; i < list->images.size(); ++i)
      if (list->images[i] == image) {
        list->images.erase(list->images.begin() + static_cast<std::ptrdiff_t>(i));
        itvrObjectDropUse(image);
        break;
      }
  }
  itvrImageClearData(image);
  void* h = image;
  return itvrObjectFree(&h) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus TvrImageDelete(TvrImage* image) {
  TvrStatus rc = begin(image);
  if (rc != TVR_OK) return rc;
  return itvrImageDelete(image);
}

TvrStatus TvrImageSetData(TvrImage* image, int32_t pixel_format, int32_t width, int32_t height,
                          const uint32_t* pixels) {
  TvrStatus rc = begin(image);
  if (rc != TVR_OK) return rc;
  int32_t n = 0;
  if (!pixel_count(width, height, &n)) return TVR_INVALID;
  itvrImageClearData(image);
  image->width = width;
  image->height = height;
  set_outline(image);
  image->format = 0;
  image->pixelFormat = pixel_format;
  image->size = n;
  image->channels = 3;
  image->image = new_pixels(n);
  if (pixels && n > 0) memcpy(image->image, pixels, static_cast<size_t>(n) * sizeof(uint32_t));
  return TVR_OK;
}

TvrStatus TvrImageGetData(TvrImage* image, int32_t* pixel_format, int32_t* width,
                          int32_t* height, uint32_t** pixels) {
  TvrStatus rc = read(image);
  if (rc != TVR_OK) return rc;
  if (pixel_format) *pixel_format = image->pixelFormat;
  if (width) *width = image->width;
  if (height) *height = image->height;
  if (pixels) *pixels = image->image;
  return TVR_OK;
}

TvrStatus TvrImageGetSize(TvrImage* image, int32_t* width, int32_t* height) {
  TvrStatus rc = read(image);
  if (rc != TVR_OK) return rc;
  if (!width && !height) return TVR_NULL_OUTPUT;
  if (width) *width = image->width;
  if (height) *height = image->height;
  return TVR_OK;
}

TvrStatus TvrImageGetPixelFormat(TvrImage* image, int32_t* out) {
  TvrStatus rc = read(image);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = image->pixelFormat;
  return TVR_OK;
}

TvrStatus TvrImageSetChannels(TvrImage* image, int32_t value) {
  TvrStatus rc = begin(image);
  if (rc != TVR_OK) return rc;
  image->channels = value;
  return TVR_OK;
}

TvrStatus TvrImageGetStride(TvrImage* image, int32_t* out) {
  TvrStatus rc = read(image);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = image->channels;
  return TVR_OK;
}

TvrStatus TvrImageResize(TvrImage* image, int32_t width, int32_t height) {
  TvrStatus rc = begin(image);
  if (rc != TVR_OK) return rc;
  int32_t n = 0;
  if (!pixel_count(width, height, &n)) return TVR_INVALID;
  if (image->width == 0 || image->height == 0) {
    int32_t pixel_format = image->pixelFormat;
    itvrImageClearData(image);
    image->width = width;
    image->height = height;
    image->format = 0;
    image->pixelFormat = pixel_format;
    set_outline(image);
    image->size = n;
    image->image = new_pixels(n);
    return TVR_OK;
  }
  if (image->size > 0) {
    auto scale = ops().scale;
    return scale ? scale(image, width, height) : TVR_NOT_SUPPORTED;
  }
  return TVR_FAILED;
}

TvrStatus TvrImageConvert(TvrImage* image, int32_t pixel_format) {
  return forward(image, &TvrImageOps::convert_format, pixel_format);
}

TvrStatus TvrImageCopy(TvrImage* source, TvrImage** target) {
  if (!target) return TVR_NULL_OUTPUT;
  if (!*target && TvrImageCreate(target) != TVR_OK) return TVR_FAILED;
  TvrImage* t = *target;
  TvrStatus rc = begin(t);
  if (rc != TVR_OK) return rc;
  if ((rc = read(source)) != TVR_OK) return rc;
  if (source == t) return TVR_OK;
  itvrImageClearData(t);
  t->width = source->width;
  t->height = source->height;
  memcpy(t->outline, source->outline, sizeof t->outline);
  t->num_rgbs = source->num_rgbs;
  t->format = source->format;
  t->pixelFormat = source->pixelFormat;
  t->size = source->size;
  t->channels = source->channels;
  if (source->rgbs)
    xar_from_buffer(source->rgbs, XAR_COUNT(&source->rgbs), sizeof(uint32_t), 16, &t->rgbs);
  if (source->image && source->size > 0) {
    t->image = new_pixels(source->size);
    memcpy(t->image, source->image, static_cast<size_t>(source->size) * sizeof(uint32_t));
  }
  return TVR_OK;
}

TvrStatus TvrImageRead(TvrImage* image, const wchar16* file_name) {
  TvrStatus rc = begin(image);
  if (rc != TVR_OK) return rc;
  auto load = ops().load_file;
  if (!load) return TVR_NOT_SUPPORTED;
  if (!file_name) return TVR_FAILED;
  const std::string narrow = wchar16_to_narrow(file_name);
  TvrImage* loaded = nullptr;
  if (itvrImageCreate(&loaded) != TVR_OK) return TVR_FAILED;
  rc = load(narrow.c_str(), loaded, tvri_get_image_factor()) == TVR_OK ? TvrImageCopy(loaded, &image)
                                                                    : TVR_FAILED;
  itvrImageDelete(loaded);
  return rc == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus TvrImageSetPixel(TvrImage* image, int32_t column, int32_t row, int32_t red,
                           int32_t green, int32_t blue, int32_t alpha) {
  TvrStatus rc = begin(image);
  if (rc != TVR_OK) return rc;
  if (column < 0 || column >= image->width || row < 0 || row >= image->height || !image->image)
    return TVR_FAILED;
  uint32_t word = 0;
  if (itvrImagePack(image->pixelFormat, red, green, blue, alpha, &word))
    image->image[static_cast<int64_t>(row) * image->width + column] = word;
  return TVR_OK;
}

TvrStatus TvrImageGetPixel(TvrImage* image, int32_t column, int32_t row, int32_t* red,
                           int32_t* green, int32_t* blue, int32_t* alpha) {
  TvrStatus rc = read(image);
  if (rc != TVR_OK) return rc;
  if (column < 0 || column >= image->width || row < 0 || row >= image->height || !image->image)
    return TVR_FAILED;
  itvrImageUnpack(image->pixelFormat, image->image[static_cast<int64_t>(row) * image->width + column],
                  red, green, blue, alpha);
  return TVR_OK;
}

TvrStatus TvrImageFillRect(TvrImage* image, const int32_t* rect, int32_t alpha, int32_t red,
                           int32_t green, int32_t blue) {
  TvrStatus rc = begin(image);
  if (rc != TVR_OK) return rc;
  const int32_t* r = rect ? rect : image->outline;
  // The outline must lie inside the pixels too: callers may set it.
  if (!rect_inside(r, image->outline) || !rect_inside_image(r, image) || !image->image)
    return TVR_FAILED;
  uint32_t word = 0;
  if (image->format != 0 || !itvrImagePack(image->pixelFormat, red, green, blue, alpha, &word))
    return TVR_OK;
  for (int32_t y = r[1]; y <= r[3]; ++y)
    for (int32_t x = r[0]; x <= r[2]; ++x)
      image->image[static_cast<int64_t>(y) * image->width + x] = word;
  return TVR_OK;
}

TvrStatus TvrImageCopyRect(TvrImage* source, TvrImage* target, const int32_t* rect) {
  TvrStatus rc = read(source);
  if (rc != TVR_OK) return rc;
  if ((rc = begin(target)) != TVR_OK) return rc;
  if (!rect || !source->image || !rect_inside_image(rect, source)) return TVR_FAILED;
  if (source == target) return TVR_FAILED;
  int32_t w = rect[2] - rect[0] + 1, h = rect[3] - rect[1] + 1;
  int32_t n = w * h;  // inside the source: within its checked size
  const bool palette = source->format != 0;
  // Every index is checked before the target changes.
  if (palette) {
    for (int32_t y = rect[1]; y <= rect[3]; ++y)
      for (int32_t x = rect[0]; x <= rect[2]; ++x) {
        uint32_t index = source->image[static_cast<int64_t>(y) * source->width + x];
        if (!source->rgbs || index >= static_cast<uint32_t>(source->num_rgbs) ||
            index >= static_cast<uint32_t>(XAR_COUNT(&source->rgbs)))
          return TVR_INVALID;
      }
  }
  uint32_t* pixels = new_pixels(n);
  uint32_t* colours = nullptr;
  int32_t used = 0;
  int64_t k = 0;
  for (int32_t y = rect[1]; y <= rect[3]; ++y)
    for (int32_t x = rect[0]; x <= rect[2]; ++x, ++k) {
      uint32_t word = source->image[static_cast<int64_t>(y) * source->width + x];
      if (!palette) {
        pixels[k] = word;
        continue;
      }
      uint32_t colour = source->rgbs[word];
      int32_t at = 0;
      while (at < used && colours[at] != colour) ++at;
      if (at == used) {
        xar_alloc_or_append(&colours, 1, sizeof(uint32_t), 16, &colour);
        ++used;
      }
      pixels[k] = static_cast<uint32_t>(at);
    }
  int32_t format = source->format, pixel_format = source->pixelFormat;
  int32_t channels = source->channels;
  itvrImageClearData(target);
  target->width = w;
  target->height = h;
  set_outline(target);
  target->size = n;
  target->format = format;
  target->pixelFormat = pixel_format;
  target->channels = channels;
  target->image = pixels;
  target->rgbs = colours;
  target->num_rgbs = used;
  return TVR_OK;
}

TvrStatus TvrImagePasteRect(TvrImage* target, TvrImage* source, int32_t x, int32_t y,
                            const int32_t* rect) {
  TvrStatus rc = begin(target);
  if (rc != TVR_OK) return rc;
  if ((rc = read(source)) != TVR_OK) return rc;
  int32_t whole[4] = {0, 0, source->width - 1, source->height - 1};
  const int32_t* r = rect ? rect : whole;
  if (!source->image || !rect_inside_image(r, source)) return TVR_FAILED;
  if (!target->image) return TVR_OK;  // nothing inside the target to write
  for (int32_t sy = r[1]; sy <= r[3]; ++sy) {
    int64_t ty = static_cast<int64_t>(y) + (sy - r[1]);
    if (ty < 0 || ty >= target->height) continue;
    for (int32_t sx = r[0]; sx <= r[2]; ++sx) {
      int64_t tx = static_cast<int64_t>(x) + (sx - r[0]);
      if (tx < 0 || tx >= target->width) continue;
      target->image[ty * target->width + tx] =
          source->image[static_cast<int64_t>(sy) * source->width + sx];
    }
  }
  return TVR_OK;
}

TvrStatus TvrImageForEachPixel(TvrImage* image, TvrPixelFn fn, void* argument, void* user_data) {
  TvrStatus rc = read(image);
  if (rc != TVR_OK) return rc;
  if (!fn) return TVR_NULL_OUTPUT;
  if (image->pixelFormat != TVR_PIXEL_ARGB) {
    auto convert = ops().convert_format;
    if (!convert) return TVR_NOT_SUPPORTED;
    if ((rc = convert(image, TVR_PIXEL_ARGB)) != TVR_OK) return rc;
  }
  for (int32_t i = 0; image->image && i < image->size; ++i) {
    uint32_t w = image->image[i];
    uint8_t a = w >> 24, r = w >> 16 & 0xff, g = w >> 8 & 0xff, b = w & 0xff;
    if (fn(&a, &r, &g, &b, argument, user_data) == 0)
      image->image[i] = uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
  }
  return TVR_OK;
}

// ---- Auxiliary data ----

namespace {
TvrImageAux* aux_slot(TvrImage* image, int32_t key) {
  int n = image->aux ? XAR_COUNT(&image->aux) : 0;
  for (int i = 0; i < n; ++i)
    if (image->aux[i].key == key) return &image->aux[i];
  TvrImageAux fresh{key, nullptr};
  xar_alloc_or_append(&image->aux, 1, sizeof(TvrImageAux), 4, &fresh);
  return &image->aux[n];
}
}  // namespace

TvrStatus itvrImageGetAuxData(TvrImage* image, int32_t key, void** out) {
  if (!image || !out) return TVR_FAILED;
  *out = aux_slot(image, key)->buffer;
  return TVR_OK;
}

TvrStatus itvrImageSetAuxData(TvrImage* image, int32_t key, void* buffer) {
  if (!image) return TVR_FAILED;
  TvrImageAux* slot = aux_slot(image, key);
  if (slot->buffer != buffer) rlsmem_and_null(&slot->buffer);
  slot->buffer = buffer;
  return TVR_OK;
}

// ---- Operations of the picture layer ----

TvrStatus TvrImageBlur(TvrImage* image, int32_t radius) {
  return forward(image, &TvrImageOps::box_filter, radius);
}
TvrStatus TvrImageMedianFilter(TvrImage* image, int32_t radius) {
  return forward(image, &TvrImageOps::median_filter, radius);
}
TvrStatus TvrImageSharpen(TvrImage* image, double factor) {
  return forward(image, &TvrImageOps::sharpen, factor);
}
TvrStatus TvrImageConvolve(TvrImage* image) { return forward(image, &TvrImageOps::convolve3x3); }
TvrStatus TvrImageToGrey(TvrImage* image) { return forward(image, &TvrImageOps::map_pixels); }
TvrStatus TvrImageMirror(TvrImage* image, int32_t direction) {
  return forward(image, &TvrImageOps::mirror, direction);
}
TvrStatus TvrImageRotate90(TvrImage* image, int32_t direction) {
  return forward(image, &TvrImageOps::rotate90, direction);
}
TvrStatus TvrImageApplyEffect(TvrImage* image, int32_t kind, double strength) {
  return forward(image, &TvrImageOps::apply_effect, kind, strength);
}
TvrStatus TvrImageAdjustBrightness(TvrImage* image, int32_t amount) {
  return forward(image, &TvrImageOps::adjust_brightness, amount);
}
TvrStatus TvrImageAdjustSaturation(TvrImage* image, double factor) {
  return forward(image, &TvrImageOps::adjust_saturation, factor);
}
TvrStatus TvrImageTile(TvrImage* image, int32_t columns, int32_t rows) {
  return forward(image, &TvrImageOps::tile, columns, rows);
}
