/*
 * Checks the run-time type information of the connector types: narrowing, enumerations,
 * descriptors, attribute getters, typed sequences and the look-up of types by name. The objects
 * come from the plain test implementations and are handed over as xobject pointers, so that the
 * run-time type decides the result. Calls expected to fail run inside catchTyped, whose result is
 * then cast to the exception type wanted. The expected names, counts and positions are written out
 * by hand, so a change to the declared types has to be followed in these tables. The last test
 * stops and restarts the registration that the process shares; the others work on objects of their
 * own.
 */
#include "kqzcc/kqzccsrc/kqzcc_types.h"

#include <gtest/gtest.h>

#include <string>

#include "kqzcc/kqzccsrc/tests/kqzcc_test_types.h"
#include "zaz/cipstd/tests/xtest_types.h"
#include "zaz/cipstd/xexception.h"

namespace {

using xtest::catchTyped;

// Marks a null string visibly, so that it cannot pass for an empty one in a comparison.
std::string text(const xstring& s) { return s.isNull() ? "<null>" : s.narrowText(); }

TEST(KqzccTypes, NarrowFollowsTheBases) {
  xptr<kqzcctest::WSDoc> ws(new kqzcctest::WSDoc);
  xobject* o = static_cast<kqzcc::WSDocument*>(ws.get());
  // With virtual bases the parts of one object can lie at different addresses. Each result is
  // therefore compared with the pointer that the compiler's own cast gives, not with o.
  EXPECT_EQ(kqzcc::WSDocument::_narrow(o), static_cast<kqzcc::WSDocument*>(ws.get()));
  EXPECT_EQ(kqzcc::Document::_narrow(o), static_cast<kqzcc::Document*>(ws.get()));
  EXPECT_EQ(kqzcc::JZVObj::_narrow(o), static_cast<kqzcc::JZVObj*>(ws.get()));
  // A type that the object does not have gives null here, not an exception.
  EXPECT_EQ(kqzcc::Conflict::_narrow(o), nullptr);
  EXPECT_EQ(o->_castTo(xrttibasic::objectType()), static_cast<void*>(o));
  // The test class has no descriptor of its own, so the object reports the interface it
  // implements.
  EXPECT_EQ(o->_type(), kqzcc::WSDocument::_rtti());

  xptr<kqzcctest::Doc> doc(new kqzcctest::Doc);
  xobject* d = static_cast<kqzcc::Document*>(doc.get());
  // The object is a plain Doc, so narrowing to the derived interface has to fail even though
  // Document is a base of WSDocument.
  EXPECT_EQ(kqzcc::WSDocument::_narrow(d), nullptr);
  xrcptr raised = catchTyped([&] { kqzcc::WSDocument::_narrowOrThrow(d); });
  auto* mismatch = xcastTo<ciplib::XTypeMismatch>(raised.get());
  ASSERT_NE(mismatch, nullptr);
  // The exception names the type asked for, not the type of the object that was passed.
  EXPECT_EQ(text(mismatch->TypeName()), "kqzcc::WSDocument");

  // Null is no mismatch: it passes through the throwing form as well.
  EXPECT_EQ(kqzcc::WSDocument::_narrowOrThrow(nullptr), nullptr);
  // The unset marker is not an object to look into; narrowing hands it on still recognisable as
  // unset.
  EXPECT_TRUE(xisUnset(kqzcc::Document::_narrow(XOBJ_UNSET)));
}

TEST(KqzccTypes, EnumerationValuesAndLiterals) {
  // Pins the numbers themselves. Five severities run from 0 to 4, so a literal put in between
  // would move the last one and fail here.
  EXPECT_EQ(kqzcc::kqzccConflictSeverityDebug, 0);
  EXPECT_EQ(kqzcc::kqzccConflictSeverityFatal, 4);
  EXPECT_EQ(kqzcc::kqzccCachingWhole, 2);
  EXPECT_EQ(kqzcc::kqzccUploadOnSave, 0);
  EXPECT_EQ(kqzcc::kqzccWSControlForce, 2);
  EXPECT_EQ(kqzcc::kqzccKindWrong, 4);
  // The last literal is read at count - 1. DocumentItemKind has 5, so nameAt(4) has to be
  // kqzccKindWrong, which agrees with the value 4 checked above.
  const struct {
    xrttienum* type;
    const char* name;
    int count;
    const char* last;
  } cases[] = {
      {kqzcc::DocumentItemKind_rtti(), "kqzcc::DocumentItemKind", 5, "kqzccKindWrong"},
      {kqzcc::ConflictSeverity_rtti(), "kqzcc::ConflictSeverity", 5, "kqzccConflictSeverityFatal"},
      {kqzcc::CachingLevel_rtti(), "kqzcc::CachingLevel", 3, "kqzccCachingWhole"},
      {kqzcc::UploadMode_rtti(), "kqzcc::UploadMode", 3, "kqzccUploadExplicitly"},
      {kqzcc::DependencyLevel_rtti(), "kqzcc::DependencyLevel", 3, "kqzccDependencyAll"},
      {kqzcc::WSControlState_rtti(), "kqzcc::WSControlState", 3, "kqzccWSControlForce"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(c.type->name()), c.name);
    EXPECT_EQ(c.type->count(), c.count);
    EXPECT_EQ(text(c.type->nameAt(c.count - 1)), c.last);
  }
}

TEST(KqzccTypes, DescriptorsListBasesAndAttributesInOrder) {
  // The attribute counts take in a type's own attributes, not the inherited ones: Adder has 0
  // although its base ActionReport has 12. The bases are the direct ones in order of declaration,
  // so WSDocument lists Document but not JZVObj.
  const struct {
    xrttistruct* type;
    const char* name;
    std::string bases;  // names joined by ","
    int attrs;
    const char* first;
    const char* last;
  } cases[] = {
      {kqzcc::JZVObj::_rtti(), "kqzcc::JZVObj", "", 3, "Location", "PropertiesSize"},
      {kqzcc::JZVFolderInfo::_rtti(), "kqzcc::JZVFolderInfo", "kqzcc::JZVObj", 2, "Name", "LongName"},
      {kqzcc::Document::_rtti(), "kqzcc::Document", "kqzcc::JZVObj", 10, "ModelName", "ItemsProvided"},
      {kqzcc::WSDocument::_rtti(), "kqzcc::WSDocument", "kqzcc::Document", 12, "IsModifiable", "IsUpToDate"},
      {kqzcc::DocItemInfo::_rtti(), "kqzcc::DocItemInfo", "", 7, "ItemName", "ClientTimeStamp"},
      {kqzcc::ResolOption::_rtti(), "kqzcc::ResolOption", "", 2, "Code", "LocalizedMsg"},
      {kqzcc::Conflict::_rtti(), "kqzcc::Conflict", "", 6, "Severity", "ResolOptions"},
      {kqzcc::ResolutionTable::_rtti(), "kqzcc::ResolutionTable", "", 2, "IsEmpty", "Size"},
      {kqzcc::NamingTable::_rtti(), "kqzcc::NamingTable", "", 1, "Size", "Size"},
      {kqzcc::ActionReport::_rtti(), "kqzcc::ActionReport", "", 12, "ActionName", "AppliedDocs"},
      {kqzcc::Reader::_rtti(), "kqzcc::Reader", "kqzcc::ActionReport", 8, "OnlyInWS", "TotalBytesRead"},
      {kqzcc::Saver::_rtti(), "kqzcc::Saver", "kqzcc::ActionReport", 6, "CurrentModelName", "DocIdentifiers"},
      {kqzcc::Adder::_rtti(), "kqzcc::Adder", "kqzcc::ActionReport", 0, nullptr, nullptr},
      {kqzcc::NamingOperation::_rtti(), "kqzcc::NamingOperation", "kqzcc::NamingTable,kqzcc::ActionReport", 0, nullptr, nullptr},
      {kqzcc::ActionListener::_rtti(), "kqzcc::ActionListener", "", 0, nullptr, nullptr},
      {kqzcc::CriticalEventListener::_rtti(), "kqzcc::CriticalEventListener", "", 0, nullptr, nullptr},
      {kqzcc::MessageTranslator::_rtti(), "kqzcc::MessageTranslator", "", 0, nullptr, nullptr},
      {kqzcc::ClientConnector::_rtti(), "kqzcc::ClientConnector", "", 39, "ServerURL", "IsEmpty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(c.type->name()), c.name);
    EXPECT_TRUE(c.type->isRefCounted());
    std::string bases;
    // A comma goes before each base but the first. For NamingOperation, i = 0 gives
    // "kqzcc::NamingTable" and i = 1 adds ",kqzcc::ActionReport".
    for (xint i = 0; i < c.type->baseCount(); ++i)
      bases += (i ? "," : "") + text(c.type->baseAt(i)->name());
    EXPECT_EQ(bases, c.bases);
    // Fatal, because the indexes below rely on this count; a wrong one ends the whole test, not
    // just this row.
    ASSERT_EQ(c.type->attrCount(), c.attrs);
    // Without attributes there is no first or last one to read, and the expected names in the row
    // are null pointers.
    if (c.attrs == 0) continue;
    EXPECT_EQ(text(c.type->attrAt(0)->name()), c.first);
    EXPECT_EQ(text(c.type->attrAt(c.attrs - 1)->name()), c.last);
  }
  // Kinds and optional flags of a few attributes.
  xrttistruct* conflict = kqzcc::Conflict::_rtti();
  // The descriptors are compared by address, so the attribute has to refer to the very object that
  // the type's own function returns.
  EXPECT_EQ(conflict->attrAt(0)->type(), kqzcc::ConflictSeverity_rtti());
  EXPECT_FALSE(conflict->attrAt(0)->isOptional());
  EXPECT_EQ(conflict->attrAt(4)->type(), stringseq::_rtti());
  EXPECT_TRUE(conflict->attrAt(4)->isOptional());
  EXPECT_EQ(conflict->attrAt(5)->type(), kqzcc::SeqResolOption::_rtti());
  // The getter of UploadMode keeps its place in the descriptor.
  EXPECT_EQ(text(kqzcc::ClientConnector::_rtti()->attrAt(11)->name()), "UploadMode");
  // Progress is the sixth attribute, counted from 0; code that reads attributes by position
  // depends on this order.
  EXPECT_EQ(text(kqzcc::ActionReport::_rtti()->attrAt(5)->name()), "Progress");
  EXPECT_EQ(kqzcc::ActionReport::_rtti()->attrAt(5)->type(), xrttibasic::realType());
}

TEST(KqzccTypes, AttributeGettersNarrowFirst) {
  xptr<kqzcctest::ItemInfo> info(new kqzcctest::ItemInfo);
  xobject* o = static_cast<kqzcc::DocItemInfo*>(info.get());
  xrttistruct* d = kqzcc::DocItemInfo::_rtti();
  // The getter takes a bare xobject and narrows it to DocItemInfo itself before it reads. The any
  // carries the enumeration's type as well as its value.
  xany kind = d->attrAt(1)->get(o);
  EXPECT_EQ(kind.kind(), 6);  // enumeration value
  EXPECT_EQ(kind.enumType(), kqzcc::DocumentItemKind_rtti());
  EXPECT_EQ(d->attrAt(2)->get(o).kind(), 3);  // bool
  EXPECT_EQ(d->attrAt(4)->get(o).kind(), 2);  // int

  xptr<kqzcctest::Doc> doc(new kqzcctest::Doc);
  xobject* other = static_cast<kqzcc::Document*>(doc.get());
  // An object of another type must raise the mismatch before anything is read from it, and the
  // exception names the type that the descriptor belongs to.
  xrcptr raised = catchTyped([&] { d->attrAt(0)->get(other); });
  auto* mismatch = xcastTo<ciplib::XTypeMismatch>(raised.get());
  ASSERT_NE(mismatch, nullptr);
  EXPECT_EQ(text(mismatch->TypeName()), "kqzcc::DocItemInfo");
}

TEST(KqzccTypes, SequencesHoldReferences) {
  xptr<kqzcc::SeqDocument> seq = kqzcc::SeqDocument::_create();
  EXPECT_EQ(seq->getarraysize(), 0);
  EXPECT_EQ(text(seq->_type()->name()), "kqzcc::SeqDocument");
  EXPECT_EQ(kqzcc::SeqDocument::_rtti()->elementType(), kqzcc::Document::_rtti());

  auto* doc = new kqzcctest::Doc;
  seq->append(static_cast<kqzcc::Document*>(doc));
  // No xptr holds the new object, so the count of 1 is the sequence's own reference. The raw
  // pointer is good only while the sequence keeps the element.
  EXPECT_EQ(static_cast<xobject*>(doc)->refCount(), 1);
  {
    // get hands out a reference of its own: the count is 2 inside this block and falls back when
    // got goes.
    xptr<kqzcc::Document> got = seq->get(0);
    EXPECT_EQ(static_cast<xobject*>(doc)->refCount(), 2);
  }
  xany element = kqzcc::SeqDocument::_rtti()->elementAt(static_cast<xobject*>(seq.get()), 0);
  EXPECT_EQ(element.kind(), 7);
  // Giving up the any's reference leaves the sequence untouched; it still counts one element.
  element.setNull();
  EXPECT_EQ(kqzcc::SeqDocument::_rtti()->count(static_cast<xobject*>(seq.get())), 1);

  // Sequences narrow by their exact registered name.
  xobject* asObject = static_cast<xobject*>(seq.get());
  EXPECT_EQ(kqzcc::SeqDocument::_narrow(asObject), seq.get());
  // The element types are related, yet a sequence of Document is not a sequence of WSDocument, and
  // narrowing gives null.
  EXPECT_EQ(kqzcc::SeqWSDocument::_narrow(asObject), nullptr);
  xrcptr raised = catchTyped([&] { kqzcc::SeqWSDocument::_narrowOrThrow(asObject); });
  EXPECT_NE(xcastTo<ciplib::XTypeMismatch>(raised.get()), nullptr);

  // With one element, 0 is the only valid index. -1 and 1 both fail, but with different exception
  // types, so a caller can tell a negative index from one past the end.
  xrcptr negative = catchTyped([&] { seq->get(-1); });
  EXPECT_NE(xcastTo<ciplib::XNegativeIndex>(negative.get()), nullptr);
  xrcptr beyond = catchTyped([&] { seq->get(1); });
  EXPECT_NE(xcastTo<ciplib::XInvalidSeqIndex>(beyond.get()), nullptr);

  seq->clear();
  EXPECT_EQ(seq->getarraysize(), 0);
}

// Also once the row started again after the table stopped, as at a host's
// second start.
TEST(KqzccTypes, RegistrationKnowsEveryName) {
  // An earlier start may still hold, so the stop comes first; the look-ups below then see what the
  // new start has registered.
  zom_life_stop();
  ASSERT_TRUE(zom_life_start(kKqzccTypesLayer)) << zom_life_failure();
  const char* names[] = {
      "kqzcc::DocumentItemKind", "kqzcc::ConflictSeverity", "kqzcc::CachingLevel",
      "kqzcc::UploadMode", "kqzcc::DependencyLevel", "kqzcc::WSControlState",
      "kqzcc::JZVObj", "kqzcc::JZVFolderInfo", "kqzcc::Document", "kqzcc::WSDocument",
      "kqzcc::DocItemInfo", "kqzcc::ResolOption", "kqzcc::Conflict", "kqzcc::ResolutionTable",
      "kqzcc::NamingTable", "kqzcc::ActionReport", "kqzcc::Reader", "kqzcc::Saver",
      "kqzcc::Adder", "kqzcc::NamingOperation", "kqzcc::ActionListener",
      "kqzcc::CriticalEventListener", "kqzcc::MessageTranslator", "kqzcc::ClientConnector",
      "kqzcc::SeqJZVObj", "kqzcc::SeqDocument", "kqzcc::SeqWSDocument", "kqzcc::SeqDocItemInfo",
      "kqzcc::SeqResolOption", "kqzcc::SeqConflict", "kqzcc::SeqActionReport",
  };
  // 6 enumerations, 18 interfaces and 7 sequences make 31. A name added to the list has to be
  // counted here too.
  EXPECT_EQ(sizeof(names) / sizeof(names[0]), 31u);
  for (const char* n : names) {
    SCOPED_TRACE(n);
    xrtti* found = xrtti::findType(n);
    ASSERT_NE(found, nullptr);
    // Finding something is not enough: the type found has to carry the name that was asked for.
    EXPECT_EQ(text(found->name()), n);
  }
}

}  // namespace
