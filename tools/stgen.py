#!/usr/bin/env python3
"""Makes the classes of a generated server-type module from its type table.

Usage: stgen.py TABLE OUTDIR
Writes OUTDIR/<module>_types.h (the classes), OUTDIR/<module>_types.inc
(their definitions and those of the proxies, included by the module's own
.cpp) and OUTDIR/<module>_proxies.h (the SOAP client proxies of the
interfaces marked proxy; without one it declares nothing). Each opens with a
"generated from ..., do not edit" line. TABLE is named <module>.types: the
build knows the outputs by the file name.

Table format (one item a line, "#" starts a comment):

  module NAME                   the C++ namespace and descriptor prefix
  setters narrow|xstring        string form the implementation setters take
  ctorstrings narrow|xstring    string form of full-constructor parameters
  interfacesetters none|narrow  narrow: every attribute is read-write on the
                                interface, its string setters take narrow text
  wrongkind typed|serializer    what a decoded value of the wrong kind raises:
                                the tagged value's ciplib::XTypeMismatch
                                (default) or the serializer's exception
  s11n T1 T2 ...                order in which the start-up function builds
                                the serialization handlers (default: table
                                order); several lines append
  struct T [: BASE]             a structure (BASE may be module::Name)
  exception T [: BASE]          an exception structure (interface on xexception)
  interface T                   an interface type (descriptor only, or a
                                remote interface with operations)
  descriptor T                  a structure known only by its descriptor: no
                                attributes, no implementation, no factory
  union T                       a union with the int discriminator "discr"
  sequence T ELEMENT            a sequence of object references
  dictionary T ELEMENT [byte 1] a dictionary by text key of object references,
                                or of plain values when ELEMENT is xint, xbool,
                                xreal or xstring; byte 1: the descriptor's
                                element byte is set

Indented under a struct or exception:

  NAME TYPE [optional] [rw] [computed]
                                an attribute, in attribute order; TYPE is
                                xstring, xint, xbool, xreal, a toolkit
                                container (stringdict, stringseq, ...) or a
                                generated type (T or module::T); rw: also a
                                setter on the interface (narrow text for
                                strings), as interfacesetters gives them all;
                                computed: a getter only, defined by the
                                module's own .cpp (no member, setter or entry)
                                A stored text or object attribute also has
                                a borrowing getter NAMERef() on the interface:
                                a reference to the member itself, no count
                                change, valid while the object holds it
  ctor P1 P2[:narrow|:xstring]  the full constructor's parameters, in order
                                (own and inherited attributes by name)
  setters A B ...               the order of the implementation's setter
                                table when it differs from attribute order
  uncounted                     objects of the type are not reference counted
  noserial                      no factory, no serialization handler and no
                                setters: only code builds the type
  castbyname                    the implementation answers _castToImpl for a
                                descriptor of the type's own name
  handctor PARAMS               a constructor with these C++ parameters,
                                defined by the module's own .cpp
  op DECLARATION                an operation on the interface (pure virtual)
                                and the implementation, defined by the
                                module's own .cpp ("void add(xptr<T> p)")

Indented under a union:

  NAME TYPE LABEL               a case with its int label, in case order
  modifiers                     each case also has a modifier selectNAME that
                                stores the value and sets the discriminator
                                (narrow text for strings)

A union's operations after those of xobject: discr(), then each case's
getter (and modifier), then discr(xint) and each case's setter. A new union
holds the int unset mark as discriminator and in its scalar cases.

Indented under an interface:

  op DECLARATION [nullable]     a pure operation, in slot order: the C++
                                declaration as written (without "virtual"
                                and "= 0"); nullable: the proxy accepts a
                                null answer (a null pointer, the null
                                string), else one raises "Attempt to assign
                                null to non-optional object"
  proxy                         the SOAP client proxy T_soapproxy in
                                <module>_proxies.h, and the proxy handler
                                on T's descriptor that the start-up function
                                installs

A proxy's operation is one request "<module>-T-" + operation name, carrying
"this" and then each parameter by its name, in order. Parameters are
const char* (text), xbool, xint or xptr<X> (an object, null allowed); the
result is void (the reply carries no value), xstring or xptr<X> (checked
against X's descriptor).

Registration: the module's start-up row "<module> types", in the layer
<module>TypesLayer (declared by the module's own header,
servertypes/<module>/<module>.h, which includes the generated one), builds every
serialization handler in s11n order (which builds the descriptors) and then
registers every descriptor in table order; the layer sits on the SOAP
runtime's and on those of the modules whose types the table names, and the
row comes after their rows. The row may start again after the table
stopped: each handler is made once, and a descriptor registered again
replaces itself.
"""
import os
import re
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


