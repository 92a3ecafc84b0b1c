// The conflict codes of the imitation database with their messages, in the
// order of the server's table. Severity 3 fails the operation; the removal
// notice (severity 1) tells the connector which documents left the
// workspace.
#pragma once

#define KQZCTST_CODES(X)                                                                          \
  X(JZVCTST_ALREADY_CHECKOUT, "Document(s)s are are already checked out")                         \
  X(JZVCTST_FOLDER, "Wrong folder(s)")                                                            \
  X(JZVCTST_ILLEGAL_INSTR, "Illegal instruction")                                                 \
  X(JZVCTST_MDL_NOT_FOUND, "Document(s) not found by model name")                                 \
  X(JZVCTST_MIXED_KINDS, "Both UGC_WHOLE AND UGC_SECTIONS present")                               \
  X(JZVCTST_MULTI_MODELNAME, "Conflict of multiple objects with the same model names")            \
  X(JZVCTST_NAME_RESERVED, "Model name(s) are already reserved")                                  \
  X(JZVCTST_NEW_DOCS, "Document(s) are new")                                                      \
  X(JZVCTST_NOT_CHECKEDOUT, "Document(s) are not checked out")                                    \
  X(JZVCTST_NOT_LATEST, "Documents are not latest")                                               \
  X(JZVCTST_NO_FOLDER, "No folder set for the document(s)")                                       \
  X(JZVCTST_NO_MDL_NAME, "No lasy creation by model name in this mode")                           \
  X(JZVCTST_NUMBER_NOT_FOUND, "Document(s) are not found by JZVNumber")                           \
  X(JZVCTST_NUMBER_RESERVED, "Number(s) are already reserved")                                    \
  X(JZVCTST_OBJID_NOT_FOUND, "Document(s) are not found by ID")                                   \
  X(JZVCTST_VERSIONS, "Version or model name conflict in WS")                                     \
  X(JZVCTST_WS_NOT_FOUND, "Workspace not found")                                                  \
  X(DXR_DOCS_REMOVED, "Document(s) removed from WS")

// The codes as texts: kqzctst::JZVCTST_FOLDER is "JZVCTST_FOLDER".
namespace kqzctst {
#define KQZCTST_CODE_NAME(code, message) inline constexpr const char code[] = #code;
KQZCTST_CODES(KQZCTST_CODE_NAME)
#undef KQZCTST_CODE_NAME
}  // namespace kqzctst
