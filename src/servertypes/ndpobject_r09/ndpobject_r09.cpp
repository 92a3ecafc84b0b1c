// The definitions generated from ndpobject_r09.types, and the nine flags
// Dependency_R09 computes from its dependency type word.
#include "servertypes/ndpobject_r09/ndpobject_r09.h"

#include "servertypes/ndpobject_r09/ndpobject_r09_types.inc"

namespace ndpobject_r09 {

namespace {
// The masks and special values of this release (m72 has its own).
constexpr stDepFlagRules kRules = {
    .required = {0x12FA3CF6, {-3, -4}},
    .dummy = {0, {-1, 0}},
    .instDummy = {0, {-2, 0}},
    .member = {0x124A8002, {0, 0}},
    .bomMember = {0x020A8002, {0, 0}},
    .suppressed = {0x00008000, {0, 0}},
    .unplaced = {0x020A0000, {0, 0}},
    .generic = {0x00000020, {0, 0}},
    .interchange = {0x00200000, {0, 0}},
};
}  // namespace

ST_DEPENDENCY_FLAG_GETTERS(Dependency_R09_i, kRules)

}  // namespace ndpobject_r09
