// Picture files and the image operations of the picture layer.
#include "tvr/tvrtoolkit/print/tvr_picfile.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/appearance/tvr_colortree.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_print_int.h"
#include "tvr/tvrtoolkit/appearance/tvr_scheme_color.h"
#include "tvr/tvrtoolkit/core/tvr_hooks.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"

// The leading '!' is what makes itvrPictureParse take this as a title line and not as numbers.
const char kTvrShadeSaveLine[] = "!Shade Save VykImage 1.0";

namespace {

constexpr uint32_t kMapFlag = 0x20000000u;
// Largest colour map an image keeps (one expandable array).
constexpr int64_t kMaxMapEntries = 500000;

// The mode tells how the words of image are read: a colour per pixel, an index into rgbs per
// pixel, a colour-pack index per pixel, or pairs of run length and value.
enum { MODE_TRUE = 0, MODE_MAPPED = 1, MODE_PACK = 4, MODE_RUNS = 5 };

int32_t map_count(const TvrImage* im) { return im->rgbs ? XAR_COUNT(&im->rgbs) : 0; }

void set_map(TvrImage* im, const std::vector<uint32_t>& map) {
  if (im->rgbs) XAR_FREE(&im->rgbs);
  if (!map.empty())
    xar_from_buffer(map.data(), static_cast<int>(map.size()), sizeof(uint32_t), 256, &im->rgbs);
  im->num_rgbs = static_cast<int32_t>(map.size());
}

// Replaces the pixel words; size is the word count.
void set_words(TvrImage* im, const std::vector<uint32_t>& words) {
  // The old buffer is released here, so pointers into im->image do not survive this call.
  if (im->image) rlsmem_and_null(&im->image);
  im->size = static_cast<int32_t>(words.size());
  // An empty list leaves no buffer and size 0, which valid_plain accepts only for an image without
  // pixels.
  if (!words.empty()) {
    im->image = static_cast<uint32_t*>(getmem(static_cast<int>(words.size() * 4)));
    std::memcpy(im->image, words.data(), words.size() * 4);
  }
}

// Widened before multiplying: 50000 by 50000 does not fit 32 bits.
int64_t pixels(const TvrImage* im) { return int64_t{im->width} * im->height; }

// The corners are inclusive, so 640 by 480 gives 0 0 639 479. The picture file stores only this
// outline, and its reader gets the size back from it.
void set_outline(TvrImage* im) {
  im->outline[0] = 0;
  im->outline[1] = 0;
  im->outline[2] = im->width - 1;
  im->outline[3] = im->height - 1;
}

// Precondition of all code that indexes one word per pixel: not run-coded, and the buffer covers
// width times height. An image without pixels passes, even with a null buffer.
bool valid_plain(const TvrImage* im) {
  return im && im->format != MODE_RUNS && im->width >= 0 && im->height >= 0 &&
         (pixels(im) == 0 || im->image) && pixels(im) <= im->size;
}

// Colour-pack indices to a colour map of the pack colours they use: the
// colours go through a colour tree (the map in its order), each pixel
// becomes its colour's place in the map.
TvrStatus pack_to_mapped(TvrImage* im) {
  const int64_t n = pixels(im);
  std::unordered_map<uint32_t, uint32_t> colour_of;  // index -> flagged colour
  for (int64_t i = 0; i < n; i++) {
    uint32_t v = im->image[i];
    // Each distinct index is looked up once. The flag is added because these words are later
    // compared whole with the words of the tree's map.
    if (!colour_of.count(v))
      colour_of.emplace(v, (static_cast<uint32_t>(tvri_get_pack_color(static_cast<int32_t>(v))) &
                            0xFFFFFFu) | kClrColorFlag);
  }
  clrTree* tree = clrTreeCreate(8, 4096);
  if (!tree) return TVR_FAILED;
  for (const auto& [index, c] : colour_of)
    clrTreeAddRgb3i(tree, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, -1, 0);
  uint32_t* tree_map = clrTreeColorMap(tree);
  std::vector<uint32_t> map;
  if (tree_map) map.assign(tree_map, tree_map + XAR_COUNT(&tree_map));
  if (tree_map) XAR_FREE(&tree_map);
  clrTreeFree(&tree);
  std::unordered_map<uint32_t, uint32_t> place;
  // emplace keeps the first place when a colour occurs twice in the map.
  for (size_t k = 0; k < map.size(); k++) place.emplace(map[k], static_cast<uint32_t>(k));
  for (int64_t i = 0; i < n; i++) {
    // Each pixel is read as a pack index just before it is overwritten with its map place, so a
    // second pass over the same words would misread them.
    auto it = place.find(colour_of[im->image[i]]);
    if (it == place.end()) {
      dbg_err_crash("tvri_convert_system_to_map_col", "bad mapping");
      im->image[i] = 0;
    } else {
      im->image[i] = it->second;
    }
  }
  set_map(im, map);
  im->format = MODE_MAPPED;
  return TVR_OK;
}

}  // namespace

// ---- Colour modes ----

