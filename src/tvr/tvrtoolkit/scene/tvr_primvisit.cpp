// The primitive visitor and the primitive accessors.
#include "tvr/tvrtoolkit/scene/tvr_primvisit.h"

#include <cmath>
#include <cstring>

#include "coretools/ct_string.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "numerics/dmat.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_prim_int.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// Bytes of a record: its kind's size, or its own size word for variable kinds.
int32_t record_step(const void* record) {
  // Only the head is read, because the kind, and with it the real layout, is not known yet.
  const auto* head = static_cast<const TvrPrimRecordHead*>(record);
  const TvrTypeInfo* row = tvrTypeRow(head->obj_type);
  // A kind with no row gives a step of 0. The visitor takes a step of 0 or less as the end of the
  // walk, as it can't tell where the next record begins.
  if (!row) return 0;
  // The size word is consulted only when the row says 0, so fixed-size kinds are measured by their
  // struct alone.
  return row->instance_size != 0 ? row->instance_size : head->size;
}

// Narrowed to a signed 32-bit number so that it compares directly with the visitor's index.
int32_t block_count(const TvrPrimVisitor* v) {
  return static_cast<int32_t>(tvrPrimdataCount(static_cast<const TvrPrimdataHeader*>(v->block)));
}

// An id applies to its own record and to those that follow until the next id record. For the
// records line, id 7, line, the running id goes -1, 7, 7.
int32_t id_of(const void* record, int32_t running) {
  const auto* r = static_cast<const TvrPrimWord*>(record);
  // The value is read only after the kind is confirmed; for other kinds the cast is used for the
  // type word alone.
  return r->obj_type == TVR_T_PRIM_ID ? static_cast<int32_t>(r->value) : running;
}

// Puts the visitor on the first record of its block. The fields are cleared first, so a missing or
// empty block leaves current null, step 0 and id -1, a state the other visitor methods recognise
// by the null current.
void reset(TvrPrimVisitor* v) {
  v->index = 0;
  v->currentId = -1;
  v->current = nullptr;
  v->step = 0;
  if (!v->block || block_count(v) == 0) return;
  // The records start right behind the block's header.
  v->current = static_cast<char*>(v->block) + sizeof(TvrPrimdataHeader);
  v->step = record_step(v->current);
  // If the first record is itself an id record, its id already counts here; otherwise the id stays
  // -1, meaning no id so far.
  v->currentId = id_of(v->current, -1);
}

TvrStatus check_visitor(const TvrPrimVisitor* v) {
  return itvrObjectCheckReadable(v, TVR_T_PRIM_VISITOR);
}

// The kind check of accessors: the record's row against the kind's row.
TvrStatus kind(const void* record, int32_t k) {
  // A null record is reported as TVR_WRONG_TYPE, the same as a record of another kind.
  return record && itvrObjectIsA(record, k) ? TVR_OK : TVR_WRONG_TYPE;
}

// Setters: the record's kind, then the visitor, which is marked changed.
TvrStatus begin_set(void* record, int32_t k, TvrPrimVisitor* v) {
  // The mark is set only when both checks pass. It is what makes itvrPrimVisitorDelete recompute
  // the outline, so a setter that skipped this step would leave the segment with an outline of the
  // old values. Setters that validate other arguments mostly do so before calling here, so a
  // refused value leaves the visitor unmarked.
  TvrStatus rc = kind(record, k);
  if (rc == TVR_OK) rc = itvrObjectCheckWritable(v, TVR_T_PRIM_VISITOR);
  if (rc == TVR_OK) v->changed = 1;
  return rc;
}

// The accepted coordinate spaces for line width and text thickness.
int valid_space(int32_t space) {
  return space == kTvrSpacePicture || space == kTvrSpaceDocument || space == kTvrSpaceWindow;
}

void to_doubles(const float* in, int32_t n, double* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = in[i];
}
// Narrows to the precision of the record. A value read back after a set may therefore differ
// slightly: 0.1 comes back as about 0.10000000149.
void to_floats(const double* in, int32_t n, float* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<float>(in[i]);
}
// A new array of n doubles from floats; null for n = 0.
double* new_doubles(const float* in, int32_t n) {
  // Callers pass computed counts, and an empty primitive ends up here as 0, so its getter hands
  // out a null array instead of an empty allocation.
  if (n <= 0) return nullptr;
  auto* out = static_cast<double*>(getmem(static_cast<int>(n * sizeof(double))));
  to_doubles(in, n, out);
  return out;
}
// Centre and radius are each optional, which lets the getters pass on null from callers that don't
// want the bounding sphere.
void sphere_out(const float* c, float r, double* center, double* radius) {
  if (center) to_doubles(c, 3, center);
  if (radius) *radius = r;
}

// Serves both plain and multispace lines, which share the TvrPrimLine layout; k says which of the
// two the record has to be.
TvrStatus line_get(void* record, int32_t k, double* p1, double* p2) {
  TvrStatus rc = kind(record, k);
  if (rc != TVR_OK) return rc;
  // Both ends are required, and the test comes before any write, so a failing call leaves the
  // caller's arrays untouched.
  if (!p1 || !p2) return TVR_NULL_OUTPUT;
  auto* r = static_cast<TvrPrimLine*>(record);
  to_doubles(r->p1, 3, p1);
  to_doubles(r->p2, 3, p2);
  return TVR_OK;
}
// A null end point means leave that end as it is, so one end can be moved alone. The visitor is
// marked as changed even if both are null.
TvrStatus line_set(void* record, int32_t k, TvrPrimVisitor* v, const double* p1,
                   const double* p2) {
  TvrStatus rc = begin_set(record, k, v);
  if (rc != TVR_OK) return rc;
  auto* r = static_cast<TvrPrimLine*>(record);
  if (p1) to_floats(p1, 3, r->p1);
  if (p2) to_floats(p2, 3, r->p2);
  return TVR_OK;
}

