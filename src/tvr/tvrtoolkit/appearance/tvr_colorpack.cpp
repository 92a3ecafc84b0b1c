// Hardware colour packs.
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"

#include <mutex>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_scheme_color.h"

namespace {

// Resolves small colour indices to packed colour words through one shared table, g_table. The
// public calls that touch the table take g_lock and hand over to the helpers ending in _locked,
// which expect it held; the mutex is not recursive, so a helper must not call a public function
// that locks. Reads and colour writes both go through resolve_locked, so an aliased index reads
// and writes the cell it names. Cells can be set only after tvri_init_color_packs has built the
// table; before that the cell setters do nothing.
struct PackTable {
  int32_t count = 0;
  int32_t* cells = nullptr;  // getmem block of count words
  int32_t start[TVRI_PACK_COUNT] = {};
  int32_t size[TVRI_PACK_COUNT] = {};
  bool layout_set = false;
};

std::mutex g_lock;
PackTable g_table;

// Rounds to the nearest step by adding 0.5 before the truncating cast: 0.5 gives 127.5 + 0.5 =
// 128. Values of 1.0 and above stop at 255, so a channel cannot spill into its neighbour when
// packed.
int32_t to_byte(double c) {
  if (!(c > 0.0)) return 0;  // NaN too
  if (c >= 1.0) return 255;
  return static_cast<int32_t>(c * 255.0 + 0.5) & 0xFF;
}

// Under the lock. The cell an index resolves to (one alias step), or -1.
int32_t resolve_locked(int32_t index) {
  if (!g_table.cells || index < 0 || index >= g_table.count) return -1;
  int32_t cell = g_table.cells[index];
  // TVRI_PACK_UNSET is -3, which as a bit pattern also has the alias bit set, so it must be ruled
  // out before the flag is tested.
  if (cell != TVRI_PACK_UNSET && (cell & TVRI_PACK_ALIAS_FLAG)) {
    int32_t target = cell & ~TVRI_PACK_ALIAS_FLAG;
    if (target >= 0 && target < g_table.count) return target;
  }
  return index;
}

void set_color_locked(int32_t index, const double rgb[3]) {
  int32_t target = resolve_locked(index);
  if (target < 0) return;
  // Writes to the resolved cell: with 11 as an alias of 8, setting 11 recolours cell 8 and the
  // alias itself stays in place.
  g_table.cells[target] =
      TVRI_PACK_COLOR_FLAG | to_byte(rgb[0]) << 16 | to_byte(rgb[1]) << 8 | to_byte(rgb[2]);
}

void set_alias_locked(int32_t index, int32_t target) {
  if (!g_table.cells || index < 0 || index >= g_table.count) return;
  // Only the index is checked here; the target's range is checked when resolve_locked follows the
  // alias.
  g_table.cells[index] = TVRI_PACK_ALIAS_FLAG | target;
}

int32_t cell_locked(int32_t index_or_colour) {
  int32_t v = index_or_colour;
  // The test for a positive value keeps negative words such as -3 out, since they carry the colour
  // bit as well.
  if (v > 0 && (v & TVRI_PACK_COLOR_FLAG)) return v;
  int32_t target = resolve_locked(v);
  if (target >= 0) return g_table.cells[target];
  dbg_err_crash("tvri_get_pack", "index out of range");
  return g_table.cells && g_table.count > 3 ? g_table.cells[3] : TVRI_PACK_UNSET;
}

}  // namespace

void tvri_init_color_packs() {
  std::lock_guard<std::mutex> hold(g_lock);
  rlsmem(g_table.cells);
  // Resets count, starts and sizes together with the released pointer, so a repeated call starts
  // from an empty table.
  g_table = PackTable{};
  g_table.count = TVRI_PACK_CELL_COUNT;
  g_table.cells = static_cast<int32_t*>(getmem(sizeof(int32_t) * g_table.count));
  for (int32_t i = 0; i < g_table.count; ++i) g_table.cells[i] = TVRI_PACK_UNSET;
  // With 3000 cells the last size is 2800, so the packs cover 0-24, 25-44, 45-48, 49-64 and
  // 65-2864.
  const int32_t starts[TVRI_PACK_COUNT] = {0, 25, 45, 49, 65};
  const int32_t sizes[TVRI_PACK_COUNT] = {25, 20, 4, 16, g_table.count - 200};
  for (int p = 0; p < TVRI_PACK_COUNT; ++p) {
    g_table.start[p] = starts[p];
    g_table.size[p] = sizes[p];
  }
  g_table.layout_set = true;
  // Aliases go in before the colours: a system colour whose id is 13 then lands in cell 0. The
  // other way round, the alias would overwrite the colour just stored in cell 13.
  set_alias_locked(11, 8);
  set_alias_locked(13, 0);
  set_alias_locked(14, 0);
  const TvrSystemColor* table = tvri_get_color_table();
  for (int i = 0; table && i < TVR_SYSTEM_COLOR_COUNT; ++i)
    set_color_locked(table[i].id, table[i].rgb);
}

