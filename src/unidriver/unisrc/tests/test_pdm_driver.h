// A location driver of the tests' own: files are byte strings in a map,
// every entry records that it was reached, and every text, array and handle
// it gives out is counted until it comes back.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_strlib.h"
#include "unidriver/unisrc/pdm_driver.h"

// What is out of the driver's hands: texts and arrays until freeResult,
// handles until their release.
struct Outstanding {
  // Addresses, not contents, so equal texts count as separate results. A test that gave everything
  // back ends with both sets empty and handles at 0.
  std::set<const void*> texts;
  std::set<const void*> arrays;
  int handles = 0;
  int unknownFrees = 0;  // freeResult of something the driver never gave out
};

// The copy is registered even when the text is empty, so an empty text must also go back through
// freeResult.
inline char* give_text(Outstanding& out, const std::string& text) {
  char* copy = zizStrDup(text.c_str());
  out.texts.insert(copy);
  return copy;
}

// T can't be deduced from a braced list, so callers name it. Only the array is counted here; its
// elements are handles with releases of their own.
template <class T>
T** give_array(Outstanding& out, const std::vector<T*>& elements) {
  T** array = new T*[elements.size() + 1];
  for (size_t i = 0; i < elements.size(); ++i) array[i] = elements[i];
  // The extra slot ends the array with null, so an empty vector still gives a valid one-element
  // array.
  array[elements.size()] = nullptr;
  out.arrays.insert(array);
  return array;
}

// Works directly on the string inside the driver's file map, so writes are visible at once to
// other handles on the same file. The map entry must outlive the handle.
class TestFileHandle : public PdmFileHandle {
 public:
  TestFileHandle(std::string* bytes, Outstanding& out) : m_bytes(bytes), m_out(out) { ++m_out.handles; }
  bool read(void* buffer, int64_t size, int64_t& count) override {
    const int64_t left = static_cast<int64_t>(m_bytes->size()) - m_at;
    // With 10 bytes, position 8 and size 4, count is 2 and the position becomes 10. The next read
    // gives count 0 and still returns true, so the end of the file shows in count and not in the
    // result.
    count = left < size ? left : size;
    if (count < 0) return false;
    std::memcpy(buffer, m_bytes->data() + m_at, static_cast<size_t>(count));
    m_at += count;
    return true;
  }
  bool peek(void* buffer, int64_t size, int64_t& count) override {
    const int64_t at = m_at;
    const bool ok = read(buffer, size, count);
    // Restored whether or not the read succeeded, so a peek never moves the position.
    m_at = at;
    return ok;
  }
  bool write(const void* buffer, int64_t size) override {
    // Grows the string only when the write runs past the end: 5 bytes at position 8 of 10 make it
    // 13 long. A shorter write overwrites in place and keeps the tail.
    if (m_at + size > static_cast<int64_t>(m_bytes->size())) m_bytes->resize(static_cast<size_t>(m_at + size));
    std::memcpy(m_bytes->data() + m_at, buffer, static_cast<size_t>(size));
    m_at += size;
    return true;
  }
  bool tell(int64_t& position) override {
    position = m_at;
    return true;
  }
  bool setPosition(int64_t position) override {
    // -1 stands for the end of the file. The end itself is a valid position, but anything beyond
    // it is refused, so a write can't leave a gap.
    if (position == -1) position = static_cast<int64_t>(m_bytes->size());
    if (position < 0 || position > static_cast<int64_t>(m_bytes->size())) return false;
    m_at = position;
    return true;
  }
  bool seek(int32_t origin, int64_t offset) override {
    // Origin 0 is the start, 1 the current position, 2 the end; other origins are refused on the
    // next line. With 10 bytes, origin 2 and offset -4 give position 6.
    const int64_t base = origin == 0 ? 0 : origin == 1 ? m_at : static_cast<int64_t>(m_bytes->size());
    if (origin < 0 || origin > 2) return false;
    return setPosition(base + offset);
  }
  void release() override {
    // Counted down before the delete, because m_out is a member and can't be reached afterwards.
    --m_out.handles;
    delete this;
  }

 private:
  std::string* m_bytes;
  Outstanding& m_out;
  int64_t m_at = 0;
};

