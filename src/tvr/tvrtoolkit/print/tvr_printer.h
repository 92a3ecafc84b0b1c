// Printers (type 56) and the printer manager (type 57).
//
// A printer names an output target: its type (one of six rows) fixes the
// class (PostScript, HPGL/2, the print manager, raster), the vendor, the
// colour behaviour and the papers it supports; the printer itself holds the
// paper, resolution, output format, output file and device settings. The
// manager keeps the printers sorted by name (16-bit code units, case
// sensitive) and a current printer; start-up makes "Generic HPGL2" and
// "Generic Color Postscript" (current). The manager is used on the host's
// thread only.
//
// Changing calls refuse with 1001 above status 2000 and count a revision,
// reading calls refuse above 3000; a null printer is 1001, another type
// 1005, a null output 1006. Strings a getter hands out are the printer's
// own, valid until the next change.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/print/tvr_paper.h"

struct TvrPlotterOps;
struct TvrImage;
struct VykFile;

enum { TVR_PRINTER_NAME_SIZE = 80, TVR_PRINTER_TYPE_COUNT = 6, TVR_PRINTER_VENDOR_COUNT = 2 };

enum TvrPrinterClass : int32_t {
  TVR_PCLASS_POSTSCRIPT = 0,
  TVR_PCLASS_HPGL = 2,
  TVR_PCLASS_PRINTMGR = 5,
  TVR_PCLASS_RASTER = 6,
};

enum TvrOutputKind : int32_t {
  TVR_OUTPUT_PRINTER = 0,
  TVR_OUTPUT_STDOUT = 1,
  TVR_OUTPUT_NEW_FILE = 2,
  TVR_OUTPUT_HOLDS_DOCUMENT = 3,
  TVR_OUTPUT_APPEND = 4,
};

enum TvrOutputFormat : int32_t {
  TVR_FORMAT_EPS = 0,
  TVR_FORMAT_BMP = 1,
  TVR_FORMAT_HEADERLESS = 2,
  TVR_FORMAT_TIFF = 3,
  TVR_FORMAT_PRINTMGR = 15,
  TVR_FORMAT_VECTOR = 17,  // anything above 16 is vector
};

enum { TVR_TYPE_PRINTMGR_INDEX = 4, TVR_PLACEMENT_DOUBLES = 14 };

struct TvrPrinterType {
  const wchar16* name;
  int32_t index;
  int32_t printer_class;
  int32_t vendor;
  int32_t page_end;          // 2: HPGL/2 ends with the PCL reset
  int32_t color_rendering;   // 1 black, 2 RGB, else pens
  int32_t color_option;      // 0 off, 1 on, 2 switchable
  int16_t pen_count;         // -1 no limit
  int16_t papers[TVR_PAPER_COUNT];
};

struct TvrPrinter {
  TvrObjectHeader hdr;
  wchar16 name[TVR_PRINTER_NAME_SIZE];
  const TvrPrinterType* type;
  const TvrPlotterOps* ops;      // null for the raster class
  wchar16* description;          // getmem, or null
  int32_t pen_mode;
  int32_t color;
  TvrPaper paper;
  int32_t output_kind;
  wchar16* output_name;          // getmem, or null
  wchar16* text;                 // getmem, or null
  VykFile* output_file;          // not owned
  uintptr_t device_context;      // not owned
  uint8_t* device_mode;          // getmem, or null
  int32_t device_mode_size;
  char* device_name;             // getmem, or null
  int32_t output_format;
  int32_t color_map;
  int32_t resolution;
  TvrImage* target_image;        // not owned
  double placement[TVR_PLACEMENT_DOUBLES];
  int16_t page_eject;
};

const TvrPrinterType* itvrPrinterTypeRow(int32_t index);  // null outside 0-5

// ---- Life and the manager ----
// 1010 and the existing printer when the name is taken; 1009 for an empty
// name or one of 80 characters or more, or a type outside 0-5.
TvrStatus TvrPrinterCreate(const wchar16* name, int32_t type_index, const wchar16* description,
                           TvrPrinter** out);
TvrStatus itvrPrinterCreate(const wchar16* name, int32_t type_index, const wchar16* description,
                            TvrPrinter** out);
// A deleted current printer leaves the manager without one.
TvrStatus TvrPrinterDelete(TvrPrinter* printer);
TvrStatus TvrPrinterRename(TvrPrinter* printer, const wchar16* name);
TvrStatus TvrPrinterFind(const wchar16* name, TvrPrinter** out);
// Without an array, only the count; the array has room for the count.
TvrStatus TvrPrinterGetList(int32_t* count, TvrPrinter** array);
TvrStatus TvrPrinterGetCurrent(TvrPrinter** out);  // null when none
TvrStatus TvrPrinterSetCurrent(TvrPrinter* printer);
// Vendor names and per vendor a new xar of new copies (getmem) of its type
// names, sorted; counts[v] their count. Free with itvrPrinterTypesFree.
TvrStatus TvruGetSupportedPrintertypes(int32_t* vendor_count, wchar16*** vendor_names,
                                       wchar16**** type_names, int32_t** counts);
