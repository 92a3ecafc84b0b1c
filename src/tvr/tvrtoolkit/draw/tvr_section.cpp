// The cross-section generator and the window-to-viewport matrix.
#include "tvr/tvrtoolkit/draw/tvr_section.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <sys/mman.h>

#include "basictk/ctmemmgr/xar.h"
#include "numerics/polygon.h"
#include "numerics/triangulate.h"
#include "numerics/tvrdmat.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/draw/tvr_clip.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"

namespace {

struct Pt {
  double c[3];
};

double dist2(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1];
  return dx * dx + dy * dy;
}

void map(const double* m, const double* p, double* out) { tvrDMatrix43MultPoint(m, p, out); }

TvrSectionSegment make_segment(const double* a, const double* b, uint32_t flags) {
  TvrSectionSegment s{};
  s.start[0] = a[0];
  s.start[1] = a[1];
  s.end[0] = b[0];
  s.end[1] = b[1];
  s.flags = flags;
  s.next = -1;
  s.list_next = -1;
  s.first_child = -1;
  return s;
}

// Points of a chain: the head's start, then every segment's end.
std::vector<Pt> chain_points(const TvrSectionSegments& segs, int32_t head) {
  std::vector<Pt> pts;
  pts.push_back({{segs[head].start[0], segs[head].start[1], 0}});
  for (int32_t i = head; i >= 0; i = segs[i].next)
    pts.push_back({{segs[i].end[0], segs[i].end[1], 0}});
  return pts;
}

int32_t chain_tail(const TvrSectionSegments& segs, int32_t head) {
  int32_t t = head;
  while (segs[t].next >= 0) t = segs[t].next;
  return t;
}

// Sorts n keys with their values, stable, by their bits below `bits` (the
// keys share every bit above), from the highest digit down: each digit
// spreads the keys into the other pair of arrays, in ranges then sorted
// apart, small ones by insertion. Ranges soon fit the cache, so the time
// stays linear in the count; a digit all keys share moves nothing. The
// result is left in k, v when `here`, else in sk, sv (room for n each).
void sort_range(uint64_t* k, uint32_t* v, uint64_t* sk, uint32_t* sv, size_t n, int bits,
                bool here) {
  while (n > 16 && bits > 0) {
    const int digit = std::min(bits, std::clamp(static_cast<int>(std::bit_width(n)) - 1, 4, 11));
    const int shift = bits - digit;
    const uint64_t mask = (uint64_t{1} << digit) - 1;
    // Counts, then where each range ends once its keys are written (fewer
    // than 2^32 keys; one small table, as this recurses).
    uint32_t end[1 << 11];
    std::fill(end, end + mask + 1, 0);
    for (size_t i = 0; i < n; ++i) ++end[(k[i] >> shift) & mask];
    bits = shift;
    if (end[(k[0] >> shift) & mask] == n) continue;
    uint32_t at = 0;
    for (size_t x = 0; x <= mask; ++x) {
      const uint32_t c = end[x];
      end[x] = at;
      at += c;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint32_t to = end[(k[i] >> shift) & mask]++;
      sk[to] = k[i];
      sv[to] = v[i];
    }
    for (size_t x = 0, f = 0; x <= mask; f = end[x++]) {
      const size_t m = end[x] - f;
      if (m > 1) {
        sort_range(sk + f, sv + f, k + f, v + f, m, shift, !here);
      } else if (m == 1 && here) {
        k[f] = sk[f];
        v[f] = sv[f];
      }
    }
    return;
  }
  for (size_t i = 1; i < n; ++i) {
    const uint64_t ki = k[i];
    const uint32_t vi = v[i];
    size_t j = i;
    for (; j > 0 && k[j - 1] > ki; --j) {
      k[j] = k[j - 1];
      v[j] = v[j - 1];
    }
    k[j] = ki;
    v[j] = vi;
  }
  if (!here) {
    std::copy(k, k + n, sk);
    std::copy(v, v + n, sv);
  }
}

// An array of n trivially copyable T, left uninitialised, for large working
// arrays read and written at random: from 2 MB on it is laid on huge pages
// where the system grants them (fewer faults to map it, fewer translation
// misses to use it).
template <class T>
class BigArray {
 public:
  BigArray() = default;
  BigArray(const BigArray&) = delete;
  BigArray& operator=(const BigArray&) = delete;
  ~BigArray() { std::free(p_); }
  void reset(size_t n) {
    std::free(p_);
    p_ = nullptr;
    n_ = n;
    if (n == 0) return;
    constexpr size_t kHuge = size_t{2} << 20;
    const size_t bytes = n * sizeof(T);
    if (bytes >= kHuge) {
      const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
      p_ = static_cast<T*>(std::aligned_alloc(kHuge, rounded));
      if (p_) madvise(p_, rounded, MADV_HUGEPAGE);
    }
    if (!p_) p_ = static_cast<T*>(std::malloc(bytes));
    if (!p_) throw std::bad_alloc();
  }
  T& operator[](size_t i) { return p_[i]; }
  const T& operator[](size_t i) const { return p_[i]; }
  T* data() { return p_; }
  size_t size() const { return n_; }

 private:
  T* p_ = nullptr;
  size_t n_ = 0;
};

// Segment ends by square cells (side `cell`, at least `reach`): every end
// within reach of a point lies in the point's cell or in a neighbour that
// the point is that close to. The ends are sorted along a Z-order curve of
// their cells, so a chain that walks through space also walks through
// memory, and each end knows where its segment's other end lies: a search
// starts at the end it asks about and gallops from there to the cells
// around it, which lie mostly close by along the curve. Sorting is linear
// (radix), so is building; no step depends on where the last search ended.
struct EndGrid {
  static constexpr uint32_t kTaken = UINT32_MAX;
  struct Node {
    double x, y;
    uint32_t end;    // 2 x (position in the filed list) + 1 for a segment's end point
    uint32_t other;  // node of the segment's other end; kTaken once in a chain
  };
  double reach;
  double cell;
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;  // cells that hold ends
  std::vector<uint64_t> keys;  // by node, ascending; cells by end until finish()
  BigArray<Node> nodes;
  std::vector<uint32_t> node_of;  // by end

