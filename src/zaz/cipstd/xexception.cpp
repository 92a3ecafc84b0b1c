// The exception set: descriptors, casts, factories and raisers.
#include "zaz/cipstd/xexception.h"

#include <initializer_list>

#include "basictk/baselib/ziz_base.h"

using namespace ciplib;

namespace {

// One row of a descriptor's attribute table. buildStruct passes the three fields to a new
// xrttiattr, so a row need only live for that call; the rows used here are temporaries of the
// brace lists in the _rtti functions.
struct AttrSpec {
  const char* name;
  xrtti* type;
  xrttiGetter get;
};

// A structure descriptor of the set; its arrays live as long as it does.
xrttistruct* buildStruct(const char* name, bool refCounted, xrttiobject* base,
                         std::initializer_list<AttrSpec> attrs) {
  xrttistruct* d = new xrttistruct;
  xrttiobject** bases = nullptr;
  // The roots XException, XArgs and XFunc pass a null base and get a null array with a count of 0;
  // the other types get an array of one.
  if (base != nullptr) {
    bases = xkeepArray(new xrttiobject*[1]);
    bases[0] = base;
  }
  xrttiattr** list = nullptr;
  // A type that adds no attributes, such as XNull, gets a null list and a count of 0, not an empty
  // array.
  if (attrs.size() > 0) {
    // xkeepArray frees with delete[], which releases the array of pointers and not the attributes
    // they point at.
    list = xkeepArray(new xrttiattr*[attrs.size()]);
    xint i = 0;
    for (const AttrSpec& a : attrs) list[i++] = new xrttiattr(a.name, a.type, false, a.get);
  }
  // init takes finished arrays, so it comes last. XFunc arrives with 0 bases and 2 attributes,
  // XExternFunc with 1 and 1.
  d->init(name, refCounted, base ? 1 : 0, bases, static_cast<xint>(attrs.size()), list);
  return d;
}

// Being functions, these three ask for the basic types while a descriptor is being built, whatever
// the order of static initialisation.
xrtti* tString() { return xrttibasic::stringType(); }
xrtti* tInt() { return xrttibasic::intType(); }
xrtti* tAny() { return xrttibasic::anyType(); }

// Builds, attaches and throws.
template <class T>
[[noreturn]] void raise(T* object) {
  // held takes the first hold (count 0 to 1) and xthrow a second (1 to 2). Unwinding destroys held
  // and drops the count to 1, the hold that the handler receives and must give back. This relies
  // on the type being counted, as the ciplib types raised below are.
  xrcptr held(object);
  xthrow(held.get());
}

}  // namespace

// Base has to be the direct base named in the class declaration and in _rtti, or casts and
// descriptors would disagree. _create needs the default constructor of T and returns an object
// nobody holds yet, so the caller must attach it or dispose of it.
#define XTYPED_FAMILY_IMPL(T, Base)                                              \
  void* T::_castTo(const xrtti* type) { return xcastChain<T, Base>(this, type); } \
  T* T::_create() { return new (pDefMemMgr) T(); }

// The list stands at global scope: ciplib names are found through the using directive above, while
// cipjava ones must be qualified. A class that uses XTYPED_FAMILY needs a line here, or its
// _castTo and _create stay undefined at link time.
XTYPED_FAMILY_IMPL(XException, xobject)
XTYPED_FAMILY_IMPL(XArgs, xobject)
XTYPED_FAMILY_IMPL(XFunc, xobject)
XTYPED_FAMILY_IMPL(XExternFunc, XException)
XTYPED_FAMILY_IMPL(XNull, XException)
XTYPED_FAMILY_IMPL(XTypeMismatch, XException)
XTYPED_FAMILY_IMPL(XInvalidArrayIndex, XException)
XTYPED_FAMILY_IMPL(XInvalidSeqIndex, XException)
XTYPED_FAMILY_IMPL(XInvalidDictIndex, XException)
XTYPED_FAMILY_IMPL(XInvalidDictKey, XException)
XTYPED_FAMILY_IMPL(XNegativeIndex, XException)
XTYPED_FAMILY_IMPL(XNotInitialized, XException)
XTYPED_FAMILY_IMPL(XRefCountable, XException)
XTYPED_FAMILY_IMPL(XNativeException, XException)
XTYPED_FAMILY_IMPL(XConnectionClosed, XException)
XTYPED_FAMILY_IMPL(cipjava::XCannotConnect, XException)
XTYPED_FAMILY_IMPL(cipjava::XMsgStringTooLong, XException)
XTYPED_FAMILY_IMPL(cipjava::XFlushFailed, XException)
XTYPED_FAMILY_IMPL(cipjava::XNullInNonOptArg, XException)
XTYPED_FAMILY_IMPL(cipjava::XTimeout, XException)