TvrStatus itvrImageSetColorMode(TvrImage* im, int32_t mode) {
  if (!im) return TVR_FAILED;
  // Asking for the current mode succeeds without checking the pixels, which is also the one way
  // MODE_PACK can succeed.
  if (im->format == mode) return TVR_OK;
  // Colours hold no colour-pack indices to go back to.
  if (mode == MODE_PACK) return TVR_FAILED;
  // Encodes as pairs of length and value: 5 5 5 7 becomes 3 5 1 7. Values are not translated, so
  // runs of a mapped image still hold map indices and need its map. An image without repeats
  // doubles its word count.
  if (mode == MODE_RUNS) {
    if (!valid_plain(im)) return TVR_FAILED;
    std::vector<uint32_t> runs;
    int64_t n = pixels(im);
    for (int64_t i = 0; i < n;) {
      uint32_t v = im->image[i];
      int64_t j = i + 1;
      while (j < n && im->image[j] == v && j - i < INT32_MAX) j++;
      runs.push_back(static_cast<uint32_t>(j - i));
      runs.push_back(v);
      i = j;
    }
    set_words(im, runs);
    im->format = MODE_RUNS;
    return TVR_OK;
  }
  if (im->format == MODE_RUNS) {
    if (mode != MODE_TRUE && mode != MODE_MAPPED) return TVR_FAILED;
    // Run values are carried over unchanged as indices, so without a map they would refer to
    // nothing.
    if (mode == MODE_MAPPED && map_count(im) == 0) return TVR_FAILED;
    int64_t n = pixels(im);
    if (n > kTvrImageMaxPixels || im->size < 0 || im->size % 2 || (im->size && !im->image))
      return TVR_FAILED;
    // The run lengths are added up before any expansion. They must match the pixel count exactly,
    // and stopping at the first excess bounds the memory the expansion below can take.
    int64_t total = 0;
    for (int32_t i = 0; i < im->size; i += 2) {
      total += im->image[i];
      if (total > n) return TVR_FAILED;
    }
    if (total != n) return TVR_FAILED;
    std::vector<uint32_t> words;
    words.reserve(static_cast<size_t>(n));
    int32_t m = map_count(im);
    for (int32_t i = 0; i < im->size; i += 2) {
      uint32_t v = im->image[i + 1];
      // With a map the values are indices, and those outside it become 0; without a map they
      // already are colours.
      if (mode == MODE_TRUE && m > 0) v = v < static_cast<uint32_t>(m) ? im->rgbs[v] : 0;
      words.insert(words.end(), im->image[i], v);
    }
    // Only a complete expansion replaces the runs, so the failures above leave the image as it
    // was.
    set_words(im, words);
    im->format = mode;
    return TVR_OK;
  }
  if (!valid_plain(im)) return TVR_FAILED;
  int64_t n = pixels(im);
  if (im->format == MODE_PACK && mode == MODE_MAPPED) return pack_to_mapped(im);
  if (im->format == MODE_TRUE && mode == MODE_MAPPED) {
    std::vector<uint32_t> map;
    std::unordered_map<uint32_t, uint32_t> index;
    // Equal neighbours skip the hash lookup. The cached flag is needed because the initial 0 is
    // itself a possible colour.
    uint32_t last_colour = 0, last_index = 0;
    bool cached = false;
    for (int64_t i = 0; i < n; i++) {
      uint32_t c = im->image[i];
      if (!cached || c != last_colour) {
        auto it = index.find(c);
        if (it == index.end()) {
          if (static_cast<int64_t>(map.size()) >= kMaxMapEntries) return TVR_FAILED;
          // Colours are numbered in order of first appearance: A B A gives map A B and pixels 0 1
          // 0. The hash is keyed by the bare pixel word; the flag goes only into the stored map
          // entry.
          it = index.emplace(c, static_cast<uint32_t>(map.size())).first;
          map.push_back(c | kMapFlag);
        }
        last_colour = c;
        last_index = it->second;
        cached = true;
      }
      im->image[i] = last_index;
    }
    set_map(im, map);
    im->format = MODE_MAPPED;
    return TVR_OK;
  }
  // Expands to colours, then takes the mode.
  if (im->format == MODE_MAPPED) {
    int32_t m = map_count(im);
    for (int64_t i = 0; i < n; i++) {
      uint32_t v = im->image[i];
      im->image[i] = v < static_cast<uint32_t>(m) ? im->rgbs[v] : 0;
    }
  } else if (im->format == MODE_PACK) {
    // The pack colour is fetched only when the index changes from one pixel to the next; cached
    // covers the first pixel, whose index may be 0.
    uint32_t last = 0, colour = 0;
    bool cached = false;
    for (int64_t i = 0; i < n; i++) {
      uint32_t v = im->image[i];
      if (!cached || v != last) {
        colour = static_cast<uint32_t>(tvri_get_pack_color(static_cast<int32_t>(v))) & 0xFFFFFFu;
        last = v;
        cached = true;
      }
      im->image[i] = colour;
    }
  }
  im->format = mode;
  return TVR_OK;
}

TvrStatus TvrImageSetColorType(TvrImage* im, int32_t type) {
  if (tvrGateRead() != TVR_OK || !im) return TVR_FAILED;
  TvrStatus rc = itvrObjectCheckReadable(im, TVR_T_IMAGE);
  if (rc != TVR_OK) return rc;
  // The public type numbers differ from the internal modes: 1 mapped, 2 runs, 3 pack, anything
  // else true colour. Type 3 succeeds only on an image already in pack mode.
  int32_t mode = type == 1 ? MODE_MAPPED : type == 2 ? MODE_RUNS : type == 3 ? MODE_PACK : MODE_TRUE;
  return itvrImageSetColorMode(im, mode);
}

// ---- Pixel formats ----

namespace {

uint32_t to_argb(int32_t format, uint32_t w) {
  int32_t r, g, b, a;
  // A word that cannot be unpacked is passed through unchanged.
  if (!itvrImageUnpack(format, w, &r, &g, &b, &a)) return w;
  uint32_t out = 0;
  itvrImagePack(0, r, g, b, a, &out);
  return out;
}

uint32_t from_argb(int32_t format, uint32_t w) {
  int32_t r, g, b, a;
  itvrImageUnpack(0, w, &r, &g, &b, &a);
  uint32_t out = w;
  itvrImagePack(format, r, g, b, a, &out);
  return out;
}

// Every conversion goes by way of format 0, so each format needs only its own pack and unpack.
void convert_words(uint32_t* words, int64_t n, int32_t from, int32_t to) {
  for (int64_t i = 0; i < n; i++) words[i] = from_argb(to, to_argb(from, words[i]));
}

// Runs fn on the image in format 0, converting there and back.
template <class Fn>
TvrStatus in_argb(TvrImage* im, Fn fn) {
  // Only true-colour pixels qualify, because arithmetic on map indices would yield unrelated
  // colours.
  if (!valid_plain(im) || im->format != MODE_TRUE) return TVR_FAILED;
  int32_t format = im->pixelFormat;
  if (format < 0 || format > 3) return TVR_FAILED;
  if (format != 0) convert_words(im->image, pixels(im), format, 0);
  // fn must leave the size and pixelFormat alone: the way back uses the format saved above and the
  // current pixel count. It runs even when fn fails, so the words match pixelFormat again.
  TvrStatus rc = fn();
  if (format != 0) convert_words(im->image, pixels(im), 0, format);
  return rc;
}

// Takes 64 bits so that a sum with a large amount is clamped and not wrapped.
int clamp255(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 255)); }

// Components must already be 0 to 255; a larger or negative one would spill into its neighbours.
uint32_t pack(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// In format 0, shift 24 is alpha, 16 red, 8 green and 0 blue. Loops using 24 - 8 * c therefore run
// in that order.
int ch(uint32_t w, int shift) { return static_cast<int>((w >> shift) & 0xFF); }

}  // namespace

TvrStatus itvrImageConvertFormat(TvrImage* im, int32_t format) {
  if (!valid_plain(im) || format < 0 || format > 3 || im->pixelFormat < 0 || im->pixelFormat > 3)
    return TVR_FAILED;
  // In a mapped image the pixels are indices and stay, while pixelFormat still changes.
  // itvrColorMapConvertFormat reads the old pixelFormat as its source and does not update it, so
  // the map must be converted before this is called.
  if (im->format == MODE_TRUE) convert_words(im->image, pixels(im), im->pixelFormat, format);
  im->pixelFormat = format;
  return TVR_OK;
}

TvrStatus itvrColorMapConvertFormat(TvrImage* im, int32_t format) {
  if (!im || im->format != MODE_MAPPED || format < 0 || format > 3 || im->pixelFormat < 0 ||
      im->pixelFormat > 3)
    return TVR_FAILED;
  convert_words(im->rgbs, map_count(im), im->pixelFormat, format);
  return TVR_OK;
}

