// Dash expansion.
#include "tvr/tvrtoolkit/scene/tvr_dash.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

// Turns a polyline and a dash pattern into pairs of start and end points.
// itvrLinestyleExpandPolyline copies, transforms and measures the points, works out one stretch
// factor and cuts the line into head, body and tail; itvrPolylineToLinefont walks each piece and
// appends its dashes. Lengths count x and y only. The place reached in the pattern stays in
// t_cont, so the order in which a thread passes its polylines affects the result. When the
// expansion returns 0 it has appended nothing, so the caller can draw the plain line instead.
constexpr double kEps = 1e-9;

// Kept between calls of one thread: the pattern runs on from polyline to
// polyline.
struct Continuation {
  float last_end[3] = {0, 0, 0};
  int32_t last_id = 0;
  int32_t last_dash_count = 0;
  // True when a segment ended inside dash pending, which must then resume instead of starting
  // afresh.
  bool residue_pending = false;
  int32_t pending = 0;
  // Share of the interrupted dash still to be laid, as a fraction of its full length.
  float residue = 0;
  // Draw or gap. It flips after each finished dash and is not tied to the dash index, so with an
  // odd count, such as 3, drawn dashes and gaps change places on each repeat.
  bool pen_down = true;
};

struct Scratch {
  std::vector<float> points;   // 3 per point
  std::vector<float> lengths;  // (segment, running) per point
};

thread_local Continuation t_cont;
thread_local ZizThreadKept<Scratch> t_scratch;

void append_point(float** array, float x, float y, float z) {
  if (!*array) *array = static_cast<float*>(xar_alloc(0, 3 * sizeof(float), 64));
  float p[3] = {x, y, z};
  XAR_APPEND(array, 1, p);
}

// z on the segment a-b at (x, y): by x, else by y, else a's.
float z_at(const float* a, const float* b, float x, float y) {
  double dx = b[0] - a[0], dy = b[1] - a[1];
  // From (0, 0, 0) to (10, 0, 5), x = 4 gives z = 5 * 4 / 10 = 2.
  if (std::fabs(dx) > kEps) return static_cast<float>(a[2] + (b[2] - a[2]) * (x - a[0]) / dx);
  if (std::fabs(dy) > kEps) return static_cast<float>(a[2] + (b[2] - a[2]) * (y - a[1]) / dy);
  return a[2];
}

// Whether moving from p by st passes b by more than 1e-9 in the direction of
// travel (checked in x and in y).
bool passes(float p, float st, float b) {
  double to = static_cast<double>(p) + st;
  if (st > 0) return to > b + kEps;
  if (st < 0) return to < b - kEps;
  // A zero step cannot overshoot, so a horizontal or vertical segment is judged by its moving axis
  // alone.
  return false;
}

}  // namespace

void itvrLineAttributesSetLinestyle(TvrLineAttributes* attrs, const TvrLinestyle* style) {
  if (!attrs) return;
  // style must not point into attrs, because this clears attrs before the copy is made.
  std::memset(attrs, 0, sizeof *attrs);
  if (style) {
    attrs->linestyle = *style;
    if (style->seg_info) attrs->seg_info = *style->seg_info;
  }
  // The struct copy brought along the source's pointer; without this line attrs would go on using
  // the caller's segment information. Assigning one TvrLineAttributes to another calls for the
  // same step.
  attrs->linestyle.seg_info = &attrs->seg_info;
  attrs->continuation = 0;
}

// Points at x = 0, 4, 10 have running lengths 0, 4, 10. For d = 7 the walk stops at i = 2 with r =
// 10 - 7 = 3, the new point lands at x = 4 + 3 = 7, and the pairs from there on are (3, 7) and (3,
// 10). A d below 1e-9 gives index 0 and a d past the end gives the last index, both without an
// insertion.
int32_t itvrPolylineCutAt(float* pts, int32_t* n, double d, float* len) {
  if (d < kEps) return 0;
  int32_t i = 1;
  while (i < *n - 1 && static_cast<double>(len[2 * i + 1]) + kEps < d) ++i;
  if (i >= *n) return *n - 1;
  double r = len[2 * i + 1] - d;
  if (r <= kEps) return i;
  // Insert a point at i; the points from i on move up by one.
  std::memmove(&pts[3 * (i + 1)], &pts[3 * i], sizeof(float) * 3 * static_cast<size_t>(*n - i));
  std::memmove(&len[2 * (i + 1)], &len[2 * i], sizeof(float) * 2 * static_cast<size_t>(*n - i));
  ++*n;
  float old_seg = len[2 * (i + 1)];
  float seg = static_cast<float>(old_seg - r);
  len[2 * i] = seg;
  len[2 * i + 1] = len[2 * (i - 1) + 1] + seg;
  // Only the segment half of the moved pair changes; that point's distance from the start is the
  // same as before.
  len[2 * (i + 1)] = static_cast<float>(r);
  const float* a = &pts[3 * (i - 1)];
  const float* b = &pts[3 * (i + 1)];
  double dx = b[0] - a[0], dy = b[1] - a[1];
  double l = std::sqrt(dx * dx + dy * dy);
  float* p = &pts[3 * i];
  p[0] = static_cast<float>(a[0] + (l > 0 ? dx / l : 0) * seg);
  p[1] = static_cast<float>(a[1] + (l > 0 ? dy / l : 0) * seg);
  p[2] = b[2];
  return i;
}

