// Line styles, their segment information, the manager and the stored form.
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "ugc/ugc_dd.h"

// The built-in styles are created under these names by itvrLinestyleMgrInit, and TvrLinestyleFind
// gets them by name.
const wchar16 kTvrSolidLinestyleName[] = u"__tvr_predefined_linestyle_solidfont__";
const wchar16 kTvrDotLinestyleName[] = u"__tvr_predefined_linestyle_dotfont__";
const wchar16 kTvrCtrlLinestyleName[] = u"__tvr_predefined_linestyle_ctrlfont__";
const wchar16 kTvrPhantomLinestyleName[] = u"__tvr_predefined_linestyle_phantomfont__";
const wchar16 kTvrDashLinestyleName[] = u"__tvr_predefined_linestyle_dashfont__";

namespace {

constexpr double kEps = 1e-9;

// Keeps the named styles of one library context. The lock is recursive because
// itvrLinestyleMgrTerminate holds it while TvrLinestyleDelete takes it again. The id counter is
// atomic because itvrLinestyleAlloc draws from it without taking the lock itself.
struct LinestyleMgr {
  TvrObjectHeader hdr;  // type 47
  std::recursive_mutex lock;
  std::vector<TvrLinestyle*> list;
  TvrLinestyle* solid = nullptr;
  std::atomic<int32_t> next_id{TVR_LINESTYLE_FIRST_ID};
  bool stopping = false;
};

using Lock = std::lock_guard<std::recursive_mutex>;

// Null before the manager is set up and again after it is torn down, so callers must test the
// result.
LinestyleMgr* mgr() {
  TvrLibraryContext* c = itvrGetContext();
  return c ? static_cast<LinestyleMgr*>(c->managers[TVR_MGR_LINESTYLE]) : nullptr;
}

// The caller must hold the manager's lock, and keep it if it adds a style on the strength of a
// miss. Names match regardless of case.
TvrLinestyle* find_locked(LinestyleMgr* m, const wchar16* lower) {
  for (TvrLinestyle* s : m->list)
    if (wstr_icmp(s->name, lower) == 0) return s;
  return nullptr;
}

// Installed in the type table by itvrLinestyleInitType. It releases the segment information, the
// one block a style owns outside its own record.
int delete_handler(void** handle) {
  auto* s = static_cast<TvrLinestyle*>(*handle);
  rlsmem_and_null(&s->seg_info);
  return 0;
}

// Bit i of the mask makes dash i adaptive: mask 5 selects dashes 0 and 2, and -1 selects all.
bool bit(int32_t mask, int i) { return mask == -1 || ((static_cast<uint32_t>(mask) >> (i % 32)) & 1u); }

// ---- Stored form "tvr_linestyle" ----

struct StoredLinestyle {
  TvrStoredHeader h;
  wchar16 name[80];
  int32_t adaptive_mask;
  int32_t dash_count;
  double dash_list[TVR_LINESTYLE_MAX_DASHES];
  double dash_offset;
  double dash_end_offset;
  double default_length;
  uint16_t linestyle_by_software;
  int32_t equiv_drovik_linestyle_physical_id;
};

// The 9 must equal the number of entries build_form adds after the header's.
DD_TABLE g_members[TVR_STORED_HEADER_ENTRIES + 9];
DD_TABLE g_dd;

// The segment information is left out of the record, since from_stored computes it again from the
// dashes, mask and offsets.
TvrStatus to_stored(TvrPersistMgr* m, void* object, void** out) {
  auto* l = static_cast<TvrLinestyle*>(object);
  auto* s = static_cast<StoredLinestyle*>(getmem(sizeof(StoredLinestyle)));
  itvrPersistHeaderToStored(m, object, &s->h);
  std::memcpy(s->name, l->name, sizeof s->name);
  s->adaptive_mask = l->adaptive_mask;
  s->dash_count = l->dash_count;
  std::memcpy(s->dash_list, l->dash_list, sizeof s->dash_list);
  s->dash_offset = l->dash_offset;
  s->dash_end_offset = l->dash_end_offset;
  s->default_length = l->default_length;
  s->linestyle_by_software = static_cast<uint16_t>(l->linestyle_by_software);
  s->equiv_drovik_linestyle_physical_id = l->equiv_drovik_linestyle_physical_id;
  *out = s;
  return TVR_OK;
}

// A read line style joins the list unless its name is known (then the known
// one stands for it); it keeps the id stored with it.
TvrStatus from_stored(TvrPersistMgr* m, void* stored, void** out) {
  auto* s = static_cast<StoredLinestyle*>(stored);
  // The name comes from stored data, so it is terminated by force before itvrNameCopy reads it.
  s->name[79] = 0;
  wchar16 lower[80];
  if (itvrNameCopy(s->name, lower) != TVR_OK) return TVR_INVALID;
  LinestyleMgr* lm = mgr();
  if (!lm) return TVR_NOT_STARTED;
  // Held from the search to the insertion, so two readers cannot both add the same name.
  Lock l(lm->lock);
  if (TvrLinestyle* known = find_locked(lm, lower)) {
    *out = known;
    return TVR_OK;
  }
  // The count is checked before anything is allocated, because it later bounds the reads of
  // dash_list.
  if (s->dash_count < 0 || s->dash_count > TVR_LINESTYLE_MAX_DASHES) return TVR_INVALID;
  TvrLinestyle* ls = nullptr;
  TvrStatus rc = itvrLinestyleAlloc(lower, &ls);
  if (rc != TVR_OK) return rc;
  ls->hdr.id = s->h.id;
  ls->adaptive_mask = s->adaptive_mask;
  ls->dash_count = s->dash_count;
  std::memcpy(ls->dash_list, s->dash_list, sizeof ls->dash_list);
  // Written so that NaN, like a negative value, becomes 0.
  ls->dash_offset = s->dash_offset >= 0 ? s->dash_offset : 0;
  ls->dash_end_offset = s->dash_end_offset >= 0 ? s->dash_end_offset : 0;
  ls->default_length = std::isfinite(s->default_length) ? s->default_length : 0;
  ls->equiv_drovik_linestyle_physical_id = s->equiv_drovik_linestyle_physical_id;
  itvrPersistHeaderFromStored(m, &s->h, ls);
  // itvrLinestyleAlloc computed this for a style without dashes, so it is repeated now that the
  // stored values are in place. It also derives linestyle_by_software, which is why the stored
  // flag is not copied. A failure is only reported and the style still joins the list.
  if (itvrLinestyleComputeSegInfo(ls) != TVR_OK)
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "_post_read_tvr_linestyle: could not compute info");
  lm->list.push_back(ls);
  // The list's own use, which TvrLinestyleDelete drops.
  itvrObjectAddUse(ls);
  *out = ls;
  return TVR_OK;
}

