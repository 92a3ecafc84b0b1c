// Colour references and their manager.
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"

#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// Registers named colours and turns them into index words and back. A reference is made by
// itvrColorrefAlloc, which enters it nowhere, and becomes visible through TvrColorrefCreate, which
// places it in by_name for searches and in table for index lookups. Registering, deleting and
// merging change both lists under one lock and must keep them in step, which check_invariant tests
// after a registration or a delete. The lock is recursive because calls that hold it, such as
// TvrColorrefCreateRGB and itvrColorrefTablePostRead, call TvrColorrefCreate, which takes it
// again.
struct ColorrefMgr {
  TvrObjectHeader hdr;                 // type 50
  std::recursive_mutex lock;
  std::vector<TvrColorref*> by_name;   // sorted, white default not in it
  std::vector<TvrColorref*> table;     // by slot; freed slots null
  std::vector<int32_t> free_slots;     // used from the end
  TvrColorref* white = nullptr;
  TvrColorref* black = nullptr;
};

using Lock = std::lock_guard<std::recursive_mutex>;

// Null when the calling thread has no context or the manager is not set up, so callers test the
// result before locking.
ColorrefMgr* mgr() {
  TvrLibraryContext* c = itvrGetContext();
  return c ? static_cast<ColorrefMgr*>(c->managers[TVR_MGR_COLORREF]) : nullptr;
}

// The lock of a reference's own changing fields; none to take without a
// manager (a thread without the context).
std::unique_lock<std::recursive_mutex> hold_refs() {
  ColorrefMgr* m = mgr();
  return m ? std::unique_lock<std::recursive_mutex>(m->lock) : std::unique_lock<std::recursive_mutex>();
}

// Refuses work when the recorded status is above the read gate as well as when there is no
// manager; once it answers TVR_OK, the callers use mgr() without a further test.
TvrStatus started() {
  return tvrGetStatus() > TVR_GATE_READ || !mgr() ? TVR_NOT_STARTED : TVR_OK;
}

bool component_ok(double c) { return c >= 0.0 && c <= 1.0; }  // NaN fails

// The first position whose name is not below the key; *found when equal.
size_t lower_bound(ColorrefMgr* m, const wchar16* name, bool* found) {
  // Plain binary search; on an equal name hi moves down to mid, so the result is the first match.
  // Without a match it is the place to insert at, which keeps by_name sorted.
  size_t lo = 0, hi = m->by_name.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = wstr_icmp(m->by_name[mid]->name, name);
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  *found = lo < m->by_name.size() && wstr_icmp(m->by_name[lo]->name, name) == 0;
  return lo;
}

// The 1 stands for the white default, which has a slot but no entry in by_name. After start-up
// by_name holds 1 (black), the table 2 and free_slots 0, so 1 + 1 = 2 - 0.
void check_invariant(ColorrefMgr* m, const char* operation) {
  if (m->by_name.size() + 1 != m->table.size() - m->free_slots.size())
    dbg_err_crash(operation, "Colorref Manager DB is corrupt");
}

// The copy belongs to the reference: TvrColorrefSetName releases it on a rename, delete_handler
// when the object goes.
wchar16* copy_name(const wchar16* lower) {
  auto* n = static_cast<wchar16*>(getmem(static_cast<int>(sizeof(wchar16)) * (wstr_len(lower) + 1)));
  wstr_copy(n, lower);
  return n;
}

int delete_handler(void** handle) {
  auto* c = static_cast<TvrColorref*>(*handle);
  rlsmem_and_null(&c->name);
  return 0;
}

}  // namespace

uint32_t itvrColorChannel(double c) {
  // Written as a negated test so that NaN also becomes 0; casting NaN to an integer would be
  // undefined.
  if (!(c >= 0.0)) c = 0.0;
  if (c > 1.0) c = 1.0;
  return static_cast<uint32_t>(c * 255.0 + 0.5) & 0xff;
}

uint32_t itvrColorrefPack(double r, double g, double b) {
  // Example: 1, 0.5, 0 gives channels 255, 128, 0 and the word 0x7FFF8000. The top bit stays
  // clear, which sets a packed colour apart from an encoded index.
  return 0x7F000000u | itvrColorChannel(r) << 16 | itvrColorChannel(g) << 8 | itvrColorChannel(b);
}

