// The definitions generated from nd_parameter_m72.types, and the two
// operations the server session builds parameters with.
#include "servertypes/nd_parameter_m72/nd_parameter_m72.h"

#include "servertypes/nd_parameter_m72/nd_parameter_m72_types.inc"

namespace nd_parameter_m72 {

ParameterDef_M72_i::ParameterDef_M72_i(const wchar16* DrovikName, const wchar16* DBName, xint owner,
                                       xptr<ParameAccessTbl> AccessTbl, xint ValueType,
                                       xptr<::nd_value_m72::Value_M72> Default,
                                       xptr<::nd_value_restr_m72::ValueRestriction_M72> Restriction,
                                       xbool IsSystemParameter)
    : ParameterDef_M72_i() {
  if (DrovikName != nullptr) m_DrovikName.assignWide(DrovikName);
  if (DBName != nullptr) m_DBName.assignWide(DBName);  // else it stays the null string
  m_AccessTbl = std::move(AccessTbl);
  m_ValueType = ValueType;
  m_IsSystemParameter = IsSystemParameter;
  xptr<::nd_application_m72::Application_M72> application(::nd_application_m72::Application_M72::_create());
  application->Name(owner);
  m_DefinitOwner = std::move(application);
  m_Default = std::move(Default);
  m_Restriction = std::move(Restriction);
}

void ParamSet_M72_i::add(xptr<Parameter_M72> parameter) {
  if (m_Parameters.isNull()) m_Parameters = xptr<ParamArray>(ParamArray::_create());
  m_Parameters->append(parameter);
}

}  // namespace nd_parameter_m72
