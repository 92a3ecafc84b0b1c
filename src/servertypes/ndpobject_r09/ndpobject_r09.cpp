// The definitions generated from ndpobject_r09.types, and the nine flags
// Dependency_R09 computes from its dependency type word.
#include "servertypes/ndpobject_r09/ndpobject_r09.h"

#include "servertypes/ndpobject_r09/ndpobject_r09_types.inc"

namespace ndpobject_r09 {

namespace {
// The r09 masks and special values (m72 has its own).
constexpr stDepFlagRule kRequired = {0x12FA3CF6, {-3, -4}};
constexpr stDepFlagRule kDummy = {0, {-1, 0}};
constexpr stDepFlagRule kInstDummy = {0, {-2, 0}};
constexpr stDepFlagRule kMember = {0x124A8002, {0, 0}};
constexpr stDepFlagRule kBOMMember = {0x020A8002, {0, 0}};
constexpr stDepFlagRule kSuppressed = {0x00008000, {0, 0}};
constexpr stDepFlagRule kUnplaced = {0x020A0000, {0, 0}};
constexpr stDepFlagRule kGeneric = {0x00000020, {0, 0}};
constexpr stDepFlagRule kInterchange = {0x00200000, {0, 0}};
}  // namespace

xbool Dependency_R09_i::IsRequiredDependency() const { return stDependencyFlag(m_DepType, kRequired); }
xbool Dependency_R09_i::IsDummyDependency() const { return stDependencyFlag(m_DepType, kDummy); }
xbool Dependency_R09_i::IsInstDummyDependency() const { return stDependencyFlag(m_DepType, kInstDummy); }
xbool Dependency_R09_i::IsMemberDependency() const { return stDependencyFlag(m_DepType, kMember); }
xbool Dependency_R09_i::IsBOMMemberDependency() const { return stDependencyFlag(m_DepType, kBOMMember); }
xbool Dependency_R09_i::IsSuppressed() const { return stDependencyFlag(m_DepType, kSuppressed); }
xbool Dependency_R09_i::IsUnplaced() const { return stDependencyFlag(m_DepType, kUnplaced); }
xbool Dependency_R09_i::IsGeneric() const { return stDependencyFlag(m_DepType, kGeneric); }
xbool Dependency_R09_i::IsInterchange() const { return stDependencyFlag(m_DepType, kInterchange); }

}  // namespace ndpobject_r09
