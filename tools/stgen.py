#!/usr/bin/env python3
"""Makes the classes of a generated server-type module from its type table.

Usage: stgen.py TABLE OUTDIR
Writes OUTDIR/<module>_types.h (the classes) and OUTDIR/<module>_types.inc
(their definitions, included by the module's own .cpp). Both open with a
"generated from ..., do not edit" line.

Table format (one item a line, "#" starts a comment):

  module NAME                   the C++ namespace and descriptor prefix
  setters narrow|xstring        string form the implementation setters take
  ctorstrings narrow|xstring    string form of full-constructor parameters
  interfacesetters none|narrow  narrow: every attribute is read-write on the
                                interface, its string setters take narrow text
  s11n T1 T2 ...                order in which the start-up function builds
                                the serialization handlers (default: table
                                order); several lines append
  struct T [: BASE]             a structure (BASE may be module::Name)
  exception T [: BASE]          an exception structure (interface on xexception)
  interface T                   an interface type (descriptor only, or a
                                remote interface with operations)
  sequence T ELEMENT            a sequence of object references
  dictionary T ELEMENT          a dictionary of object references by text key

Indented under a struct or exception:

  NAME TYPE [optional] [rw]     an attribute, in attribute order; TYPE is
                                xstring, xint, xbool, xreal, a toolkit
                                container (stringdict, stringseq, ...) or a
                                generated type (T or module::T); rw: also a
                                setter on the interface (narrow text for
                                strings), as interfacesetters gives them all
  ctor P1 P2[:narrow|:xstring]  the full constructor's parameters, in order
                                (own and inherited attributes by name)
  setters A B ...               the order of the implementation's setter
                                table when it differs from attribute order
  uncounted                     objects of the type are not reference counted

Indented under an interface:

  op DECLARATION                a pure operation, in slot order: the C++
                                declaration as written (without "virtual"
                                and "= 0")
  proxy                         the module defines s11n_T(), which installs
                                the interface's SOAP proxy handler; the
                                start-up function calls it

Registration: <module>RegisterTypes() (declared by the module's own header,
servertypes/<module>/<module>.h, which includes the generated one) builds
every serialization handler in
s11n order (which builds the descriptors) and then registers every
descriptor in table order; it is idempotent and first registers the modules
whose types the table names.
"""
import os
import sys

BASIC = {
    "xstring": ("xstring", "xrttibasic::stringType()"),
    "xint": ("xint", "xrttibasic::intType()"),
    "xbool": ("xbool", "xrttibasic::boolType()"),
    "xreal": ("xreal", "xrttibasic::realType()"),
}
UNSET = {"xint": "XINT_UNSET", "xbool": "XBOOL_UNSET", "xreal": "XREAL_UNSET"}
TOOLKIT = {"stringdict", "stringseq", "intseq", "boolseq", "realseq", "intdict", "realdict", "booldict"}


class TableError(Exception):
    pass


class Attr:
    def __init__(self, name, type_, marks):
        self.name, self.type = name, type_
        self.optional, self.rw = "optional" in marks, "rw" in marks
        self.owner = None


class Type:
    def __init__(self, kind, name, base=None, element=None):
        self.kind, self.name, self.base, self.element = kind, name, base, element
        self.attrs, self.ctor, self.setters = [], None, None
        self.counted = True
        self.ops, self.proxy = [], False


class Module:
    def __init__(self):
        self.name = None
        self.setters = "xstring"
        self.ctorstrings = "xstring"
        self.ifsetters = "none"
        self.types = []
        self.s11n = []

    def find(self, name):
        for t in self.types:
            if t.name == name:
                return t
        return None


