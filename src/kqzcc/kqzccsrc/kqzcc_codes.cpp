#include "kqzcc/kqzccsrc/kqzcc_codes.h"

#include <cstring>

const kqzccCodeMessage kqzccConnectorCodes[] = {
    {"KQZCC_BAD", "Internal error: client connector is in an unstable state"},
    {"KQZCC_BAD_SET", "Client connector entering unstable state by an external request"},
    {"KQZCC_MIDDLEWARE", "Middleware exception"},
    {"KQZCC_DEADLOCK", "Operation timed out waiting for a parallel operation"},
    {"KQZCC_NAME_CONFLICT", "Name conflict: instance belongs to another generic document"},
    {"KQZCC_NOT_ACTIVE", "Operation failed because client connector is terminating"},
    {"KQZCC_NOT_FOUND", "Document(s) not found"},
    {"KQZCC_NOT_SATISFY", "Operation not applicable to document(s), see other conflicts for details"},
    {"KQZCC_NOWS", "Internal error: workspace is not assigned"},
    {"KQZCC_NO_CACHE", "File content not cached in current mode"},
    {"KQZCC_NO_CONNECTION", "Operation failed: not connected to server"},
    {"KQZCC_NO_ID", "Internal error: document not found by DB ID"},
    {"KQZCC_NO_SERVER", "Internal error: server is not assigned"},
    {"KQZCC_RDONLY", "Document is read only"},
    {"KQZCC_RD_IT", "Content not found on read"},
    {"KQZCC_RD_LOC", "Failed to cache or read an internal file"},
    {"KQZCC_RD_ORD", "Internal error: wrong sequence of calls on read"},
    {"KQZCC_RD_RQ", "Download/read request failed"},
    {"KQZCC_SV_DUP", "Internal error: duplicate content on save"},
    {"KQZCC_SV_DIRECT", "Current caching mode inappropriate for this operation (unable to seek)"},
    {"KQZCC_SV_G_GEN", "Internal error: attempt to save non-ghost instance of a ghost document"},
    {"KQZCC_SV_LOC", "Failed to handle an internal file"},
    {"KQZCC_SV_NAME_CONFL", "Name conflict on save: instance belongs to another generic document"},
    {"KQZCC_SV_NO_G_GEN", "Internal error: attempt to save ghost instance of a non-ghost document"},
    {"KQZCC_SV_ORD", "Internal error: wrong sequence of calls on save"},
    {"KQZCC_SV_RQ", "Save/Upload request failed"},
    {"KQZCC_OUT_OF_SET", "Internal error: document is not in control list on save"},
    {"KQZCC_TOO_BAD", "Internal error: client connector entering unstable state because of prior errors"},
    {"KQZCC_UNPREDICT", "Internal error: unpredicted document on save"},
    {"KQZCC_WS_CREATED", "Warning: workspace created on server"},
    {"KQZCC_WS_CONNECT", "Warning: wrong client connection ID on server"},
    {nullptr, nullptr},
};

// "KQZL_EXIT" stands twice; the first row wins, so the second is never given.
const kqzccCodeMessage kqzccCacheCodes[] = {
    {"KQZL_CACHE_INCOMPL", "Warning: updating cache"},
    {"KQZL_DIR_CREATE", "Fatal error: Cannot create disk cache directory"},
    {"KQZL_DIR_LOCATE", "Fatal error: Cannot find disk cache directory"},
    {"KQZL_DOC_HAS_FOLDER", "Document target folder is assigned"},
    {"KQZL_DOC_IS_CACHED", "Document is cached"},
    {"KQZL_DOC_IS_GHOST", "Document is a ghost"},
    {"KQZL_DOC_IS_NEW", "Document is new"},
    {"KQZL_DOC_IS_PRIVATE", "Read only document is modified"},
    {"KQZL_DOC_IS_REMOTE", "Document exists on server"},
    {"KQZL_DOC_MODIFIABLE", "Document is writeable"},
    {"KQZL_DOC_MODINWS", "Document is modified on server"},
    {"KQZL_DOC_MODLOC", "Document is modified locally (upload required)"},
    {"KQZL_DOC_NEEDSDOWNL", "Document needs download"},
    {"KQZL_DOC_NONEED_DOWNL", "Document does not need download"},
    {"KQZL_DOC_NOT_MODINWS", "Document is not modified on server"},
    {"KQZL_DOC_NOT_MODLOC", "Document is not modified locally"},
    {"KQZL_DOC_NOT_NEW", "Document is not new"},
    {"KQZL_DOC_NOT_REMOTE", "Document does not exist on server"},
    {"KQZL_DOC_NO_CACHED", "Document is not cached"},
    {"KQZL_DOC_NO_FOLDER", "Document target folder is not assigned"},
    {"KQZL_DOC_NO_GHOST", "Document is not a ghost"},
    {"KQZL_DOC_NO_PRIVATE", "Document is not modified illegally"},
    {"KQZL_DOC_READONLY", "Document is read only"},
    {"KQZL_DROP_FILE", "Internal error: failed to drop saved content (opened reader)"},
    {"KQZL_DUP_INIT", "Internal error: double attempt to initialize disk cache directory"},
    {"KQZL_DUPL_NAMES", "Fatal error: unresolved name/ID collision"},
    {"KQZL_EMPTY_CACHE", "Cache folder created"},
    {"KQZL_ERROR_OLDCACHE", "Fatal error: Unable to back up corrupt cache directory"},
    {"KQZL_EXIT", "Exiting after serious errors"},
    {"KQZL_FAIL_TO_KEEP", "Fatal error: failed to save cache index file"},
    {"KQZL_FILE_ERASE", "Warning: file erase operation failed in disk cache"},
    {"KQZL_FILE_EXISTS", "Warning: internal file is lost, data may be lost"},
    {"KQZL_FILE_MOVE", "Warning: file move operation failed in disk cache"},
    {"KQZL_INIT", "Fatal error: failed to initialize disk cache"},
    {"KQZL_EXIT", "Exit by user request"},
    {"KQZL_OLDCACHE", "Warning: corrupt cache directory backed up"},
    {"KQZL_RECREATE_CACHE", "Disk cache directory recreated"},
    {"KQZL_UNDER_OP", "Operation failed because of conflict with a parallel operation"},
    {nullptr, nullptr},
};

const char* kqzccTableMessage(const kqzccCodeMessage* table, const char* code) {
  if (code == nullptr) return nullptr;
  for (const kqzccCodeMessage* row = table; row->code != nullptr; ++row)
    if (std::strcmp(row->code, code) == 0) return row->message;
  return nullptr;
}