void build_form() {
  itvrPersistHeaderEntries(g_members);
  int k = TVR_STORED_HEADER_ENTRIES;
  g_members[k++] = {.name = "name", .flags = DD_WSTRING | DD_FIXED, .default_text = "",
                    .dims = {80}, .offset = offsetof(StoredLinestyle, name)};
  g_members[k++] = {.name = "adaptive_mask", .flags = DD_INT, .default_text = "0",
                    .offset = offsetof(StoredLinestyle, adaptive_mask)};
  g_members[k++] = {.name = "dash_count", .flags = DD_INT, .default_text = "0",
                    .offset = offsetof(StoredLinestyle, dash_count)};
  g_members[k++] = {.name = "dash_list", .flags = DD_DOUBLE | DD_FIXED, .default_text = "0.0",
                    .dims = {TVR_LINESTYLE_MAX_DASHES}, .offset = offsetof(StoredLinestyle, dash_list)};
  g_members[k++] = {.name = "dash_offset", .flags = DD_DOUBLE, .default_text = "0.0",
                    .offset = offsetof(StoredLinestyle, dash_offset)};
  g_members[k++] = {.name = "dash_end_offset", .flags = DD_DOUBLE, .default_text = "0.0",
                    .offset = offsetof(StoredLinestyle, dash_end_offset)};
  g_members[k++] = {.name = "default_length", .flags = DD_DOUBLE, .default_text = "0.0",
                    .offset = offsetof(StoredLinestyle, default_length)};
  g_members[k++] = {.name = "linestyle_by_software", .flags = DD_USHORT, .default_text = "0",
                    .offset = offsetof(StoredLinestyle, linestyle_by_software)};
  g_members[k++] = {.name = "equiv_drovik_linestyle_physical_id", .flags = DD_INT,
                    .default_text = "0",
                    .offset = offsetof(StoredLinestyle, equiv_drovik_linestyle_physical_id)};
  // k now counts the header entries plus the ones above, so an added member needs no change here,
  // only room in g_members.
  g_dd = {.name = "tvr_linestyle", .flags = DD_RECORD | DD_POINTER, .size = sizeof(StoredLinestyle),
          .members = g_members, .member_count = k};
}

