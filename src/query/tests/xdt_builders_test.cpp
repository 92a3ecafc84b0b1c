// The attribute builders as golden tables: which attributes each kind of
// source gives, under "DocAll" and under named requests, with and without
// properties; the drawing test; the object keys.
#include "query/tests/xdt_test_support.h"

namespace {

using namespace xdttest;
using namespace jzvcconfig;

using XdtBuilders = QueryTest;

// Every attribute name of the table as a property, valued "p" + name.
xptr<stringdict> everyProperty() {
  xptr<stringdict> d(stringdict::create());
  // The "p" prefix shows where a value came from. In the tables below, Type=pType was read from
  // the properties, while JZVNumber=100 came from the object's own member although pJZVNumber was
  // on offer too.
  for (const char* n : {"JZVNumber", "JZVName", "ModelName", "ObjId", "Version", "URL", "LocationURL",
                        "JZVLocation", "DefaultLocation", "IncludedByDoc", "Generic", "IsGeneric", "IsDrawing",
                        "LCState", "PDMStatus", "Type", "SubType", "Timestamp", "IsInWorkspace"})
    d->set(n, xstring((std::string("p") + n).c_str()));
  return d;
}

// A template because the three implementation classes are separate types that merely share these
// setter names. Passing a null dictionary makes an object without properties, which differs from
// one with an empty dictionary.
template <class Impl>
void identify(Impl* o, xptr<stringdict> props) {
  o->JZVNumber(xstring("100"));
  o->JZVName(xstring("Wheel"));
  o->Version(xstring("A.1"));
  o->ObjReference(xstring("ref:7"));
  o->Properties(props);
}

const char kParent[] = "ozv.dxr.DXRDocument";

// One table serves four sources. Each row compares the whole attribute string, so an extra
// attribute fails a row just as a missing or wrong one does.
TEST_F(XdtBuilders, ServerObjectsGoldenTables) {
  xptr<DXRDoc_i> doc(DXRDoc::_create());
  xptr<FamilyInstance_i> inst(FamilyInstance::_create());
  xptr<JZVPart_i> part(JZVPart::_create());
  xptr<DXRDoc_i> bare(DXRDoc::_create());
  identify(doc.get(), everyProperty());
  identify(inst.get(), everyProperty());
  identify(part.get(), everyProperty());
  identify(bare.get(), xptr<stringdict>());
  doc->ModelName(xstring("wheel.asm"));
  inst->ModelName(xstring("w16.asm"));
  inst->Generic(xstring("wheel.asm"));
  bare->ModelName(xstring("plan.drw"));
  bare->JZVNumber(xstring());  // the server sent none: stored empty

  struct Case {
    const char* name;
    std::string (*build)(const XDTNames&, const zizCSBuf& parent);
    XDTNames request;
    const char* parent;
    const char* expected;
  };
  // The lambdas below must convert to the plain function pointer in Case, so they cannot capture.
  // Static locals can be used without a capture. They are raw pointers that own nothing and are
  // set again on each run; the xptr locals above keep the objects alive through the loop.
  static DXRDoc* sDoc;
  static FamilyInstance* sInst;
  static JZVPart* sPart;
  static DXRDoc* sBare;
  sDoc = doc.get();
  sInst = inst.get();
  sPart = part.get();
  sBare = bare.get();
  // The text "key" is handed in as the node's key, and no expected row shows it among the
  // attributes.
  auto docNode = [](const XDTNames& r, const zizCSBuf& p) {
    XDTAttrDict n(kXDTDocumentClass, nullptr);
    XDTQuery::fillDocumentAttrs(xptr<DXRDoc>(sDoc), n, r, "key", p);
    return attrs(n);
  };
  auto bareNode = [](const XDTNames& r, const zizCSBuf& p) {
    XDTAttrDict n(kXDTDocumentClass, nullptr);
    XDTQuery::fillDocumentAttrs(xptr<DXRDoc>(sBare), n, r, "", p);
    return attrs(n);
  };
  auto instNode = [](const XDTNames& r, const zizCSBuf& p) {
    XDTAttrDict n(kXDTDocumentClass, nullptr);
    XDTQuery::fillInstanceAttrs(xptr<FamilyInstance>(sInst), n, r, "", p);
    return attrs(n);
  };
  // The map builder takes no parent, so the parent argument is ignored. That is why the instance
  // map row has no IncludedByDoc although kParent is passed, while the instance node row has one.
  auto instMap = [](const XDTNames& r, const zizCSBuf&) {
    XDTStringMap m;
    XDTQuery::fillInstanceMap(xptr<FamilyInstance>(sInst), m, r);
    return attrs(m);
  };
  // Parts have their own set of names: DefaultLocation and IsInWorkspace appear, while ModelName,
  // IsDrawing, IsGeneric, Type, SubType and Generic do not, even when they are requested by name.
  auto partNode = [](const XDTNames& r, const zizCSBuf& p) {
    XDTAttrDict n(kXDTPartClass, nullptr);
    XDTQuery::fillPartAttrs(xptr<JZVPart>(sPart), n, r, "", p);
    return attrs(n);
  };
  // For documents, DocAll leaves out DefaultLocation, IsInWorkspace and Generic although the
  // properties hold them. Adding Type to DocAll does not give Type twice. An empty parent drops
  // IncludedByDoc, and so does a request that names other attributes only. IsDrawing is worked out
  // from the model name (plan.drw gives true), never copied as pIsDrawing. Without properties,
  // attributes that come from them are missing, whereas the null number is still written as
  // "JZVNumber=".
  const Case kCases[] = {
      {"document, all", docNode, names({"DocAll"}), kParent,
       "IncludedByDoc=ozv.dxr.DXRDocument;IsDrawing=false;IsGeneric=pIsGeneric;JZVLocation=pJZVLocation;"
       "JZVName=Wheel;JZVNumber=100;LCState=pLCState;LocationURL=pLocationURL;ModelName=wheel.asm;"
       "ObjId=ref:7;PDMStatus=pPDMStatus;SubType=pSubType;Timestamp=pTimestamp;Type=pType;URL=pURL;Version=A.1"},
      {"document, all and more", docNode, names({"DocAll", "Type"}), "",
       "IsDrawing=false;IsGeneric=pIsGeneric;JZVLocation=pJZVLocation;JZVName=Wheel;JZVNumber=100;"
       "LCState=pLCState;LocationURL=pLocationURL;ModelName=wheel.asm;ObjId=ref:7;PDMStatus=pPDMStatus;"
       "SubType=pSubType;Timestamp=pTimestamp;Type=pType;URL=pURL;Version=A.1"},
      {"document, named", docNode, names({"Type", "ModelName", "DefaultLocation", "Nonsense"}), kParent,
       "ModelName=wheel.asm;Type=pType"},
      {"document, nothing known", docNode, names({"Nonsense"}), kParent, ""},
      {"document without properties", bareNode, names({"DocAll"}), kParent,
       "IncludedByDoc=ozv.dxr.DXRDocument;IsDrawing=true;JZVName=Wheel;JZVNumber=;ModelName=plan.drw;"
       "ObjId=ref:7;Version=A.1"},
      {"instance node", instNode, names({"DocAll"}), kParent,
       "Generic=wheel.asm;IncludedByDoc=ozv.dxr.DXRDocument;IsDrawing=false;IsGeneric=pIsGeneric;"
       "JZVLocation=pJZVLocation;JZVName=Wheel;JZVNumber=100;LCState=pLCState;LocationURL=pLocationURL;"
       "ModelName=w16.asm;ObjId=ref:7;PDMStatus=pPDMStatus;SubType=pSubType;Timestamp=pTimestamp;Type=pType;"
       "URL=pURL;Version=A.1"},
      {"instance map", instMap, names({"DocAll"}), kParent,
       "Generic=wheel.asm;IsDrawing=false;IsGeneric=pIsGeneric;JZVLocation=pJZVLocation;JZVName=Wheel;"
       "JZVNumber=100;LCState=pLCState;LocationURL=pLocationURL;ModelName=w16.asm;ObjId=ref:7;"
       "PDMStatus=pPDMStatus;SubType=pSubType;Timestamp=pTimestamp;Type=pType;URL=pURL;Version=A.1"},
      {"part", partNode, names({"DocAll"}), kParent,
       "DefaultLocation=pDefaultLocation;IncludedByDoc=ozv.dxr.DXRDocument;IsInWorkspace=pIsInWorkspace;"
       "JZVLocation=pJZVLocation;JZVName=Wheel;JZVNumber=100;LCState=pLCState;LocationURL=pLocationURL;"
       "ObjId=ref:7;PDMStatus=pPDMStatus;Timestamp=pTimestamp;URL=pURL;Version=A.1"},
      {"part, document names", partNode, names({"ModelName", "IsDrawing", "Type", "Generic", "IsInWorkspace"}), "",
       "IsInWorkspace=pIsInWorkspace"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.build(c.request, c.parent), c.expected);
  }
}

// Present but empty differs from absent: Type is in the dictionary with no text and gives "Type=",
// while SubType is requested but not in the dictionary and gives nothing. Unknown is in the
// dictionary but not requested, so it is ignored.
TEST_F(XdtBuilders, EmptyServerPropertyIsStored) {
  xptr<DXRDoc_i> doc(DXRDoc::_create());
  doc->Properties(dict({{"Type", ""}, {"Unknown", "x"}}));
  XDTAttrDict n(kXDTDocumentClass, nullptr);
  XDTQuery::fillDocumentAttrs(xptr<DXRDoc>(doc.get()), n, names({"Type", "SubType"}), "", "");
  EXPECT_EQ(attrs(n), "Type=");
}

// Workspace documents get most values from their property map, but model name, generic name and
// object id from separate members. The same source is checked as a node and as an instance map.
TEST_F(XdtBuilders, WorkspaceDocumentsGoldenTable) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> props;
    const char *model, *generic, *objID;
    bool map;
    const char* expected;
  };
  // The number loses everything up to and including its first slash, so "ABC/123/4" becomes
  // "123/4" with the second slash kept. The two values "never" belong to names that must not come
  // out for a workspace document.
  const std::map<std::string, std::string> all = {
      {"JZVNumber", "ABC/123/4"}, {"JZVName", "Wheel"}, {"Version", "A.1"}, {"URL", "u"}, {"LocationURL", "l"},
      {"JZVLocation", "/f"}, {"IsGeneric", "true"}, {"LCState", "s"}, {"PDMStatus", "st"}, {"Type", "t"},
      {"SubType", "sub"}, {"Timestamp", "ts"}, {"DefaultLocation", "never"}, {"IsInWorkspace", "never"}};
  // Empty values are dropped here, unlike for server objects: "ABC/" leaves nothing after its
  // slash and gives no JZVNumber, and an empty Type gives no "Type=". IsDrawing is still written
  // as false when there is no model name.
  const Case kCases[] = {
      {"every property", all, "wheel.asm", "gen.asm", "oid", false,
       "Generic=gen.asm;IncludedByDoc=ozv.dxr.DXRDocument;IsDrawing=false;IsGeneric=true;JZVLocation=/f;"
       "JZVName=Wheel;JZVNumber=123/4;LCState=s;LocationURL=l;ModelName=wheel.asm;ObjId=oid;PDMStatus=st;"
       "SubType=sub;Timestamp=ts;Type=t;URL=u;Version=A.1"},
      {"instance map", all, "wheel.asm", "gen.asm", "oid", true,
       "Generic=gen.asm;IsDrawing=false;IsGeneric=true;JZVLocation=/f;JZVName=Wheel;JZVNumber=123/4;LCState=s;"
       "LocationURL=l;ModelName=wheel.asm;ObjId=oid;PDMStatus=st;SubType=sub;Timestamp=ts;Type=t;URL=u;"
       "Version=A.1"},
      {"number without slash", {{"JZVNumber", "123"}}, "a.drw", nullptr, nullptr, false,
       "IncludedByDoc=ozv.dxr.DXRDocument;IsDrawing=true;JZVNumber=123;ModelName=a.drw"},
      {"number ending in its slash", {{"JZVNumber", "ABC/"}}, "", "", "", false,
       "IncludedByDoc=ozv.dxr.DXRDocument;IsDrawing=false"},
      {"empty properties", {{"JZVNumber", ""}, {"Type", ""}}, nullptr, nullptr, nullptr, false,
       "IncludedByDoc=ozv.dxr.DXRDocument;IsDrawing=false"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    xptr<WorkspaceDoc> d(new WorkspaceDoc);
    d->props = c.props;
    // A null pointer in the table becomes a null xstring and "" an empty one. The two rows that
    // use them for all three members expect the same result, so a builder must treat null and
    // empty alike.
    d->modelName = c.model ? xstring(c.model) : xstring();
    d->genericName = c.generic ? xstring(c.generic) : xstring();
    d->objID = c.objID ? xstring(c.objID) : xstring();
    // The map form has no parent argument, hence no IncludedByDoc in its expected string;
    // otherwise it must match the node form.
    if (c.map) {
      XDTStringMap m;
      XDTQuery::fillWorkspaceInstanceMap(xptr<kqzcc::Document>(d.get()), m, names({"DocAll"}));
      EXPECT_EQ(attrs(m), c.expected);
    } else {
      XDTAttrDict n(kXDTDocumentClass, nullptr);
      XDTQuery::fillWorkspaceDocAttrs(xptr<kqzcc::Document>(d.get()), n, names({"DocAll"}), "", kParent);
      EXPECT_EQ(attrs(n), c.expected);
    }
  }
}

