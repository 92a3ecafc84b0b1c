// The loopback server's content-transfer routes, scripted from the fixture
// folder:
//   POST .../DownloadND         the download answer: a multipart body made
//        (also the default      from "DownloadND.txt", one entry a line:
//        ".../DownloadND/         FILE <entry name> <fixture file>
//        download")               TEXT <entry name> <contents to the line end>
//                                 URLS <entry name> <URL>  (@PORT@: own port)
//                               serving an imitation database: one FILE
//                               entry for each item of the request that its
//                               documents hold
//   GET  .../files/<name>       the fixture file <name>
//   GET  .../UploadInit?<n>     a replica cache descriptor of n slots, or of
//                               the number in "UploadInit.slots"; its replica
//                               URL is "replica.txt" (@PORT@) or this
//                               server's ".../Upload2"
//   POST .../Upload2            one answer line per file entry of the body
//                               ("<entry name> <size>"), or as many lines as
//                               "Upload2.lines" says; serving an imitation
//                               database, each file is kept and its line
//                               ends with the token that names it
//                               ("<entry name> <size> U<n>")
//   POST .../UploadNDTransact   "UploadNDTransact.xml" as it stands, else a
//                               jzvc::Result whose TransactionCount is the
//                               number of entries after "REQUEST";
//                               serving an imitation database, the items
//                               the request names (DESCR by the token of
//                               their Upload2 answer, FILE entries as they
//                               stand) are stored through the database's
//                               own uploader and its Result answers
// Requests are recorded like every other; the scripts are read at each
// request.
#pragma once

#include <string>

class jzvcTestDB;

struct zomTransferReply {
  std::string status = "200 OK";
  std::string type;
  std::string body;
};

// False when the path is no transfer route. imitation: the database whose
// contents downloads answer, or null for the fixture's script.
bool zomTransferAnswer(const std::string& fixture, int port, jzvcTestDB* imitation, const std::string& method,
                       const std::string& path, const std::string& head, const std::string& body,
                       zomTransferReply& reply);

// Removes the contents kept for transactions that never came.
void zomTransferEnd();
