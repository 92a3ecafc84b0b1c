// Pixel formats, contexts and buffers over OSMesa.
//
// OSMesa renders into a framebuffer of its own and copies it out to the
// memory it was given when GL flushes; it never reads that memory back. So a
// context mirrors one block (a window's front surface or back block) at a
// time, and whenever the block may hold pixels the context has not drawn
// (another context or GDI wrote it, or the context mirrored another block)
// the block is loaded into the context before drawing goes on. Each block
// carries a generation that moves whenever someone other than its mirroring
// context changes it.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/wgl/wgl.h"

#include <GL/glext.h>
#include <GL/osmesa.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win32/win32_display.h"
#include "platform/win32/win32_surface.h"

namespace {

struct WindowState {
  int format = 0;
  std::shared_ptr<W32SurfaceBlock> back;  // double-buffered formats, made on first use
  uint64_t front_gen = 1;
  uint64_t back_gen = 1;
};

struct Context {
  int format = 0;
  PIXELFORMATDESCRIPTOR pfd{};
  OSMesaContext os = nullptr;
  HGLRC share = 0;  // lists to take when the OSMesa context is made
  bool has_thread = false;
  std::thread::id thread;
  HWND hwnd = 0;
  HDC hdc = 0;
  bool front = false;  // the buffer chosen
  // The block the OSMesa framebuffer mirrors, and its generation then.
  std::shared_ptr<W32SurfaceBlock> resident;
  uint64_t resident_gen = 0;
};

struct State {
  std::recursive_mutex lock;
  std::vector<WglFormat> formats = wgl_default_formats();
  std::map<HWND, WindowState> windows;
  std::map<HGLRC, Context> contexts;
  HGLRC next = 1;
};

State& state() {
  static State s;
  return s;
}
using Lock = std::lock_guard<std::recursive_mutex>;

thread_local HGLRC t_current = 0;

bool fail(DWORD code) {
  w32_set_last_error(code);
  return false;
}

Context* find_context(State& s, HGLRC h) {
  auto it = s.contexts.find(h);
  return it == s.contexts.end() ? nullptr : &it->second;
}

Context* current(State& s) { return t_current ? find_context(s, t_current) : nullptr; }

bool double_buffered(const Context& c) { return c.pfd.dwFlags & PFD_DOUBLEBUFFER; }

// The block a context draws into on its window now; null when the window is
// gone. Back blocks follow the window's size.
std::shared_ptr<W32SurfaceBlock> target_block(State& s, Context& c, uint64_t** gen) {
  auto front = w32_surface_block(c.hwnd);
  auto it = s.windows.find(c.hwnd);
  if (!front || it == s.windows.end()) return nullptr;
  WindowState& w = it->second;
  if (c.front || !double_buffered(c)) {
    *gen = &w.front_gen;
    return front;
  }
  if (!w.back || w.back->width != front->width || w.back->height != front->height) {
    auto block = std::make_shared<W32SurfaceBlock>();
    block->width = front->width;
    block->height = front->height;
    block->pixels.assign(front->pixels.size(), 0);
    w.back = std::move(block);
    w.back_gen++;
  }
  *gen = &w.back_gen;
  return w.back;
}

constexpr int kUploadBandBytes = 4 << 20;

// Loads rows [top, bottom) x columns [left, right) of the block into the
// current context's framebuffer, leaving every GL state as it was; finished
// unless asked not to (a flush copies the framebuffer out).
void upload(const W32SurfaceBlock& b, RECT r, bool finish = true) {
  r = RECT{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, b.width), std::min(r.bottom, b.height)};
  if (r.left >= r.right || r.top >= r.bottom) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_BLEND, GL_COLOR_LOGIC_OP, GL_SCISSOR_TEST,
                     GL_FOG, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_DITHER})
    glDisable(cap);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  for (GLenum p : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(p, 1.0f);
  for (GLenum p : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(p, 0.0f);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, b.width);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, r.left);
  glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
  glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  GLint unpack_buffer = 0;  // not on the attribute stacks
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_buffer);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  // Block rows run top down, GL rows bottom up: start at the top edge and
  // draw downwards. Mesa draws pixels through a texture of their size that
  // it keeps until the drawing is done: bands of rows, each finished, hold
  // that to a bounded size whatever the window's.
  glPixelZoom(1.0f, -1.0f);
  const int width = r.right - r.left;
  const int band = std::max(1, kUploadBandBytes / (width * 4));
  for (int top = r.top; top < r.bottom; top += band) {
    glPixelStorei(GL_UNPACK_SKIP_ROWS, top);
    glWindowPos2i(r.left, b.height - top);
    glDrawPixels(width, std::min(band, r.bottom - top), GL_BGRA, GL_UNSIGNED_BYTE, b.pixels.data());
    if (finish) glFinish();
  }
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack_buffer));
  glPopClientAttrib();
  glPopAttrib();
}

