// Textures and texture references.
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

namespace {

// Texture ids: library-wide, never reused; the worker makes textures too.
std::atomic<int32_t> g_next_texture_id{1717};
// -1 stands for no limit. The value is read only while itvrTextureTargetSize works out a size, so
// images already normalised keep their size when the limit changes.
std::atomic<int32_t> g_max_width{-1};
std::atomic<int32_t> g_max_height{-1};

// Guards g_ops and g_ops_set as a pair, so a reader cannot see the flag of one installation with
// the table of another.
std::mutex g_ops_lock;
TvrTextureImageOps g_ops;
// Tells an installed table whose slots are null from no table at all. Only the second case falls
// back to kImageModuleOps.
bool g_ops_set = false;

// The image module's own calls; reading and resampling answer 1024 until
// the picture layer installs its routines there.
TvrStatus image_load(const wchar16* path, void** out) {
  TvrImage* image = nullptr;
  if (TvrImageCreate(&image) != TVR_OK) return TVR_FAILED;
  TvrStatus rc = TvrImageRead(image, path);
  if (rc != TVR_OK) {
    // The object made above is still ours when the read fails, so it is deleted here and *out
    // stays unwritten.
    TvrImageDelete(image);
    return rc;
  }
  *out = image;
  return TVR_OK;
}
TvrStatus image_scale(void* image, int32_t w, int32_t h) {
  return TvrImageResize(static_cast<TvrImage*>(image), w, h);
}
TvrStatus image_copy(const void* image, void** out) {
  TvrImage* copy = nullptr;
  TvrStatus rc = TvrImageCopy(static_cast<TvrImage*>(const_cast<void*>(image)), &copy);
  // A failed copy may still have left an object behind. Deleting it means the caller gets either a
  // whole copy or null.
  if (rc != TVR_OK && copy) TvrImageDelete(copy);
  *out = rc == TVR_OK ? copy : nullptr;
  return rc;
}
TvrStatus image_destroy(void* image) { return TvrImageDelete(static_cast<TvrImage*>(image)); }
TvrStatus image_size(const void* image, int32_t* w, int32_t* h) {
  return TvrImageGetSize(static_cast<TvrImage*>(const_cast<void*>(image)), w, h);
}
constexpr TvrTextureImageOps kImageModuleOps = {image_load, image_scale, image_copy, image_destroy,
                                                image_size};

constexpr int kTextureKey = 1;  // TVR_TEXTURE_SEARCHPATH

// No size is passed, so out must have room for the longest text of the field converted. load_image
// gives it TVR_TEXTURE_PATH_SIZE units for a path.
void to_wide(const char* text, wchar16* out) { strtows(out, text); }

// The file name with extension of a path; false when it cannot be split.
bool file_part(const char* path, std::string* out) {
  VykFile* file = nullptr;
  if (hfz_alloc_vyk_file(&file) != 0 || !file) return false;
  bool ok = hfz_set_path(file, path) == 0;
  char buffer[HFZ_PATH_MAX] = "";
  if (ok) ok = hfz_get_path_parts(file, HFZ_MASK_NAME | HFZ_MASK_EXT, buffer) == 0;
  // Reached whether or not the split worked: failures above only clear ok, so the file object is
  // freed on both paths.
  hfz_free_vyk_file(&file);
  if (ok) *out = buffer;
  // An empty name counts as a failed split, which makes TvrTextureSetPath leave the name field
  // alone.
  return ok && !out->empty();
}

// Takes the address of the owner's pointer so that it can be nulled together with the release. A
// null image is accepted, which lets failure paths call this without checking first.
void destroy_image(void** image) {
  if (!*image) return;
  TvrTextureImageOps ops = itvrTextureGetImageOps();
  if (ops.destroy) ops.destroy(*image);
  *image = nullptr;
}

// Resizes the image when its size calls for it: 0, or the resize's status
// (1024 when no resize is available).
TvrStatus normalise(void* image) {
  TvrTextureImageOps ops = itvrTextureGetImageOps();
  int32_t w = 0, h = 0;
  if (!ops.size) return TVR_NOT_SUPPORTED;
  TvrStatus rc = ops.size(image, &w, &h);
  if (rc != TVR_OK) return rc;
  int32_t tw = 0, th = 0;
  // This return comes before the test for a resize routine, so an image that already has a fitting
  // size, such as 256 by 128, passes even where no resize is available.
  if (!itvrTextureTargetSize(w, h, &tw, &th)) return TVR_OK;
  if (!ops.scale) return TVR_NOT_SUPPORTED;
  return ops.scale(image, tw, th);
}

TvrStatus load_image(TvrTexture* t) {
  TvrTextureImageOps ops = itvrTextureGetImageOps();
  if (!ops.load) return TVR_SPACE_ERROR;
  wchar16 path[TVR_TEXTURE_PATH_SIZE];
  to_wide(t->filename, path);
  void* image = nullptr;
  // Whatever status the read gave, the caller sees TVR_SPACE_ERROR; success without an image
  // counts as failure too. t->image is set only after this test, so a failed read never leaves a
  // partial image in the texture.
  if (ops.load(path, &image) != TVR_OK || !image) {
    destroy_image(&image);
    return TVR_SPACE_ERROR;
  }
  t->image = image;
  return TVR_OK;
}

TvrStatus ref_begin_change(TvrTexref* r) { return itvrObjectBeginChange(r, TVR_T_TEXREF); }
TvrStatus ref_read(const TvrTexref* r) { return itvrObjectCheckReadable(r, TVR_T_TEXREF); }

}  // namespace