TEST_F(XdtBuilders, DrawingTestAndKeys) {
  struct Case {
    const char* model;
    bool drawing;
  };
  // The rows fit a test of everything from the first dot onwards against ".drw", with case
  // respected. "a.drw.drw" fails because that part is ".drw.drw", and "plan.DRW" fails on case. A
  // plain test of the ending would wrongly accept "a.drw.drw".
  const Case kCases[] = {
      {"plan.drw", true}, {".drw", true},       {"plan.drw.asm", false}, {"plan.DRW", false},
      {"a.drw.drw", false}, {"plan.drwx", false}, {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.model);
    xptr<DXRDoc_i> doc(DXRDoc::_create());
    doc->ModelName(xstring(c.model));
    // The server and workspace versions of the test are run on the same rows so that they cannot
    // drift apart.
    EXPECT_EQ(xdtIsDrawingName(doc.get()), c.drawing);
    xptr<WorkspaceDoc> w(new WorkspaceDoc);
    w->modelName = c.model;
    EXPECT_EQ(xdtIsDrawingWSDoc(w.get()), c.drawing);
  }
  // No model name was ever set, so this covers a null name, where the table's last row covers an
  // empty one.
  xptr<DXRDoc_i> nameless(DXRDoc::_create());
  EXPECT_FALSE(xdtIsDrawingName(nameless.get()));

  xptr<JZVPart_i> part(JZVPart::_create());
  part->JZVNumber(xstring("P-1"));
  xptr<FamilyInstance_i> inst(FamilyInstance::_create());
  inst->ModelName(xstring("w16.asm"));
  inst->JZVNumber(xstring("9"));
  xptr<JZVFolder_i> folder(JZVFolder::_create());
  xptr<IteratedFolderedDBObject_i> other(IteratedFolderedDBObject::_create());
  // The number is set on purpose: an object of this general class must have a null key even though
  // it has a number that could serve as one.
  other->JZVNumber(xstring("5"));
  EXPECT_STREQ(xdtObjectKey(part.get()).narrowText(), "P-1");
  // An instance is keyed by its model name, not by its number "9"; a part is keyed by its number.
  EXPECT_STREQ(xdtObjectKey(inst.get()).narrowText(), "w16.asm");
  EXPECT_TRUE(xdtObjectKey(other.get()).isNull());
  // Both buffers start with a marker so that an untouched output can be told from a cleared one.
  // For an object without a key the key buffer must keep "old", so callers have to set their own
  // default first.
  zizCSBuf key("old"), cls("old");
  xdtObjectKeyAndClass(other.get(), key, cls);
  EXPECT_STREQ(key.c_str(), "old");
  xdtObjectKeyAndClass(inst.get(), key, cls);
  EXPECT_STREQ(key.c_str(), "w16.asm");
  // An instance is reported under the document class; there is no class of its own for it here.
  EXPECT_STREQ(cls.c_str(), kXDTDocumentClass);
  xdtObjectKeyAndClass(part.get(), key, cls);
  EXPECT_STREQ(key.c_str(), "P-1");
  EXPECT_STREQ(cls.c_str(), kXDTPartClass);
}

TEST(XdtComponentId, LeadingDigitsWithinRange) {
  struct Case {
    const char* text;
    int32_t id;
  };
  // Reading stops at the first character that is not a digit, so "12abc" gives 12, and "-3" gives
  // 0 because the sign already stops it. 2147483647 is the largest id accepted, and one more gives
  // -1. The row of twenty nines exceeds 64 bits as well, so collecting digits in a wider integer
  // without a range check would not pass.
  const Case kCases[] = {{"12abc", 12}, {"", 0},           {"abc", 0},          {"-3", 0},
                         {"007", 7},    {"2147483647", 2147483647}, {"2147483648", -1}, {"99999999999999999999", -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(xdtComponentId(xstring(c.text)), c.id);
  }
  // A null string counts as no digits and gives 0, the same as empty text.
  EXPECT_EQ(xdtComponentId(xstring()), 0);
}

}  // namespace
