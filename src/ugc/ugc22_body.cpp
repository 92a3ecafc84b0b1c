#include "ugc/ugc22_body.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "basictk/report/dbg_err.h"
#include "coretools/ct_status.h"
#include "ugc/ugc22_code.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_text.h"
#include "ugc/ugc_walk.h"
#include "ugc/ugc_walk_util.h"

using namespace ugc_walk_util;

namespace {

struct FieldState {
  uint32_t kind = 0;
  uint32_t next_id = 0;
  uint32_t depth = 0;
  uint32_t dims[4] = {};
  int dim_count = 0;
  std::string name;
  // Reader's lookup of the name in the record entry last asked for.
  DD_TABLE* cached_entry = nullptr;
  DD_TABLE* cached_variant = nullptr;
  DD_TABLE* cached_dict = nullptr;
};

enum { kCarry = 1 << 12, kScratch = 1 << 16 };
const int64_t kEnd = INT64_MIN / 4;  // level of the header met at the end of the data

struct BinState {
  std::vector<FieldState> fs;
  size_t next_slot = 0, depth_slot = 0;
  int64_t depth = 0;
  bool pending = false;
  bool at_end = false;  // the pending header is the end of the data
  std::map<std::pair<const DD_TABLE*, std::string>, uint32_t> ids;
  std::string prefix;
  // Reader view over the file's bytes: [base + rpos, base + rend). It lies
  // in the file's own buffer while whole tokens stand there, and in `win`
  // only around a token cut by the buffer's end. The file's cursor always
  // stands just past the view.
  const unsigned char* base = nullptr;
  std::vector<unsigned char> win;
  size_t rpos = 0, rend = 0;
  // In `win`: its first `carried` bytes came from an earlier buffer, the
  // rest from the file's buffer at offset `carry_from`.
  bool in_win = false;
  size_t carried = 0;
  int64_t carry_from = 0;
  int64_t passed = 0;  // bytes the view moved past: passed + rpos is the read offset
  bool eof = false;
  // The offset outside any portion from which the rest of the file was
  // found too short (or the file not one) for reading ahead: records read
  // on from there are not asked again, as each ask costs system calls.
  int64_t ahead_refused_at = -1;
  // Writer scratch.
  std::vector<unsigned char> out;
  size_t opos = 0;
  int status = 0;
};

BinState* state(ugc_file* f) {
  if (!f->bin_state) f->bin_state = new BinState();
  return static_cast<BinState*>(f->bin_state);
}

void reset_fields(BinState* s) {
  s->fs.assign(1, FieldState{});
  s->fs[0].next_id = 1;
  s->next_slot = s->depth_slot = 0;
  s->ids.clear();
  s->prefix.clear();
}

// ---- Writing ----

void drain(ugc_file* f, BinState* s) {
  if (s->opos) ugc_put_bytes(f, s->out.data(), static_cast<int64_t>(s->opos));
  s->opos = 0;
}

template <class Fn>
bool emit(ugc_file* f, BinState* s, Fn fn) {
  for (int tries = 0; tries < 2; ++tries) {
    Ugc22Out o{s->out.data() + s->opos, s->out.data() + s->out.size()};
    if (fn(&o)) {
      s->opos = static_cast<size_t>(o.p - s->out.data());
      return true;
    }
    drain(f, s);
  }
  s->status = -1;
  return false;
}

bool emit_byte(ugc_file* f, BinState* s, unsigned char b) {
  return emit(f, s, [b](Ugc22Out* o) {
    if (o->p >= o->end) return false;
    *o->p++ = b;
    return true;
  });
}

bool emit_uint(ugc_file* f, BinState* s, uint32_t v) {
  return emit(f, s, [v](Ugc22Out* o) { return ugc22_write_unsigned_int(o, v); });
}

uint32_t write_header(ugc_file* f, BinState* s, int64_t level, const DD_TABLE* e) {
  auto key = std::make_pair(e, s->prefix);
  auto it = s->ids.find(key);
  uint32_t id;
  if (it == s->ids.end()) {
    id = static_cast<uint32_t>(s->fs.size());
    s->ids.emplace(key, id);
    std::string name = s->prefix + (e->name ? e->name : "");
    emit_byte(f, s, UGC22C_DECL);
    emit_uint(f, s, dd_kind(e));
    emit(f, s, [&](Ugc22Out* o) {
      return ugc22_write_string(o, name.data(), static_cast<int64_t>(strnlen(name.c_str(), 200)));
    });
    s->fs[s->next_slot].next_id = id;
    s->fs.emplace_back();
    s->fs.back().kind = dd_kind(e);
  } else {
    id = it->second;
  }
  s->prefix.clear();
  uint32_t d = static_cast<uint32_t>(s->depth - level);
  if (d != s->fs[s->depth_slot].depth) {
    if (d <= 3) {
      emit_byte(f, s, static_cast<unsigned char>(UGC22C_DEPTH0 + d));
    } else {
      emit_byte(f, s, UGC22C_DEPTHN);
      emit_uint(f, s, d);
    }
    s->fs[s->depth_slot].depth = d;
  }
  if (s->fs[s->next_slot].next_id != id) {
    emit_byte(f, s, UGC22C_FIELD_ID);
    emit_uint(f, s, id);
    s->fs[s->next_slot].next_id = id;
  }
  s->depth = level;
  s->next_slot = s->depth_slot = id;
  return id;
}

void write_shape(ugc_file* f, BinState* s, uint32_t id, const int32_t* ext, int n) {
  FieldState& st = s->fs[id];
  uint32_t d[4] = {};
  for (int i = 0; i < n; ++i) d[i] = static_cast<uint32_t>(ext[i]);
  if (n == 0) {
    if (st.dim_count != 0) emit_byte(f, s, UGC22C_SCALAR);
  } else if (n == 1) {
    if (!(st.dim_count == 1 && st.dims[0] == d[0])) {
      emit_byte(f, s, UGC22C_SHAPE1);
      emit_uint(f, s, d[0]);
    }
  } else if (n == 2) {
    if (st.dim_count == 2 && st.dims[1] == d[1]) {
      if (st.dims[0] != d[0]) {
        emit_byte(f, s, UGC22C_SHAPE_D0);
        emit_uint(f, s, d[0]);
      }
    } else {
      emit_byte(f, s, UGC22C_SHAPE2);
      emit_uint(f, s, d[0]);
      emit_uint(f, s, d[1]);
    }
  } else {
    bool same = st.dim_count == n;
    for (int i = 0; i < n && same; ++i) same = st.dims[i] == d[i];
    if (!same) {
      emit_byte(f, s, UGC22C_SHAPEN);
      emit_uint(f, s, static_cast<uint32_t>(n));
      for (int i = 0; i < n; ++i) emit_uint(f, s, d[i]);
    }
  }
  st.dim_count = n;
  for (int i = 0; i < 4; ++i) st.dims[i] = d[i];
}

// A value sequence: runs of equal elements as repeat tokens.
template <class At>
void write_values(ugc_file* f, BinState* s, const DD_TABLE* m, int64_t count, int len, At at) {
  uint32_t flags = m->flags;
  bool ptr = (flags & DD_POINTER) != 0;
  bool str = is_string(m);
  const void* prev = nullptr;
  uint32_t run = 0;
  auto flush_run = [&] {
    if (run) emit(f, s, [run](Ugc22Out* o) { return ugc22_write_repeat(o, run); });
    run = 0;
  };
  for (int64_t i = 0; i < count; ++i) {
    const void* e = at(i);
    if (!e) break;
    // A pointer to a value other than a string stands for the value.
    const void* v = e;
    uint32_t vflags = flags;
    if (ptr && !str) {
      v = *static_cast<void* const*>(e);
      vflags &= ~DD_POINTER;
    }
    bool null = ptr && !*static_cast<void* const*>(e);
    if (prev && !null && ugc22_equal(vflags, prev, v)) {
      ++run;
      continue;
    }
    flush_run();
    if (null) {
      emit_byte(f, s, UGC22C_NULL_PTR);
      prev = nullptr;
      continue;
    }
    emit(f, s, [&](Ugc22Out* o) { return ugc22_write_value(o, vflags, v, len); });
    prev = v;
  }
  flush_run();
}

int write_struct(ugc_file* f, BinState* s, int64_t L, DD_TABLE* E, void* D, void* P, int depth);

void write_member(ugc_file* f, BinState* s, int64_t L, DD_TABLE* rec, DD_TABLE* m, void* D, int depth,
                  DD_TABLE** link, void** link_data) {
  if (is_array(m)) {
    int32_t ext[4];
    int nd = stored_shape(rec, m, D, ext);
    if (nd == 0 || ext[0] <= 0) return;
    uint32_t id = write_header(f, s, L + 1, m);
    write_shape(f, s, id, ext, nd);
    s->depth += 1;
    int64_t total = product(ext, nd);
    if (is_value_kind(m)) {
      int len = is_string_in_place(m) ? string_capacity(m) : 1;
      write_values(f, s, m, total, len,
                   [&](int64_t i) { return ugc_get_elem_addr(m, D, i, nullptr, nullptr, 0); });
      s->depth -= 1;  // records leave it to the next header's depth token
    } else {
      for (int64_t i = 0; i < total; ++i) {
        void* at = ugc_get_elem_addr(m, D, i, nullptr, nullptr, 0);
        if (!at) break;
        void* elem = (m->flags & DD_POINTER) ? *static_cast<void**>(at) : at;
        write_struct(f, s, L + 2, m, elem, D, depth + 1);
      }
    }
    return;
  }
  void* at = dd_field_address(m, D);
  if (!at) return;
  if (is_value_kind(m)) {
    write_header(f, s, L + 1, m);
    write_values(f, s, m, 1, is_single_string(m) ? string_capacity(m) : 1, [at](int64_t) { return at; });
    return;
  }
  void* elem = (m->flags & DD_POINTER) ? *static_cast<void**>(at) : at;
  if ((m->flags & DD_OPTIONAL) && (m->flags & DD_POINTER) && !elem) return;
  if ((m->flags & DD_LINKED) && dd_target(m)->members == rec->members) {
    *link = m;
    *link_data = elem;
    return;
  }
  write_struct(f, s, L + 1, m, elem, D, depth + 1);
}

int write_struct(ugc_file* f, BinState* s, int64_t L, DD_TABLE* E, void* D, void* P, int depth) {
  if (depth > UGC_WALK_DEPTH) {
    s->status = -1;
    return -1;
  }
  for (;;) {
    if (E->flags & DD_TRANSIENT) return 0;
    DD_TABLE* named = E;
    if (E->flags & DD_VARIANT) {
      DD_TABLE* alt = (D && E->chooser) ? E->chooser(D, P) : nullptr;
      if (!alt) return 0;
      s->prefix = E->name ? E->name : "";
      named = alt;
    }
    DD_TABLE* T = const_cast<DD_TABLE*>(dd_target(named));
    run_prepare(T, f);
    uint32_t id = write_header(f, s, L, named);
    write_shape(f, s, id, nullptr, 0);
    if (is_value_kind(named)) {
      write_values(f, s, named, 1, is_single_string(named) ? string_capacity(named) : 1,
                   [D](int64_t) { return D; });
      return s->status;
    }
    bool pointer = (named->flags & DD_POINTER) != 0;
    if (pointer && !D) {
      emit_byte(f, s, UGC22C_NULL_PTR);
      return s->status;
    }
    if (!D) return 0;
    emit_byte(f, s, pointer ? UGC22C_POINTER : UGC22C_STRUCT);
    s->depth += 1;
    if (T->before_write) T->before_write(D, T, f, static_cast<int>(L + 1));
    DD_TABLE* link = nullptr;
    void* link_data = nullptr;
    for (int i = 0; i < T->member_count; ++i) {
      DD_TABLE* m = &T->members[i];
      const DD_TABLE* mt = dd_target(m);
      if ((m->flags & (DD_NO_WALK | DD_TRANSIENT)) || !mt->name) continue;
      if ((m->flags & DD_OPTIONAL) && m->present && !m->present(D)) continue;
      if (link) dbg_err_crash("ugc22_write_structure", "LINKLIST PROCESSING ERROR\n");
      if (i + 1 < T->member_count && (T->members[i + 1].flags & DD_LENGTH_ARRAY) &&
          T->members[i + 1].length_field && m->name &&
          std::strcmp(T->members[i + 1].length_field, m->name) == 0)
        continue;
      write_member(f, s, L, T, m, D, depth, &link, &link_data);
    }
    if (T->after_write) T->after_write(D, T, f, static_cast<int>(L + 1));
    if (!link) return s->status;
    P = D;
    E = link;
    D = link_data;
  }
}

// ---- Reading ----

struct Reader {
  ugc_file* f;
  BinState* s;
  int depth = 0;  // recursion

