// The type rows of the primitive kinds: sizes, names, flags and handlers.
#include <cstring>

#include "tvr/tvrtoolkit/scene/tvr_prim_int.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"

namespace {

// Set by the layers' rows before the library starts, read at each start.
void (*g_installers[TVR_PRIM_INSTALL_COUNT])() = {};

// One row holds what the shared type table needs to know about a primitive kind. A null handler is
// written into the table as it stands, so null is how a row says the kind has no such step.
struct KindRow {
  int32_t kind;
  const char* name;
  // Eight kinds carry 0 here: the multi-line, multi-polyline, arc, text, multi-point, tri-strip,
  // attributed polyline and elliptic arc kinds. A walk over a block depends on this value, since
  // it is the distance to the next record.
  int32_t size;  // 0: variable, the record's second word
  int32_t flags;
  // In this table the delete and relocate handlers go together: the kinds with a variable size and
  // the image reference have both, the others neither. A new kind with pointers into its own
  // record needs the relocate handler, because blocks can move.
  TvrDeleteHandler del;
  // Null for the two obsolete colour kinds only.
  TvrPrimRecordHandler rec;
  // Null where the kind adds nothing to an outline, such as ids, colours, surface properties and
  // class masks.
  TvrPrimOutlineHandler out;
  TvrPrimRelocateHandler rel;
  TvrPrimFreeHandler fre;
};

// Short form to keep the rows readable. Sharing itvrPrimRecAttribute does not imply this flag:
// text height and text font use that handler and still have flags 0, while text colour has the
// flag.
constexpr int32_t kAttr = TVR_PRIM_ATTRIBUTE_KIND;

// Display, visit-display, dump and persistence slots are filled by the
// layers above through their installers; the text kind's outline asks the
// font layer, which measures text, through the text extent hook.
const KindRow kRows[] = {
    {TVR_T_PRIM_LINE, "TVR_T_PRIM_LINE", sizeof(TvrPrimLine), 0, nullptr, itvrPrimRecLine,
     itvrPrimLineOutline, nullptr, nullptr},
    {TVR_T_PRIM_ID, "TVR_T_PRIM_ID", sizeof(TvrPrimWord), 0, nullptr, itvrPrimRecId, nullptr,
     nullptr, nullptr},
    {TVR_T_PRIM_COLOR_OBSOLETE, "TVR_T_PRIM_COLOR_OBSOLETE", sizeof(TvrPrimWord), 0, nullptr,
     nullptr, nullptr, nullptr, nullptr},
    {TVR_T_PRIM_LINESTYLE, "TVR_T_PRIM_LINESTYLE", sizeof(TvrPrimLinestyle), kAttr, nullptr,
     itvrPrimRecAttribute, itvrPrimLinestyleOutline, nullptr, nullptr},
    {TVR_T_PRIM_LINEWIDTH, "TVR_T_PRIM_LINEWIDTH", sizeof(TvrPrimSize), kAttr, nullptr,
     itvrPrimRecAttribute, itvrPrimLineWidthOutline, nullptr, nullptr},
    {TVR_T_PRIM_MULTI_LINE, "TVR_T_PRIM_MULTI_LINE", 0, 0, itvrPrimMultiLineDelete,
     itvrPrimRecMultiLine, itvrPrimMultiLineOutline, itvrPrimMultiLineRelocate, nullptr},
    {TVR_T_PRIM_MULTI_POLYLINE, "TVR_T_PRIM_MULTI_POLYLINE", 0, 0, itvrPrimMultiPolylineDelete,
     itvrPrimRecMultiPolyline, itvrPrimMultiPolylineOutline, itvrPrimMultiPolylineRelocate,
     nullptr},
    {TVR_T_PRIM_ARC, "TVR_T_PRIM_ARC", 0, 0, itvrPrimArcDelete, itvrPrimRecArc,
     itvrPrimArcOutline, itvrPrimArcRelocate, itvrPrimArcRelease},
    {TVR_T_PRIM_TEXT_FONT, "TVR_T_PRIM_TEXT_FONT", sizeof(TvrPrimObjectRef), 0, nullptr,
     itvrPrimRecAttribute, itvrPrimTextAttributeOutline, nullptr, nullptr},
    {TVR_T_PRIM_TEXT_HEIGHT, "TVR_T_PRIM_TEXT_HEIGHT", sizeof(TvrPrimDouble), 0, nullptr,
     itvrPrimRecAttribute, itvrPrimTextAttributeOutline, nullptr, nullptr},
    {TVR_T_PRIM_TEXT_THICKNESS, "TVR_T_PRIM_TEXT_THICKNESS", sizeof(TvrPrimThickness), 0,
     nullptr, itvrPrimRecAttribute, itvrPrimTextThicknessOutline, nullptr, nullptr},
    {TVR_T_PRIM_TEXT_ROTANGLE, "TVR_T_PRIM_TEXT_ROTANGLE", sizeof(TvrPrimDouble), 0, nullptr,
     itvrPrimRecAttribute, itvrPrimTextAttributeOutline, nullptr, nullptr},
    {TVR_T_PRIM_TEXT_SLANTANGLE, "TVR_T_PRIM_TEXT_SLANTANGLE", sizeof(TvrPrimDouble), 0, nullptr,
     itvrPrimRecAttribute, itvrPrimTextAttributeOutline, nullptr, nullptr},
    {TVR_T_PRIM_TEXT_MIRRORED, "TVR_T_PRIM_TEXT_MIRRORED", sizeof(TvrPrimSwitch), 0, nullptr,
     itvrPrimRecAttribute, itvrPrimTextAttributeOutline, nullptr, nullptr},
    {TVR_T_PRIM_TEXT, "TVR_T_PRIM_TEXT", 0, 0, itvrPrimTextDelete, itvrPrimRecText,
     itvrPrimTextOutline,
     itvrPrimTextRelocate, nullptr},
    {TVR_T_PRIM_SYMBOLREF, "TVR_T_PRIM_SYMBOLREF", sizeof(TvrPrimSymbolRef), 0, nullptr,
     itvrPrimRecSymbolRef, itvrPrimSymbolRefOutline, nullptr, nullptr},
    {TVR_T_PRIM_MSSPEC, "TVR_T_PRIM_MSSPEC", sizeof(TvrPrimMsspec), 0, nullptr,
     itvrPrimRecAttribute, itvrPrimMsspecOutline, nullptr, nullptr},
    {TVR_T_PRIM_MULTI_POINT, "TVR_T_PRIM_MULTI_POINT", 0, 0, itvrPrimMultiPointDelete,
     itvrPrimRecMultiPoint, itvrPrimMultiPointOutline, itvrPrimMultiPointRelocate, nullptr},
    {TVR_T_PRIM_POINT_SIZE, "TVR_T_PRIM_POINT_SIZE", sizeof(TvrPrimSize), kAttr, nullptr,
     itvrPrimRecAttribute, itvrPrimPointSizeOutline, nullptr, nullptr},
    {TVR_T_PRIM_COLORREF_OBSOLETE, "TVR_T_PRIM_COLORREF_OBSOLETE", sizeof(TvrPrimObjectRef), 0,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT, "TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT", 0,
     TVR_PRIM_NEEDS_SHADE, itvrPrimTriStripSetDelete, itvrPrimRecTriStripSet,
     itvrPrimTriStripSetOutline, itvrPrimTriStripSetRelocate, itvrPrimTriStripSetRelease},
    {TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT, "TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT", 0, 0,
     itvrPrimMultiPolylineWithAttDelete, itvrPrimRecMultiPolylineWithAtt,
     itvrPrimMultiPolylineWithAttOutline, itvrPrimMultiPolylineWithAttRelocate, nullptr},
    {TVR_T_PRIM_ELLIPTIC_ARC, "TVR_T_PRIM_ELLIPTIC_ARC", 0, 0, itvrPrimEllipticArcDelete,
     itvrPrimRecEllipticArc, itvrPrimEllipticArcOutline, itvrPrimEllipticArcRelocate,
     itvrPrimEllipticArcRelease},
    {TVR_T_PRIM_TEXT_COLOR, "TVR_T_PRIM_TEXT_COLOR", sizeof(TvrPrimWord), kAttr, nullptr,
     itvrPrimRecAttribute, nullptr, nullptr, nullptr},
    {TVR_T_PRIM_CLASS_MASK, "TVR_T_PRIM_CLASS_MASK", sizeof(TvrPrimWord), 0, nullptr,
     itvrPrimRecClassMask, nullptr, nullptr, nullptr},
    {TVR_T_PRIM_TEXT_WIDTHFACTOR, "TVR_T_PRIM_TEXT_WIDTHFACTOR", sizeof(TvrPrimDouble), 0,
     nullptr, itvrPrimRecAttribute, itvrPrimTextAttributeOutline, nullptr, nullptr},
    {TVR_T_PRIM_TEXT_UNDERLINED, "TVR_T_PRIM_TEXT_UNDERLINED", sizeof(TvrPrimSwitch), 0, nullptr,
     itvrPrimRecAttribute, itvrPrimTextAttributeOutline, nullptr, nullptr},
    {TVR_T_PRIM_SURFPROP, "TVR_T_PRIM_SURFPROP", sizeof(TvrPrimSurfprop), kAttr, nullptr,
     itvrPrimRecAttribute, nullptr, nullptr, nullptr},
    {TVR_T_PRIM_IMAGEREF, "TVR_T_PRIM_IMAGEREF", sizeof(TvrPrimImageref), 0,
     itvrPrimImagerefDelete, itvrPrimRecImageref, itvrPrimImagerefOutline,
     itvrPrimImagerefRelocate, itvrPrimImagerefRelease},
    {TVR_T_PRIM_MULTISPACELINE, "TVR_T_PRIM_MULTISPACELINE", sizeof(TvrPrimLine), 0, nullptr,
     itvrPrimRecMultispaceLine, itvrPrimLineOutline, nullptr, nullptr},
    {TVR_T_PRIM_ECOLOR, "TVR_T_PRIM_ECOLOR", sizeof(TvrPrimWord), kAttr, nullptr,
     itvrPrimRecAttribute, nullptr, nullptr, nullptr},
};
// Adding or removing a row means changing this number too, so a row lost in a merge stops the
// build. It counts rows only and does not notice a kind entered twice or under the wrong name.
static_assert(sizeof kRows / sizeof kRows[0] == 31, "the primitive kinds");

}  // namespace

