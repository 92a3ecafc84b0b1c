// Stored forms of the app-data keys, colour references, segments and GPUs
// (with their property containers), and the save hooks that bring what an
// object refers to into the same table.
// Dictionary entries name only the fields they use; the rest stay zero.

#include <cmath>
#include <cstddef>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "ugc/ugc_dd.h"

namespace {

// Colour reference "tvr_colorref".
struct StoredColorref {
  TvrStoredHeader h;
  // The string is a getmem copy made by dup_name, so the stored record owns it and it goes when
  // the record is freed.
  wchar16* name;
  uint32_t rgba;
  int32_t unsorted_index;
  int32_t p_appl_data;
};

// App-data key "tvr_appdata_key".
struct StoredKey {
  TvrStoredHeader h;
  wchar16* name;
  int16_t key_index;
};

// One property-container entry; the union of the live entry is stored as
// the member its kind's class uses.
struct StoredProp {
  // Which of the three value members counts depends on the class of prop_type; propc_to_stored
  // fills that one and propc_from_stored reads the same one, so both must classify a kind alike.
  int32_t simple_value;
  float float_value;
  TvrPersistRef* object_value;
  uint8_t prop_type;
  uint8_t mask_index;
  uint8_t use;
  uint8_t push;
};
struct StoredPropc {
  // The count has to stand directly before the array, because the array's dictionary entry names
  // it as its length field.
  int32_t num_propblocks;
  StoredProp* p_propblocks;
};

// Held by value inside segment and GPU records, so an outline is present in each of them; a bad
// one is recognised by its numbers, not by a null pointer.
struct StoredBox {
  float xyz_min_max[6];
  float bounding_radius;
  uint32_t outline_aspects;
};

// A record of its own so that it can hang off a pointer: a null p_xform means the object has no
// transform.
struct StoredXform {
  double placement[12];
};

// Segment "tvr_segment" (primitive data goes with the groups).
struct StoredSegment {
  TvrStoredHeader h;
  uint16_t render_attribs;
  StoredBox outline;
  StoredXform* p_xform;
  TvrPersistRef* p_surfprop_front;
  TvrPersistRef* p_surfprop_back;
  TvrPersistRef* p_colorref;
};

// GPU "tvr_gpu".
struct StoredGPU {
  TvrStoredHeader h;
  int16_t valid;
  int32_t version;
  int16_t enabled;
  StoredPropc propc;
  int32_t gpu_type;
  int32_t occlude;
  int16_t replacement;
  int16_t render_attribs;
  StoredXform* p_xform;
  StoredBox outline;
  // Number of references actually made, which can be lower than the live GPU's segment count. It
  // must stay just before pp_segs, as itvrPersistRefArrayEntry demands.
  int32_t num_segs;
  TvrPersistRef** pp_segs;
};

// Image "tvr_image". The counts stand before their arrays, so that the
// reader takes them from the arrays it read, never from a separate word.
struct StoredImage {
  TvrStoredHeader h;
  int32_t width;
  int32_t height;
  // Two corners, both inclusive: elements 0 and 1 are the low corner, 2 and 3 the high one. For a
  // 10 x 5 image the full outline is 0, 0, 9, 4.
  int32_t outline[4];
  int32_t num_rgbs;
  uint32_t* rgbs;
  // Any value but 0 makes image_from_stored treat the pixels as indices into rgbs.
  int32_t format;
  int32_t pixelFormat;
  // Counts 32-bit pixels, not bytes; the conversions multiply by 4 when they allocate and copy.
  int32_t size;
  uint32_t* image;
  int32_t channels;
};

// Each object record starts with the shared header entries, so a type's own entries begin at index
// H. With H = 5 the colour reference's name is entry 5 and its table has 9 entries.
constexpr int H = TVR_STORED_HEADER_ENTRIES;

// The tables have static storage because dictionaries link to each other by pointer and the
// registered forms keep pointing at them after build returns. An array's size must grow together
// with the entries build puts in it.
DD_TABLE g_colorref_members[H + 4];
DD_TABLE g_colorref_dd;
DD_TABLE g_key_members[H + 2];
DD_TABLE g_key_dd;
DD_TABLE g_prop_members[7];
DD_TABLE g_propc_members[2];
DD_TABLE g_box_members[3];
DD_TABLE g_xform_members[1];
DD_TABLE g_xform_dd;
DD_TABLE g_segment_members[H + 6];
DD_TABLE g_segment_dd;
DD_TABLE g_gpu_members[H + 12];
DD_TABLE g_gpu_dd;
DD_TABLE g_image_members[H + 10];
DD_TABLE g_image_dd;

// Fills the two dictionaries that both segments and GPUs use. The outline has only a member table,
// since it is embedded by value, while the transform also needs a record of its own for p_xform to
// point to.
void box_entries() {
  g_box_members[0] = {.name = "xyz_min_max", .flags = DD_FLOAT | DD_FIXED, .default_text = "0.0",
                      .dims = {6}, .offset = offsetof(StoredBox, xyz_min_max)};
  g_box_members[1] = {.name = "bounding_radius", .flags = DD_FLOAT, .default_text = "0.0",
                      .offset = offsetof(StoredBox, bounding_radius)};
  g_box_members[2] = {.name = "outline_aspects", .flags = DD_UINT, .default_text = "0",
                      .offset = offsetof(StoredBox, outline_aspects)};
  g_xform_members[0] = {.name = "placement", .flags = DD_DOUBLE | DD_FIXED, .default_text = "0.0",
                        .dims = {12}, .offset = offsetof(StoredXform, placement)};
  g_xform_dd = {.name = "tvr_xform", .flags = DD_RECORD | DD_POINTER, .size = sizeof(StoredXform),
                .members = g_xform_members, .member_count = 1};
}

// Gives an entry for an embedded outline. Only the offset differs between the records that use it;
// the member table is shared, so a change to StoredBox alters the stored form of segments and GPUs
// together.
DD_TABLE box_entry(int32_t offset) {
  return {.name = "outline", .flags = DD_RECORD, .size = sizeof(StoredBox),
          .members = g_box_members, .member_count = 3, .offset = offset};
}

// The alias flag makes members point to the one dictionary g_xform_dd instead of a member table,
// which is why no size or member count is given here.
DD_TABLE xform_entry(int32_t offset) {
  return {.name = "p_xform", .flags = DD_RECORD | DD_POINTER | DD_ALIAS, .default_text = "NULL",
          .members = &g_xform_dd, .offset = offset};
}

// Describes each stored struct to the data-file reader and writer. An entry must agree with its
// struct member in type flag and offset, since the walker reaches the memory through these alone;
// a field added to a struct but not here is neither written nor read.
void build() {
  box_entries();
  itvrPersistHeaderEntries(g_colorref_members);
  g_colorref_members[H + 0] = {.name = "name", .flags = DD_WSTRING | DD_POINTER,
                               .default_text = "NULL", .offset = offsetof(StoredColorref, name)};
  g_colorref_members[H + 1] = {.name = "rgba", .flags = DD_UINT, .default_text = "0",
                               .offset = offsetof(StoredColorref, rgba)};
  g_colorref_members[H + 2] = {.name = "unsorted_index", .flags = DD_INT, .default_text = "65535",
                               .offset = offsetof(StoredColorref, unsorted_index)};
  g_colorref_members[H + 3] = {.name = "p_appl_data", .flags = DD_INT, .default_text = "0",
                               .offset = offsetof(StoredColorref, p_appl_data)};
  g_colorref_dd = {.name = "tvr_colorref", .flags = DD_RECORD | DD_POINTER,
                   .size = sizeof(StoredColorref), .members = g_colorref_members,
                   .member_count = H + 4};

  itvrPersistHeaderEntries(g_key_members);
  g_key_members[H + 0] = {.name = "name", .flags = DD_WSTRING | DD_POINTER, .default_text = "NULL",
                          .offset = offsetof(StoredKey, name)};
  g_key_members[H + 1] = {.name = "key_index", .flags = DD_SHORT, .default_text = "0",
                          .offset = offsetof(StoredKey, key_index)};
  g_key_dd = {.name = "tvr_appdata_key", .flags = DD_RECORD | DD_POINTER, .size = sizeof(StoredKey),
              .members = g_key_members, .member_count = H + 2};

  g_prop_members[0] = {.name = "simple_value", .flags = DD_INT, .default_text = "0",
                       .offset = offsetof(StoredProp, simple_value)};
  g_prop_members[1] = {.name = "float_value", .flags = DD_FLOAT, .default_text = "0.0",
                       .offset = offsetof(StoredProp, float_value)};
  // The reference entry has no direct link to the property kind: for integer and real kinds the
  // pointer stays null and is stored as "NULL".
  g_prop_members[2] = itvrPersistRefEntry("object_value", offsetof(StoredProp, object_value));
  g_prop_members[3] = {.name = "prop_type", .flags = DD_BYTE, .default_text = "0",
                       .offset = offsetof(StoredProp, prop_type)};
  g_prop_members[4] = {.name = "mask_index", .flags = DD_BYTE, .default_text = "0",
                       .offset = offsetof(StoredProp, mask_index)};
  g_prop_members[5] = {.name = "use", .flags = DD_BYTE, .default_text = "0",
                       .offset = offsetof(StoredProp, use)};
  g_prop_members[6] = {.name = "push", .flags = DD_BYTE, .default_text = "0",
                       .offset = offsetof(StoredProp, push)};
  g_propc_members[0] = {.name = "num_propblocks", .flags = DD_INT, .default_text = "0",
                        .offset = offsetof(StoredPropc, num_propblocks)};
  // Size is that of one block; the number of blocks comes from num_propblocks in the same record.
  g_propc_members[1] = {.name = "p_propblocks", .flags = DD_RECORD | DD_COUNTED_PTR,
                        .length_field = "num_propblocks", .size = sizeof(StoredProp),
                        .members = g_prop_members, .member_count = 7,
                        .offset = offsetof(StoredPropc, p_propblocks)};

  itvrPersistHeaderEntries(g_segment_members);
  g_segment_members[H + 0] = {.name = "render_attribs", .flags = DD_USHORT, .default_text = "1",
                              .offset = offsetof(StoredSegment, render_attribs)};
  g_segment_members[H + 1] = box_entry(offsetof(StoredSegment, outline));
  g_segment_members[H + 2] = xform_entry(offsetof(StoredSegment, p_xform));
  g_segment_members[H + 3] = itvrPersistRefEntry("p_surfprop_front", offsetof(StoredSegment, p_surfprop_front));
  g_segment_members[H + 4] = itvrPersistRefEntry("p_surfprop_back", offsetof(StoredSegment, p_surfprop_back));
  g_segment_members[H + 5] = itvrPersistRefEntry("p_colorref", offsetof(StoredSegment, p_colorref));
  g_segment_dd = {.name = "tvr_segment", .flags = DD_RECORD | DD_POINTER,
                  .size = sizeof(StoredSegment), .members = g_segment_members,
                  .member_count = H + 6};

  itvrPersistHeaderEntries(g_gpu_members);
  // The running index doubles as the member count of g_gpu_dd below: 5 header entries and 12 of
  // its own give 17, the size of g_gpu_members.
  int k = H;
  g_gpu_members[k++] = {.name = "valid", .flags = DD_SHORT, .default_text = "1",
                        .offset = offsetof(StoredGPU, valid)};
  g_gpu_members[k++] = {.name = "version", .flags = DD_INT, .default_text = "0",
                        .offset = offsetof(StoredGPU, version)};
  g_gpu_members[k++] = {.name = "enabled", .flags = DD_SHORT, .default_text = "1",
                        .offset = offsetof(StoredGPU, enabled)};
  g_gpu_members[k++] = {.name = "propc", .flags = DD_RECORD, .size = sizeof(StoredPropc),
                        .members = g_propc_members, .member_count = 2,
                        .offset = offsetof(StoredGPU, propc)};
  g_gpu_members[k++] = {.name = "gpu_type", .flags = DD_INT, .default_text = "0",
                        .offset = offsetof(StoredGPU, gpu_type)};
  g_gpu_members[k++] = {.name = "occlude", .flags = DD_INT, .default_text = "0",
                        .offset = offsetof(StoredGPU, occlude)};
  g_gpu_members[k++] = {.name = "replacement", .flags = DD_SHORT, .default_text = "0",
                        .offset = offsetof(StoredGPU, replacement)};
  g_gpu_members[k++] = {.name = "render_attribs", .flags = DD_SHORT, .default_text = "0",
                        .offset = offsetof(StoredGPU, render_attribs)};
  g_gpu_members[k++] = xform_entry(offsetof(StoredGPU, p_xform));
  g_gpu_members[k++] = box_entry(offsetof(StoredGPU, outline));
  g_gpu_members[k++] = {.name = "num_segs", .flags = DD_INT, .default_text = "0",
                        .offset = offsetof(StoredGPU, num_segs)};
  g_gpu_members[k++] = itvrPersistRefArrayEntry("pp_segs", offsetof(StoredGPU, pp_segs), "num_segs");
  itvrPersistHeaderEntries(g_image_members);
  int j = H;
  g_image_members[j++] = {.name = "width", .flags = DD_INT, .default_text = "0",
                          .offset = offsetof(StoredImage, width)};
  g_image_members[j++] = {.name = "height", .flags = DD_INT, .default_text = "0",
                          .offset = offsetof(StoredImage, height)};
  g_image_members[j++] = {.name = "outline", .flags = DD_INT | DD_FIXED, .default_text = "0",
                          .dims = {4}, .offset = offsetof(StoredImage, outline)};
  g_image_members[j++] = {.name = "num_rgbs", .flags = DD_INT, .default_text = "0",
                          .offset = offsetof(StoredImage, num_rgbs)};
  // The palette is counted by num_rgbs and the pixels further down by size, so the two arrays of
  // one image have independent lengths.
  g_image_members[j++] = {.name = "rgbs", .flags = DD_UINT | DD_COUNTED_PTR, .default_text = "NULL",
                          .length_field = "num_rgbs", .offset = offsetof(StoredImage, rgbs)};
  g_image_members[j++] = {.name = "format", .flags = DD_INT, .default_text = "0",
                          .offset = offsetof(StoredImage, format)};
  g_image_members[j++] = {.name = "pixelFormat", .flags = DD_INT, .default_text = "0",
                          .offset = offsetof(StoredImage, pixelFormat)};
  g_image_members[j++] = {.name = "size", .flags = DD_INT, .default_text = "0",
                          .offset = offsetof(StoredImage, size)};
  g_image_members[j++] = {.name = "image", .flags = DD_UINT | DD_COUNTED_PTR, .default_text = "NULL",
                          .length_field = "size", .offset = offsetof(StoredImage, image)};
  g_image_members[j++] = {.name = "channels", .flags = DD_INT, .default_text = "3",
                          .offset = offsetof(StoredImage, channels)};
  g_image_dd = {.name = "tvr_image", .flags = DD_RECORD | DD_POINTER, .size = sizeof(StoredImage),
                .members = g_image_members, .member_count = j};

  g_gpu_dd = {.name = "tvr_gpu", .flags = DD_RECORD | DD_POINTER, .size = sizeof(StoredGPU),
              .members = g_gpu_members, .member_count = k};
}

// Allocates a record that the caller of to_stored later frees. The conversions rely on the block
// starting zeroed: num_segs, num_rgbs and size are counted up or left alone without being set
// first, and pointers not assigned must read as null.
template <class T>
T* new_stored() {
  return static_cast<T*>(getmem(sizeof(T)));
}

// Null stays null, so an unnamed object is stored without a name. The extra unit holds the
// terminator: a name of 3 characters takes 4 units.
wchar16* dup_name(const wchar16* s) {
  if (!s) return nullptr;
  auto* n = static_cast<wchar16*>(getmem(static_cast<int>(sizeof(wchar16)) * (wstr_len(s) + 1)));
  wstr_copy(n, s);
  return n;
}

// One infinite or NaN number condemns the whole outline. outline_aspects is an integer word and is
// not looked at.
bool finite_box(const StoredBox& b) {
  for (float v : b.xyz_min_max)
    if (!std::isfinite(v)) return false;
  return std::isfinite(b.bounding_radius);
}

void box_to_stored(const TvrBBox& in, StoredBox* out) {
  std::memcpy(out->xyz_min_max, in.xyz_min_max, sizeof out->xyz_min_max);
  out->bounding_radius = in.bounding_radius;
  out->outline_aspects = in.outline_aspects;
}

// An outline with a non-finite number is not repaired in part: the live one is marked invalid and
// the object itself is kept.
void box_from_stored(const StoredBox& in, TvrBBox* out) {
  if (!finite_box(in)) {
    itvrBoxInvalidate(out);
    return;
  }
  std::memcpy(out->xyz_min_max, in.xyz_min_max, sizeof in.xyz_min_max);
  out->bounding_radius = in.bounding_radius;
  out->outline_aspects = in.outline_aspects;
}

// The 12 doubles are in the layout of the public transform calls, so on reading the array can be
// handed straight to TvrSegmentSetTransform or TvrGPUSetTransform.
StoredXform* xform_to_stored(const TvrM4x3* m) {
  if (!m) return nullptr;
  auto* x = new_stored<StoredXform>();
  tvrM4x3ToAppM4x3(m, x->placement);
  return x;
}

// ---- App-data keys ----

TvrStatus key_to_stored(TvrPersistMgr* m, void* object, void** out) {
  auto* key = static_cast<TvrAppdataKey*>(object);
  auto* s = new_stored<StoredKey>();
  itvrPersistHeaderToStored(m, object, &s->h);
  s->name = dup_name(key->name);
  s->key_index = key->key_index;
  *out = s;
  return TVR_OK;
}

// A key is identified by its name, as numbers are given out per process. The stored header is not
// applied, because the live key may already have been in use before the file was opened.
TvrStatus key_from_stored(TvrPersistMgr* m, void* stored, void** out) {
  auto* s = static_cast<StoredKey*>(stored);
  // Null and empty names are refused, and so is any name of 80 characters or more; 79 is the
  // longest accepted.
  if (!s->name || !s->name[0] || wstr_len(s->name) >= 80) return TVR_INVALID;
  int16_t key = -1;
  // An existing key of that name is reused and a new one is created only when the search fails, so
  // reading the same file twice gives the same key.
  if (itvrAppdataKeyFind(s->name, &key) != TVR_OK && TvrAppdataKeyCreate(s->name, &key) != TVR_OK)
    return TVR_FAILED;
  TvrAppdataKey* live = nullptr;
  if (itvrAppdataKeyLookup(key, &live) != TVR_OK || !live) return TVR_FAILED;
  // If the file calls a key 3 and the library knows that name as 7, this records 3 to 7, and
  // app-data values stored under 3 in later records attach to key 7. Without it they would be
  // dropped.
  itvrPersistmgrMapKey(m, s->key_index, key);
  *out = live;
  return TVR_OK;
}

// ---- Colour references ----

TvrStatus colorref_to_stored(TvrPersistMgr* m, void* object, void** out) {
  auto* c = static_cast<TvrColorref*>(object);
  auto* s = new_stored<StoredColorref>();
  itvrPersistHeaderToStored(m, object, &s->h);
  s->name = dup_name(c->name);
  s->rgba = c->rgba;
  s->unsorted_index = c->unsorted_index;
  s->p_appl_data = static_cast<int32_t>(c->p_appl_data);
  *out = s;
  return TVR_OK;
}

// Tries three sources in turn: a live colour reference of that name, the built-in white default,
// and a new object. In the first two cases the stored colour, client word and app-data are
// ignored, so a file cannot recolour what is already in use.
TvrStatus colorref_from_stored(TvrPersistMgr* m, void* stored, void** out) {
  auto* s = static_cast<StoredColorref*>(stored);
  wchar16 lower[80];
  if (itvrNameCopy(s->name, lower) != TVR_OK) return TVR_INVALID;
  TvrColorref* found = nullptr;
  if (TvrColorrefFind(lower, &found) == TVR_OK) {  // equal names collapse
    *out = found;
    return TVR_OK;
  }
  if (wstr_cmp_str(lower, "default colorref") == 0) {
    *out = itvrColorrefWhiteDefault();
    return TVR_OK;
  }
  TvrColorref* c = nullptr;
  // The allocation does not enter the object in the table; that waits until its fields are filled.
  TvrStatus rc = itvrColorrefAlloc(lower, 0, 0, 0, &c);
  if (rc != TVR_OK) return rc;
  // Keeps the low 24 bits and forces the top byte to 0x7F, whatever the file holds: 0x12FF8000
  // becomes 0x7FFF8000.
  c->rgba = 0x7F000000u | (s->rgba & 0xffffffu);
  c->p_appl_data = s->p_appl_data;
  itvrPersistHeaderFromStored(m, &s->h, c);
  // The result is taken from the array and not from c, because the call may replace the entry with
  // another object.
  TvrColorref* array[1] = {c};
  itvrColorrefTablePostRead(array, 1);  // registers it, or the white default past the limit
  *out = array[0];
  return TVR_OK;
}

// ---- Property containers ----

void propc_to_stored(TvrPersistMgr* m, const TvrPropContainer& pc, StoredPropc* out) {
  out->num_propblocks = 0;
  out->p_propblocks = nullptr;
  if (pc.count <= 0 || !pc.entries) return;
  out->p_propblocks = static_cast<StoredProp*>(getmem(pc.count * static_cast<int>(sizeof(StoredProp))));
  for (int32_t i = 0; i < pc.count; ++i) {
    const TvrPropEntry& e = pc.entries[i];
    // Refers to the next free block, not to block i, so an entry that is skipped leaves its block
    // to be used by the next one.
    StoredProp& s = out->p_propblocks[out->num_propblocks];
    int cls = itvrPCKindClass(e.prop_type);
    if (cls == TVR_PCLASS_OBJECT) {
      if (!e.local_value.object) continue;
      s.object_value = itvrPersistmgrNewRef(m, e.local_value.object);
      if (!s.object_value) continue;  // not in the file: the entry is not stored
    } else if (cls == TVR_PCLASS_REAL) {
      s.float_value = e.local_value.real;
    } else {
      s.simple_value = e.local_value.integer;
    }
    s.prop_type = e.prop_type;
    s.mask_index = e.mask_index;
    s.use = e.use;
    s.push = e.push;
    out->num_propblocks++;
  }
}

// A record read from a file holds num_propblocks blocks, num_segs segment
// references, num_rgbs colours and size pixels: the data-file read never
// leaves a length larger than the array it allocated (it fails damaged;
// ugc_readstruct, ugc_walk.h).
void propc_from_stored(TvrPersistMgr* m, const StoredPropc& in, TvrPropContainer* pc) {
  for (int32_t i = 0; in.p_propblocks && i < in.num_propblocks; ++i) {
    const StoredProp& s = in.p_propblocks[i];
    int cls = itvrPCKindClass(s.prop_type);
    // The mask index must be 0 to 31, use 0 or 1, and push no higher than TVR_PUSH_KEEP. A block
    // that fails is passed over and the remaining blocks are still read.
    if (cls == TVR_PCLASS_NONE || s.mask_index >= 32 || s.use > 1 || s.push > TVR_PUSH_KEEP)
      continue;
    TvrPropValue v{};
    if (cls == TVR_PCLASS_OBJECT) {
      // The kind fixes which type the reference must name, so a colour kind that points to a
      // surface property resolves to null and the entry is left out.
      int32_t type = s.prop_type == TVR_PROP_COLORREF ? TVR_T_COLORREF : TVR_T_SURFPROP;
      v.object = itvrPersistmgrResolveStored(m, s.object_value, type);
      if (!v.object) continue;
    } else if (cls == TVR_PCLASS_REAL) {
      if (!std::isfinite(s.float_value)) continue;
      v.real = s.float_value;
    } else {
      v.integer = s.simple_value;
    }
    itvrPCSetEntry(pc, s.prop_type, s.mask_index, v, s.use, s.push);
  }
}

// ---- Segments ----

TvrStatus segment_to_stored(TvrPersistMgr* m, void* object, void** out) {
  // Objects are replaced by references into the tables. One that is in no table gives a null
  // reference, so segment_save must have added the front, back and colour objects before this
  // runs, or the segment comes back without them.
  auto* seg = static_cast<TvrSegment*>(object);
  auto* s = new_stored<StoredSegment>();
  itvrPersistHeaderToStored(m, object, &s->h);
  s->render_attribs = seg->render_attribs;
  box_to_stored(seg->outline, &s->outline);
  s->p_xform = xform_to_stored(seg->p_xform);
  s->p_surfprop_front = seg->p_surfprops[0] ? itvrPersistmgrNewRef(m, seg->p_surfprops[0]) : nullptr;
  s->p_surfprop_back = seg->p_surfprops[1] ? itvrPersistmgrNewRef(m, seg->p_surfprops[1]) : nullptr;
  s->p_colorref = seg->p_colorref ? itvrPersistmgrNewRef(m, seg->p_colorref) : nullptr;
  *out = s;
  return TVR_OK;
}

TvrStatus segment_from_stored(TvrPersistMgr* m, void* stored, void** out) {
  auto* s = static_cast<StoredSegment*>(stored);
  TvrSegment* seg = nullptr;
  // Made without a host; the GPU that lists the segment claims it later in gpu_from_stored, which
  // takes an empty host pointer to mean the segment is free.
  if (itvrSegmentCreate(s->h.id, nullptr, &seg) != TVR_OK) return TVR_FAILED;
  itvrPersistHeaderFromStored(m, &s->h, seg);
  seg->render_attribs = s->render_attribs;
  if (s->p_xform && TvrSegmentSetTransform(seg, s->p_xform->placement) != TVR_OK)
    seg->p_xform = nullptr;  // not a placement: the segment stays unplaced
  box_from_stored(s->outline, &seg->outline);
  // References are resolved right here, so the surface properties and colour references of the
  // table must already be live objects. One that does not resolve leaves the member null and the
  // segment is still returned.
  seg->p_surfprops[0] = itvrPersistmgrResolveStored(m, s->p_surfprop_front, TVR_T_SURFPROP);
  seg->p_surfprops[1] = itvrPersistmgrResolveStored(m, s->p_surfprop_back, TVR_T_SURFPROP);
  seg->p_colorref = itvrPersistmgrResolveStored(m, s->p_colorref, TVR_T_COLORREF);
  *out = seg;
  return TVR_OK;
}

// Runs when a segment is added to a manager. The results of adding the three appearance objects
// are not passed on: an object that could not be added just ends up with a null reference in
// segment_to_stored.
int segment_save(void* object, void* mgr) {
  auto* seg = static_cast<TvrSegment*>(object);
  auto* m = static_cast<TvrPersistMgr*>(mgr);
  for (void* o : {seg->p_surfprops[0], seg->p_surfprops[1], seg->p_colorref})
    if (o) itvrPersistmgrAddObject(m, o);
  TvrStatus rc = TVR_OK;
  // Every level of detail that has data puts the segment in the group of its key, and the first
  // failure ends the loop and is returned. Slots with no block are skipped.
  for (int i = 0; i < seg->num_primdatas && rc == TVR_OK; ++i)
    if (seg->lod_datas[i].block) rc = itvrPrimdataSaveEntry(m, seg, seg->lod_datas[i].key);
  return rc;
}

// ---- GPUs ----

TvrStatus gpu_to_stored(TvrPersistMgr* m, void* object, void** out) {
  auto* g = static_cast<TvrGPU*>(object);
  auto* s = new_stored<StoredGPU>();
  itvrPersistHeaderToStored(m, object, &s->h);
  s->valid = g->valid;
  s->version = g->version;
  s->enabled = g->enabled;
  propc_to_stored(m, g->propc, &s->propc);
  s->gpu_type = g->gpu_type;
  s->occlude = g->occlude;
  s->replacement = g->replacement;
  s->render_attribs = g->render_attribs;
  s->p_xform = xform_to_stored(g->p_xform);
  box_to_stored(g->outline, &s->outline);
  if (g->num_segs > 0) {
    // Has room for each live segment, but references are packed: a segment found in no table is
    // left out and the later ones move up.
    s->pp_segs = static_cast<TvrPersistRef**>(getmem(g->num_segs * static_cast<int>(sizeof(void*))));
    for (int32_t i = 0; i < g->num_segs; ++i) {
      TvrPersistRef* r = itvrPersistmgrNewRef(m, g->pp_segs[i]);
      if (r) s->pp_segs[s->num_segs++] = r;
    }
  }
  *out = s;
  return TVR_OK;
}

TvrStatus gpu_from_stored(TvrPersistMgr* m, void* stored, void** out) {
  auto* s = static_cast<StoredGPU*>(stored);
  TvrGPU* g = nullptr;
  // Type, occlusion and id go in through the creation call, so values it refuses fail the whole
  // record; the other fields are then set directly.
  if (TvrGPUCreate(s->gpu_type, s->occlude, s->h.id, &g) != TVR_OK || !g) return TVR_FAILED;
  itvrPersistHeaderFromStored(m, &s->h, g);
  g->valid = s->valid;
  g->version = s->version;
  g->enabled = s->enabled;
  g->replacement = s->replacement;
  g->render_attribs = s->render_attribs;
  propc_from_stored(m, s->propc, &g->propc);
  if (s->p_xform) TvrGPUSetTransform(g, s->p_xform->placement);  // refused: unplaced
  // num_segs references were read (ugc_readstruct, ugc_walk.h).
  for (int32_t i = 0; s->pp_segs && i < s->num_segs; ++i) {
    // Only a segment resolves here, so a reference to any other type yields null and is passed
    // over.
    auto* seg = static_cast<TvrSegment*>(itvrPersistmgrResolveStored(m, s->pp_segs[i], TVR_T_SEGMENT));
    // A segment already taken (two GPUs naming one) stays with the first.
    if (!seg || seg->hh.p_host_object) continue;
    // Set at once, so that a segment listed twice by one GPU is also taken only once. If one GPU
    // lists segments A and B and the next lists B and C, the first gets A and B and the second
    // only C.
    seg->hh.p_host_object = g;
    XAR_APPEND(&g->pp_segs, 1, &seg);
    g->num_segs++;
    // The GPU's hold on the segment is counted, as the list now refers to it. Host pointer, list
    // entry, count and use go together; changing one means changing all four.
    itvrObjectAddUse(seg);
  }
  // Done after the transform and the segments, so the stored outline stands whatever those steps
  // did to it.
  box_from_stored(s->outline, &g->outline);
  *out = g;
  return TVR_OK;
}

// Segments are added before the GPU's own properties. Both must be in the tables by the time
// gpu_to_stored asks for references, since it drops whatever it cannot find.
int gpu_save(void* object, void* mgr) {
  auto* g = static_cast<TvrGPU*>(object);
  auto* m = static_cast<TvrPersistMgr*>(mgr);
  for (int32_t i = 0; i < g->num_segs; ++i) itvrPersistmgrAddObject(m, g->pp_segs[i]);
  itvrPCSaveHook(&g->propc, m);
  return TVR_OK;
}

// ---- Images ----

TvrStatus image_to_stored(TvrPersistMgr* m, void* object, void** out) {
  auto* im = static_cast<TvrImage*>(object);
  auto* s = new_stored<StoredImage>();
  itvrPersistHeaderToStored(m, object, &s->h);
  s->width = im->width;
  s->height = im->height;
  std::memcpy(s->outline, im->outline, sizeof s->outline);
  // The smaller of the array's real length and num_rgbs is written, so the copy never runs past
  // the palette: with 16 colours held and num_rgbs at 20, 16 are stored.
  int32_t palette = im->rgbs ? XAR_COUNT(&im->rgbs) : 0;
  if (palette > im->num_rgbs) palette = im->num_rgbs;
  if (palette > 0) {
    s->rgbs = static_cast<uint32_t*>(getmem(palette * 4));
    std::memcpy(s->rgbs, im->rgbs, static_cast<size_t>(palette) * 4);
    s->num_rgbs = palette;
  }
  s->format = im->format;
  s->pixelFormat = im->pixelFormat;
  if (im->image && im->size > 0) {
    s->image = static_cast<uint32_t*>(getmem(im->size * 4));
    std::memcpy(s->image, im->image, static_cast<size_t>(im->size) * 4);
    s->size = im->size;
  }
  s->channels = im->channels;
  *out = s;
  return TVR_OK;
}

TvrStatus image_from_stored(TvrPersistMgr* m, void* stored, void** out) {
  auto* s = static_cast<StoredImage*>(stored);
  // The pixels must be exactly width x height (or absent for an empty image);
  // size and num_rgbs are what was read of image and rgbs (the data-file
  // read's rule).
  int64_t want = int64_t(s->width) * s->height;
  // The product is formed in 64 bits, because 65536 x 65536 would wrap to 0 in 32 and pass the
  // limit.
  if (s->width < 0 || s->height < 0 || want > kTvrImageMaxPixels) return TVR_INVALID;
  // A 4 x 3 image with pixels must have brought exactly 12; 11 or 13 refuse the record.
  // TvrImageSetData gets only width and height, so it depends on this check for the length of the
  // array.
  if (s->size != (s->image ? want : 0) && !(want == 0 && s->size == 0)) return TVR_INVALID;
  if (s->num_rgbs < 0 || (s->num_rgbs > 0 && !s->rgbs)) return TVR_INVALID;
  TvrImage* im = nullptr;
  if (TvrImageCreate(&im) != TVR_OK || !im) return TVR_FAILED;
  // The new image has not been handed to anyone yet, so a refusal has to delete it here.
  if (s->image && TvrImageSetData(im, s->pixelFormat, s->width, s->height, s->image) != TVR_OK) {
    TvrImageDelete(im);
    return TVR_INVALID;
  }
  // Set after the pixel call so that the stored values win over what that call chose.
  im->pixelFormat = s->pixelFormat;
  im->format = s->format;
  im->channels = s->channels;
  const int32_t* o = s->outline;
  // Needs ordered corners inside the image. For 10 x 5, an outline of 0, 0, 9, 4 is taken and 0,
  // 0, 10, 5 is not; the image then keeps the outline it already had.
  if (o[0] >= 0 && o[1] >= 0 && o[0] <= o[2] && o[1] <= o[3] && o[2] < s->width && o[3] < s->height)
    std::memcpy(im->outline, o, sizeof im->outline);
  if (s->num_rgbs > 0) {
    // The live palette must be an expandable array, not a plain getmem block, because
    // image_to_stored asks for its length with XAR_COUNT.
    im->rgbs = static_cast<uint32_t*>(xar_alloc(0, 4, 16));
    XAR_APPEND(&im->rgbs, s->num_rgbs, s->rgbs);
    im->num_rgbs = s->num_rgbs;
  }
  // Palette indices past the palette would be read by every drawing.
  if (im->format != 0 && im->image) {
    // With 4 colours, index 3 stays and index 4 becomes 0. The comparison is unsigned, so values
    // with the top bit set are caught as well.
    for (int32_t i = 0; i < im->size; ++i)
      if (im->image[i] >= static_cast<uint32_t>(im->num_rgbs)) im->image[i] = 0;
    // With no palette even index 0 points past the end, so the image stops being an indexed one.
    if (im->num_rgbs == 0) im->format = 0;
  }
  itvrPersistHeaderFromStored(m, &s->h, im);
  *out = im;
  return TVR_OK;
}

// Installed by itvrPersistRegister and run with a session whose type table is being filled. The
// two handlers are written into existing rows, so a GPU or segment row filled after this call
// would lose its handler.
void register_types(TvrSession* session) {
  itvrPersistmgrRegisterType(session);
  // The save hooks of types whose rows are filled before this one.
  session->type_table[TVR_T_GPU].save_handler = gpu_save;
  session->type_table[TVR_T_SEGMENT].save_handler = segment_save;
}

}  // namespace

// The dictionaries are built before the forms that point to them are registered. A second call
// writes the same values into the same static tables. The order of the registrations does not
// decide the order in a file, which follows the fixed list of types.
void itvrPersistRegister() {
  build();
  itvrPersistRegisterForm({TVR_T_APPDATA_KEY, &g_key_dd, key_to_stored, key_from_stored});
  itvrPersistRegisterForm({TVR_T_COLORREF, &g_colorref_dd, colorref_to_stored, colorref_from_stored});
  itvrPersistRegisterForm({TVR_T_SEGMENT, &g_segment_dd, segment_to_stored, segment_from_stored});
  itvrPersistRegisterForm({TVR_T_GPU, &g_gpu_dd, gpu_to_stored, gpu_from_stored});
  itvrPersistRegisterForm({TVR_T_IMAGE, &g_image_dd, image_to_stored, image_from_stored});
  itvrTypeTableSetRegistration(TVR_REG_PERSISTMGR, register_types);
  itvrTypeTableSetRegistration(TVR_REG_PERSISTREF, itvrPersistrefRegisterType);
}
