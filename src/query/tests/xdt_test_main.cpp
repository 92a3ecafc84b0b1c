// The queries' tests run the table through the types their replies and the
// connector name.
#include "basictk/life/testmain/zom_test_main.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "servertypes/ndpobject_r09/ndpobject_r09.h"

namespace {
constexpr const ZomLayer* kBelow[] = {
    &kKqzccTypesLayer, &jzvcconfigTypesLayer, &ndpobject_r09TypesLayer, nullptr};
constexpr ZomLayer kTable = {"tests", &kZomBaseLayer, nullptr, 0, kBelow};
}  // namespace

int main(int argc, char** argv) { return zom_test_main(argc, argv, kTable, nullptr); }