TvrStatus itvrImageShiftFormat(TvrImage* im, int flag) {
  if (!valid_plain(im)) return TVR_FAILED;
  // Moves the colour bytes between the low and the high end of the word: with the flag, 0x00112233
  // becomes 0x11223300. The byte shifted out is lost.
  for (int64_t i = 0; i < pixels(im); i++) im->image[i] = flag ? im->image[i] << 8 : im->image[i] >> 8;
  im->pixelFormat = flag ? 3 : 0;
  return TVR_OK;
}

// ---- Colour adjustments ----

TvrStatus itvrImageAdjustBrightness(TvrImage* im, int32_t amount) {
  // Alpha is kept and the other channels stop at the ends of the range: 250 plus 10 gives 255.
  return in_argb(im, [&] {
    for (int64_t i = 0; i < pixels(im); i++) {
      uint32_t w = im->image[i];
      im->image[i] = pack(ch(w, 24), clamp255(int64_t{ch(w, 16)} + amount),
                          clamp255(int64_t{ch(w, 8)} + amount), clamp255(int64_t{ch(w, 0)} + amount));
    }
    return TVR_OK;
  });
}

TvrStatus itvrImageAdjustSaturation(TvrImage* im, int32_t percent) {
  return in_argb(im, [&] {
    for (int64_t i = 0; i < pixels(im); i++) {
      uint32_t w = im->image[i];
      int64_t r = ch(w, 16), g = ch(w, 8), b = ch(w, 0);
      // One division over grey and offset, so 100 keeps every channel
      // exactly and 0 gives the grey.
      int64_t grey100 = 100 * (30 * r + 59 * g + 11 * b);
      // For 200 100 50 at 50 percent, grey100 is 1245000 and the red term 50 * 7550, so red
      // becomes 1622500 / 10000 = 162, halfway to the grey of 124. Above 100 percent the channels
      // move away from grey and may need the clamp.
      int64_t nr = (grey100 + percent * (70 * r - 59 * g - 11 * b)) / 10000;
      int64_t ng = (grey100 + percent * (41 * g - 30 * r - 11 * b)) / 10000;
      int64_t nb = (grey100 + percent * (89 * b - 30 * r - 59 * g)) / 10000;
      im->image[i] = pack(ch(w, 24), clamp255(nr), clamp255(ng), clamp255(nb));
    }
    return TVR_OK;
  });
}

TvrStatus itvrImageMapPixels(TvrImage* im) {
  return in_argb(im, [&] {
    for (int64_t i = 0; i < pixels(im); i++) {
      uint32_t w = im->image[i];
      // The weights add up to 32, so white stays 255 and no clamp is needed.
      int grey = (11 * ch(w, 16) + 16 * ch(w, 8) + 5 * ch(w, 0)) / 32;
      im->image[i] = pack(ch(w, 24), grey, grey, grey);
    }
    return TVR_OK;
  });
}

// ---- Filters ----

TvrStatus itvrImageBoxFilter(TvrImage* im, int32_t radius) {
  if (radius < 2 || radius > 9) return TVR_FAILED;
  if (!valid_plain(im)) return TVR_FAILED;
  const int32_t W = im->width, H = im->height;
  // Summed areas per channel, 64-bit.
  std::vector<int64_t> sum(static_cast<size_t>(W + 1) * (H + 1) * 4, 0);
  // Entry (x, y) is the sum of all pixels left of x and above y. The extra first row and column
  // stay 0, which spares the picture's edge a special case.
  auto at = [&](int32_t x, int32_t y, int c) -> int64_t& {
    return sum[(static_cast<size_t>(y) * (W + 1) + x) * 4 + c];
  };
  for (int32_t y = 0; y < H; y++)
    for (int32_t x = 0; x < W; x++) {
      uint32_t w = im->image[int64_t{y} * W + x];
      for (int c = 0; c < 4; c++)
        at(x + 1, y + 1, c) = ch(w, 24 - 8 * c) + at(x, y + 1, c) + at(x + 1, y, c) - at(x, y, c);
    }
  for (int32_t y = 0; y < H; y++)
    for (int32_t x = 0; x < W; x++) {
      // The window is half open, from x - radius to x + radius - 1: radius 2 covers four columns,
      // fewer at the edges. It includes the pixel itself, so area is never 0.
      int32_t x0 = std::max(0, x - radius), x1 = std::min(W, x + radius);
      int32_t y0 = std::max(0, y - radius), y1 = std::min(H, y + radius);
      int64_t area = int64_t{x1 - x0} * (y1 - y0);
      int v[4];
      // The four corner sums give any window's total in constant time. Writing back in place is
      // fine because the sums already hold the original values.
      for (int c = 0; c < 4; c++)
        v[c] = static_cast<int>((at(x1, y1, c) - at(x0, y1, c) - at(x1, y0, c) + at(x0, y0, c)) / area);
      im->image[int64_t{y} * W + x] = pack(v[0], v[1], v[2], v[3]);
    }
  return TVR_OK;
}

TvrStatus itvrImageMajorityFilter(TvrImage* im, int32_t radius) {
  if (radius < 2 || radius > 9) return TVR_FAILED;
  if (!valid_plain(im)) return TVR_FAILED;
  const int32_t W = im->width, H = im->height;
  // Counting needs the original neighbours, so it reads a copy while the image is overwritten.
  std::vector<uint32_t> src(im->image, im->image + pixels(im));
  // Kept in the order the values are first met, row by row, which settles ties below.
  std::vector<std::pair<uint32_t, int>> counts;
  for (int32_t y = 0; y < H; y++)
    for (int32_t x = 0; x < W; x++) {
      counts.clear();
      for (int32_t yy = std::max(0, y - radius); yy < std::min(H, y + radius); yy++)
        for (int32_t xx = std::max(0, x - radius); xx < std::min(W, x + radius); xx++) {
          uint32_t v = src[int64_t{yy} * W + xx];
          auto it = std::find_if(counts.begin(), counts.end(),
                                 [v](const std::pair<uint32_t, int>& p) { return p.first == v; });
          if (it == counts.end()) counts.emplace_back(v, 1);
          else it->second++;
        }
      const std::pair<uint32_t, int>* best = nullptr;
      // Only a strictly larger count replaces the best, so of two values with three hits each the
      // first met wins.
      for (const auto& p : counts)
        if (!best || p.second > best->second) best = &p;
      // If every value in the window occurs once, the pixel keeps its own. Words are compared but
      // not blended, so map indices remain valid.
      if (best && best->second >= 2) im->image[int64_t{y} * W + x] = best->first;
    }
  return TVR_OK;
}

