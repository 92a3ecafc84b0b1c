// The attribute builders: one table of attributes and, per kind of source
// object, where each value comes from.
#include <cstring>
#include <string_view>

#include "query/xdt_query.h"
#include "zaz/cipstd/xdict.h"

namespace {

// Where an attribute's value comes from.
enum Source : uint8_t {
  kNone,       // not handled by this builder
  kNumber,     // server getter JZVNumber
  kName,       // server getter JZVName
  kModel,      // server getter ModelName
  kObjRef,     // server getter ObjReference
  kVersion,    // server getter Version
  kGenericG,   // server getter Generic (family instances)
  kProperty,   // server property of the same name
  kParent,     // the parent class argument, when not empty (nodes only)
  kDrawing,    // the drawing test
  kWsProperty, // workspace property of the same name, when neither null nor empty
  kWsNumber,   // workspace property "JZVNumber", after its first "/"
  kWsModel,    // workspace getter ModelName
  kWsObjId,    // workspace getter ObjID
  kWsGeneric,  // workspace getter GenericName
};

struct Row {
  const char* name;
  Source document, instance, part, workspace;
};

// In visiting order.
constexpr Row kRows[] = {
    {xdtattr::kJZVNumber, kNumber, kNumber, kNumber, kWsNumber},
    {xdtattr::kJZVName, kName, kName, kName, kWsProperty},
    {xdtattr::kModelName, kModel, kModel, kNone, kWsModel},
    {xdtattr::kObjId, kObjRef, kObjRef, kObjRef, kWsObjId},
    {xdtattr::kVersion, kVersion, kVersion, kVersion, kWsProperty},
    {xdtattr::kURL, kProperty, kProperty, kProperty, kWsProperty},
    {xdtattr::kLocationURL, kProperty, kProperty, kProperty, kWsProperty},
    {xdtattr::kJZVLocation, kProperty, kProperty, kProperty, kWsProperty},
    {xdtattr::kDefaultLocation, kNone, kNone, kProperty, kNone},
    {xdtattr::kIncludedByDoc, kParent, kParent, kParent, kParent},
    {xdtattr::kGeneric, kNone, kGenericG, kNone, kWsGeneric},
    {xdtattr::kIsGeneric, kProperty, kProperty, kNone, kWsProperty},
    {xdtattr::kIsDrawing, kDrawing, kDrawing, kNone, kDrawing},
    {xdtattr::kLCState, kProperty, kProperty, kProperty, kWsProperty},
    {xdtattr::kPDMStatus, kProperty, kProperty, kProperty, kWsProperty},
    {xdtattr::kType, kProperty, kProperty, kNone, kWsProperty},
    {xdtattr::kSubType, kProperty, kProperty, kNone, kWsProperty},
    {xdtattr::kTimestamp, kProperty, kProperty, kProperty, kWsProperty},
    {xdtattr::kIsInWorkspace, kNone, kNone, kProperty, kNone},
};

enum Column { kDocumentColumn, kInstanceColumn, kPartColumn, kWorkspaceColumn };

Source sourceOf(const Row& r, Column c) {
  switch (c) {
    case kDocumentColumn: return r.document;
    case kInstanceColumn: return r.instance;
    case kPartColumn: return r.part;
    case kWorkspaceColumn: return r.workspace;
  }
  return kNone;
}

bool endsInDrawing(const char* name) {
  if (name == nullptr) return false;
  std::string_view n(name);
  size_t at = n.find(".drw");
  return at != std::string_view::npos && at + 4 == n.size();
}

// The frame every builder shares: the rows of a column, each computed when
// all are asked for or its name is requested, stored through set.
template <class Value>
void visit(Column column, const XDTNames& request, bool isMap, Value value, XDTTextMap& target) {
  bool all = request.count(xdtattr::kDocAll) != 0;
  for (const Row& r : kRows) {
    Source s = sourceOf(r, column);
    if (s == kNone || (isMap && s == kParent)) continue;
    if (!all && request.count(r.name) == 0) continue;
    zizCSBuf v;
    if (value(s, r.name, v)) target.set(r.name, v);
  }
}

void fillServer(jzvcconfig::IteratedFolderedDBObject* o, Column column, XDTTextMap& target,
                const XDTNames& request, const zizCSBuf* parentClass) {
  xptr<stringdict> props = o->Properties();
  auto value = [&](Source s, const char* name, zizCSBuf& out) {
    switch (s) {
      case kNumber: out = xstringToBuf(o->JZVNumber()); return true;
      case kName: out = xstringToBuf(o->JZVName()); return true;
      case kVersion: out = xstringToBuf(o->Version()); return true;
      case kObjRef: out = xstringToBuf(o->ObjReference()); return true;
      case kModel: {
        auto* m = jzvcconfig::ModelNameIdentified::_cast(o);
        out = m ? xstringToBuf(m->ModelName()) : zizCSBuf::empty();
        return true;
      }
      case kGenericG: {
        auto* f = jzvcconfig::FamilyInstance::_cast(o);
        out = f ? xstringToBuf(f->Generic()) : zizCSBuf::empty();
        return true;
      }
      case kProperty: {
        if (xisAbsent(props.get())) return false;
        xstring v;
        if (!props->get(name, v)) return false;
        out = xstringToBuf(v);
        return true;
      }
      case kParent:
        if (parentClass == nullptr || parentClass->isEmptyBuf()) return false;
        out = *parentClass;
        return true;
      case kDrawing:
        out = xdtIsDrawingName(jzvcconfig::ModelNameIdentified::_cast(o)) ? "true" : "false";
        return true;
      default: return false;
    }
  };
  visit(column, request, parentClass == nullptr, value, target);
}

void fillWorkspace(kqzcc::Document* d, XDTTextMap& target, const XDTNames& request, const zizCSBuf* parentClass) {
  auto stored = [](const xstring& v, zizCSBuf& out) {
    if (v.isNull() || v.isEmpty()) return false;
    out = v.narrowText();
    return true;
  };
  auto value = [&](Source s, const char* name, zizCSBuf& out) {
    switch (s) {
      case kWsProperty: return stored(d->getPropertyValue(name), out);
      case kWsNumber: {
        xstring v = d->getPropertyValue(name);
        if (v.isNull() || v.isEmpty()) return false;
        std::string_view t(v.narrowText());
        size_t slash = t.find('/');
        if (slash == std::string_view::npos) return stored(v, out);
        std::string rest(t.substr(slash + 1));
        if (rest.empty()) return false;
        out = rest.c_str();
        return true;
      }
      case kWsModel: return stored(d->ModelName(), out);
      case kWsObjId: return stored(d->ObjID(), out);
      case kWsGeneric: return stored(d->GenericName(), out);
      case kParent:
        if (parentClass == nullptr || parentClass->isEmptyBuf()) return false;
        out = *parentClass;
        return true;
      case kDrawing: out = xdtIsDrawingWSDoc(d) ? "true" : "false"; return true;
      default: return false;
    }
  };
  visit(kWorkspaceColumn, request, parentClass == nullptr, value, target);
}

}  // namespace

