/*
 * Answers lookups in the library's constant tables of strings, dialog sizes and bitmaps by walking
 * them from the start. Bitmaps are stored as runs and unpacked into a vector on each request;
 * loading one makes a new win32 bitmap from those pixels.
 */
#include "control/ctlres/ctlres.h"

#include <strings.h>

#include "control/ctlres/ctlres_int.h"

namespace {

struct StringRes {
  int id;
  const char* text;
};
// Rate labels do not follow from their ids by arithmetic: 32792 is "10" but 32793 is "15".
const StringRes kStrings[] = {
    {IDS_QJACTIVEX, "Vistrel Raredud"},
    {IDS_QJACTIVEX_PPG, "Vistrel Raredud Property Page"},
    {IDS_QJACTIVEX_PPG_CAPTION, "General"},
    {32783, "1"},  {32784, "2"},  {32785, "3"},  {32786, "4"},  {32787, "5"},
    {32788, "6"},  {32789, "7"},  {32790, "8"},  {32791, "9"},  {32792, "10"},
    {32793, "15"}, {32794, "20"}, {32795, "25"}, {32796, "Off"},
};

const CtlDialogTemplate kDialogs[] = {
    {IDD_PROPPAGE_QJACTIVEX, 250, 62}, {IDD_COPYRIGHT, 432, 16}, {IDD_BANNER, 406, 50},
    {IDD_VIEWER, 380, 177},           {IDD_TOOLBAR, 330, 24},
};

const CtlBitmapRes* find_bitmap(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < kCtlBitmapCount; ++i)
    if (strcasecmp(kCtlBitmaps[i].name, name) == 0) return &kCtlBitmaps[i];
  return nullptr;
}

}  // namespace

const char* ctlres_string(int id) {
  for (const StringRes& s : kStrings)
    if (s.id == id) return s.text;
  return nullptr;
}

const CtlDialogTemplate* ctlres_dialog(int id) {
  for (const CtlDialogTemplate& d : kDialogs)
    if (d.id == id) return &d;
  return nullptr;
}

bool ctlres_bitmap_pixels(const char* name, std::vector<uint32_t>* out, int* width, int* height) {
  const CtlBitmapRes* b = find_bitmap(name);
  if (!b) return false;
  size_t total = static_cast<size_t>(b->width) * b->height;
  out->clear();
  out->reserve(total);
  // Each run is a repeat count followed by a pixel value. With 10 pixels in total, runs of 6 and 7
  // give 6 and 4, since the second is cut to the room left.
  for (size_t i = 0; i < b->run_count && out->size() < total; ++i) {
    size_t n = b->runs[2 * i];
    if (n > total - out->size()) n = total - out->size();
    out->insert(out->end(), n, b->runs[2 * i + 1]);
  }
  // Runs that end early leave the rest as zero pixels, so the vector matches width times height.
  out->resize(total, 0);
  *width = b->width;
  *height = b->height;
  return true;
}

HBITMAP ctlres_load_bitmap(const char* name) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!ctlres_bitmap_pixels(name, &px, &w, &h)) return 0;
  return w32_create_bitmap(w, h, 1, 32, px.data());
}