TvrStatus begin_change(TvrLinestyle* s) { return itvrObjectBeginChange(s, TVR_T_LINESTYLE); }

}  // namespace

// ---- Segment information ----

TvrStatus itvrLinestyleComputeSegInfo(TvrLinestyle* ls) {
  // Splits the dash pattern at the head offset s and the tail offset e, and sums the pieces
  // separately for adaptive and fixed dashes. It must run after each change of dashes, mask or
  // offsets, and may itself write to the offsets, default_length and linestyle_by_software.
  if (!ls) return TVR_FAILED;
  const int n = ls->dash_count < 0 ? 0 : ls->dash_count > 16 ? 16 : ls->dash_count;
  const double* D = ls->dash_list;
  // P[i] is where dash i starts and P[n] the whole length. Dashes 4, 2, 6, 2 give 0, 4, 6, 12, 14.
  double P[TVR_LINESTYLE_MAX_DASHES + 1] = {};
  for (int i = 0; i < n; ++i) P[i + 1] = P[i] + D[i];
  const double L = P[n];
  double s = ls->dash_offset, e = ls->dash_end_offset;
  // h and t are the dashes holding s and e. With the dashes above, s = 5 falls in dash 1 and e = 9
  // in dash 2. An offset on a boundary belongs to the dash that starts there.
  int h = -1, t = -1;
  for (int i = 0; i < n && h < 0; ++i)
    if (s + kEps < P[i] + D[i]) h = i;
  for (int i = 0; i < n && t < 0; ++i)
    if (e < P[i] + D[i]) t = i;
  // Only an unset default is filled in; once it is nonzero, later dash changes leave it alone.
  if (ls->default_length == 0) ls->default_length = L;
  // An offset of nearly 0, at the full length or beyond it counts as none. The reset is written
  // back to the style, so the getter then returns 0.
  if (s <= kEps || s > L || std::fabs(s - L) <= kEps || h < 0 || h > n) {
    s = ls->dash_offset = 0;
    h = 0;
  }
  if (!(e > kEps && e <= L && std::fabs(e - L) > kEps && t >= 0 && t <= n)) {
    e = ls->dash_end_offset = 0;
    t = 0;
  }
  TvrLinestyleSegInfo si{};
  // This value stays when no dash is longer than kEps, so it also serves as the mark for no usable
  // dash.
  si.shortest_dash = 999999999.9999999;
  const int32_t mask = ls->adaptive_mask;
  for (int i = 0; i < n; ++i) {
    double head = 0, tail = 0, after = 0, before = 0, span = 0;
    // The head runs from s to the end of the pattern: for s = 5 it takes 1 from dash 1, then 6 and
    // 2, which is 9 = 14 - 5.
    if (i >= h) {
      head = i == h ? P[i] + D[i] - s : D[i];
      si.head_count++;
    }
    // The tail runs from the pattern's start to e: for e = 9 it takes 4, 2 and 3.
    if (i <= t) {
      tail = i == t ? e - P[i] : D[i];
      si.tail_count++;
    }
    // The pieces outside the span exist only when s lies before e. For s = 5 and e = 9, before is
    // 4 + 1 = 5 and after is 3 + 2 = 5.
    if (mask != -1 && s < e) {
      if (i >= t) after = i == t ? P[i] + D[i] - e : D[i];
      if (i <= h) before = i == h ? D[i] - head : D[i];
    }
    if (std::fabs(s - e) > kEps) {
      // When e lies before s the span wraps past the pattern's end. For s = 9 and e = 5 it takes 3
      // and 2 from the end, then 4 and 1 from the start, 10 in all.
      bool part = (s < e && i >= h && i <= t) || (e < s && (i >= h || i <= t));
      // Head and tail in one dash: the span is the part between them.
      if (part) span = (s < e && h == t && i == h) ? e - s : i == h ? head : i == t ? tail : D[i];
    } else {
      span = D[i];
    }
    bool adaptive = bit(mask, i);
    (adaptive ? si.head_adaptive : si.head_fixed) += head;
    (adaptive ? si.tail_adaptive : si.tail_fixed) += tail;
    (adaptive ? si.after_tail_adaptive : si.after_tail_fixed) += after;
    (adaptive ? si.before_head_adaptive : si.before_head_fixed) += before;
    (adaptive ? si.span_adaptive : si.span_fixed) += span;
    (adaptive ? si.pattern_adaptive : si.pattern_fixed) += D[i];
    if (D[i] > kEps && D[i] < si.shortest_dash) si.shortest_dash = D[i];
  }
  si.pattern_length = L;
  // The span in one step: 9 - 5 = 4 in order, or 14 - 9 + 5 = 10 when wrapped. Equal offsets give
  // the whole pattern.
  si.span_length = s < e ? e - s : e < s ? L - s + e : L;
  si.head_index = h;
  si.tail_index = t;
  // With the debug code set, the sums built dash by dash are compared with the values taken
  // directly from the offsets.
  if (dbg_code_get()) {
    if (std::fabs(L - s - (si.head_fixed + si.head_adaptive)) > kEps && s > 0)
      dbg_err_crash("itvrLinestyleComputeSegInfo", "invalid head offset(start_off)");
    if ((e > 0 || si.tail_fixed + si.tail_adaptive > 0) &&
        std::fabs(e - (si.tail_fixed + si.tail_adaptive)) > kEps)
      dbg_err_crash("itvrLinestyleComputeSegInfo", "invalid tail offset(end_off)");
    if (std::fabs(si.span_length - si.span_adaptive - si.span_fixed) > kEps)
      dbg_err_crash("itvrLinestyleComputeSegInfo", "invalid ");
  }
  // With no head offset the loop counted the whole pattern as head, so sums and count are cleared.
  // The tail count is cleared likewise, as dash 0 was counted with length 0.
  if (s == 0) si.head_fixed = si.head_adaptive = 0, si.head_count = 0;
  if (e == 0) si.tail_fixed = si.tail_adaptive = 0, si.tail_count = 0;
  // Allocated once and overwritten in place afterwards; delete_handler frees it.
  if (!ls->seg_info)
    ls->seg_info = static_cast<TvrLinestyleSegInfo*>(getmem(sizeof(TvrLinestyleSegInfo)));
  *ls->seg_info = si;
  // An offset or any adaptive dash sets the flag. Only a style with both offsets 0 and mask 0
  // leaves it clear.
  ls->linestyle_by_software = (s > kEps || e > kEps || mask != 0) ? 1 : 0;
  return TVR_OK;
}

