/*
 * Holds the control's string and dialog tables and expands its run-length coded pictures into
 * pixels. ctlres_install passes the mfc layer the table from ctlres_resources, which is built on
 * the first call and kept, along with the pixel buffers it points into. ctlres_bitmap_pixels goes
 * around that table and decodes straight into the caller's vector, so it needs no installation.
 */
#include "ctlres/ctlres.h"

#include <strings.h>

#include <string>

#include "ctlres/ctlres_int.h"

namespace {

const AfxStringResource kStrings[] = {
    {IDS_QJACTIVEX, "Vistrel Raredud"},
    {IDS_QJACTIVEX_PPG, "Vistrel Raredud Property Page"},
    {IDS_QJACTIVEX_PPG_CAPTION, "General"},
    {32783, "1"},  {32784, "2"},  {32785, "3"},  {32786, "4"},  {32787, "5"},
    {32788, "6"},  {32789, "7"},  {32790, "8"},  {32791, "9"},  {32792, "10"},
    {32793, "15"}, {32794, "20"}, {32795, "25"}, {32796, "Off"},
};

const AfxDialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX_QJACTIVEX, 234, 72}, {IDD_PROPPAGE_QJACTIVEX, 250, 62}, {IDD_COPYRIGHT, 432, 16}, {IDD_BANNER, 406, 50},
    {IDD_VIEWER, 380, 177},           {IDD_TOOLBAR, 330, 24},
};

const CtlBitmapRes* find_bitmap(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < kCtlBitmapCount; ++i)
    if (strcasecmp(kCtlBitmaps[i].name, name) == 0) return &kCtlBitmaps[i];
  return nullptr;
}

// Always yields width * height pixels: surplus runs are cut and a shortfall is filled with 0. For
// 4 pixels and two runs of 3, the second adds only 1.
void decode(const CtlBitmapRes& b, std::vector<uint32_t>* out) {
  size_t total = static_cast<size_t>(b.width) * b.height;
  out->clear();
  out->reserve(total);
  for (size_t i = 0; i < b.run_count && out->size() < total; ++i) {
    size_t n = b.runs[2 * i];
    if (n > total - out->size()) n = total - out->size();
    out->insert(out->end(), n, b.runs[2 * i + 1]);
  }
  out->resize(total, 0);
}

// The decoded bitmaps and the table over them, made once.
struct Table {
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<AfxBitmapResource> bitmaps;
  AfxResources resources{};
  Table() {
    pixels.resize(kCtlBitmapCount);
    for (int i = 0; i < kCtlBitmapCount; ++i) {
      const CtlBitmapRes& b = kCtlBitmaps[i];
      decode(b, &pixels[i]);
      UINT id = std::string(b.name) == "TOOLBOX" ? IDB_QJACTIVEX : 0;
      bitmaps.push_back({b.name, id, b.width, b.height, pixels[i].data()});
    }
    // Taken after the last push_back, since a growing vector may move its elements and leave
    // bitmaps.data() stale.
    resources = {kDialogs,       sizeof kDialogs / sizeof kDialogs[0], bitmaps.data(), bitmaps.size(),
                 kStrings,       sizeof kStrings / sizeof kStrings[0]};
  }
};

}  // namespace

const AfxResources* ctlres_resources() {
  static const Table table;
  return &table.resources;
}

void ctlres_install() { AfxSetResources(ctlres_resources()); }

bool ctlres_bitmap_pixels(const char* name, std::vector<uint32_t>* out, int* width, int* height) {
  const CtlBitmapRes* b = find_bitmap(name);
  if (!b) return false;
  decode(*b, out);
  *width = b->width;
  *height = b->height;
  return true;
}
