// The designated-attribute table and the conversion of a server document
// into its model's system parameters.
#include "unidriver/unisrc/designated_attrs.h"

#include <cstring>
#include <string_view>

#include "servertypes/nd_value_m72/nd_value_m72.h"

namespace {

struct Row {
  // The parameter's name in the model.
  const wchar16* drovikName;
  // The server attribute's name. makeDesignatedParameter picks the source of the value by it, so
  // renaming one here can move a row from its special case to the plain property lookup.
  const wchar16* dbName;
};

// In the order the parameters appear after "QOR_MODIFIED".
constexpr Row kRows[] = {
    {u"QOR_HJQ_REVISION", u"Revision"},
    {u"QOR_HJQ_ITERATION", u"Iteration"},
    {u"QOR_HJQ_VERSION", u"Version"},
    {u"QOR_HJQ_LIFECYCLE_STATE", u"LCState"},
    {u"QOR_HJQ_LIFECYCLE", u"LCName"},
    {u"QOR_HJQ_LOCATION", u"Location"},
    {u"QOR_HJQ_CREATED_BY", u"CreatedBy"},
    {u"QOR_HJQ_CREATED_ON", u"JZVCreatedOn"},
    {u"QOR_HJQ_MODIFIED_BY", u"ModifiedBy"},
    {u"QOR_HJQ_MODIFIED_ON", u"JZVTimestamp"},
    {u"QOR_HJQ_TEAM", u"TeamName"},
    {u"QOR_HJQ_NEW_IN_WS", u"QOR_HJQ_NEW_IN_WS"},
};

constexpr xint kTextType = 4;
constexpr xint kBoolType = 1;
constexpr xint kOwner = 2;  // the owning application the definitions name

// Builds one definition; the table's constructor hands the same access table to all of them.
xptr<nd_parameter_m72::ParameterDef_M72> definition(const Row& row, xint type,
                                                    const xptr<nd_parameter_m72::ParameAccessTbl>& access) {
  return xptr<nd_parameter_m72::ParameterDef_M72>(new nd_parameter_m72::ParameterDef_M72_i(
      row.drovikName, row.dbName, kOwner, access, type, nullptr, nullptr, 1));
}

// Wraps one value with its definition. A bool parameter uses only flag, so callers pass a null
// text; a text parameter uses only text and ignores flag. The parameter refers to the table's own
// definition object, not to a copy.
xptr<nd_parameter_m72::Parameter_M72> parameter(nd_parameter_m72::ParameterDef_M72* def, const char* text,
                                                bool isBool, bool flag) {
  xptr<nd_value_m72::SimpleValue_M72> simple(nd_value_m72::SimpleValue_M72::_create());
  if (isBool)
    simple->selectBool(flag ? 1 : 0);
  else
    simple->selectString(text);
  xptr<nd_value_m72::Value_M72> value(nd_value_m72::Value_M72::_create());
  value->Value(simple);
  return xptr<nd_parameter_m72::Parameter_M72>(
      new nd_parameter_m72::Parameter_M72_i(xptr<nd_parameter_m72::ParameterDef_M72>(def), value));
}

// The revision and iteration of a version text: the last two of its words
// between runs of ".".
void version_parts(const xstring& version, xstring& revision, xstring& iteration) {
  const int n = version.wordCount(".");
  // Fewer than two words cannot be split, so "A" gives revision "" and iteration "0". With
  // "1.2.B.4" there are four words, and the last two give "B" and "4".
  if (n < 2) {
    revision = "";
    iteration = "0";
    return;
  }
  revision = version.word(n - 2, ".");
  iteration = version.word(n - 1, ".");
}

// Turns a null string into the empty text, so a missing property becomes an empty parameter. Where
// it is given a temporary string, the call to parameter must stay in the same expression, since
// the temporary ends with it.
const char* text_of(const xstring& s) { return s.isNull() ? "" : s.narrowText(); }

}  // namespace

