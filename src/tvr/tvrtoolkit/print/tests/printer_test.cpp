// Printers, printer types and the manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "platform/spooler/spooler.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_plotter.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"

namespace {

class PrinterTest : public LibraryTest {
 protected:
  TvrPrinter* make(const char16_t* name, int32_t type) {
    TvrPrinter* p = nullptr;
    EXPECT_EQ(TvrPrinterCreate(name, type, nullptr, &p), TVR_OK);
    return p;
  }
  std::vector<std::u16string> names() {
    int32_t n = 0;
    // The first call passes no array and fetches just the count; the second fills an array of that
    // size. The printers stay owned by the library.
    EXPECT_EQ(TvrPrinterGetList(&n, nullptr), TVR_OK);
    std::vector<TvrPrinter*> list(static_cast<size_t>(n));
    EXPECT_EQ(TvrPrinterGetList(&n, list.data()), TVR_OK);
    std::vector<std::u16string> out;
    // Names are copied, so the result stays valid after a printer is renamed or deleted.
    for (TvrPrinter* p : list) out.emplace_back(p->name);
    return out;
  }
};

TEST_F(PrinterTest, StartupDefaultsAndDuplicates) {
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"Generic Color Postscript", u"Generic HPGL2"}));
  TvrPrinter* current = nullptr;
  ASSERT_EQ(TvrPrinterGetCurrent(&current), TVR_OK);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(std::u16string(current->name), u"Generic Color Postscript");
  EXPECT_EQ(current->ops, itvrPsPlotterOps());
  TvrPrinter* found = nullptr;
  ASSERT_EQ(TvrPrinterFind(u"Generic HPGL2", &found), TVR_OK);
  TvrPrinter* again = nullptr;
  // A duplicate name is reported with its own status, and the output still receives the printer
  // that already has the name, not null.
  EXPECT_EQ(TvrPrinterCreate(u"Generic HPGL2", 2, nullptr, &again), TVR_EXISTS);
  EXPECT_EQ(again, found);
  EXPECT_EQ(found->ops, itvrHpglPlotterOps());
  const wchar16* d = nullptr;
  ASSERT_EQ(TvrPrinterGetDescription(found, &d), TVR_OK);
  EXPECT_EQ(std::u16string(d), u"Generic HPGL2");
  // Printer names are compared with case, unlike the printer type names, which are found in any
  // case.
  EXPECT_EQ(TvrPrinterFind(u"generic hpgl2", &found), TVR_NOT_FOUND);
}

TEST_F(PrinterTest, NamesAreCheckedOnCreateRenameAndFind) {
  // These two lengths sit on either side of the limit: 79 characters is the longest name accepted.
  std::u16string n79(79, u'x'), n80(80, u'x');
  struct Case {
    const char* name;
    std::u16string text;
    TvrStatus create, rename, find;
  } const kCases[] = {
      {"79 characters", n79, TVR_OK, TVR_OK, TVR_OK},
      {"80 characters", n80, TVR_INVALID, TVR_INVALID, TVR_INVALID},
      {"empty", u"", TVR_INVALID, TVR_INVALID, TVR_INVALID},
  };
  TvrPrinter* p = make(u"mover", 5);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrPrinter* q = nullptr;
    EXPECT_EQ(TvrPrinterCreate(c.text.c_str(), 0, nullptr, &q), c.create);
    // The new printer must go before the rename below, which uses the same text and would
    // otherwise end in TVR_EXISTS.
    if (q) { EXPECT_EQ(TvrPrinterDelete(q), TVR_OK); }
    EXPECT_EQ(TvrPrinterRename(p, c.text.c_str()), c.rename);
    // For the valid name this finds the printer that was renamed one line earlier; the invalid
    // ones are refused as malformed, not reported as not found.
    EXPECT_EQ(TvrPrinterFind(c.text.c_str(), &q), c.find == TVR_OK ? TVR_OK : c.find);
    // Restores the name so that the next case starts from the same state.
    if (c.rename == TVR_OK) { ASSERT_EQ(TvrPrinterRename(p, u"mover"), TVR_OK); }
  }
  EXPECT_EQ(TvrPrinterRename(p, u"Generic HPGL2"), TVR_EXISTS);
  // Renaming keeps the list sorted.
  ASSERT_EQ(TvrPrinterRename(p, u"A first"), TVR_OK);
  EXPECT_EQ(names().front(), u"A first");
  // There are six printer types, numbered 0 to 5, so 6 is the first number out of range.
  EXPECT_EQ(TvrPrinterCreate(u"bad type", 6, nullptr, nullptr), TVR_INVALID);
}

