/*
 * Reads and changes the settings of a window record. Setters pass itvrObjectBeginChange before
 * they touch the record and getters pass itvrObjectCheckReadable; a failure there is returned
 * unchanged. Plain settings are only stored, for the drawing code to pick up, while extents go on
 * to itvrWindowSetPixelSize and draw batches to the draw-state brackets. The queries about drawing
 * state read the current activity, its current block or the current space frame, so their answers
 * depend on what is current at the time of the call.
 */
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "coretools/wstr.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

TvrStatus setter(TvrWindow* w) { return itvrObjectBeginChange(w, TVR_T_WINDOW); }
TvrStatus getter(const TvrWindow* w) { return itvrObjectCheckReadable(w, TVR_T_WINDOW); }

int32_t round_away(double v) { return static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5); }

bool keep(double v) { return std::memcmp(&v, &kTvrKeepExtent, sizeof v) == 0; }

// Shared by TvrWindowSetExtent (set_extent true) and TvrWindowResize (false). An axis given as
// kTvrKeepExtent keeps its present extent. Setting an extent that changes nothing is skipped,
// whereas a resize goes through itvrWindowSetPixelSize even at the same size.
TvrStatus extent_change(TvrWindow* w, double x, double y, bool set_extent) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  if (set_extent && keep(x) && keep(y)) return TVR_OK;
  if (keep(x)) x = w->matrices.extent[0];
  if (keep(y)) y = w->matrices.extent[1];
  // Only the size of the scale counts, so fabs drops the sign that an axis running the other way
  // gives it. With a scale of 100 pixels per unit, 6.5 units give 650 pixels, while 0.004 units
  // round to 0 and are refused below.
  int32_t pw = round_away(std::fabs(x * w->matrices.to_device.matrix[0][0]));
  int32_t ph = round_away(std::fabs(y * w->matrices.to_device.matrix[1][1]));
  if (pw <= 0 || ph <= 0) return TVR_INVALID;
  // The comparison is in whole pixels, so a new extent that rounds to the present pixel size
  // leaves the stored extent as it was.
  if (set_extent && pw == w->matrices.width && ph == w->matrices.height) return TVR_OK;
  return itvrWindowSetPixelSize(w, pw, ph);
}

// For settings that accept any value: nothing is range-checked, so a setting with limits needs its
// own setter.
template <typename T>
TvrStatus set_field(TvrWindow* w, T TvrWindow::*field, T value) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  w->*field = value;
  return TVR_OK;
}
// null_status: what a null output answers.
template <typename T>
TvrStatus get_field(TvrWindow* w, T TvrWindow::*field, T* out, TvrStatus null_status) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  // Tested after the window, so an unreadable window reports its own status even when the output
  // is null too.
  if (!out) return null_status;
  *out = w->*field;
  return TVR_OK;
}

// Undoes the packing of TvrWindowSetSpaceCulling, where byte j holds the bit when the level is
// above j. The highest byte with the bit therefore gives the level: level 2 sets bytes 0 and 1,
// and byte 1 answers 2.
int32_t culling_level(const uint8_t* bytes, uint8_t bit) {
  if (bytes[2] & bit) return 3;
  if (bytes[1] & bit) return 2;
  return (bytes[0] & bit) ? 1 : 0;
}

TvrStatus pixel_matrix(TvrWindow* w, double* out, bool inverse) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  // A null output answers TVR_FAILED here, the same as having no current activity.
  if (!out || !w->current) return TVR_FAILED;
  tvrM4x4ToAppM4x4(inverse ? &w->current->matrices.from_device : &w->current->matrices.to_device,
                   out);
  // The third column becomes that of an identity matrix (elements 2, 6 and 14 are 0, element 10 is
  // 1), which takes the depth mapping out of the result. Only the caller's copy is altered, not
  // the activity's matrix.
  out[0 * 4 + 2] = out[1 * 4 + 2] = out[3 * 4 + 2] = 0.0;
  out[2 * 4 + 2] = 1.0;
  return TVR_OK;
}

}  // namespace