void itvrPrinterTypesFree(int32_t vendor_count, wchar16** vendor_names, wchar16*** type_names,
                          int32_t* counts);
TvrStatus TvrPrinterTypeFind(const wchar16* name, int32_t* index);
TvrStatus TvrPrinterVendorName(int32_t vendor, wchar16** name);  // new copy
TvrStatus TvrPrinterGetType(TvrPrinter* printer, int32_t* index, const wchar16** name);
TvrStatus TvrPrinterGetName(TvrPrinter* printer, const wchar16** name);

// ---- Settings ----
TvrStatus TvrPrinterSetDescription(TvrPrinter* printer, const wchar16* text);
TvrStatus TvrPrinterGetDescription(TvrPrinter* printer, const wchar16** text);
TvrStatus TvrPrinterSetText(TvrPrinter* printer, const wchar16* text);
TvrStatus TvrPrinterGetText(TvrPrinter* printer, const wchar16** text);
// 1024 when the type fixes colour to the other value.
TvrStatus TvrPrinterSetColor(TvrPrinter* printer, int32_t on);
TvrStatus TvrPrinterGetColor(TvrPrinter* printer, int32_t* on);
// options: room for 2.
TvrStatus TvrPrinterGetColorOptions(TvrPrinter* printer, int32_t* count, int32_t* options);
TvrStatus TvrPrinterSetPenMode(TvrPrinter* printer, int32_t mode);  // 1024 unless HPGL/2
TvrStatus TvrPrinterGetPenMode(TvrPrinter* printer, int32_t* mode);
TvrStatus TvrPrinterGetPenModeOptions(TvrPrinter* printer, int32_t* count, int32_t* options);
TvrStatus TvrPrinterSetOutput(TvrPrinter* printer, int32_t kind, const wchar16* file_name);
TvrStatus TvrPrinterGetOutput(TvrPrinter* printer, int32_t* kind, const wchar16** file_name);
// The index must be supported (1009); the variable rows take units and a
// size that is positive and finite (1009 otherwise), the others the row.
TvrStatus TvrPrinterSetPaper(TvrPrinter* printer, int32_t index, int32_t units, double width,
                             double height);
TvrStatus TvrPrinterGetPaper(TvrPrinter* printer, int32_t* index, int32_t* units, double* width,
                             double* height);
// indices: room for 13 (may be null); names and descriptions (may be null):
// room for 13 new copies each (getmem).
TvrStatus TvrPrinterGetSupportedPapers(TvrPrinter* printer, int32_t* count, int32_t* indices,
                                       wchar16** names, wchar16** descriptions);
TvrStatus TvrPrinterSetResolution(TvrPrinter* printer, int32_t dpi);
TvrStatus TvrPrinterGetResolution(TvrPrinter* printer, int32_t* dpi);
TvrStatus TvrPrinterSetOutputFormat(TvrPrinter* printer, int32_t format);
TvrStatus TvrPrinterGetOutputFormat(TvrPrinter* printer, int32_t* format);
TvrStatus TvrPrinterSetColorMap(TvrPrinter* printer, int32_t flag);
TvrStatus TvrPrinterGetColorMap(TvrPrinter* printer, int32_t* flag);
// Reads the device mode from the spooler; 1009 for a null name, 1001 when
// the spooler has no such printer.
TvrStatus TvrPrinterSetDeviceName(TvrPrinter* printer, const char* name);
TvrStatus TvrPrinterSetDeviceContext(TvrPrinter* printer, uintptr_t dc);
TvrStatus TvrPrinterSetPageEject(TvrPrinter* printer, int16_t flag);
TvrStatus TvrPrinterGetPageEject(TvrPrinter* printer, int16_t* flag);
TvrStatus TvrPrinterSetPlacement(TvrPrinter* printer, const double* block);  // 14 doubles
TvrStatus TvrPrinterGetPlacement(TvrPrinter* printer, double* block);
TvrStatus TvrPrinterSetTargetImage(TvrPrinter* printer, TvrImage* image);
TvrStatus TvrPrinterGetTargetImage(TvrPrinter* printer, TvrImage** image);
TvrStatus TvrPrinterSetOutputFile(TvrPrinter* printer, VykFile* file);
TvrStatus TvrPrinterGetOutputFile(TvrPrinter* printer, VykFile** file);
// The default placement: extent 1 x 1, device and viewport 0-10, zoom 1.
TvrStatus TvrPrinterPlacementInit(double* block);
void itvrPlacementInit(double* block);

// The spooler's device mode of a printer name: 1009 for a missing name or
// output, 1001 when the spooler refuses. *out a getmem block of *size bytes.
TvrStatus itvrPrinterReadDevmode(const char* device_name, int prompt, const uint8_t* input,
                                 uint8_t** out, int32_t* size);

// ---- Start-up ----
TvrStatus itvrPrinterMgrCreateDefaults(TvrLibraryContext* context);
TvrStatus itvrPrinterMgrTerminate(TvrLibraryContext* context);
// The printing layer's start-up entry (the printer manager and its type rows).
void itvrRegisterPrinting();