TEST_F(PrinterTest, DeletingTheCurrentPrinterClearsIt) {
  TvrPrinter* current = nullptr;
  ASSERT_EQ(TvrPrinterGetCurrent(&current), TVR_OK);
  ASSERT_EQ(TvrPrinterDelete(current), TVR_OK);
  // Having no current printer is a normal state: the call succeeds and yields null, and the
  // remaining printer is not promoted in its place.
  ASSERT_EQ(TvrPrinterGetCurrent(&current), TVR_OK);
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"Generic HPGL2"}));
}

TEST_F(PrinterTest, ColourPenModeAndPaperRules) {
  TvrPrinter* color_ps = make(u"cps", 1);
  TvrPrinter* hpgl = make(u"hp", 2);
  TvrPrinter* laser = make(u"lj", 3);
  EXPECT_EQ(TvrPrinterSetColor(color_ps, 0), TVR_NOT_SUPPORTED);
  EXPECT_EQ(TvrPrinterSetColor(hpgl, 0), TVR_OK);
  int32_t count = 0, options[2];
  ASSERT_EQ(TvrPrinterGetColorOptions(hpgl, &count, options), TVR_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(TvrPrinterGetColorOptions(color_ps, &count, options), TVR_OK);
  // A colour PostScript printer offers the single choice 1, which agrees with its refusal to
  // switch colour off above. The HPGL printer offers two.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(options[0], 1);
  EXPECT_EQ(TvrPrinterSetPenMode(color_ps, 1), TVR_NOT_SUPPORTED);
  EXPECT_EQ(TvrPrinterSetPenMode(hpgl, 1), TVR_OK);
  ASSERT_EQ(TvrPrinterGetPenModeOptions(color_ps, &count, options), TVR_OK);
  EXPECT_EQ(count, 0);

  // Infinity and NaN are tried because a plain test for a size of zero or less would let both
  // through.
  const double inf = 1.0 / 0.0, nan = 0.0 / 0.0;
  // The cases depend on their order, as the printers are shared. A refused call must leave the
  // paper alone, so the rows after "variable" still expect 30 x 20 inches, and the first row
  // expects the Laserjet's initial 40 x 28. For a fixed paper the given units and sizes are
  // ignored: A4 stays 297 x 210 mm.
  struct Case {
    const char* name;
    TvrPrinter* printer;
    int32_t index, units;
    double w, h;
    TvrStatus rc;
    int32_t want_units;
    double want_w, want_h;
  } const kCases[] = {
      {"A on a Laserjet", laser, 5, 0, 0, 0, TVR_INVALID, 0, 40, 28},
      {"A0 on a Laserjet", laser, 6, 0, 0, 0, TVR_OK, TVR_PAPER_MM, 1189, 841},
      {"A4 keeps the row", hpgl, 10, TVR_PAPER_INCHES, 1, 1, TVR_OK, TVR_PAPER_MM, 297, 210},
      {"variable", hpgl, 11, TVR_PAPER_INCHES, 30, 20, TVR_OK, TVR_PAPER_INCHES, 30, 20},
      {"variable zero", hpgl, 11, TVR_PAPER_INCHES, 0, 20, TVR_INVALID, TVR_PAPER_INCHES, 30, 20},
      {"variable infinite", hpgl, 12, TVR_PAPER_MM, inf, 20, TVR_INVALID, TVR_PAPER_INCHES, 30, 20},
      {"variable NaN", hpgl, 12, TVR_PAPER_MM, 10, nan, TVR_INVALID, TVR_PAPER_INCHES, 30, 20},
      {"row 13", hpgl, 13, 0, 0, 0, TVR_INVALID, TVR_PAPER_INCHES, 30, 20},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TvrPrinterSetPaper(c.printer, c.index, c.units, c.w, c.h), c.rc);
    int32_t index, units;
    double w, h;
    ASSERT_EQ(TvrPrinterGetPaper(c.printer, &index, &units, &w, &h), TVR_OK);
    EXPECT_EQ(units, c.want_units);
    EXPECT_EQ(w, c.want_w);
    EXPECT_EQ(h, c.want_h);
  }
  // Thirteen slots are enough for a printer that supports all paper rows, 0 to 12.
  int32_t n = 0, indices[13];
  wchar16* pnames[13];
  ASSERT_EQ(TvrPrinterGetSupportedPapers(laser, &n, indices, pnames, nullptr), TVR_OK);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::u16string(pnames[1]), u"A0");
  // The names are allocated for the caller, who releases them one by one.
  for (int i = 0; i < n; i++) rlsmem(pnames[i]);
}

