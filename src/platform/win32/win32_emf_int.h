// The recording hooks of enhanced metafiles: the drawing calls of the GDI
// files call these first, outside the layer's lock; each does nothing
// unless the context is recording.
#pragma once

#include <atomic>

#include "platform/win32/win32_gdi.h"

namespace w32int {

extern std::atomic<int> g_emf_recorders;  // recording contexts alive
inline bool emf_any() { return g_emf_recorders.load(std::memory_order_relaxed) != 0; }

void emf_move_to(HDC hdc, int x, int y);
void emf_line_to(HDC hdc, int x, int y);
void emf_polygon(HDC hdc, const POINT* points, int count);
void emf_fill_rect(HDC hdc, const RECT* rect, HBRUSH brush);
void emf_select(HDC hdc, HGDIOBJ object);
void emf_rop2(HDC hdc, int mode);
void emf_text_color(HDC hdc, COLORREF color);
void emf_text_out_w(HDC hdc, int x, int y, const char16_t* text, int count);
void emf_stretch_dibits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                        const BITMAPINFO* info, DWORD rop);

}  // namespace w32int
