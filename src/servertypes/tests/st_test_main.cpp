// The machinery's tests read and write the types of every module: the table
// runs through all their rows.
#include "basictk/life/testmain/zom_test_main.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "servertypes/nd_application_m72/nd_application_m72.h"
#include "servertypes/nd_famtable_m72/nd_famtable_m72.h"
#include "servertypes/nd_mfgenc_m72/nd_mfgenc_m72.h"
#include "servertypes/nd_parameter_m72/nd_parameter_m72.h"
#include "servertypes/nd_simprep_m72/nd_simprep_m72.h"
#include "servertypes/nd_sysparam_m72/nd_sysparam_m72.h"
#include "servertypes/nd_value_m72/nd_value_m72.h"
#include "servertypes/nd_value_restr_m72/nd_value_restr_m72.h"
#include "servertypes/ndmoddeps_m72/ndmoddeps_m72.h"
#include "servertypes/ndmodel_m72/ndmodel_m72.h"
#include "servertypes/ndpobject_r09/ndpobject_r09.h"
#include "servertypes/ozvupload/ozvupload.h"
#include "servertypes/pdmlocm72/pdmlocm72.h"
#include "servertypes/rta_m72/rta_m72.h"

namespace {
constexpr const ZomLayer* kBelow[] = {
    &jzvcTypesLayer,           &jzvcconfigTypesLayer,          &ozvuploadTypesLayer,
    &jzvcxmlTypesLayer,        &nd_value_m72TypesLayer,        &nd_value_restr_m72TypesLayer,
    &nd_application_m72TypesLayer, &nd_parameter_m72TypesLayer, &nd_sysparam_m72TypesLayer,
    &nd_famtable_m72TypesLayer, &ndmoddeps_m72TypesLayer,     &ndmodel_m72TypesLayer,
    &nd_simprep_m72TypesLayer, &nd_mfgenc_m72TypesLayer,      &ndpobject_r09TypesLayer,
    &pdmlocm72TypesLayer,      &rta_m72TypesLayer,            nullptr};
constexpr ZomLayer kTable = {"tests", &kZomBaseLayer, nullptr, 0, kBelow};
}  // namespace

int main(int argc, char** argv) { return zom_test_main(argc, argv, kTable, nullptr); }