TEST_F(PrinterTest, SupportedTypesAndTypeLookup) {
  int32_t vendors = 0;
  wchar16** vendor_names = nullptr;
  wchar16*** type_names = nullptr;
  int32_t* counts = nullptr;
  ASSERT_EQ(TvruGetSupportedPrintertypes(&vendors, &vendor_names, &type_names, &counts), TVR_OK);
  ASSERT_EQ(vendors, 2);
  // The strings are copied out here, before the lists they come from are freed below.
  std::vector<std::u16string> generic(type_names[0], type_names[0] + counts[0]);
  EXPECT_EQ(generic, (std::vector<std::u16string>{u"Color Postscript", u"HPGL2",
                                                  u"Microsoft Print Manager", u"Postscript",
                                                  u"Raster"}));
  ASSERT_EQ(counts[1], 1);
  // A position in these lists is not a type number: Laserjet 4 is entry 0 of the second vendor,
  // yet its type index is 3, as the lookup below shows.
  EXPECT_EQ(std::u16string(type_names[1][0]), u"Laserjet 4");
  EXPECT_EQ(std::u16string(vendor_names[1]), u"Hewlett Packard");
  itvrPrinterTypesFree(vendors, vendor_names, type_names, counts);
  int32_t index = -1;
  ASSERT_EQ(TvrPrinterTypeFind(u"laserjet 4", &index), TVR_OK);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(TvrPrinterTypeFind(u"Plotter", &index), TVR_NOT_FOUND);
  EXPECT_EQ(TvrPrinterTypeFind(u"Raster", nullptr), TVR_NULL_OUTPUT);
  wchar16* vendor = nullptr;
  // Two vendors exist, numbered 0 and 1, so 2 is one past the end.
  EXPECT_EQ(TvrPrinterVendorName(2, &vendor), TVR_FAILED);
}

