// The definitions generated from ndmoddeps_m72.types, and the nine flags
// Dependency_M72 computes from its dependency type word.
#include "servertypes/ndmoddeps_m72/ndmoddeps_m72.h"

#include "servertypes/ndmoddeps_m72/ndmoddeps_m72_types.inc"

namespace ndmoddeps_m72 {

namespace {
// The m72 masks and special values (r09 has its own).
constexpr stDepFlagRule kRequired = {0x12FA3CF6, {-3, 0}};
constexpr stDepFlagRule kDummy = {0, {-1, 0}};
constexpr stDepFlagRule kInstDummy = {0, {-2, 0}};
constexpr stDepFlagRule kMember = {0x024A8002, {0, 0}};
constexpr stDepFlagRule kBOMMember = {0x020A8002, {0, 0}};
constexpr stDepFlagRule kSuppressed = {0x00008000, {0, 0}};
constexpr stDepFlagRule kUnplaced = {0x020A0000, {0, 0}};
constexpr stDepFlagRule kGeneric = {0x00000020, {0, 0}};
constexpr stDepFlagRule kInterchange = {0x00200000, {0, 0}};
}  // namespace

xbool Dependency_M72_i::IsRequiredDependency() const { return stDependencyFlag(m_DepType, kRequired); }
xbool Dependency_M72_i::IsDummyDependency() const { return stDependencyFlag(m_DepType, kDummy); }
xbool Dependency_M72_i::IsInstDummyDependency() const { return stDependencyFlag(m_DepType, kInstDummy); }
xbool Dependency_M72_i::IsMemberDependency() const { return stDependencyFlag(m_DepType, kMember); }
xbool Dependency_M72_i::IsBOMMemberDependency() const { return stDependencyFlag(m_DepType, kBOMMember); }
xbool Dependency_M72_i::IsSuppressed() const { return stDependencyFlag(m_DepType, kSuppressed); }
xbool Dependency_M72_i::IsUnplaced() const { return stDependencyFlag(m_DepType, kUnplaced); }
xbool Dependency_M72_i::IsGeneric() const { return stDependencyFlag(m_DepType, kGeneric); }
xbool Dependency_M72_i::IsInterchange() const { return stDependencyFlag(m_DepType, kInterchange); }

}  // namespace ndmoddeps_m72