  EndGrid(double r, double c) : reach(r), cell(c) {}

  int64_t at(double v) const {
    double q = std::floor(v / cell);
    if (!(q > -1e9)) q = -1e9;  // also NaN
    if (!(q < 1e9)) q = 1e9;
    return static_cast<int64_t>(q);
  }
  static uint64_t spread(uint64_t v) {
    v &= 0xffffffffull;
    v = (v | v << 16) & 0x0000ffff0000ffffull;
    v = (v | v << 8) & 0x00ff00ff00ff00ffull;
    v = (v | v << 4) & 0x0f0f0f0f0f0f0f0full;
    v = (v | v << 2) & 0x3333333333333333ull;
    v = (v | v << 1) & 0x5555555555555555ull;
    return v;
  }
  uint64_t key(int64_t cx, int64_t cy) const {
    return spread(static_cast<uint64_t>(cx - x0)) | spread(static_cast<uint64_t>(cy - y0)) << 1;
  }
  // Files the next segment's ends (its start first).
  void add(const double* a, const double* b) {
    for (const double* p : {a, b}) {
      const int64_t cx = at(p[0]), cy = at(p[1]);
      x0 = std::min(x0, cx);
      x1 = std::max(x1, cx);
      y0 = std::min(y0, cy);
      y1 = std::max(y1, cy);
      keys.push_back(static_cast<uint64_t>(cx + (1ll << 31)) << 32 | static_cast<uint64_t>(cy + (1ll << 31)));
    }
  }
  // Sorts what was filed. seg: the segment of each filed pair in s, null
  // when the k-th pair is s[k].
  void finish(const TvrSectionSegments& s, const int32_t* seg) {
    const size_t n = keys.size();
    if (n == 0) return;
    std::unique_ptr<uint32_t[]> ends(new uint32_t[n]);
    for (size_t e = 0; e < n; ++e) {
      const uint64_t r = keys[e];
      keys[e] = key(static_cast<int64_t>(r >> 32) - (1ll << 31), static_cast<int64_t>(r & 0xffffffffu) - (1ll << 31));
      ends[e] = static_cast<uint32_t>(e);
    }
    {
      std::unique_ptr<uint64_t[]> sk(new uint64_t[n]);
      node_of.resize(n);  // room for the sort until it holds the node of each end
      const int bits = static_cast<int>(std::bit_width(key(x1, y1)));  // no key is longer
      sort_range(keys.data(), ends.get(), sk.get(), node_of.data(), n, bits, true);
    }
    for (size_t j = 0; j < n; ++j) node_of[ends[j]] = static_cast<uint32_t>(j);
    ends.reset();
    // Each segment's ends are written where they sort: the segments are
    // read in order, and the writes do not wait for each other.
    nodes.reset(n);
    for (size_t e = 0; e < n; e += 2) {
      const TvrSectionSegment& x = s[static_cast<size_t>(seg ? seg[e / 2] : static_cast<int32_t>(e / 2))];
      const uint32_t a = node_of[e], b = node_of[e + 1];
      nodes[a] = {x.start[0], x.start[1], static_cast<uint32_t>(e), b};
      nodes[b] = {x.end[0], x.end[1], static_cast<uint32_t>(e + 1), a};
    }
  }
  // The first node whose key is not below k, searched by doubling steps
  // out from node f and then halving.
  size_t first_at(uint64_t k, size_t f) const {
    const size_t n = keys.size();
    size_t lo, hi;  // keys[lo] < k <= keys[hi], with -1 and n as sentinels
    if (keys[f] < k) {
      lo = f;
      size_t step = 1;
      while (lo + step < n && keys[lo + step] < k) {
        lo += step;
        step *= 2;
      }
      hi = std::min(lo + step, n);
    } else {
      hi = f;
      size_t step = 1;
      while (hi >= step && keys[hi - step] >= k) {
        hi -= step;
        step *= 2;
      }
      lo = hi >= step ? hi - step : SIZE_MAX;
    }
    // lo + 1 wraps to 0 for SIZE_MAX.
    return static_cast<size_t>(std::lower_bound(keys.begin() + static_cast<std::ptrdiff_t>(lo + 1),
                                                keys.begin() + static_cast<std::ptrdiff_t>(hi), k) -
                               keys.begin());
  }
  // Calls fn(node) for every free node in a cell that may hold ends within
  // reach of node q's point: first those of q's own cell, which lie around
  // q, then (for a point that close to a cell border) those of the cells
  // beside it.
  template <class Fn>
  void near(size_t q, Fn fn) const {
    const size_t n = keys.size();
    const uint64_t own = keys[q];
    size_t i = q;
    while (i > 0 && keys[i - 1] == own) --i;
    for (; i < n && keys[i] == own; ++i)
      if (nodes[i].other != kTaken) fn(i);
    const double px = nodes[q].x, py = nodes[q].y;
    const int64_t cx0 = std::max(at(px - reach), x0), cx1 = std::min(at(px + reach), x1);
    const int64_t cy0 = std::max(at(py - reach), y0), cy1 = std::min(at(py + reach), y1);
    if (cx0 == cx1 && cy0 == cy1) return;
    for (int64_t cx = cx0; cx <= cx1; ++cx)
      for (int64_t cy = cy0; cy <= cy1; ++cy) {
        const uint64_t k = key(cx, cy);
        if (k == own) continue;
        for (i = first_at(k, q); i < n && keys[i] == k; ++i)
          if (nodes[i].other != kTaken) fn(i);
      }
  }
  // Takes node j's segment: both its ends leave the search.
  void take(size_t j) {
    nodes[nodes[j].other].other = kTaken;
    nodes[j].other = kTaken;
  }
};

