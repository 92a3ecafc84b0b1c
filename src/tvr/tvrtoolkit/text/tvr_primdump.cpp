// Debug dumps of primitive records and the persistence handlers that add
// the objects records refer to before a segment's primitive data is saved.
#include "tvr/tvrtoolkit/text/tvr_primdump.h"

#include <cstdint>

#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_prim_int.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"

namespace {

// Prints primitive records as readable text and, for saving, hands the objects they point at to
// the persistence manager. The handlers receive untyped records and cast them by kind, so the
// pairing of kind and function in kHandlers is what makes each cast valid. Registration copies
// that table into the type rows, through which the handlers are then reached. Small helpers hold
// the layouts that several kinds share, such as bounding spheres, arc tails and placements. The
// constant here is 1/255 and turns a colour byte into a fraction.
constexpr double kByte = 0.00392156862745098;

// The prefix goes before both labels: "outline " gives "outline midpnt:" and "outline radius:", an
// empty one the bare labels.
void sphere(TvrDumpRecord* d, const char* prefix, const float* c, float r) {
  itvrDumpPrintf(d, "%smidpnt: (%lf, %lf, %lf)\n", prefix, static_cast<double>(c[0]),
                 static_cast<double>(c[1]), static_cast<double>(c[2]));
  itvrDumpPrintf(d, "%sradius: %lf\n", prefix, static_cast<double>(r));
}

// The caller's format must take one int and then three doubles, in that order, to match the
// arguments.
void point(TvrDumpRecord* d, const char* format, int32_t j, const float* p) {
  itvrDumpPrintf(d, format, static_cast<int>(j), static_cast<double>(p[0]),
                 static_cast<double>(p[1]), static_cast<double>(p[2]));
}

// Serves both the line and the multispace line kind, so the two must keep their end points in the
// same place in the record.
int dump_line(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimLine*>(record);
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, "pts: (%lf, %lf, %lf) - (%lf, %lf, %lf)\n\n", double{r->p1[0]},
                 double{r->p1[1]}, double{r->p1[2]}, double{r->p2[0]}, double{r->p2[1]},
                 double{r->p2[2]});
  return 0;
}

int dump_multiline(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimMultiLine*>(record);
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, "total size: %d\n", static_cast<int>(r->size));
  sphere(d, "", r->bounding_center, r->bounding_radius);
  itvrDumpPrintf(d, "number of lines: %d\n", static_cast<int>(r->count));
  for (uint32_t j = 0; j < r->count; ++j) {
    const float* a = r->pts + 6 * j;
    itvrDumpPrintf(d, "%d: (%lf, %lf, %lf) - (%lf, %lf, %lf)\n", static_cast<int>(j),
                   double{a[0]}, double{a[1]}, double{a[2]}, double{a[3]}, double{a[4]},
                   double{a[5]});
  }
  itvrDumpPrintf(d, "\n");
  return 0;
}

int dump_multipolyline(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimMultiPolyline*>(record);
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, "total size: %d\n", static_cast<int>(r->size));
  sphere(d, "", r->bounding_center, r->bounding_radius);
  itvrDumpPrintf(d, "number of spans: %d\n", static_cast<int>(r->n_spans));
  // One cursor runs through the packed points of all polylines and is not reset between them. With
  // spans 3 and 2, the second polyline starts at float 9; a wrong span would shift those after it.
  const float* p = r->pts;
  for (uint32_t j = 0; j < r->n_spans; ++j) {
    itvrDumpPrintf(d, "Polyline %d: (%d vertices)\n", static_cast<int>(j),
                   static_cast<int>(r->span[j]));
    for (uint32_t k = 0; k < r->span[j]; ++k, p += 3)
      point(d, "  %d: (%lf, %lf, %lf)\n", static_cast<int32_t>(k), p);
    itvrDumpPrintf(d, "\n");
  }
  itvrDumpPrintf(d, "\n");
  return 0;
}

// Gives just the size and bounding sphere; spans, vertices and attributes are not listed.
int dump_mpl_att(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimMultiPolylineWithAtt*>(record);
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, "total size: %d\n", static_cast<int>(r->size));
  sphere(d, "", r->bounding_center, r->bounding_radius);
  itvrDumpPrintf(d, "\n");
  return 0;
}