// Loads the whole block into the framebuffer. Drawing the pixels costs a
// textured pass over the window; a block of one value (as a new back buffer
// is) is a clear, leaving every GL state as it was.
void load(const W32SurfaceBlock& b) {
  const std::vector<uint32_t>& p = b.pixels;
  if (p.empty()) return;
  const uint32_t v = p[0];
  if (!std::all_of(p.begin(), p.end(), [v](uint32_t x) { return x == v; }))
    return upload(b, RECT{0, 0, b.width, b.height});
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DITHER);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
               static_cast<float>(v & 0xFF) / 255.0f, static_cast<float>(v >> 24) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
}

// How the framebuffer of c, flushed into the back block it mirrors, holds
// b: a front the swap handed over holds it exactly, a front the swap copied
// but for the alpha, which is 0 there.
enum class Holds { No, Exactly, ButAlpha };
Holds holds(State& s, const Context& c, const W32SurfaceBlock& b) {
  auto it = s.windows.find(c.hwnd);
  if (it == s.windows.end()) return Holds::No;
  const WindowState& w = it->second;
  if (!w.back || c.resident != w.back || c.resident_gen != w.back_gen || w.back->width != b.width ||
      w.back->height != b.height || w.back->pixels.size() != b.pixels.size())
    return Holds::No;
  const uint32_t* from = w.back->pixels.data();
  const uint32_t* to = b.pixels.data();
  uint32_t differs = 0, differs_but_alpha = 0;
  for (size_t i = 0, n = b.pixels.size(); i < n; ++i) {
    differs |= to[i] ^ from[i];
    differs_but_alpha |= to[i] ^ (from[i] & 0xFFFFFF);
  }
  return differs == 0 ? Holds::Exactly : differs_but_alpha == 0 ? Holds::ButAlpha : Holds::No;
}

// The alpha of the whole framebuffer set to 0, every GL state as it was.
void clear_alpha() {
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DITHER);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
}

// Points the current OSMesa binding of c (current on this thread) at the
// block its window and buffer choice give, loading the block when the
// framebuffer does not mirror it. flushed: the caller has just flushed the
// framebuffer into the block it mirrored. A front block that the swap left
// as the back's (handed over, or copied) needs nothing, or only its alpha:
// drawing its pixels costs a textured pass over the window.
bool bind(State& s, Context& c, bool flushed = false) {
  uint64_t* gen = nullptr;
  auto block = target_block(s, c, &gen);
  if (!block || block->width < 1 || block->height < 1) return fail(ERROR_INVALID_PARAMETER);
  const bool mirrored = c.resident == block && c.resident_gen == *gen;
  const Holds held = flushed && !mirrored ? holds(s, c, *block) : Holds::No;
  if (!OSMesaMakeCurrent(c.os, block->pixels.data(), GL_UNSIGNED_BYTE, block->width, block->height))
    return fail(ERROR_INVALID_PIXEL_FORMAT);
  OSMesaPixelStore(OSMESA_Y_UP, 0);  // block rows run top down
  if (held == Holds::ButAlpha) clear_alpha();
  else if (held == Holds::No && !mirrored) load(*block);
  c.resident = block;
  c.resident_gen = *gen;
  return true;
}

// The context stops drawing into its block for now: its output goes into
// the block, which so moves to a new generation that the context mirrors.
void settle(State& s, Context& c) {
  if (!c.resident) return;
  glFinish();
  auto it = s.windows.find(c.hwnd);
  if (it == s.windows.end()) return;
  WindowState& w = it->second;
  uint64_t* gen = c.resident == w.back ? &w.back_gen : &w.front_gen;
  c.resident_gen = ++*gen;
}

void release_current(State& s) {
  if (Context* c = current(s)) {
    settle(s, *c);
    c->has_thread = false;
    c->hdc = 0;
  }
  OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
  t_current = 0;
}

