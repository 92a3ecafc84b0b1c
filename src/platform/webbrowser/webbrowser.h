// The web-browser control, "Shell.Explorer", kept in this process.
//
// What a container of the control reaches: the control itself (automation
// by name over IDispatch: "Navigate", "Stop", "GoHome", "GoBack",
// "GoForward", "GoSearch", "Refresh" and the properties "ReadyState",
// "Busy", "LocationURL", "LocationName", "Document",
// "RegisterAsDropTarget"), its events through a connection point of
// DWebBrowserEvents2, the document object model of the page it shows (the
// interfaces below), the document's command target (print, the encoding
// menu) and the context-menu resource of the document library.
//
// Navigation: "about:blank" and file: pages load on the control's thread
// when it next pumps its messages (the navigation call itself only starts
// the load), so a container waits by pumping until the ready state is 4
// (complete). http: pages come through the urlmon layer ("URLOpenStreamW",
// the client site's IServiceProvider answering log-ins) and complete as the
// thread pumps once the transfer has ended; the frames of an http: page are
// not loaded. A failed load shows an error page after the NavigateError
// event. A "javascript:" URL runs its text as script in the page instead of
// navigating.
//
// Script: there is no script engine. A script text is a list of calls
// "name(literal, ...)" separated by ';' (literals: quoted texts, numbers,
// true, false, null), optionally ended by "return <literal>". A name is a
// function a test registered (webbrowser_register_script_function),
// "external.<member>" or "window.external.<member>" (the container's
// external dispatch, IDocHostUIHandler::GetExternal), or "window.close".
// Anything else is a script error.
//
// One thread: the control, its pages and their events belong to the thread
// that created the control.
#pragma once

#include <cstdint>

#include "platform/com/com.h"
#include "platform/com/com_connect.h"
#include "platform/com/com_inplace.h"
#include "platform/win32/win32.h"

// ---- The class ----------------------------------------------------------------
inline constexpr CLSID CLSID_WebBrowser = com_guid("{8856F961-340A-11D0-A96B-00C04FD705A2}");
constexpr const char* kWebBrowserProgId = "Shell.Explorer";
// Registers the program id and the class under the classes root of the
// registry layer, served by the library (or program) at server_path, which
// answers DllGetClassObject through webbrowser_get_class_object. A registry
// status as a result code.
HRESULT webbrowser_register(const char* server_path);
// The class object of CLSID_WebBrowser; CLASS_E_CLASSNOTAVAILABLE for any
// other class.
HRESULT webbrowser_get_class_object(REFCLSID clsid, REFIID iid, void** object);

// ---- Ready states and events ------------------------------------------------------
constexpr int32_t READYSTATE_UNINITIALIZED = 0;
constexpr int32_t READYSTATE_LOADING = 1;
constexpr int32_t READYSTATE_INTERACTIVE = 3;  // a document open for writing
constexpr int32_t READYSTATE_COMPLETE = 4;

inline constexpr IID DIID_DWebBrowserEvents2 = com_guid("{34A715A0-6587-11D0-924A-0020AFC7AC4D}");
// Event ids of DWebBrowserEvents2 and their arguments (first to last):
constexpr DISPID DISPID_STATUSTEXTCHANGE = 102;   // text
constexpr DISPID DISPID_DOWNLOADCOMPLETE = 104;   // none
constexpr DISPID DISPID_COMMANDSTATECHANGE = 105; // command (I4), enabled (BOOL)
constexpr DISPID DISPID_DOWNLOADBEGIN = 106;      // none
constexpr DISPID DISPID_PROGRESSCHANGE = 108;     // progress (I4), maximum (I4)
constexpr DISPID DISPID_TITLECHANGE = 113;        // text
// control (DISPATCH), URL, flags (I4), target frame, post data, headers,
// cancel (BOOL). The cancel flag is the last argument (rgvarg[0]): a sink
// sets it to VARIANT_TRUE in place to stop the navigation.
constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;
// is child window (BOOL), cancel (BOOL, in place as above).
constexpr DISPID DISPID_WINDOWCLOSING = 263;
// control (DISPATCH), URL, target frame, status (I4), cancel (BOOL).
constexpr DISPID DISPID_NAVIGATEERROR = 271;
constexpr int32_t CSC_NAVIGATEFORWARD = 1;
constexpr int32_t CSC_NAVIGATEBACK = 2;