TvrStatus TvrWindowSetName(TvrWindow* w, const wchar16* name) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  // The limit includes the terminator: 79 characters fit, 80 are refused. Names need not be
  // unique; TvrWindowFind answers the first match.
  if (!name || wstr_len(name) >= TVR_WINDOW_NAME_SIZE) return TVR_INVALID;
  wstr_copy(w->name, name);
  return TVR_OK;
}

// No length is passed, so the buffer must have room for TVR_WINDOW_NAME_SIZE characters.
TvrStatus TvrWindowGetName(TvrWindow* w, wchar16* buffer) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  wstr_copy(buffer, w->name);
  return TVR_OK;
}

// The pointer is lent: no use is added for the caller. Without a document the output is set to
// null and the status is TVR_NOT_FOUND.
TvrStatus TvrWindowGetDocument(TvrWindow* w, TvrDocument** out) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = static_cast<TvrDocument*>(w->document);
  return *out ? TVR_OK : TVR_NOT_FOUND;
}

TvrStatus TvrWindowSetDocument(TvrWindow* w, TvrDocument* doc) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  if (doc && !itvrObjectIsA(doc, TVR_T_DOCUMENT)) return TVR_INVALID;
  // Must come before the uses are changed: dropping the window's use of the same document first
  // could release its last one. A null document simply detaches the present one.
  if (doc == w->document) return TVR_OK;
  if (w->document) itvrObjectDropUse(w->document);
  w->document = doc;
  if (doc) itvrObjectAddUse(doc);
  return TVR_OK;
}

TvrStatus TvrWindowSetExtent(TvrWindow* w, double x, double y) {
  return extent_change(w, x, y, true);
}
TvrStatus TvrWindowResize(TvrWindow* w, double x, double y) { return extent_change(w, x, y, false); }

TvrStatus TvrWindowGetViewport(TvrWindow* w, TvrViewMap* out) {
  return get_field(w, &TvrWindow::view_map, out, TVR_NULL_OUTPUT);
}

TvrStatus TvrWindowSetViewport(TvrWindow* w, const TvrViewMap* map) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  if (!map || !itvrViewMapIsValid(map)) return TVR_INVALID;
  w->view_map = *map;
  return TVR_OK;
}

// Collects the view references whose picture meets the rectangle, in the document's order. The
// rectangle is cut down to the redraw region, the window and the document before any view is
// tested. Missing the redraw region or the window answers TVR_FAILED; missing only the document
// answers TVR_OK with an empty array.
TvrStatus TvrWindowGetViewrefsInRect(TvrWindow* w, const double* rect, int32_t* count,
                                     TvrArray* array) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  if (!rect || !count || !array) return TVR_NULL_OUTPUT;
  auto* doc = static_cast<TvrDocument*>(w->document);
  if (!doc) return TVR_NOT_FOUND;
  *count = 0;
  std::vector<void*> found;
  // Empties the caller's array first, so the early returns below leave no old entries in it.
  if (tvri_ptr_array_set(array, count, nullptr, 0) != TVR_OK) return TVR_FAILED;
  double r[4] = {rect[0], rect[1], rect[2], rect[3]};
  if (!tvri_rect_intersect(w->redraw_rect, r, r) || !itvrWindowIntersectExtent(w, r))
    return TVR_FAILED;
  TvrM4x3 map;
  itvrWindowApplyViewportMatrix(w, &map);
  if (!itvrWindowIntersectDocument(w, &map, r)) return TVR_OK;
  for (int32_t i = 0; i < doc->viewrefs.count; ++i) {
    auto* ref = static_cast<TvrViewref*>(doc->viewrefs.array[i]);
    if (!ref || !ref->view) continue;
    TvrM4x3 both;
    itvrWindowGetViewRefMatrix(w, ref, nullptr, &both);
    // Each view is tested with a fresh copy, so a test that narrows its rectangle cannot affect
    // the views after it.
    double probe[4] = {r[0], r[1], r[2], r[3]};
    if (itvrViewIntersectPicture(ref->view, &both, probe)) found.push_back(ref);
  }
  return tvri_ptr_array_set(array, count, found.data(), static_cast<int32_t>(found.size()));
}

