#include "launch/pagehost/core/core_calls.h"

#include <string>

#include "basictk/baselib/ziz_reason.h"
#include "basictk/baselib/ziz_text.h"
#include "display/load.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"

namespace {

int queue_state(int* running, int* idle) {
  TvrBgqState4 s{};
  TvrStatus rc = itvrBGQGetState(&s);
  if (rc != TVR_OK) return rc;
  // A task taken but not started is as good as running: its result is on
  // its way.
  *running = s.taken != 0 || s.running != 0;
  *idle = s.queued == 0 && s.taken == 0 && s.running == 0 && s.unmerged == 0;
  return 0;
}

int save_picture(const uint32_t* pixels, int width, int height, bool tiff, const char* path) {
  if (!pixels || !path) return TVR_FAILED;
  TvrImage* image = nullptr;
  TvrStatus rc = TvrImageCreate(&image);
  if (rc != TVR_OK) return rc;
  rc = TvrImageSetData(image, TVR_PIXEL_ARGB, width, height, pixels);
  if (rc == TVR_OK) {
    // The writer narrows the name by the process's code set again: every
    // byte string, UTF-8 or not, names the same file.
    const std::u16string wide = wchar16_from_narrow(path);
    if (rc == TVR_OK) rc = TvrImageSave(image, tiff ? TVR_FORMAT_TIFF : TVR_FORMAT_BMP, wide.c_str());
  }
  TvrImageDelete(image);
  return rc;
}

}  // namespace

PagehostCore pagehost_core_calls() {
  return PagehostCore{&queue_state, &save_picture, &zizReason, &zizNote};
}
