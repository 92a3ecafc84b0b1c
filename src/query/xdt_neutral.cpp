// A document's neutral model: read through a Reader of the connector and
// decoded with the SOAP reader.
#include <sstream>

#include "basictk/baselib/ziz_stream.h"
#include "query/xdt_query.h"
#include "servertypes/ndpobject_r09/ndpobject_r09.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"

namespace {

// What a Reader gave for a document's neutral-data item.
enum class NeutralItem { kRefused, kNone, kBytes };

// Takes the document on the reader, reads its "ND_MODEL_R09" item (kind
// neutral data) whole and finishes the reader. The stream handed out is
// ours to close and delete.
NeutralItem readNeutralItem(kqzcc::Reader* reader, kqzcc::Document* doc, std::string& bytes) {
  bytes.clear();
  if (!reader->beginDocument(doc)) {
    reader->finishIt();
    return NeutralItem::kRefused;
  }
  zizIStream* in = reader->openItemStream("ND_MODEL_R09", kqzcc::kqzccKindNeutralData);
  if (in == nullptr) {
    reader->finishIt();
    return NeutralItem::kNone;
  }
  char buf[65536];
  for (int64_t n; (n = in->read(buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  in->close();
  delete in;
  reader->finishIt();
  return NeutralItem::kBytes;
}

}  // namespace

xptr<ndpobject_r09::Model_R09> xdtNeutralModel(const std::string& bytes) {
  xany value;
  {
    std::stringbuf buf(bytes);
    zizIStream in;
    zizStreamAttach(in, &buf, zizTextFormat());
    zazPooledSerializer serializer;
    try {
      value = serializer->deserialize(in);
    } catch (zazXMLSerializationException* e) {
      zizCSBuf text(e->text());
      delete e;
      throw XDTInternalError(text);
    } catch (xobject* raised) {
      // "ZAZ exception: " and the type name, then XDTInternalError.
      xdtTranslateServerError(raised);
    }
  }
  // Only an object can be a model; any other value is no model.
  if (value.kind() != xany::kObject) return xptr<ndpobject_r09::Model_R09>();
  return xptr<ndpobject_r09::Model_R09>(ndpobject_r09::Model_R09::_cast(value.toObject()));
}

xptr<ndpobject_r09::Model_R09> XDTQuery::readNeutralModel(kqzcc::Document* doc, bool* hasItem) {
  *hasItem = false;
  if (!m_connector) throw XDTClientConnectorUninitalized(zizCSBuf::empty());
  xptr<kqzcc::Reader> reader = m_connector->Read(true, nullptr);
  if (!reader) throw XDTClientConnectorReaderFailed(zizCSBuf::empty());
  std::string bytes;
  switch (readNeutralItem(reader.get(), doc, bytes)) {
    case NeutralItem::kRefused: throw XDTClientConnectorReaderFailed(zizCSBuf::empty());
    case NeutralItem::kNone: return xptr<ndpobject_r09::Model_R09>();
    case NeutralItem::kBytes: break;
  }
  *hasItem = true;
  return xdtNeutralModel(bytes);
}