void itvrTextureSetImageOps(const TvrTextureImageOps* ops) {
  std::lock_guard<std::mutex> hold(g_ops_lock);
  g_ops = ops ? *ops : TvrTextureImageOps{};
  g_ops_set = ops != nullptr;
}

// The table is returned by value, so callers run the operations without holding g_ops_lock. An
// operation may therefore fetch the table again without deadlock.
TvrTextureImageOps itvrTextureGetImageOps() {
  std::lock_guard<std::mutex> hold(g_ops_lock);
  return g_ops_set ? g_ops : kImageModuleOps;
}

// ---- Size normalisation ----

int32_t itvrNearestPowerOfTwo(int32_t n) {
  // 1, 0 and negative sizes come back unchanged.
  if (n <= 1) return n;
  int64_t upper = 2;
  while (upper < n) upper *= 2;
  if (upper == n) return n;
  int64_t lower = upper / 2;
  // A tie goes up, because the comparison is strict. 95 lies 31 above 64 and 33 below 128 and
  // gives 64; 96 lies 32 from both and gives 128.
  return static_cast<int32_t>(n - lower < upper - n ? lower : upper);
}

int itvrTextureTargetSize(int32_t width, int32_t height, int32_t* out_width, int32_t* out_height) {
  // The caps start at 512 and a set limit can only lower them: 256 takes effect, 1024 is ignored.
  int32_t cap_w = TVR_TEXTURE_MAX_SIDE, cap_h = TVR_TEXTURE_MAX_SIDE;
  int32_t lw = g_max_width.load(), lh = g_max_height.load();
  if (lw != -1 && lw < cap_w) cap_w = lw;
  if (lh != -1 && lh < cap_h) cap_h = lh;
  int32_t w = width, h = height;
  // One side over its cap puts both sides at their caps, so proportions are not kept: with no
  // limits set, 600 by 100 becomes 512 by 512. Otherwise each side is rounded on its own, and 300
  // by 100 becomes 256 by 128.
  if (width > cap_w || height > cap_h) {
    w = cap_w;
    h = cap_h;
  } else {
    w = itvrNearestPowerOfTwo(width);
    h = itvrNearestPowerOfTwo(height);
  }
  // Written even when the answer is 0; the outputs then repeat the size passed in.
  if (out_width) *out_width = w;
  if (out_height) *out_height = h;
  return w != width || h != height;
}