# How a proxy puts a parameter into its request, by the parameter's C++ type.
PROXY_ARGS = {"const char*": "text", "xbool": "flag", "xint": "number"}


def squeeze(cpp_type):
    """A C++ type with its spaces only where they separate words."""
    t = re.sub(r"\s+", " ", cpp_type.strip())
    return re.sub(r"\s*([*&<>:,])\s*", r"\1", t)


def name_split(text, what, where):
    """Splits "TYPE NAME" at the last word."""
    m = re.fullmatch(r"(.*\W)\s*([A-Za-z_]\w*)", text.strip())
    if m is None or not m.group(1).strip():
        raise TableError(f"{where}: {what} {text.strip()!r} is no TYPE NAME")
    return squeeze(m.group(1)), m.group(2)


def top_split(text):
    """Splits a parameter list at the commas outside angle brackets."""
    out, depth, start = [], 0, 0
    for i, c in enumerate(text):
        depth += {"<": 1, ">": -1}.get(c, 0)
        if c == "," and depth == 0:
            out.append(text[start:i])
            start = i + 1
    out.append(text[start:])
    return out


class ProxyOp:
    """One operation of a proxied interface, read from its declaration."""

    def __init__(self, decl, nullable, where):
        head, paren, rest = decl.partition("(")
        rest = rest.rstrip()
        if not paren or not rest.endswith(")") or "(" in rest or ")" in rest[:-1]:
            raise TableError(f"{where}: op {decl!r} is no declaration RESULT NAME(PARAMETERS)")
        self.decl, self.nullable = decl, nullable
        self.result, self.name = name_split(head, "op", where)
        self.params = []
        inner = rest[:-1]
        if inner.strip() not in ("", "void"):
            for p in top_split(inner):
                t, n = name_split(p, f"parameter of {self.name}", where)
                if t in PROXY_ARGS:
                    how = PROXY_ARGS[t]
                elif re.fullmatch(r"xptr<.+>", t):
                    how = "object"
                else:
                    raise TableError(f"{where}: {self.name}: a proxy sends no parameter of type {t!r}"
                                     " (const char*, xbool, xint or xptr<X>)")
                self.params.append((how, n))
        if self.result == "void":
            if nullable:
                raise TableError(f"{where}: {self.name}: a void operation has no answer to be null")
        elif self.result != "xstring" and not re.fullmatch(r"xptr<.+>", self.result):
            raise TableError(f"{where}: {self.name}: a proxy answers no {self.result!r}"
                             " (void, xstring or xptr<X>)")


class Attr:
    def __init__(self, name, type_, marks):
        self.name, self.type = name, type_
        self.optional, self.rw = "optional" in marks, "rw" in marks
        self.computed = "computed" in marks
        self.owner = None
        self.label = None  # a union case's label


class Type:
    def __init__(self, kind, name, base=None, element=None):
        self.kind, self.name, self.base, self.element = kind, name, base, element
        self.attrs, self.ctor, self.setters = [], None, None
        self.counted = True
        self.serial = True      # factory, handler and setters
        self.castbyname = False
        self.handctor = None    # C++ parameter text
        self.ops = []           # C++ declarations
        self.modifiers = False  # unions
        self.byte = 0           # containers' element byte
        self.proxy = False      # interfaces: the module installs a SOAP proxy
        self.op_lines = []      # interfaces: (where, nullable) of each op
        self.calls = []         # proxied interfaces: ProxyOp of each op


