// The cache index ".cachinfo": a text file of sections, items and entries.
//
//   <2d blanks>count name        section head, then "{" at the same indent
//   <2d-1 blanks>mark            item mark (d: depth inside the section)
//   <2d blanks>key:value         entry
//   <2d blanks>}                 section close
//
// Three header lines come first (the reader skips them unread); the body
// ends with one empty line; lines end with CR LF and the reader accepts LF
// alone. Texts go out byte for byte, except the few that could not come
// back: one holding CR or LF, one equal to the nil mark "?nil?", an empty
// mark line, and one that begins with the escape prefix are written as the
// prefix followed by the percent-encoded text (see kqzl_index_encode).
//
// A writer never touches the old index: it writes a temporary file beside
// it (exclusive, mode 0600) and `commit` flushes it to disk and renames it
// over ".cachinfo", so after a kill at any instant the index is either the
// last committed one or the new one, never a part of one. A writer that is
// destroyed uncommitted removes its temporary file.
//
// A reader and a writer each belong to one thread. Neither reserves memory
// from counts in the file; a line longer than kqzlIndexLineCap fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "zaz/cipstd/xstring.h"

class KQZLCacheStore;

// The index file's name in the cache root.
inline constexpr const char kqzlIndexFileName[] = ".cachinfo";
// Appended to the index name for the file being written; stale ones are
// removed when the cache folder is set up.
inline constexpr const char kqzlIndexTempSuffix[] = ".tmp";
// The nil text's form.
inline constexpr const char kqzlNilText[] = "?nil?";
// The escape prefix: what follows it is percent-encoded. Chosen once; index
// files depend on it.
inline constexpr const char kqzlEscapePrefix[] = "?pct?";
// The longest line, without its line end, that a reader takes (and that a
// writer writes).
inline constexpr size_t kqzlIndexLineCap = size_t(1) << 20;

// The file form of a non-nil text: the text itself, or the escape prefix and
// the text with "%", CR, LF and the other control bytes as "%XX".
std::string kqzl_index_encode(std::string_view text);
// The text of a file form; false for a malformed escape.
[[nodiscard]] bool kqzl_index_decode(std::string_view form, std::string& out);

// A time given in seconds since 1970 as a cache time stamp: the seconds
// followed by "000" (kqzl_time_text, of the action framework, gives now).
xstring kqzl_time_text_of(int64_t seconds);

class KQZLIndexWriter {
 public:
  // Creates path + kqzlIndexTempSuffix (a stale one is replaced) and writes
  // the header; a file that cannot be created fails the writer at once.
  explicit KQZLIndexWriter(const std::string& path);
  // Uncommitted: removes the temporary file.
  ~KQZLIndexWriter();
  KQZLIndexWriter(const KQZLIndexWriter&) = delete;
  KQZLIndexWriter& operator=(const KQZLIndexWriter&) = delete;

  // Every operation below answers false, doing nothing, once the writer has
  // failed (a write error, a broken count rule, a line over the cap).
  bool isGood() const { return m_file.ok(); }
  bool beginSection(const char* name, int64_t count);
  // Fails while items announced by the head are not all begun.
  bool endSection();
  // Fails outside a section and beyond the head's count.
  bool beginItem(const xstring& mark);
  bool writeString(const char* key, const xstring& text);
  bool writeBool(const char* key, bool value);
  bool writeInt(const char* key, int64_t value);
  // Ends the body, writes the file to disk, renames it over the index and
  // syncs the folder. False when any of it failed: the old index stays and
  // the temporary file is gone.
  [[nodiscard]] bool commit();
  // Runs after a commit that succeeded.
  void setAfterCommit(std::function<void()> step) { m_afterCommit = std::move(step); }

  const std::string& tempPath() const { return m_file.temporary(); }

 private:
  bool line(size_t indent, std::string_view a, std::string_view b = {}, std::string_view c = {});
  bool flush();
  void fail();

  zizReplacement m_file;
  std::string m_buffer;
  std::vector<int64_t> m_remaining;  // per open section: items not yet begun
  std::function<void()> m_afterCommit;
};

class KQZLIndexReader {
 public:
  // Opens the file and skips three lines; a file that cannot be opened fails
  // the reader at once. owner (may be null) is told when the reader goes.
  KQZLIndexReader(KQZLCacheStore* owner, const std::string& path);
  ~KQZLIndexReader();
  KQZLIndexReader(const KQZLIndexReader&) = delete;
  KQZLIndexReader& operator=(const KQZLIndexReader&) = delete;

  // Any mismatch fails the reader for good; every later step then fails.
  bool isGood() const { return m_fd >= 0; }
  // The owner goes first: nobody is told any more.
  void forgetOwner() { m_owner = nullptr; }
  // The announced count (leading digits; none gives 0), or -1.
  int64_t beginSection(const char* name);
  bool endSection();
  bool beginItem(const xstring& mark);
  // Counts one item and gives its mark line's text; nil on failure and for
  // an empty mark.
  xstring readItemLine();
  // nil for "?nil?" and on failure.
  xstring readString(const char* key);
  // "t" true, "f" or nil false, anything else fails the reader.
  bool readBool(const char* key);
  // A whole decimal number in range, else -1 (the reader stays good).
  int32_t readInt(const char* key);
  int64_t readInt64(const char* key);

 private:
  [[nodiscard]] bool nextLine(std::string_view& out);
  [[nodiscard]] bool indented(std::string_view line, size_t indent, std::string_view& rest);
  [[nodiscard]] bool item(std::string_view& rest);
  // The value after "key:" at the current depth; false on failure.
  [[nodiscard]] bool entry(const char* key, std::string_view& value);
  void fail();

  KQZLCacheStore* m_owner;
  int m_fd = -1;
  std::string m_buffer;   // bytes read, from m_start on not yet taken
  size_t m_start = 0;
  bool m_eof = false;
  std::vector<int64_t> m_remaining;
};
