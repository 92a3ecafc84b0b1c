// The control's host services for its child windows: links, the browser's
// status text and calls of the page's script functions. The control
// implements them over its hosting browser.
#pragma once

#include <string>

class ControlHost {
 public:
  // Navigates the hosting browser to the address in the frame "_TOP"
  // without a history entry; true when the browser accepted the request.
  virtual bool openLink(const char* address) = 0;
  virtual void setStatusText(const char* text) = 0;
  virtual std::string getStatusText() = 0;
  // Calls a function of the page's script with one text argument; its text
  // answer, or "" for no answer and every failure.
  virtual std::string callPageFunction(const char* function, const char* argument) = 0;

 protected:
  ~ControlHost() = default;
};
