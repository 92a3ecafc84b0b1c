// Every type of every interface and neutral-data module, filled generically through its
// descriptor and serialization handler, written with our SOAP writer,
// checked by Xerces-C with namespaces on, read back and compared attribute by
// attribute. A setter bound to the wrong member, an entry missing from a
// handler or a type missing from registration shows here.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "servertypes/ozvupload/ozvupload.h"
#include "servertypes/nd_value_m72/nd_value_m72.h"
#include "servertypes/nd_value_restr_m72/nd_value_restr_m72.h"
#include "servertypes/nd_application_m72/nd_application_m72.h"
#include "servertypes/nd_parameter_m72/nd_parameter_m72.h"
#include "servertypes/nd_sysparam_m72/nd_sysparam_m72.h"
#include "servertypes/nd_famtable_m72/nd_famtable_m72.h"
#include "servertypes/ndmoddeps_m72/ndmoddeps_m72.h"
#include "servertypes/ndmodel_m72/ndmodel_m72.h"
#include "servertypes/nd_simprep_m72/nd_simprep_m72.h"
#include "servertypes/nd_mfgenc_m72/nd_mfgenc_m72.h"
#include "servertypes/ndpobject_r09/ndpobject_r09.h"
#include "servertypes/pdmlocm72/pdmlocm72.h"
#include "servertypes/rta_m72/rta_m72.h"
#include "basictk/baselib/ziz_strbuf.h"
#include "st_test_support.h"

namespace {

// The binary's table registered every module's types.
struct ModuleCase {
  const char* table;  // below src/servertypes
};
const ModuleCase kModules[] = {
    {"jzvc/jzvc.types"},
    {"jzvcconfig/jzvcconfig.types"},
    {"ozvupload/ozvupload.types"},
    {"jzvcxml/jzvcxml.types"},
    {"nd_value_m72/nd_value_m72.types"},
    {"nd_value_restr_m72/nd_value_restr_m72.types"},
    {"nd_application_m72/nd_application_m72.types"},
    {"nd_parameter_m72/nd_parameter_m72.types"},
    {"nd_sysparam_m72/nd_sysparam_m72.types"},
    {"nd_famtable_m72/nd_famtable_m72.types"},
    {"ndmoddeps_m72/ndmoddeps_m72.types"},
    {"ndmodel_m72/ndmodel_m72.types"},
    {"nd_simprep_m72/nd_simprep_m72.types"},
    {"nd_mfgenc_m72/nd_mfgenc_m72.types"},
    {"ndpobject_r09/ndpobject_r09.types"},
    {"pdmlocm72/pdmlocm72.types"},
    {"rta_m72/rta_m72.types"},
};

// The full names of the types a table lists, in order.
std::vector<std::string> typesOf(const char* table) {
  std::ifstream in(std::string(ZOM_TEST_SOURCE_DIR) + "/../" + table);
  EXPECT_TRUE(in.good()) << table;
  std::vector<std::string> names;
  std::string module, line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string key, name;
    if (line.empty() || line[0] == ' ' || !(words >> key >> name)) continue;
    if (key == "module") module = name;
    if (key == "struct" || key == "exception" || key == "interface" || key == "sequence" || key == "dictionary" ||
        key == "union" || key == "descriptor")
      names.push_back(module + "::" + name);
  }
  return names;
}

// Builds values through the handlers only. mode 0: every attribute given;
// mode 1: every plain attribute null and every object attribute null.
class Filler {
 public:
  explicit Filler(int mode) : m_mode(mode) {}

  xany make(xrtti* type, int depth) {
    xany v;
    ++m_seed;
    if (type == xrttibasic::intType()) {
      if (m_mode == 1) v.setNull(); else v.assignInt(1000 + m_seed);
    } else if (type == xrttibasic::boolType()) {
      if (m_mode == 1) v.setNull(); else v.assignBool(m_seed & 1);
    } else if (type == xrttibasic::realType()) {
      if (m_mode == 1) v.setNull(); else v.assignReal(m_seed * 0.25);
    } else if (type == xrttibasic::stringType()) {
      if (m_mode == 1) {
        v.setNull();
      } else {
        std::string t = "text " + std::to_string(m_seed) + (m_seed % 3 == 0 ? " & <more>" : "");
        v.assignText(t.c_str());
      }
    } else {
      return makeObject(type, depth);
    }
    return v;
  }

