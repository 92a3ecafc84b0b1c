// The typed-object exception set (ciplib) and the descriptor-only types of
// the Java bridge (cipjava).
//
// Exceptions are typed objects with structure descriptors; they are raised by
// the xraise* functions below, which build the object through pDefMemMgr,
// attach it and throw it with xthrow: the catcher receives `xobject*` with one
// hold and keeps it in an xrcptr (xrcptr::adopting). A raised exception's
// description is the fixed text of its type; the offending values are in its
// attributes.
#pragma once

#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/cipstd/xstring.h"

// The toolkit's exception base: an xobject that adds nothing (same
// descriptor, same cast).
class xexception : public virtual xobject {
 protected:
  // Protected, so this class serves only as a base. Because xobject is a virtual base, C++ forbids
  // a static_cast from xobject* down to a derived class; use _cast or _narrow for that.
  xexception() = default;
  ~xexception() override = default;
};

// The members every typed class of the set has around its descriptor.
#define XTYPED_FAMILY(T)                                             \
 public:                                                             \
  static xrttistruct* _rtti();                                       \
  static T* _cast(xobject* o) { return xcastTo<T>(o); }              \
  static T* _narrow(xobject* o) { return xnarrowTo<T>(o); }          \
  /* A default instance (count 0), made through pDefMemMgr. */       \
  static T* _create();                                               \
  void* _castTo(const xrtti* type) override;                         \
  xrtti* _type() const override { return _rtti(); }

namespace ciplib {

// Root of the exceptions in both namespaces. xthrow throws a plain xobject*, and a handler matches
// the static type of the thrown pointer, so a catch of XException* does not take a raised object:
// catch xobject* and then use _cast.
class XException : public xexception {
  XTYPED_FAMILY(XException)
 public:
  // _create calls this constructor, so each class of the set has to keep one without arguments.
  XException() : m_Description("") {}
  explicit XException(const char* description) : m_Description(description) {}
  xstring Description() const { return m_Description; }
  void setDescription(const xstring& v) { m_Description = v; }

 protected:
  // A protected destructor rules out stack instances and a delete from outside. Objects end
  // through the delete this in xrcrelease or xdelete, which reaches the derived destructor because
  // it is virtual.
  ~XException() override = default;

 private:
  xstring m_Description;
};

// A typed object outside the exception tree: it derives from xobject directly, so it is no
// XException. It serves as the type of the Args attribute of XFunc.
class XArgs : public virtual xobject {
  XTYPED_FAMILY(XArgs)
 public:
  XArgs() = default;

 protected:
  ~XArgs() override = default;
};

// Also outside the exception tree; an XExternFunc carries one as its Func attribute.
class XFunc : public virtual xobject {
  XTYPED_FAMILY(XFunc)
 public:
  XFunc() : m_Name("") {}
  XFunc(const char* name, XArgs* args) : m_Name(name), m_Args(args) {}
  xstring Name() const { return m_Name; }
  xptr<XArgs> Args() const { return m_Args; }
  void setName(const xstring& v) { m_Name = v; }
  void setArgs(XArgs* v) { m_Args = v; }

 protected:
  ~XFunc() override = default;

 private:
  xstring m_Name;
  xptr<XArgs> m_Args;
};

class XExternFunc : public XException {
  XTYPED_FAMILY(XExternFunc)
 public:
  XExternFunc() = default;
  XExternFunc(const char* description, XFunc* func) : XException(description), m_Func(func) {}
  xptr<XFunc> Func() const { return m_Func; }
  void setFunc(XFunc* v) { m_Func = v; }

 protected:
  ~XExternFunc() override = default;

 private:
  xptr<XFunc> m_Func;
};

// Adds no data: the type alone tells a handler what happened.
class XNull : public XException {
  XTYPED_FAMILY(XNull)
 public:
  XNull() = default;
  explicit XNull(const char* description) : XException(description) {}

 protected:
  ~XNull() override = default;
};

// Can also come out of reading an attribute, because the readers narrow their object first:
// handing an XNull to the Index reader of XNegativeIndex raises this.
class XTypeMismatch : public XException {
  XTYPED_FAMILY(XTypeMismatch)
 public:
  XTypeMismatch() : m_TypeName("") {}
  XTypeMismatch(const char* description, const char* typeName, const xany& object)
      : XException(description), m_TypeName(typeName), m_Object(object) {}
  xstring TypeName() const { return m_TypeName; }
  xany Object() const { return m_Object; }
  void setTypeName(const xstring& v) { m_TypeName = v; }
  void setObject(const xany& v) { m_Object = v; }