// A colour word has two forms. With the top bit clear it is packed: seven bits of alpha in bits 24
// to 30, then red, green and blue bytes. With the top bit set it is an index to be looked up. For
// example, 0x7f8000ff gives a = 1, r = 128/255 or about 0.502, g = 0 and b = 1.
TvrStatus color_get(void* record, int32_t k, double* r, double* g, double* b, double* a) {
  TvrStatus rc = kind(record, k);
  if (rc != TVR_OK) return rc;
  if (!r || !g || !b || !a) return TVR_NULL_OUTPUT;
  uint32_t w = static_cast<TvrPrimWord*>(record)->value;
  // The sign test reads the top bit, which marks an index.
  if (static_cast<int32_t>(w) < 0) {
    // The lookup must yield a packed word. If it fails or yields another index, all four outputs
    // become 0 and the status is still TVR_OK, so callers can't recognise an unresolved index by
    // the return value.
    uint32_t rgb = 0;
    if (itvrColorrefIndexToRGB(itvrGetContext(), w, &rgb) != TVR_OK ||
        static_cast<int32_t>(rgb) < 0) {
      *r = *g = *b = *a = 0.0;
      return TVR_OK;
    }
    // From here on both forms are decoded the same way.
    w = rgb;
  }
  *a = ((w >> 24) & 0x7f) / 127.0;
  *r = ((w >> 16) & 0xff) * 0.00392156862745098;
  *g = ((w >> 8) & 0xff) * 0.00392156862745098;
  *b = (w & 0xff) * 0.00392156862745098;
  return TVR_OK;
}
// Adding a half before truncating rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The
// mask keeps the result within its own byte, so it can't spill into the neighbouring colour when
// rgb_word combines the three.
uint32_t component(double c) {
  return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(c * 255 + 0.5))) & 0xff;
}
// The word is stored without inspection, so a caller may also store an index with the top bit set;
// color_get resolves it on each read.
TvrStatus color_set_word(void* record, int32_t k, TvrPrimVisitor* v, uint32_t word) {
  TvrStatus rc = begin_set(record, k, v);
  if (rc == TVR_OK) static_cast<TvrPrimWord*>(record)->value = word;
  return rc;
}
// Builds a packed word with full alpha, so setting a colour by RGB also replaces any transparency
// the record had. (1, 0.5, 0) becomes 0x7fff8000.
uint32_t rgb_word(double r, double g, double b) {
  // Infinity and NaN have no integer value, and converting them would be undefined, so a single
  // such component turns the whole colour into opaque black.
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return 0x7f000000u;
  return 0x7f000000u | component(r) << 16 | component(g) << 8 | component(b);
}

// Point size and line width share the TvrPrimSize layout: a number and the space it is measured
// in.
TvrStatus size_get(void* record, int32_t k, double* value, int32_t* space) {
  TvrStatus rc = kind(record, k);
  if (rc != TVR_OK) return rc;
  if (!value || !space) return TVR_NULL_OUTPUT;
  auto* r = static_cast<TvrPrimSize*>(record);
  *value = r->value;
  *space = r->space;
  return TVR_OK;
}
// The kind is tested ahead of the space, so a wrong record is reported as TVR_WRONG_TYPE even if
// the space is bad too.
TvrStatus size_set(void* record, int32_t k, TvrPrimVisitor* v, double value, int32_t space,
                   bool check_space) {
  TvrStatus rc = kind(record, k);
  if (rc != TVR_OK) return rc;
  // Has to come before begin_set; a refused space then leaves both the record and the visitor's
  // changed mark alone.
  if (check_space && !valid_space(space)) return TVR_INVALID;
  rc = begin_set(record, k, v);
  if (rc != TVR_OK) return rc;
  auto* r = static_cast<TvrPrimSize*>(record);
  // Stored as a float, so large or finely graded sizes are rounded.
  r->value = static_cast<float>(value);
  r->space = space;
  return TVR_OK;
}

// Common reader for text height, rotation angle, slant angle and width factor, which all keep one
// double.
TvrStatus double_get(void* record, int32_t k, double* value) {
  TvrStatus rc = kind(record, k);
  if (rc != TVR_OK) return rc;
  if (!value) return TVR_NULL_OUTPUT;
  *value = static_cast<TvrPrimDouble*>(record)->value;
  return TVR_OK;
}
// The value is stored without a range check; callers are responsible for its meaning.
TvrStatus double_set(void* record, int32_t k, TvrPrimVisitor* v, double value) {
  TvrStatus rc = begin_set(record, k, v);
  if (rc == TVR_OK) static_cast<TvrPrimDouble*>(record)->value = value;
  return rc;
}
// The stored 16-bit value is returned as it is and not reduced to 0 or 1, so callers should test
// for non-zero.
TvrStatus switch_get(void* record, int32_t k, int16_t* on) {
  TvrStatus rc = kind(record, k);
  if (rc != TVR_OK) return rc;
  if (!on) return TVR_NULL_OUTPUT;
  *on = static_cast<TvrPrimSwitch*>(record)->value;
  return TVR_OK;
}
TvrStatus switch_set(void* record, int32_t k, TvrPrimVisitor* v, int16_t on) {
  TvrStatus rc = begin_set(record, k, v);
  if (rc == TVR_OK) static_cast<TvrPrimSwitch*>(record)->value = on;
  return rc;
}

// Reports a fatal error under the accessor's name. The return supplies a failing status in case
// the report comes back.
TvrStatus never_stored(const char* name) {
  dbg_err_crash(name, "Should not be here!!");
  return TVR_FAILED;
}

}  // namespace

// The visitor is itself a typed object: creation, the checks in check_visitor and the final free
// all refer to it by this type.
void itvrPrimVisitorRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_PRIM_VISITOR, "TVR_T_PRIM_VISITOR",
                 static_cast<int32_t>(sizeof(TvrPrimVisitor)), 0);
}