// The free segment with an end nearest to node q's point (within join),
// turned so that the end meeting it is its end (at_head) or its start.
// into: the chain's direction at q, pointing into the chain; candidates that
// fold back onto it are taken only when nothing else is near. Equal
// distances go to the lowest segment index, its end as given before the
// turned one, as a search through the array in order would choose: the
// grid visits ends in cell order, so the choice must not depend on it.
// Returns the node meeting q, SIZE_MAX when none; *turned: whether it is
// not already the end the chain needs there. The segment is not taken.
size_t nearest_free(const EndGrid& grid, size_t q, const double* into, double join2,
                    bool at_head, bool* turned) {
  struct Pick {
    double d;
    int64_t rank = INT64_MAX;  // 2 x segment index + turned
    size_t node = SIZE_MAX;
    bool better(double dd, int64_t r) const { return dd < d || (dd == d && r < rank); }
  };
  Pick best{join2}, any{join2};
  const double p[2] = {grid.nodes[q].x, grid.nodes[q].y};
  const double aa = into[0] * into[0] + into[1] * into[1];
  grid.near(q, [&](size_t i) {
    const EndGrid::Node& e = grid.nodes[i];
    const double meet[2] = {e.x, e.y};
    const double d = dist2(meet, p);
    if (d >= join2) return;
    const EndGrid::Node& o = grid.nodes[e.other];
    const int64_t rank = (static_cast<int64_t>(e.end) & ~int64_t{1}) + (at_head != ((e.end & 1) == 1));
    const double b[2] = {o.x - meet[0], o.y - meet[1]};
    const double ab = into[0] * b[0] + into[1] * b[1];
    const double bb = b[0] * b[0] + b[1] * b[1];
    const bool qualifies = ab < 0 || ab * ab < 0.9 * aa * bb;
    if (any.better(d, rank)) any = {d, rank, i};
    if (qualifies && best.better(d, rank)) best = {d, rank, i};
  });
  if (best.node == SIZE_MAX) best = any;
  *turned = best.rank % 2 == 1;
  return best.node;
}