TvrStatus TvrTextureSetMaxSize(int32_t width, int32_t height) {
  g_max_width.store(width);
  g_max_height.store(height);
  return TVR_OK;
}

// ---- Textures ----

TvrStatus TvrTextureCreate(TvrTexture** out) {
  if (!out) return TVR_FAILED;
  *out = nullptr;
  void* made = nullptr;
  if (itvrObjectInit(itvrGetContext(), &made, TVR_T_TEXTURE) != TVR_OK) return TVR_FAILED;
  auto* t = static_cast<TvrTexture*>(made);
  t->attempted_load = 0;
  // The atomic add gives each texture its own id even when two threads create textures at once.
  t->hdr.id = g_next_texture_id.fetch_add(1);
  *out = t;
  return TVR_OK;
}

TvrStatus TvrTextureDelete(TvrTexture* texture) {
  if (!texture) return TVR_FAILED;
  texture->name[0] = '\0';
  texture->filename[0] = '\0';
  texture->attempted_load = 0;
  // The texture owns its image, so the image has to go while the object holding the pointer still
  // exists.
  destroy_image(&texture->image);
  void* h = texture;
  return itvrObjectFree(&h);
}

TvrStatus TvrTextureSetPath(TvrTexture* texture, const wchar16* path) {
  if (!texture || !path) return TVR_FAILED;
  std::string text = wchar16_to_narrow(path);
  // Both length checks come before the first write, so a refusal leaves the old path, name and
  // flag in place. Counting the terminator, the longest path that fits is 259 bytes and the
  // longest name 79.
  if (text.size() >= TVR_TEXTURE_PATH_SIZE) return TVR_INVALID;
  std::string name;
  bool split = file_part(text.c_str(), &name);
  if (split && name.size() >= TVR_TEXTURE_NAME_SIZE) return TVR_INVALID;
  if (texture->filename[0])
    tvrSetStatus(TVR_FAILED, "TvrTextureSetPath when the texture already has a path.");
  texture->attempted_load = 0;
  memcpy(texture->filename, text.c_str(), text.size() + 1);
  // A path that cannot be split is still taken; the name then stays what it was.
  if (split) memcpy(texture->name, name.c_str(), name.size() + 1);
  return TVR_OK;
}

TvrStatus TvrTextureSetName(TvrTexture* texture, const wchar16* name) {
  if (!texture || !name) return TVR_FAILED;
  std::string text = wchar16_to_narrow(name);
  if (text.size() >= TVR_TEXTURE_NAME_SIZE) return TVR_INVALID;
  if (texture->name[0])
    tvrSetStatus(TVR_FAILED, "TvrTextureSetName when the texture already has a name.");
  memcpy(texture->name, text.c_str(), text.size() + 1);
  // Lets the next TvrTextureGetImage search for the new name, which it does only while no path is
  // stored.
  texture->attempted_load = 0;
  return TVR_OK;
}

TvrStatus TvrTextureGetName(const TvrTexture* texture, wchar16* out) {
  if (!texture || !out || !texture->name[0]) return TVR_FAILED;
  to_wide(texture->name, out);
  return TVR_OK;
}

TvrStatus itvrTextureFindPath(const char* name, char* out_path) {
  if (!out_path) return TVR_FAILED;
  // The buffer is emptied on failure because callers pass the texture's own filename field and
  // read an empty string there as no path known.
  if (!name || tvri_find_file_in_path(kTextureKey, name, out_path, TVR_TEXTURE_PATH_SIZE) != TVR_OK) {
    out_path[0] = '\0';
    return TVR_NOT_FOUND;
  }
  return TVR_OK;
}

TvrStatus TvrTextureGetPath(TvrTexture* texture, wchar16* out) {
  if (!texture || !out) return TVR_FAILED;
  // A path that is found is kept in the texture, so later calls skip the search. A failed search
  // leaves the field empty and is repeated on the next call, since attempted_load is neither read
  // nor set here.
  if (texture->name[0] && !texture->filename[0]) itvrTextureFindPath(texture->name, texture->filename);
  if (!texture->filename[0]) return TVR_FAILED;
  to_wide(texture->filename, out);
  return TVR_OK;
}

