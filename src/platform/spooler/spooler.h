// Print spooler: printers and print jobs kept as files.
//
// The spool lives in the directory named by ZOM_SPOOLER_DIR (default
// "zom-spooler" in the temporary folder, zizTempFolder). A printer is a folder
// printers/<name>/ below it; every started document becomes the job file
// printers/<name>/job-<N>.prn holding the raw bytes written to it, beside
// job-<N>.doc holding the document name and the data type. Pages only mark
// where writing is allowed: bytes can be written only between the start and
// the end of a page. The profile file "win.ini" in the spool directory holds
// "[section]" headers and "key=value" lines (for example the default
// printer under [windows] device=...).
//
// Calls answer 1 (true) on success and 0 on failure. Handles are not locked:
// one thread uses a handle at a time.
#pragma once

#include <cstdint>

struct SplPrinter;  // an open printer; owned by the caller until spl_close_printer

// The spool directory in use (a process-wide buffer, re-read on every call).
const char* spl_spool_dir();

// Makes the printer's folder; 1 when it exists afterwards.
int spl_add_printer(const char* name);

// Opens an existing printer; 1 and *printer, or 0 and null.
int spl_open_printer(const char* name, SplPrinter** printer);
// Ends an open page and document first; always frees the handle. 1.
int spl_close_printer(SplPrinter* printer);

// Starts a job; answers its job number (1 upward), 0 when one is already
// open, the name is null or the job files cannot be made.
int spl_start_doc(SplPrinter* printer, const char* doc_name, const char* data_type);
int spl_start_page(SplPrinter* printer);  // 0 without a document or in a page
int spl_end_page(SplPrinter* printer);    // 0 outside a page
int spl_end_doc(SplPrinter* printer);     // ends an open page; 0 without a document
// Writes the bytes into the job; 0 outside a page or when the file fails.
// *written (may be null) receives the count written.
int spl_write(SplPrinter* printer, const void* bytes, int64_t count, int64_t* written);

// The job file of the printer's last started document ("" when none).
const char* spl_job_path(const SplPrinter* printer);

// Profile strings of win.ini: copies the value (or the default) into out,
// cut to size - 1 bytes; answers the length copied.
int spl_get_profile_string(const char* section, const char* key, const char* def, char* out,
                           int size);
// Sets or, with a null value, removes a key. 1 when written.
int spl_write_profile_string(const char* section, const char* key, const char* value);

// ---- Device modes ----
// A printer's device settings. The record is plain data (no pointers), so
// callers keep it as bytes of spl_document_properties' size. A printer's
// settings live in printers/<name>/devmode as "key=value" lines; a printer
// without that file has the defaults below.
enum {
  SPL_DEVICE_NAME_SIZE = 32,
  SPL_DM_OUT_BUFFER = 2,
  SPL_DM_IN_PROMPT = 4,
  SPL_DM_IN_BUFFER = 8,
  SPL_IDOK = 1,
  SPL_IDCANCEL = 2,
  SPL_DMORIENT_PORTRAIT = 1,
  SPL_DMORIENT_LANDSCAPE = 2,
};
struct SplDevMode {
  char device_name[SPL_DEVICE_NAME_SIZE];  // cut to 31 bytes
  int32_t size;                            // sizeof(SplDevMode)
  int16_t orientation;                     // 1 portrait (default), 2 landscape
  int16_t paper_size;                      // Windows paper code, 9 (A4) by default
  int16_t copies;                          // 1
  int16_t print_quality;                   // dots per inch, 300
  int16_t color;                           // 1 monochrome, 2 colour (default)
  int32_t page_width_dots;                 // printable page in dots at print_quality,
  int32_t page_height_dots;                //   A4 portrait at 300 dpi by default
  int32_t offset_x_dots;                   // unprintable margin, 0
};
// mode 0: answers the record's size. With SPL_DM_OUT_BUFFER writes the
// printer's settings into out, overlaid by input when SPL_DM_IN_BUFFER is
// set (in's size must match), and answers SPL_IDOK. No dialog exists, so
// SPL_DM_IN_PROMPT changes nothing. Negative for a closed handle, a missing
// buffer or a foreign record.
int32_t spl_document_properties(SplPrinter* printer, const char* device_name, void* out,
                                const void* input, int32_t mode);
// Stores settings for the printer (the record's fields); 1 when written.
int spl_set_device_mode(const char* name, const SplDevMode* mode);