// ---- The visitor ----

TvrStatus itvrPrimVisitorCreate(TvrLibraryContext* context, TvrSegment* segment, void* block,
                                TvrPrimVisitor** out) {
  // The output is cleared right away, so after any later failure the caller holds null and not a
  // stale pointer.
  if (!out) return TVR_FAILED;
  *out = nullptr;
  void* object = nullptr;
  if (itvrObjectInit(context, &object, TVR_T_PRIM_VISITOR) != TVR_OK || !object)
    return TVR_FAILED;
  auto* v = static_cast<TvrPrimVisitor*>(object);
  // Segment and block are kept as plain pointers. The visitor reads the block in place, so the
  // block has to outlive it or be replaced through itvrPrimVisitorEnlargeCurrent.
  v->segment = segment;
  v->block = block;
  // Needs the block to be set, since it reads the first record from it.
  reset(v);
  *out = v;
  return TVR_OK;
}

// Reports the record the visitor stands on and moves nothing. Right after creation that is the
// first record; after a Next it is the record Next arrived at. An empty block gives a null record,
// id -1 and TVR_NOT_FOUND. Both outputs are optional.
TvrStatus TvrPrimVisitorFirst(TvrPrimVisitor* visitor, void** record, int32_t* id) {
  TvrStatus rc = check_visitor(visitor);
  if (rc != TVR_OK) return rc;
  if (record) *record = visitor->current;
  if (id) *id = visitor->currentId;
  return visitor->current ? TVR_OK : TVR_NOT_FOUND;
}

// Moves one record on. At the end it reports TVR_NOT_FOUND but the visitor stays on the last
// record, so that record can still be edited or asked for again. Unlike in TvrPrimVisitorFirst,
// the record output is required.
TvrStatus TvrPrimVisitorNext(TvrPrimVisitor* visitor, void** record, int32_t* id) {
  TvrStatus rc = check_visitor(visitor);
  if (rc != TVR_OK) return rc;
  if (!record) return TVR_NULL_OUTPUT;
  *record = nullptr;
  // With three records and index 2, index + 1 is 3 and the walk ends. The step test stops at a
  // record whose length is unknown, which would otherwise be returned again and again.
  if (!visitor->current || visitor->index + 1 >= block_count(visitor) || visitor->step <= 0)
    return TVR_NOT_FOUND;
  // The move uses the step of the record being left; only then is the step of the new record
  // worked out. Swapping these lines would measure the wrong record.
  visitor->current = static_cast<char*>(visitor->current) + visitor->step;
  visitor->step = record_step(visitor->current);
  // The old id is passed in because it carries over unless the new record is an id record.
  visitor->currentId = id_of(visitor->current, visitor->currentId);
  visitor->index += 1;
  *record = visitor->current;
  if (id) *id = visitor->currentId;
  return TVR_OK;
}

// Looks for the next record under the given id, starting after the current one. For id 5, line, id
// 7, line, a visitor on the first record asked for 7 stops at the id 7 record itself, and a second
// call returns the line behind it.
TvrStatus TvrPrimVisitorNextWithId(TvrPrimVisitor* visitor, int32_t id, void** record) {
  TvrStatus rc = check_visitor(visitor);
  if (rc != TVR_OK) return rc;
  if (!record) return TVR_NULL_OUTPUT;
  *record = nullptr;
  if (!visitor->current || visitor->step <= 0) return TVR_NOT_FOUND;
  // The search runs on local copies and the visitor is updated only on a hit. A miss therefore
  // leaves it where it was, and a search for another id can start from the same place.
  char* at = static_cast<char*>(visitor->current);
  int32_t step = visitor->step;
  int32_t running = visitor->currentId;
  for (int32_t i = visitor->index + 1; i < block_count(visitor); ++i) {
    at += step;
    step = record_step(at);
    running = id_of(at, running);
    // The running id is compared, not the record's kind, so ordinary records that inherit the id
    // match as well.
    if (running == id) {
      visitor->current = at;
      visitor->step = step;
      visitor->currentId = running;
      visitor->index = i;
      *record = at;
      return TVR_OK;
    }
    // Tested after the comparison: a record of unknown length can still be the match, but nothing
    // behind it can be reached.
    if (step <= 0) break;
  }
  return TVR_NOT_FOUND;
}

// Ends the visit and settles the outline once for all the edits made through this visitor, instead
// of after each setter. The visitor is freed even when the outline update fails; the status then
// tells of that failure.
TvrStatus itvrPrimVisitorDelete(TvrPrimVisitor* visitor) {
  if (!visitor) return TVR_FAILED;
  TvrStatus rc = TVR_OK;
  // A visitor that only read, or has no segment, leaves the outline alone.
  if (visitor->changed && visitor->segment)
    rc = itvrSegmentUpdateOutline(visitor->segment, visitor->block);
  // The free call wants the address of an untyped pointer, hence the local copy. The caller's own
  // pointer is not cleared.
  void* object = visitor;
  itvrObjectFree(&object);
  return rc;
}