// The largest page the control reads (file or written document).
constexpr size_t kWebMaxPageBytes = 4u << 20;

// ---- What the control asks of its container --------------------------------------
// The client site handed to IOleObject::SetClientSite may answer
// IDocHostUIHandler (com_inplace.h): the control asks it ShowContextMenu
// and GetExternal only.

// ---- The document object model ------------------------------------------------------
// Every object of one page (its documents, windows, elements, collections)
// shares one reference count: any reference keeps the whole page alive.
class IHTMLDocument2;
class IHTMLWindow2;

class IHTMLElement : public IDispatch {
 public:
  // OUT *value: VT_NULL when absent. Names compare without case. "value",
  // "checked", "selectedIndex" and "type" answer the element's state
  // (VT_BSTR, VT_BOOL, VT_I4, lower-case VT_BSTR); "href", "src" and
  // "action" are resolved against the page's URL; a present "on..."
  // handler is a script object (VT_DISPATCH; Invoke of id 0 runs it and
  // answers its return value).
  virtual HRESULT getAttribute(const OLECHAR* name, VARIANT* value) = 0;
  // "value", "checked" (a text "0", "false" or "" is false) and
  // "selectedIndex" (-1 .. options - 1, else E_INVALIDARG) change the
  // state; other names are kept as text.
  virtual HRESULT setAttribute(const OLECHAR* name, const VARIANT* value) = 0;
  virtual HRESULT get_tagName(BSTR* tag) = 0;  // upper case
  // OUT *parent: null for the root element.
  virtual HRESULT get_parentElement(IHTMLElement** parent) = 0;
  // The element's place in its document's order (the root is 0).
  virtual HRESULT get_sourceIndex(int32_t* index) = 0;
  virtual HRESULT get_document(IHTMLDocument2** document) = 0;
  // A click as the user makes it: the click event goes to the element
  // and bubbles to its ancestors, the "onclick" handler runs, and unless it
  // returned false the default action follows (a link navigates, a submit
  // button submits its form, a check box toggles, a radio button is
  // checked and the others of its group cleared).
  virtual HRESULT click() = 0;

 protected:
  ~IHTMLElement() = default;
};
inline constexpr IID IID_IHTMLElement = com_guid("{3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}");
template <>
struct ComInterface<IHTMLElement> : ComExtends<IDispatch, IID_IHTMLElement> {};

// Answered by FORM elements only.
class IHTMLFormElement : public IDispatch {
 public:
  // Navigates to the form's "action" (the page's URL when none) with its
  // fields as a query ("name=value&...", form-encoded).
  virtual HRESULT submit() = 0;

 protected:
  ~IHTMLFormElement() = default;
};
inline constexpr IID IID_IHTMLFormElement = com_guid("{3050F1F7-98B5-11CF-BB82-00AA00BDCE0B}");
template <>
struct ComInterface<IHTMLFormElement> : ComExtends<IDispatch, IID_IHTMLFormElement> {};

// Answered by SELECT elements only.
class IHTMLSelectElement : public IDispatch {
 public:
  virtual HRESULT get_length(int32_t* count) = 0;  // options
  // Marks an option (E_INVALIDARG outside 0 .. count - 1); in a select
  // without "multiple", selecting one clears the others.
  virtual HRESULT put_optionSelected(int32_t index, VARIANT_BOOL selected) = 0;

 protected:
  ~IHTMLSelectElement() = default;
};
inline constexpr IID IID_IHTMLSelectElement = com_guid("{3050F244-98B5-11CF-BB82-00AA00BDCE0B}");
template <>
struct ComInterface<IHTMLSelectElement> : ComExtends<IDispatch, IID_IHTMLSelectElement> {};

class IHTMLElementCollection : public IDispatch {
 public:
  virtual HRESULT get_length(int32_t* count) = 0;
  // OUT *element: null and E_INVALIDARG outside 0 .. count - 1.
  virtual HRESULT item(int32_t index, IHTMLElement** element) = 0;

 protected:
  ~IHTMLElementCollection() = default;
};
inline constexpr IID IID_IHTMLElementCollection = com_guid("{3050F21F-98B5-11CF-BB82-00AA00BDCE0B}");
template <>
struct ComInterface<IHTMLElementCollection> : ComExtends<IDispatch, IID_IHTMLElementCollection> {};