TvrStatus TvrTextureSetImage(TvrTexture* texture, const void* image) {
  if (!texture || !image) return TVR_FAILED;
  TvrTextureImageOps ops = itvrTextureGetImageOps();
  if (!ops.copy) return TVR_NOT_SUPPORTED;
  // The old image is released before the new one is copied, so a copy that fails leaves the
  // texture without an image.
  if (texture->image) {
    tvrSetStatus(TVR_FAILED, "TvrTextureSetImage when the texture already has an image.");
    destroy_image(&texture->image);
  }
  void* copy = nullptr;
  TvrStatus rc = ops.copy(image, &copy);
  if (rc != TVR_OK) {
    destroy_image(&copy);
    return rc;
  }
  // Stored before normalising so that the failure branch below can release the image and clear the
  // field in one call.
  texture->image = copy;
  // As a read one: an image that cannot take its normal size is not kept.
  rc = normalise(copy);
  if (rc != TVR_OK) destroy_image(&texture->image);
  return rc;
}

// The pointer handed out still belongs to the texture. It stops being valid once the texture is
// deleted or TvrTextureSetImage replaces the image.
TvrStatus TvrTextureGetImage(TvrTexture* texture, void** out) {
  if (!texture || !out) return TVR_INVALID;
  *out = nullptr;
  if (!texture->image) {
    // attempted_load holds back only the search by name, which runs once until the name or path is
    // set again. With a path stored, a call that finds no image reads the file again.
    if (!texture->attempted_load && texture->name[0]) {
      if (!texture->filename[0]) itvrTextureFindPath(texture->name, texture->filename);
      texture->attempted_load = 1;
    }
    if (!texture->filename[0]) return TVR_NOT_FOUND;
    if (load_image(texture) != TVR_OK) {
      texture->attempted_load = 1;
      return TVR_SPACE_ERROR;
    }
    // An image that cannot take its normal size is no picture to draw.
    TvrStatus rc = normalise(texture->image);
    if (rc != TVR_OK) {
      // If the image were kept, the next call would find it present, skip this block and hand it
      // out at the wrong size.
      destroy_image(&texture->image);
      return rc;
    }
  }
  *out = texture->image;
  return TVR_OK;
}

TvrStatus TvrTextureShrinkImage(TvrTexture* texture, int32_t width, int32_t height) {
  if (!texture || !texture->image) return TVR_FAILED;
  TvrTextureImageOps ops = itvrTextureGetImageOps();
  int32_t w = 0, h = 0;
  if (!ops.size || ops.size(texture->image, &w, &h) != TVR_OK) return TVR_FAILED;
  // Both sides must become smaller: 256 by 256 to 128 by 256 is refused. An accepted size is
  // passed on as given, without rounding to a power of two.
  if (width >= w || height >= h) return TVR_FAILED;
  if (!ops.scale) return TVR_NOT_SUPPORTED;
  return ops.scale(texture->image, width, height);
}

TvrStatus TvrTextureGetImageSize(const TvrTexture* texture, int32_t* width, int32_t* height) {
  if (!texture || !texture->image) return TVR_FAILED;
  TvrTextureImageOps ops = itvrTextureGetImageOps();
  int32_t w = 0, h = 0;
  // The size goes into locals first, so a failure writes neither output. Either output may be null
  // when only one side is wanted.
  if (!ops.size || ops.size(texture->image, &w, &h) != TVR_OK) return TVR_FAILED;
  if (width) *width = w;
  if (height) *height = h;
  return TVR_OK;
}

// ---- Texture references ----

