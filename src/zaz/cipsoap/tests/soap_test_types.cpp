/*
 * Describes five test classes to the typed runtime twice over: for reading, through descriptors
 * whose attributes carry getters, and for writing, through handler entries that carry setters.
 * Getters receive an xobject and cast down to the class, while setters receive the raw pointer
 * that the handler's make function returned. The make, set and wrap functions of one handler must
 * therefore agree on the static type behind that void pointer. Each descriptor is built once, on
 * the first call of its _rtti(), and registerTypes() ties descriptors and handlers together.
 */
#include "soap_test_types.h"

#include "zaz/cipsoap/zazsoapruntimehandlers.h"

namespace soaptest {
namespace {

template <class T>
T* self(xobject* o) {
  // A static_cast cannot go down from xobject, because the classes derive from it virtually; the
  // runtime's own cast has to find the object.
  return xcastTo<T>(o);
}

void getCount(xany& out, xobject* o) { out.assignInt(self<Point>(o)->count); }
void getSize(xany& out, xobject* o) { out.assignReal(self<Point>(o)->size); }
void getFlag(xany& out, xobject* o) { out.assignBool(self<Point>(o)->flag); }
void getLabel(xany& out, xobject* o) { out.assignString(self<Point>(o)->label); }
void getNext(xany& out, xobject* o) { out.assignObject(self<Point>(o)->next.get()); }
void getNumbers(xany& out, xobject* o) { out.assignObject(self<Point>(o)->numbers.get()); }
void getHidden(xany& out, xobject* o) { out.assignInt(self<Point>(o)->hidden); }
// The one getter here that needs a Tagged. The Point getters also serve a Tagged object, since its
// cast chain goes on to Point.
void getExtra(xany& out, xobject* o) { out.assignString(self<Tagged>(o)->extra); }

// The plain casts in these setters are right only because makePoint and makeTagged both convert to
// Point* before the pointer loses its type.
void setCount(void* o, const xany& v) { static_cast<Point*>(o)->count = v.toInt(); }
void setSize(void* o, const xany& v) { static_cast<Point*>(o)->size = v.toReal(); }
void setFlag(void* o, const xany& v) { static_cast<Point*>(o)->flag = v.toBool(); }
void setLabel(void* o, const xany& v) { static_cast<Point*>(o)->label = v.toString(); }
// An unset object clears the member; narrowing is tried only on a real one.
void setNext(void* o, const xany& v) {
  xobject* p = v.toObject();
  static_cast<Point*>(o)->next = xisUnset(p) ? nullptr : Point::_narrow(p);
}
void setNumbers(void* o, const xany& v) {
  xobject* p = v.toObject();
  static_cast<Point*>(o)->numbers = xisUnset(p) ? nullptr : intseq::_narrow(p);
}

// Both structures are handed around as Point*.
void* makePoint() { return static_cast<Point*>(new Point); }
// Converting to Point* first matters: the setters and wrapPoint shared with Point read this void
// pointer back as a Point*, not as a Tagged*.
void* makeTagged() { return static_cast<Point*>(new Tagged); }
// Serves both structures. A Tagged wrapped here still reports its own type, because _type() is
// virtual.
void wrapPoint(xrcptr& out, void* raw) { out.assign(static_cast<Point*>(raw)); }
void setExtraOnPoint(void* o, const xany& v) {
  // Goes back to Point*, the type that was stored, and from there down to Tagged by the runtime
  // cast. The object must be a Tagged, so this setter belongs in the Tagged entry table alone.
  static_cast<Tagged*>(xcastTo<Tagged>(static_cast<Point*>(o)))->extra = v.toString();
}

void getDiscr(xany& out, xobject* o) { out.assignInt(self<Choice>(o)->discr); }
void getNumber(xany& out, xobject* o) { out.assignInt(self<Choice>(o)->number); }
void getText(xany& out, xobject* o) { out.assignString(self<Choice>(o)->text); }
void getPoint(xany& out, xobject* o) { out.assignObject(self<Choice>(o)->point.get()); }
// No base conversion is needed here: the setters and wrapChoice cast back to exactly the type
// created.
void* makeChoice() { return new Choice; }
void wrapChoice(xrcptr& out, void* raw) { out.assign(static_cast<Choice*>(raw)); }
void setDiscr(void* o, const xany& v) { static_cast<Choice*>(o)->discr = v.toInt(); }
void setNumber(void* o, const xany& v) { static_cast<Choice*>(o)->number = v.toInt(); }
void setText(void* o, const xany& v) { static_cast<Choice*>(o)->text = v.toString(); }
void setPoint(void* o, const xany& v) {
  xobject* p = v.toObject();
  static_cast<Choice*>(o)->point = xisUnset(p) ? nullptr : Point::_narrow(p);
}

void getTextDiscr(xany& out, xobject* o) { out.assignString(self<TextChoice>(o)->discr); }
void getTextNumber(xany& out, xobject* o) { out.assignInt(self<TextChoice>(o)->number); }

void* makeTextChoice() { return new TextChoice; }
void wrapTextChoice(xrcptr& out, void* raw) { out.assign(static_cast<TextChoice*>(raw)); }

// A proxy has no members to fill in, so it is built complete from its URL and reference instead of
// through make, set and wrap functions.
xptr<xobject> makeRemote(const char* url, const char* reference) {
  return xptr<xobject>(new Remote(url, reference));
}

// The structure's descriptor object before it is filled, so that its own
// member "next" can name it.
xrttistruct* pointStorage() {
  // The address is the same before and after init(), so an attribute may hold it early.
  static xrttistruct* s = new xrttistruct;
  return s;
}

}  // namespace

xrttistruct* Point::_rtti() {
  // The initialiser runs once, even with several threads calling. Inside it the "next" attribute
  // has to take pointStorage(): calling _rtti() there would re-enter a static that is still being
  // initialised, which is undefined.
  static xrttistruct* d = [] {
    static xrttiattr* attrs[] = {
        new xrttiattr("count", xrttibasic::intType(), false, &getCount),
        new xrttiattr("size", xrttibasic::realType(), false, &getSize),
        new xrttiattr("flag", xrttibasic::boolType(), false, &getFlag),
        new xrttiattr("label", xrttibasic::stringType(), true, &getLabel),
        new xrttiattr("hidden", xrttibasic::intType(), false, &getHidden),
        new xrttiattr("next", pointStorage(), true, &getNext),
        new xrttiattr("numbers", intseq::_rtti(), true, &getNumbers),
    };
    xrttistruct* s = pointStorage();
    // The 7 is the length of attrs and must change with it, as must the counts passed to the other
    // init() calls.
    s->init("soaptest::Point", true, 0, nullptr, 7, attrs);
    return s;
  }();
  return d;
}

xrttistruct* Tagged::_rtti() {
  static xrttistruct* d = [] {
    // Asking for Point's descriptor here also makes sure it is filled before Tagged refers to it.
    // Only "extra" is listed below; the other attributes stay with the base.
    static xrttiobject* bases[] = {Point::_rtti()};
    static xrttiattr* attrs[] = {new xrttiattr("extra", xrttibasic::stringType(), false, &getExtra)};
    auto* s = new xrttistruct;
    s->init("soaptest::Tagged", true, 1, bases, 1, attrs);
    return s;
  }();
  return d;
}

xrttiunion* Choice::_rtti() {
  static xrttiunion* d = [] {
    static xrttiattr* discr = new xrttiattr("discr", xrttibasic::intType(), false, &getDiscr);
    // Labels and cases run in parallel: discriminator 2 stands at index 1, which selects "text".
    static const xint labels[] = {1, 2, 3};
    static xrttiattr* cases[] = {new xrttiattr("number", xrttibasic::intType(), false, &getNumber),
                                 new xrttiattr("text", xrttibasic::stringType(), false, &getText),
                                 new xrttiattr("point", Point::_rtti(), false, &getPoint)};
    auto* u = new xrttiunion;
    u->init("soaptest::Choice", true, 0, nullptr, discr, 3, labels, cases, nullptr);
    return u;
  }();
  return d;
}

xrttiunion* TextChoice::_rtti() {
  static xrttiunion* d = [] {
    static xrttiattr* discr = new xrttiattr("discr", xrttibasic::stringType(), false, &getTextDiscr);
    static const xint labels[] = {1};
    static xrttiattr* cases[] = {new xrttiattr("number", xrttibasic::intType(), false, &getTextNumber)};
    auto* u = new xrttiunion;
    u->init("soaptest::TextChoice", true, 0, nullptr, discr, 1, labels, cases, nullptr);
    return u;
  }();
  return d;
}

xrttiobject* Remote::_rtti() {
  static xrttiobject* d = [] {
    auto* o = new xrttiobject;
    o->init("soaptest::Remote", true, 0, nullptr);
    return o;
  }();
  return d;
}

void registerTypes() {
  // The static makes every call after the first a no-op, so each test can call registerTypes()
  // without installing anything twice.
  static const bool done = [] {
    // The "next" member is a Point: its descriptor exists only now.
    static zazSoapNamedEntry count("count", &setCount), size("size", &setSize), flag("flag", &setFlag),
        label("label", &setLabel), next("next", &setNext), numbers("numbers", &setNumbers),
        extra("extra", &setExtraOnPoint);
    static zazSoapNamedEntry* pointEntries[] = {&count, &size, &flag, &label, &next, &numbers};
    // Repeats Point's six entries and adds "extra". Sharing the entries works because both makers
    // hand out a Point*.
    static zazSoapNamedEntry* taggedEntries[] = {&count, &size, &flag, &label, &next, &numbers, &extra};
    zazSoapTypeHandler::install(Point::_rtti(),
                                new zazSoapTypeHandler(&makePoint, &wrapPoint, zazSoapEntryTable(6, pointEntries)));
    zazSoapTypeHandler::install(Tagged::_rtti(),
                                new zazSoapTypeHandler(&makeTagged, &wrapPoint, zazSoapEntryTable(7, taggedEntries)));
    static zazSoapNamedEntry number("number", &setNumber), text("text", &setText), point("point", &setPoint);
    static zazSoapNamedEntry* caseEntries[] = {&number, &text, &point};
    zazSoapTypeHandler::install(Choice::_rtti(),
                                new zazSoapTypeHandler::zazSoapTypeHandlerUnion(
                                    &makeChoice, &wrapChoice, zazSoapEntryTable(3, caseEntries), &setDiscr));
    // This union gets an empty entry table and no discriminator setter, so its handler has nothing
    // with which to fill a member.
    zazSoapTypeHandler::install(TextChoice::_rtti(), new zazSoapTypeHandler::zazSoapTypeHandlerUnion(
                                                         &makeTextChoice, &wrapTextChoice, zazSoapEntryTable(), nullptr));
    zazSoapTypeHandler::install(Remote::_rtti(), new zazSoapTypeHandler::zazSoapTypeHandlerFactory(&makeRemote));
    xrtti::registerType(Point::_rtti());
    xrtti::registerType(Tagged::_rtti());
    xrtti::registerType(Choice::_rtti());
    xrtti::registerType(TextChoice::_rtti());
    xrtti::registerType(Remote::_rtti());
    return true;
  }();
  (void)done;
}

}  // namespace soaptest
