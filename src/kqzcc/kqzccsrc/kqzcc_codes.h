// The conflict code tables of the connector ("KQZCC_") and of the local
// cache ("KQZL_"): constant (code, message) rows ended by a null code.
// Lookup is by exact code text and the first row wins.
#pragma once

struct kqzccCodeMessage {
  const char* code;
  const char* message;
};

extern const kqzccCodeMessage kqzccConnectorCodes[];
extern const kqzccCodeMessage kqzccCacheCodes[];

// The message of the first row whose code equals code; null when none does.
const char* kqzccTableMessage(const kqzccCodeMessage* table, const char* code);
