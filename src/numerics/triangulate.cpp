// Contour sets and the trapezoid sweep that triangulates them.
#include "numerics/triangulate.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "numerics/triangle.h"
#include "basictk/report/dbg_err.h"

namespace {

const int kSetChunk = 2048;    // pool chunk of a contour set
const int kWorkChunk = 32768;  // pool chunk of a triangulation without a pool
const int kFailed = 100;
const int kInvalidInput = 92;

std::atomic<int> g_surface_id{0};

enum { kMsgIncorrect = 0, kMsgDegenerate = 1 };

void report_failure(int *failed, int message) {
  *failed = 1;
  if (dbg_code_get() == 0) return;
  if (message == kMsgDegenerate)
    out_printf("tri_unim_pol: degenerate loop. surface id %d.\n", g_surface_id.load());
  else
    out_printf(" tri_trapezoids: incorrect surface id %d.\n", g_surface_id.load());
}

template <class T>
T *pool_new(MemPool *pool, int n = 1) {
  return static_cast<T *>(pool_getmem(pool, n * static_cast<int>(sizeof(T))));
}

// -1 when a ranks before b, +1 after, 0 for the same rank.
int rank_sign(const tri_link *a, const tri_link *b) {
  return a->rank < b->rank ? -1 : (a->rank > b->rank ? 1 : 0);
}

// Negative at a convex vertex of a loop in the required orientation.
double tri_turn(const tri_link *p, const tri_link *v, const tri_link *n) {
  return (v->v->x - p->v->x) * (n->v->y - v->v->y) - (v->v->y - p->v->y) * (n->v->x - v->v->x);
}

void unlink_from_loop(tri_link *l) {
  l->prev->next = l->next;
  l->next->prev = l->prev;
}

bool near_12(const tri_link *a, const tri_link *b) {
  return std::fabs(a->v->x - b->v->x) <= 1e-12 && std::fabs(a->v->y - b->v->y) <= 1e-12;
}

struct Trap {
  tri_link *helper;   // lowest vertex seen so far; where the next diagonal starts
  tri_link *current;  // the vertex being processed
  tri_link *left;     // edges named by the link they start at
  tri_link *right;
};

struct Sweep {
  tri_callback callback;
  void *context;
  void *argument;
  int *failed;
  int coincident;
  MemPool *pool;
  Trap *traps;  // expandable array, growth step 16
  int n_traps;  // its count, kept here: the searches below read it at every step

  int count() const { return n_traps; }

  int find_left(const tri_link *e) const {
    for (int i = 0; i < count(); i++)
      if (traps[i].left == e) return i;
    return -1;
  }
  int find_right(const tri_link *e) const {
    for (int i = 0; i < count(); i++)
      if (traps[i].right == e) return i;
    return -1;
  }
  // The first trapezoid whose left edge lies left of P and right edge right
  // of it.
  int find_position(const tri_vertex *P) const {
    for (int i = 0; i < count(); i++) {
      double dx1, dx2, c;
      edge_offsets(traps[i].left, P, &dx1, &dx2, &c);
      if ((dx1 > 0 && dx2 > 0) || ((dx1 > 0 || dx2 > 0) && c > 0)) continue;
      edge_offsets(traps[i].right, P, &dx1, &dx2, &c);
      if ((dx1 >= 0 && dx2 >= 0) || ((dx1 >= 0 || dx2 >= 0) && c <= 0)) return i;
    }
    return -1;
  }
  static void edge_offsets(const tri_link *e, const tri_vertex *P, double *dx1, double *dx2,
                           double *c) {
    double dy1, dy2;
    *dx1 = e->v->x - P->x;
    dy1 = e->v->y - P->y;
    *dx2 = e->next->v->x - P->x;
    dy2 = e->next->v->y - P->y;
    *c = *dx1 * dy2 - *dx2 * dy1;
  }

  void push(tri_link *helper, tri_link *left, tri_link *right) {
    Trap t = {helper, helper, left, right};
    xar_alloc_or_append(&traps, 1, sizeof(Trap), 16, &t);
    n_traps = XAR_COUNT(&traps);
  }
  void remove(int i) {
    int last = count() - 1;
    if (i != last) traps[i] = traps[last];
    XAR_SHRINK(&traps, 1);
    n_traps = XAR_COUNT(&traps);
  }

  // The two links of a diagonal, copies of v and h, taken from the pool as
  // one piece: a diagonal is made at nearly every vertex, and each piece
  // taken costs a search of the pool's chunks.
  tri_link *copy_links(const tri_link *v, const tri_link *h) {
    tri_link *c = pool_new<tri_link>(pool, 2);
    c[0].v = v->v;
    c[0].rank = v->rank;
    c[1].v = h->v;
    c[1].rank = h->rank;
    return c;
  }