void tvri_free_pack_table() {
  std::lock_guard<std::mutex> hold(g_lock);
  rlsmem(g_table.cells);
  g_table = PackTable{};
}

int32_t tvri_get_pack(int32_t index_or_colour) {
  std::lock_guard<std::mutex> hold(g_lock);
  return cell_locked(index_or_colour);
}
int32_t tvri_get_pack_color(int32_t v) { return tvri_get_pack(v); }
int32_t tvri_lookup_pack_color(int32_t v) { return tvri_get_pack(v); }

void tvri_get_pack_rgb(int32_t index, double rgb[3]) {
  int32_t c = tvri_get_pack(index);
  // The masks drop the flag bits: 0x20FF8000 gives 1.0, 128 / 255 (about 0.502) and 0.0.
  rgb[0] = ((c >> 16) & 0xFF) / 255.0;
  rgb[1] = ((c >> 8) & 0xFF) / 255.0;
  rgb[2] = (c & 0xFF) / 255.0;
}

void itvrPackSetColor(int32_t index, const double rgb[3]) {
  std::lock_guard<std::mutex> hold(g_lock);
  set_color_locked(index, rgb);
}

void itvrPackSetAlias(int32_t index, int32_t target) {
  std::lock_guard<std::mutex> hold(g_lock);
  set_alias_locked(index, target);
}

int32_t itvrPackCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_table.cells ? g_table.count : TVRI_PACK_CELL_COUNT;
}

int32_t itvrPackGrow() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_table.cells) return TVRI_PACK_CELL_COUNT;
  // Multiplied in 64 bits so that count * 3 cannot overflow before the division: 3000 grows to
  // 4500, then to 6750. Pack starts and sizes are left as they are.
  int32_t grown = static_cast<int32_t>(static_cast<int64_t>(g_table.count) * 3 / 2);
  auto* cells = static_cast<int32_t*>(getmem(sizeof(int32_t) * grown));
  for (int32_t i = 0; i < grown; ++i) cells[i] = i < g_table.count ? g_table.cells[i] : TVRI_PACK_UNSET;
  rlsmem(g_table.cells);
  g_table.cells = cells;
  g_table.count = grown;
  return grown;
}

int32_t itvrPackStart(int32_t pack) {
  std::lock_guard<std::mutex> hold(g_lock);
  return pack >= 0 && pack < TVRI_PACK_COUNT ? g_table.start[pack] : -1;
}

int32_t itvrPackSize(int32_t pack) {
  std::lock_guard<std::mutex> hold(g_lock);
  return pack >= 0 && pack < TVRI_PACK_COUNT ? g_table.size[pack] : -1;
}

int itvrPackContains(int32_t pack, int32_t index) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (pack < 0 || pack >= TVRI_PACK_COUNT) return 0;
  // Half-open range: pack 2 starts at 45 with size 4 and holds 45 to 48, not 49.
  return index >= g_table.start[pack] && index < g_table.start[pack] + g_table.size[pack];
}

int itvrPackSetStart(int32_t pack, int32_t value) {
  std::lock_guard<std::mutex> hold(g_lock);
  // A pack number outside the range changes nothing, yet the call still answers 1.
  if (pack >= 0 && pack < TVRI_PACK_COUNT) g_table.start[pack] = value;
  return 1;
}

int itvrPackSetSize(int32_t pack, int32_t value) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (pack >= 0 && pack < TVRI_PACK_COUNT) g_table.size[pack] = value;
  return 1;
}

// ---- Wrappers ----

int32_t get_use_pre_kqz_color_scheme() { return tvri_get_use_pre_scheme(); }
const TvrColorProp* tvri_get_color_scheme() { return tvrGetDefaultColorProp(); }
int tvri_copy_color_scheme(TvrColorProp* destination, const TvrColorProp* source) {
  return tvri_color_prop_copy(destination, source);
}
const TvrSystemColor* itvrColorTable() { return tvri_get_color_table(); }
int itvrColorsClose(const double* a, const double* b) { return tvri_colors_close(a, b); }
int itvrHsvFromValue(double value, const double* rgb, double* out) {
  return tvri_hsv_from_value(value, rgb, out);
}
