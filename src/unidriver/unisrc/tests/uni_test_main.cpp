// The server locations' tests run the table through the types the connector and
// the neutral model data name.
#include "basictk/life/testmain/zom_test_main.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "servertypes/nd_sysparam_m72/nd_sysparam_m72.h"
#include "servertypes/ndpobject_r09/ndpobject_r09.h"

namespace {
constexpr const ZomLayer* kBelow[] = {
    &kKqzccTypesLayer, &nd_sysparam_m72TypesLayer, &ndpobject_r09TypesLayer, nullptr};
constexpr ZomLayer kTable = {"tests", &kZomBaseLayer, nullptr, 0, kBelow};
}  // namespace

int main(int argc, char** argv) { return zom_test_main(argc, argv, kTable, nullptr); }
