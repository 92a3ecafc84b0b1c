/*
 * Builds the run-time descriptors of the kqzcc types, answers their checked casts and enters the
 * descriptors in the type registry. Macros expand the header's attribute lists into descriptor
 * entries, each with a getter that narrows an object and puts one value into an xany. Every
 * _rtti() keeps its descriptor in a function-local static, so asking for one first builds the
 * bases and attribute types that it names. The casts compare the requested type with these same
 * descriptors and then climb to the bases. The start-up row at the end runs the registration over
 * the layers of the server types.
 */
#include "kqzcc/kqzccsrc/kqzcc_types.h"

#include <initializer_list>

#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "servertypes/ozvupload/ozvupload.h"

namespace kqzcc {

namespace {

// The kind descriptors that the attribute lists name.
#define kStringT xrttibasic::stringType()
#define kBoolT xrttibasic::boolType()
#define kIntT xrttibasic::intType()
#define kRealT xrttibasic::realType()
#define kStringSeqT stringseq::_rtti()

// The return type of an attribute's getter picks the overload.
void toAny(xany& out, const xstring& v) { out.assignString(v); }
void toAny(xany& out, bool v) { out.assignBool(v ? 1 : 0); }
void toAny(xany& out, xint v) { out.assignInt(v); }
void toAny(xany& out, xreal v) { out.assignReal(v); }
// The enumerations need overloads of their own: without them a value would be promoted to xint and
// stored as a plain integer, without its enumeration's descriptor.
void toAny(xany& out, DocumentItemKind v) { out.assignEnum(v, DocumentItemKind_rtti()); }
void toAny(xany& out, ConflictSeverity v) { out.assignEnum(v, ConflictSeverity_rtti()); }
void toAny(xany& out, CachingLevel v) { out.assignEnum(v, CachingLevel_rtti()); }
void toAny(xany& out, UploadMode v) { out.assignEnum(v, UploadMode_rtti()); }
void toAny(xany& out, WSControlState v) { out.assignEnum(v, WSControlState_rtti()); }
template <class U>
void toAny(xany& out, const xptr<U>& v) { out.assignObject(v.get()); }

// A descriptor's attribute getter: the object narrowed with the checked
// cast (ciplib::XTypeMismatch for another type), then the getter.
template <class T, class R, R (T::*G)()>
void getAttr(xany& out, xobject* object) {
  // The cast throws before the getter is called, so an object of another type leaves out
  // unchanged.
  T* self = T::_narrowOrThrow(object);
  toAny(out, (self->*G)());
}

// Descriptors are kept while the library is loaded: the arrays they point
// to are kept as long, and freed with them at its unload (xkeep.h).
xrttistruct* makeStruct(const char* name, std::initializer_list<xrttiobject*> bases,
                        std::initializer_list<xrttiattr*> attrs) {
  // An empty list gives a null array with a count of 0, as for a type without bases or attributes.
  auto** baseArray = bases.size() ? xkeepArray(new xrttiobject*[bases.size()]) : nullptr;
  xint nb = 0;
  for (xrttiobject* b : bases) baseArray[nb++] = b;
  auto** attrArray = attrs.size() ? xkeepArray(new xrttiattr*[attrs.size()]) : nullptr;
  xint na = 0;
  for (xrttiattr* a : attrs) attrArray[na++] = a;
  auto* d = new xrttistruct;
  // The descriptor gets the array pointers, not copies made here, which is why both arrays go
  // through xkeepArray.
  d->init(name, true, nb, baseArray, na, attrArray);
  return d;
}

// Self is the alias that KQZCC_STRUCT sets up in each _rtti(). For DocItemInfo, X(Size, xint,
// kIntT, false) becomes an attribute "Size" of the integer kind, not optional, read by
// getAttr<DocItemInfo, xint, &DocItemInfo::Size>. The getter is a template argument, so each
// attribute has a plain function of its own. The trailing comma separates the entries and is
// allowed at the end of the braced list.
#define KQZCC_ATTR_ENTRY(name, ctype, kind, opt) \
  new xrttiattr(#name, kind, opt, &getAttr<Self, ctype, &Self::name>),

// The pointer becomes void* straight from T*, so it is the address of the T part and may only be
// turned back into a T*. With virtual bases that address can differ from the one of the whole
// object, so a caller must not read it as another type. A null type matches nothing.
template <class T>
void* selfIf(T* self, const xrtti* type) {
  return type != nullptr && type->equals(T::_rtti()) ? static_cast<void*>(self) : nullptr;
}

}  // namespace

// ---- Enumerations ----

#define KQZCC_ENUM(T, registered, ...)                                          \
  xrttienum* T##_rtti() {                                                       \
    static const char* const names[] = {__VA_ARGS__};                           \
    static xrttienum* d = new xrttienum(registered, sizeof(names) / sizeof(names[0]), names); \
    return d;                                                                   \
  }

// The literals must stand in the order of the enum's values, since a value is the position of its
// name: kqzccKindNeutralData is 2 and stands third. The count is taken from the array, so a
// literal left out shifts all later ones without an error.
KQZCC_ENUM(DocumentItemKind, "kqzcc::DocumentItemKind", "kqzccKindUGC", "kqzccKindUGCSection",
           "kqzccKindNeutralData", "kqzccKindSecondaryData", "kqzccKindWrong")
KQZCC_ENUM(ConflictSeverity, "kqzcc::ConflictSeverity", "kqzccConflictSeverityDebug",
           "kqzccConflictSeverityJustInfo", "kqzccConflictSeverityWarning",
           "kqzccConflictSeverityError", "kqzccConflictSeverityFatal")
KQZCC_ENUM(CachingLevel, "kqzcc::CachingLevel", "kqzccCachingNo", "kqzccCachingOnlyModified",
           "kqzccCachingWhole")
KQZCC_ENUM(UploadMode, "kqzcc::UploadMode", "kqzccUploadOnSave", "kqzccUploadPeriodically",
           "kqzccUploadExplicitly")
KQZCC_ENUM(DependencyLevel, "kqzcc::DependencyLevel", "kqzccDependencyNo",
           "kqzccDependencyRequired", "kqzccDependencyAll")
KQZCC_ENUM(WSControlState, "kqzcc::WSControlState", "kqzccWSControlNoCheck",
           "kqzccWSControlNormal", "kqzccWSControlForce")
#undef KQZCC_ENUM

// ---- Record and interface types ----

// T's descriptor: its registered name, bases and the attribute list ATTRS.
#define KQZCC_STRUCT(T, ATTRS, ...)                                             \
  xrttistruct* T::_rtti() {                                                     \
    using Self [[maybe_unused]] = T;                                                           \
    static xrttistruct* d = makeStruct("kqzcc::" #T, {__VA_ARGS__}, {ATTRS(KQZCC_ATTR_ENTRY)}); \
    return d;                                                                   \
  }
#define KQZCC_NO_ATTRS(X)

KQZCC_STRUCT(JZVObj, KQZCC_ATTRS_JZVObj)
KQZCC_STRUCT(JZVFolderInfo, KQZCC_ATTRS_JZVFolderInfo, JZVObj::_rtti())
KQZCC_STRUCT(Document, KQZCC_ATTRS_Document, JZVObj::_rtti())
KQZCC_STRUCT(WSDocument, KQZCC_ATTRS_WSDocument, Document::_rtti())
KQZCC_STRUCT(DocItemInfo, KQZCC_ATTRS_DocItemInfo)
KQZCC_STRUCT(ResolOption, KQZCC_ATTRS_ResolOption)
KQZCC_STRUCT(Conflict, KQZCC_ATTRS_Conflict)
KQZCC_STRUCT(ResolutionTable, KQZCC_ATTRS_ResolutionTable)
KQZCC_STRUCT(NamingTable, KQZCC_ATTRS_NamingTable)
KQZCC_STRUCT(ActionReport, KQZCC_ATTRS_ActionReport)
KQZCC_STRUCT(Reader, KQZCC_ATTRS_Reader, ActionReport::_rtti())
KQZCC_STRUCT(Saver, KQZCC_ATTRS_Saver, ActionReport::_rtti())
KQZCC_STRUCT(Adder, KQZCC_NO_ATTRS, ActionReport::_rtti())
KQZCC_STRUCT(NamingOperation, KQZCC_NO_ATTRS, NamingTable::_rtti(), ActionReport::_rtti())
KQZCC_STRUCT(ActionListener, KQZCC_NO_ATTRS)
KQZCC_STRUCT(CriticalEventListener, KQZCC_NO_ATTRS)
KQZCC_STRUCT(MessageTranslator, KQZCC_NO_ATTRS)
KQZCC_STRUCT(ClientConnector, KQZCC_ATTRS_ClientConnector)
#undef KQZCC_STRUCT

// The checked casts: the type itself, then its bases in order, then "object".
void* JZVObj::_castTo(const xrtti* t) {
  if (void* r = selfIf(this, t)) return r;
  // A type that is not JZVObj is left to xobject, the root of all these casts.
  return xobject::_castTo(t);
}
void* JZVFolderInfo::_castTo(const xrtti* t) {
  if (void* r = selfIf(this, t)) return r;
  // The call to the base converts this to its JZVObj part first, so a request for JZVObj yields
  // the address of that part.
  return JZVObj::_castTo(t);
}
void* Document::_castTo(const xrtti* t) {
  if (void* r = selfIf(this, t)) return r;
  return JZVObj::_castTo(t);
}
void* WSDocument::_castTo(const xrtti* t) {
  if (void* r = selfIf(this, t)) return r;
  // A request climbs one level at a time: for JZVObj, the tests in WSDocument and Document fail
  // and the one in JZVObj answers.
  return Document::_castTo(t);
}
void* Reader::_castTo(const xrtti* t) {
  if (void* r = selfIf(this, t)) return r;
  return ActionReport::_castTo(t);
}
void* Saver::_castTo(const xrtti* t) {
  if (void* r = selfIf(this, t)) return r;
  return ActionReport::_castTo(t);
}
void* Adder::_castTo(const xrtti* t) {
  if (void* r = selfIf(this, t)) return r;
  return ActionReport::_castTo(t);
}
void* NamingOperation::_castTo(const xrtti* t) {
  if (void* r = selfIf(this, t)) return r;
  // Both bases must be asked. NamingTable passes an unknown type on to xobject, so "object" is
  // already answered on this branch, and ActionReport is tried only after null. As xobject is a
  // virtual base, both branches would reach the same part.
  if (void* r = NamingTable::_castTo(t)) return r;
  return ActionReport::_castTo(t);
}
// For the types that derive directly from xobject. The casts of Reader, Saver and Adder end in the
// one made here for ActionReport.
#define KQZCC_ROOT_CAST(T)                        \
  void* T::_castTo(const xrtti* t) {              \
    if (void* r = selfIf(this, t)) return r;      \
    return xobject::_castTo(t);                   \
  }
KQZCC_ROOT_CAST(DocItemInfo)
KQZCC_ROOT_CAST(ResolOption)
KQZCC_ROOT_CAST(Conflict)
KQZCC_ROOT_CAST(ResolutionTable)
KQZCC_ROOT_CAST(NamingTable)
KQZCC_ROOT_CAST(ActionReport)
KQZCC_ROOT_CAST(ActionListener)
KQZCC_ROOT_CAST(CriticalEventListener)
KQZCC_ROOT_CAST(MessageTranslator)
KQZCC_ROOT_CAST(ClientConnector)
#undef KQZCC_ROOT_CAST

// ---- Sequences ----

#define KQZCC_SEQ_RTTI(T)                                   \
  xrttisequence* T::_rtti() {                               \
    static xrttisequence* d = makeSeqDescriptor();          \
    return d;                                               \
  }
KQZCC_SEQ_RTTI(SeqJZVObj)
KQZCC_SEQ_RTTI(SeqDocument)
KQZCC_SEQ_RTTI(SeqWSDocument)
KQZCC_SEQ_RTTI(SeqDocItemInfo)
KQZCC_SEQ_RTTI(SeqResolOption)
KQZCC_SEQ_RTTI(SeqConflict)
KQZCC_SEQ_RTTI(SeqActionReport)
#undef KQZCC_SEQ_RTTI

}  // namespace kqzcc

namespace {

// Registering again replaces each descriptor by itself: the row may start
// again after the table stopped.
void registerTypes() {
  using namespace kqzcc;
  // Filling the array calls each _rtti(), so all 31 descriptors (6 enumerations, 18 record and
  // interface types, 7 sequences) exist before the first is registered. The list is kept by hand:
  // a new type must be added here, or this row does not register it.
  xrtti* const all[] = {
      DocumentItemKind_rtti(), ConflictSeverity_rtti(), CachingLevel_rtti(),
      UploadMode_rtti(), DependencyLevel_rtti(), WSControlState_rtti(),
      JZVObj::_rtti(), JZVFolderInfo::_rtti(), Document::_rtti(), WSDocument::_rtti(),
      DocItemInfo::_rtti(), ResolOption::_rtti(), Conflict::_rtti(), ResolutionTable::_rtti(),
      NamingTable::_rtti(), ActionReport::_rtti(), Reader::_rtti(), Saver::_rtti(),
      Adder::_rtti(), NamingOperation::_rtti(), ActionListener::_rtti(),
      CriticalEventListener::_rtti(), MessageTranslator::_rtti(), ClientConnector::_rtti(),
      SeqJZVObj::_rtti(), SeqDocument::_rtti(), SeqWSDocument::_rtti(),
      SeqDocItemInfo::_rtti(), SeqResolOption::_rtti(), SeqConflict::_rtti(),
      SeqActionReport::_rtti(),
  };
  for (xrtti* d : all) xrtti::registerType(d);
}

// The braces name the rows of the server types that this row builds on; the layers holding them
// are listed in kTypesBelow.
constexpr ZomRow kTypeRows[] = {
    {"connector types", zom_registers<registerTypes>, nullptr, ZOM_THREAD_HOST,
     {"jzvc types", "ozvupload types", "jzvcxml types"}},
};
// The null entry marks the end of the list, as no count is passed with it.
constexpr const ZomLayer* kTypesBelow[] = {&jzvcTypesLayer, &ozvuploadTypesLayer, &jzvcxmlTypesLayer, nullptr};

}  // namespace

// The 1 is the number of rows in kTypeRows and must grow with it. constinit demands constant
// initialisation, so the layer can be read before any dynamic initialiser has run. The extern
// declaration in the header gives this const object external linkage.
constinit const ZomLayer kKqzccTypesLayer = {"connector types", &kZomBaseLayer, kTypeRows, 1, kTypesBelow};
