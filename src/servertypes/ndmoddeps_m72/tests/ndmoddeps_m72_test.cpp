// The m72 dependencies: the nine flags computed from the dependency type
// word (m72's masks, not r09's), the records and entries of the computed
// attributes, a reply that names one, and the component matrix's layout.
#include "servertypes/ndmoddeps_m72/ndmoddeps_m72.h"

#include <gtest/gtest.h>

#include <string>

#include "servertypes/tests/st_test_support.h"

namespace {

using namespace ndmoddeps_m72;
using M72 = sttest::LiveBalanced;

TEST_F(M72, DependencyFlagsFromTheTypeWord) {
  struct Case {
    xint depType;
    const char* flags;  // Required Dummy InstDummy Member BOM Suppressed Unplaced Generic Interchange
  };
  // Where m72 differs from r09: 0x10000000 is no member, -4 is nothing.
  const Case kCases[] = {
      {0x8000, "000111000"},   {0x20, "100000010"}, {0x10000000, "100000000"}, {0x200000, "100000001"},
      {0x00400000, "100100000"}, {-4, "000000000"},  {-3, "100000000"},         {-2, "001000000"},
      {-1, "010000000"},       {0, "000000000"},    {-6, "000000000"},         {0x7FFFFFFF, "100111111"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.depType);
    xptr<Dependency_M72_i> d(Dependency_M72::_create());
    d->DepType(c.depType);
    EXPECT_EQ(sttest::dependencyFlags(d.get()), c.flags);
  }
}

TEST_F(M72, ComputedFlagsHaveRecordsButNoEntries) {
  xrttistruct* t = Dependency_M72::_rtti();
  EXPECT_EQ(t->attrCount(), 19);
  const zazSoapEntryTable& e = zazSoapTypeHandler::of(t)->entries();
  const char* const kStored[] = {"ToModelDescriptor", "ToModelNameAsStored", "ToLibraryNameAsStored", "DepType",
                                 "Reason", "Flags", "CompCount", "Component", "IndirectMember", "Parameters"};
  ASSERT_EQ(e.count(), 10);
  for (xint i = 0; i < 10; ++i) EXPECT_STREQ(e.at(i)->name().narrowText(), kStored[i]);
  for (const char* flag : sttest::kDependencyFlagNames) EXPECT_EQ(e.find(flag), nullptr) << flag;

  EXPECT_EQ(sttest::raised([] {
              sttest::read(sttest::envelope("<ndmoddeps_m72-Dependency_M72><DepType>32</DepType>"
                                            "<IsGeneric>true</IsGeneric></ndmoddeps_m72-Dependency_M72>\n"));
            }),
            "Missing serialization RTTI for attribute \"IsGeneric\" of structure type \"ndmoddeps_m72::Dependency_M72\"");

  xptr<Dependency_M72_i> d(Dependency_M72::_create());
  d->DepType(0x8000);
  xptr<intseq> members(intseq::create());
  members->append(3);
  d->IndirectMember(members);
  std::string text = sttest::roundTrip(xanyFromObject(static_cast<Dependency_M72*>(d.get())), "dependency");
  for (const char* flag : sttest::kDependencyFlagNames) EXPECT_EQ(text.find(flag), std::string::npos) << flag;
}

TEST_F(M72, CompMatrixIsRowMajor) {
  xrttistruct* t = CompMatrix::_rtti();
  ASSERT_EQ(t->attrCount(), 12);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(t->attrAt(r * 3 + c)->nameRef().narrowText(), "E_" + std::to_string(r) + std::to_string(c));
  // The twelve reals lie side by side in that order: E_12 is the sixth.
  struct Peek : CompMatrix_i {
    const xreal* first() const { return &m_E_00; }
    const xreal* e12() const { return &m_E_12; }
  };
  xptr<Peek> m(new Peek);
  m->E_12(7.5);
  EXPECT_EQ(m->e12() - m->first(), 5);
  EXPECT_EQ(m->first()[5], 7.5);
  EXPECT_EQ(m->first()[11], XREAL_UNSET);
}

}  // namespace