// Prints not even a section header. Being a real function and not null, it is still installed by
// the registration, replacing whatever dump handler the row had.
int dump_nothing(void*, TvrDumpRecord*) { return 0; }

int dump_id(void* record, TvrDumpRecord* d) {
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, "ID: %d\n\n", static_cast<int>(static_cast<TvrPrimWord*>(record)->value));
  return 0;
}

int dump_color(void* record, TvrDumpRecord* d) {
  itvrDumpSectionHeader(d, record);
  uint32_t w = static_cast<TvrPrimWord*>(record)->value;
  TvrColorref* ref = nullptr;
  // The word is either a packed colour or, with the index bit set, a reference to a named one. A
  // resolved reference replaces w with its rgba, so the print below serves both forms.
  if ((w & TVR_COLORREF_INDEX_BIT) && itvrColorrefFromIndex(w, &ref) == TVR_OK && ref) {
    itvrDumpPrintf(d, "name: %ws\n", ref->name ? ref->name : u"");
    w = ref->rgba;
  }
  // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xff8000 prints 1.000000,
  // 0.501961 and 0.000000. The top byte is not shown.
  itvrDumpPrintf(d, "r:%lf, g:%lf, b:%lf \n\n", ((w >> 16) & 0xff) * kByte,
                 ((w >> 8) & 0xff) * kByte, (w & 0xff) * kByte);
  return 0;
}

int dump_surfprop(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimSurfprop*>(record);
  auto* sp = static_cast<TvrSurfprop*>(r->surfprop);
  itvrDumpSectionHeader(d, record);
  // A missing surfprop and one without an appearance print the same line. The side comes from the
  // record itself, so it can be printed in both cases.
  if (sp && sp->p_appearance)
    itvrDumpPrintf(d, "app name: %ws\n", sp->p_appearance->name ? sp->p_appearance->name : u"");
  else
    itvrDumpPrintf(d, "null appearance\n");
  itvrDumpPrintf(d, "side: %d\n", static_cast<int>(r->side));
  itvrDumpPrintf(d, "texplaces: %d\n", sp ? static_cast<int>(sp->num_texplaces) : 0);
  return 0;
}

// Line width and point size share this record layout and differ just in the label passed as name.
// The space is printed as its raw number.
int dump_size(void* record, TvrDumpRecord* d, const char* name) {
  auto* r = static_cast<TvrPrimSize*>(record);
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, "%s:%lf\n", name, static_cast<double>(r->value));
  itvrDumpPrintf(d, "space:%d\n\n", static_cast<int>(r->space));
  return 0;
}
int dump_linewidth(void* record, TvrDumpRecord* d) { return dump_size(record, d, "width"); }
int dump_pointsize(void* record, TvrDumpRecord* d) { return dump_size(record, d, "diameter"); }

int dump_font(void* record, TvrDumpRecord* d) {
  auto* font = static_cast<TvrFont*>(static_cast<TvrPrimObjectRef*>(record)->object);
  itvrDumpSectionHeader(d, record);
  // An absent font and a font without a logical name both print as an empty name, so the dump does
  // not tell them apart.
  itvrDumpPrintf(d, "font name: %ws\n\n",
                 font && font->p_logical_name ? font->p_logical_name : u"");
  return 0;
}

int dump_linestyle(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimLinestyle*>(record);
  auto* ls = static_cast<TvrLinestyle*>(r->style);
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, "name: %ws\n", ls ? ls->name : u"");
  // An id of -1 marks a record without a linestyle, which the empty name alone would not show for
  // certain.
  itvrDumpPrintf(d, "id: %d\n", ls ? static_cast<int>(ls->hdr.id) : -1);
  itvrDumpPrintf(d, "space:%d\n\n", static_cast<int>(r->space));
  return 0;
}