  // Diagonal from the trapezoid's helper to its current vertex; the loop
  // falls into two (or two loops become one). Unless from is NULL, the piece
  // through from is triangulated at once.
  void add_diagonal(int ti, tri_link *from) {
    tri_link *h = traps[ti].helper, *v = traps[ti].current;
    if (h == v || h->next == v || h->prev == v || v->next == h || v->prev == h) return;
    tri_link *vc = copy_links(v, h), *hc = vc + 1;
    tri_link *vp = v->prev, *hp = h->prev;
    vc->next = h;
    vc->prev = vp;
    vp->next = vc;
    h->prev = vc;
    hc->next = v;
    hc->prev = hp;
    hp->next = hc;
    v->prev = hc;
    if (from) tri_unim_pol(from, callback, context, argument, failed, coincident);
  }

  void unimonotone(tri_link *from) {
    tri_unim_pol(from, callback, context, argument, failed, coincident);
  }

  void step(tri_link *v) {
    tri_link *p = v->prev, *n = v->next;
    int t = 3 * rank_sign(v, p) + rank_sign(v, n);
    int ti;
    switch (t) {
      case 2:  // descending right chain
        ti = find_right(p);
        if (ti < 0) {
          unlink_from_loop(v);
          report_failure(failed, kMsgIncorrect);
          return;
        }
        traps[ti].current = v;
        add_diagonal(ti, p);
        traps[ti].helper = v;
        traps[ti].right = v;
        return;
      case -2: {  // ascending left chain
        ti = find_left(v);
        if (ti < 0) {
          v->v = p->v;
          v->prev = p->prev;
          p->prev->next = v;
          report_failure(failed, kMsgIncorrect);
          return;
        }
        traps[ti].current = v;
        add_diagonal(ti, v);
        traps[ti].helper = p->next;  // the copy of v when a diagonal was made
        traps[ti].left = p;
        return;
      }
      case -4:
        if (tri_turn(p, v, n) <= 0) {  // start
          push(v, p, v);
          return;
        }
        // split
        ti = find_position(v->v);
        if (ti < 0) {
          unlink_from_loop(v);
          report_failure(failed, kMsgIncorrect);
          return;
        }
        {
          traps[ti].current = v;
          add_diagonal(ti, nullptr);
          tri_link *old_right = traps[ti].right;
          traps[ti].helper = v;
          traps[ti].right = v;
          push(p->next, p, old_right);  // p->next: the copy of v
        }
        return;
      case 4:
        if (tri_turn(p, v, n) <= 0) {  // end
          ti = find_left(v);
          if (ti < 0) {
            report_failure(failed, kMsgIncorrect);
            return;
          }
          traps[ti].current = v;
          if (traps[ti].right == traps[ti].helper) {
            unimonotone(v);
          } else {
            add_diagonal(ti, v);
            unimonotone(p);
          }
          remove(ti);
          return;
        }
        {  // merge
          int a = find_right(p);
          if (a < 0) {
            report_failure(failed, kMsgIncorrect);
            return;
          }
          traps[a].current = v;
          add_diagonal(a, p);
          tri_link *left_a = traps[a].left;
          remove(a);
          int b = find_left(v);
          if (b < 0) {
            report_failure(failed, kMsgIncorrect);
            return;
          }
          traps[b].current = v;
          tri_link *vp = v->prev;
          add_diagonal(b, v);
          traps[b].helper = vp->next;
          traps[b].left = left_a;
        }
        return;
      default:  // a contour of a single point
        for (int i = 0; i < count(); i++) {
          if (traps[i].right == v) traps[i].right = n;
          if (traps[i].left == v) traps[i].left = p;
        }
        unlink_from_loop(v);
        return;
    }
  }
};

// A vertex in the sorting: copies of its coordinates beside its link, so
// that the sort and the row snap read one array in order instead of
// following two pointers for each comparison.
struct SortKey {
  double y, x;
  tri_link *link;
};

// Sweep order: higher y first, then smaller x.
bool sweep_before(const SortKey &a, const SortKey &b) {
  if (a.y != b.y) return a.y > b.y;
  return a.x < b.x;
}

bool x_before(const SortKey &a, const SortKey &b) { return a.x < b.x; }

// Rows of nearly equal y get one y, so that the sweep sees them as level.
// A row is every vertex within tol of the row's first y (not of its
// neighbour, which would let rows chain). tol is 1e-6 of the power of ten
// just below the extent of the set (1e-6 for extents from 1 to 10), so the
// snap moves no vertex by more than a tiny part of the set whatever its
// units; the row's y is its mean rounded to a multiple of tol. The keys'
// y follow their vertices'.
int snap_rows(SortKey *sorted, int n) {
  double xmin = sorted[0].x, xmax = xmin;
  for (int i = 1; i < n; i++) {
    xmin = std::min(xmin, sorted[i].x);
    xmax = std::max(xmax, sorted[i].x);
  }
  double extent = std::max(xmax - xmin, sorted[0].y - sorted[n - 1].y);
  double tol = 0.0;
  if (extent > 0.0 && std::isfinite(extent))
    tol = 1e-6 * std::pow(10.0, std::floor(std::log10(extent)));
  int coincident = 0;
  for (int i = 0; i < n;) {
    double y0 = sorted[i].y;
    int j = i + 1;
    while (j < n && y0 - sorted[j].y <= tol) j++;
    if (j - i > 1) {
      double sum = 0.0;
      for (int k = i; k < j; k++) sum += sorted[k].y;
      double y = sum / (j - i);
      // Rounding is exact only while y / tol is an exactly held integer.
      if (tol > 0.0 && std::fabs(y / tol) < 4.5e15) y = std::floor(y / tol + 0.5) * tol;
      for (int k = i; k < j; k++) sorted[k].y = sorted[k].link->v->y = y;
      std::sort(sorted + i, sorted + j, x_before);
      for (int k = i + 1; k < j; k++)
        if (std::fabs(sorted[k].x - sorted[k - 1].x) < 1e-12) coincident = 1;
    }
    i = j;
  }
  // Rounding may carry a row past a neighbouring one; ranks must follow the
  // final coordinates. Mostly nothing moved, and a stable sort of a sorted
  // order changes nothing.
  if (!std::is_sorted(sorted, sorted + n, sweep_before))
    std::stable_sort(sorted, sorted + n, sweep_before);
  return coincident;
}

// Sorts n keys (finite coordinates) into sweep order, keeping keys of the
// same place in the order given; answers the array that holds the result
// (keys or spare). counts has room for n + 1 ints.
//
// The keys are dealt into n bands of equal height by y, which keeps their
// order but for keys sharing a band, and an insertion pass then puts those
// right: about five light passes over the keys for points spread over the
// height as the vertices of curves are, where a comparison sort would take
// log n passes of hard-to-predict comparisons. Points crowded into few
// bands would make the insertion pass long: past a bound the keys get a
// stable sort instead.
SortKey *sort_in_sweep_order(SortKey *keys, SortKey *spare, int *counts, int n) {
  double ymin = keys[0].y, ymax = ymin;
  for (int i = 1; i < n; i++) {
    ymin = std::min(ymin, keys[i].y);
    ymax = std::max(ymax, keys[i].y);
  }
  // No bands without a height, or for one beyond the largest double (the
  // band of a key would then be no number).
  const double height = ymax - ymin, scale = n / height;
  if (n > 1 && std::isfinite(height) && std::isfinite(scale)) {
    const auto band = [&](double y) { return std::min(n - 1, static_cast<int>((ymax - y) * scale)); };
    std::fill(counts, counts + n + 1, 0);
    for (int i = 0; i < n; i++) counts[band(keys[i].y) + 1]++;
    for (int b = 1; b < n; b++) counts[b] += counts[b - 1];
    for (int i = 0; i < n; i++) spare[counts[band(keys[i].y)]++] = keys[i];
    std::swap(keys, spare);
  }
  // Insertion keeps keys of the same place in order, as the bands did.
  long moves = 0;
  const long bound = 8L * n + 64;
  for (int i = 1; i < n && moves <= bound; i++) {
    if (!sweep_before(keys[i], keys[i - 1])) continue;
    const SortKey k = keys[i];
    int j = i;
    for (; j > 0 && sweep_before(k, keys[j - 1]); j--) keys[j] = keys[j - 1];
    keys[j] = k;
    moves += i - j;
  }
  if (moves > bound) std::stable_sort(keys, keys + n, sweep_before);
  return keys;
}

// A vertex that repeats the next one of its loop (a closing point repeated,
// or two points that a row snap made one) is taken out of the loop and out
// of the sweep: the tie between the two in the sweep order is arbitrary, and
// the zero-length edge between them makes the vertex look like a start or an
// end whichever way it falls. Returns the number of links kept.
int drop_repeated_vertices(tri_link **sorted, int n) {
  int kept = 0;
  for (int i = 0; i < n; i++) {
    tri_link *l = sorted[i];
    if (l->next != l && near_12(l, l->next)) {
      unlink_from_loop(l);
      continue;
    }
    sorted[kept++] = l;
  }
  return kept;
}

// Walks backwards from `from` over at most limit links, stopping before
// base. Returns the first ear: a turn below -1e-9, or with coincident
// vertices a level turn at a repeated vertex. Otherwise null, with *best the
// link of the lowest negative turn (the first on ties) or null.
tri_link *walk_for_ear(tri_link *base, tri_link *from, int limit, int coincident,
                       tri_link **best) {
  double best_turn = 0.0;
  tri_link *l = from;
  for (int k = 0; k < limit && l != base; k++, l = l->prev) {
    double turn = tri_turn(l->prev, l, l->next);
    if (turn < -1e-9) return l;
    if (coincident && std::fabs(turn) <= 1e-12) {
      if (near_12(l, l->prev)) return l;
      if (l->next != base && near_12(l->next, l)) return l->next;
    }
    if (turn < 0.0 && (!*best || turn < best_turn)) {
      *best = l;
      best_turn = turn;
    }
  }
  return nullptr;
}

}  // namespace

