// The server session's tests run the table through the types the road's replies
// and the connector name.
#include "basictk/life/testmain/zom_test_main.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"

namespace {
constexpr const ZomLayer* kBelow[] = {
    &kKqzccTypesLayer, &jzvcconfigTypesLayer, nullptr};
constexpr ZomLayer kTable = {"tests", &kZomBaseLayer, nullptr, 0, kBelow};
}  // namespace

int main(int argc, char** argv) { return zom_test_main(argc, argv, kTable, nullptr); }