// Makes no check of its own; the setters here call it after passing theirs. The level-of-detail
// scale takes the given value and both reject scales return to 5.0.
TvrStatus itvrWindowResetRateControl(TvrWindow* w, double lod) {
  w->lod_scale = lod;
  w->reject_scale = w->reject_scale_copy = 5.0;
  return TVR_OK;
}

TvrStatus TvrWindowGetRealTimeFps(TvrWindow* w, int32_t* target, int16_t* wait) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  if (!target || !wait) return TVR_NULL_OUTPUT;
  *target = w->target_frame_rate;
  *wait = w->wait_switch;
  return TVR_OK;
}

TvrStatus TvrWindowSetRealTimeFps(TvrWindow* w, int32_t target, int16_t wait) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  if (target < 0 || target > 30) return TVR_INVALID;
  w->target_frame_rate = target;
  w->wait_switch = wait;
  // With no target rate the live scales go back to the client's setting, so a scale reached under
  // an earlier target does not linger.
  if (target == 0) itvrWindowResetRateControl(w, w->lod_scale_setting);
  return TVR_OK;
}

TvrStatus TvrWindowGetRealTimeMode(TvrWindow* w, int16_t* mode) {
  return get_field(w, &TvrWindow::real_time, mode, TVR_NULL_OUTPUT);
}

TvrStatus TvrWindowSetRealTimeMode(TvrWindow* w, int16_t mode) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  // Resets only on a real change, so setting the same mode again keeps the scales reached so far.
  if (mode != w->real_time) {
    itvrWindowResetRateControl(w, w->lod_scale_setting);
    w->real_time = mode;
  }
  return TVR_OK;
}

TvrStatus TvrWindowGetLodScale(TvrWindow* w, double* out) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  // A null output is accepted here and still answers TVR_OK.
  if (out) *out = w->lod_scale_setting;
  return TVR_OK;
}

TvrStatus TvrWindowSetLodScale(TvrWindow* w, double scale) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  w->lod_scale_setting = scale;
  // In real-time mode the live scale is left alone and the new setting waits for the next reset.
  // Setting 2.0 then changes only lod_scale_setting; switching the mode off copies it to
  // lod_scale.
  if (!w->real_time) w->lod_scale = scale;
  return TVR_OK;
}

TvrStatus TvrWindowGetFrameRate(TvrWindow* w, double* out) {
  return get_field(w, &TvrWindow::frame_rate, out, TVR_NULL_OUTPUT);
}

TvrStatus TvrWindowSetSelectMode(TvrWindow* w, uint32_t mode) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  // At least one of the two low bits is required, but other bits are stored as given: 4 is
  // refused, 5 is kept as 5.
  if (!(mode & 0x3u)) return TVR_INVALID;
  w->selection_mode = mode;
  return TVR_OK;
}
TvrStatus TvrWindowGetSelectMode(TvrWindow* w, uint32_t* out) {
  return get_field(w, &TvrWindow::selection_mode, out, TVR_INVALID);
}
TvrStatus TvrWindowSetClassMask(TvrWindow* w, uint32_t mask) {
  return set_field(w, &TvrWindow::class_mask, mask);
}
TvrStatus TvrWindowGetClassMask(TvrWindow* w, uint32_t* out) {
  return get_field(w, &TvrWindow::class_mask, out, TVR_INVALID);
}
TvrStatus TvrWindowSetAppearanceMask(TvrWindow* w, uint32_t mask) {
  return set_field(w, &TvrWindow::appearance_mask, mask);
}
TvrStatus TvrWindowGetAppearanceMask(TvrWindow* w, uint32_t* out) {
  return get_field(w, &TvrWindow::appearance_mask, out, TVR_INVALID);
}
TvrStatus TvrWindowSetTextureMask(TvrWindow* w, uint32_t mask) {
  return set_field(w, &TvrWindow::texture_mask, mask);
}
TvrStatus TvrWindowGetTextureMask(TvrWindow* w, uint32_t* out) {
  return get_field(w, &TvrWindow::texture_mask, out, TVR_INVALID);
}
TvrStatus TvrWindowSetLineSmooth(TvrWindow* w, int16_t on) {
  return set_field(w, &TvrWindow::line_smoothing, on);
}
TvrStatus TvrWindowGetLineSmooth(TvrWindow* w, int16_t* out) {
  return get_field(w, &TvrWindow::line_smoothing, out, TVR_NULL_OUTPUT);
}

