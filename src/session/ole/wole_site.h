// The OLE container site: one hosted object in a window of its own.
//
// A site creates its object (by program id, by link to a local file, from
// saved chunks or through the Insert Object dialog), keeps the object's
// storage in a compound file of its own (made 0600 by mkstemp, deleted when
// the site goes), answers the object's calls as client site, advise sink,
// in-place site and frame, control site, command target, document-host UI
// handler and scripting dispatch, and turns them into site events for
// registered callbacks. Its count starts at 1, and at 0 the site closes
// and goes. The COM references of its interface parts (wole_site_int.h)
// are counted apart: the parts outlive the site while the object still
// holds them, so a site never waits on a cycle through its own object.
//
// Single-threaded: every site belongs to the thread that owns the windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole/ole.h"
#include "platform/win32/win32_gdi.h"
#include "session/ole/wole_picture.h"


// What the callbacks hear of (kinds below); notHandled starts at 1 and a
// callback clears it when it handled the event (or, for saves and hiding,
// to stop the save that follows).
struct WoleSiteEvent {
  int kind;
  int notHandled;
  uintptr_t value1, value2, value3;
};
enum WoleEventKind {
  kWoleInPlaceActivate = 0,
  kWoleSaveRequest = 1,
  kWoleShown = 2,
  kWoleHidden = 3,  // also in-place deactivation
  kWoleInvoke = 4,  // dispatch id, DISPPARAMS*, VARIANT* result
  kWoleContextMenu = 5,  // menu kind, POINT*, IUnknown* command target
};

class WSite;
// Non-zero removes the callback after the call.
typedef int (*WoleSiteCallback)(WSite* site, WoleSiteEvent* event, uintptr_t word1, uintptr_t word2);

// Mode flags.
constexpr uint32_t kWoleModeObjectMenu = 2;  // the object may set the frame's menu
constexpr uint32_t kWoleModeNoToolSpace = 4;
constexpr uint32_t kWoleModeEditing = 8;  // the object is told it is not in user mode

// The id the scripting dispatch gives the name "qor".
constexpr DISPID kWoleQorDispId = 13579;

class WSite {
 public:
  // ---- Creation: a prepared site with its object, or null ----
  static WSite* createByProgId(const char16_t* progId);
  static WSite* createLinked(const char16_t* file);
  // 256-byte chunks, the last holding lastSize (0..256) bytes; a count or
  // size out of range, or damaged bytes, give none.
  static WSite* createFromChunks(const uint8_t* const* chunks, int64_t count, int32_t lastSize);
  // OUT file: the chosen file; newObject, link: what the user asked for.
  static WSite* createByDialog(HWND owner, std::string* file, bool* newObject, bool* link);

  uint32_t addRef();
  uint32_t release();  // at 0: out of the site list, closed, deleted
  void closeObject();  // Close with save-if-dirty
  void deactivate();
  bool isRunnable() const;
  RECT positionRect() const { return m_pos; }
  IDispatch* webBrowser();      // a new reference, or null
  IDispatch* firstWorksheet();  // a new reference, or null
  bool isDirty();
  bool isUIActive();
  int activationState();  // -1 in place, 1 shown in its own window, 0 otherwise
  bool isRunning();
  int doVerb(int32_t verb);  // 0 on success
  void setParentWindow(HWND parent);
  // The storage file as chunks of 256 bytes (the caller frees them with
  // freeChunks); false when saving fails.
  bool saveToChunks(std::vector<std::vector<uint8_t>>* chunks, int32_t* lastSize);
  uintptr_t ownerWord() const { return m_owner; }
  void setOwnerWord(uintptr_t word) { m_owner = word; }
  int show(bool show);  // 1 when done
  void setPositionRect(const RECT& rect);
  HRESULT setExtent(const SIZEL& size);
  HRESULT extent(SIZEL* size);
  void draw(HDC hdc, bool openGL);
  void setModeFlags(uint32_t flags) { m_mode |= flags; }
  void clearModeFlags(uint32_t flags) { m_mode &= ~flags; }
  bool hasModeFlag(uint32_t flag) const { return (m_mode & flag) != 0; }
  void setUserAgent(const char16_t* text);
  void setPictureTarget(WolePicture* picture) { m_picture = picture; }
  int translateAccelerator(MSG* msg);  // 1 when nobody took it
  std::u16string progId();
  void setServiceProvider(IServiceProvider* provider);
  std::u16string userType(uint32_t form);
  // Advises the site's scripting dispatch to the connection point of iid
  // on source (the hosted object when null): the source's events then
  // arrive as dispatch invocations (kWoleInvoke). 1 when connected.
  int connectEvents(REFIID iid, IUnknown* source = nullptr);
  // Unadvises every connection this site made to that point; other sinks
  // of the point stay.
  void disconnectEvents(REFIID iid, IUnknown* source = nullptr);
  HRESULT setHostNames(const char16_t* app, const char16_t* object);
  bool renderToPicture(WolePicture* picture, HDC hdc);
  void verbs(std::vector<int32_t>* ids, std::vector<std::u16string>* names);
  void addEventCallback(WoleSiteCallback fn, uintptr_t word1, uintptr_t word2);
  // word1 == -1 matches any word.
  void removeEventCallback(WoleSiteCallback fn, uintptr_t word1);
  // A new block of width x 4 x height bytes (getmem; the caller frees it
  // with rlsmem): the object's drawing on the background, rows bottom first.
  uint8_t* renderToBitmap(HDC hdc, int32_t width, int32_t height, COLORREF background);

