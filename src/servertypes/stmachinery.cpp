// The shared parts of the generated types: descriptor lock, live count,
// holders, and the element array of the object sequences.
#include "servertypes/stmachinery.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "zaz/cipsoap/zazxmlexception.h"

#include "servertypes/stcontainers.h"

std::atomic<int64_t>& stLiveCounter() {
  static std::atomic<int64_t> n{0};
  return n;
}

namespace {
// Recursive: a descriptor's build asks for the descriptors it refers to.
std::recursive_mutex& descriptorMutex() {
  static std::recursive_mutex* m = xkeepObject(new std::recursive_mutex);
  return *m;
}
}  // namespace

void stDescriptorLock() { descriptorMutex().lock(); }
void stDescriptorUnlock() { descriptorMutex().unlock(); }

void stImplMismatch(xobject* object, const xrtti* type) { xraiseNarrowFailed(object, type); }

void stRaiseNotObject(const xrtti* type, const xany& v) { xraiseTypeMismatch(type->nameRef().narrowText(), v); }

void stRaiseWrongKind(const char* expected, const xany& v) {
  static const char* const kKinds[] = {"unset", "null", "int", "bool", "real", "string", "enumeration", "object"};
  int k = v.kind();
  std::string m = "Value of kind ";
  m += (k >= 0 && k < 8) ? kKinds[k] : "unknown";
  m += " where ";
  m += expected ? expected : "";
  m += " is expected";
  zazThrowSerialization(xstring(m.c_str()));
}

void stRaiseNoCase(const xrtti* type, xint label) {
  std::string m = "Discriminator value " + std::to_string(label) + " selects no case of union type \"";
  const char* n = type ? type->nameRef().narrowText() : nullptr;
  m += n ? n : "";
  m += "\"";
  zazThrowSerialization(xstring(m.c_str()));
}

bool stNameIs(const xrtti* type, const char* name) {
  return type != nullptr && xrttiNamesEqual(type->nameRef(), xstring(name));
}

void stWrapAttach(xrcptr& out, void* raw) { out.assign(static_cast<xobject*>(raw)); }
void stWrapAdopt(xrcptr& out, void* raw) { out = xrcptr::adopting(static_cast<xobject*>(raw)); }

stRefArray::~stRefArray() {
  clear();
  std::free(m_data);
}

void stRefArray::reserve(int64_t n) {
  if (n <= m_capacity) return;
  int64_t cap = std::max<int64_t>(n, std::min<int64_t>(kStSeqMaxLength, std::max<int64_t>(8, m_capacity * 2)));
  // The references move as they are: no count changes.
  void* fresh = std::realloc(m_data, static_cast<size_t>(cap) * sizeof(void*));
  if (fresh == nullptr) throw std::bad_alloc();
  m_data = static_cast<void**>(fresh);
  m_capacity = cap;
}

void stRefArray::growTo(int64_t n) {
  if (n <= m_length) return;
  reserve(n);
  std::memset(m_data + m_length, 0, static_cast<size_t>(n - m_length) * sizeof(void*));
  m_length = n;
}

void stRefArray::put(int64_t i, void* p) {
  void* old = m_data[i];
  m_data[i] = p;
  if (old != nullptr) m_release(old);
}

void stRefArray::open(int64_t i, int64_t count) {
  reserve(m_length + count);
  std::memmove(m_data + i + count, m_data + i, static_cast<size_t>(m_length - i) * sizeof(void*));
  std::memset(m_data + i, 0, static_cast<size_t>(count) * sizeof(void*));
  m_length += count;
}

void stRefArray::erase(int64_t low, int64_t high) {
  if (low >= high) return;
  // Taken out first: a release may run a destructor that reads this sequence.
  int64_t count = high - low;
  void** gone = static_cast<void**>(std::malloc(static_cast<size_t>(count) * sizeof(void*)));
  if (gone == nullptr) throw std::bad_alloc();
  std::memcpy(gone, m_data + low, static_cast<size_t>(count) * sizeof(void*));
  std::memmove(m_data + low, m_data + high, static_cast<size_t>(m_length - high) * sizeof(void*));
  m_length -= count;
  for (int64_t i = 0; i < count; ++i) {
    if (gone[i] != nullptr) m_release(gone[i]);
  }
  std::free(gone);
}

void stCheckGrowth(xobject* sequence, int64_t n, int64_t index) {
  if (n > kStSeqMaxLength) xraiseInvalidSeqIndex(sequence, static_cast<xint>(index));
}
