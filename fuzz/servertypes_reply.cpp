// Standalone messages of the generated server types (the local storage
// index file, serialized requests, replies' values) read into generated
// objects: every attribute setter, element setter and cast on the way sees
// whatever the bytes hold.
#include <string>

#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "servertypes/ozvupload/ozvupload.h"
#include "soap_fuzz.h"
#include "zom_fuzz.h"

namespace {

// Run by seeds() before the first generated object is created, and by the fuzz entry before its
// codec is made, so both work with the same four layers.
void registerAll() {
  zom_life_start(jzvcTypesLayer);
  zom_life_start(jzvcconfigTypesLayer);
  zom_life_start(ozvuploadTypesLayer);
  zom_life_start(jzvcxmlTypesLayer);
}

// Some parts serve more than one seed: applies goes into the conflict and the download request,
// props into the document info and the family instance. Changing either one changes two seeds.
void seeds(ZomSeeds& out) {
  registerAll();
  xptr<stringseq> applies(stringseq::create());
  applies->append("OID7");
  xptr<jzvc::SeqConflict> failures(jzvc::SeqConflict::_create());
  failures->append(xptr<jzvc::Conflict>(new jzvc::Conflict_i(1, "DXR_DOCS_REMOVED", "removed", applies, nullptr)));
  xptr<stringdict> props(stringdict::create());
  props->set("JZVNumber", "0001");
  xptr<jzvc::SeqItem> items(jzvc::SeqItem::_create());
  items->append(xptr<jzvc::DocItem>(new jzvc::DocItem_i(0, "a.prt", "C1", 12, "1700000000000")));
  xptr<jzvc::SeqDXRDocInfo> docs(jzvc::SeqDXRDocInfo::_create());
  // The sequence is declared for DXRDocInfo but receives a DXRWSDocInfo_i, so this seed has a more
  // derived object where the base type is expected.
  docs->append(xptr<jzvc::DXRDocInfo>(
      new jzvc::DXRWSDocInfo_i("a.prt", xstring(), "OID1", "cls", "1700000000000", props, items, 1, 0)));
  xptr<jzvc::Result> result(new jzvc::Result_i(7, docs, failures));
  out.add("result", zomFuzzSerialized(result.get()));

  xptr<jzvcconfig::FamilyInstance_i> outer(jzvcconfig::FamilyInstance::_create());
  // The angle brackets are deliberate input for XML: they cannot stand as plain markup characters
  // in text, so this name takes the serializer and the reader through escaping.
  outer->ModelName("bracket<10>.prt");
  outer->Properties(props);
  xptr<jzvcconfig::SeqFamilyInstance> nested(jzvcconfig::SeqFamilyInstance::_create());
  // The nested instance is left as created, with no member set, next to an outer one that has a
  // name and properties.
  nested->append(xptr<jzvcconfig::FamilyInstance>(jzvcconfig::FamilyInstance::_create()));
  outer->NestedInstances(nested);
  out.add("family_instance", zomFuzzSerialized(static_cast<jzvcconfig::FamilyInstance*>(outer.get())));

  xptr<jzvcxml::LocalStorageIndex> index(jzvcxml::LocalStorageIndex::_create());
  xptr<jzvcxml::LocalStorageInfoSeq> storages(jzvcxml::LocalStorageInfoSeq::_create());
  xptr<jzvcxml::LocalStorageInfo> info(jzvcxml::LocalStorageInfo::_create());
  info->Type(1);
  info->Name("WS1");
  info->ServerUrl("http://server/jzv");
  info->LocalDir("/cache/ws1");
  storages->append(info);
  index->LocalStorages(storages);
  out.add("local_storage_index", zomFuzzSerialized(index.get()));

  xptr<ozvupload::NameToIDTable> table(ozvupload::NameToIDTable::_create());
  table->append(xptr<ozvupload::NameToIDCorrespondence>(new ozvupload::NameToIDCorrespondence_i("a.prt", "OID1")));
  // The table must exist before the request that takes it; the two nullptr arguments add the case
  // of a request without those objects.
  xptr<ozvupload::DownloadRequest> request(
      new ozvupload::DownloadRequest_i("WS1", table, nullptr, applies, 0, 100, nullptr));
  out.add("download_request", zomFuzzSerialized(request.get()));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // One codec serves all inputs of the process; registration comes first within its initializer.
  static zazXMLEnvelopeCodec* codec = [] {
    registerAll();
    return new zazXMLEnvelopeCodec;
  }();
  zomFuzzReadSoap(codec, data, size, ZomSoapRead::message);
  return 0;
}
