// Serialization handlers of the runtime's containers and exceptions.
#include "zaz/cipsoap/zazsoapruntimehandlers.h"

#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xseq.h"

using namespace ciplib;

namespace {

// Containers: the factory hands out one hold, which the wrapper takes over.
template <class C>
void* makeContainer() {
  C* c = C::create();
  c->xrcattach();
  return c;
}
template <class C>
void wrapContainer(xrcptr& out, void* raw) {
  out = xrcptr::adopting(static_cast<C*>(raw));
}
template <class C, class V>
void setSeqElement(void* raw, xint index, const xany& value) {
  static_cast<C*>(raw)->set(index, xseqElement<V>::fromAny(value));
}
template <class C, class V>
void setDictElement(void* raw, const char* key, const xany& value) {
  // The converted value is ours: it moves into its slot.
  V v = xseqElement<V>::fromAny(value);
  static_cast<C*>(raw)->setTaking(key, v);
}

template <class C, class V>
zazSoapTypeHandler* sequenceHandler() {
  static zazSoapTypeHandler* h = [] {
    auto* made = new zazSoapTypeHandler::zazSoapTypeHandler3(&makeContainer<C>, &wrapContainer<C>, &setSeqElement<C, V>);
    zazSoapTypeHandler::install(C::_rtti(), made);
    return made;
  }();
  return h;
}
template <class C, class V>
zazSoapTypeHandler* dictionaryHandler() {
  static zazSoapTypeHandler* h = [] {
    auto* made =
        new zazSoapTypeHandler::zazSoapTypeHandler4(&makeContainer<C>, &wrapContainer<C>, &setDictElement<C, V>);
    zazSoapTypeHandler::install(C::_rtti(), made);
    return made;
  }();
  return h;
}

// Exception set: the factory hands out a fresh object (count 0), which the
// wrapper attaches once.
template <class T>
void* makeFresh() {
  return T::_create();
}
template <class T>
void wrapFresh(xrcptr& out, void* raw) {
  out.assign(static_cast<T*>(raw));
}

template <class T>
void setDescription(void* o, const xany& v) { static_cast<T*>(o)->setDescription(v.toString()); }
template <class T>
void setObject(void* o, const xany& v) { static_cast<T*>(o)->setObject(v); }
template <class T>
void setIndex(void* o, const xany& v) { static_cast<T*>(o)->setIndex(v.toInt()); }
void setDimension(void* o, const xany& v) { static_cast<XInvalidArrayIndex*>(o)->setDimension(v.toInt()); }
void setTypeName(void* o, const xany& v) { static_cast<XTypeMismatch*>(o)->setTypeName(v.toString()); }
void setStringRep(void* o, const xany& v) { static_cast<XNativeException*>(o)->setStringRep(v.toString()); }
void setName(void* o, const xany& v) { static_cast<XFunc*>(o)->setName(v.toString()); }

// An object value: unset is stored as none.
xobject* objectOf(const xany& v) {
  xobject* o = v.toObject();
  return xisUnset(o) ? nullptr : o;
}
void setArgs(void* o, const xany& v) { static_cast<XFunc*>(o)->setArgs(XArgs::_narrow(objectOf(v))); }
void setFunc(void* o, const xany& v) { static_cast<XExternFunc*>(o)->setFunc(XFunc::_narrow(objectOf(v))); }

struct EntrySpec {
  const char* name;
  zazSoapSetter setter;
};

template <class T, bool kException>
zazSoapTypeHandler* buildHandler(std::initializer_list<EntrySpec> specs) {
  zazSoapNamedEntry** entries = nullptr;
  if (specs.size() > 0) {
    entries = xkeepArray(new zazSoapNamedEntry*[specs.size()]);
    size_t i = 0;
    for (const EntrySpec& s : specs) entries[i++] = new zazSoapNamedEntry(s.name, s.setter);
  }
  zazSoapEntryTable table(static_cast<xint>(specs.size()), entries);
  zazSoapTypeHandler* h;
  if constexpr (kException)
    h = new zazSoapTypeHandler::zazSoapTypeHandler2(&makeFresh<T>, &wrapFresh<T>, table);
  else
    h = new zazSoapTypeHandler(&makeFresh<T>, &wrapFresh<T>, table);
  zazSoapTypeHandler::install(T::_rtti(), h);
  return h;
}

#define ZAZ_EXCEPTION_HANDLER(fn, T, ...)                                   \
  zazSoapTypeHandler* fn() {                                                \
    static zazSoapTypeHandler* h = buildHandler<T, true>({__VA_ARGS__});    \
    return h;                                                               \
  }

}  // namespace