  // The file's buffer from offset `from` to its end becomes the view.
  void view_buffer(int64_t from) {
    s->base = f->buf + from;
    s->rpos = 0;
    s->rend = static_cast<size_t>(f->buf_end - from);
    s->in_win = false;
    f->buf_cur = f->buf_end;
  }
  // More bytes behind the unread ones; false at the end of the data.
  bool fill() {
    if (s->eof) return false;
    size_t unread = s->rend - s->rpos;
    s->passed += static_cast<int64_t>(s->rpos);
    if (unread == 0 && f->buf_cur < f->buf_end) {
      view_buffer(f->buf_cur);
      return true;
    }
    // Past the carried bytes the rest of `win` is a copy of the buffer,
    // which may hold more behind it.
    if (s->in_win && s->rpos >= s->carried && f->buf_cur < f->buf_end) {
      view_buffer(s->carry_from + static_cast<int64_t>(s->rpos - s->carried));
      return true;
    }
    // Keep the unread bytes in `win` and put a piece of the next buffer
    // behind them, enough to finish the cut token (more calls add more).
    if (unread) {
      if (s->win.size() < unread + kCarry) s->win.resize(unread + kCarry);
      // From `win` itself (read after the resize) or from the file's buffer.
      const unsigned char* src = (s->in_win ? s->win.data() : s->base) + s->rpos;
      std::memmove(s->win.data(), src, unread);
    }
    s->base = s->win.data();
    s->rpos = 0;
    s->rend = unread;
    s->in_win = true;
    s->carried = unread;
    if (f->buf_cur >= f->buf_end) {
      int end = 0;
      if (ugc_refill(f, &end) <= 0 || f->buf_cur >= f->buf_end) {
        s->eof = true;
        return false;
      }
    }
    if (unread == 0) {
      view_buffer(f->buf_cur);
      return true;
    }
    int64_t take = f->buf_end - f->buf_cur < kCarry ? f->buf_end - f->buf_cur : int64_t(kCarry);
    std::memcpy(s->win.data() + unread, f->buf + f->buf_cur, static_cast<size_t>(take));
    s->carry_from = f->buf_cur;
    f->buf_cur += take;
    s->rend += static_cast<size_t>(take);
    return true;
  }
  int peek() {
    if (s->rpos >= s->rend && !fill()) return -1;
    return s->base[s->rpos];
  }
  void fail(int status) {
    if (!ugc_get_error()) ugc_set_error(status);
  }
  bool ok() const { return ugc_get_error() == 0; }
  // One token through a reader of the value coding.
  template <class Fn>
  bool token(const char* who, Fn fn) {
    for (;;) {
      Ugc22In in{s->base + s->rpos, s->base + s->rend};
      int rc = fn(&in);
      if (rc == UGC22_OK) {
        s->rpos = static_cast<size_t>(in.p - s->base);
        return true;
      }
      if (rc == UGC22_SHORT && fill()) continue;
      if (rc == UGC22_SHORT) {
          fail(UGC_E_DAMAGED);  // cut inside a token
      } else {
        ugc_readstruct_crash_wrapper(who, "Illegal UGC22C");
        fail(26);
      }
      return false;
    }
  }
  bool read_uint(uint32_t* v) {
    return token("ugc22_read_unsigned_int", [v](Ugc22In* in) { return ugc22_read_unsigned_int(in, v); });
  }
  int byte() {
    int b = peek();
    if (b < 0) {
      fail(UGC_E_DAMAGED);
      return -1;
    }
    ++s->rpos;
    return b;
  }

