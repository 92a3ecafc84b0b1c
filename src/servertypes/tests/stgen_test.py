#!/usr/bin/env python3
"""The type-table generator on small tables: the proxies it writes, the
tables it refuses and the files it leaves."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

# The generator lives in the source tree: leave no compiled copy beside it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import stgen  # noqa: E402

DEMO = """\
module demo
setters narrow
struct Item
  Name xstring
  Count xint
  ctor Name Count
sequence SeqItem Item
interface Store
  proxy
  op xptr<SeqItem> list(const char* folder, xbool deep, xint limit)
  op xptr<Item> find(xptr<Item> like) nullable
  op xstring label(xptr< ::stringseq > keys, const char *sep)
  op xstring tag() nullable
  op void put(xptr<SeqItem> items)
"""

# What the proxy sends: the action, "this" and the arguments by name in
# order, and how the answer is checked.
DEMO_CALLS = """\
xptr<SeqItem> Store_soapproxy::list(const char* folder, xbool deep, xint limit) {
  stProxyCall call(static_cast<xobject*>(this), *this, "demo-Store-list");
  call.text("folder", folder);
  call.flag("deep", deep);
  call.number("limit", limit);
  return call.result<SeqItem>(false);
}

xptr<Item> Store_soapproxy::find(xptr<Item> like) {
  stProxyCall call(static_cast<xobject*>(this), *this, "demo-Store-find");
  call.object("like", like);
  return call.result<Item>(true);
}

xstring Store_soapproxy::label(xptr< ::stringseq > keys, const char *sep) {
  stProxyCall call(static_cast<xobject*>(this), *this, "demo-Store-label");
  call.object("keys", keys);
  call.text("sep", sep);
  return call.stringResult(false);
}

xstring Store_soapproxy::tag() {
  stProxyCall call(static_cast<xobject*>(this), *this, "demo-Store-tag");
  return call.stringResult(true);
}

void Store_soapproxy::put(xptr<SeqItem> items) {
  stProxyCall call(static_cast<xobject*>(this), *this, "demo-Store-put");
  call.object("items", items);
  call.invoke();
}
"""


def generate(text, name="demo"):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, f"{name}.types")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return stgen.generate(path)


class Proxies(unittest.TestCase):
    def setUp(self):
        self.out = generate(DEMO)
        self.inc = self.out["demo_types.inc"]
        self.header = self.out["demo_proxies.h"]

    def test_each_operation_is_one_call_of_its_arguments_in_order(self):
        self.assertIn(DEMO_CALLS, self.inc)
        self.assertIn('#include "servertypes/demo/demo_proxies.h"', self.inc)

    def test_the_handler_makes_the_proxy_and_start_up_installs_it(self):
        self.assertIn("new zazSoapTypeHandler::zazSoapTypeHandlerFactory(&stMakeProxy<Store_soapproxy>);\n"
                      "  zazSoapTypeHandler::install(Store::_rtti(), handler);", self.inc)
        start = self.inc[self.inc.index("void registerTypes()"):]
        order = [start.index(s) for s in ("demo::s11n_Item();", "demo::s11n_SeqItem();",
                                          "demo::s11n_Store();", "xrtti::registerType(demo::Item::_rtti());",
                                          'constexpr ZomRow kTypeRows[] = {{"demo types", '
                                          'zom_registers<registerTypes>',
                                          'constinit const ZomLayer demoTypesLayer = {"demo types", '
                                          '&kZazSoapLayer, kTypeRows, 1, kTypesBelow};')]
        self.assertEqual(order, sorted(order))
        # The row may start again: every handler is made once, none at a start.
        self.assertNotIn("install(Item::_rtti(), new", self.inc)
        self.assertNotIn("call_once", self.inc)
        # Only the start-up function calls it: no declaration outside.
        self.assertNotIn("s11n_Store", self.out["demo_types.h"])

    def test_the_class_overrides_every_operation_as_declared(self):
        self.assertIn('#include "servertypes/demo/demo.h"\n#include "servertypes/stproxy.h"', self.header)
        self.assertIn("class Store_soapproxy : public virtual xobject, public virtual Store, "
                      "public stSoapProxyRef {", self.header)
        for decl in ("xptr<SeqItem> list(const char* folder, xbool deep, xint limit) override;",
                     "xptr<Item> find(xptr<Item> like) override;",
                     "xstring label(xptr< ::stringseq > keys, const char *sep) override;",
                     "xstring tag() override;",
                     "void put(xptr<SeqItem> items) override;"):
            self.assertIn("  " + decl, self.header)
        # The interface keeps the declarations as written, without the mark.
        self.assertIn("virtual xptr<Item> find(xptr<Item> like) = 0;", self.out["demo_types.h"])

    def test_a_table_without_proxy_gets_an_empty_proxies_header(self):
        out = generate(DEMO.replace("  proxy\n", "").replace(" nullable", ""))
        self.assertNotIn("_soapproxy", out["demo_proxies.h"])
        self.assertNotIn("_soapproxy", out["demo_types.inc"])
        self.assertIn("virtual void put(xptr<SeqItem> items) = 0;", out["demo_types.h"])


class BorrowingGetters(unittest.TestCase):
    TABLE = """\
