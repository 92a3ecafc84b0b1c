// The control's property page: template 200 with the caption of string
// 200; it edits nothing (its data exchange is the class library's alone).
#pragma once

#include <string>

#include "platform/com/com.h"
#include "platform/mfc/mfc.h"

class CQJactiveXPropPage : public CDialog, public ComObject<IUnknown> {
 public:
  // A new page holding one reference (the class factory's creator).
  static IUnknown* create();

  std::string caption() const;
  // Moves nothing between the page and the control.
  void DoDataExchange() {}

 private:
  CQJactiveXPropPage();
  ~CQJactiveXPropPage() override;
};