  // The next field header (or the pending one).
  void read_header() {
    if (s->pending || !ok()) return;
    int b = peek();
    if (b < 0) {
      s->pending = true;
      s->at_end = true;
      return;
    }
    if (b == UGC22C_DECL) {
      ++s->rpos;
      uint32_t kind = 0;
      char name[256];
      int cut = 0;
      if (!read_uint(&kind)) return;
      if (!token("ugc22_read_declarator",
                 [&](Ugc22In* in) { return ugc22_read_string_buf(in, name, sizeof name, &cut); }))
        return;
      if (s->fs.size() >= UGC22_MAX_FIELD_ID || kind > DD_INT2) {
        fail(UGC_E_DAMAGED);
        return;
      }
      uint32_t id = static_cast<uint32_t>(s->fs.size());
      s->fs[s->next_slot].next_id = id;
      s->fs.emplace_back();
      s->fs.back().kind = kind;
      s->fs.back().name = name;
      b = peek();
    }
    if (b >= 0xF0 && b <= 0xF4) {
      ++s->rpos;
      uint32_t d = static_cast<uint32_t>(b - 0xF0);
      if (b == 0xF4 && !read_uint(&d)) return;
      s->fs[s->depth_slot].depth = d;
      b = peek();
    }
    if (b == UGC22C_FIELD_ID) {
      ++s->rpos;
      uint32_t id = 0;
      if (!read_uint(&id)) return;
      s->fs[s->next_slot].next_id = id;
    }
    s->pending = true;
    s->at_end = false;
  }
  int64_t header_level() const {
    if (s->at_end) return kEnd;
    return s->depth - static_cast<int32_t>(s->fs[s->depth_slot].depth);
  }
  // The id of the pending header when the record declared it, else 0.
  uint32_t header_id() const {
    if (s->at_end) return 0;
    uint32_t id = s->fs[s->next_slot].next_id;
    return id >= 1 && id < s->fs.size() ? id : 0;
  }
  void consume() {
    s->depth = header_level();
    s->next_slot = s->depth_slot = s->fs[s->next_slot].next_id;
    s->pending = false;
  }