// Common end of the circular and elliptic arc dumps; the callers print the header and their own
// radii first. Angles appear in the record's units, unconverted.
void dump_arc_tail(TvrDumpRecord* d, double a1, double a2, int32_t size, const float* c, float r) {
  itvrDumpPrintf(d, "angle1: %lf\n", a1);
  itvrDumpPrintf(d, "angle2: %lf\n", a2);
  itvrDumpPrintf(d, "size:   %d\n", static_cast<int>(size));
  sphere(d, "outline ", c, r);
  itvrDumpPrintf(d, "\n");
}
int dump_arc(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimArc*>(record);
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, "radius: %lf\n", static_cast<double>(r->radius));
  dump_arc_tail(d, r->angle1, r->angle2, r->size, r->bounding_center, r->bounding_radius);
  return 0;
}
int dump_elliptic_arc(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimEllipticArc*>(record);
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, "major radius: %lf\n", static_cast<double>(r->r_major));
  itvrDumpPrintf(d, "minor radius: %lf\n", static_cast<double>(r->r_minor));
  dump_arc_tail(d, r->angle1, r->angle2, r->size, r->bounding_center, r->bounding_radius);
  return 0;
}

int dump_tristrip(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrTriStripSet*>(record);
  itvrDumpSectionHeader(d, record);
  // The size is computed from the strip set by tvrTriStripFullSize, where the polyline dumps print
  // the record's size field. Strip vertices are not listed.
  itvrDumpPrintf(d, "total size: %d\n", static_cast<int>(tvrTriStripFullSize(r)));
  itvrDumpPrintf(d, "number of strips: %d\n", static_cast<int>(r->n_strips));
  itvrDumpPrintf(d, "\n");
  return 0;
}

int dump_text(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimText*>(record);
  itvrDumpSectionHeader(d, record);
  // The string is passed on as stored: the 0x0001 and 0x0002 run marks are not taken out first. A
  // null string prints as empty.
  itvrDumpPrintf(d, "text: %ws\n", r->text_string ? r->text_string : u"");
  itvrDumpPrintf(d, "ref point: (%lf, %lf, %lf)\n\n", r->start_point[0], r->start_point[1],
                 r->start_point[2]);
  return 0;
}

// The format must hold exactly one %lf, and the kind must use the TvrPrimDouble layout; height,
// rotation, slant and width factor do.
int dump_double(void* record, TvrDumpRecord* d, const char* format) {
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, format, static_cast<TvrPrimDouble*>(record)->value);
  return 0;
}
int dump_height(void* r, TvrDumpRecord* d) { return dump_double(r, d, "text height:%lf\n\n"); }
int dump_rotangle(void* r, TvrDumpRecord* d) {
  return dump_double(r, d, "text rotation angle:%lf\n\n");
}
int dump_slantangle(void* r, TvrDumpRecord* d) {
  return dump_double(r, d, "text slant angle:%lf\n\n");
}
int dump_widthfactor(void* r, TvrDumpRecord* d) {
  return dump_double(r, d, "text width factor:%lf\n\n");
}
int dump_thickness(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimThickness*>(record);
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, "text thickness:%lf\n\n", r->thickness);
  itvrDumpPrintf(d, "text thickness target space:%d\n\n", static_cast<int>(r->space));
  return 0;
}
// The counterpart of dump_double for on/off records: the format takes a single %d, to which the
// value is widened.
int dump_switch(void* record, TvrDumpRecord* d, const char* format) {
  itvrDumpSectionHeader(d, record);
  itvrDumpPrintf(d, format, static_cast<int>(static_cast<TvrPrimSwitch*>(record)->value));
  return 0;
}
int dump_mirrored(void* r, TvrDumpRecord* d) { return dump_switch(r, d, "text mirrored:%d\n\n"); }
int dump_underlined(void* r, TvrDumpRecord* d) {
  return dump_switch(r, d, "text underlined:%d\n\n");
}