// Mesa takes the buffers of every draw (vertex segments, bins, uploads of
// client arrays; a few hundred kilobytes to a megabyte each) from malloc and
// gives them back at once. With the C library's sliding thresholds a frame's
// last free trimmed the heap or unmapped the block, so the next frame took
// the same memory fresh from the kernel, a page fault per page. Fixed
// thresholds keep those blocks in the heap for the next frame; blocks of
// 8 MB and more (model arrays) are still mapped on their own.
void keep_draw_buffers() {
  static const bool kept = [] {
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return true;
  }();
  (void)kept;
}

bool make_os_context(State& s, Context& c, int depth = 0) {
  if (c.os) return true;
  keep_draw_buffers();
  OSMesaContext share = nullptr;
  if (Context* sc = find_context(s, c.share)) {
    if (depth > 64 || !make_os_context(s, *sc, depth + 1)) return false;
    share = sc->os;
  }
  c.os = OSMesaCreateContextExt(OSMESA_BGRA, c.pfd.cDepthBits, c.pfd.cStencilBits, c.pfd.cAccumBits, share);
  return c.os != nullptr;
}

// ---- Surface hooks: GDI and the window layer tell us about front buffers ----

// The current context of this thread when it draws into hwnd's front.
Context* front_user(State& s, HWND hwnd) {
  Context* c = current(s);
  if (!c || c->hwnd != hwnd || !c->resident) return nullptr;
  auto it = s.windows.find(hwnd);
  if (it == s.windows.end() || c->resident == it->second.back) return nullptr;
  return c;
}

void hook_before(HWND hwnd, bool, void*) {
  State& s = state();
  Lock l(s.lock);
  if (front_user(s, hwnd)) glFinish();
}

void hook_after(HWND hwnd, const RECT& r, void*) {
  State& s = state();
  Lock l(s.lock);
  auto it = s.windows.find(hwnd);
  if (it == s.windows.end()) return;
  uint64_t gen = ++it->second.front_gen;
  if (Context* c = front_user(s, hwnd)) {
    upload(*c->resident, r);
    c->resident_gen = gen;
  }
}

void hook_changed(HWND hwnd, bool gone, void*) {
  State& s = state();
  Lock l(s.lock);
  Context* c = current(s);
  bool mine = c && c->hwnd == hwnd;
  if (gone) {
    if (mine) release_current(s);
    for (auto& [h, ctx] : s.contexts)
      if (ctx.hwnd == hwnd && !ctx.has_thread) ctx.hwnd = 0, ctx.resident.reset();
    s.windows.erase(hwnd);
    return;
  }
  if (!mine) return;
  // A new size. The old front block holds what GL drew so far once it is
  // finished; keep the part the new block covers, then draw into the new one.
  auto front = w32_surface_block(hwnd);
  auto it = s.windows.find(hwnd);
  if (front && it != s.windows.end() && c->resident && c->resident != it->second.back &&
      c->resident != front) {
    glFinish();
    const W32SurfaceBlock& old = *c->resident;
    for (int y = 0; y < std::min(old.height, front->height); ++y)
      for (int x = 0; x < std::min(old.width, front->width); ++x)
        front->pixels[static_cast<size_t>(y) * front->width + x] =
            old.pixels[static_cast<size_t>(y) * old.width + x] & 0xFFFFFF;
    it->second.front_gen++;
  }
  bind(s, *c);
}

const W32SurfaceHooks kHooks = {hook_before, hook_after, hook_changed, nullptr};

void install_hooks() {
  static const bool installed = (w32_surface_set_hooks(&kHooks), true);
  (void)installed;
}

HWND window_of(HDC hdc) { return w32_window_from_dc(hdc); }

PIXELFORMATDESCRIPTOR base_pfd(uint32_t flags) {
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  p.nVersion = 1;
  p.dwFlags = flags;
  p.iPixelType = PFD_TYPE_RGBA;
  p.cColorBits = 32;
  p.cRedBits = p.cGreenBits = p.cBlueBits = p.cAlphaBits = 8;
  // The bytes of an OSMesa BGRA pixel, as shifts in a 32-bit word.
  p.cBlueShift = 0;
  p.cGreenShift = 8;
  p.cRedShift = 16;
  p.cAlphaShift = 24;
  p.cDepthBits = 24;
  p.cStencilBits = 8;
  p.iLayerType = PFD_MAIN_PLANE;
  return p;
}

}  // namespace

