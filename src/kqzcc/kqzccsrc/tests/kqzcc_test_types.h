// Plain implementations of connector types for the tests: every getter
// answers its kind's empty value unless a test sets it.
#pragma once

#include "kqzcc/kqzccsrc/kqzcc_types.h"

namespace kqzcctest {

#define KQZCC_TEST_GETTER(name, ctype, kind, opt) \
  ctype name() override { return ctype(); }

class Doc : public virtual kqzcc::Document {
 public:
  KQZCC_ATTRS_JZVObj(KQZCC_TEST_GETTER)
  KQZCC_ATTRS_Document(KQZCC_TEST_GETTER)
  xstring getPropertyValue(const xstring&) override { return xstring(); }
  xstring getPropertyName(xint) override { return xstring(); }
  xptr<stringseq> getItemNames(kqzcc::DocumentItemKind) override { return xptr<stringseq>(stringseq::create()); }
};

class WSDoc : public Doc, public virtual kqzcc::WSDocument {
 public:
  KQZCC_ATTRS_WSDocument(KQZCC_TEST_GETTER)
};

class ItemInfo : public virtual kqzcc::DocItemInfo {
 public:
  KQZCC_ATTRS_DocItemInfo(KQZCC_TEST_GETTER)
};

// The connector interface handed to listeners.
class Connector : public virtual kqzcc::ClientConnector {
 public:
  KQZCC_ATTRS_ClientConnector(KQZCC_TEST_GETTER)
};

}  // namespace kqzcctest