// Packs four levels of 0 to 3 into three bytes: a, b, c and d own bits 1, 2, 4 and 8, and byte j
// carries a bit when its level is above j. Levels 2, 0, 3, 1 give the bytes 13, 5 and 4.
TvrStatus TvrWindowSetSpaceCulling(TvrWindow* w, int32_t space, int16_t first, int16_t second,
                                   int32_t a, int32_t b, int32_t c, int32_t d) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  // All four levels are checked before anything is written, so a refused call changes nothing.
  for (int32_t level : {a, b, c, d})
    if (level < 0 || level > 3) return TVR_INVALID;
  uint32_t mask = (second ? 2u : 0u) | (first ? 1u : 0u);
  uint8_t bytes[3];
  for (int j = 0; j < 3; ++j)
    bytes[j] = static_cast<uint8_t>((a > j ? 1 : 0) | (b > j ? 2 : 0) | (c > j ? 4 : 0) |
                                    (d > j ? 8 : 0));
  // Spaces up to TVR_SPACE_SCENE share entry 0; any higher one writes entries 1 to 6 alike. The 6
  // is the last index of the TVR_SPACE_KINDS tables and must follow their size.
  int from = space > TVR_SPACE_SCENE ? 1 : 0, to = space > TVR_SPACE_SCENE ? 6 : 0;
  for (int k = from; k <= to; ++k) {
    w->space_class_masks[k] = mask;
    std::memcpy(w->space_culling[k], bytes, sizeof bytes);
  }
  return TVR_OK;
}

TvrStatus TvrWindowGetSpaceCulling(TvrWindow* w, int32_t space, int16_t* first, int16_t* second,
                                   int32_t* a, int32_t* b, int32_t* c, int32_t* d) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  // Entry 6 answers for entries 1 to 6, which the setter fills alike.
  int k = space > TVR_SPACE_SCENE ? 6 : 0;
  const uint8_t* bytes = w->space_culling[k];
  if (first) *first = (w->space_class_masks[k] & 1u) ? 1 : 0;
  if (second) *second = (w->space_class_masks[k] & 2u) ? 1 : 0;
  if (a) *a = culling_level(bytes, 1);
  if (b) *b = culling_level(bytes, 2);
  if (c) *c = culling_level(bytes, 4);
  if (d) *d = culling_level(bytes, 8);
  return TVR_OK;
}

TvrStatus TvrWindowSetShadowMode(TvrWindow* w, int32_t mode) {
  return set_field(w, &TvrWindow::shadow_mode, mode);
}
TvrStatus TvrWindowGetShadowMode(TvrWindow* w, int32_t* out) {
  return get_field(w, &TvrWindow::shadow_mode, out, TVR_NULL_OUTPUT);
}
TvrStatus TvrWindowSetMirrorMode(TvrWindow* w, int32_t mode) {
  return set_field(w, &TvrWindow::mirror_mode, mode);
}
TvrStatus TvrWindowGetMirrorMode(TvrWindow* w, int32_t* out) {
  return get_field(w, &TvrWindow::mirror_mode, out, TVR_NULL_OUTPUT);
}
TvrStatus TvrWindowSetTransparencyMode(TvrWindow* w, int16_t mode) {
  return set_field(w, &TvrWindow::transparency_mode, mode);
}
TvrStatus TvrWindowGetTransparencyMode(TvrWindow* w, int16_t* out) {
  return get_field(w, &TvrWindow::transparency_mode, out, TVR_NULL_OUTPUT);
}
TvrStatus TvrWindowSetSpareSwitch(TvrWindow* w, int16_t value) {
  return set_field(w, &TvrWindow::spare_switch, value);
}
TvrStatus TvrWindowGetSpareSwitch(TvrWindow* w, int16_t* out) {
  return get_field(w, &TvrWindow::spare_switch, out, TVR_NULL_OUTPUT);
}
TvrStatus TvrWindowSetSpareSwitch2(TvrWindow* w, int16_t value) {
  return set_field(w, &TvrWindow::spare_switch2, value);
}
TvrStatus TvrWindowGetSpareSwitch2(TvrWindow* w, int16_t* out) {
  return get_field(w, &TvrWindow::spare_switch2, out, TVR_NULL_OUTPUT);
}

