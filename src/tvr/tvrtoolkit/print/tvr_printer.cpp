// Printer types, printers and the printer manager.
#include "tvr/tvrtoolkit/print/tvr_printer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "platform/spooler/spooler.h"
#include "tvr/tvrtoolkit/print/tvr_plotter.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// Keeps the printers in one name-sorted list, found through the library context, and answers calls
// that create, look up, change and delete them. A printer takes its plotter functions, colour
// default and first paper from a fixed type row when it is made; later setters check requests
// against that row where the type restricts them. Entry points pass a gate or an object check
// before touching data. Start-up registers the printer type, publishes the manager and then makes
// two default printers, in that order, because creation looks the manager up; termination empties
// the list before freeing it.
constexpr int16_t kAll[TVR_PAPER_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The position of a row must equal its index field: itvrPrinterTypeRow goes by position, while
// TvrPrinterTypeFind and TvrPrinterGetType hand out the field.
const TvrPrinterType kTypes[TVR_PRINTER_TYPE_COUNT] = {
    {u"Postscript", 0, TVR_PCLASS_POSTSCRIPT, 0, 0, 1, 1, -1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {u"Color Postscript", 1, TVR_PCLASS_POSTSCRIPT, 0, 0, 2, 1, -1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {u"HPGL2", 2, TVR_PCLASS_HPGL, 0, 0, 2, 2, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {u"Laserjet 4", 3, TVR_PCLASS_HPGL, 1, 2, 1, 1, -1, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {u"Microsoft Print Manager", 4, TVR_PCLASS_PRINTMGR, 0, 0, 2, 1, -1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {u"Raster", 5, TVR_PCLASS_RASTER, 0, 0, 2, 1, -1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
};
static_assert(sizeof kAll == sizeof kTypes[0].papers);

// Indexed by the vendor field of a type row, so the order here is part of the table: 0 for five of
// the rows, 1 for "Laserjet 4".
const wchar16* const kVendors[TVR_PRINTER_VENDOR_COUNT] = {u"Generic", u"Hewlett Packard"};

// Made with new and freed with delete, because the vector needs its constructor and destructor.
// Termination deletes the listed printers; current is a plain pointer that has to be cleared when
// its printer goes.
struct PrinterMgr {
  TvrObjectHeader hdr;
  std::vector<TvrPrinter*> printers;  // sorted by name
  TvrPrinter* current = nullptr;
};

// Null without a library context, before the defaults are made and after termination, so callers
// test it.
PrinterMgr* mgr() {
  TvrLibraryContext* c = itvrGetContext();
  return c ? static_cast<PrinterMgr*>(c->managers[TVR_MGR_PRINTER]) : nullptr;
}

// Accepts 1 to 79 characters. The upper bound leaves room for the terminator in the 80-element
// name array, which wstr_copy fills without being given a size.
bool name_ok(const wchar16* name) {
  if (!name) return false;
  int n = wstr_len(name);
  return n >= 1 && n < TVR_PRINTER_NAME_SIZE;
}

bool name_less(const TvrPrinter* p, const wchar16* name) { return wstr_cmp(p->name, name) < 0; }

// The first printer whose name is not less than the given one, or end. Callers still have to
// compare for equality: with the two default printers, "Generic Foo" lands on "Generic HPGL2",
// which is the insert position and not a match.
std::vector<TvrPrinter*>::iterator lower(PrinterMgr* m, const wchar16* name) {
  return std::lower_bound(m->printers.begin(), m->printers.end(), name, name_less);
}

// Both refuse a null printer or an object of another type, so callers may dereference p once they
// return TVR_OK.
TvrStatus change(TvrPrinter* p) { return itvrObjectBeginChange(p, TVR_T_PRINTER); }
TvrStatus read(TvrPrinter* p) { return itvrObjectCheckReadable(p, TVR_T_PRINTER); }

// A null text leaves the slot null, which the getters turn into an empty string through or_empty.
void set_string(wchar16** slot, const wchar16* text) {
  if (*slot) rlsmem_and_null(slot);
  if (text) *slot = wstr_dup(text);
}

const wchar16* or_empty(const wchar16* s) { return s ? s : u""; }

// Chosen once, when the printer is made. The raster class has no plotter, so code that uses ops
// must expect null there; an unknown class is a broken type table and goes to the crash report.
const TvrPlotterOps* ops_of_class(int32_t klass) {
  switch (klass) {
    case 0:
    case 1: return itvrPsPlotterOps();
    case TVR_PCLASS_HPGL: return itvrHpglPlotterOps();
    case TVR_PCLASS_PRINTMGR: return itvrMsPrintmgrOps();
    case TVR_PCLASS_RASTER: return nullptr;
    default:
      dbg_err_crash("itvrPrinterCreate", "cannot get printer fncs");
      return nullptr;
  }
}

// Releases just the getmem blocks. The output file, target image and device context belong to
// others, so they are not closed or freed here.
void free_owned(TvrPrinter* p) {
  if (p->description) rlsmem_and_null(&p->description);
  if (p->output_name) rlsmem_and_null(&p->output_name);
  if (p->text) rlsmem_and_null(&p->text);
  if (p->device_mode) rlsmem_and_null(&p->device_mode);
  if (p->device_name) rlsmem_and_null(&p->device_name);
  p->device_context = 0;
}

// Frees what the printer owns, not the printer's own storage, which stays with the object layer
// that calls this from the type row.
int delete_handler(void** handle) {
  free_owned(static_cast<TvrPrinter*>(*handle));
  return 0;
}

}  // namespace

const TvrPrinterType* itvrPrinterTypeRow(int32_t index) {
  return index >= 0 && index < TVR_PRINTER_TYPE_COUNT ? &kTypes[index] : nullptr;
}

// Slots 0 and 1 hold the extent, 2 to 9 four low/high pairs of 0 and 10, and slot 10 the zoom of
// 1; the last three start at zero.
void itvrPlacementInit(double* k) {
  const double init[TVR_PLACEMENT_DOUBLES] = {1, 1, 0, 10, 0, 10, 0, 10, 0, 10, 1, 0, 0, 0};
  std::memcpy(k, init, sizeof init);
}

TvrStatus TvrPrinterPlacementInit(double* block) {
  if (!block) return TVR_NULL_OUTPUT;
  itvrPlacementInit(block);
  return TVR_OK;
}

// ---- Life ----

TvrStatus itvrPrinterCreate(const wchar16* name, int32_t type_index, const wchar16* description,
                            TvrPrinter** out) {
  // Builds a printer without entering it in the manager's list; TvrPrinterCreate adds the name
  // check and the insertion. Arguments are checked before the object is allocated, so a refusal
  // leaves nothing to undo.
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  const TvrPrinterType* type = itvrPrinterTypeRow(type_index);
  if (!name_ok(name) || !type) return TVR_INVALID;
  void* h = nullptr;
  if (itvrObjectInit(itvrGetContext(), &h, TVR_T_PRINTER) != TVR_OK || !h) return TVR_FAILED;
  auto* p = static_cast<TvrPrinter*>(h);
  wstr_copy(p->name, name);
  p->type = type;
  p->ops = ops_of_class(type->printer_class);
  if (description) p->description = wstr_dup(description);
  // Options 1 and 2 both start with colour on, so a switchable type prints in colour until
  // TvrPrinterSetColor turns it off.
  p->color = type->color_option != 0 ? 1 : 0;
  // The first paper the type supports becomes the default. "Laserjet 4" has ones at 0 and 6, so it
  // starts with row 0.
  for (int32_t i = 0; i < TVR_PAPER_COUNT; i++) {
    if (type->papers[i]) {
      p->paper = *itvrPaperRow(i);
      break;
    }
  }
  p->output_kind = TVR_OUTPUT_PRINTER;
  p->output_format = TVR_FORMAT_EPS;
  itvrPlacementInit(p->placement);
  p->page_eject = 1;
  *out = p;
  return TVR_OK;
}

// A taken name is not an overwrite: the caller gets TVR_EXISTS with the existing printer, and the
// type and description passed in are ignored.
TvrStatus TvrPrinterCreate(const wchar16* name, int32_t type_index, const wchar16* description,
                           TvrPrinter** out) {
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  PrinterMgr* m = mgr();
  if (!m) return TVR_FAILED;
  if (!name_ok(name)) return TVR_INVALID;
  // One search serves both the duplicate test and the insertion. The position stays valid because
  // itvrPrinterCreate does not touch the list.
  auto at = lower(m, name);
  if (at != m->printers.end() && wstr_cmp((*at)->name, name) == 0) {
    if (out) *out = *at;
    return TVR_EXISTS;
  }
  TvrPrinter* p = nullptr;
  TvrStatus rc = itvrPrinterCreate(name, type_index, description, &p);
  if (rc != TVR_OK) return rc;
  m->printers.insert(at, p);
  if (out) *out = p;
  return TVR_OK;
}

// The list and the current pointer must let go of the printer before the object is deleted, or
// later lookups would read freed memory. A printer that was never listed is deleted as well.
TvrStatus TvrPrinterDelete(TvrPrinter* p) {
  TvrStatus rc = change(p);
  if (rc != TVR_OK) return rc;
  PrinterMgr* m = mgr();
  if (m) {
    auto it = std::find(m->printers.begin(), m->printers.end(), p);
    if (it != m->printers.end()) m->printers.erase(it);
    if (m->current == p) m->current = nullptr;
  }
  // The object layer takes the address of a handle, so a local copy is passed; the caller's own
  // pointer keeps its old value and must not be used again.
  void* h = p;
  return itvrObjectDelete(&h);
}

// The name in use is part of the duplicate test, so renaming a printer to its present name answers
// TVR_EXISTS.
TvrStatus TvrPrinterRename(TvrPrinter* p, const wchar16* name) {
  TvrStatus rc = change(p);
  if (rc != TVR_OK) return rc;
  if (!name_ok(name)) return TVR_INVALID;
  PrinterMgr* m = mgr();
  if (!m) return TVR_FAILED;
  auto at = lower(m, name);
  if (at != m->printers.end() && wstr_cmp((*at)->name, name) == 0) return TVR_EXISTS;
  // The printer leaves the list before its name changes, since a changed name in the old place
  // would break the sort order that lower relies on. The erase also shifts positions, so the
  // insert searches again instead of reusing the first result.
  auto it = std::find(m->printers.begin(), m->printers.end(), p);
  if (it != m->printers.end()) m->printers.erase(it);
  wstr_copy(p->name, name);
  m->printers.insert(lower(m, name), p);
  return TVR_OK;
}

// Once the gate and the output check are passed, *out is null for every result but TVR_OK.
TvrStatus TvrPrinterFind(const wchar16* name, TvrPrinter** out) {
  if (tvrGateRead() != TVR_OK) return TVR_FAILED;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  if (!name_ok(name)) return TVR_INVALID;
  PrinterMgr* m = mgr();
  if (!m) return TVR_FAILED;
  auto at = lower(m, name);
  if (at == m->printers.end() || wstr_cmp((*at)->name, name) != 0) return TVR_NOT_FOUND;
  *out = *at;
  return TVR_OK;
}

// Meant to be called twice: first for the count, then with an array of that size. The pointers
// come in name order and still belong to the manager.
TvrStatus TvrPrinterGetList(int32_t* count, TvrPrinter** array) {
  if (tvrGateRead() != TVR_OK) return TVR_FAILED;
  if (!count) return TVR_NULL_OUTPUT;
  PrinterMgr* m = mgr();
  if (!m) return TVR_FAILED;
  *count = static_cast<int32_t>(m->printers.size());
  if (array) std::copy(m->printers.begin(), m->printers.end(), array);
  return TVR_OK;
}

TvrStatus TvrPrinterGetCurrent(TvrPrinter** out) {
  if (tvrGateRead() != TVR_OK) return TVR_FAILED;
  if (!out) return TVR_NULL_OUTPUT;
  PrinterMgr* m = mgr();
  if (!m) return TVR_FAILED;
  *out = m->current;
  return TVR_OK;
}

// Null is refused by the object check, so this cannot clear the current printer; deleting it does.
TvrStatus TvrPrinterSetCurrent(TvrPrinter* p) {
  TvrStatus rc = change(p);
  if (rc != TVR_OK) return rc;
  PrinterMgr* m = mgr();
  if (!m) return TVR_FAILED;
  m->current = p;
  return TVR_OK;
}

// ---- Types ----

TvrStatus TvruGetSupportedPrintertypes(int32_t* vendor_count, wchar16*** vendor_names,
                                       wchar16**** type_names, int32_t** counts) {
  // Gathers the types of one vendor at a time, drops repeated names, sorts, then copies. With the
  // present table vendor 0 gets "Color Postscript", "HPGL2", "Microsoft Print Manager",
  // "Postscript" and "Raster", and vendor 1 gets "Laserjet 4" alone.
  if (tvrGateRead() != TVR_OK) return TVR_FAILED;
  if (!vendor_count || !vendor_names || !type_names || !counts) return TVR_NULL_OUTPUT;
  *vendor_count = TVR_PRINTER_VENDOR_COUNT;
  *vendor_names = static_cast<wchar16**>(getmem(sizeof(wchar16*) * TVR_PRINTER_VENDOR_COUNT));
  *type_names = static_cast<wchar16***>(getmem(sizeof(wchar16**) * TVR_PRINTER_VENDOR_COUNT));
  *counts = static_cast<int32_t*>(getmem(sizeof(int32_t) * TVR_PRINTER_VENDOR_COUNT));
  for (int v = 0; v < TVR_PRINTER_VENDOR_COUNT; v++) {
    (*vendor_names)[v] = wstr_dup(kVendors[v]);
    std::vector<const wchar16*> names;
    for (const TvrPrinterType& t : kTypes) {
      if (t.vendor != v) continue;
      bool seen = false;
      for (const wchar16* n : names) seen = seen || wstr_cmp(n, t.name) == 0;
      if (seen) {
        // Recorded only: a warning about the static table, not a failure.
        tvrSetStatus(TVR_FAILED_WITH_MESSAGE,
                     "TvruGetSupportedPrintertypes: duplicate printer types");
        continue;
      }
      names.push_back(t.name);
    }
    std::sort(names.begin(), names.end(),
              [](const wchar16* a, const wchar16* b) { return wstr_cmp(a, b) < 0; });
    // The extra slot keeps the request above zero bytes for a vendor without types. It is not
    // filled in, so readers must go by counts and not look for a null at the end.
    wchar16** list = static_cast<wchar16**>(getmem(static_cast<int>(sizeof(wchar16*) * (names.size() + 1))));
    for (size_t i = 0; i < names.size(); i++) list[i] = wstr_dup(names[i]);
    (*type_names)[v] = list;
    (*counts)[v] = static_cast<int32_t>(names.size());
  }
  return TVR_OK;
}

void itvrPrinterTypesFree(int32_t vendor_count, wchar16** vendor_names, wchar16*** type_names,
                          int32_t* counts) {
  // Accepts null for the arrays, but counts is what gives the length of the inner lists: without
  // it the names inside them are not released.
  for (int32_t v = 0; v < vendor_count; v++) {
    if (vendor_names && vendor_names[v]) rlsmem(vendor_names[v]);
    if (type_names && type_names[v]) {
      for (int32_t i = 0; counts && i < counts[v]; i++) rlsmem(type_names[v][i]);
      rlsmem(type_names[v]);
    }
  }
  if (vendor_names) rlsmem(vendor_names);
  if (type_names) rlsmem(type_names);
  if (counts) rlsmem(counts);
}

// Ignores case, unlike printer names, which are compared exactly. On a miss *index is left as it
// was.
TvrStatus TvrPrinterTypeFind(const wchar16* name, int32_t* index) {
  if (!index) return TVR_NULL_OUTPUT;
  if (!name) return TVR_NOT_FOUND;
  for (const TvrPrinterType& t : kTypes) {
    if (wstr_icmp(name, t.name) == 0) {
      *index = t.index;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

// The caller owns the copy, whereas TvrPrinterGetType hands out a pointer into the static table.
TvrStatus TvrPrinterVendorName(int32_t vendor, wchar16** name) {
  if (!name) return TVR_NULL_OUTPUT;
  if (vendor != 0 && vendor != 1) return TVR_FAILED;
  *name = wstr_dup(kVendors[vendor]);
  return TVR_OK;
}

TvrStatus TvrPrinterGetType(TvrPrinter* p, int32_t* index, const wchar16** name) {
  TvrStatus rc = read(p);
  if (rc != TVR_OK) return rc;
  if (!index) return TVR_NULL_OUTPUT;
  *index = p->type->index;
  if (name) *name = p->type->name;
  return TVR_OK;
}

TvrStatus TvrPrinterGetName(TvrPrinter* p, const wchar16** name) {
  TvrStatus rc = read(p);
  if (rc != TVR_OK) return rc;
  if (!name) return TVR_NULL_OUTPUT;
  *name = p->name;
  return TVR_OK;
}

// ---- Settings ----

#define PRINTER_GETTER(Name, Type, expr)                    \
  TvrStatus TvrPrinterGet##Name(TvrPrinter* p, Type* out) { \
    TvrStatus rc = read(p);                                 \
    if (rc != TVR_OK) return rc;                            \
    if (!out) return TVR_NULL_OUTPUT;                       \
    *out = (expr);                                          \
    return TVR_OK;                                          \
  }
// These store the value as given, with no range check. Settings that depend on the type have their
// own functions below.
#define PRINTER_SETTER(Name, Type, field)                  \
  TvrStatus TvrPrinterSet##Name(TvrPrinter* p, Type value) { \
    TvrStatus rc = change(p);                              \
    if (rc != TVR_OK) return rc;                           \
    p->field = value;                                      \
    return TVR_OK;                                         \
  }

// The string getters go through or_empty, so callers get an empty string and not null. The image
// and file getters return borrowed pointers, which may be null.
PRINTER_GETTER(Description, const wchar16*, or_empty(p->description))
PRINTER_GETTER(Text, const wchar16*, or_empty(p->text))
PRINTER_GETTER(Color, int32_t, p->color)
PRINTER_GETTER(PenMode, int32_t, p->pen_mode)
PRINTER_GETTER(Resolution, int32_t, p->resolution)
PRINTER_GETTER(OutputFormat, int32_t, p->output_format)
PRINTER_GETTER(ColorMap, int32_t, p->color_map)
PRINTER_GETTER(PageEject, int16_t, p->page_eject)
PRINTER_GETTER(TargetImage, TvrImage*, p->target_image)
PRINTER_GETTER(OutputFile, VykFile*, p->output_file)
PRINTER_SETTER(Resolution, int32_t, resolution)
PRINTER_SETTER(OutputFormat, int32_t, output_format)
PRINTER_SETTER(ColorMap, int32_t, color_map)
PRINTER_SETTER(PageEject, int16_t, page_eject)
PRINTER_SETTER(TargetImage, TvrImage*, target_image)
PRINTER_SETTER(OutputFile, VykFile*, output_file)

TvrStatus TvrPrinterSetDescription(TvrPrinter* p, const wchar16* text) {
  TvrStatus rc = change(p);
  if (rc == TVR_OK) set_string(&p->description, text);
  return rc;
}

TvrStatus TvrPrinterSetText(TvrPrinter* p, const wchar16* text) {
  TvrStatus rc = change(p);
  if (rc == TVR_OK) set_string(&p->text, text);
  return rc;
}

TvrStatus TvrPrinterSetColor(TvrPrinter* p, int32_t on) {
  TvrStatus rc = change(p);
  if (rc != TVR_OK) return rc;
  // A fixed type accepts just its own value: option 1 takes 1, option 0 takes 0, and repeating
  // that value succeeds. Option 2 stores whatever is passed.
  int32_t option = p->type->color_option;
  if ((option == 1 && on != 1) || (option == 0 && on != 0)) return TVR_NOT_SUPPORTED;
  p->color = on;
  return TVR_OK;
}

// The first entry is the value a new printer of this type starts with: a switchable type answers 1
// then 0, a fixed one its single value.
TvrStatus TvrPrinterGetColorOptions(TvrPrinter* p, int32_t* count, int32_t* options) {
  TvrStatus rc = read(p);
  if (rc != TVR_OK) return rc;
  if (!count || !options) return TVR_NULL_OUTPUT;
  if (p->type->color_option == 2) {
    *count = 2;
    options[0] = 1;
    options[1] = 0;
  } else {
    *count = 1;
    options[0] = p->type->color_option != 0;
  }
  return TVR_OK;
}

TvrStatus TvrPrinterSetPenMode(TvrPrinter* p, int32_t mode) {
  TvrStatus rc = change(p);
  if (rc != TVR_OK) return rc;
  if (p->type->printer_class != TVR_PCLASS_HPGL) return TVR_NOT_SUPPORTED;
  p->pen_mode = mode;
  return TVR_OK;
}

// For a type without pen modes this succeeds with a count of 0 and leaves options unwritten, so
// read no further than the count.
TvrStatus TvrPrinterGetPenModeOptions(TvrPrinter* p, int32_t* count, int32_t* options) {
  TvrStatus rc = read(p);
  if (rc != TVR_OK) return rc;
  if (!count || !options) return TVR_NULL_OUTPUT;
  *count = 0;
  if (p->type->printer_class == TVR_PCLASS_HPGL) {
    *count = 2;
    options[0] = 0;
    options[1] = 1;
  }
  return TVR_OK;
}

// An empty name is accepted and stored, and is not the same as no name: the PostScript plotter
// takes a stored name as the title even when it is empty, and looks at the kind only when there is
// none.
TvrStatus TvrPrinterSetOutput(TvrPrinter* p, int32_t kind, const wchar16* file_name) {
  TvrStatus rc = change(p);
  if (rc != TVR_OK) return rc;
  if (!file_name) return TVR_INVALID;
  p->output_kind = kind;
  set_string(&p->output_name, file_name);
  return TVR_OK;
}

TvrStatus TvrPrinterGetOutput(TvrPrinter* p, int32_t* kind, const wchar16** file_name) {
  TvrStatus rc = read(p);
  if (rc != TVR_OK) return rc;
  if (!kind || !file_name) return TVR_NULL_OUTPUT;
  *kind = p->output_kind;
  *file_name = or_empty(p->output_name);
  return TVR_OK;
}

TvrStatus TvrPrinterSetPaper(TvrPrinter* p, int32_t index, int32_t units, double width,
                             double height) {
  TvrStatus rc = change(p);
  if (rc != TVR_OK) return rc;
  // The range test must come first, as it guards the table lookup behind it.
  if (index < 0 || index >= TVR_PAPER_COUNT || !p->type->papers[index]) return TVR_INVALID;
  if (index == TVR_PAPER_VARIABLE || index == TVR_PAPER_VARIABLE_MM) {
    // Every output path divides by or allocates from this size.
    if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0) ||
        (units != TVR_PAPER_INCHES && units != TVR_PAPER_MM))
      return TVR_INVALID;
    p->paper = TvrPaper{index, units, width, height};
  } else {
    // A fixed row brings its own units and size, so the caller's units, width and height are
    // ignored here.
    p->paper = *itvrPaperRow(index);
  }
  return TVR_OK;
}

TvrStatus TvrPrinterGetPaper(TvrPrinter* p, int32_t* index, int32_t* units, double* width,
                             double* height) {
  TvrStatus rc = read(p);
  if (rc != TVR_OK) return rc;
  if (!index || !units || !width || !height) return TVR_NULL_OUTPUT;
  *index = p->paper.index;
  *units = p->paper.units;
  *width = p->paper.width;
  *height = p->paper.height;
  return TVR_OK;
}

TvrStatus TvrPrinterGetSupportedPapers(TvrPrinter* p, int32_t* count, int32_t* indices,
                                       wchar16** names, wchar16** descriptions) {
  TvrStatus rc = read(p);
  if (rc != TVR_OK) return rc;
  if (!count) return TVR_NULL_OUTPUT;
  // n counts supported papers and is also the write position, so the arrays are filled without
  // gaps. For "Laserjet 4" indices receives 0 and 6 and the count is 2.
  int32_t n = 0;
  for (int32_t i = 0; i < TVR_PAPER_COUNT; i++) {
    if (!p->type->papers[i]) continue;
    if (indices) indices[n] = i;
    if (names) names[n] = wstr_dup(itvrPaperNames()[i]);
    if (descriptions) descriptions[n] = wstr_dup(itvrPaperDescriptions()[i]);
    n++;
  }
  *count = n;
  return TVR_OK;
}

TvrStatus TvrPrinterSetDeviceName(TvrPrinter* p, const char* name) {
  TvrStatus rc = change(p);
  if (rc != TVR_OK) return rc;
  if (!name) return TVR_INVALID;
  if (p->device_name) rlsmem_and_null(&p->device_name);
  // The count includes the terminator, so the copy below brings it along.
  int n = static_cast<int>(std::strlen(name)) + 1;
  p->device_name = static_cast<char*>(getmem(n));
  std::memcpy(p->device_name, name, static_cast<size_t>(n));
  uint8_t* mode = nullptr;
  int32_t size = 0;
  rc = itvrPrinterReadDevmode(name, 0, nullptr, &mode, &size);
  if (rc != TVR_OK) return rc;
  // The old block is released once the new one is in hand, so a read that fails leaves the earlier
  // mode and its size together.
  if (p->device_mode) rlsmem_and_null(&p->device_mode);
  p->device_mode = mode;
  p->device_mode_size = size;
  return TVR_OK;
}

TvrStatus TvrPrinterSetDeviceContext(TvrPrinter* p, uintptr_t dc) {
  TvrStatus rc = change(p);
  if (rc != TVR_OK) return rc;
  if (!dc) return TVR_INVALID;
  // Replacing a different context is recorded as a status message but still goes ahead and returns
  // TVR_OK. The earlier context is not released here, since the printer does not own it.
  if (p->device_context && p->device_context != dc)
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "hDC on printer is not currently NULL");
  p->device_context = dc;
  return TVR_OK;
}

// Copies 14 doubles without looking at them, so the block must be that long.
TvrStatus TvrPrinterSetPlacement(TvrPrinter* p, const double* block) {
  TvrStatus rc = change(p);
  if (rc != TVR_OK) return rc;
  if (!block) return TVR_INVALID;
  std::memcpy(p->placement, block, sizeof p->placement);
  return TVR_OK;
}

TvrStatus TvrPrinterGetPlacement(TvrPrinter* p, double* block) {
  TvrStatus rc = read(p);
  if (rc != TVR_OK) return rc;
  if (!block) return TVR_FAILED;
  std::memcpy(block, p->placement, sizeof p->placement);
  return TVR_OK;
}

TvrStatus itvrPrinterReadDevmode(const char* device_name, int prompt, const uint8_t* input,
                                 uint8_t** out, int32_t* size) {
  // Asks the spooler twice: once without a buffer to learn the size, then again to fill a block of
  // that size. The outputs are cleared first, so a later failure leaves them null and 0.
  if (!device_name || !out || !size) return TVR_INVALID;
  *out = nullptr;
  *size = 0;
  SplPrinter* sp = nullptr;
  if (!spl_open_printer(device_name, &sp)) return TVR_FAILED;
  int32_t need = spl_document_properties(sp, device_name, nullptr, nullptr, 0);
  if (need <= 0) {
    spl_close_printer(sp);
    return TVR_FAILED;
  }
  auto* buffer = static_cast<uint8_t*>(getmem(need));
  int32_t mode = SPL_DM_OUT_BUFFER;
  if (prompt) mode |= SPL_DM_IN_PROMPT;
  if (input) mode |= SPL_DM_IN_BUFFER;
  int32_t answer = spl_document_properties(sp, device_name, buffer, input, mode);
  // Closed before the answer is looked at, so both outcomes release the handle. A prompt the user
  // cancels is not SPL_IDOK and ends as TVR_FAILED with the buffer freed.
  spl_close_printer(sp);
  if (answer != SPL_IDOK) {
    rlsmem(buffer);
    return TVR_FAILED;
  }
  *out = buffer;
  *size = need;
  return TVR_OK;
}

// ---- Start-up ----

TvrStatus itvrPrinterMgrCreateDefaults(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  TvrSession* s = tvrGetSession();
  // The type row and its delete handler must stand before the first printer is made, since objects
  // of this type are created and deleted through them.
  itvrTypeRowSet(s, TVR_T_PRINTER, "TVR_T_PRINTER", sizeof(TvrPrinter), 1);
  s->type_table[TVR_T_PRINTER].delete_handler = delete_handler;
  auto* m = new PrinterMgr;
  if (itvrObjectInitHeader(m, TVR_T_PRINTER_MGR) != TVR_OK) {
    delete m;
    return TVR_FAILED;
  }
  // Published before the printers are made, because TvrPrinterCreate finds the manager through
  // this slot. From here on a failure is undone by itvrPrinterMgrTerminate, which also deletes a
  // printer already made.
  context->managers[TVR_MGR_PRINTER] = m;
  TvrPrinter* hpgl = nullptr;
  TvrPrinter* ps = nullptr;
  TvrStatus rc = TvrPrinterCreate(u"Generic HPGL2", 2, u"Generic HPGL2", &hpgl);
  if (rc == TVR_OK) rc = TvrPrinterCreate(u"Generic Color Postscript", 1, u"Generic Color Postscript", &ps);
  if (rc != TVR_OK) {
    itvrPrinterMgrTerminate(context);
    return TVR_FAILED;
  }
  m->current = ps;
  return TVR_OK;
}

// A second call finds the slot null and returns TVR_OK. A printer that fails to delete makes the
// result TVR_FAILED but does not stop the loop, so the rest are still deleted.
TvrStatus itvrPrinterMgrTerminate(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  auto* m = static_cast<PrinterMgr*>(context->managers[TVR_MGR_PRINTER]);
  if (!m) return TVR_OK;
  TvrStatus rc = TVR_OK;
  while (!m->printers.empty()) {
    TvrPrinter* p = m->printers.front();
    m->printers.erase(m->printers.begin());
    void* h = p;
    if (itvrObjectDelete(&h) != TVR_OK) rc = TVR_FAILED;
  }
  // The manager came from new and itvrObjectInitHeader, so it is uncounted and deleted by hand
  // instead of through itvrObjectDelete.
  itvrObjectUncountInstance(m);
  delete m;
  context->managers[TVR_MGR_PRINTER] = nullptr;
  return rc;
}

// Installs the two functions in the start-up table without running them, so it has to be called
// before that step is reached.
void itvrRegisterPrinting() {
  itvrStartupSetEntry(TVR_STEP_PRINTER_MGR, itvrPrinterMgrCreateDefaults, itvrPrinterMgrTerminate);
}