def parse(path):
    m = Module()
    cur = None
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            words = line.split()
            where = f"{path}:{lineno}"
            if line[0] in " \t":
                if cur is not None and cur.kind == "interface":
                    if words[0] == "op" and len(words) > 1:
                        cur.ops.append(line.strip()[2:].strip())
                    elif words == ["proxy"]:
                        cur.proxy = True
                    else:
                        raise TableError(f"{where}: an interface holds op and proxy lines")
                    continue
                if cur is None or cur.kind not in ("struct", "exception"):
                    raise TableError(f"{where}: indented line outside a structure")
                if words[0] == "ctor":
                    cur.ctor = words[1:]
                elif words[0] == "setters":
                    cur.setters = words[1:]
                elif words[0] == "uncounted":
                    cur.counted = False
                else:
                    marks = words[2:]
                    if len(words) < 2 or any(k not in ("optional", "rw") for k in marks):
                        raise TableError(f"{where}: attribute is NAME TYPE [optional] [rw]")
                    a = Attr(words[0], words[1], marks)
                    a.owner = cur
                    cur.attrs.append(a)
                continue
            key = words[0]
            if key == "module":
                m.name = words[1]
            elif key == "setters":
                m.setters = words[1]
            elif key == "ctorstrings":
                m.ctorstrings = words[1]
            elif key == "interfacesetters":
                m.ifsetters = words[1]
            elif key == "s11n":
                m.s11n += words[1:]
            elif key in ("struct", "exception"):
                base = None
                if len(words) == 4 and words[2] == ":":
                    base = words[3]
                elif len(words) != 2:
                    raise TableError(f"{where}: {key} T [: BASE]")
                cur = Type(key, words[1], base=base)
                m.types.append(cur)
            elif key == "interface":
                cur = Type(key, words[1])
                m.types.append(cur)
            elif key in ("sequence", "dictionary"):
                if len(words) != 3:
                    raise TableError(f"{where}: {key} T ELEMENT")
                cur = Type(key, words[1], element=words[2])
                m.types.append(cur)
            else:
                raise TableError(f"{where}: unknown item {key!r}")
    if m.name is None:
        raise TableError(f"{path}: no module line")
    return m