  void read_shape(uint32_t id) {
    int b = peek();
    if (b <= static_cast<int>(UGC22C_FIELD_ID)) return;
    ++s->rpos;
    FieldState& st = s->fs[id];
    switch (b) {
      case UGC22C_SHAPE1: st.dim_count = 1; read_uint(&st.dims[0]); break;
      case UGC22C_SHAPE2: st.dim_count = 2; read_uint(&st.dims[0]) && read_uint(&st.dims[1]); break;
      case UGC22C_SHAPEN: {
        uint32_t n = 0;
        if (!read_uint(&n)) break;
        if (n != 3 && n != 4) {
          ugc_readstruct_crash_wrapper("ugc22_read_arr_change", "too long");
          fail(26);
          break;
        }
        st.dim_count = static_cast<int>(n);
        for (uint32_t i = 0; i < n; ++i) read_uint(&st.dims[i]);
        break;
      }
      case UGC22C_SCALAR: st.dim_count = 0; break;
      case UGC22C_SHAPE_D0: read_uint(&st.dims[0]); break;
      default: break;
    }
  }
  // Product of the id's shape, checked in 64 bits; -1 when too large.
  int64_t shape_count(uint32_t id) const {
    const FieldState& st = s->fs[id];
    if (st.dim_count == 0) return 0;
    int64_t p = 1;
    for (int i = 0; i < st.dim_count; ++i)
      if (__builtin_mul_overflow(p, static_cast<int64_t>(st.dims[i]), &p) || p > (int64_t(1) << 40))
        return -1;
    return p;
  }
  // A repeat token after a value: its count, else 0.
  uint32_t repeat() {
    int b = peek();
    if (b < 0xE4 || b > 0xE7) return 0;
    uint32_t n = 0;
    token("ugc22_read_repeat", [&n](Ugc22In* in) { return ugc22_read_repeat(in, &n); });
    return n;
  }

  // Reads `total` values of the member; elements at index >= room are read
  // and dropped. Runs are taken whole, so the work follows the tokens.
  // Numbers bound for contiguous storage go through the bulk decoder while
  // whole tokens stand in the window; the rest, one by one below.
  // defined: when not null, the elements are unfilled memory; it receives
  // how many of them from the first were written or cleared, whatever the
  // outcome.
  void read_values(const DD_TABLE* m, int64_t total, int64_t room, int len,
                   void* (*at)(const DD_TABLE*, void*, int64_t), void* ctx, int* cut_any,
                   unsigned char* base = nullptr, int64_t* defined = nullptr) {
    int64_t unused_defined = 0;
    int64_t& def = defined ? *defined : unused_defined;
    def = 0;
    bool ptr = (m->flags & DD_POINTER) != 0;
    bool str = is_string(m);
    int64_t width = str && !ptr ? int64_t(len) * dd_kind_size(dd_kind(m)) : dd_element_size(m);
    if (ptr || str || width != ugc22_kind_size(m->flags)) base = nullptr;
    alignas(16) unsigned char small[16];
    std::vector<unsigned char> big;
    if (width > 16) big.resize(static_cast<size_t>(width));
    unsigned char* scratch = width > 16 ? big.data() : small;
    int64_t scratch_size = width > 16 ? width : 16;
    int64_t prev = -1;
    for (int64_t i = 0; i < total && ok();) {
      if (base && i < room) {
        Ugc22In in{s->base + s->rpos, s->base + s->rend};
        i += ugc22_read_numbers(&in, m->flags, base + i * width, room - i);
        def = i;
        s->rpos = static_cast<size_t>(in.p - s->base);
        if (i >= total) break;
      }
      void* e = i < room ? at(m, ctx, i) : nullptr;
      if (defined && e) {
        // A value that fails half-way leaves what zero-filled memory would.
        std::memset(e, 0, static_cast<size_t>(width));
        def = i + 1;
      }
      if (ptr && peek() == UGC22C_NULL_PTR) {
        ++s->rpos;
        if (e) *static_cast<void**>(e) = nullptr;
        prev = -1;
        ++i;
        continue;
      }
      uint32_t vflags = m->flags;
      void* dst = e ? e : scratch;
      if (ptr && !str) {
        // A pointer to another kind: the value is read and the pointer left null.
        dbg_err_info("ugc22_read_data", "eggplant");
        vflags &= ~DD_POINTER;
        if (e) *static_cast<void**>(e) = nullptr;
        dst = scratch;
      }
      if (ptr && str && !e) vflags &= ~DD_POINTER;  // dropped: into the scratch
      int cut = 0;
      int slen = len;
      if (!token("ugc22_read_data", [&](Ugc22In* in) {
            return ugc22_read_value(in, vflags, dst, (ptr && str && !e) ? static_cast<int>(scratch_size) : slen, &cut);
          }))
        return;
      if (cut && cut_any) *cut_any = 1;
      prev = (e && dst == e) ? i : -1;
      ++i;
      uint32_t n = repeat();
      if (!ok()) return;
      if (n > static_cast<uint64_t>(total - i)) {
        fail(UGC_E_DAMAGED);
        return;
      }
      if (prev >= 0) {
        void* src = at(m, ctx, prev);
        int64_t stop = i + n < room ? i + n : room;
        for (int64_t k = i; k < stop; ++k) std::memcpy(at(m, ctx, k), src, static_cast<size_t>(width));
        if (stop > def) def = stop;
      }
      i += n;
    }
  }

