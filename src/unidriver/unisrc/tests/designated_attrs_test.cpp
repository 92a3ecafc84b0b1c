// The system parameters made from server documents of the tests' own.
#include "unidriver/unisrc/designated_attrs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "servertypes/nd_value_m72/nd_value_m72.h"

namespace {

// Feeds hand-made server documents to makeSystemParameters and checks the parameters that come
// out. Doc answers from a property map and a location string, and WSDoc adds the flags of a
// workspace document; a test fills these in first, since params_of reads the document when it is
// called. params_of flattens the result into plain Param records in their original order, and find
// picks one by name. The last tests go past the records to the shared definition table and to a
// single definition.
#define UNISRC_TEST_GETTER(name, ctype, kind, opt) \
  ctype name() override { return ctype(); }

// A document whose properties and Location are what the test set.
class Doc : public virtual kqzcc::Document {
 public:
  // Keyed by the server's property name, such as "LCState"; a key left out stands for a property
  // the document does not have.
  std::map<std::string, std::string> props;
  xstring location;

  xstring Location() override { return location; }
  bool PropertiesProvided() override { return true; }
  xint PropertiesSize() override { return static_cast<xint>(props.size()); }
  // Runs the getter macro over the document's attributes, so each answers a value-initialised
  // result. In a plain Doc, data comes from props and location alone.
  KQZCC_ATTRS_Document(UNISRC_TEST_GETTER)
  xstring getPropertyValue(const xstring& name) override {
    auto f = props.find(name.narrowText());
    return f == props.end() ? xstring() : xstring(f->second.c_str());
  }
  xstring getPropertyName(xint) override { return xstring(); }
  xptr<stringseq> getItemNames(kqzcc::DocumentItemKind) override {
    return xptr<stringseq>(stringseq::create());
  }
};

// Document is a virtual base, so the object holds one Document and &doc converts to the pointer
// params_of takes.
class WSDoc : public Doc, public virtual kqzcc::WSDocument {
 public:
  bool isNew = false, forPrivate = false, locally = false, inWS = false;
  bool IsModifiable() override { return false; }
  bool IsNew() override { return isNew; }
  bool IsModifiedForPrivate() override { return forPrivate; }
  bool IsModifiedLocally() override { return locally; }
  bool IsModifiedInWS() override { return inWS; }
  bool LocallyHasInstances() override { return false; }
  xstring ClientTimestamp() override { return xstring(); }
  xstring TargetFolder() override { return xstring(); }
  xstring BlockedBy() override { return xstring(); }
  xstring CheckedOutTo() override { return xstring(); }
  bool CanBeCheckedOut() override { return false; }
  bool IsUpToDate() override { return false; }
};

// A copy that outlives the parameter objects. text is filled for discr 4 and flag for discr 1;
// otherwise they keep "" and false.
struct Param {
  std::string name;
  int discr;  // 1 boolean, 4 text
  std::string text;
  bool flag;
};

std::vector<Param> params_of(kqzcc::Document* doc) {
  xptr<nd_sysparam_m72::SystemParameters_M72> sys = makeSystemParameters(doc);
  std::vector<Param> out;
  xptr<nd_parameter_m72::ParamArray> array = sys->Parameters()->Parameters();
  for (xint i = 0; i < array->getarraysize(); ++i) {
    xptr<nd_parameter_m72::Parameter_M72> p = array->get(i);
    xptr<nd_value_m72::SimpleValue_M72> v = p->Value()->Value();
    Param q{p->Definition()->DrovikName().narrowText(), v->discr(), "", false};
    // discr decides which accessor may be read, so it is tested before String() and before Bool().
    if (v->discr() == 4) q.text = v->String().narrowText();
    if (v->discr() == 1) q.flag = v->Bool() != 0;
    out.push_back(q);
  }
  return out;
}

// Answers the first match as a pointer into the caller's vector, good only while that vector lives
// unchanged; null when no name matches.
const Param* find(const std::vector<Param>& params, const char* name) {
  for (const Param& p : params)
    if (p.name == name) return &p;
  return nullptr;
}

class Designated : public ::testing::Test {};

// Version is split at points and the last two words become revision and iteration: "1.B.7" gives
// "B" and "7", joined as "B.7". With fewer than two words the revision is empty and the iteration
// "0", so "X" gives ".0".
TEST_F(Designated, VersionTexts) {
  struct Case {
    const char* version;  // null: no property
    const char* revision;
    const char* iteration;
    const char* both;
  };
  const Case kCases[] = {
      {"A.3", "A", "3", "A.3"},
      {"B.12", "B", "12", "B.12"},
      {"X", "", "0", ".0"},
      {"A..3", "A", "3", "A.3"},  // a run of points separates once
      {nullptr, "", "0", ".0"},
      {"1.B.7", "B", "7", "B.7"},  // the last two words
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version ? c.version : "(none)");
    Doc doc;
    if (c.version) doc.props["Version"] = c.version;
    const std::vector<Param> params = params_of(&doc);
    ASSERT_NE(find(params, "QOR_HJQ_REVISION"), nullptr);
    EXPECT_EQ(find(params, "QOR_HJQ_REVISION")->text, c.revision);
    EXPECT_EQ(find(params, "QOR_HJQ_ITERATION")->text, c.iteration);
    EXPECT_EQ(find(params, "QOR_HJQ_VERSION")->text, c.both);
  }
}

