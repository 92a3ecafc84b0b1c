// Printer device contexts: GDI drawing onto pages that the spooler keeps.
//
// w32_create_dc with a printer name makes a memory context holding a white
// bitmap of the printable page, sized by the printer's device mode (the
// spooler's record, or the one passed as init): page_width_dots x
// page_height_dots at print_quality dots an inch (landscape swaps them),
// inset offset_x_dots from the left and right paper edges. Its device caps
// describe that page (W32PageCaps). A document runs StartDoc, then pages of
// StartPage ... EndPage, then EndDoc; EndPage writes the page into the job
// as a 24-bit BMP file (bottom-up rows padded to 4 bytes), or into the
// document's output file when one is named. Deleting the context ends an
// open document.
#pragma once

#include "platform/win32/win32_gdi.h"

struct DOCINFOA {
  int32_t cbSize;  // sizeof(DOCINFOA)
  const char* lpszDocName;
  const char* lpszOutput;    // a file to print into, or null for the job
  const char* lpszDatatype;  // null: "RAW"
  DWORD fwType;              // DI_APPBANDING or 0
};
constexpr DWORD DI_APPBANDING = 1;

// The job number (1 upward), or 0 or less: not a printer context, a
// document already open, a bad record or a job that cannot be made.
int w32_start_doc(HDC hdc, const DOCINFOA* info);
int w32_start_page(HDC hdc);  // clears the page to white; 0 or less on failure
int w32_end_page(HDC hdc);    // writes the page; 0 or less on failure
int w32_end_doc(HDC hdc);     // ends an open page first; 0 or less on failure

// The largest side of a page in dots.
constexpr int kW32MaxPageSide = 16384;