// Holds its own copy of the entries, so changing the driver's folders during a listing doesn't
// affect it.
class TestFolderHandle : public PdmFolderHandle {
 public:
  TestFolderHandle(std::vector<std::pair<std::string, bool>> entries, Outstanding& out)
      : m_entries(std::move(entries)), m_out(out) {
    ++m_out.handles;
  }
  bool rewind() override {
    m_index = 0;
    return true;
  }
  bool next(char*& name, uint8_t& folder) override {
    if (m_index >= m_entries.size()) {
      // The end of the listing is an empty name with a true result, not a failure. That empty text
      // is counted too and must be freed.
      name = give_text(m_out, "");
      folder = 0;
      return true;
    }
    name = give_text(m_out, m_entries[m_index].first);
    folder = m_entries[m_index].second ? 7 : 0;  // any non-zero flag means a folder
    ++m_index;
    return true;
  }
  bool entryInfo(const char* entry, int32_t index, int32_t flag, char*& text) override {
    // Echoes its arguments so a test can see what arrived: entry "a.prt", index 2, flag 0 gives
    // "a.prt#2#0".
    text = give_text(m_out, std::string(entry) + "#" + std::to_string(index) + "#" + std::to_string(flag));
    return true;
  }
  void release() override {
    --m_out.handles;
    delete this;
  }

 private:
  std::vector<std::pair<std::string, bool>> m_entries;
  size_t m_index = 0;
  Outstanding& m_out;
};

class TestColumn : public PdmColumnHandle {
 public:
  TestColumn(std::string id, std::string title, int32_t first, int32_t second, Outstanding& out)
      : m_id(std::move(id)), m_title(std::move(title)), m_first(first), m_second(second), m_out(out) {
    ++m_out.handles;
  }
  void release() override {
    --m_out.handles;
    delete this;
  }
  // Both texts are borrowed from the column and end with its release. Passing them to freeResult
  // would raise unknownFrees.
  const char* identifier() override { return m_id.c_str(); }
  const char* title() override { return m_title.c_str(); }
  int32_t firstNumber() override { return m_first; }
  int32_t secondNumber() override { return m_second; }

 private:
  std::string m_id, m_title;
  int32_t m_first, m_second;
  Outstanding& m_out;
};

class TestConfig : public PdmDetailConfigHandle {
 public:
  TestConfig(std::string name, Outstanding& out) : m_name(std::move(name)), m_out(out) { ++m_out.handles; }
  void release() override {
    --m_out.handles;
    delete this;
  }
  const char* name() override { return m_name.c_str(); }
  const char* secondName() override { return "Wide title"; }
  // Must match the number of elements columns() builds.
  int32_t columnCount() override { return 2; }
  // Each call builds new columns and a new array, so the caller releases both columns and then
  // frees the array every time.
  PdmColumnHandle** columns() override {
    return give_array<PdmColumnHandle>(
        m_out, {new TestColumn("0", "Number", 991, 10, m_out), new TestColumn("1", "Name", 991, 10, m_out)});
  }

 private:
  std::string m_name;
  Outstanding& m_out;
};

class TestMessage : public PdmTxnMessageHandle {
 public:
  TestMessage(int32_t code, std::u16string text, std::u16string document, Outstanding& out)
      : m_code(code), m_text(std::move(text)), m_document(std::move(document)), m_out(out) {
    ++m_out.handles;
  }
  int32_t code() override { return m_code; }
  // Borrowed like the document name below: both stay valid only until the message is released.
  const wchar16* messageText() override { return m_text.c_str(); }
  const wchar16* documentName() override { return m_document.c_str(); }
  void release() override {
    --m_out.handles;
    delete this;
  }

 private:
  int32_t m_code;
  std::u16string m_text, m_document;
  Outstanding& m_out;
};

class TestItem : public PdmNeutralItem {
 public:
  TestItem(std::string type, TestItem* next, Outstanding& out)
      : m_type(std::move(type)), m_next(next), m_out(out) {
    ++m_out.handles;
  }
  // The follower is lent, not handed over. Releasing it separately would delete it twice, since
  // the head's release reaches it as well.
  PdmNeutralItem* next() override { return m_next; }
  const char* typeName() override { return m_type.c_str(); }
  xobject* object() override { return nullptr; }
  void giveBack(xobject*) override {}
  // The head releases its whole chain.
  void release() override {
    // Read before the delete, since the member is gone once this item is destroyed.
    TestItem* rest = m_next;
    --m_out.handles;
    delete this;
    if (rest) rest->release();
  }