TvrStatus itvrImageConvolve(TvrImage* im, const int32_t* kernel, TvrConvolvePost post) {
  if (!kernel) return TVR_FAILED;
  return in_argb(im, [&] {
    const int32_t W = im->width, H = im->height;
    // Dividing by the sum of absolute weights keeps each result within -255 to 255. A kernel of
    // zeros gets 1 to avoid dividing by zero.
    int64_t norm = 0;
    for (int i = 0; i < 9; i++) norm += std::abs(kernel[i]);
    if (norm == 0) norm = 1;
    std::vector<uint32_t> src(im->image, im->image + pixels(im));
    for (int32_t y = 0; y < H; y++)
      for (int32_t x = 0; x < W; x++) {
        uint32_t& out = im->image[int64_t{y} * W + x];
        // Edge pixels lack a full 3 by 3 neighbourhood and are set to 0 in all four channels.
        if (x == 0 || y == 0 || x == W - 1 || y == H - 1) {
          out = 0;
          continue;
        }
        int64_t sum[4] = {0, 0, 0, 0};
        for (int ky = 0; ky < 3; ky++)
          for (int kx = 0; kx < 3; kx++) {
            // Kernel rows from the top of the picture (rows of higher index).
            uint32_t w = src[int64_t{y + 1 - ky} * W + (x - 1 + kx)];
            for (int c = 0; c < 4; c++) sum[c] += int64_t{kernel[ky * 3 + kx]} * ch(w, 24 - 8 * c);
          }
        int32_t v[4];
        for (int c = 0; c < 4; c++) v[c] = static_cast<int32_t>(sum[c] / norm);
        // The hook gets alpha, red, green and blue before clamping, so it still sees negative
        // values and can shift them into range.
        if (post) post(&v[0], &v[1], &v[2], &v[3]);
        out = pack(clamp255(v[0]), clamp255(v[1]), clamp255(v[2]), clamp255(v[3]));
      }
    return TVR_OK;
  });
}

namespace {

void emboss(int32_t*, int32_t* r, int32_t* g, int32_t* b) {
  // The kernel of itvrImageConvolve3x3 adds up to 0, so flat areas arrive as 0 and the 128 makes
  // them mid-grey. Slopes come out lighter or darker depending on their direction.
  int rr = clamp255(*r + 128), gg = clamp255(*g + 128), bb = clamp255(*b + 128);
  *r = *g = *b = (11 * rr + 16 * gg + 5 * bb) / 32;
}

}  // namespace

TvrStatus itvrImageConvolve3x3(TvrImage* im) {
  static const int32_t kEmboss[9] = {0, 1, 2, -1, 0, 1, -2, -1, 0};
  return itvrImageConvolve(im, kEmboss, emboss);
}

TvrStatus itvrImageSharpen(TvrImage* im, double amount) {
  // An amount of 1 would divide by zero below; writing the test as a negation also refuses NaN.
  if (!(amount > 0 && amount < 1)) return TVR_FAILED;
  return in_argb(im, [&] {
    const int32_t W = im->width, H = im->height;
    // A separate copy of the brightness, because hsv is changed during the loop and the means must
    // come from the original values.
    std::vector<double> value(static_cast<size_t>(pixels(im)));
    std::vector<std::array<double, 3>> hsv(static_cast<size_t>(pixels(im)));
    for (int64_t i = 0; i < pixels(im); i++) {
      uint32_t w = im->image[i];
      double rgb[3] = {ch(w, 16) / 255.0, ch(w, 8) / 255.0, ch(w, 0) / 255.0};
      tvri_rgb_to_hsv(rgb, hsv[static_cast<size_t>(i)].data());
      value[static_cast<size_t>(i)] = hsv[static_cast<size_t>(i)][2];
    }
    // Pixels without all eight neighbours keep their colour, so a picture under 3 pixels wide or
    // high is unchanged.
    for (int32_t y = 1; y + 1 < H; y++)
      for (int32_t x = 1; x + 1 < W; x++) {
        double mean = 0;
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) mean += value[static_cast<size_t>(int64_t{y + dy} * W + x + dx)];
        mean /= 9;
        auto& h = hsv[static_cast<size_t>(int64_t{y} * W + x)];
        // Takes part of the local mean away and stretches the rest. With amount 0.5, value 0.6 and
        // mean 0.5 this gives (0.6 - 0.25) / 0.5 = 0.7; where value equals mean nothing changes.
        h[2] = std::clamp((h[2] - amount * mean) / (1 - amount), 0.0, 1.0);
        double rgb[3];
        hsv_to_rgb(h.data(), rgb);
        im->image[int64_t{y} * W + x] = pack(0, clamp255(std::lround(rgb[0] * 255)),
                                             clamp255(std::lround(rgb[1] * 255)),
                                             clamp255(std::lround(rgb[2] * 255)));
      }
    return TVR_OK;
  });
}

TvrStatus itvrImageApplyEffect(TvrImage* im, int32_t kind, int32_t strength) {
  if (kind < 1 || kind > 4 || strength <= 0) return TVR_FAILED;
  if (!valid_plain(im)) return TVR_FAILED;
  const int32_t W = im->width, H = im->height;
  // Kinds 1 and 2 step towards lower and higher x, kinds 3 and 4 towards higher and lower y.
  const int dx = kind == 1 ? -1 : kind == 2 ? 1 : 0, dy = kind == 3 ? 1 : kind == 4 ? -1 : 0;
  std::vector<uint32_t> src(im->image, im->image + pixels(im));
  for (int32_t y = 0; y < H; y++)
    for (int32_t x = 0; x < W; x++) {
      int64_t sum[4] = {0, 0, 0, 0}, weight = 0;
      for (int32_t k = 0; k < strength; k++) {
        int64_t xx = x + int64_t{k} * dx, yy = y + int64_t{k} * dy;
        // The line ends at the picture's edge. weight counts only the pixels met, so the average
        // is not darkened there.
        if (xx < 0 || yy < 0 || xx >= W || yy >= H) break;
        // The pixel itself weighs a third of the strength in integer division, each further one 1:
        // strength 9 gives 3 + 8 = 11 in all. Below 3 the pixel's own weight is 0.
        int64_t wgt = k == 0 ? strength / 3 : 1;
        uint32_t w = src[static_cast<size_t>(yy * W + xx)];
        for (int c = 0; c < 4; c++) sum[c] += wgt * ch(w, 24 - 8 * c);
        weight += wgt;
      }
      // A pixel with no weight in its line (an edge pixel at a low
      // strength) keeps its value.
      if (weight == 0) continue;
      im->image[int64_t{y} * W + x] = pack(static_cast<int>(sum[0] / weight), static_cast<int>(sum[1] / weight),
                                           static_cast<int>(sum[2] / weight), static_cast<int>(sum[3] / weight));
    }
  return TVR_OK;
}