int itvrPolylineToLinefont(const float* pts, int32_t npts, int32_t id, TvrLineAttributes* attrs,
                           int32_t n, const double* D, float** starts, float** ends,
                           int32_t* count) {
  Continuation& c = t_cont;
  int32_t made = 0;
  if (n <= 0) {
    dbg_err_crash("itvrPolylineToLinefont", "dash_count == 0");
    if (count) *count = 0;
    return 0;
  }
  bool same_start = npts > 0 && std::fabs(pts[0] - c.last_end[0]) <= kEps &&
                    std::fabs(pts[1] - c.last_end[1]) <= kEps &&
                    std::fabs(pts[2] - c.last_end[2]) <= kEps;
  bool flag = attrs && attrs->continuation;
  // All five conditions must hold to resume. Otherwise, for instance when the dash count differs
  // from the last call's, the pattern restarts at its first dash with the pen down.
  if (id == c.last_id && same_start && n == c.last_dash_count && c.residue >= 1e-6 && flag) {
    if (c.residue != 0 && dbg_code_get() == 23) itvrLogf("Continuing with %.2f residue\n", c.residue);
  } else {
    c.residue_pending = false;
    c.pending = 0;
    c.pen_down = true;
    c.residue = 0;
    c.last_dash_count = n;
    if (attrs) attrs->continuation = 1;
  }
  std::vector<float> step(2 * static_cast<size_t>(n));
  for (int32_t a = 0; a + 1 < npts; ++a) {
    const float* pa = &pts[3 * a];
    const float* pb = &pts[3 * (a + 1)];
    double dx = pb[0] - pa[0], dy = pb[1] - pa[1];
    double l = std::sqrt(dx * dx + dy * dy);
    if (l <= kEps) {
      if (dbg_code_get()) itvrLogf("itvrPolylineToLinefont: Zero length vector ignored.\n");
      continue;
    }
    double ux = dx / l, uy = dy / l;
    for (int32_t k = 0; k < n; ++k) {
      float sx = static_cast<float>(ux * D[k]), sy = static_cast<float>(uy * D[k]);
      // Rounding noise on a still axis is zeroed so that it cannot pass for movement or an
      // overshoot.
      step[2 * k] = std::fabs(sx) <= kEps ? 0 : sx;
      step[2 * k + 1] = std::fabs(sy) <= kEps ? 0 : sy;
    }
    float pos[2] = {pa[0], pa[1]};
    auto at_b = [&] { return std::fabs(pos[0] - pb[0]) <= kEps && std::fabs(pos[1] - pb[1]) <= kEps; };
    bool going = !at_b() && c.pending < n;
    bool over_limit = false;
    while (going) {
      // The first round resumes at the pending dash; later rounds start at 0, because finishing
      // the last dash resets pending.
      for (int32_t k = c.pending; k < n && going; ++k) {
        float sx = step[2 * k], sy = step[2 * k + 1];
        if (c.residue_pending) {
          sx *= c.residue;
          sy *= c.residue;
          c.residue_pending = false;
        }
        float start[2] = {pos[0], pos[1]};
        bool finished = true;
        if (sx != 0 || sy != 0) {
          bool fits = !passes(pos[0], sx, pb[0]) && !passes(pos[1], sy, pb[1]);
          if (fits) {
            pos[0] += sx;
            pos[1] += sy;
            if (k == n - 1) c.residue = 0, c.pending = 0, c.residue_pending = false;
          } else {
            double ox = static_cast<double>(pos[0]) + sx - pb[0];
            double oy = static_cast<double>(pos[1]) + sy - pb[1];
            double overrun = std::sqrt(ox * ox + oy * oy);
            // If a dash of 5 has only 3 left on the segment, it overruns by 2 and residue is 2 / 5
            // = 0.4; the next segment then lays 5 * 0.4 = 2. Dividing by the full length keeps the
            // share right when one dash spans several corners.
            c.residue = D[k] > kEps ? static_cast<float>(overrun / D[k]) : 0;
            if (c.residue > kEps) {
              c.pending = k;
              c.residue_pending = true;
              // The pen state and dash index then stay as they are, so a drawn dash goes round the
              // corner as two stored pieces.
              finished = false;
            } else {
              c.residue = 0, c.pending = 0, c.residue_pending = false;
            }
            // Copying b exactly makes at_b true, whatever rounding the steps have gathered.
            pos[0] = pb[0];
            pos[1] = pb[1];
          }
        } else if (k == n - 1) {
          c.residue = 0, c.pending = 0, c.residue_pending = false;
        }
        if (c.pen_down) {
          // A zero-length dash arrives here with start equal to pos and is stored as a pair of
          // equal points.
          append_point(starts, start[0], start[1], z_at(pa, pb, start[0], start[1]));
          append_point(ends, pos[0], pos[1], z_at(pa, pb, pos[0], pos[1]));
          // This also ends the loop when all lengths are zero and pos never moves. The dash that
          // crosses the limit has already been appended.
          if (++made > TVR_DASH_LIMIT) {
            if (dbg_code_get()) itvrLogf("itvrPolylineToLinefont: Too many pnts, quitting.\n");
            over_limit = true;
          }
        }
        if (finished) {
          c.pen_down = !c.pen_down;
          if (!c.residue_pending) c.pending = k + 1 == n ? 0 : k + 1;
        }
        if (at_b() || over_limit) going = false;
      }
    }
  }
  if (npts > 0) std::memcpy(c.last_end, &pts[3 * (npts - 1)], sizeof c.last_end);
  c.last_id = id;
  if (count) *count = made;
  return 0;
}