// Shared by the msspec and symbol reference dumps, which print their header first. The loop
// follows the matrix's own row count, but three values are printed from each row.
void dump_placement(TvrDumpRecord* d, const TvrPlacementDesc& p) {
  itvrDumpPrintf(d, "displace: %d\n", static_cast<int>(p.displace_in_target));
  itvrDumpPrintf(d, "rotate: %d\n", static_cast<int>(p.rotate_in_target));
  itvrDumpPrintf(d, "scale: %d\n", static_cast<int>(p.scale_in_target));
  itvrDumpPrintf(d, "space: %d\n", static_cast<int>(p.target_space));
  itvrDumpPrintf(d, "Alignment:\n");
  for (const auto& row : p.alignment.matrix)
    itvrDumpPrintf(d, "    %lf,  %lf,  %lf\n", row[0], row[1], row[2]);
  itvrDumpPrintf(d, "\n");
}
int dump_msspec(void* record, TvrDumpRecord* d) {
  itvrDumpSectionHeader(d, record);
  dump_placement(d, static_cast<TvrPrimMsspec*>(record)->msspec);
  return 0;
}
int dump_symbolref(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimSymbolRef*>(record);
  itvrDumpSectionHeader(d, record);
  // As with linestyles, -1 stands for no symbol. The placement is part of the record, so it is
  // printed even then.
  itvrDumpPrintf(d, "symbol id: %d\n", r->symbol ? static_cast<int>(tvrHeader(r->symbol)->id) : -1);
  dump_placement(d, r->propc);
  return 0;
}

int dump_classmask(void* record, TvrDumpRecord* d) {
  itvrDumpSectionHeader(d, record);
  // Printed as a signed number, so a mask with bit 31 set shows as negative: 0xffffffff appears as
  // -1.
  itvrDumpPrintf(d, "classmask: %d\n", static_cast<int>(static_cast<TvrPrimWord*>(record)->value));
  itvrDumpPrintf(d, "\n");
  return 0;
}

int dump_imageref(void* record, TvrDumpRecord* d) {
  auto* r = static_cast<TvrPrimImageref*>(record);
  auto* image = static_cast<TvrImage*>(r->p_image);
  itvrDumpSectionHeader(d, record);
  // Without an image the size reads 0 X 0. The sub-rectangle and origin belong to the record, not
  // the image, and are printed regardless.
  itvrDumpPrintf(d, "image size: (%d X %d) \n", image ? static_cast<int>(image->width) : 0,
                 image ? static_cast<int>(image->height) : 0);
  itvrDumpPrintf(d, "sub-rect: (%d, %d)  (%d, %d) \n", static_cast<int>(r->sub_rectangle[0]),
                 static_cast<int>(r->sub_rectangle[1]), static_cast<int>(r->sub_rectangle[2]),
                 static_cast<int>(r->sub_rectangle[3]));
  itvrDumpPrintf(d, "origin: (%lf, %lf, %lf) \n\n", double{r->origin[0]}, double{r->origin[1]},
                 double{r->origin[2]});
  return 0;
}

// ---- Persistence handlers ----

TvrPersistMgr* mgr_of(void* m) { return static_cast<TvrPersistMgr*>(m); }
// A record that refers to nothing counts as success, so an unset reference does not fail the save.
// Otherwise the manager's own result goes back to the caller.
int add_or_none(void* m, void* object) {
  return object ? itvrPersistmgrAddObject(mgr_of(m), object) : TVR_OK;
}
int save_linestyle(void* r, void* m) { return add_or_none(m, static_cast<TvrPrimLinestyle*>(r)->style); }
int save_objectref(void* r, void* m) { return add_or_none(m, static_cast<TvrPrimObjectRef*>(r)->object); }
int save_surfprop(void* r, void* m) { return add_or_none(m, static_cast<TvrPrimSurfprop*>(r)->surfprop); }
int save_imageref(void* r, void* m) { return add_or_none(m, static_cast<TvrPrimImageref*>(r)->p_image); }
int save_symbolref(void* r, void* m) { return add_or_none(m, static_cast<TvrPrimSymbolRef*>(r)->symbol); }
// A plain colour is complete in its word and needs nothing added. Just an index, which means
// something solely through its colorref, leads to an object to save.
int save_color(void* r, void* m) {
  const uint32_t w = static_cast<TvrPrimWord*>(r)->value;
  if (!(w & TVR_COLORREF_INDEX_BIT)) return TVR_OK;
  TvrColorref* ref = nullptr;
  // An index that does not resolve is treated like a plain colour: nothing is added and the save
  // goes on.
  if (itvrColorrefFromIndex(w, &ref) != TVR_OK || !ref) return TVR_OK;
  return itvrPersistmgrAddObject(mgr_of(m), ref);
}
// Not the same as a null entry in the table: null leaves the row's present save handler in place,
// while this one replaces it with a handler that adds nothing.
int save_nothing(void*, void*) { return TVR_OK; }

