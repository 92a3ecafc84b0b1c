// Window surfaces of the win32 layer: the memory pixels of a window's
// client area, for tests that read them and for the GL layer that draws
// into them.
//
// A surface block is the client area's pixels, rows top first, one 32-bit
// word 0xXXRRGGBB a pixel: the top byte carries no colour, and every reader
// ignores it (a GL frame leaves its alpha there). The window owns
// its current block; holders of the shared pointer keep an old block alive
// after a resize replaced it, so a pointer handed to a renderer never
// dangles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32/win32.h"

struct W32SurfaceBlock {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width x height
};

// The window's current block; null for a bad handle.
std::shared_ptr<W32SurfaceBlock> w32_surface_block(HWND hwnd);

// Puts *block in place of the window's current block and hands that one
// back in *block, when both have the window's client size: a renderer's
// finished buffer becomes the window's pixels without a copy. No hooks run
// (the caller is the renderer sharing the surface). False, with nothing
// changed, for a bad handle, a null block or another size.
bool w32_surface_exchange(HWND hwnd, std::shared_ptr<W32SurfaceBlock>* block);

// Copies the window's client pixels with the top byte cleared (after the
// hooks below had their say). False for a bad handle.
bool w32_read_surface(HWND hwnd, std::vector<uint32_t>* out, int* width, int* height);
// One pixel, 0x00RRGGBB; 0xFFFFFFFF outside the client area or for a bad
// handle.
uint32_t w32_surface_pixel(HWND hwnd, int x, int y);
// A bitmap's pixels (monochrome bitmaps read 0 or 1 a pixel), top row first.
bool w32_read_bitmap(uintptr_t bitmap, std::vector<uint32_t>* out, int* width, int* height);

// Hooks for surfaces that another renderer shares (w32_surface_set_shared).
// They run on the thread that uses GDI or reads the surface, never under the
// layer's lock. Each slot may be null.
struct W32SurfaceHooks {
  // GDI (or a reader) is about to read or write the window's pixels: a
  // renderer with pending output puts it into the block first.
  void (*before_access)(HWND hwnd, bool write, void* ctx);
  // GDI changed the pixels of rect (client coordinates, clipped).
  void (*after_write)(HWND hwnd, const RECT& rect, void* ctx);
  // The window's block was replaced (its size changed), or with gone the
  // window is being destroyed.
  void (*changed)(HWND hwnd, bool gone, void* ctx);
  void* ctx;
};
// One set of hooks for the process; null removes them. The hooks must
// outlive their installation.
void w32_surface_set_hooks(const W32SurfaceHooks* hooks);
// Marks the surface as shared: the hooks run for its accesses and changes.
BOOL w32_surface_set_shared(HWND hwnd, bool shared);