 protected:
  ~XTypeMismatch() override = default;

 private:
  xstring m_TypeName;
  xany m_Object;
};

// Shares only XException with the sequence and dictionary index types, so a handler has to test
// for each type separately.
class XInvalidArrayIndex : public XException {
  XTYPED_FAMILY(XInvalidArrayIndex)
 public:
  XInvalidArrayIndex() = default;
  XInvalidArrayIndex(const char* description, const xany& object, xint dimension, xint index)
      : XException(description), m_Object(object), m_Dimension(dimension), m_Index(index) {}
  xany Object() const { return m_Object; }
  xint Dimension() const { return m_Dimension; }
  xint Index() const { return m_Index; }
  void setObject(const xany& v) { m_Object = v; }
  void setDimension(xint v) { m_Dimension = v; }
  void setIndex(xint v) { m_Index = v; }

 protected:
  ~XInvalidArrayIndex() override = default;

 private:
  xany m_Object;
  // These zeros are what a default instance reports. Since 0 can also be a real index, it does not
  // tell that nothing was set.
  xint m_Dimension = 0;
  xint m_Index = 0;
};

class XInvalidSeqIndex : public XException {
  XTYPED_FAMILY(XInvalidSeqIndex)
 public:
  XInvalidSeqIndex() = default;
  XInvalidSeqIndex(const char* description, const xany& object, xint index)
      : XException(description), m_Object(object), m_Index(index) {}
  xany Object() const { return m_Object; }
  xint Index() const { return m_Index; }
  void setObject(const xany& v) { m_Object = v; }
  void setIndex(xint v) { m_Index = v; }

 protected:
  ~XInvalidSeqIndex() override = default;

 private:
  xany m_Object;
  xint m_Index = 0;
};

// Has the same fields as XInvalidSeqIndex but is its sibling, not its relative by descent: neither
// casts to the other, and a field added to one has to be added to the other by hand.
class XInvalidDictIndex : public XException {
  XTYPED_FAMILY(XInvalidDictIndex)
 public:
  XInvalidDictIndex() = default;
  XInvalidDictIndex(const char* description, const xany& object, xint index)
      : XException(description), m_Object(object), m_Index(index) {}
  xany Object() const { return m_Object; }
  xint Index() const { return m_Index; }
  void setObject(const xany& v) { m_Object = v; }
  void setIndex(xint v) { m_Index = v; }

 protected:
  ~XInvalidDictIndex() override = default;

 private:
  xany m_Object;
  xint m_Index = 0;
};

// Reports a failed lookup by key and keeps the key as text; a bad position in a dictionary is an
// XInvalidDictIndex.
class XInvalidDictKey : public XException {
  XTYPED_FAMILY(XInvalidDictKey)
 public:
  XInvalidDictKey() : m_Key("") {}
  XInvalidDictKey(const char* description, const xany& object, const char* key)
      : XException(description), m_Object(object), m_Key(key) {}
  xany Object() const { return m_Object; }
  xstring Key() const { return m_Key; }
  void setObject(const xany& v) { m_Object = v; }
  void setKey(const xstring& v) { m_Key = v; }

 protected:
  ~XInvalidDictKey() override = default;

 private:
  xany m_Object;
  xstring m_Key;
};

// Not derived from the index types above, so code that handles an index out of range must test for
// this one too. It carries the number without the object.
class XNegativeIndex : public XException {
  XTYPED_FAMILY(XNegativeIndex)
 public:
  XNegativeIndex() = default;
  XNegativeIndex(const char* description, xint index) : XException(description), m_Index(index) {}
  xint Index() const { return m_Index; }
  void setIndex(xint v) { m_Index = v; }

 protected:
  ~XNegativeIndex() override = default;

 private:
  xint m_Index = 0;
};

// Raised for an object pointer in the unset state, for example by xobjectDispose, which ignores a
// null pointer instead.
class XNotInitialized : public XException {
  XTYPED_FAMILY(XNotInitialized)
 public:
  XNotInitialized() = default;
  explicit XNotInitialized(const char* description) : XException(description) {}

 protected:
  ~XNotInitialized() override = default;
};

// Raised when xdelete is called on an object of a counted type. The test is on the type and not on
// the present count, so an object with count 0 is refused too.
class XRefCountable : public XException {
  XTYPED_FAMILY(XRefCountable)
 public:
  XRefCountable() = default;
  XRefCountable(const char* description, const xany& object) : XException(description), m_Object(object) {}
  xany Object() const { return m_Object; }
  void setObject(const xany& v) { m_Object = v; }