void tri_set_surface_id(int n) { g_surface_id.store(n); }

int tri_get_surface_id() { return g_surface_id.load(); }

int tri_unim_pol(tri_link *base, tri_callback callback, void *context, void *argument,
                 int *failed, int coincident) {
  // Count the loop; a chain that runs into a cycle without coming back to
  // base is not a loop through base.
  int m = 0;
  {
    tri_link *slow = base, *fast = base;
    for (;;) {
      fast = fast->next;
      m++;
      if (fast == base) break;
      fast = fast->next;
      m++;
      if (fast == base) break;
      slow = slow->next;
      if (slow == fast) {
        report_failure(failed, kMsgIncorrect);
        return -1;
      }
    }
  }
  if (m < 3) {
    report_failure(failed, kMsgDegenerate);
    return 0;
  }
  int lo = std::min(base->rank, base->next->rank), hi = std::max(base->rank, base->next->rank);
  for (tri_link *l = base->next->next; l != base; l = l->next) {
    if (l->rank <= lo || l->rank >= hi) {
      report_failure(failed, kMsgIncorrect);
      return -1;
    }
  }
  // After a cut only the ear's two neighbours turn differently, so the links
  // the last walk passed before reaching the ear are still no ears and the
  // next walk may start at the ear's successor. Only when that walk finds no
  // ear is the whole walk done again, for the fallback over all links.
  tri_link *resume = nullptr;
  for (int cut = 0; cut < m - 3; cut++) {
    int others = m - cut - 1;
    tri_link *best = nullptr, *ear = nullptr;
    if (resume) ear = walk_for_ear(base, resume, others, coincident, &best);
    if (!ear) {
      best = nullptr;
      ear = walk_for_ear(base, base->prev, others, coincident, &best);
    }
    if (!ear) ear = best;
    if (!ear) {
      report_failure(failed, kMsgIncorrect);
      return 0;
    }
    callback(ear, argument, context);
    resume = ear->next == base ? nullptr : ear->next;
    unlink_from_loop(ear);
  }
  callback(base, argument, context);
  return 1;
}