// ---- Manager ----

TvrStatus itvrColorrefMgrInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  auto* m = new (std::nothrow) ColorrefMgr();
  if (!m) return TVR_FAILED;
  if (itvrObjectInitHeader(m, TVR_T_COLORREF_MGR) != TVR_OK) {
    delete m;
    return TVR_FAILED;
  }
  // The manager must be in the context before the black default is made, because TvrColorrefCreate
  // looks it up there through mgr().
  context->managers[TVR_MGR_COLORREF] = m;
  TvrColorref* white = nullptr;
  if (itvrColorrefAlloc(u"Default Colorref", 1, 1, 1, &white) != TVR_OK) {
    // A missing default is recorded as a status but does not fail the start-up: the manager stays
    // in the context and the matching default getter answers null.
    tvrSetStatus(TVR_NO_DEFAULTS, "Cannot init default coloref");
    return TVR_OK;
  }
  // White is entered by hand instead of through TvrColorrefCreate, which would also put it in
  // by_name. It goes first so that it gets slot 0 and black, appended next, slot 1.
  white->unsorted_index = 0;
  m->table.push_back(white);
  m->white = white;
  TvrColorref* black = nullptr;
  if (itvrColorrefAlloc(u"Default Black Colorref", 0, 0, 0, &black) != TVR_OK) {
    tvrSetStatus(TVR_NO_DEFAULTS, "Cannot init default Black coloref");
    return TVR_OK;
  }
  TvrColorrefCreate(black);
  m->black = black;
  return TVR_OK;
}

TvrStatus itvrColorrefMgrTerminate(TvrLibraryContext* context) {
  auto* m = context ? static_cast<ColorrefMgr*>(context->managers[TVR_MGR_COLORREF]) : nullptr;
  if (!m) return TVR_OK;
  // Walking the table alone reaches every registered reference, white included; by_name holds the
  // same pointers and must not be deleted from a second time.
  for (TvrColorref*& c : m->table) {
    if (!c) continue;
    void* h = c;
    itvrObjectDelete(&h);
    c = nullptr;
  }
  context->managers[TVR_MGR_COLORREF] = nullptr;
  // The manager was made with new and not by itvrObjectInit, so it is uncounted and deleted here
  // directly.
  itvrObjectUncountInstance(m);
  delete m;
  return TVR_OK;
}

// Any output may be null. Without a manager the outputs are left untouched, so a caller should
// preset them.
void itvrColorrefMgrCounts(int32_t* count, int32_t* table_size, int32_t* free_count) {
  ColorrefMgr* m = mgr();
  if (!m) return;
  Lock l(m->lock);
  if (count) *count = static_cast<int32_t>(m->by_name.size());
  if (table_size) *table_size = static_cast<int32_t>(m->table.size());
  if (free_count) *free_count = static_cast<int32_t>(m->free_slots.size());
}

TvrColorref* itvrColorrefWhiteDefault() {
  ColorrefMgr* m = mgr();
  return m ? m->white : nullptr;
}

TvrColorref* itvrColorrefBlackDefault() {
  ColorrefMgr* m = mgr();
  return m ? m->black : nullptr;
}

void itvrColorrefRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_COLORREF, "TVR_T_COLORREF", sizeof(TvrColorref), 1);
  // The handler releases the name, the one separate block a reference owns.
  session->type_table[TVR_T_COLORREF].delete_handler = delete_handler;
}

void itvrColorrefRegister() {
  itvrStartupSetEntry(TVR_STEP_COLORREF_MGR, itvrColorrefMgrInit, itvrColorrefMgrTerminate);
  itvrTypeTableSetRegistration(TVR_REG_COLORREF, itvrColorrefRegisterType);
}

// ---- Making and registering ----

TvrStatus itvrColorrefAlloc(const wchar16* name, double r, double g, double b, TvrColorref** out) {
  if (!out) return TVR_FAILED;
  *out = nullptr;
  wchar16 lower[80];
  // Gives the lower-case form of the name and refuses an invalid one before any object is made, so
  // this failure leaves nothing to release.
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  void* h = nullptr;
  if (itvrObjectInit(itvrGetContext(), &h, TVR_T_COLORREF) != TVR_OK || !h) return TVR_FAILED;
  auto* c = static_cast<TvrColorref*>(h);
  c->name = copy_name(lower);
  c->rgba = itvrColorrefPack(r, g, b);
  // 0xffff can never be a real slot: at most 65534 named references plus white fill slots 0 to
  // 65534.
  c->unsorted_index = TVR_COLORREF_UNREGISTERED;
  c->p_appl_data = 0;
  *out = c;
  return TVR_OK;
}