static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "descriptors are 40 bytes, as the callers pass them");

std::vector<WglFormat> wgl_default_formats() {
  const uint32_t common = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT;
  return {WglFormat{base_pfd(common | PFD_DOUBLEBUFFER | PFD_SWAP_COPY), false},
          WglFormat{base_pfd(common | PFD_SUPPORT_GDI), false}};
}

void wgl_test_set_formats(const std::vector<WglFormat>& formats) {
  State& s = state();
  Lock l(s.lock);
  s.formats = formats;
}

void wgl_test_reset() {
  State& s = state();
  Lock l(s.lock);
  release_current(s);
  for (auto& [h, c] : s.contexts)
    if (c.os) OSMesaDestroyContext(c.os);
  s.contexts.clear();
  s.windows.clear();
  s.formats = wgl_default_formats();
}

// ---- Pixel formats --------------------------------------------------------------

int wgl_describe_pixel_format(HDC hdc, int index, UINT size, PIXELFORMATDESCRIPTOR* out) {
  if (w32_get_device_caps(hdc, PLANES) == 0) return fail(ERROR_INVALID_HANDLE), 0;  // not a context
  State& s = state();
  Lock l(s.lock);
  int n = static_cast<int>(s.formats.size());
  if (!out) return n;
  if (index < 1 || index > n) return fail(ERROR_INVALID_PARAMETER), 0;
  if (size < sizeof(PIXELFORMATDESCRIPTOR)) return fail(ERROR_INVALID_PARAMETER), 0;
  *out = s.formats[index - 1].pfd;
  return n;
}

int wgl_choose_pixel_format(HDC hdc, const PIXELFORMATDESCRIPTOR* req) {
  if (!req) return fail(ERROR_INVALID_PARAMETER), 0;
  if (w32_get_device_caps(hdc, PLANES) == 0) return fail(ERROR_INVALID_HANDLE), 0;
  State& s = state();
  Lock l(s.lock);
  const uint32_t caps = PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL;
  int fallback = 0;
  for (size_t i = 0; i < s.formats.size(); ++i) {
    const PIXELFORMATDESCRIPTOR& f = s.formats[i].pfd;
    if ((f.dwFlags & req->dwFlags & caps) != (req->dwFlags & caps)) continue;
    if (!(req->dwFlags & PFD_DOUBLEBUFFER_DONTCARE) &&
        (f.dwFlags & PFD_DOUBLEBUFFER) != (req->dwFlags & PFD_DOUBLEBUFFER))
      continue;
    if (!(req->dwFlags & PFD_STEREO_DONTCARE) && (f.dwFlags & PFD_STEREO) != (req->dwFlags & PFD_STEREO)) continue;
    if (f.iPixelType != req->iPixelType) continue;
    if (!fallback) fallback = static_cast<int>(i) + 1;
    bool depth_ok = (req->dwFlags & PFD_DEPTH_DONTCARE) || f.cDepthBits >= req->cDepthBits;
    if (f.cColorBits >= req->cColorBits && depth_ok && f.cStencilBits >= req->cStencilBits)
      return static_cast<int>(i) + 1;
  }
  return fallback;
}

BOOL wgl_set_pixel_format(HDC hdc, int index, const PIXELFORMATDESCRIPTOR*) {
  install_hooks();
  HWND hwnd = window_of(hdc);
  if (!hwnd) return fail(ERROR_INVALID_HANDLE);
  State& s = state();
  Lock l(s.lock);
  if (index < 1 || index > static_cast<int>(s.formats.size())) return fail(ERROR_INVALID_PIXEL_FORMAT);
  const WglFormat& f = s.formats[index - 1];
  if (f.refuse_set || (f.pfd.dwFlags & PFD_STEREO) || f.pfd.iPixelType != PFD_TYPE_RGBA)
    return fail(ERROR_INVALID_PIXEL_FORMAT);
  auto it = s.windows.find(hwnd);
  if (it != s.windows.end() && it->second.format) return fail(ERROR_INVALID_PIXEL_FORMAT);
  if (!w32_surface_set_shared(hwnd, true)) return fail(ERROR_INVALID_HANDLE);
  s.windows[hwnd].format = index;
  return 1;
}