void tri_trapezoids(tri_link **sorted, int count, tri_callback callback, void *context,
                    void *argument, int *failed, int coincident, MemPool *pool) {
  Sweep s = {callback, context, argument, failed, coincident, pool, nullptr, 0};
  for (int i = 0; i < count; i++) s.step(sorted[i]);
  XAR_FREE(&s.traps);
}

int triangulate_contours(contour_set *set, tri_callback callback, void *context,
                         void *argument, MemPool *pool) {
  if (!set) return 0;
  if (set->triangulated) return kFailed;
  set->triangulated = 1;
  int n = 0;
  for (tri_contour *c = set->contours; c; c = c->next) n += c->count;
  if (n == 0) return 0;

  MemPool *own = pool ? nullptr : pool_create(kWorkChunk);
  MemPool *work = pool ? pool : own;
  tri_link **sorted = static_cast<tri_link **>(pool_getmem(work, n * sizeof(tri_link *)));
  int k = 0;
  for (tri_contour *c = set->contours; c; c = c->next) {
    tri_link *l = c->first;
    for (int i = 0; i < c->count; i++, l = l->next) sorted[k++] = l;
  }
  // The sweep order needs comparable coordinates.
  for (int i = 0; i < n; i++) {
    if (!std::isfinite(sorted[i]->v->x) || !std::isfinite(sorted[i]->v->y)) {
      int failed = 0;
      report_failure(&failed, kMsgIncorrect);
      if (own) pool_free(own);
      return kFailed;
    }
  }
  SortKey *keys = static_cast<SortKey *>(pool_getmem(work, n * sizeof(SortKey)));
  SortKey *spare = static_cast<SortKey *>(pool_getmem(work, n * sizeof(SortKey)));
  int *counts = static_cast<int *>(pool_getmem(work, (n + 1) * static_cast<int>(sizeof(int))));
  for (int i = 0; i < n; i++) keys[i] = {sorted[i]->v->y, sorted[i]->v->x, sorted[i]};
  keys = sort_in_sweep_order(keys, spare, counts, n);
  int coincident = snap_rows(keys, n);
  for (int i = 0; i < n; i++) sorted[i] = keys[i].link;
  n = drop_repeated_vertices(sorted, n);
  for (int i = 0; i < n; i++) sorted[i]->rank = i;

  int failed = 0;
  tri_trapezoids(sorted, n, callback, context, argument, &failed, coincident, work);
  if (own) pool_free(own);
  return failed ? kFailed : 0;
}

