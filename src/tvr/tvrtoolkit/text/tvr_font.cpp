// Font objects and the font manager.
#include "tvr/tvrtoolkit/text/tvr_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <type_traits>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/text/tvr_font_int.h"
#include "tvr/tvrtoolkit/text/tvr_outline_font.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"

namespace tvrfont {

// A null string counts as length 0, so a caller that must tell null from empty has to test the
// pointer itself, as name_ok does.
int wlen(const wchar16* s) {
  int n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

wchar16* wdup(const wchar16* s) {
  if (!s) return nullptr;
  int n = wlen(s);
  auto* d = static_cast<wchar16*>(getmem((n + 1) * 2));
  memcpy(d, s, n * 2);
  return d;
}

wchar16* wdup_narrow(const char* s) {
  if (!s) return nullptr;
  auto* d = static_cast<wchar16*>(getmem(static_cast<int>(strlen(s) + 1) * 2));
  strtows(d, s);
  return d;
}

// Two null strings are equal, but null and an empty string are not. The loop stops at the first
// difference or at the end of a, so the last comparison also catches one string being a prefix of
// the other.
bool weq(const wchar16* a, const wchar16* b) {
  if (!a || !b) return a == b;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Resetting the pointer makes a second call do nothing, which lets itvrFontClear run on a font
// that is already empty.
void wfree(wchar16** s) {
  if (*s) rlsmem(*s);
  *s = nullptr;
}

// Writes at most size - 1 characters and then the terminator, so size must be at least 1. Longer
// text is cut without notice: size 4 and "sample" leave "sam". A null s leaves an empty string.
void wcopy(wchar16* out, int size, const wchar16* s) {
  int n = 0;
  if (s)
    for (; n < size - 1 && s[n]; ++n) out[n] = s[n];
  out[n] = 0;
}

// On success the caller owns the buffer and releases it with rlsmem. On any failure *out stays
// null and *size stays 0.
int read_whole(const std::string& path, int64_t max, uint8_t** out, int64_t* size) {
  *out = nullptr;
  *size = 0;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return TVR_NOT_FOUND;
  struct stat st {};
  // Checked before any memory is taken: directories, devices, empty files and files above max are
  // all refused. The size is narrowed to int for getmem below, so max has to fit an int.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > max) {
    close(fd);
    return TVR_FAILED;
  }
  auto* data = static_cast<uint8_t*>(getmem(static_cast<int>(st.st_size)));
  int64_t got = 0;
  // read may deliver less than was asked for, so the loop goes on from what has arrived. An error
  // or an early end of file leaves got short, and the comparison after the loop turns that into a
  // failure.
  while (got < st.st_size) {
    ssize_t n = read(fd, data + got, static_cast<size_t>(st.st_size - got));
    if (n <= 0) break;
    got += n;
  }
  close(fd);
  if (got != st.st_size) {
    rlsmem(data);
    return TVR_FAILED;
  }
  *out = data;
  *size = got;
  return 0;
}

}  // namespace tvrfont

using namespace tvrfont;

namespace {
// Font calls may come after the static destructors ran: the lock is never
// destroyed, and needs no memory of its own.
static_assert(std::is_trivially_destructible_v<std::recursive_mutex>);
// Recursive because locked functions call each other: itvrFontMgrTerminate holds the lock while
// itvrFontDelete takes it again on the same thread.
constinit std::recursive_mutex g_font_lock;
}  // namespace

std::recursive_mutex& itvrFontLock() { return g_font_lock; }

// Null without a library context, and also before itvrFontMgrInit has filled the slot or after
// itvrFontMgrTerminate has emptied it, so callers test the result.
TvrFontMgr* itvrFontMgr() {
  TvrLibraryContext* c = itvrGetContext();
  return c ? static_cast<TvrFontMgr*>(c->managers[TVR_MGR_FONT]) : nullptr;
}

namespace {

// The length must stay below TVR_FONT_NAME_SIZE to leave room for the terminator in the fixed
// buffers that names are copied to.
bool name_ok(const wchar16* s) {
  int n = wlen(s);
  return s && n >= 1 && n < TVR_FONT_NAME_SIZE;
}

TvrStatus check_read(TvrFont* f) {
  return itvrObjectCheckReadable(f, TVR_T_FONT);
}

// The buffer is written even when value is null: the caller then gets an empty string, together
// with TVR_NOT_FOUND if empty_is_error is set. Callers work out value before check_read has run,
// hence their own null test on f.
TvrStatus copy_name(TvrFont* f, wchar16* out, int size, const wchar16* value, bool empty_is_error) {
  TvrStatus rc = check_read(f);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  wcopy(out, size, value);
  return (empty_is_error && !value) ? TVR_NOT_FOUND : TVR_OK;
}

bool loaded(const TvrFont* f) { return f->source_type != TVR_FONT_EMPTY && f->label; }

int delete_handler(void** handle) {
  // Fonts die only through the manager (itvrFontFree).
  (void)handle;
  return 0;
}

}  // namespace

// ---- Life of a font ----

TvrStatus itvrFontAlloc(const wchar16* source, const wchar16* logical, TvrFont** out) {
  // Only lengths are checked here, so empty names pass; itvrFontGet refuses those earlier through
  // name_ok. The new font holds its own copies of both names and is not yet in the manager's list.
  if (!source || !logical || !out || wlen(source) >= TVR_FONT_NAME_SIZE ||
      wlen(logical) >= TVR_FONT_NAME_SIZE)
    return TVR_INVALID;
  void* obj = nullptr;
  if (itvrObjectInit(itvrGetContext(), &obj, TVR_T_FONT) != TVR_OK || !obj) return TVR_FAILED;
  auto* f = static_cast<TvrFont*>(obj);
  f->source_type = TVR_FONT_EMPTY;
  f->p_src_file_name = wdup(source);
  f->p_logical_name = wdup(logical);
  *out = f;
  return TVR_OK;
}

// Takes the font back to TVR_FONT_EMPTY but keeps its source and logical names, so that
// itvrFontGet can still find it and load it again.
void itvrFontClear(TvrFont* f) {
  if (!f) return;
  f->source_type = TVR_FONT_EMPTY;
  wfree(&f->label);
  wfree(&f->p_ndx_file_name);
  wfree(&f->p_ttf_file_name);
  for (int k = 0; k < TVR_FONT_CODESETS; ++k) {
    TvrFontCodeset& c = f->codesets[k];
    if (c.index) rlsmem(c.index);
    if (c.stroke) rlsmem(c.stroke);
    wfree(&c.p_codeset_name);
    c = TvrFontCodeset{};
    if (f->memory_files[k]) {
      // Must come before rlsmem: once the buffer is released, its address may be handed out again
      // for other data.
      itvrTtfForgetData(f->memory_files[k]);
      rlsmem(f->memory_files[k]);
    }
    f->memory_files[k] = nullptr;
    f->memory_file_size[k] = 0;
  }
  f->outline_word = 0;
  f->cap_height = 0;
  itvrFontOutlineCachesFree(f);
  itvrFontGlyphCacheFree(f);
  itvrFontTexttablesFree(f);
}

// Does not touch the manager's list. A listed font has to be removed first, as itvrFontDelete
// does; itvrFontGet calls this directly only for fonts that were not added.
void itvrFontFree(TvrFont* f) {
  if (!f) return;
  TvrFontMgr* m = itvrFontMgr();
  // Otherwise TvrFontGetDefault would hand out a pointer to a freed font.
  if (m && m->default_font == f) m->default_font = nullptr;
  itvrFontClear(f);
  wfree(&f->p_src_file_name);
  wfree(&f->p_logical_name);
  void* h = f;
  itvrObjectFree(&h);
}

// Takes no lock, so the callers here hold itvrFontLock around it. When nothing matches, *out is
// left as it was.
TvrStatus itvrFontFindRaw(const wchar16* logical, TvrFont** out) {
  TvrFontMgr* m = itvrFontMgr();
  if (!m) return TVR_NOT_FOUND;
  for (int i = 0; i < m->fonts.count; ++i) {
    auto* f = static_cast<TvrFont*>(m->fonts.array[i]);
    if (weq(f->p_logical_name, logical)) {
      if (out) *out = f;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

// Fonts are identified by logical name alone. A new name gives TVR_OK and a new font; a known name
// normally gives TVR_EXISTS with *out set to the existing font, so that code still delivers a
// usable pointer. With load 0 a new font is listed empty, and a later call with load set and the
// same source fills it.
TvrStatus itvrFontGet(const wchar16* source, const wchar16* logical, int16_t load, TvrFont** out) {
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  if (!name_ok(source) || !name_ok(logical)) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  TvrFontGuard hold(itvrFontLock());
  *out = nullptr;
  TvrFontMgr* m = itvrFontMgr();
  if (!m) return TVR_FAILED;
  TvrFont* f = nullptr;
  if (itvrFontFindRaw(logical, &f) != TVR_OK) {
    TvrStatus rc = itvrFontAlloc(source, logical, &f);
    if (rc != TVR_OK) return TVR_FAILED;
    if (load) {
      rc = itvrFontLoad(f, source);
      if (rc != TVR_OK) {
        itvrFontFree(f);
        return rc;
      }
    }
    // The font is listed only after loading has succeeded, so a failed load leaves no entry behind
    // and needs no removal from the list.
    if (itvrObjectAddChild(m, f) != TVR_OK) {
      itvrFontFree(f);
      return TVR_FAILED;
    }
    *out = f;
    return TVR_OK;
  }
  *out = f;
  // Asking for "own" from b.ttf when "own" was made from a.ttf returns the a.ttf font with
  // TVR_EXISTS; nothing is reloaded. Only an empty font with the same source goes on to load.
  if (!load || loaded(f) || !weq(f->p_src_file_name, source)) return TVR_EXISTS;
  TvrStatus rc = itvrFontLoad(f, f->p_src_file_name);
  if (rc != TVR_OK) {
    *out = nullptr;
    // The font stays in the list, empty but with its names, so a later call can try the load
    // again.
    itvrFontClear(f);
  }
  return rc;
}

TvrStatus TvrFontCreate(const wchar16* source, const wchar16* logical, TvrFont** out) {
  return itvrFontGet(source, logical, 1, out);
}

TvrStatus TvrFontFind(const wchar16* logical, TvrFont** out) {
  if (tvrGateRead() != TVR_OK) return TVR_FAILED;
  // The copy is thrown away; only the verdict of itvrNameCopy on the name counts.
  wchar16 check[TVR_FONT_NAME_SIZE];
  if (itvrNameCopy(logical, check) != TVR_OK) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  TvrFontGuard hold(itvrFontLock());
  *out = nullptr;
  return itvrFontFindRaw(logical, out);
}

TvrStatus itvrFontDelete(TvrFont* f) {
  TvrFontGuard hold(itvrFontLock());
  TvrFontMgr* m = itvrFontMgr();
  // Removal comes first: if it fails, the font is not freed and no list entry is left pointing at
  // released memory.
  if (!m || itvrObjectRemoveChild(m, f) != TVR_OK) return TVR_FAILED;
  itvrFontFree(f);
  return TVR_OK;
}

TvrStatus TvrFontDelete(TvrFont* f) {
  TvrStatus rc = itvrObjectBeginChange(f, TVR_T_FONT);
  if (rc != TVR_OK) return rc;
  return itvrFontDelete(f);
}

// ---- Getters ----

TvrStatus TvrFontGetSourceType(TvrFont* f, int32_t* out) {
  TvrStatus rc = check_read(f);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = f->source_type;
  return TVR_OK;
}

TvrStatus TvrFontGetName(TvrFont* f, wchar16* out) {
  return copy_name(f, out, TVR_FONT_NAME_SIZE, f ? f->p_logical_name : nullptr, false);
}
TvrStatus TvrFontGetLabel(TvrFont* f, wchar16* out) {
  // itvrFontClear releases the label and file names, so their getters lock before reading the
  // pointer. It leaves the logical name alone.
  TvrFontGuard hold(itvrFontLock());
  return copy_name(f, out, TVR_FONT_NAME_SIZE, f ? f->label : nullptr, true);
}
TvrStatus TvrFontGetIndexFile(TvrFont* f, wchar16* out) {
  TvrFontGuard hold(itvrFontLock());
  // The caller's buffer must hold 260 characters here, not TVR_FONT_NAME_SIZE.
  return copy_name(f, out, 260, f ? f->p_ndx_file_name : nullptr, true);
}
TvrStatus TvrFontGetOutlineFile(TvrFont* f, wchar16* out) {
  TvrFontGuard hold(itvrFontLock());
  return copy_name(f, out, 260, f ? f->p_ttf_file_name : nullptr, true);
}

TvrStatus TvrFontGetStoredSize(TvrFont* f, int32_t* out) {
  TvrStatus rc = check_read(f);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  TvrFontGuard hold(itvrFontLock());
  // Summed in 64 bits and then capped: a memory file of 1,500,000,000 bytes and stroke data of the
  // same size make 3,000,000,000, reported as 2147483647.
  int64_t sum = 0;
  for (int k = 0; k < TVR_FONT_CODESETS; ++k)
    sum += int64_t{f->memory_file_size[k]} + f->codesets[k].stroke_size;
  *out = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
  return TVR_OK;
}

TvrStatus TvrFontGetCodesetInfo(TvrFont* f, int32_t k, TvrFontCodesetInfo* out) {
  TvrStatus rc = check_read(f);
  if (rc != TVR_OK) return rc;
  if (k < 0 || k >= TVR_FONT_CODESETS) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  TvrFontGuard hold(itvrFontLock());
  *out = TvrFontCodesetInfo{};
  const TvrFontCodeset& c = f->codesets[k];
  // *out has already been reset, so a codeset without stroke data gives default values along with
  // TVR_NOT_FOUND.
  if (!c.stroke) return TVR_NOT_FOUND;
  out->polygons = c.polygons ? 1 : 0;
  out->fixed_width = c.fixed_width ? 1 : 0;
  out->first = static_cast<int16_t>(c.bound[0]);
  out->last = static_cast<int16_t>(c.bound[1]);
  out->cell_width = c.size[0];
  out->cell_height = c.size[1];
  out->gap = c.gap;
  out->base_line = c.base_offset;
  out->nominal_height = c.spec_height;
  out->ascender = c.ascender;
  return TVR_OK;
}

// ---- Manager settings ----

TvrStatus TvrFontSetDefault(TvrFont* f) {
  TvrStatus rc = itvrObjectBeginChange(f, TVR_T_FONT);
  if (rc != TVR_OK) return rc;
  if (f->source_type != TVR_FONT_STROKE) return TVR_WRONG_TYPE;
  TvrFontGuard hold(itvrFontLock());
  TvrFontMgr* m = itvrFontMgr();
  if (!m) return TVR_FAILED;
  m->default_font = f;
  return TVR_OK;
}

TvrStatus TvrFontGetDefault(TvrFont** out) {
  if (tvrGateRead() != TVR_OK || !itvrFontMgr()) return TVR_FAILED;
  if (!out) return TVR_NULL_OUTPUT;
  TvrFontGuard hold(itvrFontLock());
  *out = itvrFontMgr()->default_font;
  return TVR_OK;
}

TvrStatus TvrFontSetGreekHeight(double h) {
  if (tvrGateRead() != TVR_OK || !itvrFontMgr()) return TVR_FAILED;
  // Written as a negated comparison so that NaN is refused together with negative heights; h < 0.0
  // would let NaN through.
  if (!(h >= 0.0)) return TVR_INVALID;
  TvrFontGuard hold(itvrFontLock());
  itvrFontMgr()->greek_height = h;
  return TVR_OK;
}

TvrStatus TvrFontGetGreekHeight(double* out) {
  if (tvrGateRead() != TVR_OK || !itvrFontMgr()) return TVR_FAILED;
  if (!out) return TVR_NULL_OUTPUT;
  TvrFontGuard hold(itvrFontLock());
  *out = itvrFontMgr()->greek_height;
  return TVR_OK;
}

// A null *array is allocated here; otherwise it must be an xar array, which is resized to fit. The
// caller owns the array but not the fonts in it, and *count describes the array only when TVR_OK
// is returned.
TvrStatus TvrFontMgrGetFonts(int32_t* count, TvrFont*** array) {
  if (tvrGateRead() != TVR_OK || !itvrFontMgr()) return TVR_FAILED;
  if (!count || !array) return TVR_NULL_OUTPUT;
  TvrFontGuard hold(itvrFontLock());
  TvrFontMgr* m = itvrFontMgr();
  *count = m->fonts.count;
  if (!*array) {
    *array = static_cast<TvrFont**>(xar_alloc(0, sizeof(TvrFont*), 8));
    if (!*array) return TVR_FAILED;
  }
  if (xar_resize_checked(array, m->fonts.count) != 0) return TVR_FAILED;
  for (int i = 0; i < m->fonts.count; ++i) (*array)[i] = static_cast<TvrFont*>(m->fonts.array[i]);
  return TVR_OK;
}

// Orders by 16-bit code units without regard to language, a null name counting as empty. "own"
// against "owl" gives 'n' - 'l' = 2, so "own" sorts after.
int itvrFontCompare(const TvrFont* a, const TvrFont* b) {
  if (a == b) return 0;
  const wchar16* x = a->p_logical_name ? a->p_logical_name : u"";
  const wchar16* y = b->p_logical_name ? b->p_logical_name : u"";
  while (*x && *x == *y) ++x, ++y;
  return static_cast<int>(*x) - static_cast<int>(*y);
}

// ---- Manager life ----

namespace {
// itvrObjectInit is given a type but no size; the sizes stand in these rows, which itvrFontMgrInit
// sets before it makes the manager.
void register_types(TvrSession* s) {
  itvrTypeRowSet(s, TVR_T_FONT, "TVR_T_FONT", sizeof(TvrFont), 1);
  s->type_table[TVR_T_FONT].delete_handler = delete_handler;
  itvrTypeRowSet(s, TVR_T_FONT_MGR, "TVR_T_FONT_MGR", sizeof(TvrFontMgr), 1);
}
}  // namespace


TvrStatus itvrFontMgrInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  TvrFontGuard hold(itvrFontLock());
  // The rows are set here: the type table has no registration slot of fonts.
  register_types(tvrGetSession());
  void* obj = nullptr;
  if (itvrObjectInit(context, &obj, TVR_T_FONT_MGR) != TVR_OK || !obj) return TVR_FAILED;
  auto* m = static_cast<TvrFontMgr*>(obj);
  m->greek_height = 0.0;
  m->default_font = nullptr;
  if (itvrChildListInit(&m->fonts, m, TVR_T_FONT) != TVR_OK) {
    itvrObjectFree(&obj);
    return TVR_FAILED;
  }
  // Published only once the font list is ready, so itvrFontMgr never returns a half-built manager.
  context->managers[TVR_MGR_FONT] = m;
  itvrUnicodeCodeTableInit();
  itvrWideToUnicodeTableInit();
  return TVR_OK;
}

TvrStatus itvrFontMgrTerminate(TvrLibraryContext* context) {
  if (!context || !context->managers[TVR_MGR_FONT]) return TVR_OK;
  TvrFontGuard hold(itvrFontLock());
  auto* m = static_cast<TvrFontMgr*>(context->managers[TVR_MGR_FONT]);
  // Each delete takes the first entry out of the list, so index 0 is always the next font.
  // itvrFontDelete looks up the manager through the context, which is why the slot is emptied only
  // after this loop.
  while (m->fonts.count > 0)
    if (itvrFontDelete(static_cast<TvrFont*>(m->fonts.array[0])) != TVR_OK) return TVR_FAILED;
  itvrChildListFree(&m->fonts);
  context->managers[TVR_MGR_FONT] = nullptr;
  void* obj = m;
  itvrObjectFree(&obj);
  itvrTextTablesRelease();
  return TVR_OK;
}

// Drops glyph bitmaps and text tables, which empties the caches but keeps the fonts loaded. The
// outline caches are not released here; itvrFontClear does that.
TvrStatus itvrFontCacheFree(TvrLibraryContext* context) {
  if (!context || !context->managers[TVR_MGR_FONT]) return TVR_OK;
  TvrFontGuard hold(itvrFontLock());
  auto* m = static_cast<TvrFontMgr*>(context->managers[TVR_MGR_FONT]);
  for (int i = 0; i < m->fonts.count; ++i) {
    auto* f = static_cast<TvrFont*>(m->fonts.array[i]);
    // Logged before the release, which sets glyph_bytes back to 0.
    if (tvrGetDebugOption(TVR_DBG_DISPLAY))
      itvrLogf("Freeing font cached memory of %d bytes\n", f->glyph_bytes);
    itvrFontGlyphCacheFree(f);
    itvrFontTexttablesFree(f);
  }
  return TVR_OK;
}

// Creates no manager or font itself; it hands over the list's offset and the paired start and stop
// functions for the scaler and the font manager.
void itvrFontRegister() {
  itvrChildListRegister(TVR_T_FONT_MGR, 0, offsetof(TvrFontMgr, fonts));
  itvrFontPersistRegister();
  itvrStartupSetEntry(TVR_STEP_SCALER, itvrUfstInitializeStep, itvrUfstTerminateStep);
  itvrStartupSetEntry(TVR_STEP_FONT_MGR, itvrFontMgrInit, itvrFontMgrTerminate);
}