// One row of the registration table. A null dump or save means "leave the type row's handler as it
// is", not "clear it".
struct Handlers {
  int32_t kind;
  TvrDumpHandler dump;
  TvrSaveHandler save;
};
// Add a kind here to give it handlers. A kind whose record points at an object needs a save entry,
// or this table contributes nothing towards storing that object. Order has no effect while each
// kind is listed once; with a duplicate, the later non-null handlers would win.
const Handlers kHandlers[] = {
    {TVR_T_PRIM_LINE, dump_line, nullptr},
    {TVR_T_PRIM_MULTISPACELINE, dump_line, nullptr},
    {TVR_T_PRIM_MULTI_LINE, dump_multiline, nullptr},
    {TVR_T_PRIM_MULTI_POLYLINE, dump_multipolyline, nullptr},
    {TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT, dump_mpl_att, save_nothing},
    {TVR_T_PRIM_MULTI_POINT, dump_nothing, nullptr},
    {TVR_T_PRIM_ID, dump_id, nullptr},
    {TVR_T_PRIM_ECOLOR, dump_color, save_color},
    {TVR_T_PRIM_TEXT_COLOR, dump_color, save_color},
    {TVR_T_PRIM_SURFPROP, dump_surfprop, save_surfprop},
    {TVR_T_PRIM_LINEWIDTH, dump_linewidth, nullptr},
    {TVR_T_PRIM_LINESTYLE, dump_linestyle, save_linestyle},
    {TVR_T_PRIM_POINT_SIZE, dump_pointsize, nullptr},
    {TVR_T_PRIM_ARC, dump_arc, nullptr},
    {TVR_T_PRIM_ELLIPTIC_ARC, dump_elliptic_arc, nullptr},
    {TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT, dump_tristrip, save_nothing},
    {TVR_T_PRIM_TEXT, dump_text, nullptr},
    {TVR_T_PRIM_TEXT_FONT, dump_font, save_objectref},
    {TVR_T_PRIM_TEXT_HEIGHT, dump_height, nullptr},
    {TVR_T_PRIM_TEXT_THICKNESS, dump_thickness, nullptr},
    {TVR_T_PRIM_TEXT_ROTANGLE, dump_rotangle, nullptr},
    {TVR_T_PRIM_TEXT_SLANTANGLE, dump_slantangle, nullptr},
    {TVR_T_PRIM_TEXT_WIDTHFACTOR, dump_widthfactor, nullptr},
    {TVR_T_PRIM_TEXT_MIRRORED, dump_mirrored, nullptr},
    {TVR_T_PRIM_TEXT_UNDERLINED, dump_underlined, nullptr},
    {TVR_T_PRIM_SYMBOLREF, dump_symbolref, save_symbolref},
    {TVR_T_PRIM_MSSPEC, dump_msspec, nullptr},
    {TVR_T_PRIM_CLASS_MASK, dump_classmask, nullptr},
    {TVR_T_PRIM_IMAGEREF, dump_imageref, save_imageref},
};

}  // namespace

// Running it again just writes the same pointers, but a handler set elsewhere for a listed kind is
// overwritten wherever the table has a non-null entry.
void itvrPrimRegisterDumpHandlers() {
  for (const Handlers& h : kHandlers) {
    TvrTypeInfo* row = tvrTypeRow(h.kind);
    // A kind without a type row is passed over, and the remaining kinds are still registered.
    if (!row) continue;
    if (h.dump) row->dump_handler = h.dump;
    if (h.save) row->save_handler = h.save;
  }
}