// The checked form for callers outside the toolkit. If the segment refuses to be changed, the
// function returns before the visitor is freed, so the visitor still exists and remains the
// caller's to delete.
TvrStatus TvrPrimVisitorDelete(TvrPrimVisitor* visitor) {
  TvrStatus rc = check_visitor(visitor);
  if (rc != TVR_OK) return rc;
  rc = itvrObjectBeginChange(visitor->segment, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  return itvrPrimVisitorDelete(visitor);
}

// Makes room in the current record, which may move the whole block. Pointers into the old block
// are dead afterwards; the caller goes on with the address written to *record. Index and current
// id remain valid, since the record keeps its place in the sequence.
TvrStatus itvrPrimVisitorEnlargeCurrent(TvrPrimVisitor* visitor, void** record, int32_t size) {
  if (!visitor || !record) return TVR_FAILED;
  // The entry is found by the old block address, so this must happen before visitor->block is
  // replaced.
  TvrLodEntry* entry = itvrSegmentFindPrimdataEntry(visitor->segment, visitor->block);
  if (!entry) return TVR_FAILED;
  TvrMemMgr* mem = nullptr;
  TvrStatus rc = itvrSegmentGetHandleMemory(visitor->segment, &mem);
  if (rc != TVR_OK) return rc;
  void* moved = *record;
  rc = itvrPrimdataInsertSpace(mem, entry, &moved, size);
  if (rc != TVR_OK) return rc;
  // The entry now refers to the new block, and the visitor has to follow it or its next step would
  // read freed memory.
  visitor->block = itvrMemMgrData(entry->block);
  visitor->current = moved;
  // Read straight from the record's size word, which only variable-size kinds have, so this
  // function is meant for those.
  visitor->step = static_cast<TvrPrimRecordHead*>(moved)->size;
  *record = moved;
  // The old block was freed without its release handlers: its caches now
  // belong to the new block, whose inner pointers only need repointing.
  itvrPrimdataRelocateBlock(visitor->block, 0);
  // Done at once because the block has been replaced, not left for the visitor's deletion.
  return itvrSegmentUpdateOutline(visitor->segment, visitor->block);
}

// For code that writes into a record directly, without a setter: the mark makes the deletion
// recompute the outline. The first argument is ignored.
TvrStatus TvrPrimVisitorSetChanged(void*, TvrPrimVisitor* visitor) {
  if (!visitor) return TVR_FAILED;
  visitor->changed = 1;
  return TVR_OK;
}

// ---- Tri-strip sets ----

TvrStatus TvrPrimTriStripGetSolid(void* record, int16_t* surface_of_solid, int32_t* solid_id) {
  TvrStatus rc = kind(record, TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT);
  if (rc != TVR_OK) return rc;
  auto* r = static_cast<TvrTriStripSet*>(record);
  // Bit 0x2 of the attribute word says that the surface belongs to a solid. It is reported as
  // exactly 0 or 1, and either output may be null.
  if (surface_of_solid) *surface_of_solid = (r->tristripset_attribs & 0x2) ? 1 : 0;
  if (solid_id) *solid_id = r->solid_id;
  return TVR_OK;
}

// A strip of n vertices makes n - 2 triangles, and the last accumulated size is the vertex total.
// For strips of 4 and 5 vertices the sizes are 4 and 9, so 9 - 2 * 2 = 5 triangles, which is 2 +
// 3.
TvrStatus TvrPrimGetStripCount(void* record, int32_t* strips, int32_t* triangles) {
  TvrStatus rc = kind(record, TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT);
  if (rc != TVR_OK) return rc;
  auto* r = static_cast<TvrTriStripSet*>(record);
  if (strips) *strips = r->n_strips;
  // With no strips there is no last entry to read, so the count must be answered as 0 without
  // touching the array.
  if (triangles)
    *triangles = r->n_strips > 0
                     ? static_cast<int32_t>(r->p_accum_set_size[r->n_strips - 1]) - 2 * r->n_strips
                     : 0;
  return TVR_OK;
}

// Turns the accumulated sizes into one count per strip along with the vertex attributes; the
// conversion itself is done by itvrPrimAttrArrayToCounts.
TvrStatus TvrPrimGetStrips(void* record, int32_t* strips, int32_t** counts,
                           TvrPrimAttrArray** attributes) {
  TvrStatus rc = kind(record, TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT);
  if (rc != TVR_OK) return rc;
  if (!strips || !counts || !attributes) return TVR_NULL_OUTPUT;
  return itvrPrimAttrArrayToCounts(static_cast<TvrTriStripSet*>(record), strips, counts,
                                   attributes);
}

// Returns one array of coordinate pairs per strip. A set without cached coordinates or without
// strips is reported as TVR_NOT_FOUND, and so is a null output.
TvrStatus TvrPrimTriStripGetUVs(void* record, double*** uvs) {
  TvrStatus rc = kind(record, TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT);
  if (rc != TVR_OK) return rc;
  auto* r = static_cast<TvrTriStripSet*>(record);
  if (!uvs || !r->uv_cache || r->n_strips < 1) return TVR_NOT_FOUND;
  // The outer array and each strip's array are separate allocations, so the caller has to free
  // each inner one before the outer.
  auto** out = static_cast<double**>(getmem(static_cast<int>(r->n_strips * sizeof(double*))));
  uint32_t from = 0;
  for (int32_t s = 0; s < r->n_strips; ++s) {
    // Sizes are accumulated, so a strip runs from the previous end to its own. With sizes 4 and 9
    // the second strip starts at float 8 and takes 2 * 5 = 10 floats.
    const uint32_t to = r->p_accum_set_size[s];
    out[s] = new_doubles(r->uv_cache + 2 * from, static_cast<int32_t>(2 * (to - from)));
    from = to;
  }
  *uvs = out;
  return TVR_OK;
}

// ---- Lines, arcs, batched geometry ----

TvrStatus TvrPrimLineGetPoints(void* record, double* p1, double* p2) {
  return line_get(record, TVR_T_PRIM_LINE, p1, p2);
}
TvrStatus TvrPrimLineSetPoints(void* record, TvrPrimVisitor* visitor, const double* p1,
                               const double* p2) {
  return line_set(record, TVR_T_PRIM_LINE, visitor, p1, p2);
}
// Same layout as a plain line; the separate accessors exist because the kind check differs.
TvrStatus TvrPrimMultispacelineGetPoints(void* record, double* p1, double* p2) {
  return line_get(record, TVR_T_PRIM_MULTISPACELINE, p1, p2);
}
TvrStatus TvrPrimMultispacelineSetPoints(void* record, TvrPrimVisitor* visitor, const double* p1,
                                         const double* p2) {
  return line_set(record, TVR_T_PRIM_MULTISPACELINE, visitor, p1, p2);
}

// Gives the arc as radius, two angles and a 4x4 placement of 16 doubles, with the translation in
// the last row, at elements 12 to 14. The angles are passed on without conversion.
TvrStatus itvrPrimGetArcGeometry(void* record, double* radius, double* angle1, double* angle2,
                                 double* placement) {
  TvrStatus rc = kind(record, TVR_T_PRIM_ARC);
  if (rc != TVR_OK) return rc;
  if (!radius || !angle1 || !angle2 || !placement) return TVR_NULL_OUTPUT;
  auto* r = static_cast<TvrPrimArc*>(record);
  *radius = r->radius;
  *angle1 = r->angle1;
  *angle2 = r->angle2;
  double center[3];
  to_doubles(r->center, 3, center);
  // An arc with no stored orientation is only shifted to its centre, so a pure translation is
  // enough.
  if (!r->plane_orientation) {
    make_translation_matrix4(center, placement);
    return TVR_OK;
  }
  // Spreads the 3x3 orientation over the first three rows and puts 0 in the fourth column. Source
  // element 5, row 1 and column 2, lands at element 6.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) placement[4 * i + j] = r->plane_orientation[3 * i + j];
    placement[4 * i + 3] = 0.0;
  }
  // The centre goes into the last row, matching the translation-only case above, so callers handle
  // both alike.
  for (int j = 0; j < 3; ++j) placement[12 + j] = center[j];
  placement[15] = 1.0;
  return TVR_OK;
}

