// The viewer API that every host drives: a Model names a document and loads
// it, a Viewer owns one graphics window under a host window and shows a
// Model in it. Start-up (ViewerDef::Viewer_Initialize, the start-up table
// kViewerLayer) comes first.
//
// Everything runs on the host's thread, except Model::resolveReference and
// Model::provideCredentials, which the background loader may call; page
// answers given during such a call go to the asking thread's slot.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/wchar16.h"
#include "viewer/viewer_defs.h"

struct PreviewData;
struct TvrNameResData;
struct TvrWindow;
struct TvrImage;
struct TvrCallback;
struct TvrModel;

// The library holding the core unloads, after its start-up table stopped and
// its static objects went: what its parts keep while it is loaded goes, the
// top first (the descriptors, the OpenGL configuration, the stream log and
// the download engine, the directory slots, the named functions, the core
// memory manager's own records, the reports' locks). A Viewer_Terminate
// keeps them for a Viewer_Initialize in the same load; nothing runs after
// this but the base library's own unload.
void viewerLibraryUnload();

// The start-up table: the viewer's rows in layer order above the layers
// below ("types", over the server types' rows, "services", "drivers",
// "graphics", "drives", "transport", "server"). Every host runs it: Viewer_Initialize starts it, a host's end
// (Viewer_Terminate, the control library's unload) stops it on the calling
// thread.
struct ZomLayer;
extern const ZomLayer kViewerLayer;

// ---- Model ----
class Model : public ModelDef::Model {
 public:
  enum { kNameSize = 80, kFileNameSize = 260, kAnswerSize = 512 };

  // See ModelDef::Model_Create; the Model becomes the current Model.
  explicit Model(const char* name);
  void* _castTo(const xrtti* type) override;

  // result: the load value, -1 on failure, -2 for an unsupported file version.
  int LoadModel(const char* name, const char* extra, int background);
  int LoadModel(const char* name) { return LoadModel(name, nullptr, 0); }
  int LoadModel(const char* name, int background) { return LoadModel(name, nullptr, background); }
  int LoadModel(const char* name, const char* extra) { return LoadModel(name, extra, 0); }
  // LoadModel(name, null, flag).
  int LoadModelWithFlag(const char* name, int flag) { return LoadModel(name, nullptr, flag); }
  xint InterruptLoading(const char* unused = nullptr);  // XINT_NULL
  // True while background tasks are queued, running or not yet merged.
  bool loadedItemsWaiting(const char* unused1 = nullptr, const char* unused2 = nullptr);
  void LoadInDrovik(const char* url, const char* unused = nullptr);
  void SetResolvedString(const char* url, const char* extra);
  void SetAuthenticateInfo(bool valid, const char* user, const char* password);
  bool SetInternalResolveReference(bool flag);

  // The credentials source of the server glue: 1 when supplied.
  static int provideCredentials(const wchar16* realm, wchar16* user, wchar16* password, int flag);
  // The name resolver every load registers (data: the Model).
  static int resolveReference(const wchar16* name, TvrNameResData* source, TvrNameResData* parent,
                              TvrNameResData* result, void* model);
  // The load-complete callback every load registers (data: the Model).
  static void onLoadComplete(int32_t status, int32_t value, void* model);

  // What the Viewer reads.
  PreviewData* record() const { return m_record; }
  TvrModel* loadedModel() const { return m_loadedModel; }
  const wchar16* fileName() const { return m_fileName; }
  const wchar16* name() const { return m_name; }
  // Why the last load failed, one line for the host to show; "" after a
  // load that succeeded.
  const char* loadReason() const { return m_loadReason.c_str(); }

  // The current Model (the last constructed that still lives), or null.
  static Model* current();
  // Whether the Model still lives (a Viewer may outlive the Model it shows).
  static bool alive(const Model* model);

 protected:
  ~Model() override;

 private:
  TvrModel* m_loadedModel = nullptr;
  wchar16 m_name[kNameSize] = {};
  wchar16 m_fileName[kFileNameSize] = {};
  PreviewData* m_record = nullptr;
  bool m_internalResolve = false;
  bool m_loadSucceeded = false;
  int m_loadValue = -1;
  std::string m_loadReason;
  // Credentials the page gave, kept with the server they were given for.
  std::string m_authUser, m_authPassword, m_authServer;
  bool m_authValid = false;
  TvrNameResData* m_nameRes = nullptr;  // the last load's
  std::vector<TvrNameResData*> m_nameResRecords;
  // The page's answers to resolution requests, one slot per asking thread
  // (the loader resolves on the worker too).
  struct Answer {
    std::string url, extra;
  };
  std::map<std::thread::id, Answer> m_answers;
  std::mutex m_lock;  // the answer slots and credentials
};

// ---- Viewer ----
// Hooks of the browser control: page calls go to them when set.
class ViewerNativeSelectionHook {
 public:
  virtual ~ViewerNativeSelectionHook() = default;
};
class ViewerNativeJSStringHook {
 public:
  virtual ~ViewerNativeJSStringHook() = default;
  // True when it wrote an answer (terminated, at most 511 characters).
  virtual bool call(const char* function, const char* argument, char answer[512]) = 0;
};
class ViewerNativeJSVoidHook {
 public:
  virtual ~ViewerNativeJSVoidHook() = default;
  virtual bool call(const char* function, const char* argument) = 0;
};

