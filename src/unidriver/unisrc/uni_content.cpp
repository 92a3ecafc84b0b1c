// The Reader's and Saver's content operations: not available until the
// connector's interface declares them.
#include "unidriver/unisrc/uni_content.h"

namespace unicontent {

bool beginDocument(kqzcc::Reader*, kqzcc::Document*) { return false; }
bool endDocument(kqzcc::Reader*, kqzcc::Document*) { return false; }
bool finish(kqzcc::Reader*) { return false; }
zizIStream* openItem(kqzcc::Reader*, const char*, kqzcc::DocumentItemKind) { return nullptr; }
zizFileDevice* openSeekableItem(kqzcc::Reader*, const char*, kqzcc::DocumentItemKind) { return nullptr; }

bool startDocument(kqzcc::Saver*, const char*, const char*) { return false; }
bool stopDocument(kqzcc::Saver*, const char*, const char*) { return false; }
zizOStream* createItem(kqzcc::Saver*, const char*, kqzcc::DocumentItemKind) { return nullptr; }
zizFileDevice* createSeekableItem(kqzcc::Saver*, const char*, kqzcc::DocumentItemKind) { return nullptr; }
bool setHasInstances(kqzcc::Saver*, bool) { return false; }
bool declareInstance(kqzcc::Saver*, const char*, const char*) { return false; }
bool save(kqzcc::Saver*) { return false; }
bool abandon(kqzcc::Saver*) { return false; }
bool isDocumentListed(kqzcc::Saver*, const char*, const char*) { return false; }

}  // namespace unicontent
