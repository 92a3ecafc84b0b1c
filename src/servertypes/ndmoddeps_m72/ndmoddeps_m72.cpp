// The definitions generated from ndmoddeps_m72.types, and the nine flags
// Dependency_M72 computes from its dependency type word.
#include "servertypes/ndmoddeps_m72/ndmoddeps_m72.h"

#include "servertypes/ndmoddeps_m72/ndmoddeps_m72_types.inc"

namespace ndmoddeps_m72 {

namespace {
// The masks and special values of this release (r09 has its own).
constexpr stDepFlagRules kRules = {
    .required = {0x12FA3CF6, {-3, 0}},
    .dummy = {0, {-1, 0}},
    .instDummy = {0, {-2, 0}},
    .member = {0x024A8002, {0, 0}},
    .bomMember = {0x020A8002, {0, 0}},
    .suppressed = {0x00008000, {0, 0}},
    .unplaced = {0x020A0000, {0, 0}},
    .generic = {0x00000020, {0, 0}},
    .interchange = {0x00200000, {0, 0}},
};
}  // namespace

ST_DEPENDENCY_FLAG_GETTERS(Dependency_M72_i, kRules)

}  // namespace ndmoddeps_m72