int triangulate_contours_temp(contour_set *set, tri_callback callback, void *context,
                              void *argument) {
  return triangulate_contours(set, callback, context, argument, nullptr);
}

int contour_set_create(contour_set **out) {
  if (!out) return kInvalidInput;
  contour_set *set = static_cast<contour_set *>(getmem(sizeof(contour_set)));
  set->pool = pool_create(kSetChunk);
  *out = set;
  return 0;
}

int contour_set_add_contour(contour_set *set, int reverse, int count, const double *points) {
  if (!set || count <= 0 || !points) return 0;
  tri_contour *node = pool_new<tri_contour>(set->pool);
  tri_link *links = pool_new<tri_link>(set->pool, count);
  tri_vertex *verts = pool_new<tri_vertex>(set->pool, count);
  for (int i = 0; i < count; i++) {
    const double *p = points + 3 * (reverse ? count - 1 - i : i);
    verts[i].x = p[0];
    verts[i].y = p[1];
    links[i].v = &verts[i];
    links[i].next = i + 1 < count ? &links[i + 1] : links;
    links[i].prev = i > 0 ? &links[i - 1] : &links[count - 1];
  }
  node->first = links;
  node->count = count;
  tri_contour **tail = &set->contours;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return 0;
}

void contour_set_set_z(contour_set *set, double z) {
  if (set) set->result.z = z;
}

void contour_set_get_z(const contour_set *set, double *z) {
  if (set && z) *z = set->result.z;
}

int contour_set_triangulate(contour_set *set, tri_callback callback, void *context,
                            void *argument) {
  if (!set) return 0;
  return triangulate_contours(set, callback, context, argument, set->pool);
}

namespace {

int append_triangle(tri_link *link, void *argument, void *context) {
  contour_set *set = static_cast<contour_set *>(context);
  contour_triangle tri;
  const tri_link *corner[3] = {link->prev, link, link->next};
  for (int i = 0; i < 3; i++) {
    tri.p[i][0] = corner[i]->v->x;
    tri.p[i][1] = corner[i]->v->y;
    tri.p[i][2] = set->result.z;
  }
  xar_alloc_or_append(&set->result.triangles, 1, sizeof(contour_triangle), 64, &tri);
  set->result.count++;
  return 0;
}

}  // namespace

int contour_set_triangles(contour_set *set, int *count, contour_triangle **triangles) {
  if (count) *count = 0;
  if (triangles) *triangles = nullptr;
  if (!set) return 0;
  XAR_FREE(&set->result.triangles);
  set->result.count = 0;
  int rc = contour_set_triangulate(set, append_triangle, set, nullptr);
  if (count) *count = set->result.count;
  if (triangles) {
    *triangles = set->result.triangles;
    set->result.triangles = nullptr;
  } else {
    XAR_FREE(&set->result.triangles);
  }
  return rc;
}

int contour_set_area(contour_set *set, double *area) {
  int count = 0;
  contour_triangle *tris = nullptr;
  int rc = contour_set_triangles(set, &count, &tris);
  double sum = 0.0;
  for (int i = 0; i < count; i++) {
    double a;
    triangle_area(tris[i].p[0], tris[i].p[1], tris[i].p[2], &a);
    sum += a;
  }
  XAR_FREE(&tris);
  if (area) *area = sum;
  return rc;
}

void contour_set_clear(contour_set *set) {
  if (!set) return;
  pool_clear(set->pool);
  set->contours = nullptr;
  set->triangulated = 0;
}

void contour_set_free(contour_set *set) {
  if (!set) return;
  pool_free(set->pool);
  XAR_FREE(&set->result.triangles);
  rlsmem(set);
}
