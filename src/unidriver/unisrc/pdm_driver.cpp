// The driver base entries, the argument values and the chains handed to and
// from drivers.
#include "unidriver/unisrc/pdm_driver.h"

#include "basictk/baselib/ziz_strlib.h"

// ---- Driver base entries ----

PdmFolderHandle* PdmDriver::openTopListing(int32_t, int32_t) { return nullptr; }
void PdmDriver::reset() {}
// For this and the false answers below, a driver that does not override the entry reports the
// operation as not done, and output arguments are left as the caller set them.
bool PdmDriver::isVirtualFolder(const char*) { return false; }
bool PdmDriver::makeDir(const char*) { return false; }
bool PdmDriver::removeDir(const char*) { return false; }
bool PdmDriver::deleteFile(const char*) { return false; }
bool PdmDriver::access(const char*, int32_t) { return false; }
bool PdmDriver::fileTime(const char*, int64_t&, int64_t&, int64_t&) { return false; }
bool PdmDriver::fileSize(const char*, int64_t&) { return false; }

bool PdmDriver::fileVersion(const char*, int32_t, int32_t& version) {
  // Succeeds with version 0, unlike fileTime and fileSize, which fail by default.
  version = 0;
  return true;
}

bool PdmDriver::ugcTagControl(const char*, const char*, int32_t&) { return false; }
bool PdmDriver::ugcTagHint(const char*, int32_t, const char* const*) { return false; }

bool PdmDriver::setContentHints(const char*, PdmContentHints* hints) {
  // The hints belong to the driver once passed in, so an override has to release them as well.
  if (hints != nullptr) hints->release();
  return true;
}

bool PdmDriver::freeData(const char*) { return true; }
bool PdmDriver::openTransaction(int32_t, PdmValue* const*) { return true; }

bool PdmDriver::testTransaction(int32_t, PdmValue* const*, int32_t& messageCount,
                                PdmTxnMessageHandle**& messages) {
  // The outputs are cleared because the answer is true: the caller will read them, and a zero
  // count with a null array leaves it nothing to release or free.
  messageCount = 0;
  messages = nullptr;
  return true;
}

bool PdmDriver::closeTransaction(bool, int32_t& messageCount, PdmTxnMessageHandle**& messages) {
  messageCount = 0;
  messages = nullptr;
  return true;
}

bool PdmDriver::getNeutralData(const char*, int32_t, PdmTextNode* const*, int32_t& itemCount,
                               PdmNeutralItem**& items) {
  itemCount = 0;
  items = nullptr;
  return true;
}

bool PdmDriver::putNeutralData(const char*, int32_t, PdmListNode* const*) { return true; }
bool PdmDriver::quickSubclassCheck(const char*, void*) { return false; }
bool PdmDriver::librarySearch(const char*, const char*, const char*, char*&) { return false; }

bool PdmDriver::propertiesURL(const char*, char*& text) {
  text = nullptr;
  return true;
}

bool PdmDriver::guaranteesType(const char*) { return false; }
// Does nothing, so a driver created with new has to override this if release is to delete it.
void PdmDriver::release() {}
// The base entries hand out no allocated results, so there is nothing to free; a driver that
// returns texts or arrays needs its own version.
void PdmDriver::freeResult(const void*) {}

// ---- Content hints ----

PdmContentHints::PdmContentHints(const char* name, int32_t first, int32_t second)
    : m_name(zizStrDup(name)), m_first(first), m_second(second) {}

PdmContentHints::~PdmContentHints() { delete[] m_name; }

// ---- Chains ----
// Chains come from callers and may be long: they are built and deleted
// iteratively, each head unlinking the rest before it goes.

struct PdmChains {
  // One new node per source node, in order; make(source, isHead).
  template <class Node, class Source, class Make>
  static Node* build(Source* first, Source* (*next)(Source*), Make make) {
    Node* head = nullptr;
    // Points at the link to fill next, first head itself and then each new node's m_next, so the
    // first node needs no special case. An empty source chain leaves head null.
    Node** tail = &head;
    for (Source* s = first; s != nullptr; s = next(s)) {
      *tail = make(s, head == nullptr);
      tail = &(*tail)->m_next;
    }
    return head;
  }
  // Called from a node's destructor. For A, B, C, deleting A detaches B, then cuts B from C before
  // deleting B, then deletes C. Each nested destructor finds no rest, so the recursion stays one
  // level deep whatever the length.
  template <class Node>
  static void deleteRest(Node* node) {
    Node* rest = node->m_next;
    node->m_next = nullptr;
    while (rest != nullptr) {
      // Read before the delete, since rest is gone afterwards.
      Node* after = rest->m_next;
      rest->m_next = nullptr;
      delete rest;
      rest = after;
    }
  }
};

