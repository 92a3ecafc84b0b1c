// Font objects (type 54) and the font manager (type 55).
//
// A font holds up to five codesets of a stroke font (read from ".fnt" files
// named by an ".ndx" index file) or one outline font file (".ttf", read whole
// into memory and rendered through FreeType, tvr_outline_font.h), together
// with the caches the text code fills while drawing: text tables
// (tvr_text.h), outline character records and glyph bitmaps. The manager
// lives in the library context (slot TVR_MGR_FONT) and owns every font.
//
// Threads: the background worker loads fonts with a model while the host
// draws text. The manager, every font's caches and the scaler's remembered
// selection are guarded by one recursive lock (itvrFontLock); every public
// call here and in tvr_text.h takes it.
//
// Records are getmem blocks; every pointer field is owned by the font.
#pragma once

#include <cstdint>
#include <mutex>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"

struct TvrLibraryContext;
struct TvrTextTable;  // tvr_text.h

enum {
  TVR_FONT_CODESETS = 5,
  TVR_FONT_NAME_SIZE = 80,      // names hold at most 79 characters
  TVR_TEXT_GRID = 80,           // entries per axis of a text table
  TVR_TEXT_TABLE_MAX = 100,
  TVR_OUTLINE_SIZE_KEYS = 4,    // 45, 70, 90, any other
  TVR_OUTLINE_HIGH_SLOTS = 65280,
  TVR_GLYPH_SLOTS = 256,
  TVR_GLYPH_AREA_SIZE = 0x400000,
  // Outline font files are read whole: larger files are refused.
  TVR_OUTLINE_FILE_MAX = 64 * 1024 * 1024,
};

enum TvrFontSource : int32_t { TVR_FONT_EMPTY = 0, TVR_FONT_STROKE = 1, TVR_FONT_OUTLINE = 2 };

// One codeset of a stroke font (names as in the data-file dictionary).
struct TvrFontCodeset {
  wchar16* p_codeset_name;   // the file that filled it; null for a borrowed codeset
  int32_t bound[2];          // first and last character code
  uint8_t size[2];           // cell width, cell height
  uint8_t gap;
  uint8_t base_offset;
  uint8_t spec_height;
  uint8_t xextent;
  uint8_t fixed_width;
  uint8_t ascender;
  uint8_t polygons;
  uint8_t ics;
  int32_t indx_size;         // offset entries (last - first + 1); 0 when borrowed
  uint32_t* index;           // index_alloc entries; offsets into stroke
  int32_t index_alloc;
  int32_t stroke_size;       // N; 0 when borrowed
  uint8_t* stroke;           // stroke_alloc bytes, the first 19 zero
  int32_t stroke_alloc;
};

// One character of an outline cache: triangles in outline units.
struct TvrOutlineChar {
  double advance;
  int32_t triangle_count;
  float* triangles;          // 6 floats per triangle
  float box[4];              // min x, min y, max x, max y
  int32_t cap_height;
  double top, descent;
  int32_t units_per_em;
  int16_t filled;            // 1 once the scaler gave its outline
};

// TvrGlyphBitmap: the pad's record (activity/tvr_pad.h), which the font
// caches fill.
struct TvrGlyphSlot {
  int32_t count;
  int32_t room;
  TvrGlyphBitmap** records;  // sorted by words
};
struct TvrGlyphArea;         // blocks of the glyph cache (tvr_outline_font.cpp)

struct TvrFont {
  TvrObjectHeader hdr;
  int32_t source_type;                   // TvrFontSource
  wchar16* p_src_file_name;
  wchar16* p_logical_name;
  wchar16* label;                        // not stored
  wchar16* p_ndx_file_name;
  wchar16* p_ttf_file_name;
  int16_t outline_word;                  // 1: selected with symbol set 22867
  uint8_t* memory_files[TVR_FONT_CODESETS];
  int32_t memory_file_size[TVR_FONT_CODESETS];
  TvrTextTable** tables;                 // room for 100, in key order
  int32_t table_count;
  TvrTextTable* current_table;
  TvrFontCodeset codesets[TVR_FONT_CODESETS];
  // [key][0]: 256 slots for codes 0-255; [key][1]: 65280 slots, on first use.
  TvrOutlineChar** outline_cache[TVR_OUTLINE_SIZE_KEYS][2];
  int32_t cap_height;
  TvrGlyphSlot glyph_slots[TVR_GLYPH_SLOTS];
  TvrGlyphArea* glyph_area;              // null: none (-1)
  int32_t glyph_bytes;
  TvrGlyphBitmap* glyph_scratch;         // codes above 255, never cached
};

struct TvrFontMgr {
  TvrObjectHeader hdr;       // type 55
  double greek_height;
  TvrFont* default_font;
  TvrChildList fonts;        // type 54
};