namespace {
// Indices into trail_functions: four functions, then the client data of the line callback. The
// array has exactly five places, so a new slot needs a larger array.
enum { kTrailEncode = 0, kTrailRescale = 1, kTrailDecode = 2, kTrailLine = 3, kTrailData = 4 };
// Functions are kept as plain pointers, so whoever calls one must first cast it back to the type
// it was set with.
TvrStatus set_trail(TvrWindow* w, int slot, void* value) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  w->trail_functions[slot] = value;
  return TVR_OK;
}
}  // namespace

TvrStatus TvrWindowSetTrailEncodeFunc(TvrWindow* w, TvrTrailFn fn) {
  return set_trail(w, kTrailEncode, reinterpret_cast<void*>(fn));
}
TvrStatus TvrWindowSetTrailRescaleFunc(TvrWindow* w, TvrTrailFn fn) {
  return set_trail(w, kTrailRescale, reinterpret_cast<void*>(fn));
}
TvrStatus TvrWindowSetTrailDecodeFunc(TvrWindow* w, TvrTrailFn fn) {
  return set_trail(w, kTrailDecode, reinterpret_cast<void*>(fn));
}
TvrStatus TvrWindowSetTrailCallback(TvrWindow* w, TvrWindowTrailLineFn fn, void* data) {
  TvrStatus rc = set_trail(w, kTrailLine, reinterpret_cast<void*>(fn));
  // Stored only after the function was accepted, so a refused call leaves the old function and
  // data paired.
  if (rc == TVR_OK) w->trail_functions[kTrailData] = data;
  return rc;
}

TvrStatus TvrWindowBeginDrawBatch(TvrWindow* w) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  // Batches do not nest, and one needs an activity on the stack.
  if (w->stack_top < 0 || w->draw_batch) return TVR_FAILED;
  rc = itvrWindowBeginDrawState(w);
  // Set only after the begin: itvrWindowBeginDrawState skips applying the current space while a
  // batch is open, so setting the flag earlier would lose that step. A failed begin also leaves no
  // batch open.
  if (rc == TVR_OK) w->draw_batch = 1;
  return rc;
}

TvrStatus TvrWindowEndDrawBatch(TvrWindow* w) {
  TvrStatus rc = setter(w);
  if (rc != TVR_OK) return rc;
  if (!w->draw_batch) return TVR_FAILED;
  // Cleared before the end call, because itvrWindowEndDrawState does not flush while a batch is
  // open.
  w->draw_batch = 0;
  return itvrWindowEndDrawState(w);
}

TvrStatus TvrWindowInDrawBatch(TvrWindow* w, int16_t* out) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  if (out) *out = w->draw_batch;
  return TVR_OK;
}

TvrStatus TvrWindowGetActivityStack(TvrWindow* w, int32_t* count, TvrArray* array) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  if (!count || !array) return TVR_NULL_OUTPUT;
  // stack_top is an index, -1 when empty, so an empty stack gives a count of 0. The activities are
  // listed from the bottom up.
  int32_t n = w->stack_top + 1;
  if (tvri_ptr_array_set(array, count, reinterpret_cast<void* const*>(w->stack), n) != TVR_OK)
    return TVR_FAILED;
  *count = n;
  return TVR_OK;
}

// Indices 0 to 15 read the capability record and 16 to 21 the frame buffer description; index 5,
// for example, gives caps.words[4].
TvrStatus TvrWindowGetDeviceInfo(TvrWindow* w, int32_t index, int32_t* out) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  if (w->stack_top < 0 || !w->stack[0]) return TVR_FAILED;
  // Takes the bottom of the stack rather than the current activity, so pushing another activity
  // does not change the answers.
  const TvrPad* a = w->stack[0];
  if (index >= 0 && index <= 15) {
    // Word 1 of the record is the depth mask; words 2-16 follow it.
    *out = index == 0 ? static_cast<int32_t>(a->caps.depth_mask) : a->caps.words[index - 1];
    return TVR_OK;
  }
  switch (index) {
    case 16: *out = a->fb.red_bits; return TVR_OK;
    case 17: *out = a->fb.green_bits; return TVR_OK;
    case 18: *out = a->fb.blue_bits; return TVR_OK;
    case 19: *out = a->fb.buffer_level; return TVR_OK;
    case 20: *out = a->fb.double_buffer_level; return TVR_OK;
    case 21: *out = a->fb.stereo_level; return TVR_OK;
    default: return TVR_INVALID;
  }
}