// ---- descriptors ----
// Read functions narrow the object first, so a wrong object raises
// ciplib::XTypeMismatch; a null or unset object reads as unset.
#define XREADER(T, Attr, store)                  \
  [](xany& out, xobject* o) {                    \
    T* t = T::_narrow(o);                        \
    if (xisAbsent(t)) {                          \
      out.setUnset();                            \
      return;                                    \
    }                                            \
    store;                                       \
  }
#define XSTRING_READER(T, Attr) XREADER(T, Attr, out.assignString(t->Attr()))
#define XINT_READER(T, Attr) XREADER(T, Attr, out.assignInt(t->Attr()))
#define XANY_READER(T, Attr) XREADER(T, Attr, out = t->Attr())
#define XOBJ_READER(T, Attr) XREADER(T, Attr, out.assignObject(t->Attr().get()))

xrttistruct* XException::_rtti() {
  // Built on the first call and cached in a local static, which C++ initialises once even when
  // threads race. An _rtti call inside such an initialiser completes before the new descriptor
  // exists, so bases need no start-up order.
  static xrttistruct* d = buildStruct("ciplib::XException", true, nullptr,
                                      {{"Description", tString(), XSTRING_READER(XException, Description)}});
  return d;
}
xrttistruct* XArgs::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XArgs", true, nullptr, {});
  return d;
}
xrttistruct* XFunc::_rtti() {
  // XArgs::_rtti() runs while this static is being initialised, so references between descriptors
  // must stay free of cycles: entering the same initialisation again on one thread is undefined
  // behaviour. The Args reader passes a raw pointer from an xptr temporary, which lives until the
  // end of that statement.
  static xrttistruct* d = buildStruct("ciplib::XFunc", true, nullptr,
                                      {{"Name", tString(), XSTRING_READER(XFunc, Name)},
                                       {"Args", XArgs::_rtti(), XOBJ_READER(XFunc, Args)}});
  return d;
}
xrttistruct* XExternFunc::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XExternFunc", true, XException::_rtti(),
                                      {{"Func", XFunc::_rtti(), XOBJ_READER(XExternFunc, Func)}});
  return d;
}
xrttistruct* XNull::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XNull", true, XException::_rtti(), {});
  return d;
}
xrttistruct* XTypeMismatch::_rtti() {
  // The order of the rows is the order of the attributes: TypeName sits at 0 and Object at 1.
  // Object is declared with the any type, since the mismatched value can be of different kinds.
  static xrttistruct* d = buildStruct("ciplib::XTypeMismatch", true, XException::_rtti(),
                                      {{"TypeName", tString(), XSTRING_READER(XTypeMismatch, TypeName)},
                                       {"Object", tAny(), XANY_READER(XTypeMismatch, Object)}});
  return d;
}
xrttistruct* XInvalidArrayIndex::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XInvalidArrayIndex", true, XException::_rtti(),
                                      {{"Object", tAny(), XANY_READER(XInvalidArrayIndex, Object)},
                                       {"Dimension", tInt(), XINT_READER(XInvalidArrayIndex, Dimension)},
                                       {"Index", tInt(), XINT_READER(XInvalidArrayIndex, Index)}});
  return d;
}
xrttistruct* XInvalidSeqIndex::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XInvalidSeqIndex", true, XException::_rtti(),
                                      {{"Object", tAny(), XANY_READER(XInvalidSeqIndex, Object)},
                                       {"Index", tInt(), XINT_READER(XInvalidSeqIndex, Index)}});
  return d;
}
xrttistruct* XInvalidDictIndex::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XInvalidDictIndex", true, XException::_rtti(),
                                      {{"Object", tAny(), XANY_READER(XInvalidDictIndex, Object)},
                                       {"Index", tInt(), XINT_READER(XInvalidDictIndex, Index)}});
  return d;
}
xrttistruct* XInvalidDictKey::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XInvalidDictKey", true, XException::_rtti(),
                                      {{"Object", tAny(), XANY_READER(XInvalidDictKey, Object)},
                                       {"Key", tString(), XSTRING_READER(XInvalidDictKey, Key)}});
  return d;
}
xrttistruct* XNegativeIndex::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XNegativeIndex", true, XException::_rtti(),
                                      {{"Index", tInt(), XINT_READER(XNegativeIndex, Index)}});
  return d;
}
xrttistruct* XNotInitialized::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XNotInitialized", true, XException::_rtti(), {});
  return d;
}
xrttistruct* XRefCountable::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XRefCountable", true, XException::_rtti(),
                                      {{"Object", tAny(), XANY_READER(XRefCountable, Object)}});
  return d;
}
xrttistruct* XNativeException::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XNativeException", true, XException::_rtti(),
                                      {{"StringRep", tString(), XSTRING_READER(XNativeException, StringRep)}});
  return d;
}
xrttistruct* XConnectionClosed::_rtti() {
  static xrttistruct* d = buildStruct("ciplib::XConnectionClosed", true, XException::_rtti(), {});
  return d;
}