module demo
struct Item
  Name xstring
  Count xint
  Tags stringseq optional
  Label xstring computed
sequence SeqItem Item
"""

    def test_texts_and_objects_lend_their_members(self):
        header = generate(self.TABLE)["demo_types.h"]
        for line in ("  virtual const xstring& NameRef() const = 0;",
                     "  virtual const xptr<::stringseq>& TagsRef() const = 0;",
                     "  const xstring& NameRef() const override { return m_Name; }",
                     "  const xptr<::stringseq>& TagsRef() const override { return m_Tags; }",
                     # The copying getters stay as they were.
                     "  virtual xstring Name() const = 0;",
                     "  xstring Name() const override;"):
            self.assertIn(line + "\n", header)
        # A plain value is no copy to save; a computed one has no member.
        self.assertNotIn("CountRef", header)
        self.assertNotIn("LabelRef", header)

    def test_a_getter_may_not_take_an_attribute_name(self):
        for table in (self.TABLE + "struct Other : Item\n  NameRef xint\n",
                      "module demo\nstruct Item\n  Name xstring\n  NameRef xstring\n"):
            with self.subTest(table=table):
                with self.assertRaises(stgen.TableError) as e:
                    generate(table)
                self.assertIn("NameRef is an attribute and Name's borrowing getter", str(e.exception))


class TypesRow(unittest.TestCase):
    def test_a_row_comes_after_the_rows_of_the_modules_its_types_name(self):
        inc = generate("module demo\nstruct Item\n  Owner one::Person\n  Place two::Site optional\n")["demo_types.inc"]
        self.assertIn('{"demo types", zom_registers<registerTypes>, nullptr, ZOM_THREAD_HOST, '
                      '{"one types", "two types"}}', inc)
        self.assertIn("kTypesBelow[] = {&oneTypesLayer, &twoTypesLayer, nullptr};", inc)

    def test_a_row_names_at_most_four_rows(self):
        table = "module demo\nstruct Item\n" + "".join(f"  A{i} m{i}::T optional\n" for i in range(5))
        with self.assertRaises(stgen.TableError) as e:
            generate(table)
        self.assertIn("a types row comes after at most 4 modules' rows", str(e.exception))


class Refusals(unittest.TestCase):
    CASES = [
        # (what the interface's op line becomes, what the message says)
        ("op void weigh(xreal grams)", "a proxy sends no parameter of type 'xreal'"),
        ("op void name(const xstring& text)", "a proxy sends no parameter of type 'const xstring&'"),
        ("op xint count()", "a proxy answers no 'xint'"),
        ("op void put(xptr<SeqItem> items) nullable", "put: a void operation has no answer to be null"),
        ("op void put(xbool)", "is no TYPE NAME"),
        ("op void put", "is no declaration RESULT NAME(PARAMETERS)"),
        ("op void put(xbool a) const", "is no declaration RESULT NAME(PARAMETERS)"),
        ("op xstring tag()\n  op xstring tag(xbool b)", "proxy Store has two operations tag"),
        ("size xint", "an interface holds op and proxy lines"),
    ]

    def test_operations_the_proxy_cannot_send(self):
        for line, message in self.CASES:
            with self.subTest(line=line):
                table = "module demo\nstruct Item\nsequence SeqItem Item\ninterface Store\n  proxy\n  " + line + "\n"
                with self.assertRaises(stgen.TableError) as e:
                    generate(table)
                self.assertIn(message, str(e.exception))

    def test_nullable_without_proxy(self):
        with self.assertRaises(stgen.TableError) as e:
            generate("module demo\ninterface Store\n  op xstring tag() nullable\n")
        self.assertIn("demo.types:3: nullable marks an operation of a proxied interface", str(e.exception))

    def test_the_table_bears_its_module_name(self):
        with self.assertRaises(stgen.TableError) as e:
            generate(DEMO, name="other")
        self.assertIn("the table of module demo is named demo.types", str(e.exception))


class Files(unittest.TestCase):
    def run_main(self, text):
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        table = os.path.join(d.name, "demo.types")
        with open(table, "w", encoding="utf-8") as f:
            f.write(text)
        outdir = os.path.join(d.name, "gen", "servertypes", "demo")
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            rc = stgen.main(["stgen.py", table, outdir])
        return rc, outdir, err.getvalue()

    def test_writes_the_three_files(self):
        rc, outdir, err = self.run_main(DEMO)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(sorted(os.listdir(outdir)), ["demo_proxies.h", "demo_types.h", "demo_types.inc"])
        for name in os.listdir(outdir):
            with open(os.path.join(outdir, name), encoding="utf-8") as f:
                self.assertEqual(f.readline(), "// generated from demo.types by tools/stgen.py, do not edit\n")

    def test_a_refused_table_writes_nothing(self):
        rc, outdir, err = self.run_main(DEMO + "  op xreal weight()\n")
        self.assertEqual(rc, 1)
        self.assertTrue(err.startswith("stgen: "), err)
        self.assertFalse(os.path.exists(outdir))


if __name__ == "__main__":
    unittest.main()
