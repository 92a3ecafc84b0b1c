// Which exception each server code raises, what the console shows, and
// which handlers receive them.
#include "query/tests/xdt_test_support.h"

namespace {

using namespace xdttest;

using XdtErrors = QueryTest;

// What the translation of the object threw, and its console lines.
std::string translate(xobject* raised, std::string* console) {
  return thrownBy(
      [&] {
        // Translation gives back one hold on the object. Without this extra one it would use up
        // the caller's own hold, and the caller's xptr would later release an object already gone.
        xattach(raised);  // the handler takes over a hold, as from a catch
        xdtTranslateServerError(raised);
      },
      console);
}

// A null argument leaves a null string in the exception, which the table keeps apart from an empty
// one.
xptr<jzvcconfig::XJZVConfig_i> serverError(const char* code, const char* message) {
  xptr<jzvcconfig::XJZVConfig_i> e(jzvcconfig::XJZVConfig::_create());
  e->Code(code ? xstring(code) : xstring());
  e->LocalizedMsg(message ? xstring(message) : xstring());
  return e;
}

TEST_F(XdtErrors, EachServerCodeToItsClassAndConsoleLines) {
  struct Case {
    const char* code;
    const char* message;
    const char* thrown;
    const char* console;
  };
  // Codes are compared with case, so "doc_not_found" falls through to the internal error like any
  // unknown code. The console shows the code twice and never the message, which travels in the
  // exception. A null code has a console line of its own, and a null message becomes empty text.
  const Case kCases[] = {
      {"PART_NOT_FOUND", "no part", "XDTPartNotFound no part",
       "XJZVConfig Exception (code=PART_NOT_FOUND\n): PART_NOT_FOUND\n"},
      {"DOC_NOT_FOUND", "M", "XDTDocNotFound M", "XJZVConfig Exception (code=DOC_NOT_FOUND\n): DOC_NOT_FOUND\n"},
      {"NO_SUCH_WORKSPACE", "ws", "XDTWorkspaceNotFound ws",
       "XJZVConfig Exception (code=NO_SUCH_WORKSPACE\n): NO_SUCH_WORKSPACE\n"},
      {"doc_not_found", "lower", "XDTInternalError lower",
       "XJZVConfig Exception (code=doc_not_found\n): doc_not_found\n"},
      {"LOCKED", "", "XDTInternalError ", "XJZVConfig Exception (code=LOCKED\n): LOCKED\n"},
      {"DOC_NOT_FOUND", nullptr, "XDTDocNotFound ", "XJZVConfig Exception (code=DOC_NOT_FOUND\n): DOC_NOT_FOUND\n"},
      {nullptr, "unknown", "XDTInternalError unknown", "XJZVConfig Exception UNKNOWN code\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code ? c.code : "null code");
    xptr<jzvcconfig::XJZVConfig_i> e = serverError(c.code, c.message);
    std::string console;
    EXPECT_EQ(translate(static_cast<jzvcconfig::XJZVConfig*>(e.get()), &console), c.thrown);
    EXPECT_EQ(console, c.console);
    EXPECT_EQ(e->refCount(), 1) << "the raised object's hold was not given back";
  }
}

TEST_F(XdtErrors, OtherTypedObjectsAreInternalErrorsByTypeName) {
  // An exception of another type has no code to map, so its type name serves as both the message
  // and the console text.
  xptr<jzvc::XJZVC_i> workspaceError(jzvc::XJZVC::_create());
  std::string console;
  EXPECT_EQ(translate(static_cast<jzvc::XJZVC*>(workspaceError.get()), &console), "XDTInternalError jzvc::XJZVC");
  EXPECT_EQ(console, "ZAZ exception: jzvc::XJZVC\n");
  // A cast's type mismatch, as the runtime raises it.
  xptr<jzvcconfig::DXRDoc_i> doc(jzvcconfig::DXRDoc::_create());
  ::setenv("ZEQ_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  std::string got;
  try {
    // The translation throws from inside the inner handler, and a handler beside it on the same
    // try would not see that, hence the outer try. There is no xattach here because the runtime
    // really threw this object, and its hold comes with it.
    try {
      jzvcconfig::JZVPart::_narrow(static_cast<jzvcconfig::DXRDoc*>(doc.get()));
    } catch (xobject* raised) {
      xdtTranslateServerError(raised);
    }
  } catch (const XDTInternalError& e) {
    got = e.message().c_str();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZAZ exception: ciplib::XTypeMismatch\n");
  ::unsetenv("ZEQ_DEBUG");
  EXPECT_EQ(got, "ciplib::XTypeMismatch");
}

// Of the translated errors, only XDTInternalError is caught as XDTException. The three not found
// classes pass such a handler by, so a caller that wants them has to name them or catch
// everything.
TEST_F(XdtErrors, AnXDTExceptionHandlerGetsOnlyTheInternalError) {
  struct Case {
    const char* code;
    bool asBase;
  };
  const Case kCases[] = {{"PART_NOT_FOUND", false}, {"DOC_NOT_FOUND", false}, {"NO_SUCH_WORKSPACE", false},
                         {"ANYTHING", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    xptr<jzvcconfig::XJZVConfig_i> e = serverError(c.code, "m");
    bool base = false, other = false;
    // The console text is captured only to keep it out of the test output; it is dropped unread.
    testing::internal::CaptureStdout();
    try {
      xattach(static_cast<jzvcconfig::XJZVConfig*>(e.get()));
      xdtTranslateServerError(static_cast<jzvcconfig::XJZVConfig*>(e.get()));
    } catch (const XDTException&) {
      base = true;
    } catch (...) {
      other = true;
    }
    testing::internal::GetCapturedStdout();
    // Exactly one of the two flags must be set, which also proves that something was thrown.
    EXPECT_EQ(base, c.asBase);
    EXPECT_EQ(other, !c.asBase);
  }
  // The connector's two are caught by type only.
  bool base = false;
  // If the class were derived from XDTException, the inner handler would take it and set base; it
  // has to pass through to the outer one.
  try {
    try {
      throw XDTClientConnectorUninitalized("");
    } catch (const XDTException&) {
      base = true;
    }
  } catch (const XDTClientConnectorUninitalized& e) {
    EXPECT_STREQ(e.message().c_str(), "");
  }
  EXPECT_FALSE(base);
  try {
    throw XDTClientConnectorReaderFailed("r");
  } catch (const XDTClientConnectorReaderFailed& e) {
    EXPECT_STREQ(e.message().c_str(), "r");
  }
}

}  // namespace