// The frames of a document (FRAME and IFRAME elements, document order).
class IHTMLFramesCollection2 : public IDispatch {
 public:
  virtual HRESULT get_length(int32_t* count) = 0;
  virtual HRESULT item(int32_t index, IHTMLWindow2** window) = 0;

 protected:
  ~IHTMLFramesCollection2() = default;
};
inline constexpr IID IID_IHTMLFramesCollection2 = com_guid("{332C4426-26CB-11D0-B483-00C04FD90119}");
template <>
struct ComInterface<IHTMLFramesCollection2> : ComExtends<IDispatch, IID_IHTMLFramesCollection2> {};

class IHTMLWindow2 : public IDispatch {
 public:
  virtual HRESULT get_document(IHTMLDocument2** document) = 0;
  // The frame's "name" ("" for the top window and unnamed frames).
  virtual HRESULT get_name(BSTR* name) = 0;
  // The window itself for the top window.
  virtual HRESULT get_parent(IHTMLWindow2** parent) = 0;
  // The FRAME or IFRAME element; null for the top window.
  virtual HRESULT get_frameElement(IHTMLElement** element) = 0;
  virtual HRESULT get_frames(IHTMLFramesCollection2** frames) = 0;
  // VT_DISPATCH of another window, or VT_NULL. The opener stays with the
  // control's window across navigations and written documents.
  virtual HRESULT put_opener(const VARIANT* opener) = 0;
  virtual HRESULT get_opener(VARIANT* opener) = 0;
  // Runs the text as script (the header's form); language null or
  // "JavaScript". DISP_E_EXCEPTION for a script error; OUT *result (may be
  // null): the last call's answer or the returned literal.
  virtual HRESULT execScript(const OLECHAR* code, const OLECHAR* language, VARIANT* result) = 0;

 protected:
  ~IHTMLWindow2() = default;
};
inline constexpr IID IID_IHTMLWindow2 = com_guid("{332C4427-26CB-11D0-B483-00C04FD90119}");
template <>
struct ComInterface<IHTMLWindow2> : ComExtends<IDispatch, IID_IHTMLWindow2> {};

// The event object that element events carry as their one argument.
class IHTMLEventObj : public IDispatch {
 public:
  virtual HRESULT get_srcElement(IHTMLElement** element) = 0;
  virtual HRESULT get_type(BSTR* type) = 0;  // "click", "dblclick", "change"

 protected:
  ~IHTMLEventObj() = default;
};
inline constexpr IID IID_IHTMLEventObj = com_guid("{3050F32D-98B5-11CF-BB82-00AA00BDCE0B}");
template <>
struct ComInterface<IHTMLEventObj> : ComExtends<IDispatch, IID_IHTMLEventObj> {};

// Element event interfaces (connection points of every element). Clicks
// go only to the first and bubble to the ancestors' points; changes go
// only to the element's own text-input (inputs and text areas) or select
// point.
inline constexpr IID DIID_HTMLElementEvents2 = com_guid("{3050F60F-98B5-11CF-BB82-00AA00BDCE0B}");
inline constexpr IID DIID_HTMLInputTextElementEvents2 = com_guid("{3050F618-98B5-11CF-BB82-00AA00BDCE0B}");
inline constexpr IID DIID_HTMLSelectElementEvents2 = com_guid("{3050F622-98B5-11CF-BB82-00AA00BDCE0B}");
constexpr DISPID DISPID_HTMLELEMENTEVENTS2_ONCLICK = -600;
constexpr DISPID DISPID_HTMLELEMENTEVENTS2_ONDBLCLICK = -601;
constexpr DISPID DISPID_HTMLELEMENTEVENTS2_ONCHANGE = 1001;

class IHTMLDocument2 : public IHTMLDocument {
 public:
  virtual HRESULT get_parentWindow(IHTMLWindow2** window) = 0;
  virtual HRESULT get_all(IHTMLElementCollection** all) = 0;  // every element, document order
  // OUT *element: the first element whose "id" equals the text exactly;
  // null (and S_OK) when none.
  virtual HRESULT getElementById(const OLECHAR* id, IHTMLElement** element) = 0;
  virtual HRESULT get_documentElement(IHTMLElement** root) = 0;
  virtual HRESULT get_frames(IHTMLFramesCollection2** frames) = 0;
  virtual HRESULT get_title(BSTR* title) = 0;
  virtual HRESULT get_URL(BSTR* url) = 0;
  // Writing a document: open (type "text/html" or null) empties a write
  // buffer; write appends each text argument (E_OUTOFMEMORY past
  // kWebMaxPageBytes); close makes the written text the control's page and
  // completes it as a load does. E_UNEXPECTED for write or close without
  // open.
  virtual HRESULT open(const OLECHAR* type) = 0;
  virtual HRESULT write(const VARIANT* texts, uint32_t count) = 0;
  virtual HRESULT close() = 0;