class Module:
    def __init__(self):
        self.name = None
        self.setters = "xstring"
        self.ctorstrings = "xstring"
        self.ifsetters = "none"
        self.wrongkind = "typed"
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
                        decl = line.strip()[2:].strip()
                        nullable = words[-1] == "nullable"
                        if nullable:
                            decl = decl[:-len("nullable")].rstrip()
                        cur.ops.append(decl)
                        cur.op_lines.append((where, nullable))
                    elif words == ["proxy"]:
                        cur.proxy = True
                    else:
                        raise TableError(f"{where}: an interface holds op and proxy lines")
                    continue
                if cur is None or cur.kind not in ("struct", "exception", "union"):
                    raise TableError(f"{where}: indented line outside a structure or union")
                if cur.kind == "union":
                    if words == ["modifiers"]:
                        cur.modifiers = True
                        continue
                    if len(words) != 3:
                        raise TableError(f"{where}: a union case is NAME TYPE LABEL")
                    a = Attr(words[0], words[1], [])
                    try:
                        a.label = int(words[2], 0)
                    except ValueError:
                        raise TableError(f"{where}: label {words[2]!r} is no integer")
                    a.owner = cur
                    cur.attrs.append(a)
                    continue
                if words[0] == "op":
                    cur.ops.append(line.strip()[2:].strip())
                    continue
                if words[0] == "handctor":
                    cur.handctor = line.strip()[len("handctor"):].strip()
                    continue
                if words == ["noserial"]:
                    cur.serial = False
                    continue
                if words == ["castbyname"]:
                    cur.castbyname = True
                    continue
                if words[0] == "ctor":
                    cur.ctor = words[1:]
                elif words[0] == "setters":
                    cur.setters = words[1:]
                elif words[0] == "uncounted":
                    cur.counted = False
                else:
                    marks = words[2:]
                    if len(words) < 2 or any(k not in ("optional", "rw", "computed") for k in marks):
                        raise TableError(f"{where}: attribute is NAME TYPE [optional] [rw] [computed]")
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
            elif key == "wrongkind":
                if words[1:] not in (["typed"], ["serializer"]):
                    raise TableError(f"{where}: wrongkind typed|serializer")
                m.wrongkind = words[1]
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
            elif key in ("interface", "descriptor", "union"):
                if len(words) != 2:
                    raise TableError(f"{where}: {key} T")
                cur = Type(key, words[1])
                m.types.append(cur)
            elif key in ("sequence", "dictionary"):
                byte = 0
                if key == "dictionary" and len(words) == 5 and words[3] == "byte":
                    byte = int(words[4], 0)
                elif len(words) != 3:
                    raise TableError(f"{where}: {key} T ELEMENT" + (" [byte N]" if key == "dictionary" else ""))
                cur = Type(key, words[1], element=words[2])
                cur.byte = byte
                if key == "sequence" and words[2] in BASIC:
                    raise TableError(f"{where}: a sequence of plain values is a toolkit container")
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
            out += self.stored(anc)
        return out + self.stored(t)

    @staticmethod
    def stored(t):
        """The attributes with a member (the computed ones have none)."""
        return [a for a in t.attrs if not a.computed]

    @staticmethod
    def borrowable(t):
        """The stored attributes whose getter hands out a counted copy (a
        text or an object): each also has a borrowing getter NAMERef()."""
        return [a for a in t.attrs if not a.computed and a.type not in UNSET]

    def check(self):
        names = set()
        for t in self.m.types:
            if t.name in names:
                raise TableError(f"{self.m.name}: {t.name} twice")
            names.add(t.name)
        for t in self.m.types:
            if t.kind in ("struct", "exception"):
                self.chain(t)
                known = self.all_attrs(t)
                for a in known.values():
                    if not a.computed and a.type not in UNSET and a.name + "Ref" in known:
                        raise TableError(f"{self.m.name}: {t.name}: {a.name}Ref is an attribute and"
                                         f" {a.name}'s borrowing getter")
                for a in t.attrs:
                    self.qualify(a.type)
                if t.ctor:
                    known = self.all_attrs(t)
                    for p in t.ctor:
                        if p.split(":")[0] not in known:
                            raise TableError(f"{self.m.name}: ctor of {t.name} names {p!r}")
                if t.setters and sorted(t.setters) != sorted(a.name for a in self.stored(t)):
                    raise TableError(f"{self.m.name}: setters of {t.name} must list its own attributes")
                if t.ctor and t.handctor:
                    raise TableError(f"{self.m.name}: {t.name} has ctor and handctor")
            if t.kind == "union":
                labels = [a.label for a in t.attrs]
                if not t.attrs or len(set(labels)) != len(labels):
                    raise TableError(f"{self.m.name}: union {t.name} needs cases with distinct labels")
                for a in t.attrs:
                    self.qualify(a.type)
            if t.kind in ("sequence", "dictionary"):
                self.qualify(t.element)
        for n in self.m.s11n:
            t = self.m.find(n)
            if t is None:
                raise TableError(f"{self.m.name}: s11n names unknown {n!r}")
            if t.kind in ("interface", "descriptor") or not t.serial:
                raise TableError(f"{self.m.name}: s11n names {n!r}, which has no handler")
        for t in self.m.types:
            if t.kind != "interface":
                continue
            if t.proxy:
                t.calls = [ProxyOp(d, nl, wh) for d, (wh, nl) in zip(t.ops, t.op_lines)]
                seen = set()
                for c in t.calls:
                    if c.name in seen:
                        raise TableError(f"{self.m.name}: proxy {t.name} has two operations {c.name}")
                    seen.add(c.name)
            else:
                for wh, nl in t.op_lines:
                    if nl:
                        raise TableError(f"{wh}: nullable marks an operation of a proxied interface")
        for t in self.m.types:
            if t.kind == "dictionary" and t.element in BASIC and t.byte:
                raise TableError(f"{self.m.name}: plain dictionary {t.name} takes no element byte")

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
            if t.kind in ("struct", "exception", "union"):
                w(f"class {t.name}_i;")
        w("")
        for t in m.types:
            if t.kind in ("struct", "exception"):
                self.struct_header(t, w)
            elif t.kind in ("interface", "descriptor"):
                self.interface_header(t, w)
            elif t.kind == "union":
                self.union_header(t, w)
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

    def has_default_ctor(self, t):
        """A type only code builds keeps just the constructor its table gives."""
        return t.serial or (t.ctor is None and t.handctor is None)

    def struct_header(self, t, w):
        self.interface_head(t, self.interface_base(t), t.serial, w)
        borrowed = self.borrowable(t)
        if borrowed:
            w("  // Borrowing getters: the member itself, no count change; valid while")
            w("  // the object holds it.")
        for a in borrowed:
            w(f"  virtual const {self.member_type(a.type)}& {a.name}Ref() const = 0;")
        for a in t.attrs:
            w(f"  virtual {self.member_type(a.type)} {a.name}() const = 0;")
            if self.rw(a):
                w(f"  virtual void {a.name}({self.iface_setter_param(a)} value) = 0;")
        for op in t.ops:
            w(f"  virtual {op} = 0;")
        self.interface_tail(t, w)
        bases = [f"public virtual {t.name}"]
        if t.base:
            bases.append(f"public virtual {self.qualify(t.base)}_i")
        w(f"class {t.name}_i : {', '.join(bases)} {{")
        w(" public:")
        if self.has_default_ctor(t):
            w(f"  {t.name}_i();")
        if t.ctor is not None:
            w(f"  {'explicit ' if len(t.ctor) == 1 else ''}{t.name}_i({self.ctor_params(t)});")
        if t.handctor is not None:
            w(f"  {t.name}_i({t.handctor});")
        w("  xrtti* _type() const override;")
        w("  void* _castTo(const xrtti* type) override;")
        if t.castbyname:
            w("  void* _castToImpl(const xrtti* type) override;")
        for a in t.attrs:
            w(f"  {self.member_type(a.type)} {a.name}() const override;")
        for a in self.borrowable(t):
            w(f"  const {self.member_type(a.type)}& {a.name}Ref() const override {{ return m_{a.name}; }}")
        for op in t.ops:
            w(f"  {op} override;")
        order = (t.setters or [a.name for a in self.stored(t)]) if t.serial else []
        by_name = {a.name: a for a in t.attrs}
        if order:
            w("  // The setter table.")
        for n in order:
            a = by_name[n]
            same = self.rw(a) and self.iface_setter_param(a) == self.setter_param(a)
            w(f"  {'' if same else 'virtual '}void {a.name}({self.setter_param(a)} value){' override' if same else ''};")
        for a in t.attrs:
            if self.rw(a) and (not t.serial or self.iface_setter_param(a) != self.setter_param(a)):
                w(f"  void {a.name}({self.iface_setter_param(a)} value) override;")
        reading = self.reading_setters(t)
        if reading:
            w("  // The reader's: the string (multibyte, as the narrow setter keeps it) is kept, not copied.")
        for a in reading:
            w(f"  void {a.name}(xstring value);")
        w("")
        w(" protected:")
        w(f"  ~{t.name}_i() override;")
        if t.base is None:
            w("  stLive m_live_;")
        for a in self.stored(t):
            w(f"  {self.member_type(a.type)} m_{a.name};")
        w("};")
        w("")

    def union_ops(self, t):
        """A union's operations in slot order."""
        ops = ["xint discr() const"]
        for a in t.attrs:
            ops.append(f"{self.member_type(a.type)} {a.name}() const")
            if t.modifiers:
                ops.append(f"void select{a.name}({self.iface_setter_param(a)} value)")
        ops.append("void discr(xint value)")
        ops += [f"void {a.name}({self.setter_param(a)} value)" for a in t.attrs]
        return ops

    def union_header(self, t, w):
        T = t.name
        w(f"class {T} : public xobject {{")
        w(" public:")
        w(f'  static constexpr const char* kTypeName = "{self.m.name}::{T}";')
        w("  static xrttiunion* _rtti();")
        w("  // Casts compare type names: the class answers no virtual cast but \"object\".")
        w(f"  static {T}* _cast(xobject* o) {{ return stContainerCast<{T}>(o); }}")
        w(f"  static {T}* _narrow(xobject* o) {{ return stContainerNarrow<{T}>(o); }}")
        w("  // A new object (count 0) that selects no case.")
        w(f"  static {T}_i* _create();")
        w("  xrtti* _type() const override;")
        for op in self.union_ops(t):
            w(f"  virtual {op} = 0;")
        w("")
        w(" protected:")
        w(f"  {T}() = default;")
        w(f"  ~{T}() override = default;")
        w("};")
        w("")
        w(f"class {T}_i : public {T} {{")
        w(" public:")
        w(f"  {T}_i();")
        for op in self.union_ops(t):
            w(f"  {op} override;")
        w("")
        w(" protected:")
        w(f"  ~{T}_i() override;")
        w("  stLive m_live_;")
        w("  xint m_discr_;")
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

    def proxied(self):
        return [t for t in self.m.types if t.kind == "interface" and t.proxy]

    # --- proxies ---------------------------------------------------------
    def proxies_header(self):
        ns = self.m.name
        L = []
        w = L.append
        w(f"// generated from {self.table_name} by tools/stgen.py, do not edit")
        w("#pragma once")
        if not self.proxied():
            w("// The table marks no interface proxy: no proxy class.")
            return "\n".join(L) + "\n"
        w("")
        w(f'#include "servertypes/{ns}/{ns}.h"')
        w('#include "servertypes/stproxy.h"')
        w("")
        w(f"namespace {ns} {{")
        w("")
        for t in self.proxied():
            self.proxy_class(t, w)
        w(f"}}  // namespace {ns}")
        return "\n".join(L) + "\n"

    def proxy_class(self, t, w):
        T, P = t.name, f"{t.name}_soapproxy"
        ns = self.m.name
        w(f'// The SOAP client proxy of {ns}::{T}: each operation is one request')
        w(f'// "{ns}-{T}-" + operation, with "this" (the proxy, written as its')
        w("// reference) and the arguments by their names. Made by the proxy handler")
        w(f"// {ns}RegisterTypes() installs on {T}'s descriptor (zazSoapCall::proxyFor,")
        w("// or the SOAP reader for a reference in a reply, with that server's")
        w("// address). Its two strings never change: threads may share it.")
        w(f"class {P} : public virtual xobject, public virtual {T}, public stSoapProxyRef {{")
        w(" public:")
        w(f"  {P}(const char* serverUrl, const char* reference) : stSoapProxyRef(serverUrl, reference) {{}}")
        w(f"  xrtti* _type() const override {{ return {T}::_rtti(); }}")
        w(f"  void* _castTo(const xrtti* type) override {{ return {T}::_castTo(type); }}")
        w("  void* _castToImpl(const xrtti* type) override {")
        w(f"    return castToName(static_cast<{T}*>(this), {T}::_rtti(), type);")
        w("  }")
        w("")
        for c in t.calls:
            if c.nullable:
                w("  // A null answer is accepted.")
            w(f"  {c.decl} override;")
        w("")
        w(" protected:")
        w(f"  ~{P}() override = default;")
        w("};")
        w("")

    def install_once(self, w, T, make):
        """The body of T's s11n function: its handler is made once (the types
        row may start again after the table stopped) and installed at every
        start."""
        w(f"  static zazSoapTypeHandler* const handler = new {make};")
        w(f"  zazSoapTypeHandler::install({T}::_rtti(), handler);")

    def proxy_source(self, t, w):
        T, P = t.name, f"{t.name}_soapproxy"
        w("namespace {")
        w(f"void s11n_{T}() {{")
        self.install_once(w, T, f"zazSoapTypeHandler::zazSoapTypeHandlerFactory(&stMakeProxy<{P}>)")
        w("}")
        w("}  // namespace")
        w("")
        for c in t.calls:
            head, _, params = c.decl.partition("(")
            w(f"{c.result} {P}::{c.name}({params.strip()} {{")
            w(f'  stProxyCall call(static_cast<xobject*>(this), *this, "{self.m.name}-{T}-{c.name}");')
            for how, n in c.params:
                w(f'  call.{how}("{n}", {n});')
            null = "true" if c.nullable else "false"
            if c.result == "void":
                w("  call.invoke();")
            elif c.result == "xstring":
                w(f"  return call.stringResult({null});")
            else:
                w(f"  return call.result<{c.result[len('xptr<'):-1]}>({null});")
            w("}")
            w("")

    def container_header(self, t, w):
        if t.element in BASIC:
            self.plain_dict_header(t, w)
            return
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

    def plain_dict_header(self, t, w):
        E = BASIC[t.element][0]
        w(f"// Plain {E} values by text key: the runtime's dictionary under its own name.")
        w(f"class {t.name} : public xtypeddict<{E}, {t.name}> {{")
        w(" public:")
        w(f'  static constexpr const char* kTypeName = "{self.m.name}::{t.name}";')
        w("  static xrttidictionary* _rtti();")
        w(f"  static {t.name}* _create() {{ return create(); }}")
        w(f"  {t.name}() = default;")
        w("")
        w(" protected:")
        w(f"  ~{t.name}() override;")
        w("")
        w(" private:")
        w("  stLive m_live_;")
        w("};")
        w("")

    # --- definitions -----------------------------------------------------
    def source(self):
        m = self.m
        ns = m.name
        L = []
        w = L.append
        w(f"// generated from {self.table_name} by tools/stgen.py, do not edit")
        if self.proxied():
            w(f'#include "servertypes/{ns}/{ns}_proxies.h"')
        w('#include "basictk/life/zom_life.h"')
        w('#include "zaz/cipsoap/zazsoapruntimehandlers.h"')
        w("")
        w(f"namespace {ns} {{")
        w("")
        for t in m.types:
            if t.kind in ("struct", "exception"):
                self.struct_source(t, w)
            elif t.kind in ("interface", "descriptor"):
                self.interface_source(t, w)
            elif t.kind == "union":
                self.union_source(t, w)
            else:
                self.container_source(t, w)
        for t in self.proxied():
            self.proxy_source(t, w)
        w(f"}}  // namespace {ns}")
        w("")
        # The module's start-up row: it may start again after the table
        # stopped, so it makes nothing twice (every handler is made once,
        # and registering a descriptor again replaces it by itself).
        w("namespace {")
        w("void registerTypes() {")
        order = m.s11n or [t.name for t in m.types if t.kind not in ("interface", "descriptor") and t.serial]
        for n in order:
            w(f"  {ns}::s11n_{n}();")
        for t in m.types:
            if t.kind == "interface" and t.proxy:
                w(f"  {ns}::s11n_{t.name}();")
        for t in m.types:
            w(f"  xrtti::registerType({ns}::{t.name}::_rtti());")
        w("}")
        if len(self.other_modules) > 4:  # kZomRowAfterMax
            raise TableError(f"{ns}: a types row comes after at most 4 modules' rows")
        after = ", ".join(f'"{mod} types"' for mod in self.other_modules)
        w(f'constexpr ZomRow kTypeRows[] = {{{{"{ns} types", zom_registers<registerTypes>, nullptr, ZOM_THREAD_HOST, {{{after}}}}}}};')
        below = "".join(f"&{mod}TypesLayer, " for mod in self.other_modules)
        w(f"constexpr const ZomLayer* kTypesBelow[] = {{{below}nullptr}};")
        w("}  // namespace")
        w("")
        w(f'constinit const ZomLayer {ns}TypesLayer = {{"{ns} types", &kZazSoapLayer, kTypeRows, 1, kTypesBelow}};')
        return "\n".join(L) + "\n"

    def conv(self, basic):
        """The converter of a decoded value for a member kind."""
        if self.m.wrongkind == "serializer":
            return {"xint": "stDecodeInt", "xbool": "stDecodeBool", "xreal": "stDecodeReal",
                    "xstring": "stDecodeString", "object": "stDecodeObject"}[basic]
        return {"xint": "stToInt", "xbool": "stToBool", "xreal": "stToReal",
                "xstring": "stToString", "object": "stToObject"}[basic]

    def reading_setters(self, t):
        """The string attributes whose narrow setter the reader passes by."""
        if not t.serial or self.m.setters != "narrow" or t.kind not in ("struct", "exception"):
            return []
        return [a for a in self.stored(t) if a.type == "xstring"]

    def convert(self, a, impl, reading=False):
        """Statement that converts `v` and calls the setter on `t`."""
        if a.type in UNSET:
            return f"stImpl<{impl}>(raw)->{a.name}({self.conv(a.type)}(v));"
        if a.type == "xstring":
            if reading:
                return f"stImpl<{impl}>(raw)->{a.name}(stNarrowed({self.conv('xstring')}(v)));"
            if self.m.setters == "narrow":
                return f"xstring s = {self.conv('xstring')}(v);\n  stImpl<{impl}>(raw)->{a.name}(stNarrow(s));"
            return f"stImpl<{impl}>(raw)->{a.name}({self.conv('xstring')}(v));"
        return (f"{self.member_type(a.type)} p;\n"
                f"  if ({self.conv('object')}(v, p)) stImpl<{impl}>(raw)->{a.name}(std::move(p));")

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
            if a.computed or not t.serial:
                continue
            w(f"void set_{T}_{a.name}(void* raw, const xany& v) {{")
            w(f"  {self.convert(a, Ti, a in self.reading_setters(t))}")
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
        if t.serial:
            self.struct_handler(t, w)
        w("}  // namespace")
        w("")
        w(f"xrttistruct* {T}::_rtti() {{ return stDescriptor(s_{T}_cache, &fill_{T}); }}")
        if t.serial:
            w(f"{Ti}* {T}::_create() {{ return new {Ti}(); }}")
        w(f"xrtti* {T}::_type() const {{ return _rtti(); }}")
        anc = ", ".join([T] + [self.qualify(a.name) for a in self.chain(t)])
        w(f"void* {T}::_castTo(const xrtti* type) {{ return stCastTo<{anc}>(this, type); }}")
        inits = [f"m_{a.name}({UNSET[a.type]})" for a in self.stored(t) if a.type in UNSET]
        init_text = " : " + ", ".join(inits) if inits else ""
        if self.has_default_ctor(t):
            w(f"{Ti}::{Ti}(){init_text} {{}}")
        if t.ctor is not None:
            known = self.all_attrs(t)
            head = f" : {Ti}()" if self.has_default_ctor(t) else init_text
            w(f"{Ti}::{Ti}({self.ctor_params(t)}){head} {{")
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
        if t.castbyname:
            w(f"void* {Ti}::_castToImpl(const xrtti* type) {{")
            w(f'  return stNameIs(type, "{ns}::{T}") ? static_cast<{T}*>(this) : nullptr;')
            w("}")
        for a in self.stored(t):
            w(f"{self.member_type(a.type)} {Ti}::{a.name}() const {{ return m_{a.name}; }}")
            if t.serial:
                w(f"void {Ti}::{a.name}({self.setter_param(a)} value) {{ {self.store(a, self.m.setters)} }}")
            if self.rw(a) and (not t.serial or self.iface_setter_param(a) != self.setter_param(a)):
                w(f"void {Ti}::{a.name}({self.iface_setter_param(a)} value) {{ {self.store(a, 'narrow')} }}")
            if a in self.reading_setters(t):
                w(f"void {Ti}::{a.name}(xstring value) {{ {self.store(a, 'xstring')} }}")
        w("")

    def struct_handler(self, t, w):
        T = t.name
        Ti = f"{T}_i"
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
        self.install_once(w, T, f"{cls}(&create_{T}, &stWrapAttach, {table})")
        w("}")

    def store(self, a, form):
        if a.type == "xstring":
            return f"m_{a.name}.assignNarrow(value);" if form == "narrow" else f"m_{a.name} = std::move(value);"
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

    def union_source(self, t, w):
        T = t.name
        Ti = f"{T}_i"
        ns = self.m.name
        n = len(t.attrs)
        w("namespace {")
        w(f"stDescCache<xrttiunion> s_{T}_cache;")
        w(f"xrttiattr* s_{T}_cases[{n}];")
        w(f"const xint s_{T}_labels[{n}] = {{{', '.join(str(a.label) for a in t.attrs)}}};")
        w(f"void get_{T}_discr(xany& out, xobject* o) {{ stPut(out, {T}::_narrow(o)->discr()); }}")
        w("// A decoded discriminator selects one of the cases.")
        w(f"void set_{T}_discr(void* raw, const xany& v) {{")
        w(f"  xint label = {self.conv('xint')}(v);")
        w(f"  if ({T}::_rtti()->caseFor(label, false) == nullptr) stRaiseNoCase({T}::_rtti(), label);")
        w(f"  stImpl<{Ti}>(raw)->discr(label);")
        w("}")
        for a in t.attrs:
            w(f"void get_{T}_{a.name}(xany& out, xobject* o) {{ stPut(out, {T}::_narrow(o)->{a.name}()); }}")
            w(f"void set_{T}_{a.name}(void* raw, const xany& v) {{")
            w(f"  {self.convert(a, Ti)}")
            w("}")
        w(f"void fill_{T}(xrttiunion* d) {{")
        w(f'  xrttiattr* discr = new xrttiattr("discr", xrttibasic::intType(), false, &get_{T}_discr);')
        for i, a in enumerate(t.attrs):
            w(f'  s_{T}_cases[{i}] = new xrttiattr("{a.name}", {self.rtti(a.type)}, false, &get_{T}_{a.name});')
        w(f'  d->init("{ns}::{T}", true, 0, nullptr, discr, {n}, s_{T}_labels, s_{T}_cases, nullptr);')
        w("}")
        w(f"void* create_{T}() {{ return static_cast<xobject*>(new {Ti}()); }}")
        w(f"void s11n_{T}() {{")
        w("  static zazSoapNamedEntry* entries[] = {")
        for a in t.attrs:
            w(f'      new zazSoapNamedEntry("{a.name}", &set_{T}_{a.name}),')
        w("  };")
        self.install_once(w, T, "zazSoapTypeHandler::zazSoapTypeHandlerUnion("
                          f"&create_{T}, &stWrapAttach, zazSoapEntryTable({n}, entries), &set_{T}_discr)")
        w("}")
        w("}  // namespace")
        w("")
        w(f"xrttiunion* {T}::_rtti() {{ return stDescriptor(s_{T}_cache, &fill_{T}); }}")
        w(f"{Ti}* {T}::_create() {{ return new {Ti}(); }}")
        w(f"xrtti* {T}::_type() const {{ return _rtti(); }}")
        inits = ["m_discr_(XINT_UNSET)"] + [f"m_{a.name}({UNSET[a.type]})" for a in t.attrs if a.type in UNSET]
        w(f"{Ti}::{Ti}() : {', '.join(inits)} {{}}")
        w(f"{Ti}::~{Ti}() = default;")
        w(f"xint {Ti}::discr() const {{ return m_discr_; }}")
        w(f"void {Ti}::discr(xint value) {{ m_discr_ = value; }}")
        for a in t.attrs:
            w(f"{self.member_type(a.type)} {Ti}::{a.name}() const {{ return m_{a.name}; }}")
            w(f"void {Ti}::{a.name}({self.setter_param(a)} value) {{ {self.store(a, self.m.setters)} }}")
            if t.modifiers:
                store = self.store(a, "narrow")
                w(f"void {Ti}::select{a.name}({self.iface_setter_param(a)} value) {{")
                w(f"  {store}")
                w(f"  m_discr_ = {a.label};")
                w("}")
        w("")

    def container_source(self, t, w):
        T = t.name
        if t.element in BASIC:
            self.plain_dict_source(t, w)
            return
        E = self.qualify(t.element)
        if t.kind == "sequence":
            desc, fill = "xrttisequence", "stFillSequence"
            handler = f"zazSoapTypeHandler::zazSoapTypeHandler3(&{T}::createHeld, &stWrapAdopt, &{T}::setElement)"
        else:
            desc, fill = "xrttidictionary", "stFillDictionary"
            handler = f"zazSoapTypeHandler::zazSoapTypeHandler4(&{T}::createHeld, &stWrapAdopt, &{T}::setElement)"
        w("namespace {")
        w(f"stDescCache<{desc}> s_{T}_cache;")
        w(f"void s11n_{T}() {{")
        self.install_once(w, T, handler)
        w("}")
        w("}  // namespace")
        flag = ", true" if t.byte else ""
        w(f"{desc}* {T}::_rtti() {{ return stDescriptor(s_{T}_cache, &{fill}<{T}, {E}{flag}>); }}")
        w(f"{T}::~{T}() = default;")
        w("")

    def plain_dict_source(self, t, w):
        T = t.name
        E = t.element
        w("namespace {")
        w(f"void* create_{T}() {{")
        w(f"  {T}* d = {T}::_create();")
        w("  xattach(d);")
        w("  return static_cast<xobject*>(d);")
        w("}")
        w(f"void set_{T}_element(void* raw, const char* key, const xany& v) {{")
        w(f"  {T}::_narrow(static_cast<xobject*>(raw))->set(key, {self.conv(E)}(v));")
        w("}")
        w(f"void s11n_{T}() {{")
        self.install_once(w, T, f"zazSoapTypeHandler::zazSoapTypeHandler4(&create_{T}, &stWrapAdopt, &set_{T}_element)")
        w("}")
        w("}  // namespace")
        w(f"xrttidictionary* {T}::_rtti() {{")
        w(f"  static xrttidictionary* d = makeDescriptor({BASIC[E][1]});")
        w("  return d;")
        w("}")
        w(f"{T}::~{T}() = default;")
        w("")


def generate(table):
    """The outputs of a table: {file name: text}."""
    m = parse(table)
    stem = os.path.basename(table)
    if stem != f"{m.name}.types":
        raise TableError(f"{table}: the table of module {m.name} is named {m.name}.types")
    g = Gen(m, stem)
    return {
        f"{m.name}_types.h": g.header(),
        f"{m.name}_types.inc": g.source(),
        f"{m.name}_proxies.h": g.proxies_header(),
    }


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n")[2], file=sys.stderr)
        return 2
    table, outdir = argv[1], argv[2]
    try:
        out = generate(table)
    except TableError as e:
        print(f"stgen: {e}", file=sys.stderr)
        return 1
    os.makedirs(outdir, exist_ok=True)
    # Every output is written, also when unchanged, so that the build sees
    # it newer than the table and the script.
    for name, text in out.items():
        with open(os.path.join(outdir, name), "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