zazSoapTypeHandler* zazSoapRegisterBoolSeq() { return sequenceHandler<boolseq, xbool>(); }
zazSoapTypeHandler* zazSoapRegisterIntSeq() { return sequenceHandler<intseq, xint>(); }
zazSoapTypeHandler* zazSoapRegisterRealSeq() { return sequenceHandler<realseq, xreal>(); }
zazSoapTypeHandler* zazSoapRegisterStringSeq() { return sequenceHandler<stringseq, xstring>(); }
zazSoapTypeHandler* zazSoapRegisterBoolDict() { return dictionaryHandler<booldict, xbool>(); }
zazSoapTypeHandler* zazSoapRegisterIntDict() { return dictionaryHandler<intdict, xint>(); }
zazSoapTypeHandler* zazSoapRegisterRealDict() { return dictionaryHandler<realdict, xreal>(); }
zazSoapTypeHandler* zazSoapRegisterStringDict() { return dictionaryHandler<stringdict, xstring>(); }

zazSoapTypeHandler* zazSoapRegisterXArgs() {
  static zazSoapTypeHandler* h = buildHandler<XArgs, false>({});
  return h;
}
zazSoapTypeHandler* zazSoapRegisterXFunc() {
  static zazSoapTypeHandler* h = buildHandler<XFunc, false>({{"Name", &setName}, {"Args", &setArgs}});
  return h;
}
ZAZ_EXCEPTION_HANDLER(zazSoapRegisterXException, XException, {"Description", &setDescription<XException>})
ZAZ_EXCEPTION_HANDLER(zazSoapRegisterXExternFunc, XExternFunc, {"Description", &setDescription<XExternFunc>},
                      {"Func", &setFunc})
ZAZ_EXCEPTION_HANDLER(zazSoapRegisterXTypeMismatch, XTypeMismatch, {"Description", &setDescription<XTypeMismatch>},
                      {"TypeName", &setTypeName}, {"Object", &setObject<XTypeMismatch>})
ZAZ_EXCEPTION_HANDLER(zazSoapRegisterXInvalidArrayIndex, XInvalidArrayIndex,
                      {"Description", &setDescription<XInvalidArrayIndex>},
                      {"Object", &setObject<XInvalidArrayIndex>}, {"Dimension", &setDimension},
                      {"Index", &setIndex<XInvalidArrayIndex>})
ZAZ_EXCEPTION_HANDLER(zazSoapRegisterXInvalidSeqIndex, XInvalidSeqIndex,
                      {"Description", &setDescription<XInvalidSeqIndex>}, {"Object", &setObject<XInvalidSeqIndex>},
                      {"Index", &setIndex<XInvalidSeqIndex>})
ZAZ_EXCEPTION_HANDLER(zazSoapRegisterXInvalidDictIndex, XInvalidDictIndex,
                      {"Description", &setDescription<XInvalidDictIndex>},
                      {"Object", &setObject<XInvalidDictIndex>}, {"Index", &setIndex<XInvalidDictIndex>})
ZAZ_EXCEPTION_HANDLER(zazSoapRegisterXNegativeIndex, XNegativeIndex,
                      {"Description", &setDescription<XNegativeIndex>}, {"Index", &setIndex<XNegativeIndex>})
ZAZ_EXCEPTION_HANDLER(zazSoapRegisterXNotInitialized, XNotInitialized,
                      {"Description", &setDescription<XNotInitialized>})
ZAZ_EXCEPTION_HANDLER(zazSoapRegisterXRefCountable, XRefCountable, {"Description", &setDescription<XRefCountable>},
                      {"Object", &setObject<XRefCountable>})
ZAZ_EXCEPTION_HANDLER(zazSoapRegisterXNativeException, XNativeException,
                      {"Description", &setDescription<XNativeException>}, {"StringRep", &setStringRep})
ZAZ_EXCEPTION_HANDLER(zazSoapRegisterXConnectionClosed, XConnectionClosed,
                      {"Description", &setDescription<XConnectionClosed>})

void zazSoapRegisterRuntimeHandlers() {
  static const bool done = [] {
    zazSoapRegisterBoolSeq();
    zazSoapRegisterIntSeq();
    zazSoapRegisterRealSeq();
    zazSoapRegisterStringSeq();
    zazSoapRegisterBoolDict();
    zazSoapRegisterIntDict();
    zazSoapRegisterRealDict();
    zazSoapRegisterStringDict();
    zazSoapRegisterXException();
    zazSoapRegisterXArgs();
    zazSoapRegisterXFunc();
    zazSoapRegisterXExternFunc();
    zazSoapRegisterXTypeMismatch();
    zazSoapRegisterXInvalidArrayIndex();
    zazSoapRegisterXInvalidSeqIndex();
    zazSoapRegisterXInvalidDictIndex();
    zazSoapRegisterXNegativeIndex();
    zazSoapRegisterXNotInitialized();
    zazSoapRegisterXRefCountable();
    zazSoapRegisterXNativeException();
    zazSoapRegisterXConnectionClosed();
    return true;
  }();
  (void)done;
}

namespace {
constexpr ZomRow kSoapRows[] = {
    {"soap handlers", zom_registers<zazSoapRegisterRuntimeHandlers>, nullptr, ZOM_THREAD_HOST},
};
}  // namespace

constinit const ZomLayer kZazSoapLayer = {"soap handlers", &kZomBaseLayer, kSoapRows, 1};