// The bounding box of chain points; its diagonal is the chain's extent.
struct Box {
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
  void add(const double* p) {
    for (int k = 0; k < 2; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  double diagonal() const { return std::hypot(hi[0] - lo[0], hi[1] - lo[1]); }
};

constexpr uint32_t kTurned = 0x80000000u;  // a member entry's segment is turned

// A chain as grown: its head's start and tail's end, whether it closes,
// and the extent of its points.
struct Grown {
  double hs[2], te[2];
  bool closed;
  double extent;
};

// Grows one chain from the free segment `first`; members: its segments,
// head to tail, each with kTurned when turned. The ends of the head and the
// tail are kept here, so growing reads no segment.
Grown grow_chain(EndGrid* grid, uint32_t first, double join, std::vector<uint32_t>* members) {
  const double join2 = join * join;
  const BigArray<EndGrid::Node>& nd = grid->nodes;
  std::vector<uint32_t>& m = *members;
  m.clear();
  size_t hq = grid->node_of[2 * static_cast<size_t>(first)];  // the head's start
  size_t tq = nd[hq].other;                                     // the tail's end
  grid->take(hq);
  double hs[2] = {nd[hq].x, nd[hq].y}, he[2] = {nd[tq].x, nd[tq].y};
  double ts[2] = {hs[0], hs[1]}, te[2] = {he[0], he[1]};
  Box box;  // every end but the tail's, then the head's start and the tail's end
  for (;;) {
    const double into[2] = {he[0] - hs[0], he[1] - hs[1]};
    bool turned = false;
    const size_t j = nearest_free(*grid, hq, into, join2, true, &turned);
    if (j == SIZE_MAX) break;
    const size_t o = nd[j].other;
    grid->take(j);
    he[0] = nd[j].x;
    he[1] = nd[j].y;
    hs[0] = nd[o].x;
    hs[1] = nd[o].y;
    hq = o;
    box.add(he);
    m.push_back(nd[j].end / 2 | (turned ? kTurned : 0u));
  }
  std::reverse(m.begin(), m.end());
  m.push_back(first);
  for (;;) {
    const double into[2] = {ts[0] - te[0], ts[1] - te[1]};
    bool turned = false;
    const size_t j = nearest_free(*grid, tq, into, join2, false, &turned);
    if (j == SIZE_MAX) break;
    const size_t o = nd[j].other;
    grid->take(j);
    box.add(te);
    ts[0] = nd[j].x;
    ts[1] = nd[j].y;
    te[0] = nd[o].x;
    te[1] = nd[o].y;
    tq = o;
    m.push_back(nd[j].end / 2 | (turned ? kTurned : 0u));
  }
  Grown g{{hs[0], hs[1]}, {te[0], te[1]}, m.size() > 2 && dist2(hs, te) < join2, 0};
  if (g.closed) {
    g.te[0] = hs[0];
    g.te[1] = hs[1];
  }
  box.add(g.hs);
  box.add(g.te);
  g.extent = box.diagonal();
  return g;
}

void drop_chain(TvrSectionSegments* segs, int32_t head) {
  for (int32_t i = head; i >= 0; i = (*segs)[i].next) (*segs)[i].flags = TVR_SECT_DROPPED;
}

// Whether member q stays in its chain after p, the member kept before it:
// q leaves when its end lies within join of p's, lending p its end when it
// is the last. after: the member following q, -1 for none.
bool keep_member(TvrSectionSegments* segs, int32_t p, int32_t q, int32_t after, double join2) {
  TvrSectionSegments& s = *segs;
  if (!(dist2(s[q].end, s[p].end) < join2)) return true;
  if (after < 0) {
    s[p].end[0] = s[q].end[0];
    s[p].end[1] = s[q].end[1];
  }
  s[p].next = after;
  s[q].flags = TVR_SECT_DROPPED;
  s[q].next = -1;
  return false;
}

// members: the chain's kept members, head to tail. A head shorter than join
// hands its start and role to the next; a closed chain left with fewer
// than three segments is open.
void hand_on_head(TvrSectionSegments* segs, std::vector<uint32_t>* members, double join2) {
  TvrSectionSegments& s = *segs;
  std::vector<uint32_t>& m = *members;
  const uint32_t head = m[0];
  if (m.size() > 1 && dist2(s[head].start, s[head].end) < join2) {
    const uint32_t n = m[1];
    s[n].start[0] = s[head].start[0];
    s[n].start[1] = s[head].start[1];
    s[n].flags |= TVR_SECT_HEAD | (s[head].flags & TVR_SECT_CLOSED);
    s[head].flags = TVR_SECT_DROPPED;
    s[head].next = -1;
    m.erase(m.begin());
  }
  if ((s[m[0]].flags & TVR_SECT_CLOSED) && m.size() < 3) s[m[0]].flags &= ~TVR_SECT_CLOSED;
}

// members: the chain head to tail; the members kept are left in it.
void simplify_chain(TvrSectionSegments* segs, std::vector<uint32_t>* members, double join) {
  const double join2 = join * join;
  std::vector<uint32_t>& m = *members;
  size_t kept = 1;
  for (size_t k = 1; k < m.size(); ++k) {
    const auto q = static_cast<int32_t>(m[k]);
    const int32_t after = k + 1 < m.size() ? static_cast<int32_t>(m[k + 1]) : -1;
    if (keep_member(segs, static_cast<int32_t>(m[kept - 1]), q, after, join2)) m[kept++] = m[k];
  }
  m.resize(kept);
  hand_on_head(segs, members, join2);
}

// Writes a grown chain into its segments in chain order and, while doing
// so, drops it (extent below min_extent) or simplifies it, as one pass over
// every chain head in index order would after all chains are grown: a
// chain's treatment reads and writes its own segments only, and growing
// reads none. A head handed on to a later segment is met again there, so
// the chain is treated again from it. Counts the chain as closed or open
// unless dropped. The segments are read in chain order: far apart in a
// large array, so they are fetched ahead.
void finish_chain(TvrSectionSegments* segs, std::vector<uint32_t>* members, const Grown& g,
                  double join, double min_extent, int32_t* n_closed, int32_t* n_open) {
  TvrSectionSegments& s = *segs;
  std::vector<uint32_t>& m = *members;
  const double join2 = join * join;
  const size_t size = m.size();
  const bool drop = g.extent < min_extent;
  const bool simplify = !drop && size > 1;
  constexpr size_t kAhead = 8;
  size_t kept = 0;
  for (size_t k = 0; k < size; ++k) {
    if (k + kAhead < size) __builtin_prefetch(&s[m[k + kAhead] & ~kTurned], 1);
    const auto i = static_cast<int32_t>(m[k] & ~kTurned);
    TvrSectionSegment& x = s[static_cast<size_t>(i)];
    if (m[k] & kTurned) {
      std::swap(x.start[0], x.end[0]);
      std::swap(x.start[1], x.end[1]);
    }
    const int32_t after = k + 1 < size ? static_cast<int32_t>(m[k + 1] & ~kTurned) : -1;
    x.next = after;
    if (after < 0 && g.closed) {
      x.end[0] = g.hs[0];
      x.end[1] = g.hs[1];
    }
    if (drop) {
      x.flags = TVR_SECT_DROPPED;
      continue;
    }
    x.flags = TVR_SECT_CUT | TVR_SECT_MEMBER |
              (k == 0 ? TVR_SECT_HEAD | (g.closed ? TVR_SECT_CLOSED : 0u) : 0u);
    if (k == 0 || !simplify || keep_member(segs, static_cast<int32_t>(m[kept - 1]), i, after, join2))
      m[kept++] = static_cast<uint32_t>(i);
  }
  if (drop) return;
  m.resize(kept);
  if (simplify) {
    uint32_t at = m[0];
    hand_on_head(segs, members, join2);
    while (m[0] > at) {
      at = m[0];
      if (itvrSectionChainExtent(s, static_cast<int32_t>(at)) < min_extent) {
        for (uint32_t k : m) s[k].flags = TVR_SECT_DROPPED;
        return;
      }
      if (m.size() < 2) break;
      simplify_chain(segs, members, join);
    }
  }
  ++*((s[m[0]].flags & TVR_SECT_CLOSED) ? n_closed : n_open);
}

double shoelace(const std::vector<Pt>& pts) {
  double a = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    a += pts[i].c[0] * pts[i + 1].c[1] - pts[i + 1].c[0] * pts[i].c[1];
  return a / 2;
}

double extent_of(const std::vector<Pt>& pts) {
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
  for (const Pt& p : pts)
    for (int k = 0; k < 2; ++k) {
      lo[k] = std::min(lo[k], p.c[k]);
      hi[k] = std::max(hi[k], p.c[k]);
    }
  if (pts.empty()) return 0;
  return std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
}

void make_fill(TvrSectionSegments* segs, int32_t head, double area) {
  TvrSectionSegment& h = (*segs)[head];
  h.flags |= TVR_SECT_FILL;
  h.area = area;
  h.list_next = -1;
  h.first_child = -1;
}

// A new closed chain from loop points (first = last).
int32_t add_loop_chain(TvrSectionSegments* segs, const Pt* pts, int n) {
  const int32_t head = static_cast<int32_t>(segs->size());
  for (int i = 0; i + 1 < n; ++i) {
    TvrSectionSegment s = make_segment(pts[i].c, pts[i + 1].c,
                                       i == 0 ? 0x71u : 0x11u);
    s.next = i + 2 < n ? head + i + 1 : -1;
    segs->push_back(s);
  }
  return head;
}

// Decides whether one closed chain becomes one or more fill loops.
void select_fill_loop(TvrSectionSegments* segs, int32_t head, double min_extent,
                      double min_area) {
  std::vector<Pt> pts = chain_points(*segs, head);
  if (extent_of(pts) < min_extent) return;
  Pt* holder = static_cast<Pt*>(xar_alloc(0, sizeof(Pt), 16));
  XAR_APPEND(&holder, static_cast<int>(pts.size()), pts.data());
  Pt** loops = nullptr;
  const int n = extract_polyline_loops(&holder, &loops);
  if (n == 1) {
    const double a = shoelace(pts);
    if (std::fabs(a) >= min_area) make_fill(segs, head, a);
  } else if (n > 1) {
    drop_chain(segs, head);
    for (int k = 0; k < n; ++k) {
      const int m = XAR_COUNT(&loops[k]);
      if (m < 4) continue;
      std::vector<Pt> lp(loops[k], loops[k] + m);
      const int32_t h = add_loop_chain(segs, lp.data(), m);
      const double a = shoelace(lp);
      if (extent_of(lp) >= min_extent && std::fabs(a) >= min_area) make_fill(segs, h, a);
    }
  }
  for (int k = 0; k < XAR_COUNT(&loops); ++k) XAR_FREE(&loops[k]);
  if (loops) XAR_FREE(&loops);
  XAR_FREE(&holder);
}

uint32_t word_rgb(uint32_t w, double* rgb) {
  if (w & 0x80000000u) {
    rgb[0] = rgb[1] = rgb[2] = 0;
  } else {
    rgb[0] = ((w >> 16) & 0xff) / 255.0;
    rgb[1] = ((w >> 8) & 0xff) / 255.0;
    rgb[2] = (w & 0xff) / 255.0;
  }
  return w;
}

}  // namespace

// ---- Working steps ----

TvrStatus itvrSectionCutStrips(const TvrTriStripSet* set, const double* to_segment,
                               const double* frame, double tol, double offset,
                               TvrSectionSegments* segs) {
  if (!set || !to_segment || !frame || !segs) return TVR_NULL_OUTPUT;
  if (set->n_strips < 1 || set->num_offsets < 1) return TVR_OK;
  const auto* data = reinterpret_cast<const float*>(tvrTriStripArray(set, 0));
  const int stride = (set->oa_bit_mask & TVR_ATT_POSITIONS) ? 3 : 6;
  const uint32_t total = set->p_accum_set_size[set->n_strips - 1];
  // Every vertex in the plane frame once: z is its plane value.
  std::vector<double> f(3 * static_cast<size_t>(total));
  std::vector<int> cls(total);
  for (uint32_t i = 0; i < total; ++i) {
    const double p[3] = {data[stride * i], data[stride * i + 1], data[stride * i + 2]};
    double s[3];
    map(to_segment, p, s);
    map(frame, s, &f[3 * i]);
    const double v = f[3 * i + 2] + offset;
    f[3 * i + 2] = v;
    cls[i] = v < -tol ? -1 : (v > tol ? 1 : 0);
  }
  auto crossing = [&](uint32_t i, uint32_t j, double* out) {
    const double t = f[3 * i + 2] / (f[3 * i + 2] - f[3 * j + 2]);
    out[0] = f[3 * i] + t * (f[3 * j] - f[3 * i]);
    out[1] = f[3 * i + 1] + t * (f[3 * j + 1] - f[3 * i + 1]);
  };
  uint32_t from = 0;
  for (int32_t s = 0; s < set->n_strips; ++s) {
    const uint32_t to = set->p_accum_set_size[s];
    for (uint32_t k = from + 2; k < to; ++k) {
      const uint32_t c[3] = {k - 2, k - 1, k};
      auto same = [&](uint32_t a, uint32_t b) {
        return data[stride * a] == data[stride * b] && data[stride * a + 1] == data[stride * b + 1] &&
               data[stride * a + 2] == data[stride * b + 2];
      };
      if (same(c[0], c[1]) || same(c[1], c[2]) || same(c[0], c[2])) continue;
      int on = 0, front = 0, back = 0;
      for (uint32_t q : c) (cls[q] == 0 ? on : cls[q] > 0 ? front : back)++;
      double a[2], b[2];
      if (on == 2 && (front == 1 || back == 1)) {
        uint32_t e[2], n = 0;
        for (uint32_t q : c)
          if (cls[q] == 0) e[n++] = q;
        segs->push_back(make_segment(&f[3 * e[0]], &f[3 * e[1]],
                                     back == 1 ? TVR_SECT_INPLANE_BACK : TVR_SECT_INPLANE_FRONT));
      } else if (on == 1 && front == 1 && back == 1) {
        uint32_t o = 0, x[2], n = 0;
        for (uint32_t q : c) {
          if (cls[q] == 0)
            o = q;
          else
            x[n++] = q;
        }
        crossing(x[0], x[1], b);
        segs->push_back(make_segment(&f[3 * o], b, TVR_SECT_CUT));
      } else if (on == 0 && front > 0 && back > 0) {
        // The lone corner on its side: both its edges change side.
        uint32_t lone = 0;
        for (uint32_t q : c)
          if ((front == 1 && cls[q] > 0) || (back == 1 && cls[q] < 0)) lone = q;
        uint32_t x[2], n = 0;
        for (uint32_t q : c)
          if (q != lone) x[n++] = q;
        crossing(lone, x[0], a);
        crossing(lone, x[1], b);
        segs->push_back(make_segment(a, b, TVR_SECT_CUT));
      }
    }
    from = to;
  }
  return TVR_OK;
}

TvrStatus itvrSectionBuildChains(TvrSectionSegments* segs, double tol, double join,
                                 double min_extent, int32_t* closed, int32_t* open,
                                 int32_t* in_plane) {
  if (!segs) return TVR_NULL_OUTPUT;
  TvrSectionSegments& s = *segs;
  const uint32_t kInPlane = TVR_SECT_INPLANE_FRONT | TVR_SECT_INPLANE_BACK;
  // In-plane edges shared by two triangles: one stays when the surface
  // crosses the plane there, none when it only touches it.
  auto near = [tol](const double* a, const double* b) {
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol;
  };
  // Dropped segments leave the array in place (it can be large); every
  // other one is reset, and its ends are filed. A fresh cut segment in
  // place is left as it is, so the array is then only read. What comes
  // before the first in-plane edge is done in the same pass that looks for
  // the edges.
  EndGrid grid{join, join > 0 ? 32 * join : 1e-300};
  grid.keys.reserve(2 * s.size());
  auto fresh = [](const TvrSectionSegment& x) {
    return x.flags == TVR_SECT_CUT && x.next == -1 && std::bit_cast<uint64_t>(x.area) == 0 &&
           x.list_next == -1 && x.first_child == -1;
  };
  size_t kept = 0;
  auto keep = [&](size_t r) {
    if (s[r].flags & TVR_SECT_DROPPED) return;
    if (r != kept || !fresh(s[r])) s[kept] = make_segment(s[r].start, s[r].end, TVR_SECT_CUT);
    grid.add(s[kept].start, s[kept].end);
    ++kept;
  };
  size_t r = 0;
  for (; r < s.size() && !(s[r].flags & kInPlane); ++r) keep(r);
  const size_t rest = r;
  // Each edge pairs with the first later one that matches: a match has a
  // point within tol of the edge's start, so only edges with a point in the
  // cells around it are tried.
  std::vector<int32_t> edge;  // the in-plane edges, ascending
  EndGrid edges{tol, tol > 0 ? 4 * tol : 1e-300};
  for (; r < s.size(); ++r)
    if (s[r].flags & kInPlane) {
      edge.push_back(static_cast<int32_t>(r));
      edges.add(s[r].start, s[r].end);
    }
  const auto n_in = static_cast<int32_t>(edge.size());
  edges.finish(s, edge.data());
  for (size_t k = 0; k < edge.size(); ++k) {
    const auto i = static_cast<size_t>(edge[k]);
    if (s[i].flags & TVR_SECT_DROPPED) continue;
    size_t j = SIZE_MAX;
    edges.near(edges.node_of[2 * k], [&](size_t node) {
      const auto c = static_cast<size_t>(edge[edges.nodes[node].end / 2]);
      if (c <= i || c >= j || (s[c].flags & TVR_SECT_DROPPED)) return;
      if ((near(s[i].start, s[c].start) && near(s[i].end, s[c].end)) ||
          (near(s[i].start, s[c].end) && near(s[i].end, s[c].start)))
        j = c;
    });
    if (j == SIZE_MAX) continue;
    if ((s[i].flags & kInPlane) == (s[j].flags & kInPlane)) s[i].flags |= TVR_SECT_DROPPED;
    s[j].flags |= TVR_SECT_DROPPED;
  }
  for (r = rest; r < s.size(); ++r) keep(r);
  s.resize(kept);
  grid.finish(s, nullptr);
  std::vector<uint32_t> members;
  int32_t n_closed = 0, n_open = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i].flags & (TVR_SECT_MEMBER | TVR_SECT_DROPPED))) {
      const Grown g = grow_chain(&grid, static_cast<uint32_t>(i), join, &members);
      finish_chain(segs, &members, g, join, min_extent, &n_closed, &n_open);
    }
  if (closed) *closed = n_closed;
  if (open) *open = n_open;
  if (in_plane) *in_plane = n_in;
  return TVR_OK;
}

