// The content operations of the connector's Reader and Saver that a server
// transaction drives: taking and ending documents, opening items, finishing,
// and at commit declaring instances and saving. The root location calls them
// only here, under the names of the transaction steps they serve.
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
xptr<kqzcc::SeqDocItemInfo> itemInfos(kqzcc::Saver* saver, const char* model, const char* generic);

}  // namespace unicontent