// On any failure nothing is entered and the reference still belongs to the caller, who has to
// delete it, as TvrColorrefCreateRGB does.
TvrStatus TvrColorrefCreate(TvrColorref* c) {
  ColorrefMgr* m = mgr();
  if (!m || !c || !c->name) return TVR_FAILED;
  Lock l(m->lock);
  bool found = false;
  size_t at = lower_bound(m, c->name, &found);
  if (found) {
    // Kept below the gate: a duplicate name in a file must not stop the library.
    tvrSetStatus(TVR_EXISTS, "TvrColorrefCreate:colorref found/not found");
    check_invariant(m, "TvrColorrefCreate");
    return TVR_EXISTS;
  }
  if (m->by_name.size() >= TVR_COLORREF_MAX_COUNT) return TVR_FAILED;
  m->by_name.insert(m->by_name.begin() + static_cast<std::ptrdiff_t>(at), c);
  int32_t slot;
  // The table grows only when no freed slot is left, so its size stays within the highest number
  // of references held at one time.
  if (m->free_slots.empty()) {
    slot = static_cast<int32_t>(m->table.size());
    m->table.push_back(c);
  } else {
    slot = m->free_slots.back();
    m->free_slots.pop_back();
    m->table[static_cast<size_t>(slot)] = c;
  }
  c->unsorted_index = slot;
  // The manager's own use of the reference; TvrColorrefDelete drops it again before deleting the
  // object.
  itvrObjectAddUse(c);
  check_invariant(m, "TvrColorrefCreate");
  return TVR_OK;
}

TvrStatus TvrColorrefCreateRGB(const wchar16* name, double r, double g, double b,
                               TvrColorref** out) {
  if (started() != TVR_OK) return TVR_NOT_STARTED;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  // Checked before the name is looked up, so a bad component answers TVR_INVALID even when the
  // name is taken.
  if (!component_ok(r) || !component_ok(g) || !component_ok(b)) return TVR_INVALID;
  ColorrefMgr* m = mgr();
  // One lock across find, make and register: a racing creator of the same
  // name gets the existing one.
  Lock l(m->lock);
  bool found = false;
  size_t at = lower_bound(m, lower, &found);
  // The existing reference keeps its colour; r, g and b are not applied to it.
  if (found) {
    if (out) *out = m->by_name[at];
    return TVR_EXISTS;
  }
  if (m->by_name.size() >= TVR_COLORREF_MAX_COUNT) return TVR_FAILED;
  TvrColorref* c = nullptr;
  TvrStatus rc = itvrColorrefAlloc(lower, r, g, b, &c);
  if (rc != TVR_OK) return rc;
  if ((rc = TvrColorrefCreate(c)) != TVR_OK) {
    void* h = c;
    itvrObjectDelete(&h);
    return rc;
  }
  if (out) *out = c;
  return TVR_OK;
}

TvrStatus TvrColorrefFind(const wchar16* name, TvrColorref** out) {
  if (started() != TVR_OK) return TVR_NOT_STARTED;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  ColorrefMgr* m = mgr();
  Lock l(m->lock);
  bool found = false;
  size_t at = lower_bound(m, lower, &found);
  if (!found) return TVR_NOT_FOUND;
  // With a null out the call only tells whether the name exists.
  if (out) *out = m->by_name[at];
  return TVR_OK;
}