  void skip_values(const DD_TABLE* proto, int64_t count) {
    read_values(proto, count, 0, 1, nullptr, nullptr, nullptr);
  }

  // Implied headers and shapes take no bytes, so a field may read none, but
  // never more fields in a row than are declared: beyond that the fields name
  // each other in a loop. Called once per field of a loop over fields.
  struct Progress {
    int64_t last = -1;
    size_t idle = 0;
  };
  bool stalled(Progress* p) {
    const int64_t at = s->passed + static_cast<int64_t>(s->rpos);
    p->idle = at == p->last ? p->idle + 1 : 0;
    p->last = at;
    if (p->idle <= s->fs.size()) return false;
    fail(UGC_E_DAMAGED);
    return true;
  }

  int skip_field(int64_t L, bool first, int rdepth) {
    if (rdepth > UGC_WALK_DEPTH) {
      fail(UGC_E_DAMAGED);
      return ugc_get_error();
    }
    int64_t orig = L;
    Progress progress;
    while (ok()) {
      if (stalled(&progress)) break;
      read_header();
      if (!ok() || header_level() < L) break;
      uint32_t id = header_id();
      if (!id) {
        fail(UGC_E_DAMAGED);
        break;
      }
      consume();
      if (first) {
        L = orig + 1;
        first = false;
      }
      uint32_t kind = s->fs[id].kind;
      DD_TABLE proto{};
      proto.flags = kind;
      proto.size = 0;
      read_shape(id);
      int64_t n = shape_count(id);
      if (n < 0) {
        fail(UGC_E_DAMAGED);
        break;
      }
      if (s->fs[id].dim_count) {
        s->depth += 1;
        if (kind != DD_RECORD) {
          skip_values(&proto, n);
          s->depth -= 1;
        } else {
          for (int64_t e = 0; e < n && ok(); ++e) {
            read_header();
            if (!ok() || header_level() < orig + 1 || !header_id()) break;
            consume();
            int b = byte();
            if (b == UGC22C_SCALAR) {
              s->fs[s->next_slot].dim_count = 0;
              b = byte();
            }
            if (b < 0 || b == UGC22C_NULL_PTR) continue;
            s->depth += 1;
            skip_field(orig + 2, false, rdepth + 1);
          }
        }
      } else if (kind != DD_RECORD) {
        skip_values(&proto, 1);
      } else {
        int b = byte();
        if (b >= 0 && b != UGC22C_NULL_PTR) {
          s->depth += 1;
          skip_field(orig + 1, false, rdepth + 1);
        }
      }
    }
    return ugc_get_error();
  }

  // Names are looked up once per id and record entry: a record type read
  // many times in one top-level record is resolved once.
  DD_TABLE* resolve(DD_TABLE* rec, uint32_t id, DD_TABLE** variant) {
    FieldState& st = s->fs[id];
    if (st.cached_entry && st.cached_dict == rec && st.cached_entry != rec) {
      *variant = st.cached_variant;
      return st.cached_entry;
    }
    DD_TABLE* m = lookup(rec, st.name, variant);
    st.cached_entry = m;
    st.cached_variant = *variant;
    st.cached_dict = rec;
    return m;
  }

  DD_TABLE* lookup(DD_TABLE* rec, const std::string& name, DD_TABLE** variant) {
    *variant = nullptr;
    DD_TABLE* m = ugc_find_entry(rec, name.c_str());
    if (m) return m;
    // "variant" + "alternative": the variant member, then its alternative.
    for (int i = 0; i < rec->member_count; ++i) {
      DD_TABLE* v = &rec->members[i];
      if (!(v->flags & DD_VARIANT) || !v->name || !v->members) continue;
      size_t k = std::strlen(v->name);
      if (name.compare(0, k, v->name) != 0) continue;
      DD_TABLE* alt = ugc_find_entry(v, name.c_str() + k);
      if (alt) {
        *variant = v;
        return alt;
      }
    }
    return nullptr;
  }

  // The token that opens a record field or element: 0 a null (stored into
  // a pointer slot), 1 a record follows (one level deeper), -1 damaged.
  int record_start(size_t id, const DD_TABLE* m, void* at) {
    int b = byte();
    if (b == UGC22C_SCALAR) {
      s->fs[id].dim_count = 0;
      b = byte();
    }
    if (b == UGC22C_NULL_PTR) {
      if (at && (m->flags & DD_POINTER)) *static_cast<void**>(at) = nullptr;
      return 0;
    }
    if (b != UGC22C_STRUCT && b != UGC22C_POINTER) {
      if (b >= 0) {
        ugc_readstruct_crash_wrapper("ugc22_read_struct", "unexpected struct/ptr type");
        fail(26);
      }
      return -1;
    }
    s->depth += 1;
    return 1;
  }

  static void* elem_at(const DD_TABLE* m, void* rec, int64_t i) {
    return ugc_get_elem_addr(m, rec, i, nullptr, nullptr, 0);
  }

