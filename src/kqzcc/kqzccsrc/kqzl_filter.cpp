#include "kqzcc/kqzccsrc/kqzl_filter.h"

#include "kqzcc/kqzccsrc/kqzcc_codes.h"

namespace {

struct StateCodes {
  uint32_t bit;
  const char* set;
  const char* clear;
};

// Lowest bit first: the order in which reasons are reported.
constexpr StateCodes kStateCodes[] = {
    {KQZL_DOC_HAS_FOLDER, kqzcc::KQZL_DOC_HAS_FOLDER, kqzcc::KQZL_DOC_NO_FOLDER},
    {KQZL_DOC_IS_CACHED, kqzcc::KQZL_DOC_IS_CACHED, kqzcc::KQZL_DOC_NO_CACHED},
    {KQZL_DOC_IS_PRIVATE, kqzcc::KQZL_DOC_IS_PRIVATE, kqzcc::KQZL_DOC_NO_PRIVATE},
    {KQZL_DOC_NOT_NEW, kqzcc::KQZL_DOC_NOT_NEW, kqzcc::KQZL_DOC_IS_NEW},
    {KQZL_DOC_READONLY, kqzcc::KQZL_DOC_READONLY, kqzcc::KQZL_DOC_MODIFIABLE},
    {KQZL_DOC_IS_REMOTE, kqzcc::KQZL_DOC_IS_REMOTE, kqzcc::KQZL_DOC_NOT_REMOTE},
    {KQZL_DOC_MODINWS, kqzcc::KQZL_DOC_MODINWS, kqzcc::KQZL_DOC_NOT_MODINWS},
    {KQZL_DOC_MODLOC, kqzcc::KQZL_DOC_MODLOC, kqzcc::KQZL_DOC_NOT_MODLOC},
    {KQZL_DOC_NEEDSDOWNL, kqzcc::KQZL_DOC_NEEDSDOWNL, kqzcc::KQZL_DOC_NONEED_DOWNL},
    {KQZL_DOC_IS_GHOST, kqzcc::KQZL_DOC_IS_GHOST, kqzcc::KQZL_DOC_NO_GHOST},
};

const StateCodes* firstRowIn(uint32_t bits) {
  for (const StateCodes& row : kStateCodes)
    if (bits & row.bit) return &row;
  return nullptr;
}

}  // namespace

const char* nextViolationCode(KQZLStateViolations& report) {
  if (report.missing != 0) {
    if (const StateCodes* row = firstRowIn(report.missing)) {
      report.missing &= ~row->bit;
      return row->clear;
    }
    report.missing = 0;  // only bits without codes were left
  }
  if (report.present != 0) {
    if (const StateCodes* row = firstRowIn(report.present)) {
      report.present &= ~row->bit;
      return row->set;
    }
    report.present = 0;
  }
  return nullptr;
}