namespace {

TvrStatus fill_gate(TvrImage* im, const int32_t* rect) {
  if (!im || tvrGateChange() != TVR_OK) return TVR_FAILED;
  // The object check comes before the arguments are judged, so its own status reaches the caller.
  // A null rectangle gives TVR_INVALID, unusable pixels TVR_FAILED.
  TvrStatus rc = itvrObjectCheckWritable(im, TVR_T_IMAGE);
  if (rc != TVR_OK) return rc;
  if (!rect) return TVR_INVALID;
  return valid_plain(im) ? TVR_OK : TVR_FAILED;
}

// Truncates after scaling, so 0.5 gives 127; values outside 0 to 1 end at 0 or 255.
int component(double v) { return clamp255(static_cast<int64_t>(v * 255)); }

}  // namespace

TvrStatus TvrImageFillColor(TvrImage* im, const int32_t* rect, double red, double green,
                            double blue) {
  TvrStatus rc = fill_gate(im, rect);
  if (rc != TVR_OK) return rc;
  uint32_t c = pack(0, component(red), component(green), component(blue));
  // The rectangle is left, top, right, bottom with the last two exclusive, clipped to the image.
  // One that is inverted or wholly outside fills nothing and still succeeds.
  for (int32_t y = std::max(0, rect[1]); y < std::min(im->height, rect[3]); y++)
    for (int32_t x = std::max(0, rect[0]); x < std::min(im->width, rect[2]); x++)
      im->image[int64_t{y} * im->width + x] = c;
  return TVR_OK;
}

TvrStatus TvrImageFillGradient(TvrImage* im, const double* colors, const int32_t* rect) {
  TvrStatus rc = fill_gate(im, rect);
  if (rc != TVR_OK) return rc;
  if (!colors) return TVR_INVALID;
  int64_t w = int64_t{rect[2]} - rect[0], h = int64_t{rect[3]} - rect[1];
  if (w <= 0 || h <= 0) return TVR_OK;
  for (int32_t y = std::max(0, rect[1]); y < std::min(im->height, rect[3]); y++) {
    // Fractions are measured from the unclipped rectangle, so clipping cuts the gradient without
    // shifting it. They run from 0 to (h - 1) / h.
    double t = static_cast<double>(y - rect[1]) / h;
    for (int32_t x = std::max(0, rect[0]); x < std::min(im->width, rect[2]); x++) {
      double s = static_cast<double>(x - rect[0]) / w;
      int v[3];
      for (int k = 0; k < 3; k++) {
        // colors holds four corners of three values, in the order (left, first row), (left, last
        // row), (right, first row), (right, last row). Both row ends of the rectangle are blended
        // across x first, then with each other along y.
        double first = colors[k] + (colors[6 + k] - colors[k]) * s;
        double second = colors[3 + k] + (colors[9 + k] - colors[3 + k]) * s;
        v[k] = component(first + (second - first) * t);
      }
      im->image[int64_t{y} * im->width + x] = pack(0, v[0], v[1], v[2]);
    }
  }
  return TVR_OK;
}

TvrStatus TvrImageDifference(TvrImage* a, TvrImage* b, TvrImage** difference, int32_t* count,
                             uint32_t same, uint32_t different, int32_t fuzz) {
  if (!a || !b || !count || tvrGateRead() != TVR_OK) return TVR_FAILED;
  if (!valid_plain(a) || !valid_plain(b)) return TVR_FAILED;
  if (a->format != b->format || a->width != b->width || a->height != b->height)
    return TVR_INVALID;
  const int64_t n = pixels(a);
  int64_t differ = 0;
  for (int64_t i = 0; i < n; i++) differ += a->image[i] != b->image[i];
  *count = static_cast<int32_t>(std::min<int64_t>(differ, INT32_MAX));
  // Set before the early return, so equal images give TVR_OK, count 0 and no image to delete.
  // Otherwise the caller receives the new image.
  if (difference) *difference = nullptr;
  if (differ == 0 || !difference) return TVR_OK;
  TvrImage* d = nullptr;
  if (TvrImageCopy(b, &d) != TVR_OK || !d) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Could not copy to Difference image");
    return TVR_FAILED;
  }
  bool mapped = a->format == MODE_MAPPED;
  d->format = a->format;
  if (mapped) set_map(d, {same, different});
  // In a mapped result the marks are places 0 and 1 of the two-entry map just set; otherwise they
  // are the given words themselves.
  const uint32_t mark_same = mapped ? 0 : same, mark_diff = mapped ? 1 : different;
  for (int64_t i = 0; i < n; i++) d->image[i] = a->image[i] != b->image[i] ? mark_diff : mark_same;
  if (fuzz > 0) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Fuzzy pixel comparison...NOT TESTED for TVR");
    // Groups of eight-connected marks, filled with an explicit stack.
    const int32_t W = d->width, H = d->height;
    // With fuzz above 0, count ends up as a number of groups and no longer of pixels.
    std::vector<char> seen(static_cast<size_t>(n));
    std::vector<int64_t> stack, group;
    int64_t groups = 0;
    for (int64_t start = 0; start < n; start++) {
      if (seen[static_cast<size_t>(start)] || d->image[start] != mark_diff) continue;
      bool after_zero = start == 0 || d->image[start - 1] == mark_same;
      stack.assign(1, start);
      group.clear();
      // Marked when pushed, not when popped, so a pixel enters the stack only once although
      // several neighbours may reach it.
      seen[static_cast<size_t>(start)] = 1;
      while (!stack.empty()) {
        int64_t at = stack.back();
        stack.pop_back();
        group.push_back(at);
        int64_t x = at % W, y = at / W;
        for (int ddy = -1; ddy <= 1; ddy++)
          for (int ddx = -1; ddx <= 1; ddx++) {
            int64_t xx = x + ddx, yy = y + ddy;
            // Testing x and y separately keeps a neighbour from wrapping round to the next row.
            if (xx < 0 || yy < 0 || xx >= W || yy >= H) continue;
            int64_t k = yy * W + xx;
            if (seen[static_cast<size_t>(k)] || d->image[k] != mark_diff) continue;
            seen[static_cast<size_t>(k)] = 1;
            stack.push_back(k);
          }
      }
      // With fuzz 5 a group of four is erased and one of five stays.
      if (static_cast<int64_t>(group.size()) >= fuzz) {
        if (after_zero) groups++;
      } else {
        for (int64_t k : group) d->image[k] = mark_same;
      }
    }
    *count = static_cast<int32_t>(std::min<int64_t>(groups, INT32_MAX));
  }
  *difference = d;
  return TVR_OK;
}

// ---- Colour reduction ----

TvrStatus itvrImageMapColorsToTree(clrTree* tree, const uint32_t* colors, int32_t count,
                                   int32_t* indices) {
  // Null arrays are accepted when count is 0.
  if (!tree || (count > 0 && (!colors || !indices))) return TVR_INVALID;
  for (int32_t i = 0; i < count; i++)
    indices[i] = clrTreeLookup(tree, ch(colors[i], 16), ch(colors[i], 8), ch(colors[i], 0));
  return TVR_OK;
}