namespace {

// Gives build a plain function pointer for stepping through the caller's chain; next_item does the
// same for a driver's items.
PdmChainSource* next_source(PdmChainSource* s) { return s->chainNext(); }
PdmNeutralItem* next_item(PdmNeutralItem* i) { return i->next(); }

}  // namespace

// The text is copied but the source is only pointed to, so the caller's chain must outlive this
// node.
PdmListNode::PdmListNode(const char* ownText, PdmChainSource* source)
    : m_ownText(zizStrDup(ownText ? ownText : "")), m_source(source) {}

PdmListNode* PdmListNode::buildChain(PdmChainSource* source, const char* ownText) {
  return PdmChains::build<PdmListNode>(source, next_source, [ownText](PdmChainSource* s, bool) {
    return new PdmListNode(ownText, s);
  });
}

PdmListNode::~PdmListNode() {
  // Removes the list nodes only; the source nodes stay with the caller.
  PdmChains::deleteRest(this);
  delete[] m_ownText;
}

const char* PdmListNode::typeName() const { return m_source ? m_source->typeName() : nullptr; }

xobject* PdmListNode::object() { return m_source ? m_source->object(m_ownText) : nullptr; }

// Goes to the same source that object() asked, so a reference returns to its maker.
void PdmListNode::giveBack(xobject* object) {
  if (m_source != nullptr) m_source->giveBack(object);
}

// Holds a copy and no link to the source, so this chain can outlive the one it was built from.
PdmTextNode::PdmTextNode(const char* text) : m_text(zizStrDup(text)) {}

PdmTextNode* PdmTextNode::buildChain(PdmChainSource* source) {
  return PdmChains::build<PdmTextNode>(source, next_source,
                                       [](PdmChainSource* s, bool) { return new PdmTextNode(s->typeName()); });
}

PdmTextNode::~PdmTextNode() {
  PdmChains::deleteRest(this);
  delete[] m_text;
}

PdmResultNode* PdmResultNode::buildChain(PdmNeutralItem* item) {
  // The head owns the driver's items; the later nodes only show them.
  return PdmChains::build<PdmResultNode>(item, next_item, [](PdmNeutralItem* i, bool head) {
    return new PdmResultNode(i, head);
  });
}

PdmResultNode::~PdmResultNode() {
  // Only the head has m_owned set, so the items are released once. The later nodes still point at
  // them, but their destructors test m_owned first and do not touch the item.
  if (m_owned && m_item != nullptr) m_item->release();
  PdmChains::deleteRest(this);
}

const char* PdmResultNode::typeName() const { return m_item ? m_item->typeName() : nullptr; }

xobject* PdmResultNode::object(const char*) { return m_item ? m_item->object() : nullptr; }

void PdmResultNode::giveBack(xobject* object) {
  if (m_item != nullptr) m_item->giveBack(object);
}

// ---- Transaction arguments ----

PdmValue* PdmValue::make(int32_t kind, intptr_t value) {
  switch (kind) {
    case kOpenMode:
    case kText:
    case kFile:
    case kRetrieval: {
      auto* v = new PdmValue(kind);
      // Stored as it came: if the word is a pointer, what it points at is not copied and must stay
      // valid while the value is in use.
      v->m_word = value;
      return v;
    }
    case kList: {
      // Built before the PdmValue, so a null word, which gives an empty chain, returns null with
      // nothing to clean up.
      PdmListNode* chain = PdmListNode::buildChain(reinterpret_cast<PdmChainSource*>(value), "");
      if (chain == nullptr) return nullptr;
      auto* v = new PdmValue(kind);
      v->m_list = chain;
      return v;
    }
    case kTexts: {
      // Copies the type names, so unlike kList this value does not depend on the caller's chain
      // afterwards.
      PdmTextNode* chain = PdmTextNode::buildChain(reinterpret_cast<PdmChainSource*>(value));
      if (chain == nullptr) return nullptr;
      auto* v = new PdmValue(kind);
      v->m_texts = chain;
      return v;
    }
    case kObject: {
      const auto* source = reinterpret_cast<const PdmCopyable*>(value);
      // The value owns this copy and deletes it; the source object remains the caller's.
      PdmCopyable* copy = source ? source->copy() : nullptr;
      if (copy == nullptr) return nullptr;
      auto* v = new PdmValue(kind);
      v->m_object = copy;
      return v;
    }
    default:
      return nullptr;
  }
}

// make fills at most one of these fields, and the rest stay null. Destroying a chain's head takes
// the whole chain with it; for the word kinds nothing is freed.
PdmValue::~PdmValue() {
  if (m_list != nullptr) m_list->destroy();
  if (m_texts != nullptr) m_texts->destroy();
  delete m_object;
}