TEST_F(PrinterTest, SettingsDeviceContextAndGates) {
  TvrPrinter* p = make(u"r", 5);
  // The raster type has no plotter operations, so code that calls through ops must check for null
  // first.
  EXPECT_EQ(p->ops, nullptr);
  const wchar16* s = nullptr;
  ASSERT_EQ(TvrPrinterGetText(p, &s), TVR_OK);
  EXPECT_EQ(std::u16string(s), u"");
  // Output to a new file needs a file name; the refused call is followed by a valid one.
  EXPECT_EQ(TvrPrinterSetOutput(p, TVR_OUTPUT_NEW_FILE, nullptr), TVR_INVALID);
  ASSERT_EQ(TvrPrinterSetOutput(p, TVR_OUTPUT_NEW_FILE, u"page.tif"), TVR_OK);
  int32_t kind = -1;
  ASSERT_EQ(TvrPrinterGetOutput(p, &kind, &s), TVR_OK);
  EXPECT_EQ(kind, TVR_OUTPUT_NEW_FILE);
  EXPECT_EQ(std::u16string(s), u"page.tif");
  double block[14], init[14];
  ASSERT_EQ(TvrPrinterPlacementInit(init), TVR_OK);
  ASSERT_EQ(TvrPrinterGetPlacement(p, block), TVR_OK);
  // Compares all 14 doubles byte for byte: a new printer starts with exactly the placement that
  // the init function produces.
  EXPECT_EQ(0, memcmp(block, init, sizeof block));
  EXPECT_EQ(init[3], 10);
  EXPECT_EQ(init[10], 1);
  EXPECT_EQ(TvrPrinterSetDeviceContext(p, 0), TVR_INVALID);
  ASSERT_EQ(TvrPrinterSetDeviceContext(p, 0x10), TVR_OK);
  // Replacing a device context that is already set returns TVR_OK, yet raises the library status
  // checked next. The return value alone does not tell the caller.
  ASSERT_EQ(TvrPrinterSetDeviceContext(p, 0x20), TVR_OK);
  EXPECT_EQ(tvrGetStatus(), TVR_FAILED_WITH_MESSAGE);
  // The status stays set until it is cleared, and a pending error makes setters fail, as the end
  // of this test shows.
  tvrSetStatus(TVR_OK, nullptr);
  TvrImage* im = nullptr;
  ASSERT_EQ(TvrImageCreate(&im), TVR_OK);
  // An object of another class is recognised from the object itself and refused with its own
  // status; null gives the general failure instead.
  EXPECT_EQ(TvrPrinterSetColor(reinterpret_cast<TvrPrinter*>(im), 1), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrPrinterSetColor(nullptr, 1), TVR_FAILED);
  int32_t revision = p->hdr.change_count;
  ASSERT_EQ(TvrPrinterSetResolution(p, 300), TVR_OK);
  // A successful set raises the change count by exactly one.
  EXPECT_EQ(p->hdr.change_count, revision + 1);
  // With an error pending the setter refuses and the old 300 survives, while the getter still
  // answers.
  tvrSetStatus(2001, nullptr);
  EXPECT_EQ(TvrPrinterSetResolution(p, 600), TVR_FAILED);
  int32_t dpi = 0;
  EXPECT_EQ(TvrPrinterGetResolution(p, &dpi), TVR_OK);
  EXPECT_EQ(dpi, 300);
  tvrSetStatus(TVR_OK, nullptr);
  TvrImageDelete(im);
}

TEST_F(PrinterTest, DeviceNameReadsTheSpoolersDeviceMode) {
  // Points the spooler at the test's own directory, so printers installed on the machine play no
  // part.
  setenv("ZOM_SPOOLER_DIR", cwd_.dir().c_str(), 1);
  TvrPrinter* p = make(u"pm", TVR_TYPE_PRINTMGR_INDEX);
  EXPECT_EQ(TvrPrinterSetDeviceName(p, nullptr), TVR_INVALID);
  EXPECT_EQ(TvrPrinterSetDeviceName(p, "office"), TVR_FAILED);
  // A failed lookup must not leave a partial device mode on the printer.
  EXPECT_EQ(p->device_mode, nullptr);
  ASSERT_EQ(spl_add_printer("office"), 1);
  SplDevMode m{};
  m.size = sizeof m;
  m.orientation = SPL_DMORIENT_LANDSCAPE;
  m.print_quality = 600;
  m.color = 2;
  m.copies = 1;
  ASSERT_EQ(spl_set_device_mode("office", &m), 1);
  ASSERT_EQ(TvrPrinterSetDeviceName(p, "office"), TVR_OK);
  ASSERT_NE(p->device_mode, nullptr);
  ASSERT_EQ(p->device_mode_size, static_cast<int32_t>(sizeof(SplDevMode)));
  SplDevMode got;
  // The mode is held as raw bytes, so it is copied into a properly typed structure before its
  // fields are read.
  memcpy(&got, p->device_mode, sizeof got);
  // The name was never set in the structure stored above; it is filled in on the way through the
  // spooler.
  EXPECT_STREQ(got.device_name, "office");
  EXPECT_EQ(got.print_quality, 600);
  EXPECT_EQ(got.orientation, SPL_DMORIENT_LANDSCAPE);
  uint8_t* mode = nullptr;
  int32_t size = 0;
  EXPECT_EQ(itvrPrinterReadDevmode("office", 1, p->device_mode, &mode, &size), TVR_OK);
  // The mode read is a fresh buffer that belongs to the caller, separate from the one the printer
  // holds.
  rlsmem(mode);
  EXPECT_EQ(itvrPrinterReadDevmode(nullptr, 0, nullptr, &mode, &size), TVR_INVALID);
  // The environment belongs to the whole process, so the setting is removed for the tests that
  // follow.
  unsetenv("ZOM_SPOOLER_DIR");
}

}  // namespace