  void read_array(int64_t L, DD_TABLE* rec, DD_TABLE* m, uint32_t id, void* mem, CountedExtents* counted) {
    FieldState& st = s->fs[id];
    int64_t count = shape_count(id);
    if (count < 0) {
      fail(UGC_E_DAMAGED);
      return;
    }
    int32_t ext[4] = {};
    int nd = st.dim_count;
    for (int i = 0; i < nd; ++i) {
      if (st.dims[i] > static_cast<uint32_t>(INT32_MAX)) {
        fail(UGC_E_DAMAGED);
        return;
      }
      ext[i] = static_cast<int32_t>(st.dims[i]);
    }
    bool shaped = nd > 0;
    if (!shaped) {
      nd = array_shape(rec, m, mem, ext);
      count = nd ? product(ext, nd) : 1;
      if (!nd) { nd = 1; ext[0] = 1; }
    } else {
      s->depth += 1;
    }
    int64_t total = count;
    if (!shape_ok(m, ext, nd)) {
      fail(UGC_E_DAMAGED);
      return;
    }
    // Room that may be filled: never past the declared capacity.
    int64_t room = total;
    if (m->flags & (DD_FIXED | DD_COUNTED)) {
      int dn = declared_dims(m) - (is_string_in_place(m) ? 1 : 0);
      room = dn > 0 ? product(m->dims, dn) : 1;
    }
    // The stream never holds the length that comes right before its array:
    // the array's first extent is the length in every release, as far as
    // the array's room goes (elements past it are read and dropped).
    if (m->flags & DD_LENGTH_ARRAY) {
      int64_t first = ext[0];
      if (m->flags & DD_COUNTED) first = std::min<int64_t>(first, m->dims[0]);
      if (m->flags & DD_ROOM_PTR) first = std::min(first, dd_room(m, mem));
      ugc_upd_arrl_dd(rec, m, mem, first);
    }
    bool unfilled = false;
    int64_t alloc = 0;
    if (m->flags & DD_PTR_ARRAY) {
      alloc = (m->flags & (DD_XAR | DD_CHUNKED)) ? ext[0]
                      : (m->flags & (DD_FIXED_PTR | DD_ROOM_PTR)) ? dd_room(m, mem) : total;
      if (!ugc_array_fits_lazy(static_cast<int64_t>(s->rend - s->rpos), std::max(alloc, total), dd_element_size(m),
                               [this] { return bytes_left_bound(); })) {
        fail(UGC_E_DAMAGED);
        return;
      }
      void** slot = static_cast<void**>(dd_field_address(m, mem));
      if (slot && *slot) {
        // The array given again: what the first one's elements own goes too.
        if (m->flags & DD_LENGTH_ARRAY) release_array_elements(m, mem, 0, counted->allocated(m));
        if (m->flags & DD_XAR) XAR_FREE(slot);
        else if (m->flags & DD_CHUNKED) har_free(slot);
        else rlsmem_and_null(slot);
      }
      if (m->flags & DD_LENGTH_ARRAY) counted->note(m, 0);
      // Plain arrays of numbers are decoded into unfilled memory and the
      // part no value reached is cleared afterwards.
      unfilled = is_value_kind(m) && !is_string(m) &&
                 !(m->flags & (DD_POINTER | DD_XAR | DD_CHUNKED | DD_FIXED_PTR | DD_ROOM_PTR)) &&
                 dd_element_size(m) == ugc22_kind_size(m->flags);
      if (alloc > 0 && !ugc_alloc_array(m, alloc, mem, unfilled)) {
        fail(UGC_E_DAMAGED);
        return;
      }
      if (m->flags & DD_LENGTH_ARRAY) counted->note(m, alloc);
      // An expandable or chunked array holds the first extent's elements
      // only; the rest of a damaged shape is read and dropped.
      room = (m->flags & (DD_FIXED_PTR | DD_ROOM_PTR | DD_XAR | DD_CHUNKED)) ? alloc : total;
      if (m->flags & DD_FIXED_PTR) room = alloc * (m->dims[1] ? m->dims[1] : 1);
    }
    if (room > total) room = total;
    if (is_value_kind(m)) {
      int cut = 0;
      unsigned char* base = (m->flags & DD_CHUNKED) || room <= 0
                                ? nullptr
                                : static_cast<unsigned char*>(elem_at(m, mem, 0));
      int64_t defined = 0;
      read_values(m, total, room, is_string_in_place(m) ? string_capacity(m) : 1, elem_at, mem, &cut,
                  base, unfilled ? &defined : nullptr);
      if (unfilled && alloc > defined) {
        // An unfilled array was allocated, so room (= alloc) > 0 and base is its start.
        const int64_t width = dd_element_size(m);
        std::memset(base + defined * width, 0, static_cast<size_t>((alloc - defined) * width));
      }
      if ((m->flags & DD_MEMBER_HOOK) && m->after_read_member && ok())
        hook_status("after_read", m->after_read_member(dd_field_address(m, mem), mem, m, rec, f, static_cast<int>(L)));
      if (shaped) s->depth -= 1;
      return;
    }
    if ((m->flags & DD_SELF_COUNTED) && nd > 1) {
      ugc_readstruct_crash_wrapper("ugc22_read_struct", "dual-dim x-h array");
      fail(26);
      return;
    }
    for (int64_t e = 0; e < total && ok(); ++e) {
      read_header();
      if (!ok() || header_level() != L + 1 || !header_id()) break;
      // Elements of a variant array name their alternative, which describes
      // (and allocates) the element; one without a known alternative is skipped.
      DD_TABLE* elem_entry = m;
      if (m->flags & DD_VARIANT) {
        DD_TABLE* variant = nullptr;
        DD_TABLE* alt = resolve(rec, header_id(), &variant);
        elem_entry = (alt && variant == m) ? alt : nullptr;
      }
      consume();
      void* at = e < room && elem_entry ? elem_at(m, mem, e) : nullptr;
      int kind = record_start(s->next_slot, elem_entry ? elem_entry : m, at);
      if (kind == 0) continue;
      if (kind < 0) return;
      if (at)
        read_struct(L + 2, elem_entry, at, nullptr);
      else
        skip_field(L + 2, false, depth + 1);
    }
  }

  // Elements a record array may claim: each takes at least one byte.
  int64_t bytes_left_bound() {
    int64_t size = 0;
    int64_t here = f->buf_pos + f->buf_cur;
    int64_t left = static_cast<int64_t>(s->rend - s->rpos);
    if (ugc_raw_size(f, &size) == 0 && size > here) left += size - here;
    // Compressed stretches expand, as far as their bound.
    return ugc_input_compressed(f) ? lzw_expansion_bound(left) : left;
  }