TvrStatus TvrColorrefDelete(TvrColorref* c) {
  // Taken before itvrObjectBeginChange because the change count is guarded by this lock too.
  auto l = hold_refs();
  TvrStatus rc = itvrObjectBeginChange(c, TVR_T_COLORREF);
  if (rc != TVR_OK) return rc;
  ColorrefMgr* m = mgr();
  if (!m) return TVR_NOT_STARTED;
  // The context keeps both defaults; deleting one would leave it dangling.
  if (c == m->black || c == m->white) return TVR_FAILED;
  // Searched by pointer and not by name, so an unregistered reference that shares a registered
  // one's name answers TVR_NOT_FOUND and leaves the registered one alone.
  size_t i = 0;
  while (i < m->by_name.size() && m->by_name[i] != c) ++i;
  if (i == m->by_name.size()) return TVR_NOT_FOUND;
  m->by_name.erase(m->by_name.begin() + static_cast<std::ptrdiff_t>(i));
  size_t slot = 0;
  while (slot < m->table.size() && m->table[slot] != c) ++slot;
  if (slot == m->table.size()) return TVR_NOT_FOUND;
  m->table[slot] = nullptr;
  itvrObjectDropUse(c);
  void* h = c;
  rc = itvrObjectDelete(&h);
  // Deleting the last slot shrinks the table past any empty slots before it. With slots 3 and 4
  // free, deleting slot 5 brings the size to 3, and entries 3 and 4 must leave free_slots or a
  // later create would write past the table's end.
  if (slot + 1 == m->table.size()) {
    size_t size = slot;
    while (size > 0 && !m->table[size - 1]) --size;
    m->table.resize(size);
    // Runs from the end so that an erase does not shift entries still to be visited.
    for (size_t k = m->free_slots.size(); k-- > 0;) {
      if (static_cast<size_t>(m->free_slots[k]) < size) continue;
      m->free_slots.erase(m->free_slots.begin() + static_cast<std::ptrdiff_t>(k));
    }
  } else {
    m->free_slots.push_back(static_cast<int32_t>(slot));
  }
  check_invariant(m, "TvrColorrefDelete");
  return rc;
}

TvrStatus TvrColorrefSetName(TvrColorref* c, const wchar16* name) {
  auto l = hold_refs();
  TvrStatus rc = itvrObjectBeginChange(c, TVR_T_COLORREF);
  if (rc != TVR_OK) return rc;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  ColorrefMgr* m = mgr();
  if (!m) return TVR_NOT_STARTED;
  // The search covers the reference itself, so renaming it to its present name, or to one
  // differing only in ASCII case, answers TVR_EXISTS.
  bool found = false;
  lower_bound(m, lower, &found);
  if (found) return TVR_EXISTS;
  // Take it out under its old name and put it back at its new place, so
  // that lookups by name keep working.
  size_t i = 0;
  while (i < m->by_name.size() && m->by_name[i] != c) ++i;
  bool listed = i < m->by_name.size();
  if (listed) m->by_name.erase(m->by_name.begin() + static_cast<std::ptrdiff_t>(i));
  rlsmem(c->name);
  c->name = copy_name(lower);
  // An unregistered reference just gets its new name. For a registered one the position is
  // searched again after the erase; the slot does not change, so stored index words stay valid.
  if (listed) {
    size_t at = lower_bound(m, lower, &found);
    m->by_name.insert(m->by_name.begin() + static_cast<std::ptrdiff_t>(at), c);
  }
  return TVR_OK;
}

TvrStatus TvrColorrefGetName(TvrColorref* c, wchar16* buffer) {
  TvrStatus rc = itvrObjectCheckReadable(c, TVR_T_COLORREF);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  auto l = hold_refs();
  // The terminator set next ends the text even when the copy fills all 80 units.
  wstr_ncopy(buffer, c->name ? c->name : u"", 80);
  buffer[79] = 0;
  return TVR_OK;
}

TvrStatus TvrColorrefSetRGB(TvrColorref* c, double r, double g, double b) {
  auto l = hold_refs();
  TvrStatus rc = itvrObjectBeginChange(c, TVR_T_COLORREF);
  if (rc != TVR_OK) return rc;
  if (!component_ok(r) || !component_ok(g) || !component_ok(b)) return TVR_INVALID;
  // Only this word changes, so users that hold the encoded index get the new colour the next time
  // they resolve it.
  c->rgba = itvrColorrefPack(r, g, b);
  return TVR_OK;
}

