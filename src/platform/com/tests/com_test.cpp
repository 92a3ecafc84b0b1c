#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "basictk/baselib/ziz_text.h"
#include "platform/com/com.h"
#include "platform/com/com_container.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

namespace {

// Ids made at compile time: the value each text gives, spelt out field by
// field, and the canonical text it prints back as.
struct GuidCase {
  const char* name;
  const char* text;
  GUID id;  // com_guid(text), evaluated by the compiler
  GUID fields;
  const char* canonical;
};
constexpr GuidCase kGuidCases[] = {
    {"braced capitals", "{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}",
     com_guid("{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}"),
     {0x7C3A91F0, 0x5B2E, 0x4D68, {0x9E, 0x41, 0x2F, 0x6B, 0x8A, 0x0C, 0x5D, 0x17}},
     "{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}"},
    {"bare lower case", "b196b28b-bab4-101a-b69c-00aa00341d07", com_guid("b196b28b-bab4-101a-b69c-00aa00341d07"),
     {0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}},
     "{B196B28B-BAB4-101A-B69C-00AA00341D07}"},
    {"mixed case", "{0002dF05-0000-0000-c000-00000000004F}", com_guid("{0002dF05-0000-0000-c000-00000000004F}"),
     {0x0002DF05, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x4F}}, "{0002DF05-0000-0000-C000-00000000004F}"},
    {"all zero", "{00000000-0000-0000-0000-000000000000}", com_guid("{00000000-0000-0000-0000-000000000000}"),
     GUID_NULL, "{00000000-0000-0000-0000-000000000000}"},
    {"all ones", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", com_guid("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"),
     {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
     "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
};
static_assert(kGuidCases[0].id == kGuidCases[0].fields, "the compiler's parse");
static_assert(com_guid("{b196b28b-bab4-101a-b69c-00aa00341d07}") == com_guid("B196B28B-BAB4-101A-B69C-00AA00341D07"));
static_assert(SID_SWebBrowserApp == IID_IWebBrowserApp);

TEST(ComGuid, TextsGiveTheirFields) {
  for (const GuidCase& c : kGuidCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.id, c.fields);
    EXPECT_EQ(std::memcmp(&c.id, &c.fields, sizeof(GUID)), 0);
    GUID parsed{};
    ASSERT_TRUE(com_guid_from_string(c.text, &parsed));
    EXPECT_EQ(parsed, c.fields);
    EXPECT_EQ(com_guid_to_string(c.id), c.canonical);
    ASSERT_TRUE(com_guid_from_string(com_guid_to_bare_string(c.id).c_str(), &parsed));
    EXPECT_EQ(parsed, c.id);
  }
}

TEST(ComGuid, EqualTextsCompareEqual) {
  // The same id in every spelling the parser takes.
  for (const GuidCase& c : kGuidCases) {
    SCOPED_TRACE(c.name);
    std::string canonical = c.canonical;
    std::string lower = canonical;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& text : {canonical, lower, canonical.substr(1, 36), lower.substr(1, 36)}) {
      SCOPED_TRACE(text);
      GUID g{};
      ASSERT_TRUE(com_guid_from_string(text.c_str(), &g));
      EXPECT_TRUE(g == c.id);
      EXPECT_FALSE(g != c.id);
    }
  }
  // One bit apart, in each field.
  constexpr GUID base = com_guid("{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}");
  for (const char* other : {"{7C3A91F1-5B2E-4D68-9E41-2F6B8A0C5D17}", "{7C3A91F0-5B2F-4D68-9E41-2F6B8A0C5D17}",
                            "{7C3A91F0-5B2E-4D69-9E41-2F6B8A0C5D17}", "{7C3A91F0-5B2E-4D68-9E40-2F6B8A0C5D17}",
                            "{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D16}"}) {
    SCOPED_TRACE(other);
    GUID g{};
    ASSERT_TRUE(com_guid_from_string(other, &g));
    EXPECT_NE(g, base);
  }
}