TEST_F(Designated, OrderValuesAndModifiedFirst) {
  WSDoc doc;
  doc.props = {{"LCState", "Released"}, {"LCName", "Basic"}, {"CreatedBy", "ann"},
               {"JZVCreatedOn", "1700000000000"}, {"ModifiedBy", "bob"}, {"TeamName", "T1"}};
  doc.location = "/ws/parts";
  doc.isNew = true;
  const std::vector<Param> params = params_of(&doc);
  const std::vector<std::string> order = {
      "QOR_MODIFIED", "QOR_HJQ_REVISION", "QOR_HJQ_ITERATION", "QOR_HJQ_VERSION",
      "QOR_HJQ_LIFECYCLE_STATE", "QOR_HJQ_LIFECYCLE", "QOR_HJQ_LOCATION", "QOR_HJQ_CREATED_BY",
      "QOR_HJQ_CREATED_ON", "QOR_HJQ_MODIFIED_BY", "QOR_HJQ_MODIFIED_ON", "QOR_HJQ_TEAM",
      "QOR_HJQ_NEW_IN_WS"};
  // One modified flag plus twelve table entries make 13. The assertion stops the test on another
  // count, which keeps params[i] below in range.
  ASSERT_EQ(params.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(params[i].name, order[i]);
  // Only isNew is set, and being new does not count as modified.
  EXPECT_EQ(params[0].discr, 1);
  EXPECT_FALSE(params[0].flag);
  EXPECT_EQ(find(params, "QOR_HJQ_LIFECYCLE_STATE")->text, "Released");
  EXPECT_EQ(find(params, "QOR_HJQ_LOCATION")->text, "/ws/parts");
  EXPECT_EQ(find(params, "QOR_HJQ_TEAM")->text, "T1");
  EXPECT_EQ(find(params, "QOR_HJQ_MODIFIED_ON")->text, "");  // missing property
  EXPECT_EQ(find(params, "QOR_HJQ_MODIFIED_ON")->discr, 4);
  EXPECT_EQ(find(params, "QOR_HJQ_NEW_IN_WS")->discr, 1);
  EXPECT_TRUE(find(params, "QOR_HJQ_NEW_IN_WS")->flag);
}

// Runs through the eight combinations of three flags; bits 5, for instance, sets forPrivate and
// inWS. Only 0 may give an unmodified document.
TEST_F(Designated, ModifiedByAnyOfTheThreeFlagsOfAWorkspaceDocument) {
  for (int bits = 0; bits < 8; ++bits) {
    WSDoc doc;
    doc.forPrivate = bits & 1;
    doc.locally = bits & 2;
    doc.inWS = bits & 4;
    const std::vector<Param> params = params_of(&doc);
    EXPECT_EQ(params[0].flag, bits != 0) << bits;
  }
  // A document that is no WSDocument still gets both flag parameters, with the value false.
  Doc plain;
  const std::vector<Param> params = params_of(&plain);
  EXPECT_EQ(params[0].name, "QOR_MODIFIED");
  EXPECT_FALSE(params[0].flag);
  EXPECT_FALSE(find(params, "QOR_HJQ_NEW_IN_WS")->flag);
  EXPECT_EQ(find(params, "QOR_HJQ_LOCATION")->text, "");  // no Location
}

TEST_F(Designated, OneTableOfDefinitionsPerProcess) {
  DesignatedAttrTable& table = DesignatedAttrTable::instance();
  EXPECT_EQ(&table, &DesignatedAttrTable::instance());
  ASSERT_EQ(table.defs().size(), 12u);
  Doc a, b;
  xptr<nd_sysparam_m72::SystemParameters_M72> first = makeSystemParameters(&a);
  xptr<nd_sysparam_m72::SystemParameters_M72> second = makeSystemParameters(&b);
  xptr<nd_parameter_m72::ParamArray> x = first->Parameters()->Parameters();
  xptr<nd_parameter_m72::ParamArray> y = second->Parameters()->Parameters();
  EXPECT_EQ(x->get(0)->Definition().get(), table.modifiedDef().get());
  // Compares addresses, not contents: two documents must share the same definition objects, and a
  // copy made per document would fail here.
  for (xint i = 0; i < 13; ++i) EXPECT_EQ(x->get(i)->Definition().get(), y->get(i)->Definition().get()) << i;
  EXPECT_STREQ(table.defs()[0]->DBName().narrowText(), "Revision");
  EXPECT_EQ(table.defs()[0]->ValueType(), 4);
  EXPECT_EQ(table.modifiedDef()->ValueType(), 1);
  EXPECT_EQ(table.defs()[0]->IsSystemParameter(), 1);
  EXPECT_EQ(table.defs()[0]->DefinitOwner()->Name(), 2);
  xint one = 0;
  ASSERT_TRUE(table.defs()[5]->AccessTbl()->get("1", one));
  EXPECT_EQ(one, 1);
  EXPECT_EQ(table.defs()[5]->AccessTbl().get(), table.defs()[0]->AccessTbl().get());  // shared
}

// Null and empty server names are treated alike: no parameter object comes back.
TEST_F(Designated, DefinitionWithoutAServerNameGivesNothing) {
  Doc doc;
  xptr<nd_parameter_m72::ParameAccessTbl> access(nd_parameter_m72::ParameAccessTbl::_create());
  for (const wchar16* dbName : {static_cast<const wchar16*>(nullptr), u""}) {
    xptr<nd_parameter_m72::ParameterDef_M72> def(
        new nd_parameter_m72::ParameterDef_M72_i(u"X", dbName, 2, access, 4, nullptr, nullptr, 1));
    EXPECT_TRUE(makeDesignatedParameter(def.get(), &doc).isNull());
  }
}

}  // namespace