// Runs at each library start and rebuilds the rows in a fixed order: session state is reset, the
// block type is registered, then the primitive kinds, then the layers' additions.
void itvrPrimRegisterTypes(TvrSession* session) {
  itvrPrimResetSessionState();
  itvrPrimdataRegisterTypes(session);
  for (const KindRow& k : kRows) {
    // The row has to be entered before tvrTypeRow can hand it back for the flags and handlers
    // below.
    itvrTypeRowSet(session, k.kind, k.name, k.size, 0);
    TvrTypeInfo* row = tvrTypeRow(k.kind);
    // Flags and the five handlers are assigned outright, so whatever an earlier start left in
    // these slots is replaced.
    row->flags = k.flags;
    row->delete_handler = k.del;
    row->record_handler = k.rec;
    row->outline_handler = k.out;
    row->relocate_handler = k.rel;
    row->free_handler = k.fre;
  }
  // Installers come last because they fill slots of rows that must already exist. Run earlier, a
  // handler they put in one of the five slots above would be overwritten by the loop.
  for (void (*install)() : g_installers)
    if (install) install();
}

// Stores one function per slot; a second call for the same slot replaces the first, and null
// empties it. A slot outside the range is ignored without a report. Nothing is run here, so a call
// made after itvrPrimRegisterTypes takes effect at the next start.
void itvrPrimSetKindInstaller(TvrPrimKindInstaller slot, void (*install)()) {
  if (slot >= 0 && slot < TVR_PRIM_INSTALL_COUNT) g_installers[slot] = install;
}