TEST(ComGuid, RejectsMalformedTextsAtRunTime) {
  GUID g = GUID_NULL;
  for (const char* bad : {"", "{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17", "7C3A91F0X5B2E-4D68-9E41-2F6B8A0C5D17",
                          "{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D1G}", "{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}x",
                          "[7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17]", "7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D1",
                          "7C3A91F0-5B2E-4D68-9E412F6B8A0C5D17-", "{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(com_guid_from_string(bad, &g));
    EXPECT_EQ(g, GUID_NULL);  // untouched
  }
  EXPECT_FALSE(com_guid_from_string(nullptr, &g));
  EXPECT_FALSE(com_guid_from_string("{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}", nullptr));
}

TEST(ComBstr, LengthPrefixAndNarrowing) {
  BSTR s = com_bstr_from_narrow("Model\xE9");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(com_bstr_len(s), 6u);
  EXPECT_EQ(s[5], 0xE9);
  EXPECT_EQ(com_narrow_from_bstr(s), "Model\xE9");
  com_bstr_free(s);
  const OLECHAR wide[] = {u'a', 0x263A, u'b'};
  EXPECT_EQ(com_narrow_from_bstr(wide, 3), wchar16_to_narrow(std::u16string_view(wide, 3)));
  EXPECT_EQ(com_bstr_len(nullptr), 0u);
}

struct Coercion {
  const char* name;
  VARIANT src;
  VARTYPE to;
  HRESULT hr;
  double number;      // for numeric and bool results
  const char* text;   // for string results
};

TEST(ComVariant, Coercions) {
  const Coercion cases[] = {
      {"text true any case", com_variant_str("TrUe"), VT_BOOL, S_OK, -1, nullptr},
      {"text false", com_variant_str("FALSE"), VT_BOOL, S_OK, 0, nullptr},
      {"text number as bool", com_variant_str("2"), VT_BOOL, S_OK, -1, nullptr},
      {"text word as bool", com_variant_str("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"text to short", com_variant_str(" 42 "), VT_I2, S_OK, 42, nullptr},
      {"text with junk", com_variant_str("42x"), VT_I2, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"short overflow", com_variant_i4(40000), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
      {"real half to even", com_variant_r8(2.5), VT_I4, S_OK, 2, nullptr},
      {"decimal text C locale", com_variant_str("1.5e1"), VT_R8, S_OK, 15, nullptr},
      {"bool to short", com_variant_bool(true), VT_I2, S_OK, -1, nullptr},
      {"short to text", com_variant_i2(-7), VT_BSTR, S_OK, 0, "-7"},
      {"bool to text", com_variant_bool(false), VT_BSTR, S_OK, 0, "False"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT src = c.src, dst;
    com_variant_init(&dst);
    EXPECT_EQ(com_variant_change_type(&dst, &src, c.to), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(dst.vt, c.to);
      if (c.text) {
        EXPECT_EQ(com_narrow_from_bstr(dst.bstrVal), c.text);
      } else {
        VARIANT r;
        com_variant_init(&r);
        ASSERT_EQ(com_variant_change_type(&r, &dst, VT_R8), S_OK);
        EXPECT_EQ(r.dblVal, c.number);
      }
    } else {
      EXPECT_EQ(dst.vt, VT_EMPTY);
    }
    com_variant_clear(&dst);
    com_variant_clear(&src);
  }
}

TEST(ComVariant, ChangeInPlaceKeepsValueOnFailure) {
  VARIANT v = com_variant_str("12");
  ASSERT_EQ(com_variant_change_type(&v, &v, VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 12);
  VARIANT s = com_variant_str("nope");
  EXPECT_EQ(com_variant_change_type(&s, &s, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(s.vt, VT_BSTR);
  com_variant_clear(&s);
}

const ComDispMember kMembers[] = {
    {1, "showBanner", ComDispKind::Property, VT_BOOL, {}, 0, {}},
    {4, "setFileName", ComDispKind::Method, VT_EMPTY, {VT_BSTR}, 1, {"fileName"}},
    {14, "setCurrentSheet", ComDispKind::Method, VT_I2, {VT_I2}, 1, {"sheet"}},
};
const ComDispTable kTable{kMembers, 3};

TEST(ComDispatch, NamesWithoutCaseAndParameterNames) {
  const OLECHAR* names[] = {u"SETCURRENTSHEET", u"Sheet"};
  DISPID ids[2];
  EXPECT_EQ(com_disp_get_ids(kTable, names, 2, ids), S_OK);
  EXPECT_EQ(ids[0], 14);
  EXPECT_EQ(ids[1], 0);
  const OLECHAR* unknown[] = {u"setCurrentSheets"};
  EXPECT_EQ(com_disp_get_ids(kTable, unknown, 1, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

TEST(ComDispatch, PrepareChecksKindCountAndTypes) {
  struct Case {
    const char* name;
    DISPID id;
    uint16_t flags;
    std::vector<VARIANT> args;  // last first, as they travel
    bool named_put;
    HRESULT hr;
    uint32_t arg_err;
  };
  std::vector<Case> cases;
  cases.push_back({"method converts text", 14, DISPATCH_METHOD, {com_variant_str("3")}, false, S_OK, 0});
  cases.push_back({"bad count", 14, DISPATCH_METHOD, {}, false, DISP_E_BADPARAMCOUNT, 0});
  cases.push_back({"mismatch", 14, DISPATCH_METHOD, {com_variant_str("three")}, false, DISP_E_TYPEMISMATCH, 0});
  cases.push_back({"unknown id", 99, DISPATCH_METHOD, {}, false, DISP_E_MEMBERNOTFOUND, 0});
  cases.push_back({"property get", 1, DISPATCH_PROPERTYGET, {}, false, S_OK, 0});
  cases.push_back({"property put", 1, DISPATCH_PROPERTYPUT, {com_variant_str("false")}, true, S_OK, 0});
  cases.push_back({"put on a method", 4, DISPATCH_PROPERTYPUT, {com_variant_str("a")}, true, DISP_E_MEMBERNOTFOUND, 0});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS p{c.args.data(), c.named_put ? &put : nullptr, static_cast<uint32_t>(c.args.size()),
                 c.named_put ? 1u : 0u};
    const ComDispMember* m = nullptr;
    VARIANT args[4];
    uint32_t err = 77;
    EXPECT_EQ(com_disp_prepare(kTable, c.id, c.flags, &p, &m, args, &err), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(m->id, c.id);
      if (!c.args.empty()) {
        EXPECT_EQ(args[0].vt, c.id == 1 ? VT_BOOL : VT_I2);
      }
    } else if (c.hr == DISP_E_TYPEMISMATCH) {
      EXPECT_EQ(err, c.arg_err);
    }
    for (auto& a : args) com_variant_clear(&a);
    for (auto& a : c.args) com_variant_clear(&a);
  }
}

class ComRegistryTest : public RegistryDirTest {
 protected:
  static void set_default(const std::string& key, const std::string& value) {
    ZregKey k = 0;
    ASSERT_EQ(zreg_create_key(ZREG_CLASSES_ROOT, key.c_str(), 0, &k, nullptr), ZREG_OK);
    ASSERT_EQ(zreg_set_value(k, nullptr, ZREG_SZ, value.c_str(), value.size() + 1), ZREG_OK);
    zreg_close_key(k);
  }
};

constexpr const char kTestClass[] = "{5D2A4C10-3B6E-4F21-9A8C-1E2F3A4B5C6D}";

TEST_F(ComRegistryTest, CreatesByClassIdAndProgIdThroughTheRegisteredLibrary) {
  GUID clsid = com_guid(kTestClass);
  ComPtr<IDispatch> d;
  EXPECT_EQ(com_create_instance(clsid, nullptr, IID_IDispatch, d.out_void()), REGDB_E_CLASSNOTREG);

  set_default(std::string("CLSID\\") + kTestClass + "\\InprocServer32", "/nonexistent/lib.so");
  EXPECT_EQ(com_create_instance(clsid, nullptr, IID_IDispatch, d.out_void()), CO_E_DLLNOTFOUND);

  set_default(std::string("CLSID\\") + kTestClass + "\\InprocServer32", ZOM_COM_TESTSERVER);
  set_default("Test.Twice.1\\CLSID", kTestClass);
  CLSID byname{};
  ASSERT_EQ(com_clsid_from_progid("Test.Twice.1", &byname), S_OK);
  EXPECT_EQ(byname, clsid);
  EXPECT_EQ(com_clsid_from_progid("Test.None", &byname), CO_E_CLASSSTRING);

  ASSERT_EQ(com_create_instance(byname, nullptr, IID_IDispatch, d.out_void()), S_OK);
  VARIANT arg = com_variant_i4(21), r;
  ASSERT_EQ(com_disp_call(d.get(), "Twice", DISPATCH_METHOD, &arg, 1, &r), S_OK);
  EXPECT_EQ(r.lVal, 42);
  EXPECT_EQ(com_disp_call(d.get(), "Thrice", DISPATCH_METHOD, &arg, 1, &r), DISP_E_UNKNOWNNAME);

  // A live object keeps its library loaded.
  EXPECT_EQ(com_free_unused_libraries(), 1);
  d.reset();
  EXPECT_EQ(com_free_unused_libraries(), 0);
}

TEST_F(ComRegistryTest, CategoriesAndTypeLibrariesAreKeys) {
  constexpr GUID cat = com_guid("{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
  GUID cls = com_guid(kTestClass);
  std::string longtext(200, 'x');
  ASSERT_EQ(com_register_category(cat, 1033, longtext.c_str()), S_OK);
  ASSERT_EQ(com_register_class_category(cls, cat), S_OK);
  ZregKey k = 0;
  ASSERT_EQ(zreg_open_key(ZREG_CLASSES_ROOT, "Component Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", &k), ZREG_OK);
  char buf[256];
  size_t size = sizeof buf;
  ASSERT_EQ(zreg_query_value(k, "409", nullptr, buf, &size), ZREG_OK);
  EXPECT_EQ(std::string(buf), std::string(127, 'x'));
  zreg_close_key(k);
  std::string impl = std::string("CLSID\\") + kTestClass + "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
  ASSERT_EQ(zreg_open_key(ZREG_CLASSES_ROOT, impl.c_str(), &k), ZREG_OK);
  zreg_close_key(k);
  EXPECT_EQ(com_unregister_class_category(cls, cat), S_OK);
  EXPECT_EQ(zreg_open_key(ZREG_CLASSES_ROOT, impl.c_str(), &k), ZREG_E_NOT_FOUND);

  constexpr GUID lib = com_guid("{7C3A9201-5B2E-4D68-9E41-2F6B8A0C5D17}");
  constexpr GUID itf = com_guid("{7C3A9202-5B2E-4D68-9E41-2F6B8A0C5D17}");
  const char* itf_name = "_DQJactiveX";
  ComTypeLibInfo info{lib, 2, 0, "QJactiveX ActiveX Control module", "QJactiveX.hlp", "/lib/x.so", &itf, &itf_name, 1};
  ASSERT_EQ(com_register_typelib(info), S_OK);
  ASSERT_EQ(zreg_open_key(ZREG_CLASSES_ROOT, "TypeLib\\{7C3A9201-5B2E-4D68-9E41-2F6B8A0C5D17}\\2.0", &k), ZREG_OK);
  zreg_close_key(k);
  EXPECT_EQ(com_unregister_typelib(lib, 2, 0, 0), S_OK);
  EXPECT_EQ(zreg_open_key(ZREG_CLASSES_ROOT, "TypeLib\\{7C3A9201-5B2E-4D68-9E41-2F6B8A0C5D17}\\2.0", &k), ZREG_E_NOT_FOUND);
  EXPECT_EQ(com_unregister_typelib(lib, 2, 0, 0), TYPE_E_REGISTRYACCESS);
}

TEST(ComParamBag, ReadsByNameWithoutCaseAndConverts) {
  auto bag = ComParamBag::make({{"zomName", "a.prt"}, {"showBanner", "FALSE"}, {"ZOMNAME", "b.prt"}});
  VARIANT v;
  com_variant_init(&v);
  ASSERT_EQ(bag->Read(u"zomname", &v, nullptr), S_OK);
  EXPECT_EQ(com_narrow_from_bstr(v.bstrVal), "a.prt");
  com_variant_clear(&v);
  v.vt = VT_BOOL;
  ASSERT_EQ(bag->Read(u"showbanner", &v, nullptr), S_OK);
  EXPECT_EQ(v.boolVal, VARIANT_FALSE);
  com_variant_init(&v);
  EXPECT_EQ(bag->Read(u"absent", &v, nullptr), E_INVALIDARG);
  VARIANT w = com_variant_i2(3);
  ASSERT_EQ(bag->Write(u"count", &w), S_OK);
  ASSERT_NE(bag->find("COUNT"), nullptr);
  EXPECT_EQ(*bag->find("COUNT"), "3");
}

}  // namespace
