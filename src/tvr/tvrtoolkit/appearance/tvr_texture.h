// Textures and texture references.
//
// A texture (type 42) is a picture known by a name, a file path or an image
// object given directly; it loads its image lazily, the first time a driver
// asks, normalised to power-of-two sides of at most 512 pixels. A texture
// reference (type 106) links an appearance to a texture or to a shader
// description, with the map kind (0 bump, 1 colour, 2 decal) and the id the
// texture placements name it by.
//
// Pictures: images (type 20) are read, copied, resized and released through
// the image module; reading and resampling are the picture layer's routines
// there, so until it installs them a texture with a path answers 1025 (its
// picture cannot be read) and a needed resize 1024. A table of other image
// operations may stand in (itvrTextureSetImageOps, for tests).
//
// Ownership: a texture owns its image. A reference does not own its target;
// appearances own their references.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"

enum { TVR_TEXTURE_NAME_SIZE = 80, TVR_TEXTURE_PATH_SIZE = 260, TVR_TEXTURE_MAX_SIDE = 512 };

struct TvrTexture {
  TvrObjectHeader hdr;
  char name[TVR_TEXTURE_NAME_SIZE];      // empty when unset
  char filename[TVR_TEXTURE_PATH_SIZE];  // empty when unset
  void* image;                           // owned image object, or null
  void* next;                            // never set or followed here
  int16_t attempted_load;                // 1 once the picture was sought
};

struct TvrTexref {
  TvrObjectHeader hdr;
  int32_t texref_id;          // -1 unset
  void* p_target;             // texture or shader, not owned
  int32_t texturing_type;     // -1 unset; 0 bump, 1 colour, 2 decal
  uint32_t texref_cmmask;     // 0x80000000 at creation
};

// The image operations; each slot may be null ("not available").
struct TvrTextureImageOps {
  // Reads the picture file into a new image object (16-bit path); 0 or a
  // failure status. Picture layer.
  TvrStatus (*load)(const wchar16* path, void** out_image);
  // Resamples the image in place to width by height; 0 or a failure status.
  TvrStatus (*scale)(void* image, int32_t width, int32_t height);
  // A new image object holding a copy of the image; 0 or a failure status.
  TvrStatus (*copy)(const void* image, void** out_image);
  // Deletes an image object.
  TvrStatus (*destroy)(void* image);
  // The image's size in pixels; 0 or a failure status.
  TvrStatus (*size)(const void* image, int32_t* width, int32_t* height);
};
// Copies the table (null: the image module's calls again).
void itvrTextureSetImageOps(const TvrTextureImageOps* ops);
TvrTextureImageOps itvrTextureGetImageOps();

// ---- Textures (no handle checks) ----
TvrStatus TvrTextureCreate(TvrTexture** out);
TvrStatus TvrTextureDelete(TvrTexture* texture);
// 1009 for a path of 260 or more bytes, or one whose file name does not fit
// the name field (nothing changes); a second path is reported (1001
// recorded) and taken.
TvrStatus TvrTextureSetPath(TvrTexture* texture, const wchar16* path);
// 1009 for a name of 80 or more bytes (nothing changes).
TvrStatus TvrTextureSetName(TvrTexture* texture, const wchar16* name);
TvrStatus TvrTextureGetName(const TvrTexture* texture, wchar16* out);  // 1001 when empty
TvrStatus TvrTextureGetPath(TvrTexture* texture, wchar16* out);        // 1001 when none
TvrStatus itvrTextureFindPath(const char* name, char* out_path);       // 260 bytes
// The copy's status, else 0 or the status of a needed resize (1024).
TvrStatus TvrTextureSetImage(TvrTexture* texture, const void* image);
// 1009 null argument; 1011 no path found; 1025 unreadable picture; 1024 a
// needed resize that cannot be done.
TvrStatus TvrTextureGetImage(TvrTexture* texture, void** out);
TvrStatus TvrTextureShrinkImage(TvrTexture* texture, int32_t width, int32_t height);
TvrStatus TvrTextureGetImageSize(const TvrTexture* texture, int32_t* width, int32_t* height);
TvrStatus TvrTextureSetMaxSize(int32_t width, int32_t height);  // -1: no limit
// 1 and the size to resize to, or 0 when the size stays.
int itvrTextureTargetSize(int32_t width, int32_t height, int32_t* out_width, int32_t* out_height);
int32_t itvrNearestPowerOfTwo(int32_t n);

// ---- Texture references ----
TvrStatus TvrTexrefCreate(TvrTexref** out);
TvrStatus TvrTexrefDelete(TvrTexref* ref);
TvrStatus TvrTexrefSetIndex(TvrTexref* ref, int32_t id);
TvrStatus TvrTexrefGetIndex(const TvrTexref* ref, int32_t* out);
TvrStatus TvrTexrefSetKind(TvrTexref* ref, int32_t kind);
TvrStatus TvrTexrefGetKind(const TvrTexref* ref, int32_t* out);
TvrStatus TvrTexrefSetFlags(TvrTexref* ref, uint32_t flags);
TvrStatus TvrTexrefGetFlags(const TvrTexref* ref, uint32_t* out);
// A texture, a shader (base type 100) or null; anything else 1009.
TvrStatus TvrTexrefSetTexture(TvrTexref* ref, void* target);
TvrStatus TvrTexrefGetTexture(const TvrTexref* ref, void** out);
TvrStatus TvrTexrefCopy(const TvrTexref* source, TvrTexref* target);

// ---- Rows ----
void itvrTextureRegisterType(TvrSession* session);
void itvrTexrefRegisterType(TvrSession* session);