// Reduces the colours to map_size cells: all go into a tree, the update assigns cells, and the map
// is then filled by cell number. On success the tree and the map are left to the caller to free.
TvrStatus compress_rgb_colors(clrTree** tree, const uint32_t* colors, int32_t count,
                              int32_t map_size, uint32_t** map, int32_t* indices) {
  if (!tree || count < 0 || (count && !colors) || map_size <= 0) return TVR_INVALID;
  *tree = nullptr;
  if (!map) return TVR_INVALID;
  clrTree* t = clrTreeCreate(8, map_size);
  clrFreeList* cells = clrFreeListCreate(map_size);
  // Offers the cells 0 to map_size - 1 to the tree, so that a cell number can serve directly as an
  // index into the map.
  for (int32_t i = 0; i < map_size; i++) clrFreeListAppend(cells, i);
  for (int32_t i = 0; i < count; i++)
    clrTreeAddRgb3i(t, ch(colors[i], 16), ch(colors[i], 8), ch(colors[i], 0), -1, 0);
  clrTreeUpdate(t, nullptr, cells);
  clrFreeListFree(&cells);
  *map = static_cast<uint32_t*>(xar_alloc(map_size, sizeof(uint32_t), 16));
  clrEntry* entries = clrTreeEntries(t);
  int32_t n = entries ? XAR_COUNT(&entries) : 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t cell = entries[i].hw_index;
    // An entry without a cell in range has no place in the map; skipping it keeps the write in
    // bounds.
    if (cell < 0 || cell >= map_size) continue;
    (*map)[cell] = kMapFlag | static_cast<uint32_t>(entries[i].red) << 16 |
                   static_cast<uint32_t>(entries[i].green) << 8 | static_cast<uint32_t>(entries[i].blue);
  }
  if (entries) XAR_FREE(&entries);
  // indices is optional. The lookup follows the update because it is the updated tree that knows
  // the cells.
  if (indices) {
    itvrImageMapColorsToTree(t, colors, count, indices);
    for (int32_t i = 0; i < count; i++)
      if (indices[i] < 0 || indices[i] >= map_size)
        dbg_err_crash("compress_rgb_colors", "compress_rgb_colors: mapping incorrect");
  }
  *tree = t;
  return TVR_OK;
}

// ---- Geometry ----

TvrStatus itvrImageMirror(TvrImage* im, int flag) {
  if (!valid_plain(im)) return TVR_FAILED;
  const int32_t W = im->width, H = im->height;
  // A set flag swaps left and right within each row, otherwise whole rows swap top and bottom.
  // Stopping at H / 2 leaves the middle row of an odd height alone and avoids swapping back.
  if (flag) {
    for (int32_t y = 0; y < H; y++) std::reverse(im->image + int64_t{y} * W, im->image + int64_t{y} * W + W);
  } else {
    for (int32_t y = 0; y < H / 2; y++)
      std::swap_ranges(im->image + int64_t{y} * W, im->image + int64_t{y} * W + W,
                       im->image + int64_t{H - 1 - y} * W);
  }
  return TVR_OK;
}

TvrStatus itvrImageRotate90(TvrImage* im, int flag) {
  if (!valid_plain(im)) return TVR_FAILED;
  const int32_t W = im->width, H = im->height;
  std::vector<uint32_t> out(static_cast<size_t>(pixels(im)));
  // New width H, height W.
  for (int32_t y = 0; y < H; y++)
    for (int32_t x = 0; x < W; x++) {
      // With the flag, pixel (0, 0) moves to (H - 1, 0), otherwise to (0, W - 1). Rows of the
      // result are H words long.
      int32_t nx = flag ? H - 1 - y : y, ny = flag ? x : W - 1 - x;
      out[int64_t{ny} * H + nx] = im->image[int64_t{y} * W + x];
    }
  // The pixel count is unchanged, so the buffer and its size can stay.
  std::copy(out.begin(), out.end(), im->image);
  im->width = H;
  im->height = W;
  set_outline(im);
  return TVR_OK;
}

TvrStatus itvrImageTile(TvrImage* im, int32_t across, int32_t down) {
  if (!valid_plain(im) || across < 1 || down < 1) return TVR_FAILED;
  int64_t W = int64_t{im->width} * across, H = int64_t{im->height} * down;
  // Each side is limited first, so the product cannot overflow 64 bits.
  if (W > INT32_MAX || H > INT32_MAX || W * H > kTvrImageMaxPixels) return TVR_FAILED;
  std::vector<uint32_t> out(static_cast<size_t>(W * H));
  // An image of zero width or height runs no inner step, so the remainders below never divide by
  // zero.
  for (int64_t y = 0; y < H; y++)
    for (int64_t x = 0; x < W; x++)
      out[y * W + x] = im->image[(y % im->height) * im->width + x % im->width];
  set_words(im, out);
  im->width = static_cast<int32_t>(W);
  im->height = static_cast<int32_t>(H);
  set_outline(im);
  return TVR_OK;
}

namespace {

struct Share {
  int32_t source;
  uint32_t share;  // 16.16, a target pixel's shares sum to 65536
};

// For each target pixel the source pixels it covers and their shares.
std::vector<std::vector<Share>> shares(int32_t source_n, int32_t target_n) {
  std::vector<std::vector<Share>> out(static_cast<size_t>(target_n));
  // Source pixels per target pixel. From 3 to 2 it is 1.5, so target 0 covers source 0 fully and
  // half of source 1, with shares 43690 and 21845.
  double ratio = static_cast<double>(source_n) / target_n;
  for (int32_t t = 0; t < target_n; t++) {
    double a = t * ratio, b = (t + 1) * ratio;
    uint32_t given = 0;
    for (int32_t s = static_cast<int32_t>(a); s < source_n && s < b; s++) {
      double overlap = std::min<double>(b, s + 1) - std::max<double>(a, s);
      if (overlap <= 0) continue;
      auto v = static_cast<uint32_t>(overlap / ratio * 65536);
      out[t].push_back({s, v});
      given += v;
    }
    // Truncation loses a little, and the last share takes the rest: in that example 21845 becomes
    // 21846. Without it a plain area would darken slightly.
    if (!out[t].empty()) out[t].back().share += 65536 - given;
  }
  return out;
}

}  // namespace