 protected:
  ~IHTMLDocument2() = default;
};
inline constexpr IID IID_IHTMLDocument2 = com_guid("{332C4425-26CB-11D0-B483-00C04FD90119}");
template <>
struct ComInterface<IHTMLDocument2> : ComExtends<IHTMLDocument, IID_IHTMLDocument2> {};

// ---- Commands of the document --------------------------------------------------------
// IOleCommandTarget of a document: command 6 of the standard group (null
// group) prints the page's text as one job on the default printer of the
// spooler layer (E_FAIL without one); command 27 of CGID_ShellDocView
// answers the encoding menu as VT_UNKNOWN of an IWebMenuSource.
constexpr uint32_t OLECMDID_PRINT = 6;
constexpr uint32_t SHDVID_GETMIMECSETMENU = 27;
inline constexpr GUID CGID_ShellDocView = com_guid("{000214D1-0000-0000-C000-000000000046}");

// Menus as constant resources: items in order; a separator has id 0 and
// no text; an item with a submenu opens it.
struct WebMenu;
struct WebMenuItem {
  uint32_t id;
  const char16_t* text;
  const WebMenu* submenu;
};
struct WebMenu {
  const WebMenuItem* items;
  size_t count;
};
class IWebMenuSource : public IUnknown {
 public:
  virtual const WebMenu* menu() = 0;

 protected:
  ~IWebMenuSource() = default;
};
// Our own interface: no platform defines it.
inline constexpr IID IID_IWebMenuSource = com_guid("{6F1C2B7E-4A3D-4E59-9B0A-7C2D5E8F1A36}");
template <>
struct ComInterface<IWebMenuSource> : ComExtends<IUnknown, IID_IWebMenuSource> {};
// The menu resource id of a library: 24641 of "shdoclc.dll" is the
// context menu, whose submenus stand at the CONTEXT_MENU_ kinds' places;
// its item 2292 is where the encoding menu goes. Null for anything else.
constexpr uint32_t kWebContextMenuResource = 24641;
constexpr uint32_t kWebEncodingMenuItem = 2292;
const WebMenu* webbrowser_load_menu(const char* library, uint32_t id);

// ---- Script ---------------------------------------------------------------------------
// A function the page's script may call: arguments first to last. OUT
// *result: the answer (VT_EMPTY for none). A failure is a script error.
using WebScriptFunction = HRESULT (*)(IHTMLWindow2* window, const VARIANT* args, uint32_t count,
                                      VARIANT* result, void* user);
// Adds or replaces a function by exact name; null fn removes it.
void webbrowser_register_script_function(const char* name, WebScriptFunction fn, void* user);
void webbrowser_clear_script_functions();
// The reason of the last script error on this thread ("" when none).
const char* webbrowser_last_script_error();

// ---- The user --------------------------------------------------------------------------
// What a user does to a page (tests drive pages through these).
// A double click: the dblclick event bubbles, then "ondblclick" runs.
HRESULT webbrowser_user_double_click(IHTMLElement* element);
// Types a value into a text input or text area: the value changes, the
// change event goes to the element's point and "onchange" runs.
HRESULT webbrowser_user_type(IHTMLElement* element, const char16_t* value);
// Chooses an option of a select, with the change event and "onchange".
HRESULT webbrowser_user_select(IHTMLElement* element, int32_t index);
// A right click on an element of the control's page: the container's
// IDocHostUIHandler::ShowContextMenu is asked. OUT *shown_own (may be
// null): true when the control would show its own menu.
HRESULT webbrowser_user_context_menu(IUnknown* control, IHTMLElement* element, POINT point,
                                     bool* shown_own);
// The command ids the control's window received (WM_COMMAND), oldest
// first, up to the last 64, for containers that forward menu commands.
size_t webbrowser_commands(IUnknown* control, uint32_t* out, size_t max);
// The control's window after in-place activation (0 before).
HWND webbrowser_window(IUnknown* control);