TvrStatus TvrColorrefGetRGB(TvrColorref* c, double* r, double* g, double* b) {
  TvrStatus rc = itvrObjectCheckReadable(c, TVR_T_COLORREF);
  if (rc != TVR_OK) return rc;
  if (!r || !g || !b) return TVR_NULL_OUTPUT;
  uint32_t rgba;
  {
    auto l = hold_refs();
    // Read once under the lock so that the three channels belong to one colour. The factor is 1 /
    // 255: a component set as 0.5 is stored as 128 and comes back as about 0.50196.
    rgba = c->rgba;
  }
  *r = ((rgba >> 16) & 0xff) * 0.00392156862745098;
  *g = ((rgba >> 8) & 0xff) * 0.00392156862745098;
  *b = (rgba & 0xff) * 0.00392156862745098;
  return TVR_OK;
}

TvrStatus TvrColorrefGetIndex(TvrColorref* c, uint32_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(c, TVR_T_COLORREF);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  itvrColorrefEncodeIndex(c, out);
  return TVR_OK;
}

// Slot 5 becomes 0x80000005. Neither pointer is tested, and an unregistered reference gives
// 0x8000ffff, which names no slot.
void itvrColorrefEncodeIndex(const TvrColorref* c, uint32_t* out) {
  *out = static_cast<uint32_t>(c->unsorted_index) | TVR_COLORREF_INDEX_BIT;
}

TvrStatus itvrColorrefFromIndex(uint32_t encoded, TvrColorref** out) {
  ColorrefMgr* m = mgr();
  if (!m || !out) return TVR_FAILED;
  Lock l(m->lock);
  // The top bit is dropped but not required here; TvrColorrefGetFromIndex is the call that insists
  // on it.
  uint32_t slot = encoded & ~TVR_COLORREF_INDEX_BIT;
  if (slot >= m->table.size()) return TVR_FAILED;
  *out = m->table[slot];
  return TVR_OK;
}

TvrStatus TvrColorrefGetFromIndex(uint32_t encoded, TvrColorref** out) {
  if (!out) return TVR_NULL_OUTPUT;
  // A packed colour has this bit clear and is refused here instead of being taken for a slot
  // number.
  if (!(encoded & TVR_COLORREF_INDEX_BIT)) return TVR_FAILED;
  return itvrColorrefFromIndex(encoded, out) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus itvrColorrefIndexToRGB(TvrLibraryContext* context, uint32_t encoded, uint32_t* out) {
  // A given context is used as it is, so the lookup also works on a thread that has no context of
  // its own.
  auto* m = context ? static_cast<ColorrefMgr*>(context->managers[TVR_MGR_COLORREF]) : mgr();
  if (!m || !out) return TVR_FAILED;
  Lock l(m->lock);
  uint32_t slot = encoded & ~TVR_COLORREF_INDEX_BIT;
  // An empty slot has to fail here, unlike in itvrColorrefFromIndex, because the colour is read
  // through the pointer.
  if (slot >= m->table.size() || !m->table[slot]) return TVR_FAILED;
  *out = m->table[slot]->rgba;
  return TVR_OK;
}

TvrStatus TvrColorrefSetUserValue(TvrColorref* c, intptr_t value) {
  // A null reference is ignored and still answers TVR_OK.
  if (c) c->p_appl_data = value;
  return TVR_OK;
}

TvrStatus TvrColorrefGetUserValue(TvrColorref* c, intptr_t* out) {
  if (c && out) *out = c->p_appl_data;
  return TVR_OK;
}

int itvrColorrefTablePostRead(TvrColorref** array, int32_t count) {
  ColorrefMgr* m = mgr();
  if (!m || !array) return 1;
  // Held over the whole merge, so no other thread can register a name between the search and the
  // create.
  Lock l(m->lock);
  for (int32_t i = 0; i < count; ++i) {
    TvrColorref* c = array[i];
    if (!c) continue;
    bool found = false;
    size_t at = lower_bound(m, c->name, &found);
    // The registered reference wins: the colour read from the file is dropped with the duplicate,
    // and the array entry then points to the shared object.
    TvrColorref* keep = found ? m->by_name[at] : nullptr;
    if (!found && m->by_name.size() >= TVR_COLORREF_MAX_COUNT) keep = m->white;
    // Once registered, the read object itself stays in the array. If registering fails, white
    // takes its place and the read object is deleted below.
    if (!keep && TvrColorrefCreate(c) == TVR_OK) continue;
    if (!keep) keep = m->white;
    void* h = c;
    itvrObjectDelete(&h);
    array[i] = keep;
  }
  return 1;
}
