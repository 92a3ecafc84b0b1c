// Server error translation.
#include "query/xdt_errors.h"

#include <iostream>

#include "basictk/baselib/ziz_reason.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xstring.h"

namespace {

const char* consoleText(const xstring& s) { return s.isNull() ? "nil" : s.narrowText(); }

zizCSBuf textOf(const xstring& s) { return s.isNull() ? zizCSBuf::empty() : zizCSBuf(s.narrowText()); }

}  // namespace

void xdtTranslateServerError(xobject* raised) {
  xrcptr held = xrcptr::adopting(raised);
  if (auto* e = jzvcconfig::XJZVConfig::_cast(raised)) {
    xstring code = e->Code();
    zizCSBuf message = textOf(e->LocalizedMsg());
    if (code.isNull()) {
      zizDebugReport("XJZVConfig Exception UNKNOWN code");
    } else {
      zizDebugReport("XJZVConfig Exception (code=%s", consoleText(code));
      zizDebugReport("): %s", consoleText(code));
    }
    held.release();
    if (code.equalsNarrow("PART_NOT_FOUND")) throw XDTPartNotFound(message);
    if (code.equalsNarrow("DOC_NOT_FOUND")) throw XDTDocNotFound(message);
    if (code.equalsNarrow("NO_SUCH_WORKSPACE")) throw XDTWorkspaceNotFound(message);
    throw XDTInternalError(message);
  }
  xstring name;
  if (!xisAbsent(raised)) xobject::typeName(raised, name);
  zizDebugReport("ZAZ exception: %s", consoleText(name));
  held.release();
  throw XDTInternalError(name.isNull() ? zizCSBuf("nil") : zizCSBuf(name.narrowText()));
}
