// A file name in the one form the OS call takes.
//
// The name is held as the narrow bytes the process's code set makes of it
// (the core's code-set mode, the rule of hfz_narrow_text): converted once
// where a 16-bit name comes in, handed as is to the file-access objects,
// open() and stat(), and widened again only where an interface gives a
// 16-bit name back. A plain record, so that C-style records can hold one:
// made by from_os or from_wide, or value-initialised ({}) for no name.
#pragma once

#include <string>
#include <string_view>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz.h"

struct HfzPath {
  char os[HFZ_PATH_MAX];  // zero-terminated; "" for no name

  // Bytes already in the OS's form (a narrow interface's argument, a name the
  // OS gave). Empty when they are not shorter than a path.
  static HfzPath from_os(std::string_view bytes);
  // Narrowed by the code set; empty for null or when the narrow form is not
  // shorter than a path (a cut name could name another file).
  static HfzPath from_wide(const wchar16* text);

  bool empty() const { return os[0] == 0; }
  const char* c_str() const { return os; }
  // The 16-bit form by the same rule.
  std::u16string wide() const;
};
