// Shared inside the imitation database's files: the operation bracket and
// the message of a caught exception.
#pragma once

#include <string>
#include <utility>

#include "kqzctst/kqzctstsrc/kqzctst_db.h"

// Whether the document is an editable workspace record (not a database
// iteration).
inline bool kqzctstIsWS(jzvc::DXRDocInfo* d) { return jzvc::DXRWSDocInfo::_cast(d) != nullptr; }

// Runs steps between beginOperation and endOperation. An exception from the
// steps undoes the operation, releases the lock and passes on.
template <class Steps>
xptr<jzvc::Result> jzvcTestDB::bracket(jzvc::WS* ws, Steps&& steps) {
  return bracket(heldWorkspace(ws), std::forward<Steps>(steps));
}

template <class Steps>
xptr<jzvc::Result> jzvcTestDB::bracket(const std::string& workspace, Steps&& steps) {
  requireWorkspace(workspace);
  beginOperation(workspace);
  try {
    steps();
  } catch (...) {
    abortOperation();
    throw;
  }
  return endOperation();
}

// Inside a catch block: writes the line that names the exception in flight
// ("ZAZ exception: " and its description, "nil" without one; "Unknown C++
// exception" for anything else) and disposes of a thrown pointer.
void kqzctstReportException();

// The folder path joined with a name by "/".
std::string kqzctstJoin(const std::string& folder, const std::string& name);
