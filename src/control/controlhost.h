// How the control's child windows talk back: the control's host services
// (links, the browser's status text, page script calls) and the listener
// that receives button clicks.
#pragma once

#include <string>

#include "platform/win32/win32.h"

// Implemented by the control; every child window of the control uses it.
class ControlHost {
 public:
  // Asks the hosting browser to show the address in the frame "_TOP"
  // without a history entry; true when the browser took the request.
  virtual bool openLink(const char* address) = 0;
  virtual void setStatusText(const char* text) = 0;
  virtual std::string getStatusText() = 0;
  // Calls the page script's function with one text argument; its text
  // answer, or empty text for any failure.
  virtual std::string callPageFunction(const char* name, const char* argument) = 0;

 protected:
  ~ControlHost() = default;
};

class BitmapButton;

// Implemented by the toolbar and the copyright strip.
class ButtonListener {
 public:
  virtual void onButton(const char* name, BitmapButton* button) = 0;
  // The window the listener's buttons are children of.
  virtual HWND parentWindow() = 0;

 protected:
  ~ButtonListener() = default;
};