double itvrSectionChainExtent(const TvrSectionSegments& segs, int32_t head) {
  return extent_of(chain_points(segs, head));
}

double itvrSectionLoopArea(const TvrSectionSegments& segs, int32_t head) {
  return shoelace(chain_points(segs, head));
}

TvrStatus itvrSectionFindFillLoops(TvrSectionSegments* segs, double min_extent, double min_area,
                                   int32_t* loops) {
  if (!segs) return TVR_NULL_OUTPUT;
  const size_t n = segs->size();  // loops split off are appended behind
  for (size_t i = 0; i < n; ++i) {
    const uint32_t f = (*segs)[i].flags;
    if ((f & TVR_SECT_HEAD) && (f & TVR_SECT_CLOSED) && !(f & TVR_SECT_FILL))
      select_fill_loop(segs, static_cast<int32_t>(i), min_extent, min_area);
  }
  int32_t count = 0;
  for (const auto& x : *segs) count += (x.flags & TVR_SECT_FILL) ? 1 : 0;
  if (loops) *loops = count;
  return TVR_OK;
}

int itvrSectionLoopInside(const TvrSectionSegments& segs, int32_t inner, int32_t outer) {
  const double* q = segs[inner].start;
  int inside = 0;
  for (int32_t i = outer; i >= 0; i = segs[i].next) {
    const double* a = segs[i].start;
    const double* b = segs[i].end;
    if ((a[1] > q[1]) != (b[1] > q[1])) {
      const double x = a[0] + (q[1] - a[1]) / (b[1] - a[1]) * (b[0] - a[0]);
      if (x > q[0]) inside ^= 1;
    }
  }
  return inside;
}

