// The pixel-format choice, the OpenGL configuration and the named device
// functions of graphics type 7.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basictk/report/dbg_err.h"
#include "basictk/life/zom_life.h"
#include "basictk/bind/vyk_bind.h"
#include "platform/win32/win32_gdi.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"

namespace {

// Format numbers start at 1, so -1 can mark a missing choice. The other members are zero, and the
// strings null until the first capability check.
tvri_ogl_config initial_config() {
  tvri_ogl_config c{};
  c.single_pfd_index = c.double_pfd_index = c.stereo_pfd_index = -1;
  return c;
}
tvri_ogl_config g_config = initial_config();

// Code 3303 turns on the step-by-step trace of the choice; any nonzero code is enough for the
// failure and override messages.
bool at_3303() { return dbg_code_get() == 3303; }
bool debugging() { return dbg_code_get() != 0; }

// The copy outlives the context it was read from, which the choice deletes soon after. The result
// is malloc memory owned by the caller, or null when malloc fails.
char* copy_string(GLenum name) {
  // Without a current context GL has no strings: they count as empty.
  const char* s = wgl_get_current_context() ? reinterpret_cast<const char*>(glGetString(name)) : nullptr;
  if (!s) s = "";
  size_t n = strlen(s) + 1;
  char* out = static_cast<char*>(malloc(n));
  if (out) memcpy(out, s, n);
  return out;
}

// Takes ownership of value and frees the old string. This matters because one run of the choice
// checks the capabilities twice.
void replace(char** field, char* value) {
  free(*field);
  *field = value;
}

const char* str(const char* s) { return s ? s : ""; }

// The whole renderer string has to match; a longer string that merely contains one of the names
// does not count.
bool is_zlxp(const char* renderer) {
  static const char* const kNames[] = {"ZLXp-E1", "ZLXp-E3", "ZLXp-L1", "ZLXp-L2"};
  for (const char* n : kNames)
    if (strcmp(str(renderer), n) == 0) return true;
  return false;
}

// Colour bits the renderer needs of the double-buffered choice (E1 and E3)
// or of the single-buffered one (E1 only).
bool colour_bits_ok(const PIXELFORMATDESCRIPTOR& p, bool double_choice) {
  // Reads the renderer name stored by tvri_ogl_check_capabilities, so that call has to come before
  // any format is judged.
  const char* r = str(g_config.renderer);
  if (strcmp(r, "ZLXp-E1") == 0) return p.cRedBits == 2 && p.cGreenBits == 3 && p.cBlueBits == 2;
  if (double_choice && strcmp(r, "ZLXp-E3") == 0)
    return p.cRedBits == 4 && p.cGreenBits == 4 && p.cBlueBits == 4;
  return true;
}

bool generic(const PIXELFORMATDESCRIPTOR& p) { return p.dwFlags & PFD_GENERIC_FORMAT; }

// A non-generic format always beats a generic one and is never replaced by
// one; within a class more depth wins, and at equal depth stencil bits.
bool better(int32_t current_index, const PIXELFORMATDESCRIPTOR& current,
            const PIXELFORMATDESCRIPTOR& p) {
  // Without a current choice the candidate wins at once, and the empty descriptor is not looked
  // at.
  if (current_index == -1) return true;
  if (generic(current) && !generic(p)) return true;
  // At equal depth only the candidate's stencil bits are tested, not compared: of two 24-bit
  // formats that both have stencil bits, the later one is kept.
  bool deeper = p.cDepthBits > current.cDepthBits ||
                (p.cDepthBits == current.cDepthBits && p.cStencilBits > 0);
  // Keeps a generic candidate from replacing a non-generic choice, however deep it is: generic
  // with 32 depth bits loses to non-generic with 16.
  return deeper && (!generic(p) || generic(current));
}

void take(int32_t* index, PIXELFORMATDESCRIPTOR* pfd, int32_t i, const PIXELFORMATDESCRIPTOR& p) {
  *index = i;
  *pfd = p;
}

// An override variable naming a format DescribePixelFormat accepts.
void apply_override(const char* variable, HDC dc, int32_t* index, PIXELFORMATDESCRIPTOR* pfd,
                    const char* trace) {
  // The variable holds a format number. The format it names skips the tests of the scan; a number
  // that cannot be described leaves the scan's choice in place.
  const char* v = getenv(variable);
  if (!v) return;
  int i = atoi(v);
  PIXELFORMATDESCRIPTOR p{};
  if (wgl_describe_pixel_format(dc, i, sizeof p, &p) == 0) return;
  take(index, pfd, i, p);
  if (debugging()) out_printf(trace, i);
}

const char* const kClass = "query";

// Answers 1 to every message. WM_NCCREATE needs a nonzero answer, as 0 would cancel the creation
// of the window.
LRESULT query_window_proc(HWND, UINT, WPARAM, LPARAM) { return 1; }

HWND make_query_window(const char* title) {
  return w32_create_window_ex(0, kClass, title, WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                              100, 100, 400, 552, 0, 0, w32_get_module_handle(nullptr), nullptr);
}

// Undoes a query window in reverse order of its making: context, device context, window. Zero
// handles are skipped, so it also serves windows that were only partly set up. Callers first make
// sure that the context is no longer current.
void drop(HWND hwnd, HDC dc, HGLRC rc) {
  if (rc) wgl_delete_context(rc);
  if (dc) w32_release_dc(hwnd, dc);
  if (hwnd) w32_destroy_window(hwnd);
}

void trace_capability(const char* what, int32_t yes) {
  out_printf(what, yes ? "supports" : "doesn't support");
}

}  // namespace