  // Every live site.
  static const std::vector<WSite*>& sites();
  static void closeAllSites();

  // The storage file's name (tests).
  const std::string& storageFile() const { return m_storageFile; }
  IOleEmbedding* object() const { return m_object.get(); }

  // Runs the callbacks, last registered first; answers the event's notHandled.
  int fire(int kind, uintptr_t v1, uintptr_t v2, uintptr_t v3);

  class Impl;

 private:
  WSite();
  ~WSite();
  WSite(const WSite&) = delete;
  WSite& operator=(const WSite&) = delete;
  bool prepare(bool createStorage);
  bool attachObject(ComPtr<IOleEmbedding> object);
  void close();
  HRESULT saveObject();

  std::unique_ptr<Impl> m_impl;  // the interface sub-objects
  uint32_t m_refs = 1;
  HWND m_parent = 0;
  RECT m_pos{};
  HWND m_topWindow = 0;
  HMENU m_topMenu = 0;
  ComPtr<IStorage> m_storage;
  ComPtr<IPersistStorage> m_persist;
  ComPtr<IServiceProvider> m_service;
  std::u16string m_userAgent;
  bool m_hasUserAgent = false;
  std::string m_storageFile;
  uint32_t m_dataConnection = 0;
  bool m_dataAdvised = false;
  uint32_t m_mode = 0;
  struct Callback {
    WoleSiteCallback fn;
    uintptr_t word1, word2;
  };
  std::vector<Callback> m_callbacks;
  bool m_shown = false;
  WolePicture* m_picture = nullptr;
  uintptr_t m_owner = 0;
  ComPtr<IOleEmbedding> m_object;
  ComPtr<IDataObject> m_data;
  ComPtr<IViewObjectAdvise> m_view;
  ComPtr<IOleInPlaceObject> m_inPlace;
  ComPtr<IOleInPlaceActiveObject> m_active;
  ComPtr<IRunnableObject> m_runnable;
  bool m_closed = false;
};

// The creation functions by their C names.
inline WSite* wole_create_site(const char16_t* progId) { return WSite::createByProgId(progId); }
inline WSite* wole_create_linked_site(const char16_t* file) { return WSite::createLinked(file); }
inline WSite* wole_create_site_from_chunks(const uint8_t* const* chunks, int64_t count, int32_t lastSize) {
  return WSite::createFromChunks(chunks, count, lastSize);
}
inline WSite* wole_create_site_by_dialog(HWND owner, std::string* file, bool* newObject, bool* link) {
  return WSite::createByDialog(owner, file, newObject, link);
}

// Cell names of a sheet: "A1" for (0, 0), columns "A".."Z", "AA".."ZZ", "AAA"...
std::string wole_cell_name(int32_t row, int32_t column);
