// The content operations of the connector's Reader and Saver that a server
// transaction drives: taking and ending documents, opening items, finishing.
//
// The connector's interface does not offer these operations yet (its Read
// and Save creators answer no Reader or Saver, and the two classes declare
// only their attributes); until it does, each call here answers "not
// available" (false or null), so every read or write of an item fails the
// way a missing Reader or Saver fails. This is the one place that changes
// when they arrive.
#pragma once

#include "basictk/baselib/ziz_stream.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"

namespace unicontent {

// Reader.
bool beginDocument(kqzcc::Reader* reader, kqzcc::Document* document);
bool endDocument(kqzcc::Reader* reader, kqzcc::Document* document);  // null: the current one
bool finish(kqzcc::Reader* reader);
zizIStream* openItem(kqzcc::Reader* reader, const char* item, kqzcc::DocumentItemKind kind);
zizFileDevice* openSeekableItem(kqzcc::Reader* reader, const char* item, kqzcc::DocumentItemKind kind);

// Saver.
bool startDocument(kqzcc::Saver* saver, const char* model, const char* generic);
bool stopDocument(kqzcc::Saver* saver, const char* model, const char* generic);
zizOStream* createItem(kqzcc::Saver* saver, const char* item, kqzcc::DocumentItemKind kind);
zizFileDevice* createSeekableItem(kqzcc::Saver* saver, const char* item, kqzcc::DocumentItemKind kind);
bool setHasInstances(kqzcc::Saver* saver, bool hasInstances);
bool declareInstance(kqzcc::Saver* saver, const char* model, const char* generic);
bool save(kqzcc::Saver* saver);
bool abandon(kqzcc::Saver* saver);
bool isDocumentListed(kqzcc::Saver* saver, const char* model, const char* generic);

}  // namespace unicontent