TvrStatus itvrImageScale(TvrImage* im, int32_t width, int32_t height) {
  if (!valid_plain(im) || im->width <= 0 || im->height <= 0) return TVR_FAILED;
  // Sizes outside 9 to 4095, and the present size, are refused with the image unchanged, so a
  // caller must not take this failure as damage.
  if (width < 9 || width > 4095 || height < 9 || height > 4095) return TVR_FAILED;
  if (width == im->width && height == im->height) return TVR_FAILED;
  // Shares depend only on the column or the row, so they are worked out once for each and
  // multiplied per pixel.
  auto cols = shares(im->width, width), rows = shares(im->height, height);
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      uint64_t acc[4] = {0, 0, 0, 0};
      for (const Share& r : rows[y])
        for (const Share& c : cols[x]) {
          uint32_t w = im->image[int64_t{r.source} * im->width + c.source];
          // Both shares sum to 65536, so the products for one target pixel sum to 2 to the 32nd.
          // Shifting by 32 therefore gives the mean, and 255 times that sum still fits 64 bits.
          uint64_t f = uint64_t{r.share} * c.share;
          for (int k = 0; k < 4; k++) acc[k] += static_cast<uint64_t>(ch(w, 24 - 8 * k)) * f;
        }
      out[int64_t{y} * width + x] =
          pack(clamp255(static_cast<int64_t>(acc[0] >> 32)), clamp255(static_cast<int64_t>(acc[1] >> 32)),
               clamp255(static_cast<int64_t>(acc[2] >> 32)), clamp255(static_cast<int64_t>(acc[3] >> 32)));
    }
  set_words(im, out);
  im->width = width;
  im->height = height;
  set_outline(im);
  return TVR_OK;
}

// ---- Picture files ----

TvrStatus itvrPictureWrite(const char* path, TvrImage* image, int32_t selector,
                           const char* first_line, int binary) {
  if (!path || !image) return TVR_FAILED;
  TvrImage* copy = nullptr;
  // Run coding replaces the pixels, so it is done on a copy and the caller's image keeps its mode.
  if (TvrImageCopy(image, &copy) != TVR_OK || !copy) return TVR_FAILED;
  copy->format = image->format;
  TvrStatus rc = itvrImageSetColorMode(copy, MODE_RUNS);
  // Opened only after the encoding worked, so a failed encoding does not empty an existing file.
  FILE* f = rc == TVR_OK ? std::fopen(path, "wb") : nullptr;
  if (!f) {
    TvrImageDelete(copy);
    return TVR_FAILED;
  }
  std::string head = first_line ? first_line : "";
  head += "\n";
  // Seven numbers, of which itvrPictureParse uses the third as selector and the last four as
  // outline. Width and height are not written separately.
  head += itvrPrintFormat("%d %d %d %d %d %d %d\n", TVR_BYTE_ORDER_TAG, tvri_get_graphics_type(),
                          selector, image->outline[0], image->outline[1], image->outline[2],
                          image->outline[3]);
  int32_t m = map_count(copy);
  head += itvrPrintFormat("%d ", m);
  // Entries are written as signed numbers, so a word with its top bit set appears negative;
  // Reader::int32 turns it back into the same word.
  for (int32_t i = 0; i < m; i++) head += itvrPrintFormat("%d ", static_cast<int32_t>(copy->rgbs[i]));
  // Counts words, not runs, so it is twice the number of runs.
  head += itvrPrintFormat("%d ", copy->size);
  head += "\n";
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  if (binary) {
    // The raw words follow this mark directly, in the machine's byte order, without a blank
    // between.
    ok = ok && std::fwrite("BINARY", 1, 6, f) == 6;
    for (int32_t at = 0; ok && at < copy->size; at += 1024) {
      size_t n = static_cast<size_t>(std::min(1024, copy->size - at));
      ok = std::fwrite(copy->image + at, 4, n, f) == n;
    }
    ok = ok && std::fputc('\n', f) != EOF;
  } else {
    std::string body;
    for (int32_t i = 0; i < copy->size; i++) body += itvrPrintFormat("%d ", static_cast<int32_t>(copy->image[i]));
    body += "\n";
    ok = ok && std::fwrite(body.data(), 1, body.size(), f) == body.size();
  }
  // fclose comes first in the expression so that it runs even after a failed write. Its result
  // counts because buffered data may only fail to reach the disk here.
  ok = std::fclose(f) == 0 && ok;
  TvrImageDelete(copy);
  return ok ? TVR_OK : TVR_FAILED;
}

TvrStatus itvrPictureWriteText(const char* path, TvrImage* image, int32_t selector,
                               const char* first_line) {
  return itvrPictureWrite(path, image, selector, first_line, 0);
}

TvrStatus itvrPictureWriteBinary(const char* path, TvrImage* image, int32_t selector,
                                 const char* first_line) {
  return itvrPictureWrite(path, image, selector, first_line, 1);
}

namespace {

// A cursor over bytes that need no terminator: each read first tests p against end. After a failed
// read p may already have moved, so callers give up and do not retry.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  void skip_space() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) p++;
  }
  bool integer(int64_t* v) {
    skip_space();
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9') return false;
    int64_t x = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      x = x * 10 + (*p++ - '0');
      // Checked after every digit, so x cannot overflow however long the number is.
      if (x > 0xFFFFFFFFll) return false;
    }
    *v = neg ? -x : x;
    return true;
  }
  bool int32(int32_t* v) {
    int64_t x;
    // Accepts both the signed and the unsigned spelling of a 32-bit word: -1 and 4294967295 give
    // the same bits.
    if (!integer(&x) || x < INT32_MIN || x > 0xFFFFFFFFll) return false;
    *v = static_cast<int32_t>(static_cast<uint32_t>(x));
    return true;
  }
  int64_t left() const { return end - p; }
};

}  // namespace