TvrStatus TvrWindowGetImage(TvrWindow* w, TvrImage** out) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  // A window without a driver window gives a null image with TVR_OK, so callers must test the
  // pointer as well as the status.
  if (out) *out = w->driver_window ? static_cast<TvrImage*>(w->driver_window->image) : nullptr;
  return TVR_OK;
}

TvrStatus TvrWindowGetPixelMatrix(TvrWindow* w, double* out) { return pixel_matrix(w, out, false); }
TvrStatus TvrWindowGetInversePixelMatrix(TvrWindow* w, double* out) {
  return pixel_matrix(w, out, true);
}

TvrStatus TvrWindowGetTransparency(TvrWindow* w, double* out) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  const TvrRenderState* b = w->current ? w->current->current_block : nullptr;
  // The block holds a percentage and the caller gets a fraction: 25 becomes 0.25. With no current
  // block the answer is 0.0.
  if (out) *out = b ? b->transparency / 100.0 : 0.0;
  return TVR_OK;
}

TvrStatus TvrWindowGetAppearance(TvrWindow* w, TvrAppearance** out) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  const TvrSpaceFrame* f = w->current_frame;
  // Only the front surface property is looked at. Without a current frame or a front property the
  // output is null, and the status is still TVR_OK.
  auto* sp = f ? static_cast<TvrSurfprop*>(f->attributes.front_surfprop) : nullptr;
  *out = sp ? sp->p_appearance : nullptr;
  return TVR_OK;
}

TvrStatus TvrWindowGetModelMatrix(TvrWindow* w, double* out) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  if (!w->current_frame) return TVR_FAILED;
  // Fills 12 doubles row by row, four rows of three, so the last row starts at out[9].
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) out[r * 3 + c] = w->current_frame->modelling.matrix[r][c];
  return TVR_OK;
}

TvrStatus TvrWindowGetCompositeMatrix(TvrWindow* w, double* out) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  if (!w->current || !w->current->current_block) return TVR_FAILED;
  // Brings the block's composite up to date before it is copied; in the other order the caller
  // could get an outdated matrix.
  itvrRenderStateUpdateComposite(w->current);
  tvrM4x4ToAppM4x4(&w->current->current_block->model_to_device, out);
  return TVR_OK;
}

// Either output may be null, so a caller can ask for the count first and then supply four doubles
// per plane.
TvrStatus TvrWindowGetClipPlanes(TvrWindow* w, int32_t* count, double* planes) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  const TvrSpaceFrame* f = w->current_frame;
  // Counts the user planes on top of a fixed TVR_SPACE_USER_PLANES, capped at TVR_SPACE_PLANES so
  // the copy stays within that limit. Without a space record the count is 0.
  int32_t n = f && f->record ? f->record->user_plane_count + TVR_SPACE_USER_PLANES : 0;
  if (n > TVR_SPACE_PLANES) n = TVR_SPACE_PLANES;
  if (count) *count = n;
  // Without a current block the plane array is left untouched, although the count is still given.
  if (planes && w->current && w->current->current_block) {
    itvrRenderStateUpdateClipPlanes(w->current);
    for (int32_t i = 0; i < n; ++i)
      std::memcpy(planes + 4 * i, w->current->current_block->clip_planes[i].plane,
                  4 * sizeof(double));
  }
  return TVR_OK;
}

TvrStatus TvrWindowGetOutputEnabled(TvrWindow* w, int16_t* out) {
  TvrStatus rc = getter(w);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = w->current && w->current->output_suppressed ? 0 : 1;
  return TVR_OK;
}