tvri_ogl_config* tvri_ogl_get_config() { return &g_config; }

// Going back to the initial state also nulls the string pointers, so a second unload or a later
// capability check does not free them again.
void tvri_ogl_unload() {
  free(g_config.vendor);
  free(g_config.renderer);
  free(g_config.version);
  g_config = initial_config();
}

void tvri_ogl_test_reset_config() { tvri_ogl_unload(); }

int32_t tvri_ogl_has_extension(const char* name) {
  const char* all = wgl_get_current_context() ? reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)) : nullptr;
  if (!all || !name) return 0;
  size_t n = strlen(name);
  // Walks the space-separated list and compares length and text. "GL_EXT_vertex" (13 characters)
  // therefore does not match "GL_EXT_vertex_array" (19), as a plain substring search would.
  for (const char* p = all; *p;) {
    const char* end = strchr(p, ' ');
    size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
    if (len == n && strncmp(p, name, n) == 0) return 1;
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

void tvri_ogl_check_capabilities() {
  tvri_ogl_config& c = g_config;
  replace(&c.vendor, copy_string(GL_VENDOR));
  replace(&c.renderer, copy_string(GL_RENDERER));
  replace(&c.version, copy_string(GL_VERSION));
  // Only the first three characters count: "1.0.3" gives 0, "1.1.0" and "4.6" give 1.
  c.gl_version = strncmp(str(c.version), "1.0", 3) == 0 ? 0 : 1;
  if (c.gl_version == 1) {
    // These three features became part of core GL with 1.1, so only a 1.0 runtime is asked for the
    // extensions.
    c.has_blend_logic_op = c.has_polygon_offset = c.has_vertex_array = 1;
  } else {
    c.has_blend_logic_op = tvri_ogl_has_extension("GL_EXT_blend_logic_op");
    c.has_polygon_offset = tvri_ogl_has_extension("GL_EXT_polygon_offset");
    c.has_vertex_array = tvri_ogl_has_extension("GL_EXT_vertex_array");
  }
  // One vendor and renderer pair goes without vertex arrays whatever it reports. The test follows
  // both branches above so that it overrides either of them.
  if (c.has_vertex_array && strstr(str(c.vendor), "Diamond") && strstr(str(c.renderer), "Fire GL1"))
    c.has_vertex_array = 0;
  // These come from the extension list alone, whatever the version is.
  c.has_rescale_normal = tvri_ogl_has_extension("GL_EXT_rescale_normal");
  c.has_cull_vertex = tvri_ogl_has_extension("GL_IBM_cull_vertex");
  c.has_multi_draw_arrays = tvri_ogl_has_extension("GL_SUN_multi_draw_arrays");
  c.renderer_zlxp = is_zlxp(c.renderer) ? 1 : 0;
  if (at_3303()) {
    out_printf("Graphics Card: %s\n", str(c.renderer));
    out_printf("GL Vendor: %s\n", str(c.vendor));
    out_printf("GL Version: %s\n", str(c.version));
    out_printf("QOR GL Version: %d\n", c.gl_version);
    trace_capability("%s polygon offset\n", c.has_polygon_offset);
    trace_capability("%s blend logic operation\n", c.has_blend_logic_op);
    trace_capability("%s vertex array\n", c.has_vertex_array);
    trace_capability("%s rescale normal\n", c.has_rescale_normal);
    trace_capability("%s multi draw arrays\n", c.has_multi_draw_arrays);
  }
}

void tvri_gdi32_dump_pixel_format(const PIXELFORMATDESCRIPTOR* p, const char* text) {
  if (!p) return;
  out_printf("PIXELFORMATDESCRIPTOR:\t%s\n", text ? text : "");
  out_printf("\tnSize:\t\t%u\n", static_cast<unsigned>(p->nSize));
  out_printf("\tnVersion:\t%u\n", static_cast<unsigned>(p->nVersion));
  static const struct {
    uint32_t bit;
    const char* name;
  } kFlags[] = {{PFD_DOUBLEBUFFER, "PFD_DOUBLEBUFFER"},
                {PFD_STEREO, "PFD_STEREO"},
                {PFD_DRAW_TO_WINDOW, "PFD_DRAW_TO_WINDOW"},
                {PFD_DRAW_TO_BITMAP, "PFD_DRAW_TO_BITMAP"},
                {PFD_SUPPORT_GDI, "PFD_SUPPORT_GDI"},
                {PFD_SUPPORT_OPENGL, "PFD_SUPPORT_OPENGL"},
                {PFD_GENERIC_FORMAT, "PFD_GENERIC_FORMAT"},
                {PFD_GENERIC_ACCELERATED, "PFD_GENERIC_ACCELERATED"},
                {PFD_NEED_PALETTE, "PFD_NEED_PALETTE"},
                {PFD_NEED_SYSTEM_PALETTE, "PFD_NEED_SYSTEM_PALETTE"}};
  for (const auto& f : kFlags)
    out_printf("\tdwFlags: %s bit %s.\n", f.name, (p->dwFlags & f.bit) ? "set" : "NOT set");
  // Built on each call because it holds values of this descriptor, unlike the static flag table.
  // Each format string must take exactly one unsigned argument.
  const struct {
    const char* format;
    unsigned value;
  } kCounts[] = {{"\tiPixelType:\t0x%x\n", p->iPixelType},
                 {"\tcColorBits:\t0x%x\n", p->cColorBits},
                 {"\tcRedBits:\t0x%x\n", p->cRedBits},
                 {"\tcRedShift:\t0x%x\n", p->cRedShift},
                 {"\tcGreenBits:\t0x%x\n", p->cGreenBits},
                 {"\tcGreenShift:\t0x%x\n", p->cGreenShift},
                 {"\tcBlueBits:\t0x%x\n", p->cBlueBits},
                 {"\tcBlueShift:\t0x%x\n", p->cBlueShift},
                 {"\tcAlphaBits:\t0x%x\n", p->cAlphaBits},
                 {"\tcAlphaShift:\t0x%x\n", p->cAlphaShift},
                 {"\tcAccumBits:\t0x%x\n", p->cAccumBits},
                 {"\tcAccumRedBits:\t0x%x\n", p->cAccumRedBits},
                 {"\tcAccumGreenBits:0x%x\n", p->cAccumGreenBits},
                 {"\tcAccumBlueBits:\t0x%x\n", p->cAccumBlueBits},
                 {"\tcAccumAlphaBits:0x%x\n", p->cAccumAlphaBits},
                 {"\tcDepthBits:\t0x%x\n", p->cDepthBits},
                 {"\tcStencilBits\t0x%x\n", p->cStencilBits},
                 {"\tcAuxBuffers\t0x%x\n", p->cAuxBuffers},
                 {"\tiLayerType\t0x%x\n", p->iLayerType}};
  for (const auto& c : kCounts) out_printf(c.format, c.value);
}

void tvri_gdi32_dump_pixel_formats(HDC dc) {
  for (int i = 1;; ++i) {
    PIXELFORMATDESCRIPTOR p{};
    const int n = wgl_describe_pixel_format(dc, i, sizeof p, &p);
    // A successful call returns the highest format number, so the loop ends once i has passed it
    // or the call fails.
    if (n <= 0 || i > n) return;
    char text[32];
    snprintf(text, sizeof text, "i=%u\n", static_cast<unsigned>(i));
    tvri_gdi32_dump_pixel_format(&p, text);
  }
}

// Works in two stages. A hidden query window gives a context for the GL strings and a device
// context whose formats are scanned; then the chosen pair is tried on fresh windows and the
// capabilities are read again. The scan starts from whatever choice the configuration already
// holds. config_ready is set only when the end is reached.
int32_t tvri_ogl_choose_pixel_formats() {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  tvri_ogl_config& c = g_config;
  const HINSTANCE instance = w32_get_module_handle(nullptr);
  WNDCLASSA wc{};
  // Each window keeps a device context of its own, so the pixel format and the context stay tied
  // to the same one.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = query_window_proc;
  wc.hInstance = instance;
  wc.hIcon = w32_load_icon(instance, "query");
  wc.hCursor = w32_load_cursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszMenuName = kClass;
  wc.lpszClassName = kClass;
  // Every return after this one has to unregister the class: the name would otherwise still be
  // taken, and the next run would fail here.
  if (!w32_register_class(&wc)) return 0;
  HWND query = make_query_window("query window");
  if (!query) {
    w32_unregister_class(kClass, instance);
    return 0;
  }
  HDC dc = w32_get_dc(query);
  PIXELFORMATDESCRIPTOR q{};
  q.nSize = sizeof q;
  q.nVersion = 1;
  q.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  q.iPixelType = PFD_TYPE_RGBA;
  q.cColorBits = 24;
  q.cDepthBits = 32;
  HGLRC rc = 0;
  // Format 1 is taken without any test, since this context serves only to read the GL strings. If
  // it cannot be made, the strings count as empty and the scan goes on.
  if (wgl_set_pixel_format(dc, 1, &q)) rc = wgl_create_context(dc);
  if (rc) wgl_make_current(dc, rc);
  // Has to run before the scan, because colour_bits_ok needs the renderer name.
  tvri_ogl_check_capabilities();
  if (dbg_code_get() == 3304) {
    out_printf("All available PFDs\n");
    tvri_gdi32_dump_pixel_formats(dc);
  }
  const bool allow_mcd = getenv("ALLOW_MCD_OPENGL") != nullptr;
  const bool t = at_3303();
  // Starts at 1 so that the first format gets described; each successful call then returns the
  // real number of formats.
  int32_t count = 1;
  for (int32_t i = 1; i <= count; ++i) {
    PIXELFORMATDESCRIPTOR p{};
    int n = wgl_describe_pixel_format(dc, i, sizeof p, &p);
    if (n < 1) {
      if (debugging()) out_printf("DescribePixelFormat failed, getlasterror = %d.\n", static_cast<int>(w32_get_last_error()));
      // The context must not be current when drop deletes it, hence this order on each way out.
      wgl_make_current(0, 0);
      drop(query, dc, rc);
      w32_unregister_class(kClass, instance);
      return 0;
    }
    count = n;
    if (!(p.dwFlags & PFD_SUPPORT_OPENGL)) {
      if (t) out_printf("skipping pfd %d because opengl is not supported\n", i);
      continue;
    }
    if (!(p.dwFlags & PFD_DRAW_TO_WINDOW)) {
      if (t) out_printf("skipping pfd %d because draw to window is not supported\n", i);
      continue;
    }
    if (p.cDepthBits == 0) {
      if (t) out_printf("skipping pfd %d because only %d depth bits are supported\n", i, 0);
      continue;
    }
    // Generic and accelerated together mark a mini client driver. Such formats are passed over
    // unless ALLOW_MCD_OPENGL is set; its value does not matter, only that it exists.
    if (!allow_mcd && (p.dwFlags & PFD_GENERIC_FORMAT) && (p.dwFlags & PFD_GENERIC_ACCELERATED)) {
      if (t) out_printf("skipping pfd %d because it is a MCD\n", i);
      continue;
    }
    if (p.iPixelType == PFD_TYPE_COLORINDEX) {
      if (t) out_printf("skipping pfd %d because it is an indexed mode\n", i);
      continue;
    }
    // Once both a plain and a stereo choice exist, later double-buffered formats are no longer
    // compared here but go on to the single-buffered tests below.
    if ((p.dwFlags & PFD_DOUBLEBUFFER) && (c.double_pfd_index == -1 || c.stereo_pfd_index == -1)) {
      if (!colour_bits_ok(p, true)) continue;
      if (p.dwFlags & PFD_STEREO) {
        if (t) out_printf(" pfd %d is stereo\n", i);
        // The first stereo format is kept and depth is not compared. The continue keeps stereo
        // formats from becoming the plain double-buffered choice.
        if (c.stereo_pfd_index == -1) take(&c.stereo_pfd_index, &c.stereo_pfd, i, p);
        continue;
      }
      if (better(c.double_pfd_index, c.double_pfd, p)) {
        take(&c.double_pfd_index, &c.double_pfd, i, p);
        // A double-buffered format that supports GDI also fills an empty single-buffered choice.
        // It stays there until a later candidate beats it in better().
        if (c.single_pfd_index == -1 && (p.dwFlags & PFD_SUPPORT_GDI))
          take(&c.single_pfd_index, &c.single_pfd, i, p);
        if (t) out_printf("choosing pfd %d as double buffered pfd\n", i);
      }
      continue;
    }
    // Formats that would lose anyway are dropped first, so the trace below names only those that
    // failed on GDI support or stereo.
    if (!better(c.single_pfd_index, c.single_pfd, p)) continue;
    if (!(p.dwFlags & PFD_SUPPORT_GDI)) {
      if (t) out_printf("skipping pfd %d because gdi is not supported\n", i);
      continue;
    }
    if (p.dwFlags & PFD_STEREO) {
      if (t) out_printf("skipping pfd %d because it is stereo\n", i);
      continue;
    }
    if (!colour_bits_ok(p, false)) continue;
    take(&c.single_pfd_index, &c.single_pfd, i, p);
    if (t) out_printf("choosing pfd %d as single buffered pfd\n", i);
  }
  // The overrides follow the scan so that they win over it, and precede the check below so that
  // they can supply a format the scan did not find.
  apply_override("_VykOGLSingleBufferPFD", dc, &c.single_pfd_index, &c.single_pfd,
                 "** Override of Single Buffer PFD Index: %d\n");
  apply_override("_VykOGLDoubleBufferPFD", dc, &c.double_pfd_index, &c.double_pfd,
                 "** Override of Double Buffer PFD Index: %d\n");
  wgl_make_current(0, 0);
  // Both formats are required; a missing stereo format does not fail the choice.
  if (c.single_pfd_index == -1 || c.double_pfd_index == -1) {
    if (debugging()) {
      out_printf("Cannot run OpenGL without use of QOR certified graphics hardware.");
      out_printf("Could not find required PIXEL FORMAT.\n");
    }
    drop(query, dc, rc);
    w32_unregister_class(kClass, instance);
    return 0;
  }
  drop(query, dc, rc);
  // Windows lets a window's pixel format be set only once, so the query window cannot be reused
  // and each chosen format gets a window of its own.
  HWND single = make_query_window("Sngl window");
  if (!single) {
    w32_unregister_class(kClass, instance);
    return 0;
  }
  HDC single_dc = w32_get_dc(single);
  HGLRC single_rc = 0;
  // If the format cannot be set, the context stays 0, is not made current and is skipped by drop.
  if (wgl_set_pixel_format(single_dc, c.single_pfd_index, &c.single_pfd)) single_rc = wgl_create_context(single_dc);
  HWND dbl = make_query_window("Dbl window");
  if (!dbl) {
    drop(single, single_dc, single_rc);
    w32_unregister_class(kClass, instance);
    return 0;
  }
  HDC dbl_dc = w32_get_dc(dbl);
  HGLRC dbl_rc = 0;
  if (wgl_set_pixel_format(dbl_dc, c.double_pfd_index, &c.double_pfd)) dbl_rc = wgl_create_context(dbl_dc);
  if (single_rc) wgl_make_current(single_dc, single_rc);
  // The strings can differ between pixel formats, for instance between a generic and a hardware
  // one. This pass replaces the query window's answers with those for the chosen single-buffered
  // format.
  tvri_ogl_check_capabilities();
  if (t) {
    out_printf("Single Buffer PFD Index: %d\n", c.single_pfd_index);
    tvri_gdi32_dump_pixel_format(&c.single_pfd, "Using Single Buffer PFD");
    out_printf("Double Buffer PFD Index: %d\n", c.double_pfd_index);
    tvri_gdi32_dump_pixel_format(&c.double_pfd, "Using Double Buffer PFD");
  }
  wgl_make_current(0, 0);
  drop(single, single_dc, single_rc);
  drop(dbl, dbl_dc, dbl_rc);
  w32_unregister_class(kClass, instance);
  c.config_ready = 1;
  return 1;
}

// Without a choice it returns -1 and leaves out unwritten, so callers zero their descriptor first
// or test the index.
int32_t tvri_ogl_double_pfd(PIXELFORMATDESCRIPTOR* out) {
  if (g_config.double_pfd_index != -1 && out) *out = g_config.double_pfd;
  return g_config.double_pfd_index;
}

int32_t tvri_ogl_stereo_pfd(PIXELFORMATDESCRIPTOR* out) {
  // Looked up on each call, so the variable hides the stereo format without changing the stored
  // choice.
  if (getenv("TVR_DEBUG_NO_STEREO")) return -1;
  if (g_config.stereo_pfd_index != -1 && out) *out = g_config.stereo_pfd;
  return g_config.stereo_pfd_index;
}

// ---- Named device functions ----

int tvri_ogl_chk_config(void*, int32_t*, int32_t* screen_height, int32_t* screen_width,
                        int32_t* colour_planes) {
  HDC screen = w32_get_dc(0);
  if (screen_height) *screen_height = w32_get_system_metrics(SM_CYSCREEN);
  if (screen_width) *screen_width = w32_get_system_metrics(SM_CXSCREEN);
  // Bits per pixel times planes: 32 bits in one plane give 32.
  if (colour_planes) *colour_planes = w32_get_device_caps(screen, BITSPIXEL) * w32_get_device_caps(screen, PLANES);
  w32_release_dc(0, screen);
  return w32_get_system_metrics(SM_MOUSEPRESENT) != 0;
}

// Returns 0 even when the choice fails. After toolkit_get_display_func has fallen back to GDI the
// type is no longer OpenGL, and no new choice is run here.
int tvri_ogl_dep_initialize() {
  if (tvri_get_graphics_type() == TVR_GTYPE_OPENGL) tvri_ogl_choose_pixel_formats();
  return 0;
}

const TvriDeviceFunction* toolkit_get_display_func(int32_t* count) {
  // Static because callers get a pointer to it. The count handed out below is written as a number
  // and has to change with the entries.
  static const TvriDeviceFunction kTable[] = {
      {"tvri_dep_initialize", reinterpret_cast<VykFunc>(tvri_ogl_dep_initialize)},
      {"tvri_dep_chk_config", reinterpret_cast<VykFunc>(tvri_ogl_chk_config)},
      {"tvri_dep_copy_graphics_fns", reinterpret_cast<VykFunc>(tvri_ogl_copy_graphics_fns)},
      {"tvri_dep_xwin_create_resource", reinterpret_cast<VykFunc>(tvri_nodev_xwin_create_resource)},
      {"tvri_dep_xwin_init_resource", reinterpret_cast<VykFunc>(tvri_nodev_xwin_init_resource)},
  };
  if (tvri_ogl_choose_pixel_formats()) {
    *count = 5;
    return kTable;
  }
  // The type is changed before the GDI table is fetched, so later queries of the graphics type
  // agree with the table in use. Without a GDI getter the result is null and the count stays 0.
  tvri_set_graphics_type(TVR_GTYPE_WIN32_GDI);
  *count = 0;
  TvriDeviceTableGetter gdi = tvri_get_device_table_getter(TVR_GTYPE_WIN32_GDI);
  return gdi ? gdi(count) : nullptr;
}