DesignatedAttrTable::DesignatedAttrTable() {
  xptr<nd_parameter_m72::ParameAccessTbl> access(nd_parameter_m72::ParameAccessTbl::_create());
  access->set("1", 1);
  // Definitions are stored in row order, which makeSystemParameters keeps. The name is compared by
  // content through string_view, not by pointer, and picks out the one bool row.
  for (const Row& row : kRows)
    m_defs.push_back(definition(row, std::u16string_view(row.dbName) == u"QOR_HJQ_NEW_IN_WS" ? kBoolType : kTextType,
                                access));
  // Kept apart from m_defs because its value comes from the workspace state and it has to be added
  // first.
  m_modifiedDef = definition(Row{u"QOR_MODIFIED", u"QOR_MODIFIED"}, kBoolType, access);
}

DesignatedAttrTable& DesignatedAttrTable::instance() {
  // A local static is constructed on the first call, and the language guarantees a single
  // construction even when threads race to it.
  static DesignatedAttrTable table;
  return table;
}

// Chooses the value's source by the definition's server name: the split version text, the
// document's location, the workspace state, or else the property of that name. A null definition
// or document, or an empty name, gives a null parameter.
xptr<nd_parameter_m72::Parameter_M72> makeDesignatedParameter(nd_parameter_m72::ParameterDef_M72* definition,
                                                              kqzcc::Document* document) {
  if (definition == nullptr || document == nullptr) return xptr<nd_parameter_m72::Parameter_M72>();
  const xstring dbName = definition->DBName();
  if (dbName.isNull() || dbName.isEmpty()) return xptr<nd_parameter_m72::Parameter_M72>();
  const bool isRevision = dbName.equalsNarrow("Revision");
  const bool isIteration = dbName.equalsNarrow("Iteration");
  if (isRevision || isIteration || dbName.equalsNarrow("Version")) {
    xstring revision, iteration;
    // Revision, iteration and version are all cut from the one "Version" property; no property
    // named "Revision" or "Iteration" is read.
    version_parts(document->getPropertyValue("Version"), revision, iteration);
    if (isRevision) return parameter(definition, text_of(revision), false, false);
    if (isIteration) return parameter(definition, text_of(iteration), false, false);
    // Rejoins only the last two words, so "1.2.B.4" becomes "B.4".
    xstring both(text_of(revision), ".");
    both.appendNarrow(text_of(iteration));
    return parameter(definition, both.narrowText(), false, false);
  }
  if (dbName.equalsNarrow("Location")) return parameter(definition, text_of(document->Location()), false, false);
  if (dbName.equalsNarrow("QOR_HJQ_NEW_IN_WS")) {
    kqzcc::WSDocument* ws = kqzcc::WSDocument::_narrow(document);
    // A document that is not a workspace document still gets the parameter, with false.
    return parameter(definition, nullptr, true, ws != nullptr && ws->IsNew());
  }
  return parameter(definition, text_of(document->getPropertyValue(dbName)), false, false);
}

// A null document still gives a result: the set then holds only "QOR_MODIFIED", as false, because
// every row's parameter comes back null.
xptr<nd_sysparam_m72::SystemParameters_M72> makeSystemParameters(kqzcc::Document* document) {
  DesignatedAttrTable& table = DesignatedAttrTable::instance();
  xptr<nd_parameter_m72::ParamSet_M72> set(nd_parameter_m72::ParamSet_M72::_create());
  bool modified = false;
  // Only a workspace document can count as modified; any one of its three states is enough.
  if (kqzcc::WSDocument* ws = document ? kqzcc::WSDocument::_narrow(document) : nullptr)
    modified = ws->IsModifiedForPrivate() || ws->IsModifiedLocally() || ws->IsModifiedInWS();
  set->add(parameter(table.modifiedDef().get(), nullptr, true, modified));
  for (const xptr<nd_parameter_m72::ParameterDef_M72>& def : table.defs()) {
    xptr<nd_parameter_m72::Parameter_M72> p = makeDesignatedParameter(def.get(), document);
    // Null parameters are left out, so the set can be shorter than the table.
    if (!p.isNull()) set->add(p);
  }
  return xptr<nd_sysparam_m72::SystemParameters_M72>(new nd_sysparam_m72::SystemParameters_M72_i(set));
}