// The record of TvrFontGetCodesetInfo.
struct TvrFontCodesetInfo {
  int16_t polygons, fixed_width, first, last;
  int32_t cell_width, cell_height, gap, base_line, nominal_height, ascender;
};

// The lock of fonts, their caches and the outline scaler (recursive).
std::recursive_mutex& itvrFontLock();
typedef std::lock_guard<std::recursive_mutex> TvrFontGuard;

TvrFontMgr* itvrFontMgr();  // of the library context; null when not started

// ---- Public calls ----
// Status codes: 0; 1001 null handle or not ready; 1005 wrong type; 1006
// missing output; 1009 bad argument; 1010 exists; 1011 not found; 1026
// outline fonts switched off.
TvrStatus TvrFontCreate(const wchar16* source, const wchar16* logical, TvrFont** out);
TvrStatus TvrFontFind(const wchar16* logical, TvrFont** out);
TvrStatus TvrFontDelete(TvrFont* font);
TvrStatus TvrFontGetSourceType(TvrFont* font, int32_t* out);
// Buffers of 80 units. A label of a font never loaded is an empty string
// with 1011, like the file-name getters.
TvrStatus TvrFontGetName(TvrFont* font, wchar16* out);
TvrStatus TvrFontGetLabel(TvrFont* font, wchar16* out);
TvrStatus TvrFontGetIndexFile(TvrFont* font, wchar16* out);   // buffer of 260
TvrStatus TvrFontGetOutlineFile(TvrFont* font, wchar16* out); // buffer of 260
TvrStatus TvrFontGetStoredSize(TvrFont* font, int32_t* out);
TvrStatus TvrFontGetCodesetInfo(TvrFont* font, int32_t codeset, TvrFontCodesetInfo* out);
TvrStatus TvrFontSetDefault(TvrFont* font);
TvrStatus TvrFontGetDefault(TvrFont** out);
TvrStatus TvrFontSetGreekHeight(double height);
TvrStatus TvrFontGetGreekHeight(double* out);
// *array null: a new expandable array (XAR) of the handles; else resized.
TvrStatus TvrFontMgrGetFonts(int32_t* count, TvrFont*** array);

// ---- Internal calls ----
TvrStatus itvrFontGet(const wchar16* source, const wchar16* logical, int16_t load, TvrFont** out);
TvrStatus itvrFontAlloc(const wchar16* source, const wchar16* logical, TvrFont** out);
TvrStatus itvrFontFindRaw(const wchar16* logical, TvrFont** out);
TvrStatus itvrFontDelete(TvrFont* font);
void itvrFontFree(TvrFont* font);
void itvrFontClear(TvrFont* font);
void itvrFontGlyphCacheFree(TvrFont* font);
void itvrFontTexttablesFree(TvrFont* font);
void itvrFontOutlineCachesFree(TvrFont* font);
int itvrFontCompare(const TvrFont* a, const TvrFont* b);
// Start-up steps (TVR_STEP_FONT_MGR).
TvrStatus itvrFontMgrInit(TvrLibraryContext* context);
TvrStatus itvrFontMgrTerminate(TvrLibraryContext* context);
// Frees every font's glyph cache and text tables (frame end).
TvrStatus itvrFontCacheFree(TvrLibraryContext* context);
// Type rows and start-up entries of fonts and the scaler; idempotent.
void itvrFontRegister();
// The stored form of fonts in persist tables (tvr_font_persist.cpp).
void itvrFontPersistRegister();

// ---- Font files (tvr_font_file.cpp) ----
// The search orders, as written.
extern const char kTvrFontIndexOrder[];
extern const char kTvrFontStrokeOrder[];
extern const char kTvrFontOutlineOrder[];
TvrStatus itvrFontLoad(TvrFont* font, const wchar16* source);
TvrStatus itvrFontReadStrokeFile(TvrFont* font, const wchar16* name);
// Reads a stroke font from memory into the font's named codeset (the file
// reader's checks; used by the file reader and the fuzz target). 0 or 1001.
TvrStatus itvrFontParseStroke(TvrFont* font, const wchar16* name, const uint8_t* data,
                              int64_t size);
bool itvrFontCodesetIsFree(const TvrFont* font, int32_t codeset);
TvrStatus itvrFontLoadTables(TvrFont* font);
TvrStatus _itvrFontSetLabel(TvrFont* font);
bool itvrFontIndexFileCheck(const wchar16* path);

struct TvrFontFileEntry {
  int32_t kind;              // 1 index file, 2 outline font file
  wchar16* logical_name;     // getmem
  wchar16* file_name;        // getmem
};
// *list must be null on entry; a new getmem array of count entries.
TvrStatus TvrFontListAvailable(int32_t* count, TvrFontFileEntry** list);
TvrStatus TvrFontFileListFree(TvrFontFileEntry** list, int32_t count);