  int read_struct(int64_t L, DD_TABLE* E, void* slot, void* storage) {
    int pushed = ugc_read_stack_push(dd_target(E)->name);
    int rc = read_struct_records(L, E, slot, storage);
    if (pushed) ugc_read_stack_pop();
    return rc;
  }

  int read_struct_records(int64_t L, DD_TABLE* E, void* slot, void* storage) {
    if (++depth > UGC_WALK_DEPTH) {
      fail(UGC_E_DAMAGED);
      --depth;
      return ugc_get_error();
    }
    for (;;) {
      DD_TABLE* rec = const_cast<DD_TABLE*>(dd_target(E));
      run_prepare(rec, f);
      void* mem = slot;
      if (E->flags & DD_POINTER) {
        mem = storage ? storage : allocate_record(rec, E);
        if (!storage) *static_cast<void**>(slot) = mem;
      }
      storage = nullptr;
      CountedExtents counted;
      ugc_set_defaults(rec, mem, nullptr);
      if (rec->after_alloc) hook_status("after_alloc", rec->after_alloc(mem, rec, f, static_cast<int>(L)));
      Progress progress;
      while (ok()) {
        if (stalled(&progress)) break;
        read_header();
        // The data ended inside the record: the closing depth token is missing.
        if (s->at_end) fail(UGC_E_DAMAGED);
        if (!ok() || header_level() < L) break;
        uint32_t id = header_id();
        if (!id) {
          fail(UGC_E_DAMAGED);
          break;
        }
        DD_TABLE* variant = nullptr;
        DD_TABLE* m = resolve(rec, id, &variant);
        if (!m || dd_kind(m) != s->fs[id].kind || (!m->flags && !m->members)) {
          if (!m) ugc_debug(f, s->fs[id].name.c_str(), "-does not exist");
          skip_field(L, true, depth);
          continue;
        }
        if (is_array(m)) read_shape(id);
        if (is_array(m) && (m->flags & DD_SELF_COUNTED) && s->fs[id].dim_count == 0) {
          skip_field(L, true, depth);
          continue;
        }
        consume();
        DD_TABLE* place = variant ? variant : m;
        if (is_array(m)) {
          read_array(L, rec, m, id, mem, &counted);
          continue;
        }
        void* at = dd_field_address(place, mem);
        if (is_value_kind(m)) {
          int cut = 0;
          read_values(m, 1, at ? 1 : 0, is_single_string(m) ? string_capacity(m) : 1,
                      [](const DD_TABLE*, void* p, int64_t) { return p; }, at, &cut);
          if (cut && (m->flags & DD_CUT_WSTRING)) ugc_set_truncated(1);
          if ((m->flags & DD_MEMBER_HOOK) && m->after_read_member && at && ok())
            hook_status("after_read", m->after_read_member(at, mem, m, rec, f, static_cast<int>(L)));
          continue;
        }
        int kind = record_start(id, m, at);
        if (kind == 0) continue;
        if (kind < 0) break;
        if (!at) {
          skip_field(L + 1, false, depth);
          continue;
        }
        read_struct(L + 1, m, at, nullptr);
        const DD_TABLE* rt = dd_target(m);
        if (ok() && (m->flags & DD_VARIANT) && rt->after_read)
          hook_status("after_read", rt->after_read(at, const_cast<DD_TABLE*>(rt), f, static_cast<int>(L)));
      }
      // Lengths may come after their arrays: checked once all fields are
      // in, before the record's hooks see it, and also when the read failed.
      settle_counted_arrays(f, rec, mem, counted);
      if (!ok()) {
        ugc_debug(f, "W Can not find ' ' ", "");
        --depth;
        return ugc_get_error();
      }
      if (rec->after_read) hook_status("after_read", rec->after_read(mem, rec, f, static_cast<int>(L)));
      // Linked list: the next record's header stands at the record's own level.
      int64_t hl = header_level();
      uint32_t id = header_id();
      if (hl < L - 1 || !id) break;
      DD_TABLE* variant = nullptr;
      DD_TABLE* lm = resolve(rec, id, &variant);
      if (!lm || !(lm->flags & DD_LINKED) || !(lm->flags & DD_POINTER)) break;
      if (!(hl == L - 1 || ((rec->flags & DD_LINK_SAME_LEVEL) && hl == L))) break;
      consume();
      int b = byte();
      void* at = dd_field_address(lm, mem);
      if (b == UGC22C_NULL_PTR) {
        if (at) *static_cast<void**>(at) = nullptr;
        read_header();
        break;
      }
      if (b != UGC22C_POINTER || !at) {
        if (b >= 0) {
          ugc_readstruct_crash_wrapper("ugc22_read_struct", "unexpected struct/ptr type for ll");
          fail(26);
        }
        break;
      }
      s->depth += 1;
      L = s->depth;
      slot = at;
      E = lm;
    }
    --depth;
    return ugc_get_error();
  }
};

// Bytes of the window not yet used go back to the file's buffer.
void give_back(ugc_file* f, BinState* s) {
  int64_t unread = static_cast<int64_t>(s->rend - s->rpos);
  int64_t at = f->buf_pos + f->buf_cur - unread;
  s->base = nullptr;
  s->rpos = s->rend = 0;
  s->in_win = false;
  s->eof = false;
  if (unread > 0) {
    if (at >= f->buf_pos && at <= f->buf_pos + f->buf_end) {
      f->buf_cur = at - f->buf_pos;
    } else {
      uint32_t binary = f->flags & UGC_F_BINARY;
      f->flags &= ~UGC_F_BINARY;
      ugc_seek(f, at);
      f->flags |= binary;
    }
  }
  f->cur = f->buf_cur;
}

}  // namespace

