// Designated attributes: the system parameters a server model carries,
// paired with the server's document attributes, and the conversion of one
// server document into the system parameters of its model.
#pragma once

#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "servertypes/nd_parameter_m72/nd_parameter_m72.h"
#include "servertypes/nd_sysparam_m72/nd_sysparam_m72.h"

// The definitions of the designated parameters, made once per process on
// first use; every conversion uses the same definition objects.
class DesignatedAttrTable {
 public:
  static DesignatedAttrTable& instance();

  // "QOR_MODIFIED": whether the document was modified in any way.
  const xptr<nd_parameter_m72::ParameterDef_M72>& modifiedDef() const { return m_modifiedDef; }
  // The twelve rows, from "QOR_HJQ_REVISION" to "QOR_HJQ_NEW_IN_WS".
  const std::vector<xptr<nd_parameter_m72::ParameterDef_M72>>& defs() const { return m_defs; }

 private:
  DesignatedAttrTable();
  xptr<nd_parameter_m72::ParameterDef_M72> m_modifiedDef;
  std::vector<xptr<nd_parameter_m72::ParameterDef_M72>> m_defs;
};

// The system parameters of the document's model: "QOR_MODIFIED" first,
// then one parameter per row of the table.
xptr<nd_sysparam_m72::SystemParameters_M72> makeSystemParameters(kqzcc::Document* document);

// The parameter of one row for the document; null for a definition
// without a server name.
xptr<nd_parameter_m72::Parameter_M72> makeDesignatedParameter(
    nd_parameter_m72::ParameterDef_M72* definition, kqzcc::Document* document);
