// A Java host's AWT canvas as the viewer's host window. The canvas's X
// window (found through JAWT) holds a window of the win32 layer, shown on
// the X display that the calling thread opens; a Viewer created with that
// window as its parent draws into it and takes its mouse input, as the
// browser control's viewer window does. The calling thread owns the
// windows: it creates them and runs their messages (Viewer_RunMessages).
#include <dlfcn.h>
#include <jawt.h>
#include <jawt_md.h>
#include <jni.h>

#include <string>

#include "platform/win32/win32.h"
#include "platform/win32/win32_display.h"
#include "platform/x11present/x11_presenter.h"
#include "viewer/jni_viewer.h"
#include "viewer/viewer.h"

namespace {

constexpr char kHostClass[] = "ZomJavaCanvasHost";
constexpr char kViewerProp[] = "zom.viewer";
constexpr char kHostProp[] = "zom.canvas.host";
// The render timer of a fly-through (Ctrl held), as the control's.
constexpr UINT_PTR kRenderTimer = 32797;
constexpr UINT kRenderMs = 80;
constexpr UINT_PTR kRunTimer = 32798;

::Viewer* viewer_of(HWND host) { return reinterpret_cast<::Viewer*>(w32_get_prop(host, kViewerProp)); }

void mouse(HWND host, int kind, int button, WPARAM flags, LPARAM at, int capture) {
  ::Viewer* v = viewer_of(host);
  if (!v) return;
  int modifiers = 0;
  if (flags & MK_SHIFT) modifiers |= 1;
  if (flags & MK_CONTROL) modifiers |= 2;
  if (capture > 0) w32_set_capture(host);
  if (capture < 0) w32_release_capture();
  // A fly-through moves while Ctrl is held, step by step on the timer.
  if ((flags & MK_CONTROL) && v->getNavigationMode() == 1)
    w32_set_timer(host, kRenderTimer, kRenderMs, nullptr);
  else
    w32_kill_timer(host, kRenderTimer);
  const int x = static_cast<int16_t>(at & 0xFFFF), y = static_cast<int16_t>((at >> 16) & 0xFFFF);
  v->ProcessEvent(kind, button, x, y, modifiers, nullptr);
}

LRESULT host_proc(HWND host, UINT msg, WPARAM w, LPARAM l) {
  using ViewerDef::EventType;
  using ViewerDef::MouseButton;
  switch (msg) {
    case WM_LBUTTONDOWN: mouse(host, EventType::qjZOM_EVENT_MOUSEPRESS, MouseButton::qjZOM_MOUSEBUTTON1, w, l, 1); return 0;
    case WM_LBUTTONUP: mouse(host, EventType::qjZOM_EVENT_MOUSERELEASE, MouseButton::qjZOM_MOUSEBUTTON1, w, l, -1); return 0;
    case WM_MBUTTONDOWN: mouse(host, EventType::qjZOM_EVENT_MOUSEPRESS, MouseButton::qjZOM_MOUSEBUTTON2, w, l, 1); return 0;
    case WM_MBUTTONUP: mouse(host, EventType::qjZOM_EVENT_MOUSERELEASE, MouseButton::qjZOM_MOUSEBUTTON2, w, l, -1); return 0;
    case WM_RBUTTONDOWN: mouse(host, EventType::qjZOM_EVENT_MOUSEPRESS, MouseButton::qjZOM_MOUSEBUTTON3, w, l, 1); return 0;
    case WM_RBUTTONUP: mouse(host, EventType::qjZOM_EVENT_MOUSERELEASE, MouseButton::qjZOM_MOUSEBUTTON3, w, l, -1); return 0;
    case WM_MOUSEMOVE: mouse(host, EventType::qjZOM_EVENT_MOUSEMOVE, MouseButton::qjZOM_NOMOUSEBUTTON, w, l, 0); return 0;
    case WM_SIZE:
      if (::Viewer* v = viewer_of(host)) v->SetSize(static_cast<int>(l & 0xFFFF), static_cast<int>((l >> 16) & 0xFFFF));
      return 0;
    case WM_TIMER:
      if (w == kRenderTimer) {
        if (::Viewer* v = viewer_of(host)) v->UpdateRender();
        return 0;
      }
      break;
    default:
      break;
  }
  return w32_def_window_proc(host, msg, w, l);
}

// JAWT lives in the VM's own library folder; the VM that calls us has it.
using GetAwtFn = jboolean(JNICALL*)(JNIEnv*, JAWT*);
GetAwtFn find_get_awt(JNIEnv* env) {
  static GetAwtFn fn = nullptr;
  if (fn) return fn;
  jclass system = env->FindClass("java/lang/System");
  if (!system) return nullptr;
  jmethodID get = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
  jstring key = env->NewStringUTF("java.home");
  auto home = get && key ? static_cast<jstring>(env->CallStaticObjectMethod(system, get, key)) : nullptr;
  if (env->ExceptionCheck() || !home) {
    env->ExceptionClear();
    return nullptr;
  }
  const char* h = env->GetStringUTFChars(home, nullptr);
  const std::string path = std::string(h ? h : "") + "/lib/libjawt.so";
  if (h) env->ReleaseStringUTFChars(home, h);
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (lib) fn = reinterpret_cast<GetAwtFn>(dlsym(lib, "JAWT_GetAWT"));
  return fn;
}

// The canvas's X window and its size; false when the canvas is not shown.
bool canvas_window(JNIEnv* env, jobject canvas, unsigned long* xid, int* width, int* height) {
  GetAwtFn get = find_get_awt(env);
  if (!get || !canvas) return false;
  JAWT awt{};
  awt.version = JAWT_VERSION_9;
  if (!get(env, &awt)) return false;
  JAWT_DrawingSurface* ds = awt.GetDrawingSurface(env, canvas);
  if (!ds) return false;
  bool ok = false;
  if (!(ds->Lock(ds) & JAWT_LOCK_ERROR)) {
    JAWT_DrawingSurfaceInfo* dsi = ds->GetDrawingSurfaceInfo(ds);
    if (dsi) {
      auto* x11 = static_cast<JAWT_X11DrawingSurfaceInfo*>(dsi->platformInfo);
      if (x11 && x11->drawable) {
        *xid = x11->drawable;
        *width = dsi->bounds.width;
        *height = dsi->bounds.height;
        ok = true;
      }
      ds->FreeDrawingSurfaceInfo(dsi);
    }
    ds->Unlock(ds);
  }
  awt.FreeDrawingSurface(ds);
  return ok;
}

}  // namespace