class Viewer : public ViewerDef::Viewer {
 public:
  enum { kAnswerSize = 512 };

  // See ViewerDef::Viewer_Create.
  Viewer(const char* name, uintptr_t parent);
  void* _castTo(const xrtti* type) override;

  // Native window, frames, size and input.
  bool CreateNativeWindow(uintptr_t parent);
  void RemoveNativeWindow();
  int cleanup();
  xint Render();
  xint UpdateRender();
  void SetSize(int width, int height);
  void SetLODScale(double scale);
  int setFPS(int rate, bool flag);
  int getFPS();
  bool CheckForExposures() { return false; }
  void ProcessEvent(int kind, int button, int x, int y, int modifiers, const char* text);
  void ProcessTrailLine(const char* line);
  void setNativeSelectionHook(ViewerNativeSelectionHook* hook) { m_selectionHook = hook; }
  void setNativeJSStringHook(ViewerNativeJSStringHook* hook) { m_jsStringHook = hook; }
  void setNativeJSVoidHook(ViewerNativeJSVoidHook* hook) { m_jsVoidHook = hook; }
  static int recordTrailLine(TvrWindow* window, const wchar16* line, void* viewer);

  // Model, sheets, view settings, history.
  void Refit() override;
  void setModel(::Model* model);
  // Null once the Model set has been destroyed.
  ModelDef::Model* getModel() override;
  int getCurrentSheet();
  void setCurrentSheet(int sheet);
  void setViewMode(int mode);
  xint getViewMode() override { return m_viewMode; }
  void setNavigationMode(int mode);
  xint getNavigationMode() override { return m_navigationMode; }
  void setRenderStyle(int style);
  xint getRenderStyle() override { return m_renderStyle; }
  void setColorScheme(int scheme);
  xint getColorScheme() override { return m_colorScheme; }
  bool HistoryBack();
  bool HistoryForward();

  // Backgrounds (0..255 each, clamped).
  bool setBackground(int red, int green, int blue);
  bool setBackgroundNoRedraw(int red, int green, int blue, bool redraw);
  bool setBlendedBackground(int r1, int g1, int b1, int r2, int g2, int b2);
  bool setBlendedBackgroundNoRedraw(int r1, int g1, int b1, int r2, int g2, int b2, bool redraw);

  // Print transfer.
  xbool PrintGetBitmapInfo();
  void PrintBeginPixelTransfer() { m_printIndex = 0; }
  // The next pixel word; 0 past the end.
  int PrintNextPixelTransfer();
  // The next words of the print image, up to capacity, where they lie;
  // count says how many (0 past the end). The transfer moves on by them.
  const uint32_t* PrintNextPixels(int64_t capacity, int* count);
  int PrintEndPixelTransfer();
  // The window rendered into the Viewer's image: rows bottom-up, 32-bit
  // pixels 0x00RRGGBB; null (sizes 0) without a window or on failure. The
  // Viewer owns the array until its next call or cleanup.
  const uint32_t* getFrameImage(int* width, int* height);
  // The image behind getFrameImage's array (null before the first call).
  TvrImage* frameImage() const;

  // Page calls.
  int callJSVoidFunction(const char* function, const wchar16* argument);
  int callJSStringFunction(const char* function, const wchar16* argument, wchar16* answer, int capacity);
  void setJSStringValue(const char* answer);

  // Picks.
  virtual int installSelectionHook();
  static bool selectedObject(TvrWindow* window);
  static int onSelect(TvrWindow* window, const double* position, uint32_t bits, int32_t modifiers,
                      TvrCallback* callback);

  PreviewData* record() const { return m_record; }
  TvrWindow* window() const;

 protected:
  ~Viewer() override;

 private:
  void forgetWindow(TvrWindow* window);
  int applyBackground();
  int applyGradient();
  int applyFPS();
  void deletePrintImage();
  void deleteFrameImage();

  ViewerNativeSelectionHook* m_selectionHook = nullptr;
  ViewerNativeJSStringHook* m_jsStringHook = nullptr;
  ViewerNativeJSVoidHook* m_jsVoidHook = nullptr;
  char m_jsAnswer[kAnswerSize] = {};
  int m_renderStyle = ViewerDef::RenderStyle::qjZOM_RENDERSTYLE_SHADE;
  int m_viewMode = 0;
  int m_navigationMode = 0;
  // Not set until setColorScheme: answers the scheme in force, 0.
  int m_colorScheme = 0;
  ::Model* m_model = nullptr;
  PreviewData* m_record = nullptr;
  int m_printWidth = 0, m_printHeight = 0, m_printPixelType = 0;
  uint32_t* m_printPixels = nullptr;
  int m_printIndex = 0;
  TvrImage* m_printImage = nullptr;
  TvrImage* m_frameImage = nullptr;
  TvrCallback* m_selectionCallbackObject = nullptr;
  double m_background[3] = {-1, -1, -1};
  double m_gradientFirst[3] = {-1, -1, -1};
  double m_gradientSecond[3] = {-1, -1, -1};
  bool m_realTimeFlag = false;
  int m_framesPerSecond = 0;
  double m_width = 3.0, m_height = 2.0;
};
