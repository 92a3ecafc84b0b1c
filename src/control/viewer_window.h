// The viewer window: the control's child window in which the model is
// shown. It owns the core's Model and Viewer: its first paint loads the
// file, creates the Viewer on its own window and renders; it turns mouse
// input into viewer events, paces frames with a window timer while the
// background loader still delivers parts or the user flies through the
// model, and shows a two-line message when the file could not be loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "control/control_colours.h"
#include "control/control_host.h"
#include "platform/mfc/mfc.h"
#include "viewer/viewer.h"

// What the viewer window asks of the toolbar (which implements it).
class ViewerToolbarLink {
 public:
  // Shows the button groups of the file kind of a name.
  virtual void setFileKindOfName(const char* name) = 0;
  // Shows the button groups of a file kind (4: none).
  virtual void setFileKind(int kind) = 0;
  // Clicks the selected buttons again so the viewer takes their states;
  // skipViewMode leaves the view-mode group out.
  virtual void resendStates(bool skipViewMode) = 0;

 protected:
  ~ViewerToolbarLink() = default;
};

// Paints a frame (rows bottom-up, 0x00RRGGBB; null for none) into dc at
// (x, y) as a w x h picture: the overlap of frame and picture copied, the
// rest in the chrome colour; overlay (may be empty) draws on the picture
// before it is copied. False when nothing could be painted.
bool controlPaintFrame(CDC* dc, int x, int y, int w, int h, const ControlRgb& chrome,
                       const uint32_t* frame, int fw, int fh,
                       const std::function<void(CDC*)>& overlay);

class ViewerWindowDlg : public CDialog, public ViewerNativeJSStringHook, public ViewerNativeJSVoidHook {
 public:
  enum {
    kTemplate = 205,
    kTimerId = 32797,
    kDefaultInterval = 80,  // ms
    kIdleLimit = 300,       // s without an update before the timer stops
  };
  // The period used for "Off": the longest the timer takes.
  static constexpr UINT kLongestInterval = 0x7FFFFFFF;
  static constexpr const char* kIncompatible = "Incompatible File Version.";
  static constexpr const char* kNotAvailable = "Graphics data not available.";
  static constexpr const char* kHelpHint =
      "See Help Topic \"How to Get the Best Out of the Viewer\" for more info.";

  explicit ViewerWindowDlg(HWND parent);
  // Stops the render timer, cleans up and destroys the Viewer, then the
  // Models, then the window.
  ~ViewerWindowDlg() override;

  // Creates the window from template 205 under the parent.
  BOOL create();
  void setColours(const ControlColours& colours) { m_colours = colours; }
  void setHost(ControlHost* host) { m_host = host; }
  void setToolbar(ViewerToolbarLink* toolbar) { m_toolbar = toolbar; }

  // Stores the name only: the first paint loads it. server: the page gave
  // server location lists, so that the first paint loads also without a
  // name (the model then asks the server for its path).
  void storeFileName(const char* name, bool server = false) {
    m_fileName = name ? name : "";
    m_serverModel = server;
  }
  // Stores the name, loads it (the toolbar told the kind), asks the
  // toolbar to re-send its states without the view mode, renders.
  void setFileName(const char* name);
  // Loads the file name into a new Model; the load result (see the class
  // comment of the control: 1 or more is the number of sheets).
  int loadFile(bool tellToolbar);

  void refit();
  void setViewMode(bool perspective);
  void setNavigationMode(bool fly);
  int getNavigationMode();  // 0 without a Viewer
  void setRenderStyle(int style);
  void historyBack();
  void historyForward();
  void setCurrentSheet(int sheet);
  int getCurrentSheet();  // -1 without a Viewer
  void readTrailLine(const char* line);
  // Viewer::Render with a Viewer and a load result of 0 or more, else a
  // repaint.
  void render();
  void repaint();
  void setFrameRate(int fps, int flag);
  void startRenderTimer();
  void stopRenderTimer();
  // Interrupts the load in progress and stops the render timer.
  void stop();
  // Components 0..1; true when a Viewer took them.
  bool setSolidBackground(double r, double g, double b);
  bool setGradientBackground(const double first[3], const double second[3]);
  // Paints the window's picture (frame or message) into dc at the
  // window's position in its parent.
  void paintInto(CDC* dc);

  // State, for the control, the toolbar and tests.
  const std::string& fileName() const { return m_fileName; }
  int loadResult() const { return m_loadResult; }
  bool initialised() const { return m_initialised; }
  bool timerRunning() const { return m_timerId != -1; }
  UINT timerInterval() const { return m_interval; }
  int64_t idleTicks() const { return m_idleTicks; }
  const std::string& messageLine1() const { return m_line1; }
  const std::string& messageLine2() const { return m_line2; }
  Viewer* viewer() const { return m_viewer; }
  Model* model() const { return m_model; }
  const ControlColours& colours() const { return m_colours; }
  ViewerToolbarLink* toolbar() const { return m_toolbar; }
  ControlHost* host() const { return m_host; }
  int width() const { return m_width; }
  int height() const { return m_height; }

  // The page-call hooks the Viewer is given.
  bool call(const char* function, const char* argument, char answer[512]) override;
  bool call(const char* function, const char* argument) override;

  // The process-wide count of loads that names the models.
  static unsigned loadCount();

 protected:
  void OnPaint() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT flags, POINT pt) override { onMouse(0, 1, flags, pt, 1); }
  void OnLButtonUp(UINT flags, POINT pt) override { onMouse(1, 1, flags, pt, -1); }
  void OnMButtonDown(UINT flags, POINT pt) override { onMouse(0, 2, flags, pt, 1); }
  void OnMButtonUp(UINT flags, POINT pt) override { onMouse(1, 2, flags, pt, -1); }
  void OnRButtonDown(UINT flags, POINT pt) override { onMouse(0, 3, flags, pt, 1); }
  void OnRButtonUp(UINT flags, POINT pt) override { onMouse(1, 3, flags, pt, -1); }
  void OnMouseMove(UINT flags, POINT pt) override { onMouse(2, 4, flags, pt, 0); }

 private:
  // capture: 1 take, -1 release, 0 unchanged.
  void onMouse(int kind, int button, UINT flags, POINT pt, int capture);
  // Fills w x h with the chrome colour and draws the message lines.
  void paintMessage(CDC* dc, int w, int h);
  // The name whose kind the toolbar shows: the file name, or for a model the
  // server named, the path it loaded.
  std::string kindName() const;
  // Disposes of a Model no Viewer shows.
  void dropModel(Model* model);

  HWND m_parent;
  ControlColours m_colours = kLightColours;
  std::string m_fileName;
  bool m_serverModel = false;  // an empty name loads the server's model
  Viewer* m_viewer = nullptr;
  Model* m_model = nullptr;   // the last successful load
  Model* m_shown = nullptr;   // the Model the Viewer was given
  bool m_initialised = false;
  int m_loadResult = -1;
  int m_width = -1, m_height = -1;
  int m_timerId = -1;
  UINT m_interval = kDefaultInterval;
  int64_t m_idleTicks = 0;
  bool m_ctrlHeld = false;
  std::string m_line1, m_line2;
  ViewerToolbarLink* m_toolbar = nullptr;
  ControlHost* m_host = nullptr;
  // Solid and gradient backgrounds as stored (0..255).
  int m_solid[3] = {-1, -1, -1};
  int m_gradFirst[3] = {-1, -1, -1};
  int m_gradSecond[3] = {-1, -1, -1};
};