 private:
  xany makeObject(xrtti* type, int depth) {
    xany v;
    if (depth > 0 && (m_mode == 1 || depth > 3)) {
      v.setNull();
      return v;
    }
    zazSoapTypeHandler* h = zazSoapTypeHandler::of(type);
    EXPECT_NE(h, nullptr) << sttest::nameOf(type);
    if (h == nullptr) return v;
    void* raw = h->create();
    xrcptr held = h->wrap(raw);
    if (auto* s = xrttistruct::_cast(type)) {
      const zazSoapEntryTable& entries = h->entries();
      for (xint i = 0; i < entries.count(); ++i) {
        zazSoapNamedEntry* e = entries.at(i);
        xrttiattr* a = s->findAttr(e->name().narrowText(), true);
        EXPECT_NE(a, nullptr) << sttest::nameOf(type) << "." << e->name().narrowText();
        if (a != nullptr) e->set(raw, make(a->type(), depth + 1));
      }
    } else if (auto* q = xrttisequence::_cast(type)) {
      for (xint i = 0; i < 2; ++i) h->setAt(raw, i, make(q->elementType(), depth + 1));
    } else if (auto* u = xrttiunion::_cast(type)) {
      // A case chosen by the seed, selected through "discr" first.
      xint at = m_seed % u->caseCount();
      xany label;
      label.assignInt(u->labelAt(at));
      h->discriminator()->set(raw, label);
      xrttiattr* c = u->caseAt(at);
      h->findEntry(c->nameRef().narrowText())->set(raw, make(c->type(), depth + 1));
    } else if (auto* d = xrttidictionary::_cast(type)) {
      for (int i = 0; i < 2; ++i) {
        std::string key = "key " + std::to_string(m_seed) + "/" + std::to_string(i);
        h->setKey(raw, key.c_str(), make(d->elementType(), depth + 1));
      }
    }
    v.assignObject(held.get());
    return v;
  }

  int m_mode;
  int m_seed = 0;
};

TEST(ServerTypesRoundTrip, EveryTypeOfEveryModule) {
  int64_t live = stLiveObjects();
  int checked = 0;
  for (const ModuleCase& m : kModules) {
    for (const std::string& name : typesOf(m.table)) {
      SCOPED_TRACE(name);
      xrtti* type = xrtti::findType(name.c_str());
      ASSERT_NE(type, nullptr) << "not registered";
      zazSoapTypeHandler* h = zazSoapTypeHandler::of(type);
      if (h == nullptr || h->isSoapProxy()) continue;  // interfaces: their proxies' business
      for (int mode = 0; mode < 2; ++mode) {
        Filler filler(mode);
        xany value = filler.make(type, 0);
        std::string text = sttest::roundTrip(value, name + (mode ? " (nulls)" : ""));
        EXPECT_NE(text.find(zazXMLToXmlTypeName(name.c_str())), std::string::npos);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
  EXPECT_EQ(stLiveObjects(), live) << "generated objects leaked";
}

// The reader fills the members of narrow-setter types without copying their
// texts: what it stores must be what the narrow setters store (the same
// multibyte text, or null), and a member repeating the one before it shares
// that text's buffer.
TEST(ServerTypesRead, NarrowMembersHoldWhatTheirSettersWould) {
  const int64_t live = stLiveObjects();
  const xstring wide(u"caf\u00e9 \u20ac");  // read through the 16-bit path
  struct Case {
    const char* name;
    const char* model;  // null: the null string
    const char* location;
  };
  const Case kCases[] = {
      {"plain", "doc1", "/Public1"},
      {"repeated location", "doc2", "/Public1"},
      {"empty", "", "/Public1"},
      {"null", nullptr, "/Public2"},
      {"beyond ASCII", wide.narrowText(), "/Public2"},
      {"control byte", "a\x01b", "/Public2"},
  };
  {
    xptr<jzvc::SeqDXRDocInfo> list(jzvc::SeqDXRDocInfo::_create());
    for (const Case& c : kCases) {
      xptr<jzvc::DXRJZVDocInfo_i> d(jzvc::DXRJZVDocInfo::_create());
      d->ModelName(c.model);
      d->Location(c.location);
      list->append(xptr<jzvc::DXRDocInfo>(d.get()));
    }
    xany value;
    value.assignObject(list.get());
    xptr<jzvc::SeqDXRDocInfo> read;
    ASSERT_TRUE(stToObject(sttest::read(sttest::write(value)), read));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->getarraysize(), static_cast<xint>(std::size(kCases)));
    for (xint i = 0; i < read->getarraysize(); ++i) {
      const Case& c = kCases[i];
      SCOPED_TRACE(c.name);
      jzvc::DXRJZVDocInfo* d = jzvc::DXRJZVDocInfo::_cast(read->get(i).get());
      ASSERT_NE(d, nullptr);
      xstring expected;
      expected.assignNarrow(c.model);
      const xstring model = d->ModelName();
      ASSERT_EQ(model.isNull(), expected.isNull());
      if (model.isNull()) continue;
      EXPECT_STREQ(model.narrowText(), expected.narrowText());
      EXPECT_EQ(model.rep()->kind(), zizStrBuf::kNarrow);
      const xstring location = d->Location();
      EXPECT_STREQ(location.narrowText(), c.location);
      if (i > 0) {
        const bool same = std::strcmp(kCases[i - 1].location, c.location) == 0;
        EXPECT_EQ(location.rep() == xptr<jzvc::DXRJZVDocInfo>(jzvc::DXRJZVDocInfo::_cast(read->get(i - 1).get()))
                                         ->Location()
                                         .rep(),
                  same);
      }
    }
  }
  EXPECT_EQ(stLiveObjects(), live) << "generated objects leaked";
}

}  // namespace