extern "C" {

// The host window in the canvas: 0 when the canvas is not shown, there is
// no X display, or the display refuses the window.
JNIEXPORT jlong JNICALL Java_com_qor_zom_ViewerDef_ViewerDef_Viewer_1HostWindow(JNIEnv* env, jclass,
                                                                                jobject canvas) {
  return jniNativeFrame(env, jlong(0), [&]() -> jlong {
    unsigned long xid = 0;
    int width = 0, height = 0;
    if (!canvas_window(env, canvas, &xid, &width, &height)) return 0;
    // The viewer's start-up installed the presenter: the canvas needs X's.
    if (w32_presenter() != x11_presenter() || !w32_display_open(nullptr)) return 0;
    WNDCLASSA wc{};
    if (!w32_get_class_info(0, kHostClass, &wc)) {
      wc.lpfnWndProc = host_proc;
      wc.lpszClassName = kHostClass;
      if (!w32_register_class(&wc)) return 0;
    }
    HWND host = w32_create_window_ex(0, kHostClass, "zom", WS_POPUP | WS_VISIBLE, 0, 0, width > 0 ? width : 1,
                                     height > 0 ? height : 1, 0, 0, 0, nullptr);
    if (!host) return 0;
    w32_set_prop(host, kHostProp, 1);
    if (!w32_display_show(host, xid)) {
      w32_destroy_window(host);
      return 0;
    }
    return static_cast<jlong>(host);
  });
}

// Runs the calling thread's window messages for milliseconds (below 0:
// until the host window closes). False once the host window is gone.
JNIEXPORT jboolean JNICALL Java_com_qor_zom_ViewerDef_ViewerDef_Viewer_1RunMessages(JNIEnv* env, jclass,
                                                                                   jlong handle,
                                                                                   jint milliseconds) {
  return jniNativeFrame(env, jboolean(JNI_FALSE), [&]() -> jboolean {
    HWND host = static_cast<HWND>(handle);
    if (!host || !w32_is_window(host)) return JNI_FALSE;
    if (milliseconds >= 0) w32_set_timer(host, kRunTimer, static_cast<UINT>(milliseconds), nullptr);
    MSG msg;
    while (w32_is_window(host) && w32_get_message(&msg, 0, 0, 0) > 0) {
      if (msg.hwnd == host && msg.message == WM_TIMER && msg.wParam == kRunTimer) break;
      // The canvas went away: the viewer's window goes with the host.
      if (msg.hwnd == host && msg.message == WM_CLOSE) {
        w32_destroy_window(host);
        break;
      }
      w32_translate_message(&msg);
      w32_dispatch_message(&msg);
    }
    if (!w32_is_window(host)) return JNI_FALSE;
    w32_kill_timer(host, kRunTimer);
    return JNI_TRUE;
  });
}

}  // extern "C"

// A Viewer made with a host window of the canvas as its parent is the one
// that window's input goes to (jni_viewer.cpp, Viewer_Create).
void jniAttachCanvasViewer(uintptr_t parent, ::Viewer* viewer) {
  HWND host = static_cast<HWND>(parent);
  if (!host || !w32_is_window(host) || !w32_get_prop(host, kHostProp)) return;
  w32_set_prop(host, kViewerProp, reinterpret_cast<uintptr_t>(viewer));
  RECT r{};
  if (viewer && w32_get_client_rect(host, &r)) viewer->SetSize(r.right, r.bottom);
}