TvrStatus TvrTexrefCreate(TvrTexref** out) {
  void* made = nullptr;
  TvrStatus rc = itvrObjectInit(itvrGetContext(), &made, TVR_T_TEXREF);
  auto* r = static_cast<TvrTexref*>(made);
  // The fields may be touched only after a successful init, as made may otherwise still be null.
  if (rc == TVR_OK) {
    r->texref_id = -1;
    r->p_target = nullptr;
    r->texturing_type = -1;
    r->texref_cmmask = 0x80000000u;
  }
  if (out) *out = rc == TVR_OK ? r : nullptr;
  return rc;
}

TvrStatus TvrTexrefDelete(TvrTexref* ref) {
  TvrStatus rc = ref_begin_change(ref);
  if (rc != TVR_OK) return rc;
  // The free works on a local copy of the pointer, so the caller's own variable is not changed and
  // must not be used again. The target is left alone because a reference does not own it.
  void* h = ref;
  return itvrObjectFree(&h);
}

TvrStatus TvrTexrefSetIndex(TvrTexref* ref, int32_t id) {
  TvrStatus rc = ref_begin_change(ref);
  if (rc == TVR_OK) ref->texref_id = id;
  return rc;
}
TvrStatus TvrTexrefGetIndex(const TvrTexref* ref, int32_t* out) {
  // The handle is judged before the output pointer, so a bad handle decides the status even when
  // out is null as well. The other getters of a reference keep the same order.
  TvrStatus rc = ref_read(ref);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = ref->texref_id;
  return TVR_OK;
}
TvrStatus TvrTexrefSetKind(TvrTexref* ref, int32_t kind) {
  TvrStatus rc = ref_begin_change(ref);
  if (rc == TVR_OK) ref->texturing_type = kind;
  return rc;
}
TvrStatus TvrTexrefGetKind(const TvrTexref* ref, int32_t* out) {
  TvrStatus rc = ref_read(ref);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = ref->texturing_type;
  return TVR_OK;
}
TvrStatus TvrTexrefSetFlags(TvrTexref* ref, uint32_t flags) {
  TvrStatus rc = ref_begin_change(ref);
  if (rc == TVR_OK) ref->texref_cmmask = flags;
  return rc;
}
TvrStatus TvrTexrefGetFlags(const TvrTexref* ref, uint32_t* out) {
  TvrStatus rc = ref_read(ref);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = ref->texref_cmmask;
  return TVR_OK;
}

TvrStatus TvrTexrefSetTexture(TvrTexref* ref, void* target) {
  TvrStatus rc = ref_begin_change(ref);
  if (rc != TVR_OK) return rc;
  // The change has already begun by now, so a refused target leaves p_target as it was although
  // the call went through ref_begin_change. Null passes the test and unlinks the reference.
  if (target && !itvrObjectIsA(target, TVR_T_TEXTURE) && !itvrObjectIsA(target, TVR_T_LW_SHADER))
    return TVR_INVALID;
  ref->p_target = target;
  return TVR_OK;
}

TvrStatus TvrTexrefGetTexture(const TvrTexref* ref, void** out) {
  TvrStatus rc = ref_read(ref);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = ref->p_target;
  return TVR_OK;
}

TvrStatus TvrTexrefCopy(const TvrTexref* source, TvrTexref* target) {
  TvrStatus rc = ref_read(source);
  if (rc != TVR_OK) return rc;
  rc = ref_begin_change(target);
  if (rc != TVR_OK) return rc;
  // Each setter begins a change of its own on top of the one above, so one copy makes five on the
  // target. Only the link is copied: both references then point to the same texture or shader.
  TvrTexrefSetTexture(target, source->p_target);
  TvrTexrefSetIndex(target, source->texref_id);
  TvrTexrefSetKind(target, source->texturing_type);
  TvrTexrefSetFlags(target, source->texref_cmmask);
  return TVR_OK;
}

// ---- Rows ----

void itvrTextureRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_TEXTURE, "TVR_T_TEXTURE)", sizeof(TvrTexture), 1);
}

void itvrTexrefRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_TEXREF, "TVR_T_TEXREF", sizeof(TvrTexref), 1);
}