int wgl_get_pixel_format(HDC hdc) {
  HWND hwnd = window_of(hdc);
  State& s = state();
  Lock l(s.lock);
  auto it = s.windows.find(hwnd);
  if (!hwnd || it == s.windows.end()) return fail(ERROR_INVALID_PIXEL_FORMAT), 0;
  return it->second.format;
}

// ---- Contexts ----------------------------------------------------------------------

HGLRC wgl_create_context(HDC hdc) {
  HWND hwnd = window_of(hdc);
  State& s = state();
  Lock l(s.lock);
  auto it = s.windows.find(hwnd);
  if (!hwnd || it == s.windows.end() || !it->second.format) return fail(ERROR_INVALID_PIXEL_FORMAT), 0;
  int format = it->second.format;
  if (format > static_cast<int>(s.formats.size())) return fail(ERROR_INVALID_PIXEL_FORMAT), 0;
  HGLRC h = s.next++;
  Context& c = s.contexts[h];
  c.format = format;
  c.pfd = s.formats[format - 1].pfd;
  c.front = !double_buffered(c);
  return h;
}

BOOL wgl_delete_context(HGLRC context) {
  State& s = state();
  Lock l(s.lock);
  Context* c = find_context(s, context);
  if (!c) return fail(ERROR_INVALID_HANDLE);
  if (c->has_thread && c->thread != std::this_thread::get_id()) return fail(ERROR_BUSY);
  if (t_current == context) release_current(s);
  if (c->os) OSMesaDestroyContext(c->os);
  for (auto& [h, other] : s.contexts)
    if (other.share == context) other.share = 0;  // lists not yet taken are not taken
  s.contexts.erase(context);
  return 1;
}

BOOL wgl_make_current(HDC hdc, HGLRC context) {
  State& s = state();
  Lock l(s.lock);
  if (!context) {
    release_current(s);
    return 1;
  }
  Context* c = find_context(s, context);
  if (!c) return fail(ERROR_INVALID_HANDLE);
  if (c->has_thread && c->thread != std::this_thread::get_id()) return fail(ERROR_BUSY);
  // Already current on this window: nothing to finish or load (resizes
  // rebind through the surface hooks).
  if (t_current == context && c->hdc == hdc) return 1;
  HWND hwnd = window_of(hdc);
  auto it = s.windows.find(hwnd);
  if (!hwnd || it == s.windows.end() || it->second.format != c->format) return fail(ERROR_INVALID_PIXEL_FORMAT);
  if (Context* old = current(s)) {
    settle(s, *old);
    old->has_thread = false;
  }
  t_current = 0;
  if (!make_os_context(s, *c)) {
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    return fail(ERROR_INVALID_PIXEL_FORMAT);
  }
  if (c->hwnd != hwnd) c->resident.reset();
  c->hwnd = hwnd;
  c->hdc = hdc;
  if (!bind(s, *c)) {
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    return 0;
  }
  c->has_thread = true;
  c->thread = std::this_thread::get_id();
  t_current = context;
  return 1;
}

HGLRC wgl_get_current_context() { return t_current; }

HDC wgl_get_current_dc() {
  State& s = state();
  Lock l(s.lock);
  Context* c = current(s);
  return c ? c->hdc : 0;
}

BOOL wgl_share_lists(HGLRC source, HGLRC target) {
  State& s = state();
  Lock l(s.lock);
  Context* src = find_context(s, source);
  Context* dst = find_context(s, target);
  if (!src || !dst || source == target) return fail(ERROR_INVALID_HANDLE);
  if (dst->os || dst->share) return fail(ERROR_BUSY);  // its lists exist already
  int steps = 0;
  for (Context* p = src; p; p = find_context(s, p->share))
    if (p == dst || ++steps > 64) return fail(ERROR_INVALID_PARAMETER);
  dst->share = source;
  return 1;
}

// ---- Buffers ------------------------------------------------------------------------

BOOL wgl_draw_buffer(GLenum buffer) {
  State& s = state();
  Lock l(s.lock);
  Context* c = current(s);
  if (!c) return fail(ERROR_INVALID_HANDLE);
  bool front;
  switch (buffer) {
    case GL_FRONT:
    case GL_FRONT_LEFT:
    case GL_FRONT_RIGHT: front = true; break;
    case GL_BACK:
    case GL_BACK_LEFT:
    case GL_BACK_RIGHT:
      if (!double_buffered(*c)) return fail(ERROR_INVALID_PARAMETER);
      front = false;
      break;
    default: return fail(ERROR_INVALID_PARAMETER);
  }
  if (front == c->front) return 1;
  settle(s, *c);
  c->front = front;
  return bind(s, *c, true);
}

