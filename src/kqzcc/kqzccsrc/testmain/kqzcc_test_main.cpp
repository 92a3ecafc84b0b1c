// The tests of the connector and of the imitation database over it run the
// table through the connector's types and those it names.
#include "basictk/life/testmain/zom_test_main.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"

namespace {
constexpr const ZomLayer* kBelow[] = {
    &kKqzccTypesLayer, nullptr};
constexpr ZomLayer kTable = {"tests", &kZomBaseLayer, nullptr, 0, kBelow};
}  // namespace

int main(int argc, char** argv) { return zom_test_main(argc, argv, kTable, nullptr); }