 private:
  std::string m_type;
  TestItem* m_next;
  Outstanding& m_out;
};

// Tests fill files, folders and times, then inspect calls, seenValues and out. Names are matched
// exactly as they arrive, so "/a.prt" and "a.prt" are different files. Not every entry is logged
// in calls.
class TestPdmDriver : public PdmDriver {
 public:
  explicit TestPdmDriver(const char* drive = "tpdm") : m_prefix(std::string(drive) + ":") {}
  ~TestPdmDriver() override = default;

  PdmFolderHandle* openFolderListing(const char* folder, const char* pattern, int32_t kind) override {
    // Logged before the lookup, so a refused listing shows up as well; a null pattern is written
    // as "-".
    calls.push_back("openFolderListing " + std::string(folder) + " " + (pattern ? pattern : "-") + " " +
                    std::to_string(kind));
    auto it = folders.find(folder);
    return it == folders.end() ? nullptr : new TestFolderHandle(it->second, out);
  }
  PdmFolderHandle* openTopListing(int32_t flags, int32_t mode) override {
    calls.push_back("openTopListing " + std::to_string(flags) + " " + std::to_string(mode));
    if (!topListing) return nullptr;
    return new TestFolderHandle({{"//top", true}}, out);
  }
  PdmFileHandle* openFile(const char* name, int32_t mode) override {
    calls.push_back("openFile " + std::string(name) + " " + std::to_string(mode));
    auto it = files.find(name);
    if (it == files.end()) {
      // Bit 2 allows a missing file to be created. An existing file is emptied only when mode is
      // exactly 2; mode 3 keeps its bytes and starts at position 0.
      if (!(mode & 2)) return nullptr;
      it = files.emplace(name, std::string()).first;
    } else if (mode == 2) {
      it->second.clear();
    }
    // Map nodes don't move, so this pointer stays valid while other files are added.
    return new TestFileHandle(&it->second, out);
  }
  bool topParentName(const char* name, char*& text) override {
    calls.push_back("topParentName " + std::string(name));
    text = give_text(out, "//top");
    return true;
  }
  bool uiInfoText(const char* name, char*& text) override {
    calls.push_back("uiInfoText " + std::string(name));
    text = give_text(out, std::string("ui ") + name);
    return true;
  }
  bool locationText(const char* name, char*& text) override {
    text = give_text(out, m_prefix + name);
    return true;
  }
  void reset() override { calls.push_back("reset"); }
  bool allowedDispModes() override { return true; }
  bool hasDetailConfigs() override { return true; }
  int32_t numDetailConfigs() override { return 2; }
  PdmDetailConfigHandle** detailConfigs() override {
    return give_array<PdmDetailConfigHandle>(out, {new TestConfig("Brief", out), new TestConfig("Full", out)});
  }
  // Takes any index without a range check; currentDetailConfig then reports it back.
  bool setDetailConfig(int32_t index) override {
    calls.push_back("setDetailConfig " + std::to_string(index));
    current = index;
    return true;
  }
  int32_t currentDetailConfig() override { return current; }
  bool localName(const char* fullName, char*& text) override {
    if (std::strncmp(fullName, m_prefix.c_str(), m_prefix.size()) != 0) return false;
    text = fullName[m_prefix.size()] ? give_text(out, fullName + m_prefix.size()) : nullptr;
    return true;
  }
  bool access(const char* name, int32_t mode) override {
    calls.push_back("access " + std::string(name) + " " + std::to_string(mode));
    // Looks at files alone: a name present only in folders is not accessible, and mode is logged
    // but doesn't affect the answer.
    return files.count(name) != 0;
  }
  bool fileTime(const char* name, int64_t& t1, int64_t& t2, int64_t& t3) override {
    calls.push_back("fileTime " + std::string(name));
    // The same three times for every name, whether or not the file exists.
    t1 = times[0];
    t2 = times[1];
    t3 = times[2];
    return true;
  }
  bool fileSize(const char* name, int64_t& size) override {
    auto it = files.find(name);
    if (it == files.end()) return false;
    size = static_cast<int64_t>(it->second.size());
    return true;
  }
  bool deleteFile(const char* name) override { return files.erase(name) != 0; }
  bool openTransaction(int32_t count, PdmValue* const* values) override {
    // Holds the values of the latest transaction only, each flattened to "kind=content" so it can
    // be compared after the call.
    seenValues.clear();
    for (int32_t i = 0; i < count; ++i) {
      const PdmValue* v = values[i];
      std::string text = std::to_string(v->kind()) + "=";
      switch (v->kind()) {
        case PdmValue::kText:
        case PdmValue::kFile:
          // For these two kinds the word carries the address of a character string; in the default
          // case it is printed as a number.
          text += reinterpret_cast<const char*>(v->word());
          break;
        case PdmValue::kList:
          // Each node adds its name and a semicolon, so nodes A and B give "A;B;".
          for (PdmListNode* n = v->list(); n; n = n->next()) text += std::string(n->typeName()) + ";";
          break;
        case PdmValue::kTexts:
          for (PdmTextNode* n = v->texts(); n; n = n->next()) text += std::string(n->text()) + ";";
          break;
        case PdmValue::kObject:
          text += "object";
          break;
        default:
          text += std::to_string(v->word());
      }
      seenValues.push_back(text);
    }
    return true;
  }
  bool closeTransaction(bool commit, int32_t& messageCount, PdmTxnMessageHandle**& messages) override {
    calls.push_back(std::string("closeTransaction ") + (commit ? "1" : "0"));
    // The same two messages come back for commit and for rollback. The caller releases each one
    // and frees the array.
    messages = give_array<PdmTxnMessageHandle>(
        out, {new TestMessage(2, u"conflict", u"a.prt", out), new TestMessage(4, u"gone", u"b.asm", out)});
    messageCount = 2;
    return true;
  }
  bool transactionOwner(const char* name, char*& text) override {
    calls.push_back("transactionOwner " + std::string(name));
    text = give_text(out, "owner");
    return true;
  }
  bool getNeutralData(const char* name, int32_t count, PdmTextNode* const* chains, int32_t& itemCount,
                      PdmNeutralItem**& items) override {
    std::string seen = "getNeutralData " + std::string(name);
    // Names of all chains are joined into one log entry, so the entry doesn't show where one chain
    // ends and the next begins.
    for (int32_t i = 0; i < count; ++i)
      for (PdmTextNode* n = chains[i]; n; n = n->next()) seen += std::string(" ") + n->text();
    calls.push_back(seen);
    // Built first because the head takes its follower in the constructor.
    auto* second = new TestItem("ND_MODEL_R09", nullptr, out);
    items = give_array<PdmNeutralItem>(out, {new TestItem("SysParams_M72", second, out)});
    // Counts chain heads, not items: two handles are out, but the caller sees one element and
    // releases only that.
    itemCount = 1;
    return true;
  }
  bool librarySearch(const char* name, const char* object, const char* kind, char*& text) override {
    text = give_text(out, std::string(name) + "|" + object + "|" + kind);
    return true;
  }
  // Only counts. The test that created the driver still owns it and deletes it.
  void release() override { ++releases; }
  void freeResult(const void* result) override {
    if (result == nullptr) return;
    // The set that held the address decides how the memory is deleted. Erasing it there means a
    // repeated free is counted as unknown instead of being deleted again. Elements of a freed
    // array are left alone.
    if (out.texts.erase(result) != 0) {
      delete[] static_cast<const char*>(result);
    } else if (out.arrays.erase(result) != 0) {
      delete[] static_cast<void* const*>(result);
    } else {
      ++out.unknownFrees;
    }
  }

  std::map<std::string, std::string> files;
  std::map<std::string, std::vector<std::pair<std::string, bool>>> folders;
  std::vector<std::string> calls;
  std::vector<std::string> seenValues;
  int64_t times[3] = {0, 0, 0};
  bool topListing = false;
  int32_t current = -1;
  int releases = 0;
  // Handles keep a reference to this member, so they must all be released before the driver is
  // destroyed.
  Outstanding out;

 private:
  // Includes the colon but not the slashes, as in "tpdm:".
  std::string m_prefix;
};