// The count is in lines, not points. Each line has two points of three floats, so 2 lines yield 12
// doubles; no lines yield a null array. The array is newly allocated for the caller.
TvrStatus TvrPrimMultiLineGetLines(void* record, int32_t* count, double** points, double* center,
                                   double* radius) {
  TvrStatus rc = kind(record, TVR_T_PRIM_MULTI_LINE);
  if (rc != TVR_OK) return rc;
  if (!count || !points) return TVR_NULL_OUTPUT;
  auto* r = static_cast<TvrPrimMultiLine*>(record);
  *count = static_cast<int32_t>(r->count);
  *points = new_doubles(r->pts, static_cast<int32_t>(6 * r->count));
  sphere_out(r->bounding_center, r->bounding_radius, center, radius);
  return TVR_OK;
}

// Hands out the vertex count of each polyline and all points in one run, polyline after polyline.
// Spans of 3 and 2 vertices give counts 3 and 2 and 15 doubles. Both arrays are new and pass to
// the caller; with no polylines both are null.
TvrStatus TvrPrimMultiPolylineGetPolylines(void* record, int32_t* count, int32_t** counts,
                                           double** points, double* center, double* radius) {
  TvrStatus rc = kind(record, TVR_T_PRIM_MULTI_POLYLINE);
  if (rc != TVR_OK) return rc;
  if (!count || !counts || !points) return TVR_NULL_OUTPUT;
  auto* r = static_cast<TvrPrimMultiPolyline*>(record);
  const auto n = static_cast<int32_t>(r->n_spans);
  *count = n;
  *counts = n > 0 ? static_cast<int32_t*>(getmem(static_cast<int>(n * sizeof(int32_t)))) : nullptr;
  // The record keeps counts per span and no total here, so the total is summed while the counts
  // are copied.
  int32_t total = 0;
  for (int32_t i = 0; i < n; ++i) {
    (*counts)[i] = static_cast<int32_t>(r->span[i]);
    total += (*counts)[i];
  }
  *points = new_doubles(r->pts, 3 * total);
  sphere_out(r->bounding_center, r->bounding_radius, center, radius);
  return TVR_OK;
}

// Variant for polylines that carry vertex attributes; counts and attributes come from
// itvrPrimAttrArrayFromMultiPolyline.
TvrStatus TvrPrimMultiPolylineWithAttGet(void* record, int32_t* count, int32_t** counts,
                                         TvrPrimAttrArray** attributes, double* center,
                                         double* radius) {
  TvrStatus rc = kind(record, TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT);
  if (rc != TVR_OK) return rc;
  if (!count || !counts || !attributes) return TVR_NULL_OUTPUT;
  // The sphere arrives in floats, so it is caught in locals and widened to the caller's doubles
  // only if the conversion succeeded.
  float c[3] = {0, 0, 0};
  float r = 0;
  rc = itvrPrimAttrArrayFromMultiPolyline(static_cast<TvrPrimMultiPolylineWithAtt*>(record), count,
                                          counts, attributes, c, &r);
  if (rc == TVR_OK) sphere_out(c, r, center, radius);
  return rc;
}

TvrStatus TvrPrimGetPolylines(void* record, int32_t* count, int32_t** counts,
                              TvrPrimAttrArray** attributes) {
  // The null centre and radius are skipped by sphere_out.
  return TvrPrimMultiPolylineWithAttGet(record, count, counts, attributes, nullptr, nullptr);
}

// Reads the number directly, for callers that don't want the arrays built by
// TvrPrimMultiPolylineWithAttGet.
TvrStatus TvrPrimGetPolylineCount(void* record, int32_t* count) {
  TvrStatus rc = kind(record, TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT);
  if (rc != TVR_OK) return rc;
  if (!count) return TVR_NULL_OUTPUT;
  *count = static_cast<TvrPrimMultiPolylineWithAtt*>(record)->n_polylines;
  return TVR_OK;
}

// Three floats per point, so 4 points yield 12 doubles. The new array passes to the caller and is
// null when the count is 0.
TvrStatus TvrPrimMultiPointGetPoints(void* record, int32_t* count, double** points) {
  TvrStatus rc = kind(record, TVR_T_PRIM_MULTI_POINT);
  if (rc != TVR_OK) return rc;
  if (!count || !points) return TVR_NULL_OUTPUT;
  auto* r = static_cast<TvrPrimMultiPoint*>(record);
  *count = static_cast<int32_t>(r->count);
  *points = new_doubles(r->pts, static_cast<int32_t>(3 * r->count));
  return TVR_OK;
}