class Gen:
    def __init__(self, m, table_name):
        self.m = m
        self.table_name = table_name
        self.other_modules = []
        self.check()

    # --- names -----------------------------------------------------------
    def qualify(self, ref):
        """C++ name of a type reference."""
        if ref in BASIC:
            return BASIC[ref][0]
        if ref in TOOLKIT:
            return "::" + ref
        if "::" in ref:
            mod = ref.split("::")[0]
            if mod != self.m.name and mod not in self.other_modules:
                self.other_modules.append(mod)
            if mod == self.m.name:
                return "::" + ref
            return "::" + ref
        if self.m.find(ref) is None:
            raise TableError(f"{self.m.name}: unknown type {ref!r}")
        return f"::{self.m.name}::{ref}"

    def local(self, ref):
        if "::" in ref and ref.split("::")[0] == self.m.name:
            ref = ref.split("::", 1)[1]
        return self.m.find(ref) if "::" not in ref else None

    def rtti(self, ref):
        if ref in BASIC:
            return BASIC[ref][1]
        return self.qualify(ref) + "::_rtti()"

    def member_type(self, ref):
        if ref in BASIC:
            return BASIC[ref][0]
        return f"xptr<{self.qualify(ref)}>"

    def string_param(self, form):
        return "const char*" if form == "narrow" else "xstring"

    def setter_param(self, a):
        if a.type == "xstring":
            return self.string_param(self.m.setters)
        return self.member_type(a.type)

    def rw(self, a):
        """Whether the interface holds the attribute's setter too."""
        return self.m.ifsetters == "narrow" or a.rw

    def iface_setter_param(self, a):
        if a.type == "xstring":
            return "const char*"
        return self.member_type(a.type)

    # --- structure -------------------------------------------------------
    def chain(self, t):
        """Ancestors of a structure, nearest first (local types only)."""
        out = []
        b = t.base
        while b is not None:
            bt = self.local(b)
            if bt is None:
                raise TableError(f"{self.m.name}: base {b!r} of {t.name} must be of this module")
            out.append(bt)
            b = bt.base
        return out

    def all_attrs(self, t):
        """Every attribute a full constructor may name: own and inherited."""
        out = {a.name: a for a in t.attrs}
        for anc in self.chain(t):
            for a in anc.attrs:
                out.setdefault(a.name, a)
        return out

    def entries(self, t):
        """Serialization entries: nearest ancestor's first, own last."""
        out = []
        for anc in self.chain(t):
            out += anc.attrs
        return out + t.attrs

    def check(self):
        names = set()
        for t in self.m.types:
            if t.name in names:
                raise TableError(f"{self.m.name}: {t.name} twice")
            names.add(t.name)
        for t in self.m.types:
            if t.kind in ("struct", "exception"):
                self.chain(t)
                for a in t.attrs:
                    self.qualify(a.type)
                if t.ctor:
                    known = self.all_attrs(t)
                    for p in t.ctor:
                        if p.split(":")[0] not in known:
                            raise TableError(f"{self.m.name}: ctor of {t.name} names {p!r}")
                if t.setters and sorted(t.setters) != sorted(a.name for a in t.attrs):
                    raise TableError(f"{self.m.name}: setters of {t.name} must list its own attributes")
            if t.kind in ("sequence", "dictionary"):
                self.qualify(t.element)
        for n in self.m.s11n:
            if self.m.find(n) is None:
                raise TableError(f"{self.m.name}: s11n names unknown {n!r}")

    # --- header ----------------------------------------------------------
    def header(self):
        m = self.m
        ns = m.name
        L = []
        w = L.append
        w(f"// generated from {self.table_name} by tools/stgen.py, do not edit")
        w("#pragma once")
        w("")
        w('#include "servertypes/stcontainers.h"')
        for mod in self.other_modules:
            w(f'#include "servertypes/{mod}/{mod}.h"')
        w("")
        w(f"namespace {ns} {{")
        w("")
        for t in m.types:
            w(f"class {t.name};")
            if t.kind in ("struct", "exception"):
                w(f"class {t.name}_i;")
        w("")
        for t in m.types:
            if t.kind in ("struct", "exception"):
                self.struct_header(t, w)
            elif t.kind == "interface":
                self.interface_header(t, w)
        for t in m.types:
            if t.kind in ("sequence", "dictionary"):
                self.container_header(t, w)
        w(f"}}  // namespace {ns}")
        return "\n".join(L) + "\n"

    def interface_base(self, t):
        if t.base:
            return self.qualify(t.base)
        return "xexception" if t.kind == "exception" else "xobject"

    def interface_head(self, t, base, factory, w):
        """The interface class up to its own operations."""
        w(f"class {t.name} : public virtual {base} {{")
        w(" public:")
        w("  static xrttistruct* _rtti();")
        w(f"  static {t.name}* _cast(xobject* o) {{ return xcastTo<{t.name}>(o); }}")
        w(f"  static {t.name}* _narrow(xobject* o) {{ return xnarrowTo<{t.name}>(o); }}")
        if factory:
            w("  // A new default object (count 0).")
            w(f"  static {t.name}_i* _create();")
        w("  xrtti* _type() const override;")
        w("  void* _castTo(const xrtti* type) override;")

    def interface_tail(self, t, w):
        w("")
        w(" protected:")
        w(f"  {t.name}() = default;")
        w(f"  ~{t.name}() override = default;")
        w("};")
        w("")

    def struct_header(self, t, w):
        self.interface_head(t, self.interface_base(t), True, w)
        for a in t.attrs:
            w(f"  virtual {self.member_type(a.type)} {a.name}() const = 0;")
            if self.rw(a):
                w(f"  virtual void {a.name}({self.iface_setter_param(a)} value) = 0;")
        self.interface_tail(t, w)
        bases = [f"public virtual {t.name}"]
        if t.base:
            bases.append(f"public virtual {self.qualify(t.base)}_i")
        w(f"class {t.name}_i : {', '.join(bases)} {{")
        w(" public:")
        w(f"  {t.name}_i();")
        if t.ctor is not None:
            w(f"  {'explicit ' if len(t.ctor) == 1 else ''}{t.name}_i({self.ctor_params(t)});")
        w("  xrtti* _type() const override;")
        w("  void* _castTo(const xrtti* type) override;")
        for a in t.attrs:
            w(f"  {self.member_type(a.type)} {a.name}() const override;")
        order = t.setters or [a.name for a in t.attrs]
        by_name = {a.name: a for a in t.attrs}
        if order:
            w("  // The setter table.")
        for n in order:
            a = by_name[n]
            same = self.rw(a) and self.iface_setter_param(a) == self.setter_param(a)
            w(f"  {'' if same else 'virtual '}void {a.name}({self.setter_param(a)} value){' override' if same else ''};")
        for a in t.attrs:
            if self.rw(a) and self.iface_setter_param(a) != self.setter_param(a):
                w(f"  void {a.name}({self.iface_setter_param(a)} value) override;")
        w("")
        w(" protected:")
        w(f"  ~{t.name}_i() override;")
        if t.base is None:
            w("  stLive m_live_;")
        for a in t.attrs:
            w(f"  {self.member_type(a.type)} m_{a.name};")
        w("};")
        w("")

    def ctor_params(self, t):
        known = self.all_attrs(t)
        out = []
        for p in t.ctor:
            name, _, form = p.partition(":")
            a = known[name]
            if a.type == "xstring":
                out.append(f"{self.string_param(form or self.m.ctorstrings)} {name}")
            else:
                out.append(f"{self.member_type(a.type)} {name}")
        return ", ".join(out)

    def interface_header(self, t, w):
        self.interface_head(t, "xobject", False, w)
        for op in t.ops:
            w(f"  virtual {op} = 0;")
        self.interface_tail(t, w)
        if t.proxy:
            w(f"// Installs the SOAP proxy handler of {t.name} (written by hand).")
            w(f"void s11n_{t.name}();")
            w("")

    def container_header(self, t, w):
        tmpl = "stObjSeq" if t.kind == "sequence" else "stObjDict"
        desc = "xrttisequence" if t.kind == "sequence" else "xrttidictionary"
        w(f"class {t.name} : public {tmpl}<{self.qualify(t.element)}, {t.name}> {{")
        w(" public:")
        w(f'  static constexpr const char* kTypeName = "{self.m.name}::{t.name}";')
        w(f"  static {desc}* _rtti();")
        w(f"  {t.name}() = default;")
        w("")
        w(" protected:")
        w(f"  ~{t.name}() override;")
        w("};")
        w("")

    # --- definitions -----------------------------------------------------
    def source(self):
        m = self.m
        ns = m.name
        L = []
        w = L.append
        w(f"// generated from {self.table_name} by tools/stgen.py, do not edit")
        w("#include <mutex>")
        w("")
        w('#include "zaz/cipsoap/zazsoapruntimehandlers.h"')
        w("")
        w(f"namespace {ns} {{")
        w("")
        for t in m.types:
            if t.kind in ("struct", "exception"):
                self.struct_source(t, w)
            elif t.kind == "interface":
                self.interface_source(t, w)
            else:
                self.container_source(t, w)
        w(f"}}  // namespace {ns}")
        w("")
        w(f"void {ns}RegisterTypes() {{")
        w("  static std::once_flag once;")
        w("  std::call_once(once, [] {")
        w("    zazSoapRegisterRuntimeHandlers();")
        for mod in self.other_modules:
            w(f"    {mod}RegisterTypes();")
        order = m.s11n or [t.name for t in m.types if t.kind != "interface"]
        for n in order:
            w(f"    {ns}::s11n_{n}();")
        for t in m.types:
            if t.kind == "interface" and t.proxy:
                w(f"    {ns}::s11n_{t.name}();")
        for t in m.types:
            w(f"    xrtti::registerType({ns}::{t.name}::_rtti());")
        w("  });")
        w("}")
        return "\n".join(L) + "\n"

    def convert(self, a, impl):
        """Statement that converts `v` and calls the setter on `t`."""
        if a.type in UNSET:
            fn = {"xint": "stToInt", "xbool": "stToBool", "xreal": "stToReal"}[a.type]
            return f"stImpl<{impl}>(raw)->{a.name}({fn}(v));"
        if a.type == "xstring":
            if self.m.setters == "narrow":
                return f"xstring s = stToString(v);\n  stImpl<{impl}>(raw)->{a.name}(stNarrow(s));"
            return f"stImpl<{impl}>(raw)->{a.name}(stToString(v));"
        return (f"{self.member_type(a.type)} p;\n"
                f"  if (stToObject(v, p)) stImpl<{impl}>(raw)->{a.name}(std::move(p));")

    def struct_source(self, t, w):
        T = t.name
        Ti = f"{T}_i"
        ns = self.m.name
        nb = 1 if t.base else 0
        na = len(t.attrs)
        w("namespace {")
        w(f"stDescCache<xrttistruct> s_{T}_cache;")
        if nb:
            w(f"xrttiobject* s_{T}_bases[1];")
        if na:
            w(f"xrttiattr* s_{T}_attrs[{na}];")
        for a in t.attrs:
            w(f"void get_{T}_{a.name}(xany& out, xobject* o) {{ stPut(out, {T}::_narrow(o)->{a.name}()); }}")
            w(f"void set_{T}_{a.name}(void* raw, const xany& v) {{")
            w(f"  {self.convert(a, Ti)}")
            w("}")
        w(f"void fill_{T}(xrttistruct* d) {{")
        if nb:
            w(f"  s_{T}_bases[0] = {self.qualify(t.base)}::_rtti();")
        for i, a in enumerate(t.attrs):
            opt = "true" if a.optional else "false"
            w(f'  s_{T}_attrs[{i}] = new xrttiattr("{a.name}", {self.rtti(a.type)}, {opt}, &get_{T}_{a.name});')
        bases = f"s_{T}_bases" if nb else "nullptr"
        attrs = f"s_{T}_attrs" if na else "nullptr"
        counted = "true" if t.counted else "false"
        w(f'  d->init("{ns}::{T}", {counted}, {nb}, {bases}, {na}, {attrs});')
        w("}")
        w(f"void* create_{T}() {{ return static_cast<xobject*>(new {Ti}()); }}")
        ents = self.entries(t)
        w(f"void s11n_{T}() {{")
        if ents:
            w(f"  static zazSoapNamedEntry* entries[] = {{")
            for a in ents:
                w(f'      new zazSoapNamedEntry("{a.name}", &set_{a.owner.name}_{a.name}),')
            w("  };")
            table = f"zazSoapEntryTable({len(ents)}, entries)"
        else:
            table = "zazSoapEntryTable()"
        cls = "zazSoapTypeHandler::zazSoapTypeHandler2" if t.kind == "exception" else "zazSoapTypeHandler"
        w(f"  zazSoapTypeHandler::install({T}::_rtti(), new {cls}(&create_{T}, &stWrapAttach, {table}));")
        w("}")
        w("}  // namespace")
        w("")
        w(f"xrttistruct* {T}::_rtti() {{ return stDescriptor(s_{T}_cache, &fill_{T}); }}")
        w(f"{Ti}* {T}::_create() {{ return new {Ti}(); }}")
        w(f"xrtti* {T}::_type() const {{ return _rtti(); }}")
        anc = ", ".join([T] + [self.qualify(a.name) for a in self.chain(t)])
        w(f"void* {T}::_castTo(const xrtti* type) {{ return stCastTo<{anc}>(this, type); }}")
        inits = [f"m_{a.name}({UNSET[a.type]})" for a in t.attrs if a.type in UNSET]
        w(f"{Ti}::{Ti}(){' : ' + ', '.join(inits) if inits else ''} {{}}")
        if t.ctor is not None:
            known = self.all_attrs(t)
            w(f"{Ti}::{Ti}({self.ctor_params(t)}) : {Ti}() {{")
            for p in t.ctor:
                name, _, form = p.partition(":")
                a = known[name]
                if a.type == "xstring":
                    if (form or self.m.ctorstrings) == "narrow":
                        w(f"  m_{name}.assignNarrow({name});")
                    else:
                        w(f"  m_{name}.assign({name});")
                elif a.type in UNSET:
                    w(f"  m_{name} = {name};")
                else:
                    w(f"  m_{name} = std::move({name});")
            w("}")
        w(f"{Ti}::~{Ti}() = default;")
        w(f"xrtti* {Ti}::_type() const {{ return {T}::_type(); }}")
        w(f"void* {Ti}::_castTo(const xrtti* type) {{ return {T}::_castTo(type); }}")
        for a in t.attrs:
            w(f"{self.member_type(a.type)} {Ti}::{a.name}() const {{ return m_{a.name}; }}")
            w(f"void {Ti}::{a.name}({self.setter_param(a)} value) {{ {self.store(a, self.m.setters)} }}")
            if self.rw(a) and self.iface_setter_param(a) != self.setter_param(a):
                w(f"void {Ti}::{a.name}({self.iface_setter_param(a)} value) {{ {self.store(a, 'narrow')} }}")
        w("")

    def store(self, a, form):
        if a.type == "xstring":
            return f"m_{a.name}.assignNarrow(value);" if form == "narrow" else f"m_{a.name}.assign(value);"
        if a.type in UNSET:
            return f"m_{a.name} = value;"
        return f"m_{a.name} = std::move(value);"

    def interface_source(self, t, w):
        T = t.name
        w("namespace {")
        w(f"stDescCache<xrttistruct> s_{T}_cache;")
        w(f'void fill_{T}(xrttistruct* d) {{ d->init("{self.m.name}::{T}", true, 0, nullptr, 0, nullptr); }}')
        w("}  // namespace")
        w(f"xrttistruct* {T}::_rtti() {{ return stDescriptor(s_{T}_cache, &fill_{T}); }}")
        w(f"xrtti* {T}::_type() const {{ return _rtti(); }}")
        w(f"void* {T}::_castTo(const xrtti* type) {{ return stCastTo<{T}>(this, type); }}")
        w("")

    def container_source(self, t, w):
        T = t.name
        E = self.qualify(t.element)
        if t.kind == "sequence":
            desc, fill = "xrttisequence", "stFillSequence"
            handler = f"zazSoapTypeHandler::zazSoapTypeHandler3(&{T}::createHeld, &stWrapAdopt, &{T}::setElement)"
        else:
            desc, fill = "xrttidictionary", "stFillDictionary"
            handler = f"zazSoapTypeHandler::zazSoapTypeHandler4(&{T}::createHeld, &stWrapAdopt, &{T}::setElement)"
        w("namespace {")
        w(f"stDescCache<{desc}> s_{T}_cache;")
        w(f"void s11n_{T}() {{ zazSoapTypeHandler::install({T}::_rtti(), new {handler}); }}")
        w("}  // namespace")
        w(f"{desc}* {T}::_rtti() {{ return stDescriptor(s_{T}_cache, &{fill}<{T}, {E}>); }}")
        w(f"{T}::~{T}() = default;")
        w("")


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n")[2], file=sys.stderr)
        return 2
    table, outdir = argv[1], argv[2]
    try:
        m = parse(table)
        g = Gen(m, os.path.basename(table))
        h = g.header()
        s = g.source()
    except TableError as e:
        print(f"stgen: {e}", file=sys.stderr)
        return 1
    os.makedirs(outdir, exist_ok=True)
    write_if_changed(os.path.join(outdir, f"{m.name}_types.h"), h)
    write_if_changed(os.path.join(outdir, f"{m.name}_types.inc"), s)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
