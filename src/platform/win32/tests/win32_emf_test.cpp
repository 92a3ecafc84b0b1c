// A recording context keeps what is drawn into it as records, and playing
// them draws the same pixels as drawing directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/tests/win32_fixture.h"
#include "platform/win32/win32_emf.h"

namespace {

using w32test::Win32Test;

// Draws one picture twice, once into a recording context and once straight into a bitmap, and
// compares the pixels after the recording is played back. scene is the shared input of both ways,
// so any change to its calls must be matched in the expected record list. draw_into_bitmap gives
// both results an equal 40 x 30 target, as large as the recorded frame.
void scene(HDC dc) {
  HPEN pen = w32_create_pen(PS_SOLID, 1, W32_RGB(255, 0, 0));
  HBRUSH brush = w32_create_solid_brush(W32_RGB(0, 255, 0));
  HGDIOBJ oldPen = w32_select_object(dc, pen);
  HGDIOBJ oldBrush = w32_select_object(dc, brush);
  w32_move_to_ex(dc, 1, 1, nullptr);
  w32_line_to(dc, 30, 20);
  w32_rectangle(dc, 5, 5, 15, 12);
  const POINT tri[3] = {{20, 2}, {38, 2}, {29, 18}};
  w32_polygon(dc, tri, 3);
  HBRUSH blue = w32_create_solid_brush(W32_RGB(0, 0, 255));
  const RECT r{2, 22, 12, 28};
  w32_fill_rect(dc, &r, blue);
  w32_delete_object(blue);
  w32_select_object(dc, oldPen);
  w32_select_object(dc, oldBrush);
  w32_delete_object(pen);
  w32_delete_object(brush);
}

// The drawing comes in as a plain function pointer, so lambdas passed here can't capture; ctx
// carries their data.
std::vector<uint32_t> draw_into_bitmap(void (*draw)(HDC, void*), void* ctx) {
  HDC mem = w32_create_compatible_dc(0);
  HBITMAP bmp = w32_create_bitmap(40, 30, 1, 32, nullptr);
  HGDIOBJ old = w32_select_object(mem, bmp);
  draw(mem, ctx);
  // The bitmap must leave the context before it is deleted, since a selected object refuses
  // deletion.
  w32_select_object(mem, old);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  w32_read_bitmap(bmp, &px, &w, &h);
  w32_delete_object(bmp);
  w32_delete_dc(mem);
  return px;
}

class Emf : public Win32Test {};

TEST_F(Emf, RecordsAndPlaysBackTheSamePixels) {
  const RECT frame{0, 0, 40, 30};
  HDC rec = w32_create_enh_metafile(0, &frame);
  ASSERT_NE(rec, 0u);
  scene(rec);
  const HENHMETAFILE mf = w32_close_enh_metafile(rec);
  ASSERT_NE(mf, 0u);
  EXPECT_EQ(w32_close_enh_metafile(rec), 0u);  // no longer recording
  std::string bytes;
  ASSERT_TRUE(w32_get_enh_metafile_bits(mf, &bytes));

  std::vector<uint32_t> types;
  size_t at = 0;
  W32EmfRecord r;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  while (w32_emf_next(b, bytes.size(), &at, &r)) types.push_back(r.type);
  // The loop ends at the first record it can't step over, so reaching the full size shows that
  // nothing was left unread.
  EXPECT_EQ(at, bytes.size());
  // Creation is recorded at the first select, and the fill rectangle turns into a temporary brush
  // and a blit. The final deletes of pen and brush leave no record.
  const std::vector<uint32_t> want = {EMR_HEADER,        EMR_CREATEPEN,  EMR_SELECTOBJECT,        EMR_CREATEBRUSHINDIRECT,
                                      EMR_SELECTOBJECT,  EMR_MOVETOEX,   EMR_LINETO,              EMR_RECTANGLE,
                                      EMR_POLYGON16,     EMR_CREATEBRUSHINDIRECT, EMR_SELECTOBJECT, EMR_BITBLT,
                                      EMR_SELECTOBJECT,  EMR_DELETEOBJECT, EMR_SELECTOBJECT,      EMR_SELECTOBJECT,
                                      EMR_EOF};
  EXPECT_EQ(types, want);

  const auto direct = draw_into_bitmap([](HDC dc, void*) { scene(dc); }, nullptr);
  const auto played = draw_into_bitmap(
      [](HDC dc, void* ctx) {
        const std::string& bytes = *static_cast<std::string*>(ctx);
        W32EmfPlayer player(dc);
        size_t at = 0;
        W32EmfRecord r;
        while (w32_emf_next(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &at, &r)) player.play(r);
      },
      &bytes);
  EXPECT_EQ(played, direct);
  EXPECT_TRUE(w32_delete_enh_metafile(mf));
  // The handle is gone after the first delete, so a second one fails.
  EXPECT_FALSE(w32_delete_enh_metafile(mf));
}

}  // namespace