 protected:
  ~XRefCountable() override = default;

 private:
  xany m_Object;
};

// The raised form has the same description each time; the text that varies is in StringRep, so a
// log needs both.
class XNativeException : public XException {
  XTYPED_FAMILY(XNativeException)
 public:
  XNativeException() : m_StringRep("") {}
  XNativeException(const char* description, const char* stringRep)
      : XException(description), m_StringRep(stringRep) {}
  // A new exception with the fixed description and the given text.
  static xptr<XNativeException> create(const char* stringRep);
  xstring StringRep() const { return m_StringRep; }
  void setStringRep(const xstring& v) { m_StringRep = v; }

 protected:
  ~XNativeException() override = default;

 private:
  xstring m_StringRep;
};

class XConnectionClosed : public XException {
  XTYPED_FAMILY(XConnectionClosed)
 public:
  XConnectionClosed() = default;
  explicit XConnectionClosed(const char* description) : XException(description) {}

 protected:
  ~XConnectionClosed() override = default;
};

}  // namespace ciplib

// Descriptor-only types of the Java bridge: the Java side creates them; here
// they are default-constructible records so that their attributes can be read.
namespace cipjava {

// Not counted, as its descriptor says: an xrcptr to one does not destroy it, so whoever calls
// _create must also dispose of it, for example with xobjectDispose. The same holds for the other
// types of this namespace.
class XCannotConnect : public ciplib::XException {
  XTYPED_FAMILY(XCannotConnect)
 public:
  // Takes no values: an instance starts from the defaults and is filled through the setters.
  XCannotConnect() : m_Host("") {}
  xstring Host() const { return m_Host; }
  xint Port() const { return m_Port; }
  void setHost(const xstring& v) { m_Host = v; }
  void setPort(xint v) { m_Port = v; }

 protected:
  ~XCannotConnect() override = default;

 private:
  xstring m_Host;
  // The constructor does not name m_Port, so this initialiser is what sets it to 0. Without it,
  // the Port reader would read an indeterminate value from a fresh _create() instance.
  xint m_Port = 0;
};

class XMsgStringTooLong : public ciplib::XException {
  XTYPED_FAMILY(XMsgStringTooLong)
 public:
  XMsgStringTooLong() : m_Msg("") {}
  xstring Msg() const { return m_Msg; }
  void setMsg(const xstring& v) { m_Msg = v; }

 protected:
  ~XMsgStringTooLong() override = default;

 private:
  xstring m_Msg;
};

class XFlushFailed : public ciplib::XException {
  XTYPED_FAMILY(XFlushFailed)
 public:
  XFlushFailed() = default;

 protected:
  ~XFlushFailed() override = default;
};

class XNullInNonOptArg : public ciplib::XException {
  XTYPED_FAMILY(XNullInNonOptArg)
 public:
  XNullInNonOptArg() : m_ParamName("") {}
  xstring ParamName() const { return m_ParamName; }
  void setParamName(const xstring& v) { m_ParamName = v; }

 protected:
  ~XNullInNonOptArg() override = default;

 private:
  xstring m_ParamName;
};

class XTimeout : public ciplib::XException {
  XTYPED_FAMILY(XTimeout)
 public:
  XTimeout() : m_OpName("") {}
  xstring OpName() const { return m_OpName; }
  void setOpName(const xstring& v) { m_OpName = v; }

 protected:
  ~XTimeout() override = default;

 private:
  xstring m_OpName;
};

}  // namespace cipjava

// Raisers of the exception set (each builds, attaches and throws; none returns).
[[noreturn]] void xraiseTypeMismatch(const char* typeName, const xany& object);
// Callers rely on control not coming back: xdelete has no return after its raiser, and its next
// statements destroy the object.
[[noreturn]] void xraiseNullAssignment();
[[noreturn]] void xraiseSeqIndex(const xany& object, xint index);
[[noreturn]] void xraiseDictIndex(const xany& object, xint index);
[[noreturn]] void xraiseDictKey(const xany& object, const char* key);
[[noreturn]] void xraiseNegIndex(xint index);
[[noreturn]] void xraiseNotInitialized();
[[noreturn]] void xraiseRefCountable(const xany& object);
[[noreturn]] void xraiseNative(const char* text);

// Registers the descriptors of the set: the cipjava ones, then the ciplib
// ones, each in table order (part of the runtime's registration).
void xexceptionRegisterJavaTypes();
void xexceptionRegisterTypes();
