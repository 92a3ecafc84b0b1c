// Document state bits of the local cache and the filters that select
// documents by them.
//
// A filter names the bits a document must all have (required) and the bits
// it must have none of (excluded). A violation report says which of them a
// document breaks; nextViolationCode hands out one state code per broken
// bit, missing requirements first, then present exclusions, each group
// lowest bit first. The touched bit has no codes, so it is never reported.
#pragma once

#include <cstdint>

// State bits of a cached document record, named by the code of the set state.
enum : uint32_t {
  KQZL_DOC_HAS_FOLDER = 0x001,  // a target folder is assigned
  KQZL_DOC_IS_CACHED = 0x002,   // contents are held in the cache
  KQZL_DOC_IS_PRIVATE = 0x004,  // a read-only document was modified
  KQZL_DOC_NOT_NEW = 0x008,     // the document is not new
  KQZL_DOC_READONLY = 0x010,    // the document is read-only
  KQZL_DOC_IS_REMOTE = 0x020,   // the document exists on the server
  KQZL_DOC_MODINWS = 0x040,     // modified on the server (in the workspace)
  KQZL_DOC_MODLOC = 0x080,      // saved contents await upload
  KQZL_DOC_NEEDSDOWNL = 0x100,  // content is missing and must be downloaded
  KQZL_DOC_IS_GHOST = 0x200,    // known without contents of its own
  KQZL_DOC_TOUCHED = 0x400,     // transient: the next state computation counts as a change
};

struct KQZLStateFilter {
  uint32_t required;  // 0 requires nothing
  uint32_t excluded;  // 0 excludes nothing
};

// The match rule: every required bit set and no excluded bit set.
inline bool matchesStateFilter(const KQZLStateFilter& filter, uint32_t state) {
  return (state & filter.required) == filter.required && (state & filter.excluded) == 0;
}

// Why a document fails a filter; belongs to the one call that made it.
struct KQZLStateViolations {
  uint32_t missing;  // required bits the document lacks
  uint32_t present;  // excluded bits the document has

  // The report of a document's state bits against a filter.
  KQZLStateViolations(const KQZLStateFilter& filter, uint32_t state)
      : missing(filter.required & ~state), present(filter.excluded & state) {}
};

// The next reason of the report as a state code, removing its bit; null when
// no reason is left. A missing bit gives the code of the clear state, a
// present one the code of the set state.
const char* nextViolationCode(KQZLStateViolations& report);

// The predefined filters (constants).
inline constexpr KQZLStateFilter kqzlFilterAny = {0, 0};
inline constexpr KQZLStateFilter kqzlFilterRemote = {0x020, 0};
inline constexpr KQZLStateFilter kqzlFilterRemoteReadOnly = {0x030, 0};
inline constexpr KQZLStateFilter kqzlFilterRemoteUnchanged = {0x020, 0x090};
inline constexpr KQZLStateFilter kqzlFilterWritable = {0, 0x010};
inline constexpr KQZLStateFilter kqzlFilterReadOnlyUnmodified = {0x010, 0x004};
inline constexpr KQZLStateFilter kqzlFilterModifiedLocally = {0x080, 0};
inline constexpr KQZLStateFilter kqzlFilterModifiedWritable = {0x080, 0x010};
inline constexpr KQZLStateFilter kqzlFilterModifiedReadOnly = {0x094, 0};
inline constexpr KQZLStateFilter kqzlFilterPrivate = {0x004, 0};
inline constexpr KQZLStateFilter kqzlFilterNew = {0, 0x008};
inline constexpr KQZLStateFilter kqzlFilterNewWithoutFolder = {0, 0x009};
inline constexpr KQZLStateFilter kqzlFilterNeedsDownload = {0x100, 0};