// ---- Colours ----

TvrStatus TvrPrimEcolorGetRGBA(void* record, double* r, double* g, double* b, double* a) {
  // Indexed colours are resolved at the time of the call, so the result can change without the
  // record being edited.
  return color_get(record, TVR_T_PRIM_ECOLOR, r, g, b, a);
}
// Leaves the colour fully opaque; to keep or set a transparency, pass a complete word to
// TvrPrimEcolorSetWord.
TvrStatus TvrPrimEcolorSetRGB(void* record, TvrPrimVisitor* visitor, double r, double g,
                              double b) {
  return color_set_word(record, TVR_T_PRIM_ECOLOR, visitor, rgb_word(r, g, b));
}
TvrStatus TvrPrimEcolorSetWord(void* record, TvrPrimVisitor* visitor, uint32_t word) {
  return color_set_word(record, TVR_T_PRIM_ECOLOR, visitor, word);
}
TvrStatus TvrPrimTextColorGetRGBA(void* record, double* r, double* g, double* b, double* a) {
  return color_get(record, TVR_T_PRIM_TEXT_COLOR, r, g, b, a);
}
TvrStatus TvrPrimTextColorSetRGB(void* record, TvrPrimVisitor* visitor, double r, double g,
                                 double b) {
  return color_set_word(record, TVR_T_PRIM_TEXT_COLOR, visitor, rgb_word(r, g, b));
}
TvrStatus TvrPrimTextColorSetWord(void* record, TvrPrimVisitor* visitor, uint32_t word) {
  return color_set_word(record, TVR_T_PRIM_TEXT_COLOR, visitor, word);
}

// ---- Attributes ----

TvrStatus TvrPrimSurfpropGet(void* record, void** surfprop, int32_t* side) {
  TvrStatus rc = kind(record, TVR_T_PRIM_SURFPROP);
  if (rc != TVR_OK) return rc;
  if (!surfprop || !side) return TVR_NULL_OUTPUT;
  auto* r = static_cast<TvrPrimSurfprop*>(record);
  *surfprop = r->surfprop;
  *side = r->side;
  return TVR_OK;
}
TvrStatus TvrPrimSurfpropSet(void* record, TvrPrimVisitor* visitor, void* surfprop, int32_t side) {
  TvrStatus rc = kind(record, TVR_T_PRIM_SURFPROP);
  if (rc != TVR_OK) return rc;
  // Only 0 and 1 are accepted. The test sits between the kind check and begin_set so that a bad
  // side changes nothing.
  if (side != 0 && side != 1) return TVR_INVALID;
  rc = begin_set(record, TVR_T_PRIM_SURFPROP, visitor);
  if (rc != TVR_OK) return rc;
  auto* r = static_cast<TvrPrimSurfprop*>(record);
  // Just the pointer is exchanged; no reference is taken or dropped here, so the lifetime of both
  // objects is handled elsewhere.
  r->surfprop = surfprop;
  r->side = side;
  return TVR_OK;
}

TvrStatus TvrPrimPointSizeGet(void* record, double* diameter, int32_t* space) {
  return size_get(record, TVR_T_PRIM_POINT_SIZE, diameter, space);
}
// Passes false, so the space is stored as given, unlike for line widths, where an unlisted space
// is refused.
TvrStatus TvrPrimPointSizeSet(void* record, TvrPrimVisitor* visitor, double diameter,
                              int32_t space) {
  return size_set(record, TVR_T_PRIM_POINT_SIZE, visitor, diameter, space, false);
}
TvrStatus TvrPrimLineWidthGet(void* record, double* width, int32_t* space) {
  return size_get(record, TVR_T_PRIM_LINEWIDTH, width, space);
}
TvrStatus TvrPrimLineWidthSet(void* record, TvrPrimVisitor* visitor, double width, int32_t space) {
  return size_set(record, TVR_T_PRIM_LINEWIDTH, visitor, width, space, true);
}

TvrStatus TvrPrimLinestyleGet(void* record, void** style, int32_t* space) {
  TvrStatus rc = kind(record, TVR_T_PRIM_LINESTYLE);
  if (rc != TVR_OK) return rc;
  if (!style || !space) return TVR_NULL_OUTPUT;
  auto* r = static_cast<TvrPrimLinestyle*>(record);
  *style = r->style;
  *space = r->space;
  return TVR_OK;
}
// Style pointer and space are stored together without a check of either.
TvrStatus TvrPrimLinestyleSet(void* record, TvrPrimVisitor* visitor, void* style, int32_t space) {
  TvrStatus rc = begin_set(record, TVR_T_PRIM_LINESTYLE, visitor);
  if (rc != TVR_OK) return rc;
  auto* r = static_cast<TvrPrimLinestyle*>(record);
  r->style = style;
  r->space = space;
  return TVR_OK;
}

// ---- Text ----

TvrStatus TvrPrimTextGet(void* record, wchar16** text, double* start_point) {
  // The text is returned as a new string that passes to the caller. A record without text gives an
  // empty string, so the result needs no null test on that account.
  TvrStatus rc = kind(record, TVR_T_PRIM_TEXT);
  if (rc != TVR_OK) return rc;
  if (!text || !start_point) return TVR_NULL_OUTPUT;
  auto* r = static_cast<TvrPrimText*>(record);
  *text = wstr_new_copy(r->text_string ? r->text_string : u"");
  // The start point is kept in the caller's own number format, so it is copied byte for byte,
  // without the rounding that line points go through.
  memcpy(start_point, r->start_point, sizeof r->start_point);
  return TVR_OK;
}