namespace cipjava {
xrttistruct* XCannotConnect::_rtti() {
  // The cipjava descriptors pass false, not counted, although their base descriptor passes true.
  // The first attach to such an object sets its count to -1, and releases then leave it alone.
  static xrttistruct* d = buildStruct("cipjava::XCannotConnect", false, XException::_rtti(),
                                      {{"Host", tString(), XSTRING_READER(XCannotConnect, Host)},
                                       {"Port", tInt(), XINT_READER(XCannotConnect, Port)}});
  return d;
}
xrttistruct* XMsgStringTooLong::_rtti() {
  static xrttistruct* d = buildStruct("cipjava::XMsgStringTooLong", false, XException::_rtti(),
                                      {{"Msg", tString(), XSTRING_READER(XMsgStringTooLong, Msg)}});
  return d;
}
xrttistruct* XFlushFailed::_rtti() {
  static xrttistruct* d = buildStruct("cipjava::XFlushFailed", false, XException::_rtti(), {});
  return d;
}
xrttistruct* XNullInNonOptArg::_rtti() {
  static xrttistruct* d = buildStruct("cipjava::XNullInNonOptArg", false, XException::_rtti(),
                                      {{"ParamName", tString(), XSTRING_READER(XNullInNonOptArg, ParamName)}});
  return d;
}
xrttistruct* XTimeout::_rtti() {
  static xrttistruct* d = buildStruct("cipjava::XTimeout", false, XException::_rtti(),
                                      {{"OpName", tString(), XSTRING_READER(XTimeout, OpName)}});
  return d;
}
}  // namespace cipjava

void xexceptionRegisterJavaTypes() {
  xrtti* types[] = {cipjava::XCannotConnect::_rtti(), cipjava::XMsgStringTooLong::_rtti(),
                    cipjava::XFlushFailed::_rtti(), cipjava::XNullInNonOptArg::_rtti(),
                    cipjava::XTimeout::_rtti()};
  for (xrtti* t : types) xrtti::registerType(t);
}

void xexceptionRegisterTypes() {
  // A braced list is evaluated left to right and the loop keeps that order, so XException is
  // registered before the types based on it, and XArgs before XFunc before XExternFunc. A new
  // ciplib type needs an entry here besides its _rtti function.
  xrtti* types[] = {XException::_rtti(),        XArgs::_rtti(),           XFunc::_rtti(),
                    XExternFunc::_rtti(),       XNull::_rtti(),           XTypeMismatch::_rtti(),
                    XInvalidArrayIndex::_rtti(), XInvalidSeqIndex::_rtti(), XInvalidDictIndex::_rtti(),
                    XInvalidDictKey::_rtti(),   XNegativeIndex::_rtti(),  XNotInitialized::_rtti(),
                    XRefCountable::_rtti(),     XNativeException::_rtti(), XConnectionClosed::_rtti()};
  for (xrtti* t : types) xrtti::registerType(t);
}

// ---- construction and raising ----

xptr<XNativeException> XNativeException::create(const char* stringRep) {
  // Builds the same object as xraiseNative, but hands it back in an xptr instead of throwing it.
  // The description literal is repeated there, so change both together.
  return xptr<XNativeException>(new (pDefMemMgr) XNativeException("Native exception on remote client", stringRep));
}

void xraiseTypeMismatch(const char* typeName, const xany& object) {
  raise(new (pDefMemMgr) XTypeMismatch("Object type mismatch.", typeName, object));
}
void xraiseNullAssignment() {
  raise(new (pDefMemMgr) XNull("Attempt to assign null to non-optional object"));
}
// The index is stored as given, so a handler can read the refused value. A negative index has a
// type of its own, raised by xraiseNegIndex.
void xraiseSeqIndex(const xany& object, xint index) {
  raise(new (pDefMemMgr) XInvalidSeqIndex("Sequence index is out of range", object, index));
}
void xraiseDictIndex(const xany& object, xint index) {
  raise(new (pDefMemMgr) XInvalidDictIndex("Dictionary index is out of range", object, index));
}
void xraiseDictKey(const xany& object, const char* key) {
  raise(new (pDefMemMgr) XInvalidDictKey("Dictionary key is not found", object, key));
}
void xraiseNegIndex(xint index) {
  raise(new (pDefMemMgr) XNegativeIndex("Negative index", index));
}
void xraiseNotInitialized() {
  raise(new (pDefMemMgr) XNotInitialized("Object is not initialized or has been destroyed"));
}
// Reached from xobject::xdelete, through xraiseCountedDelete, when the object's type is counted;
// such an object ends with the release of its last hold.
void xraiseRefCountable(const xany& object) {
  raise(new (pDefMemMgr) XRefCountable("Object is reference countable", object));
}
void xraiseNative(const char* text) {
  raise(new (pDefMemMgr) XNativeException("Native exception on remote client", text));
}
