// Metafile records as an embedded object's drawing gives them: converting
// them into a picture ends in a picture or a refusal.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/win32/win32_emf.h"
#include "session/ole/wole_picture.h"
#include "zom_fuzz.h"

namespace {

// The seeds' headers and the conversion in the fuzz entry share this frame, so the drawn
// coordinates, such as the line to (100, 50), fit the area converted.
const RECT kFrame{0, 0, 100, 50};

void seeds(ZomSeeds& out) {
  W32EmfWriter w;
  w.header(kFrame);
  w.createPen(1, PS_SOLID, 2, W32_RGB(255, 0, 0));
  // The number is the one given to createPen; the brush and the font are selected by their own
  // numbers, 2 and 3.
  w.selectObject(1);
  w.moveTo(0, 0);
  w.lineTo(100, 50);
  w.createBrush(2, BS_SOLID, W32_RGB(0, 0, 255));
  w.selectObject(2);
  w.rectangle(RECT{0, 0, 50, 25});
  const POINT tri[3] = {{0, 50}, {100, 50}, {50, 0}};
  w.polygon16(tri, 3);
  w.bitBlt(50, 25, 50, 25, PATCOPY);
  w.createFont(3, -20, true, 0, u"Face");
  w.selectObject(3);
  const char16_t text[] = u"text";
  w.textOut(10, 20, text, 4);
  w.eof();
  out.add("shapes", w.bytes());

  for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
    W32EmfWriter r;
    r.header(kFrame);
    // A negative height means rows stored from the top down: 3 pixels wide, 2 rows.
    BITMAPINFOHEADER h{40, 3, -2, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
    std::string info(40, '\0');
    std::memcpy(info.data(), &h, 40);
    // Four bytes for each of 2^bits palette entries: 8, 64 and 1024 bytes for 1, 4 and 8 bits.
    if (bits <= 8) info += std::string(static_cast<size_t>(4u << bits), '\x7F');
    // Rows are padded to whole 32-bit units: 3 pixels at 24 bits are 72 bits, hence 12 bytes.
    const size_t stride = (3 * bits + 31) / 32 * 4;
    r.stretchDIBits(0, 0, 30, 20, 0, 0, 3, 2, info, std::string(stride * 2, '\x55'), SRCCOPY);
    r.eof();
    out.add("raster" + std::to_string(bits), r.bytes());
  }
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WolePicture picture;
  wole_picture_from_metafile(data, size, kFrame, 0, &picture);
  return 0;
}