GLenum wgl_get_draw_buffer() {
  State& s = state();
  Lock l(s.lock);
  Context* c = current(s);
  return !c ? GL_NONE : c->front ? GL_FRONT : GL_BACK;
}

namespace {

// Marks the framebuffer drawn without changing it: OSMesa copies it out to
// the bound block at a flush only when something was drawn since the last.
void mark_drawn() {
  W32SurfaceBlock one;
  one.width = one.height = 1;
  one.pixels.resize(1);
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  for (GLenum p : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(p, 1.0f);
  for (GLenum p : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(p, 0.0f);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  GLint pack_buffer = 0;  // not on the attribute stacks
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
  glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, one.pixels.data());
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
  glPopClientAttrib();
  glPopAttrib();
  // Not finished: the next flush copies the frame out once.
  upload(one, RECT{0, 0, 1, 1}, false);
}

// The swap hands the finished back block to the window as its front and
// takes the old front as the next back, so the frame reaches the screen in
// the presenter's one pass over the window. Only for the context that
// drew it on this thread, alone on the window: the framebuffer still holds
// the frame, which the new back takes at the next flush (as a copying swap
// leaves it). Otherwise the back is copied.
bool exchange(State& s, Context& c, WindowState& w, HWND hwnd) {
  if (c.resident != w.back || c.resident_gen != w.back_gen) return false;
  for (auto& [h, other] : s.contexts)
    if (&other != &c && other.hwnd == hwnd && other.has_thread) return false;
  std::shared_ptr<W32SurfaceBlock> next = w.back;
  if (!w32_surface_exchange(hwnd, &next)) return false;
  if (!OSMesaMakeCurrent(c.os, next->pixels.data(), GL_UNSIGNED_BYTE, next->width, next->height)) {
    w32_surface_exchange(hwnd, &next);  // the frame goes back where it was
    return false;
  }
  OSMesaPixelStore(OSMESA_Y_UP, 0);
  mark_drawn();
  // Other contexts of the window load whichever block they draw on next.
  for (auto& [h, other] : s.contexts)
    if (&other != &c && other.hwnd == hwnd) other.resident.reset();
  w.back = std::move(next);
  ++w.front_gen;
  c.resident = w.back;
  c.resident_gen = ++w.back_gen;
  return true;
}

BOOL swap_locked(HWND hwnd) {
  State& s = state();
  Lock l(s.lock);
  auto it = s.windows.find(hwnd);
  if (!hwnd || it == s.windows.end() || !it->second.format) return fail(ERROR_INVALID_HANDLE);
  Context* c = current(s);
  bool drawing_here = c && c->hwnd == hwnd;
  if (drawing_here) glFinish();
  WindowState& w = it->second;
  const WglFormat& f = s.formats[static_cast<size_t>(w.format) - 1];
  if (!(f.pfd.dwFlags & PFD_DOUBLEBUFFER) || !w.back) return 1;
  if (drawing_here && exchange(s, *c, w, hwnd)) return 1;
  auto front = w32_surface_block(hwnd);
  if (!front) return fail(ERROR_INVALID_HANDLE);
  const int cw = std::min(front->width, w.back->width), ch = std::min(front->height, w.back->height);
  for (int y = 0; y < ch; ++y) {
    const uint32_t* from = &w.back->pixels[static_cast<size_t>(y) * w.back->width];
    uint32_t* to = &front->pixels[static_cast<size_t>(y) * front->width];
    for (int x = 0; x < cw; ++x) to[x] = from[x] & 0xFFFFFF;
  }
  uint64_t gen = ++w.front_gen;
  if (drawing_here && c->resident == front) {  // the context draws on the front: show it the copy
    upload(*front, RECT{0, 0, cw, ch});
    c->resident_gen = gen;
  }
  return 1;
}

}  // namespace

BOOL wgl_swap_buffers(HDC hdc) {
  HWND hwnd = window_of(hdc);
  if (!swap_locked(hwnd)) return 0;
  // The finished frame goes to the screen when the window is shown on one.
  w32_display_frame(hwnd);
  return 1;
}