bool xdtIsDrawingName(jzvcconfig::ModelNameIdentified* object) {
  if (xisAbsent(object)) return false;
  xstring name = object->ModelName();
  return !name.isNull() && endsInDrawing(name.narrowText());
}

bool xdtIsDrawingWSDoc(kqzcc::Document* document) {
  if (xisAbsent(document)) return false;
  xstring name = document->ModelName();
  return !name.isNull() && endsInDrawing(name.narrowText());
}

xstring xdtObjectKey(jzvcconfig::IteratedFolderedDBObject* object) {
  if (xisAbsent(object)) return xstring();
  if (jzvcconfig::JZVPart::_cast(object) != nullptr) return object->JZVNumber();
  if (auto* m = jzvcconfig::ModelNameIdentified::_cast(object)) return m->ModelName();
  return xstring();
}

void xdtObjectKeyAndClass(jzvcconfig::IteratedFolderedDBObject* object, zizCSBuf& key, zizCSBuf& className) {
  if (xisAbsent(object)) return;
  if (jzvcconfig::JZVPart::_cast(object) != nullptr) {
    key = xstringToBuf(object->JZVNumber());
    className = kXDTPartClass;
    return;
  }
  jzvcconfig::ModelNameIdentified* m = jzvcconfig::DXRDoc::_cast(object);
  if (m == nullptr) m = jzvcconfig::FamilyInstance::_cast(object);
  if (m == nullptr) return;
  key = xstringToBuf(m->ModelName());
  className = kXDTDocumentClass;
}

void xdtWorkspaceKeyAndClass(kqzcc::Document* document, zizCSBuf& key, zizCSBuf& className) {
  if (xisAbsent(document)) return;
  key = xstringToBuf(document->ModelName());
  className = kXDTDocumentClass;
}

void XDTQuery::fillDocumentAttrs(const xptr<jzvcconfig::DXRDoc>& doc, XDTAttrDict& node, const XDTNames& request,
                                 const zizCSBuf&, const zizCSBuf& parentClass) {
  if (!xisAbsent(doc.get())) fillServer(doc.get(), kDocumentColumn, node, request, &parentClass);
}

void XDTQuery::fillInstanceAttrs(const xptr<jzvcconfig::FamilyInstance>& instance, XDTAttrDict& node,
                                 const XDTNames& request, const zizCSBuf&, const zizCSBuf& parentClass) {
  if (!xisAbsent(instance.get())) fillServer(instance.get(), kInstanceColumn, node, request, &parentClass);
}

void XDTQuery::fillInstanceMap(const xptr<jzvcconfig::FamilyInstance>& instance, XDTStringMap& map,
                               const XDTNames& request) {
  if (!xisAbsent(instance.get())) fillServer(instance.get(), kInstanceColumn, map, request, nullptr);
}

void XDTQuery::fillPartAttrs(const xptr<jzvcconfig::JZVPart>& part, XDTAttrDict& node, const XDTNames& request,
                             const zizCSBuf&, const zizCSBuf& parentClass) {
  if (!xisAbsent(part.get())) fillServer(part.get(), kPartColumn, node, request, &parentClass);
}

void XDTQuery::fillWorkspaceDocAttrs(const xptr<kqzcc::Document>& doc, XDTAttrDict& node, const XDTNames& request,
                                     const zizCSBuf&, const zizCSBuf& parentClass) {
  if (!xisAbsent(doc.get())) fillWorkspace(doc.get(), node, request, &parentClass);
}

void XDTQuery::fillWorkspaceInstanceMap(const xptr<kqzcc::Document>& doc, XDTStringMap& map,
                                        const XDTNames& request) {
  if (!xisAbsent(doc.get())) fillWorkspace(doc.get(), map, request, nullptr);
}