TvrStatus itvrPictureParse(const uint8_t* data, int64_t size, TvrImage* image, int32_t selector,
                           char* first_line) {
  if (!image) return TVR_FAILED;
  if (first_line) first_line[0] = 0;
  // The image is emptied first and filled only after the last check, so any failure from here on
  // leaves it empty, not half read.
  itvrImageClearData(image);
  if (!data || size <= 0) return TVR_FAILED;
  Reader r{data, data + size};
  if (*r.p == '!') {
    const uint8_t* nl = static_cast<const uint8_t*>(std::memchr(r.p, '\n', static_cast<size_t>(size)));
    const uint8_t* line_end = nl ? nl : r.end;
    if (first_line) {
      // first_line must have room for TVR_PICTURE_LINE_SIZE bytes. A longer line is cut, and a
      // carriage return at the end is dropped.
      size_t n = std::min<size_t>(static_cast<size_t>(line_end - r.p), TVR_PICTURE_LINE_SIZE - 1);
      std::memcpy(first_line, r.p, n);
      first_line[n] = 0;
      if (n && first_line[n - 1] == '\r') first_line[n - 1] = 0;
    }
    r.p = nl ? nl + 1 : r.end;
  }
  int32_t v[7];
  for (int32_t& x : v)
    if (!r.int32(&x)) return TVR_FAILED;
  // A selector of -1 accepts any picture.
  if (selector != -1 && selector != v[2]) return TVR_FAILED;
  int64_t x0 = v[3], y0 = v[4], x1 = v[5], y1 = v[6];
  if (x1 < x0 || y1 < y0) return TVR_FAILED;
  // The corners are inclusive, so 0 to 639 is 640 wide. 64 bits are needed because the corners may
  // lie at opposite ends of the 32-bit range.
  int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (w > INT32_MAX || h > INT32_MAX || w * h > kTvrImageMaxPixels) return TVR_FAILED;
  int32_t count;
  // Every text value takes at least two bytes ("d ").
  if (!r.int32(&count) || count < 0 || count > kMaxMapEntries || count > r.left() / 2)
    return TVR_FAILED;
  std::vector<uint32_t> map(static_cast<size_t>(count));
  for (uint32_t& e : map) {
    int32_t x;
    if (!r.int32(&x)) return TVR_FAILED;
    e = static_cast<uint32_t>(x);
  }
  int32_t words;
  // Words come in pairs, and since no run may be empty there are at most as many runs as pixels.
  if (!r.int32(&words) || words < 0 || words % 2 || int64_t{words} > 2 * w * h) return TVR_FAILED;
  r.skip_space();
  bool binary = r.left() >= 6 && std::memcmp(r.p, "BINARY", 6) == 0;
  if (binary) r.p += 6;
  // Binary words must all be there; text words take at least two bytes
  // each, the last one possibly without its blank.
  if (binary ? int64_t{words} * 4 > r.left() : int64_t{words} * 2 > r.left() + 1)
    return TVR_FAILED;
  std::vector<uint32_t> pairs(static_cast<size_t>(words));
  if (binary) {
    // Copied as bytes because the data behind the mark need not be aligned for 32-bit words.
    if (!pairs.empty()) std::memcpy(pairs.data(), r.p, pairs.size() * 4);
    r.p += pairs.size() * 4;
  } else {
    for (uint32_t& e : pairs) {
      int32_t x;
      if (!r.int32(&x)) return TVR_FAILED;
      e = static_cast<uint32_t>(x);
    }
  }
  int64_t total = 0;
  for (size_t i = 0; i < pairs.size(); i += 2) {
    // A run of length 0 is refused. The lengths must cover the picture exactly, so a later
    // expansion to pixels fills it completely.
    if (pairs[i] == 0) return TVR_FAILED;
    total += pairs[i];
    if (total > w * h) return TVR_FAILED;
  }
  if (total != w * h) return TVR_FAILED;
  image->width = static_cast<int32_t>(w);
  image->height = static_cast<int32_t>(h);
  image->outline[0] = static_cast<int32_t>(x0);
  image->outline[1] = static_cast<int32_t>(y0);
  image->outline[2] = static_cast<int32_t>(x1);
  image->outline[3] = static_cast<int32_t>(y1);
  set_map(image, map);
  set_words(image, pairs);
  // The pixels stay run-coded, so valid_plain refuses the image until itvrImageSetColorMode
  // expands it.
  image->format = MODE_RUNS;
  image->pixelFormat = 0;
  image->channels = 3;
  return TVR_OK;
}

TvrStatus itvrPictureRead(const char* path, TvrImage* image, int32_t selector, char* first_line,
                          int) {
  if (!path || !image) return TVR_FAILED;
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    // Clears the image as a failed parse does, so callers find the same state for an unreadable
    // path and for bad content.
    itvrImageClearData(image);
    return TVR_FAILED;
  }
  // Memory grows only with the bytes that arrive.
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  // An empty file arrives with size 0 and fails in the parser. Binary or text is recognised there
  // from the content.
  return itvrPictureParse(bytes.data(), static_cast<int64_t>(bytes.size()), image, selector,
                          first_line);
}

namespace {

const char* extension(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(path, '.');
  // A dot in a directory name does not count: "a.b/file" has no extension, "a.b/file.img" has
  // "img".
  return dot && (!slash || dot > slash) ? dot + 1 : nullptr;
}

}  // namespace

TvrStatus itvrImageLoadFile(const char* path, TvrImage* image, char* first_line) {
  if (!path || !image) return TVR_FAILED;
  const char* ext = extension(path);
  if (!ext) return TVR_FAILED;
  if (!strcasecmp(ext, "img") || !strcasecmp(ext, "shd")) {
    TvrStatus rc = itvrPictureRead(path, image, -1, first_line, 0);
    // Reading leaves the image run-coded; expanding it here lets callers use the pixel operations
    // at once.
    if (rc == TVR_OK) rc = itvrImageSetColorMode(image, MODE_TRUE);
    return rc;
  }
  if (!strcasecmp(ext, "bif")) {
    // This format depends on a routine supplied by the host; without one the load fails.
    auto load = tvrHostHooks().image_load_bif;
    return load ? load(path, image) : TVR_FAILED;
  }
  return TVR_FAILED;
}

TvrStatus itvrImageSaveFile(const char* path, TvrImage* image, int32_t kind) {
  if (!path || !image || !extension(path)) return TVR_FAILED;
  // The format follows from kind; the path must have an extension, but which one is not compared
  // with it.
  if (kind == 13 || kind == 148 || kind == 580) {
    // The file has no field for the pixel format and the parser assumes 0, so the words are
    // converted first. This changes the caller's image, which remains in format 0.
    if (image->pixelFormat != 0 && itvrImageConvertFormat(image, 0) != TVR_OK) return TVR_FAILED;
    return itvrPictureWrite(path, image, -1, kTvrShadeSaveLine, 0);
  }
  if (kind == 14 || kind == 596) {
    auto save = tvrHostHooks().image_save_bif;
    return save ? save(image, path) : TVR_FAILED;
  }
  return TVR_FAILED;
}

// ---- The image module's routines ----

namespace {

TvrStatus op_load(const char* file, TvrImage* image, double) {
  return itvrImageLoadFile(file, image, nullptr);
}
TvrStatus op_saturation(TvrImage* image, double factor) {
  // The fraction is dropped, so 99.9 acts as 99 percent.
  return itvrImageAdjustSaturation(image, static_cast<int32_t>(factor));
}
TvrStatus op_effect(TvrImage* image, int32_t kind, double strength) {
  return itvrImageApplyEffect(image, kind, static_cast<int32_t>(strength));
}
TvrStatus op_mirror(TvrImage* image, int32_t d) { return itvrImageMirror(image, d); }
TvrStatus op_rotate(TvrImage* image, int32_t d) { return itvrImageRotate90(image, d); }

}  // namespace

void itvrPictureInstallOps() {
  // Value-initialised, so any operation not assigned below is null.
  TvrImageOps ops{};
  ops.scale = itvrImageScale;
  ops.convert_format = itvrImageConvertFormat;
  ops.load_file = op_load;
  ops.box_filter = itvrImageBoxFilter;
  // This slot gets the most frequent value of the window, not the middle one.
  ops.median_filter = itvrImageMajorityFilter;
  ops.map_pixels = itvrImageMapPixels;
  ops.mirror = op_mirror;
  ops.rotate90 = op_rotate;
  ops.adjust_brightness = itvrImageAdjustBrightness;
  ops.adjust_saturation = op_saturation;
  ops.tile = itvrImageTile;
  ops.apply_effect = op_effect;
  ops.sharpen = itvrImageSharpen;
  ops.convolve3x3 = itvrImageConvolve3x3;
  itvrImageSetOps(&ops);
}