// Replaces the text and, if start_point is given, its position. bytes is the buffer size to
// record, with 0 meaning just large enough. The record must be the one the visitor stands on,
// because growing it resets the visitor's current address. After a successful call the old record
// pointer may be dead; fetch it again from the visitor.
TvrStatus TvrPrimTextSet(void* record, TvrPrimVisitor* visitor, const wchar16* text,
                         int32_t bytes, const double* start_point) {
  TvrStatus rc = begin_set(record, TVR_T_PRIM_TEXT, visitor);
  if (rc != TVR_OK) return rc;
  if (!text) return TVR_INVALID;
  // Two bytes per character plus two for the terminator: a three-character text needs 2 * 3 + 2 =
  // 8.
  const int32_t exact = 2 * wstr_len(text) + 2;
  if (bytes == 0) bytes = exact;
  // The lower bound guarantees that the text and its terminator fit; the upper bound also keeps
  // the size sum below from overflowing.
  if (bytes < exact || bytes > TVR_MEM_HUGE_BLOCK) return TVR_INVALID;
  auto* r = static_cast<TvrPrimText*>(record);
  // Rounds up to a multiple of 8 so that the next record starts aligned: a sum of 61 becomes 64,
  // and 64 stays 64.
  const int32_t needed = (static_cast<int32_t>(sizeof(TvrPrimText)) + bytes + 7) / 8 * 8;
  // A record only grows. A shorter text keeps the old record size, so the records behind it need
  // not move.
  if (needed > r->size) {
    void* moved = record;
    if (itvrPrimVisitorEnlargeCurrent(visitor, &moved, needed) != TVR_OK) return TVR_WRONG_TYPE;
    // From here on the old address must not be used.
    r = static_cast<TvrPrimText*>(moved);
  }
  r->text_buf_size = bytes;
  if (start_point) memcpy(r->start_point, start_point, sizeof r->start_point);
  // Sets the text pointer again for the record's present address; the next step writes through it,
  // so this can't come later.
  itvrPrimTextRelocate(r, 0);
  // Only the text is read from the caller; the rest of the area is zeroed.
  char* area = reinterpret_cast<char*>(r->text_string);
  memcpy(area, text, static_cast<size_t>(exact));
  // The text area follows the struct directly, so this clears everything from the terminator to
  // the end of the record, including the rest of a longer earlier text. The length can't be
  // negative, since the record has at least the needed size.
  memset(area + exact, 0, static_cast<size_t>(r->size - static_cast<int32_t>(sizeof(TvrPrimText)) - exact));
  // Enlarging has already updated the outline, but before the new text was in place. The mark
  // makes the deletion do it again with the new text.
  visitor->changed = 1;
  return TVR_OK;
}

TvrStatus TvrPrimTextFontGet(void* record, void** font) {
  TvrStatus rc = kind(record, TVR_T_PRIM_TEXT_FONT);
  if (rc != TVR_OK) return rc;
  if (!font) return TVR_NULL_OUTPUT;
  *font = static_cast<TvrPrimObjectRef*>(record)->object;
  return TVR_OK;
}
TvrStatus TvrPrimTextFontSet(void* record, TvrPrimVisitor* visitor, void* font) {
  TvrStatus rc = begin_set(record, TVR_T_PRIM_TEXT_FONT, visitor);
  // Replaces the pointer only; the previous font object is not touched.
  if (rc == TVR_OK) static_cast<TvrPrimObjectRef*>(record)->object = font;
  return rc;
}
TvrStatus TvrPrimTextHeightGet(void* record, double* height) {
  return double_get(record, TVR_T_PRIM_TEXT_HEIGHT, height);
}
TvrStatus TvrPrimTextHeightSet(void* record, TvrPrimVisitor* visitor, double height) {
  return double_set(record, TVR_T_PRIM_TEXT_HEIGHT, visitor, height);
}
// Thickness is kept as a double, so it has its own layout and doesn't go through size_get.
TvrStatus TvrPrimTextThicknessGet(void* record, double* thickness, int32_t* space) {
  TvrStatus rc = kind(record, TVR_T_PRIM_TEXT_THICKNESS);
  if (rc != TVR_OK) return rc;
  if (!thickness || !space) return TVR_NULL_OUTPUT;
  auto* r = static_cast<TvrPrimThickness*>(record);
  *thickness = r->thickness;
  *space = r->space;
  return TVR_OK;
}
TvrStatus TvrPrimTextThicknessSet(void* record, TvrPrimVisitor* visitor, double thickness,
                                  int32_t space) {
  TvrStatus rc = kind(record, TVR_T_PRIM_TEXT_THICKNESS);
  if (rc != TVR_OK) return rc;
  // Same order as in size_set: a bad space is refused before the visitor is marked.
  if (!valid_space(space)) return TVR_INVALID;
  rc = begin_set(record, TVR_T_PRIM_TEXT_THICKNESS, visitor);
  if (rc != TVR_OK) return rc;
  auto* r = static_cast<TvrPrimThickness*>(record);
  r->thickness = thickness;
  r->space = space;
  return TVR_OK;
}
// Angles pass through in both directions as stored, with no change of unit or range.
TvrStatus TvrPrimTextRotangleGet(void* record, double* angle) {
  return double_get(record, TVR_T_PRIM_TEXT_ROTANGLE, angle);
}
TvrStatus TvrPrimTextRotangleSet(void* record, TvrPrimVisitor* visitor, double angle) {
  return double_set(record, TVR_T_PRIM_TEXT_ROTANGLE, visitor, angle);
}
TvrStatus TvrPrimTextSlantangleGet(void* record, double* angle) {
  return double_get(record, TVR_T_PRIM_TEXT_SLANTANGLE, angle);
}
TvrStatus TvrPrimTextSlantangleSet(void* record, TvrPrimVisitor* visitor, double angle) {
  return double_set(record, TVR_T_PRIM_TEXT_SLANTANGLE, visitor, angle);
}
TvrStatus TvrPrimTextWidthfactorGet(void* record, double* factor) {
  return double_get(record, TVR_T_PRIM_TEXT_WIDTHFACTOR, factor);
}
TvrStatus TvrPrimTextWidthfactorSet(void* record, TvrPrimVisitor* visitor, double factor) {
  return double_set(record, TVR_T_PRIM_TEXT_WIDTHFACTOR, visitor, factor);
}
TvrStatus TvrPrimTextMirroredGet(void* record, int16_t* on) {
  return switch_get(record, TVR_T_PRIM_TEXT_MIRRORED, on);
}
// Any non-zero value is kept as given and comes back the same from the getter.
TvrStatus TvrPrimTextMirroredSet(void* record, TvrPrimVisitor* visitor, int16_t on) {
  return switch_set(record, TVR_T_PRIM_TEXT_MIRRORED, visitor, on);
}
TvrStatus TvrPrimTextUnderlinedGet(void* record, int16_t* on) {
  return switch_get(record, TVR_T_PRIM_TEXT_UNDERLINED, on);
}
TvrStatus TvrPrimTextUnderlinedSet(void* record, TvrPrimVisitor* visitor, int16_t on) {
  return switch_set(record, TVR_T_PRIM_TEXT_UNDERLINED, visitor, on);
}