int itvrLinestyleIsDashed(const TvrLinestyle* ls) {
  // Looks at the flag alone, not at the dashes: a style with no dashes, no offsets and mask 0 also
  // gives 1. itvrLinestyleIsSolid is the test that looks at lengths.
  return ls && !ls->linestyle_by_software ? 1 : 0;
}

// ---- Making and finding ----

TvrStatus itvrLinestyleAlloc(const wchar16* name, TvrLinestyle** out) {
  // The new style is neither listed nor given a use here; from_stored and TvrLinestyleCreate do
  // both.
  if (!out) return TVR_FAILED;
  *out = nullptr;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  void* h = nullptr;
  if (itvrObjectInit(itvrGetContext(), &h, TVR_T_LINESTYLE) != TVR_OK || !h) return TVR_FAILED;
  auto* ls = static_cast<TvrLinestyle*>(h);
  wstr_copy(ls->name, lower);
  LinestyleMgr* m = mgr();
  ls->hdr.id = m ? m->next_id++ : TVR_LINESTYLE_FIRST_ID;
  // The output is set even when this fails, which is why TvrLinestyleCreate tests the pointer
  // before deleting.
  TvrStatus rc = itvrLinestyleComputeSegInfo(ls);
  *out = ls;
  return rc;
}

TvrStatus TvrLinestyleFind(const wchar16* name, TvrLinestyle** out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  LinestyleMgr* m = mgr();
  // The gate is tested by the current status, so a search is refused while that status is above
  // TVR_GATE_READ.
  if (!m || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  Lock l(m->lock);
  *out = find_locked(m, lower);
  return *out ? TVR_OK : TVR_NOT_FOUND;
}

TvrStatus TvrLinestyleCreate(const wchar16* name, TvrLinestyle** out) {
  if (out) *out = nullptr;
  LinestyleMgr* m = mgr();
  if (!m || tvrGateChange() != TVR_OK) return TVR_FAILED;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  // One lock covers the search and the insertion, which keeps names unique in the list.
  Lock l(m->lock);
  if (TvrLinestyle* known = find_locked(m, lower)) {
    if (out) *out = known;
    // The caller still gets the existing style, unchanged, and tells it from a new one by this
    // code.
    return TVR_EXISTS;
  }
  TvrLinestyle* ls = nullptr;
  TvrStatus rc = itvrLinestyleAlloc(lower, &ls);
  if (rc != TVR_OK) {
    if (ls) {
      void* h = ls;
      itvrObjectDelete(&h);
    }
    return rc;
  }
  m->list.push_back(ls);
  itvrObjectAddUse(ls);
  if (out) *out = ls;
  return TVR_OK;
}

TvrStatus TvrLinestyleDelete(TvrLinestyle* ls) {
  TvrStatus rc = itvrObjectCheckWritable(ls, TVR_T_LINESTYLE);
  if (rc != TVR_OK) return rc;
  LinestyleMgr* m = mgr();
  if (!m) return TVR_FAILED;
  Lock l(m->lock);
  // The solid style cannot be deleted in normal use; only the manager's shutdown sets stopping and
  // lets it go.
  if (ls == m->solid && !m->stopping) return TVR_FAILED;
  for (size_t i = 0; i < m->list.size(); ++i) {
    if (m->list[i] != ls) continue;
    m->list.erase(m->list.begin() + static_cast<std::ptrdiff_t>(i));
    // The use taken when the style was listed is given back before the object is deleted.
    itvrObjectDropUse(ls);
    break;
  }
  // Cleared so that itvrLinestyleSolid does not hand out a deleted style.
  if (ls == m->solid) m->solid = nullptr;
  void* h = ls;
  itvrObjectDelete(&h);
  return TVR_OK;
}

TvrLinestyle* itvrLinestyleSolid() {
  LinestyleMgr* m = mgr();
  return m ? m->solid : nullptr;
}

int32_t itvrLinestyleCount() {
  LinestyleMgr* m = mgr();
  if (!m) return 0;
  Lock l(m->lock);
  return static_cast<int32_t>(m->list.size());
}

// ---- Accessors ----

TvrStatus TvrLinestyleGetName(TvrLinestyle* ls, wchar16* buffer) {
  TvrStatus rc = itvrObjectCheckReadable(ls, TVR_T_LINESTYLE);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  // The buffer must hold 80 characters; the last is set to 0 in any case.
  wstr_ncopy(buffer, ls->name, 80);
  buffer[79] = 0;
  return TVR_OK;
}

TvrStatus TvrLinestyleSetDashes(TvrLinestyle* ls, int32_t count, const double* lengths) {
  TvrStatus rc = begin_change(ls);
  if (rc != TVR_OK) return rc;
  // A count of 0 with null lengths is valid and removes the dashes.
  if (count < 0 || count > TVR_LINESTYLE_MAX_DASHES || (count > 0 && !lengths)) return TVR_INVALID;
  ls->dash_count = count;
  for (int i = 0; i < count; ++i) ls->dash_list[i] = lengths[i];
  // An offset that no longer fits the new total is reset to 0: offset 5 is lost when the dashes
  // shrink to a total of 4.
  return itvrLinestyleComputeSegInfo(ls);
}

TvrStatus TvrLinestyleGetDashes(TvrLinestyle* ls, int32_t* count, const double** lengths) {
  TvrStatus rc = itvrObjectCheckReadable(ls, TVR_T_LINESTYLE);
  if (rc != TVR_OK) return rc;
  if (!count || !lengths) return TVR_NULL_OUTPUT;
  // One buffer per thread: the background worker reads line styles too.
  thread_local double buffer[TVR_LINESTYLE_MAX_DASHES];
  *count = ls->dash_count;
  // The result points to this thread's buffer, so the next call on the same thread overwrites it,
  // even for another style. Callers that need it longer must copy it.
  std::memcpy(buffer, ls->dash_list, sizeof buffer);
  *lengths = ls->dash_count ? buffer : nullptr;
  return TVR_OK;
}

TvrStatus TvrLinestyleSetAdaptiveMask(TvrLinestyle* ls, int32_t mask) {
  TvrStatus rc = begin_change(ls);
  if (rc != TVR_OK) return rc;
  ls->adaptive_mask = mask;
  return itvrLinestyleComputeSegInfo(ls);
}

TvrStatus TvrLinestyleGetAdaptiveMask(TvrLinestyle* ls, int32_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(ls, TVR_T_LINESTYLE);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = ls->adaptive_mask;
  return TVR_OK;
}

TvrStatus TvrLinestyleSetOffsets(TvrLinestyle* ls, double head, double tail) {
  TvrStatus rc = begin_change(ls);
  if (rc != TVR_OK) return rc;
  // The negated comparisons turn NaN away along with negative values.
  if (!(head >= 0) || !(tail >= 0) || !std::isfinite(head) || !std::isfinite(tail))
    return TVR_INVALID;
  ls->dash_offset = head;
  ls->dash_end_offset = tail;
  // Offsets at or beyond the pattern length become 0 here without an error, so the dashes must be
  // set first. On a style without dashes no offset survives.
  return itvrLinestyleComputeSegInfo(ls);
}

TvrStatus TvrLinestyleGetOffsets(TvrLinestyle* ls, double* head, double* tail) {
  TvrStatus rc = itvrObjectCheckReadable(ls, TVR_T_LINESTYLE);
  if (rc != TVR_OK) return rc;
  if (!head || !tail) return TVR_NULL_OUTPUT;
  *head = ls->dash_offset;
  *tail = ls->dash_end_offset;
  return TVR_OK;
}

TvrStatus TvrLinestyleSetEquivPhysicalId(TvrLinestyle* ls, int32_t id) {
  TvrStatus rc = begin_change(ls);
  if (rc != TVR_OK) return rc;
  // Nothing is recomputed, since the segment information does not depend on this id.
  ls->equiv_drovik_linestyle_physical_id = id;
  return TVR_OK;
}

TvrStatus TvrLinestyleGetEquivPhysicalId(TvrLinestyle* ls, int32_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(ls, TVR_T_LINESTYLE);
  if (rc != TVR_OK) return rc;
  // Unlike in the other getters, the output is optional and null still returns TVR_OK.
  if (out) *out = ls->equiv_drovik_linestyle_physical_id;
  return TVR_OK;
}

// ---- Manager ----

TvrStatus itvrLinestyleMgrInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  auto* m = new (std::nothrow) LinestyleMgr();
  if (!m) return TVR_FAILED;
  if (itvrObjectInitHeader(m, TVR_T_LINESTYLE_MGR) != TVR_OK) {
    delete m;
    return TVR_FAILED;
  }
  // The manager must be in the context before any style is made, because TvrLinestyleCreate finds
  // it there through mgr().
  context->managers[TVR_MGR_LINESTYLE] = m;
  // The built-in dash lengths are multiples of the second value returned here. The dot style, for
  // example, is drawn for one such length and blank for three.
  double px = 0, u = 0;
  TvrWindowGetPixelSize(nullptr, &px, &u);
  TvrLinestyle* solid = nullptr;
  // No dashes are set for this style, so its pattern lengths stay 0.
  TvrLinestyleCreate(kTvrSolidLinestyleName, &solid);
  m->solid = solid;
  const struct {
    const wchar16* name;
    int32_t count;
    double dashes[6];
  } kStyles[] = {
      {kTvrDotLinestyleName, 2, {u, 3 * u}},
      {kTvrCtrlLinestyleName, 4, {3.8 * u, 3.8 * u, 11.4 * u, 3.8 * u}},
      {kTvrPhantomLinestyleName, 6, {10 * u, 3 * u, u, 2 * u, u, 3 * u}},
      {kTvrDashLinestyleName, 2, {11.4 * u, 11.4 * u}},
  };
  for (const auto& st : kStyles) {
    TvrLinestyle* ls = nullptr;
    // The dashes are set only on a newly made style, so one that already exists under the name
    // keeps its own.
    if (TvrLinestyleCreate(st.name, &ls) == TVR_OK) TvrLinestyleSetDashes(ls, st.count, st.dashes);
  }
  return TVR_OK;
}