TvrStatus itvrSectionNestLoops(TvrSectionSegments* segs) {
  if (!segs) return TVR_NULL_OUTPUT;
  TvrSectionSegments& s = *segs;
  std::vector<int32_t> order;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].flags & TVR_SECT_FILL) {
      s[i].flags |= TVR_SECT_BOUNDARY;
      s[i].flags &= ~TVR_SECT_LARGEST;
      s[i].list_next = s[i].first_child = -1;
      order.push_back(static_cast<int32_t>(i));
    }
  if (order.empty()) return TVR_OK;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return std::fabs(s[a].area) > std::fabs(s[b].area);
  });
  for (size_t k = 0; k + 1 < order.size(); ++k) s[order[k]].list_next = order[k + 1];
  s[order[0]].flags |= TVR_SECT_LARGEST;
  // Each loop's parent is the smallest larger loop holding it; depth decides
  // between boundary (even) and hole (odd).
  std::vector<int> depth(s.size(), 0);
  TvrStatus rc = TVR_OK;
  for (size_t k = 1; k < order.size(); ++k) {
    const int32_t loop = order[k];
    int32_t parent = -1;
    for (size_t j = k; j-- > 0;)
      if (itvrSectionLoopInside(s, loop, order[j])) {
        parent = order[j];
        break;
      }
    if (parent < 0) continue;
    if (depth[parent] + 1 > 10) {
      rc = TVR_FAILED;
      continue;
    }
    depth[loop] = depth[parent] + 1;
    if (depth[loop] % 2) s[loop].flags &= ~TVR_SECT_BOUNDARY;
    // Child lists are kept apart from the sorted list.
    s[loop].list_next = -1;
    int32_t* link = &s[parent].first_child;
    while (*link >= 0) link = &s[*link].list_next;
    *link = loop;
  }
  // The sorted list now holds the top-level loops only.
  int32_t* link = nullptr;
  for (int32_t loop : order) {
    if (depth[loop] != 0) continue;
    if (link) *link = loop;
    link = &s[loop].list_next;
    *link = -1;
  }
  return rc;
}