// ---- Placement, class mask, images ----

TvrStatus TvrPrimMSSpecGet(void* record, int16_t* displace, int16_t* rotate, int16_t* scale,
                           int32_t* space, double* placement) {
  TvrStatus rc = kind(record, TVR_T_PRIM_MSSPEC);
  if (rc != TVR_OK) return rc;
  if (!displace || !rotate || !scale || !space || !placement) return TVR_NULL_OUTPUT;
  // The descriptor holds three switches, the target space and an alignment matrix; only the matrix
  // needs converting to the caller's form.
  const TvrPlacementDesc& d = static_cast<TvrPrimMsspec*>(record)->msspec;
  *displace = d.displace_in_target;
  *rotate = d.rotate_in_target;
  *scale = d.scale_in_target;
  *space = static_cast<int32_t>(d.target_space);
  tvrM4x3ToAppM4x3(&d.alignment, placement);
  return TVR_OK;
}

TvrStatus TvrPrimMSSpecSet(void* record, TvrPrimVisitor* visitor, int16_t displace,
                           int16_t rotate, int16_t scale, int32_t space, const double* placement) {
  TvrStatus rc = kind(record, TVR_T_PRIM_MSSPEC);
  if (rc != TVR_OK) return rc;
  if (!placement) return TVR_NULL_OUTPUT;
  // The matrix is converted into a local first, since the conversion can fail.
  TvrM4x3 m;
  // A refused matrix leaves the record as it was.
  if (tvrAppM4x3ToM4x3(placement, &m) != 0) return TVR_NOT_RIGID;
  // Comes after the conversion, so a refused matrix doesn't mark the visitor as changed either.
  rc = begin_set(record, TVR_T_PRIM_MSSPEC, visitor);
  if (rc != TVR_OK) return rc;
  TvrPlacementDesc& d = static_cast<TvrPrimMsspec*>(record)->msspec;
  d.displace_in_target = displace;
  d.rotate_in_target = rotate;
  d.scale_in_target = scale;
  d.target_space = static_cast<uint32_t>(space);
  // Written last, from the converted copy; by now nothing can fail, so the record never ends up
  // half updated.
  d.alignment = m;
  return TVR_OK;
}

TvrStatus TvrPrimClassMaskGet(void* record, uint32_t* mask) {
  TvrStatus rc = kind(record, TVR_T_PRIM_CLASS_MASK);
  if (rc != TVR_OK) return rc;
  if (!mask) return TVR_NULL_OUTPUT;
  *mask = static_cast<TvrPrimWord*>(record)->value;
  return TVR_OK;
}
// Takes no visitor and so marks nothing as changed. The class mask kind has no outline handler in
// the type table, so there is no outline contribution to bring up to date.
TvrStatus TvrPrimClassMaskSet(void* record, uint32_t mask) {
  TvrStatus rc = kind(record, TVR_T_PRIM_CLASS_MASK);
  if (rc == TVR_OK) static_cast<TvrPrimWord*>(record)->value = mask;
  return rc;
}

TvrStatus TvrPrimImagerefGet(void* record, TvrImage** image, int32_t* sub_rectangle,
                             double* origin) {
  TvrStatus rc = kind(record, TVR_T_PRIM_IMAGEREF);
  if (rc != TVR_OK) return rc;
  if (!image || !sub_rectangle || !origin) return TVR_NULL_OUTPUT;
  auto* r = static_cast<TvrPrimImageref*>(record);
  // The caller receives a copy of the image, not the record's own. This is the only step that can
  // fail after the checks, so it goes first, and on failure the rectangle and origin are left
  // unwritten.
  rc = TvrImageCopy(static_cast<TvrImage*>(r->p_image), image);
  if (rc != TVR_OK) return rc;
  memcpy(sub_rectangle, r->sub_rectangle, sizeof r->sub_rectangle);
  // The origin is stored in floats and widened here, while the rectangle has the caller's format
  // and is copied as it is.
  to_doubles(r->origin, 3, origin);
  return TVR_OK;
}

// These four stand for the two obsolete colour kinds, which have type rows but no record handler.
// Calling one is treated as a programming error.
TvrStatus TvrPrimColorGetData(void*, void*) { return never_stored("TvrPrimColorGetData"); }
TvrStatus TvrPrimColorSetData(void*, void*) { return never_stored("TvrPrimColorSetData"); }
TvrStatus TvrPrimColorrefGetData(void*, void*) { return never_stored("TvrPrimColorrefGetData"); }
TvrStatus TvrPrimColorrefSetData(void*, void*) { return never_stored("TvrPrimColorrefSetData"); }
