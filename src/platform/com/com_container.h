// A recording container: plays the web browser that hosts a control.
//
// It makes a control by class id through the com layer, hands it the
// PARAM values of a page as a property bag, gives it a client site whose
// service provider answers the web browser, whose document answers a
// script object, activates it in a window of its own and draws it through
// its view object into a memory device context. Everything the control
// asks of the browser is recorded: navigations, status texts and script
// calls. Script functions are registered by name with their answers.
//
// One thread: the container and its control run on the caller's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/com.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_surface.h"

// The PARAM values of a page: names compare without regard to ASCII case,
// as HTML attribute values of "name" do; the first of equal names wins.
// Values are texts; reads convert them to the asked type.
class ComParamBag final : public ComObject<IPropertyBag> {
 public:
  static ComPtr<ComParamBag> make(std::vector<std::pair<std::string, std::string>> params);

  HRESULT Read(const OLECHAR* name, VARIANT* value, IErrorLog* log) override;
  // Writes replace the value under the name (kept as text).
  HRESULT Write(const OLECHAR* name, VARIANT* value) override;

  // The texts written or read, for tests of saving.
  const std::vector<std::pair<std::string, std::string>>& values() const { return params_; }
  // Text of a name, or null when absent.
  const std::string* find(const std::string& name) const;

 private:
  ComParamBag() = default;
  ~ComParamBag() override = default;
  std::vector<std::pair<std::string, std::string>> params_;
};

struct ComNavigation {
  std::string url;
  int32_t flags;
  std::string frame;
};

struct ComScriptCall {
  std::string function;
  std::vector<std::string> args;
};

class ComTestContainer {
 public:
  ComTestContainer();
  ~ComTestContainer();
  ComTestContainer(const ComTestContainer&) = delete;
  ComTestContainer& operator=(const ComTestContainer&) = delete;

  // Creates the control by class id and loads the page's PARAMs into it
  // (its persistent property bag). The site is set before the load.
  HRESULT create(REFCLSID clsid, std::vector<std::pair<std::string, std::string>> params);
  // Activates the control in place in a child window of the container's
  // own frame window at (0, 0, width, height).
  HRESULT activate(int width, int height);
  // Draws the control through its view object into a new memory device
  // context of width x height; OUT *pixels rows top first, 0x00RRGGBB.
  HRESULT draw(int width, int height, std::vector<uint32_t>* pixels);
  // Sends the stop command of the standard command group.
  HRESULT stop();
  // Closes and releases the control.
  void destroy();

  // The control's interfaces (empty before create).
  ComPtr<IUnknown> control() const { return control_; }
  ComPtr<IDispatch> dispatch() const;
  // Calls a member of the control by name (arguments first to last).
  HRESULT call(const char* name, uint16_t flags, std::vector<VARIANT> args, VARIANT* result);

  HWND frame() const { return frame_; }

  // The page's script: a function answers a text, or null for a script
  // error (the call then fails with DISP_E_EXCEPTION).
  using ScriptFunction = std::function<const char*(const std::vector<std::string>& args)>;
  void add_script_function(const std::string& name, ScriptFunction fn);
  // Without a document the browser answers no document, without a
  // browser the service provider answers none.
  void set_has_browser(bool on) { has_browser_ = on; }
  void set_has_document(bool on) { has_document_ = on; }
  // The answer the browser gives to navigation requests.
  void set_navigate_result(HRESULT hr) { navigate_result_ = hr; }

  const std::vector<ComNavigation>& navigations() const { return navigations_; }
  const std::vector<std::string>& status_texts() const { return status_texts_; }
  const std::vector<ComScriptCall>& script_calls() const { return script_calls_; }
  const std::string& status_text() const { return status_; }

 private:
  class Site;
  class Browser;
  class Document;
  class Script;
  friend class Site;
  friend class Browser;
  friend class Document;
  friend class Script;

  ComPtr<IUnknown> control_;
  Site* site_ = nullptr;
  HWND frame_ = 0;
  bool has_browser_ = true;
  bool has_document_ = true;
  HRESULT navigate_result_ = S_OK;
  std::vector<std::pair<std::string, ScriptFunction>> functions_;
  std::vector<ComNavigation> navigations_;
  std::vector<std::string> status_texts_;
  std::vector<ComScriptCall> script_calls_;
  std::string status_;
};