TvrStatus itvrSectionTriangulateLoop(const TvrSectionSegments& segs, int32_t boundary, double z,
                                     std::vector<double>* triangles) {
  if (!triangles) return TVR_NULL_OUTPUT;
  contour_set* set = nullptr;
  contour_set_create(&set);
  auto add = [&](int32_t head, int reverse) {
    std::vector<Pt> pts = chain_points(segs, head);
    pts.pop_back();  // closed: the last point is the first
    contour_set_add_contour(set, reverse, static_cast<int>(pts.size()), &pts[0].c[0]);
  };
  add(boundary, segs[boundary].area > 0);
  for (int32_t c = segs[boundary].first_child; c >= 0; c = segs[c].list_next)
    add(c, segs[c].area < 0);
  int count = 0;
  contour_triangle* tris = nullptr;
  const int rc = contour_set_triangles(set, &count, &tris);
  for (int t = 0; t < count; ++t)
    for (int v = 0; v < 3; ++v) {
      triangles->push_back(tris[t].p[v][0]);
      triangles->push_back(tris[t].p[v][1]);
      triangles->push_back(z);
    }
  if (tris) XAR_FREE(&tris);
  contour_set_free(set);
  return rc == 0 ? TVR_OK : TVR_FAILED;
}

// ---- The generator ----