int itvrLinestyleExpandPolyline(const float* points, int32_t npts, const double* M,
                                TvrLineAttributes* attrs, const TvrLinestyle* ls, double k,
                                double threshold, float** starts, float** ends, int32_t* count) {
  if (count) *count = 0;
  if (!points || npts < 2 || !ls || ls->dash_count <= 0 || !ls->seg_info || !starts || !ends)
    return 0;
  // The arrays on the stack below hold TVR_LINESTYLE_MAX_DASHES entries, so dashes beyond that are
  // left out.
  const int n = ls->dash_count > TVR_LINESTYLE_MAX_DASHES ? TVR_LINESTYLE_MAX_DASHES : ls->dash_count;
  for (int i = 0; i < n; ++i)
    if (!(ls->dash_list[i] >= 0) || !std::isfinite(ls->dash_list[i])) return 0;
  if (!std::isfinite(k) || npts > (1 << 24)) return 0;
  const TvrLinestyleSegInfo& si = *ls->seg_info;
  // Working copy with room for the two cut points.
  Scratch& w = *t_scratch;
  w.points.assign(points, points + 3 * static_cast<size_t>(npts));
  w.points.resize(3 * static_cast<size_t>(npts + 2));
  w.lengths.assign(2 * static_cast<size_t>(npts + 2), 0.0f);
  // Taken after the resize, which may move the storage.
  float* P = w.points.data();
  if (M) {
    // Points are row vectors with the translation in M[12] to M[14]. The divide by w is done only
    // when w varies with the point.
    bool projective = M[3] != 0 || M[7] != 0 || M[11] != 0;
    for (int32_t i = 0; i < npts; ++i) {
      double x = P[3 * i], y = P[3 * i + 1], z = P[3 * i + 2];
      double o[3];
      for (int c = 0; c < 3; ++c) o[c] = x * M[c] + y * M[4 + c] + z * M[8 + c] + M[12 + c];
      if (projective) {
        double wv = x * M[3] + y * M[7] + z * M[11] + M[15];
        // Keeps the divisor away from zero without changing its sign.
        if (std::fabs(wv) < kEps) wv = wv >= 0 ? kEps : -kEps;
        for (double& v : o) v /= wv;
      }
      for (int c = 0; c < 3; ++c) P[3 * i + c] = static_cast<float>(o[c]);
    }
  }
  float* Lp = w.lengths.data();
  for (int32_t i = 1; i < npts; ++i) {
    double dx = P[3 * i] - P[3 * (i - 1)], dy = P[3 * i + 1] - P[3 * (i - 1) + 1];
    Lp[2 * i] = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    Lp[2 * i + 1] = Lp[2 * (i - 1) + 1] + Lp[2 * i];
  }
  const double T = Lp[2 * (npts - 1) + 1];
  if (!(T > 0.00001)) return 0;
  if (k * si.shortest_dash < threshold) return 0;
  const int32_t mask = ls->adaptive_mask;
  const double Lq = k * si.pattern_length, span = k * si.span_length;
  // Mask 0 stretches no dash and -1 stretches all of them; other values pick dashes by bit and
  // need a line at least as long as the span.
  if (mask != 0 && mask != -1 && T < span) return 0;
  const double hf = k * si.head_fixed, ha = k * si.head_adaptive;
  const double tf = k * si.tail_fixed, ta = k * si.tail_adaptive;
  const double pa = k * si.pattern_adaptive, sa = k * si.span_adaptive;
  const double atf = k * si.after_tail_fixed, ata = k * si.after_tail_adaptive;
  const double Hd = hf + ha, Tl = tf + ta;
  const bool all = mask == -1;
  // A zero divisor means nothing there stretches: no stretch (F = 1).
  auto ratio = [](double num, double den) { return den != 0 && std::isfinite(num / den) ? num / den : 0.0; };
  double F = 1;
  bool short_line = false, fits = true;
  if (mask != 0) {
    // Take T = 100, Hd = Tl = 10, Lq = 30: m = trunc(80 / 30) = 2 and R = 20. If all dashes
    // stretch, F = 20 / 80 + 1 = 1.25, and 80 * 1.25 = 100. If only pa = 15 and ha + ta = 10
    // stretch, F = 20 / 40 + 1 = 1.5, giving 60 adaptive plus 40 fixed.
    double m = Lq > 0 ? std::trunc((T - Hd - Tl) / Lq) : 0;
    if (m >= 1) {
      double R = T - Hd - Tl - m * Lq;
      F = all ? ratio(R, m * Lq + Hd + Tl) + 1 : ratio(R, m * pa + ha + ta) + 1;
    } else if (all) {
      double den = Lq + Hd + Tl;
      F = den != 0 ? T / den : 1;
    } else {
      // No whole pattern fits, so the tail follows the head directly. If even those two do not
      // fit, the line carries the span alone, which the head call lays.
      short_line = true;
      fits = Hd + Tl < T;
      F = fits ? ratio(T - Hd - Tl, ha + ta) + 1 : ratio(T - span, sa) + 1;
    }
  }
  // Per-dash lengths, scaled like the cut points.
  double P0[TVR_LINESTYLE_MAX_DASHES + 1] = {};
  float acc = 0;
  for (int i = 0; i < n; ++i) {
    // Unscaled distance from the pattern's start to dash i: lengths 12, 3, 2 give 0, 12, 15.
    P0[i] = acc;
    acc += static_cast<float>(ls->dash_list[i]);
  }
  // Dashes 32 apart share a mask bit.
  auto f = [&](int i) { return ((mask == -1) || ((static_cast<uint32_t>(mask) >> (i % 32)) & 1u)) ? F : 1.0; };
  double stretched[TVR_LINESTYLE_MAX_DASHES], head[TVR_LINESTYLE_MAX_DASHES],
      tail[TVR_LINESTYLE_MAX_DASHES];
  const int h = si.head_index, t = si.tail_index;
  for (int i = 0; i < n; ++i) {
    const double Di = ls->dash_list[i];
    stretched[i] = k * f(i) * Di;
    // The line enters dash h partway: with lengths 12, 3, 2 and an offset of 4, dash 0 has 0 + 12
    // - 4 = 8 left. The tail mirrors this: an end offset of 13 takes 13 - 12 = 1 of dash 1.
    head[i] = i == h ? k * f(h) * (P0[h] + ls->dash_list[h] - ls->dash_offset) : k * f(i) * Di;
    tail[i] = i == t ? k * f(t) * (ls->dash_end_offset - P0[t]) : k * f(i) * Di;
  }
  int32_t np = npts, total = 0, made = 0;
  int32_t c0 = 0;
  if (si.head_count > 0 && h >= 0 && h < n) {
    // In the span case the part of the head beyond the tail offset is taken off.
    double hl = (short_line && !fits) ? (ha - ata) * F + hf - atf : ha * F + hf;
    c0 = itvrPolylineCutAt(P, &np, hl, Lp);
    itvrPolylineToLinefont(P, c0 + 1, ls->hdr.id, attrs, si.head_count, &head[h], starts, ends, &made);
    total += made;
  }
  int32_t c1 = c0;
  if (!short_line) {
    // np may have grown by the head's cut, but running lengths still count from the line's start,
    // so T stays valid here.
    c1 = itvrPolylineCutAt(P, &np, T - (ta * F + tf), Lp);
    // Head and tail can overlap on a short line; the body then shrinks to a single point and draws
    // nothing.
    if (c1 < c0) c1 = c0;
    itvrPolylineToLinefont(P + 3 * c0, c1 - c0 + 1, ls->hdr.id, attrs, n, stretched, starts, ends, &made);
    total += made;
  }
  if (si.tail_count > 0 && !(short_line && !fits) && si.tail_count <= n) {
    itvrPolylineToLinefont(P + 3 * c1, np - c1, ls->hdr.id, attrs, si.tail_count, tail, starts, ends, &made);
    // made holds the last call's count only, hence the separate sum.
    total += made;
  }
  if (count) *count = total;
  return 1;
}
