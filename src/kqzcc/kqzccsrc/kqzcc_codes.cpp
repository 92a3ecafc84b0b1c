/*
 * Expands the code lists into two tables ended by a null row and finds a message by scanning a
 * table from the top.
 */
#include "kqzcc/kqzccsrc/kqzcc_codes.h"

#include <cstring>

#define KQZCC_CODE_ROW(code, message) {#code, message},

const kqzccCodeMessage kqzccConnectorCodes[] = {
    KQZCC_CONNECTOR_CODES(KQZCC_CODE_ROW){nullptr, nullptr},
};

// Both parameters get the same row form, so the shadowed row is in the table too, below the one
// that lookup finds.
const kqzccCodeMessage kqzccCacheCodes[] = {
    KQZL_CACHE_CODES(KQZCC_CODE_ROW, KQZCC_CODE_ROW){nullptr, nullptr},
};

#undef KQZCC_CODE_ROW

const char* kqzccTableMessage(const kqzccCodeMessage* table, const char* code) {
  if (code == nullptr) return nullptr;
  for (const kqzccCodeMessage* row = table; row->code != nullptr; ++row)
    if (std::strcmp(row->code, code) == 0) return row->message;
  return nullptr;
}