TvrStatus itvrLinestyleMgrTerminate(TvrLibraryContext* context) {
  auto* m = context ? static_cast<LinestyleMgr*>(context->managers[TVR_MGR_LINESTYLE]) : nullptr;
  // A missing manager counts as success, so a second call does no harm.
  if (!m) return TVR_OK;
  {
    // The lock lives inside the manager, so this block must end and release it before the manager
    // is deleted.
    Lock l(m->lock);
    m->stopping = true;
    // Each successful delete takes its style off the list, so the front is a new one each round. A
    // failure leaves the manager in place with the remaining styles.
    while (!m->list.empty())
      if (TvrLinestyleDelete(m->list.front()) != TVR_OK) return TVR_FAILED;
  }
  // Emptied before the delete, so mgr() returns null rather than a dead manager.
  context->managers[TVR_MGR_LINESTYLE] = nullptr;
  itvrObjectUncountInstance(m);
  delete m;
  return TVR_OK;
}

void itvrLinestyleInitType(TvrSession* session) {
  // The stored type name keeps its closing parenthesis.
  itvrTypeRowSet(session, TVR_T_LINESTYLE, "TVR_T_LINESTYLE)", sizeof(TvrLinestyle), 1);
  session->type_table[TVR_T_LINESTYLE].delete_handler = delete_handler;
}

void itvrLinestyleRegister() {
  // The table must be filled before its address is registered below. It is static, so the address
  // stays valid.
  build_form();
  itvrPersistRegisterForm({TVR_T_LINESTYLE, &g_dd, to_stored, from_stored});
  itvrStartupSetEntry(TVR_STEP_LINESTYLE_MGR, itvrLinestyleMgrInit, itvrLinestyleMgrTerminate);
  itvrTypeTableSetRegistration(TVR_REG_LINESTYLE, itvrLinestyleInitType);
}