int ugc22_writestruct(ugc_file* f, DD_TABLE* dd, void* data) {
  BinState* s = state(f);
  if (s->out.size() < kScratch) s->out.resize(kScratch);
  s->status = 0;
  reset_fields(s);
  s->depth = 0;
  f->last_field_id = 0;
  new_walk_generation(f, UGC_PASS_BIN_WRITE);
  write_struct(f, s, 0, dd, data, nullptr, 0);
  uint32_t d = static_cast<uint32_t>(s->depth);
  if (d <= 3) {
    emit_byte(f, s, static_cast<unsigned char>(UGC22C_DEPTH0 + d));
  } else {
    emit_byte(f, s, UGC22C_DEPTHN);
    emit_uint(f, s, d);
  }
  s->depth = 0;
  drain(f, s);
  f->max_field_id = static_cast<int>(s->fs.size()) - 1;
  f->cur = f->buf_cur;
  return s->status || f->error ? -1 : 0;
}

int ugc22_readstruct(ugc_file* f, DD_TABLE* dd, void* dest) {
  BinState* s = state(f);
  Reader r{f, s};
  const int64_t here = ugc_tell64(f);
  bool rest = false;
  if (f->portion_left < 0 && (s->ahead_refused_at < 0 || here < s->ahead_refused_at)) {
    rest = ugc_begin_rest_portion(f);
    if (!rest) s->ahead_refused_at = here;
  }
  if (s->pending) r.consume();
  s->pending = false;
  s->at_end = false;
  reset_fields(s);
  s->depth = 0;
  new_walk_generation(f, UGC_PASS_BIN_READ);
  r.read_header();
  int rc = ugc_get_error();
  int b = rc ? -1 : r.peek();
  bool pointer = (dd->flags & DD_POINTER) != 0;
  if (!rc && (s->at_end || !r.header_id())) {
    rc = UGC_E_DAMAGED;
    if (s->at_end) rc = 100;
  } else if (!rc && pointer && b == UGC22C_NULL_PTR) {
    ++s->rpos;
    r.consume();
    *static_cast<void**>(dest) = nullptr;
    r.read_header();  // the closing depth token stays pending
    rc = ugc_get_error();
  } else if (!rc && b != UGC22C_STRUCT && b != UGC22C_POINTER) {
    dbg_err_crash("ugc_readstruct", "no UGC22C_POINTER");
    rc = 100;
  } else if (!rc) {
    ++s->rpos;
    r.consume();
    s->depth = 1;
    rc = r.read_struct(1, dd, dest, nullptr);
  }
  f->max_field_id = static_cast<int>(s->fs.size()) - 1;
  give_back(f, s);
  if (rest) ugc_end_rest_portion(f);
  return rc;
}

namespace {

// Walks a record like the writer and adds up the sizes of its values.
int data_size(ugc_file* f, DD_TABLE* E, void* D, void* P, int depth, int64_t* total) {
  if (depth > UGC_WALK_DEPTH) return -1;
  for (;;) {
    if (E->flags & DD_TRANSIENT) return 0;
    DD_TABLE* named = E;
    if (E->flags & DD_VARIANT) {
      named = (D && E->chooser) ? E->chooser(D, P) : nullptr;
      if (!named) return 0;
    }
    DD_TABLE* T = const_cast<DD_TABLE*>(dd_target(named));
    run_prepare(T, f);
    if (is_value_kind(named)) {
      *total += ugc22_kind_size(named->flags);
      return 0;
    }
    if (!D) return 0;
    DD_TABLE* link = nullptr;
    void* link_data = nullptr;
    for (int i = 0; i < T->member_count; ++i) {
      DD_TABLE* m = &T->members[i];
      if ((m->flags & (DD_NO_WALK | DD_TRANSIENT)) || !dd_target(m)->name) continue;
      if ((m->flags & DD_OPTIONAL) && m->present && !m->present(D)) continue;
      if (i + 1 < T->member_count && (T->members[i + 1].flags & DD_LENGTH_ARRAY) &&
          T->members[i + 1].length_field && m->name &&
          std::strcmp(T->members[i + 1].length_field, m->name) == 0)
        continue;
      if (is_array(m)) {
        int32_t ext[4];
        int nd = stored_shape(T, m, D, ext);
        if (nd == 0 || ext[0] <= 0) continue;
        int64_t n = product(ext, nd);
        if (is_value_kind(m)) {
          *total += n * ugc22_kind_size(m->flags);
          continue;
        }
        for (int64_t k = 0; k < n; ++k) {
          void* at = ugc_get_elem_addr(m, D, k, nullptr, nullptr, 0);
          if (!at) break;
          void* elem = (m->flags & DD_POINTER) ? *static_cast<void**>(at) : at;
          if (data_size(f, m, elem, D, depth + 1, total) != 0) return -1;
        }
        continue;
      }
      void* at = dd_field_address(m, D);
      if (!at) continue;
      if (is_value_kind(m)) {
        *total += ugc22_kind_size(m->flags);
        continue;
      }
      void* elem = (m->flags & DD_POINTER) ? *static_cast<void**>(at) : at;
      if ((m->flags & DD_LINKED) && dd_target(m)->members == T->members) {
        link = m;
        link_data = elem;
        continue;
      }
      if (data_size(f, m, elem, D, depth + 1, total) != 0) return -1;
    }
    if (!link) return 0;
    P = D;
    E = link;
    D = link_data;
  }
}

}  // namespace

int ugc22_struct_data_size(ugc_file* f, int /*level*/, DD_TABLE* entry, void* data, void* parent,
                           int64_t* size) {
  if (!entry || !size) return E_INVALID_INPUT;
  *size = 0;
  return data_size(f, entry, data, parent, 0, size) == 0 ? 0 : 99;
}

void ugc22_release_state(ugc_file* f) {
  delete static_cast<BinState*>(f->bin_state);
  f->bin_state = nullptr;
}