TvrStatus TvrSegmentCreateSection(TvrSegment* segment, double key, int32_t count,
                                  const TvrSectionObject* objects, const double* segment_matrix,
                                  double model_size, const double* plane, int32_t n_planes,
                                  const double* planes, int32_t mode, uint32_t fill_color,
                                  uint32_t second_color, uint32_t line_color, int32_t* open) {
  (void)second_color;  // no chain takes it
  TvrStatus rc = itvrObjectBeginChange(segment, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  if ((!objects && count > 0) || !segment_matrix || !plane || (n_planes > 0 && !planes))
    return TVR_NULL_OUTPUT;
  if (count < 0 || n_planes < 0 || mode < 0 || mode > 3 || !std::isfinite(model_size))
    return TVR_INVALID;
  // Extra planes: at most the first six take part (mask 0x555).
  constexpr uint32_t kPlaneMask = 0x555;
  TvrClipPlane clip[6] = {};
  const int32_t n_clip = std::min<int32_t>(n_planes, 6);
  for (int32_t i = 0; i < n_clip; ++i) {
    std::memcpy(clip[i].plane, planes + 4 * i, sizeof clip[i].plane);
    clip[i].id = 1;
  }

  const double tol = model_size * 2.5e-7;
  const double dir[3] = {-plane[0], -plane[1], -plane[2]};
  const double up[3] = {0, 1, 0}, alt[3] = {0, 0, -1};
  const double eye[3] = {-plane[3] * plane[0], -plane[3] * plane[1], -plane[3] * plane[2]};
  double frame_to_seg[12], frame[12], seg_inv[12];
  if (tvrDMatrix43FromDirection(dir, up, alt, eye, frame) != 0 ||
      tvrDMatrix43Inverse(frame, frame_to_seg) != 0 ||
      tvrDMatrix43Inverse(segment_matrix, seg_inv) != 0)
    return TVR_INVALID;

  TvrPrimdataGroup* group = nullptr;
  if (TvrSegmentGetPrimdata(segment, key, &group) != TVR_OK || !group) {
    out_printf("Error from _itvrSegmentBeginPrimdata\n");
    return TVR_FAILED;
  }

  TvrSectionSegments segs;
  for (int32_t i = 0; i < count; ++i) {
    const TvrSectionObject& o = objects[i];
    if (!o.strips || !itvrObjectIsA(o.strips, TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT)) continue;
    double to_segment[12];
    tvrDMatrix43MultDMatrix43(o.matrix, seg_inv, to_segment);
    itvrSectionCutStrips(o.strips, to_segment, frame, tol, 0.0, &segs);
  }
  int32_t closed = 0, n_open = 0;
  itvrSectionBuildChains(&segs, tol, 100 * tol, 0.1, &closed, &n_open, nullptr);
  if (mode == 3) mode = n_open > 0 ? 2 : 1;

  double rgb[3];
  if (mode == 0 || mode == 1) {
    int32_t loops = 0;
    itvrSectionFindFillLoops(&segs, 0.1, 0.01, &loops);
    std::vector<double> tris;
    if (loops > 0) {
      itvrSectionNestLoops(&segs);
      for (size_t i = 0; i < segs.size(); ++i)
        if ((segs[i].flags & TVR_SECT_FILL) && (segs[i].flags & TVR_SECT_BOUNDARY))
          itvrSectionTriangulateLoop(segs, static_cast<int32_t>(i), 100 * tol, &tris);
    }
    std::vector<double> seg_pts(tris.size());
    for (size_t v = 0; v < tris.size(); v += 3) map(frame_to_seg, &tris[v], &seg_pts[v]);
    if (n_clip > 0) {
      // Each triangle cut by the extra planes; what stays is fanned out.
      std::vector<double> kept;
      for (size_t t = 0; t + 9 <= seg_pts.size(); t += 9) {
        TvrClipperVertex in[3] = {}, out[TVR_CLIP_MAX_VERTICES];
        for (int v = 0; v < 3; ++v) std::memcpy(in[v].position, &seg_pts[t + 3 * v], 3 * sizeof(double));
        int32_t result = TVR_CLIP_OUTSIDE, n = 0;
        itvrClipGeometry(n_clip, clip, kPlaneMask, 3, in, 0, &result, &n, out);
        if (result == TVR_CLIP_OUTSIDE) continue;
        const TvrClipperVertex* poly = result == TVR_CLIP_INSIDE ? in : out;
        if (result == TVR_CLIP_INSIDE) n = 3;
        for (int32_t k = 2; k < n; ++k)
          for (int32_t v : {0, k - 1, k}) kept.insert(kept.end(), poly[v].position, poly[v].position + 3);
      }
      seg_pts.swap(kept);
    }
    const auto n_tris = static_cast<int32_t>(seg_pts.size() / 9);
    if (n_tris > 0) {
      std::vector<double*> items(static_cast<size_t>(n_tris));
      std::vector<int32_t> counts(static_cast<size_t>(n_tris), 3);
      for (int32_t t = 0; t < n_tris; ++t) items[t] = &seg_pts[9 * static_cast<size_t>(t)];
      TvrPrimAttrArray aa{};
      aa.directives = TVR_DIR_BACK_AS_FRONT;
      aa.flags = TVR_ATT_POSITIONS;
      aa.positions = items.data();
      word_rgb(fill_color, rgb);
      TvrRDSetColor(group, rgb[0], rgb[1], rgb[2]);
      TvrRDCreateTriStripSetWithAtt(group, 0, -1, n_tris, counts.data(), &aa);
    }
  }
  if (mode == 1 || mode == 2) {
    word_rgb(line_color, rgb);
    // Lines lie just above the plane, taken back into segment coordinates.
    auto line = [&](const double* a2, const double* b2) {
      const double a[3] = {a2[0], a2[1], 0.001};
      const double b[3] = {b2[0], b2[1], 0.001};
      double p[3], q[3];
      map(frame_to_seg, a, p);
      map(frame_to_seg, b, q);
      if (n_clip > 0) {
        TvrClipperVertex in[2] = {}, out[2];
        std::memcpy(in[0].position, p, sizeof p);
        std::memcpy(in[1].position, q, sizeof q);
        int32_t result = TVR_CLIP_OUTSIDE;
        itvrClipClassifyBox(n_clip, clip, kPlaneMask, in, 0, &result, out);
        if (result == TVR_CLIP_OUTSIDE) return;
        std::memcpy(p, out[0].position, sizeof p);
        std::memcpy(q, out[1].position, sizeof q);
      }
      if (TvrRDCreateLine(group, p, q) != TVR_OK) out_printf("Error from TvrRDCreateLine\n");
    };
    for (size_t i = 0; i < segs.size(); ++i) {
      const uint32_t f = segs[i].flags;
      if (!(f & TVR_SECT_HEAD) || (f & TVR_SECT_FILL)) continue;
      if (TvrRDSetColor(group, rgb[0], rgb[1], rgb[2]) != TVR_OK)
        out_printf("Error from TvrRDSetColor\n");
      const auto head = static_cast<int32_t>(i);
      for (int32_t k = head; k >= 0; k = segs[k].next) line(segs[k].start, segs[k].end);
      if (f & TVR_SECT_CLOSED) continue;
      // An open chain is closed by a line in the complementary colour.
      if (TvrRDSetColor(group, 1 - rgb[0], 1 - rgb[1], 1 - rgb[2]) != TVR_OK)
        out_printf("Error from TvrRDSetColor\n");
      // Not clipped.
      const double a[3] = {segs[head].start[0], segs[head].start[1], 0.001};
      const double b[3] = {segs[chain_tail(segs, head)].end[0], segs[chain_tail(segs, head)].end[1], 0.001};
      double p[3], q[3];
      map(frame_to_seg, a, p);
      map(frame_to_seg, b, q);
      if (TvrRDCreateLine(group, p, q) != TVR_OK) out_printf("Error from TvrRDCreateLine\n");
    }
  }
  if (open) *open = n_open > 0 ? 1 : 0;
  return TvrPrimdataGroupUpdate(group, 0);
}

void tvri_set_matrix2(double* out, double wx0, double wy0, double wx1, double wy1, double vx0,
                      double vy0, double vx1, double vy1) {
  for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0 : 0.0;
  if (wx1 == wx0 || wy1 == wy0) {
    dbg_err_warn("tvri_set_matrix2", "Unequal XY scaling");
    return;
  }
  const double sx = (vx1 - vx0 + 1) / (wx1 - wx0);
  double sy = (std::fabs(vy1 - vy0) + 1) / (wy1 - wy0);
  if (vy1 < vy0) sy = -sy;
  if (std::fabs(sx - std::fabs(sy)) > 1e-9) dbg_err_warn("tvri_set_matrix2", "Unequal XY scaling");
  out[0] = sx;
  out[5] = sy;
  out[10] = std::fabs(sx);
  out[12] = (vx0 * wx1 - vx1 * wx0) / (wx1 - wx0);
  out[13] = (vy0 * wy1 - vy1 * wy0) / (wy1 - wy0);
  out[14] = 0;
  out[15] = 1;
}
