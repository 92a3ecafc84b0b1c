// The Reader's and Saver's content operations, under the transaction's names.
#include "unidriver/unisrc/uni_content.h"

namespace unicontent {

bool beginDocument(kqzcc::Reader* reader, kqzcc::Document* document) { return reader->beginDocument(document); }
bool endDocument(kqzcc::Reader* reader, kqzcc::Document* document) { return reader->endDocument(document); }
bool finish(kqzcc::Reader* reader) { return reader->finishIt(); }
zizIStream* openItem(kqzcc::Reader* reader, const char* item, kqzcc::DocumentItemKind kind) {
  return reader->openItemStream(item, kind);
}
zizFileDevice* openSeekableItem(kqzcc::Reader* reader, const char* item, kqzcc::DocumentItemKind kind) {
  return reader->openCachedItemStream(item, kind);
}

bool startDocument(kqzcc::Saver* saver, const char* model, const char* generic) {
  return saver->startDocument(model, generic);
}
bool stopDocument(kqzcc::Saver* saver, const char* model, const char* generic) {
  return saver->stopDocument(model, generic);
}
zizOStream* createItem(kqzcc::Saver* saver, const char* item, kqzcc::DocumentItemKind kind) {
  return saver->createItem(item, kind);
}
zizFileDevice* createSeekableItem(kqzcc::Saver* saver, const char* item, kqzcc::DocumentItemKind kind) {
  return saver->createSeekableItem(item, kind);
}
bool setHasInstances(kqzcc::Saver* saver, bool hasInstances) { return saver->setHasInstances(hasInstances); }
// An instance written only through its generic's family table has no
// contents of its own: the Saver lists it as a ghost.
bool declareInstance(kqzcc::Saver* saver, const char* model, const char* generic) {
  return saver->declareGhost(model, generic);
}
bool save(kqzcc::Saver* saver) { return saver->doIt(); }
bool abandon(kqzcc::Saver* saver) { return saver->abort(); }
bool isDocumentListed(kqzcc::Saver* saver, const char* model, const char* generic) {
  return saver->isDocumentListed(model, generic);
}
xptr<kqzcc::SeqDocItemInfo> itemInfos(kqzcc::Saver* saver, const char* model, const char* generic) {
  return saver->itemInfos(model, generic);
}

}  // namespace unicontent
