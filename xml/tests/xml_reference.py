#!/usr/bin/env python3
"""The independent side of the XML sweep: documents generated here are read with Python's expat.

  xml_reference.py sweep SEED COUNT   generated documents, each with the outcome our parser is to give
                                      and expat's verdict and tree
  xml_reference.py read FILE          expat's verdict and tree of each document of FILE (one escaped
                                      document a line)
  xml_reference.py names              which characters expat reads in names (see names())

Every record is a few lines of space-free fields; bytes outside "!".."~", "%" and ":" are written
as %XX. A tree is a list of tokens: V:version, Y:doctype name, E:name, A:name:value, T:text,
D:cdata text, C:comment text, P:target:data and / (end of an element); adjacent texts are one T.

The outcome our parser is to give ("ours" field) is one of
  ok          a well-formed document within what our parser reads: the same tree as expat's
  NAME        a malformed document: our parser names this error
  accept      malformed in XML 1.0, but our parser's rules read it (expat must refuse it)
  reject:WHY  well-formed in XML 1.0, but our parser's rules refuse it with a named error
"""

import random
import sys
import pyexpat

SAFE = set(range(0x21, 0x7F)) - {ord("%"), ord(":")}


def esc(data):
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogatepass")
    return "".join(chr(b) if b in SAFE else "%%%02X" % b for b in data)


def unesc(text):
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] == "%":
            out.append(int(text[i + 1 : i + 3], 16))
            i += 3
        else:
            out.append(ord(text[i]))
            i += 1
    return bytes(out)


def expat_tree(doc):
    """('ok', tokens) or ('error', [message])."""
    tokens = []
    state = {"cdata": False}

    def text(kind, data):
        if tokens and tokens[-1][0] == kind and kind in ("T", "D") and not (kind == "D" and state.get("closed")):
            tokens[-1] = (kind, tokens[-1][1] + data)
        else:
            tokens.append((kind, data))
        state["closed"] = False

    p = pyexpat.ParserCreate()
    p.ordered_attributes = True
    p.buffer_text = False

    def start(name, attrs):
        tokens.append(("E", name))
        for k in range(0, len(attrs), 2):
            tokens.append(("A", attrs[k], attrs[k + 1]))

    def end(name):
        tokens.append(("/",))

    def chars(data):
        text("D" if state["cdata"] else "T", data)

    def start_cdata():
        state["cdata"] = True
        tokens.append(("D", ""))
        state["closed"] = False

    def end_cdata():
        state["cdata"] = False
        state["closed"] = True

    version = ["1.0"]
    doctype = []

    def xmldecl(v, enc, standalone):
        if v:
            version[0] = v

    p.StartElementHandler = start
    p.EndElementHandler = end
    p.CharacterDataHandler = chars
    p.CommentHandler = lambda data: tokens.append(("C", data))
    p.ProcessingInstructionHandler = lambda target, data: tokens.append(("P", target, data))
    p.StartCdataSectionHandler = start_cdata
    p.EndCdataSectionHandler = end_cdata
    p.XmlDeclHandler = xmldecl
    p.StartDoctypeDeclHandler = lambda name, sysid, pubid, internal: doctype.append(name)
    try:
        p.Parse(doc, True)
    except pyexpat.ExpatError as e:
        return "error", [str(e), e.lineno]
    except (LookupError, ValueError) as e:
        return "error", [str(e), 0]
    head = [("V", version[0])] + [("Y", name) for name in doctype]
    return "ok", head + tokens


def tokens_text(tokens):
    return " ".join(":".join([t[0]] + [esc(x) for x in t[1:]]) for t in tokens)


# ---- generation -----------------------------------------------------------------------------------

NAME_STARTS = list("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_") + ["é", "Ω", "ж", "中", "ñ", "\u3007"]
NAME_CHARS = NAME_STARTS + list("0123456789.-") + ["\u0301", "\u00b7", "\u30fc", "٣"]


class Gen:
    def __init__(self, rng):
        self.r = rng

    def name(self):
        r = self.r
        while True:
            n = r.choice(NAME_STARTS) + "".join(r.choice(NAME_CHARS) for _ in range(r.randint(0, 6)))
            if r.random() < 0.1:
                n = n + ":" + r.choice(NAME_STARTS)
            if not n.lower().startswith("xml"):
                return n

    def ws(self, need=False):
        r = self.r
        if not need and r.random() < 0.6:
            return ""
        return "".join(r.choice([" ", "\t", "\n", "\r\n", "  "]) for _ in range(r.randint(1, 3)))

    def charref(self):
        r = self.r
        code = r.choice([9, 10, 13, 32, 33, 34, 38, 39, 60, 62, 65, 126, 127, 128, 0xA0, 0xE9, 0x7FF, 0x800,
                         0xD7FF, 0xE000, 0xFFFD, 0x10000, 0x1F600, 0x10FFFF])
        return ("&#x%X;" if r.random() < 0.3 else "&#x%x;" if r.random() < 0.5 else "&#%d;") % code

    def chars(self, forbid, length):
        r = self.r
        pool = list("abcxyz019 ._-!?#=/;,") + ["é", "中", "\U0001F600", "\u00a0", "ß", "€", "\t", "\n", "\r\n",
                                               "]", "]]", ">", "'", '"', "%", "\r", "\u0085", "\u2028"]
        out = ""
        while len(out) < length:
            c = r.choice(pool)
            if c in forbid:
                continue
            out += c
        return out

    def text(self, attr_quote=None):
        r = self.r
        out = ""
        for _ in range(r.randint(1, 5)):
            k = r.random()
            if k < 0.55:
                piece = self.chars({attr_quote} if attr_quote else {"%"}, r.randint(1, 12))
                if attr_quote is None:
                    # "]]>" may not stand in content
                    piece = piece.replace(">", "&gt;") if (out + piece).find("]]>") >= 0 else piece
                out += piece
            elif k < 0.75:
                out += r.choice(["&lt;", "&gt;", "&amp;", "&quot;", "&apos;"])
                if out.endswith("&amp;"):
                    out += "x"  # "&amp;#..." would read as a reference in an attribute value
            else:
                out += self.charref()
                if out.lower().endswith(("&#38;", "&#x26;")):
                    out += "x"  # as after "&amp;"
        while "]]>" in out:
            out = out.replace("]]>", "]]&gt;")
        if out.endswith("]") and attr_quote is None:
            out += "x"  # a text may be followed by one starting with ">"
        return out

    def attribute(self, used):
        r = self.r
        while True:
            n = self.name()
            if n not in used:
                used.add(n)
                break
        q = r.choice(["'", '"'])
        return self.ws(True) + n + self.ws() + "=" + self.ws() + q + (self.text(q) if r.random() < 0.9 else "") + q

    def comment(self):
        body = self.chars({"-"}, self.r.randint(0, 10))
        if self.r.random() < 0.3:
            body = body + "-" + self.chars({"-"}, 2)
        return "<!--" + body + "-->"

    def pi(self):
        data = self.chars(set(), self.r.randint(0, 8)).replace("?>", "? >")
        while data.endswith("?"):
            data = data[:-1]
        return "<?" + self.name() + (self.ws(True) + data if data and self.r.random() < 0.9 else "") + "?>"

    def cdata(self):
        body = self.chars(set(), self.r.randint(0, 12)).replace("]]>", "]]")
        while body.endswith("]") or "]]>" in body:
            body = body[:-1]
        return "<![CDATA[" + body + "]]>"

    def element(self, depth):
        r = self.r
        n = self.name()
        used = set()
        attrs = "".join(self.attribute(used) for _ in range(r.choice([0, 0, 1, 2, 3, 8])))
        if r.random() < 0.05:
            attrs += " xml:space=" + r.choice(["'preserve'", '"default"'])
        if depth > 5 or r.random() < 0.25:
            return "<" + n + attrs + self.ws() + "/>"
        content = ""
        for _ in range(r.randint(0, 5)):
            k = r.random()
            if k < 0.35:
                content += self.text()
            elif k < 0.7:
                content += self.element(depth + 1)
            elif k < 0.8:
                content += self.comment()
            elif k < 0.9:
                content += self.pi()
            else:
                content += self.cdata()
        return "<" + n + attrs + self.ws() + ">" + content + "</" + n + self.ws() + ">"

    def misc(self):
        r = self.r
        out = ""
        for _ in range(r.choice([0, 0, 1, 2])):
            out += self.ws() + (self.comment() if r.random() < 0.5 else self.pi())
        return out + self.ws()

    def declaration(self, utf16):
        r = self.r
        q = r.choice(["'", '"'])
        d = "<?xml" + self.ws(True) + "version" + self.ws() + "=" + self.ws() + q + "1.0" + q
        if r.random() < 0.5:
            q = r.choice(["'", '"'])
            enc = "UTF-16" if utf16 else r.choice(["UTF-8", "utf-8"])
            d += self.ws(True) + "encoding" + self.ws() + "=" + self.ws() + q + enc + q
        if r.random() < 0.3:
            q = r.choice(["'", '"'])
            d += self.ws(True) + "standalone" + self.ws() + "=" + self.ws() + q + r.choice(["yes", "no"]) + q
        return d + self.ws() + "?>"

    def document(self, utf16=False):
        r = self.r
        self.root = self.element(0)
        head = self.declaration(utf16) if (utf16 or r.random() < 0.6) else ""
        doctype = ""
        if r.random() < 0.15:
            root_name = self.root[1:].split(">")[0].split("/")[0].split()[0] if self.root else "a"
            doctype = "<!DOCTYPE" + self.ws(True) + root_name + r.choice(
                ["", " SYSTEM 'x.dtd'", ' PUBLIC "-//kiv//x" "x.dtd"', " [<!ELEMENT x ANY>]", " [ ]"]) + self.ws() + ">"
        prolog = self.misc() if head or r.random() < 0.3 else ""
        if not head and prolog[:1].isspace():
            prolog = prolog.lstrip()
        if not head and not prolog:
            prolog = ""
        return head + prolog + doctype + (self.misc() if doctype else "") + self.root + self.misc()


# Malformed documents (or ones our rules read differently): the text and our parser's outcome.
def faults(g):
    r = g.r
    n = g.name()
    a = g.name()

    def inside(content):
        return "<" + n + ">" + content + "</" + n + ">"

    def valued(value):
        return "<" + n + " " + a + "='" + value + "'/>"

    yield "<" + n + ">" + g.text(), "END_OF_DOCUMENT_UNEXPECTED"
    yield "<" + n + "><b>x</" + n + "></b>", "END_TAG_NOT_MATCHED"
    yield "<" + n + " " + a + "/>", "EQUAL_SIGN_EXPECTED"
    yield "<" + n + " " + a + "=v/>", "INVALID_ATTRIBUTE_VALUE"
    yield valued("x<y"), "UNEXPECTED_TAG_SYMBOL"
    yield valued("1'b='2"), "INVALID_TAG_END"
    yield "<" + n + " " + a + "='1" , "EARLY_END_OF_DOCUMENT"
    yield inside("<!-- a -- b -->"), "INVALID_COMMENT_CHARS"
    yield "<" + n + "><!-- a ", "EARLY_END_OF_DOCUMENT"
    yield "<" + n + "><![CDATA[ x ", "EARLY_END_OF_DOCUMENT"
    yield inside("<![CDATA[ \x01 ]]>"), "INVALID_CDATA"
    yield inside("&;"), "INVALID_REFERENCE_DECLARATION"
    yield inside("& x"), "INVALID_REFERENCE_DECLARATION"
    yield inside("&#x;zz"), "accept"  # no digits: code 0, kept as a reference node
    yield inside("&#xZZ;"), "INVALID_REFERENCE_DECLARATION"
    yield inside("&#12a;"), "INVALID_REFERENCE_DECLARATION"
    yield inside("&lt"), "INVALID_REFERENCE_DECLARATION"
    yield valued("&lt"), "INVALID_CHARREF_DECLARATION"
    yield valued("& "), "INVALID_CHARREF_DECLARATION"
    yield valued("&#x41"), "INVALID_CHARREF_DECLARATION"
    yield "<" + n + "/><" + n + "/>", "END_OF_DOCUMENT_EXPECTED"
    yield "<" + n + "/>text", "END_OF_DOCUMENT_EXPECTED"
    yield "<" + n + "/></" + n + ">", "END_OF_DOCUMENT_EXPECTED"
    yield "<!-- only a comment -->", "EMPTY_DOCUMENT"
    yield "<?xml version='1.0'?><!-- c -->  ", "EMPTY_DOCUMENT"
    yield "<?xml version='1.0'?>text<a/>", "EMPTY_DOCUMENT"
    yield "<?xml version='1.0'?><" + n + "/><?xml version='1.0'?>", "RESERVED_PI_TARGET_NAME"
    yield "<?xml?><a/>", "INVALID_VERSION_INFO"
    yield "<?xml version=1.0?><a/>", "INVALID_VERSION_INFO"
    yield "<?xml version='1.0\"?><a/>", "INVALID_VERSION_INFO"
    yield "<?xml version=''?><a/>", "reject:INVALID_VERSION_INFO"
    yield "<?xml version='1.0' standalone='maybe'?><a/>", "INVALID_SD_DECLARATION"
    yield "<?xml version='1.0' standalone=yes?><a/>", "INVALID_SD_DECLARATION"
    yield "<?xml version='1.0' encoding='8bit'?><a/>", "INVALID_ENCODING_NAME"
    yield "<?xml version='1.0' encoding='UTF-8\"?><a/>", "INVALID_ENCODING_NAME"
    yield "<?xml version='1.0' encoding=UTF-8?><a/>", "INVALID_ENCODING_DECLARATION"
    yield "<?xml version='1.0' ><a/>", "INVALID_DECLARATION_END"
    yield "<?xml version='1.0'? ><a/>", "INVALID_DECLARATION_END"
    yield "<?xml version='1.0' standalone='yes' encoding='UTF-8'?><a/>", "INVALID_DECLARATION_END"
    yield "<" + n + "></>", "INVALID_TAG_NAME"
    yield inside("< b/>"), "INVALID_TAG_NAME"
    yield inside("<1/>"), "INVALID_TAG_NAME"
    yield "<" + n + "></" + n + " x>", "END_TAG_EXPECTED"
    yield "<" + n + "></" + n, "END_TAG_EXPECTED"
    yield "<!DOCTYPE><a/>", "INVALID_DOCTYPE_NAME"
    yield "<!DOCTYPE 1a><a/>", "INVALID_DOCTYPE_NAME"
    yield "<!DOCTYPE a SYSTEM x.dtd><a/>", "?"  # code 8, no name
    yield "<!DOCTYPE a PUBLIC '{bad}' 'x'><a/>", "?"
    yield "<!DOCTYPE a PUBLIC 'p''x'><a/>", "?"
    yield "<!DOCTYPE a SYSTEM 'x.dtd", "EARLY_END_OF_DOCUMENT"
    yield "<!DOCTYPE a [ <!ELEMENT a ANY> ", "EARLY_END_OF_DOCUMENT"
    yield inside("<?pi no end"), "EARLY_END_OF_DOCUMENT"
    yield inside("<?xml-x data?>"), "reject:RESERVED_PI_TARGET_NAME"
    yield "<a>\x00</a>", "END_OF_DOCUMENT_UNEXPECTED"
    yield "<a/>\n", "reject:INVALID_DOCUMENT"  # fewer than 8 bytes
    # classical decoding: a lead byte takes its trailing bytes as they come
    yield b"<abc>\xffABCDE</abc>", "accept"
    # Where our rules read differently from XML 1.0.
    yield inside("%"), "reject:INVALID_REFERENCE_DECLARATION"
    yield "\ufeff<" + n + "/>", "reject:INVALID_DOCUMENT"
    yield " <" + n + "/>", "reject:INVALID_DOCUMENT"
    yield "\n<?xml version='1.0'?><" + n + "/>", "INVALID_DOCUMENT"
    yield "<?xmlfoo data?><" + n + "/>", "reject:INVALID_VERSION_INFO"  # "<?xml" opens the declaration
    yield "<!-- c --><?xmlfoo data?><" + n + "/>", "reject:RESERVED_PI_TARGET_NAME"
    yield "<a/>", "reject:INVALID_DOCUMENT"
    yield inside("<?xml-stylesheet href='x'?>"), "ok"
    yield "<?XML version='1.0'?><" + n + "/>", "accept"
    yield inside("]]>"), "accept"
    yield inside("&undefined;"), "accept"
    yield valued("&undefined;"), "accept"
    yield "<" + n + " " + a + "='1' " + a + "='2'/>", "accept"
    yield inside("\x01\x1f"), "accept"
    yield valued("\x07"), "accept"
    yield inside("<!-- - -->"), "ok"
    yield inside("<!-- x --->"), "INVALID_COMMENT_CHARS"
    for code in ["0", "x0", "xD800", "xDFFF", "xFFFE", "xFFFF", "x110000", "1", "8", "11", "31",
                 "99999999999999999999"]:
        yield inside("&#" + code + ";"), "accept"
        yield valued("&#" + code + ";"), "accept"
    yield inside("\ufffe"), "accept"
    yield "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "accept-differs"
    # The internal subset ends at its first "]", even inside a literal.
    yield "<!DOCTYPE a [<!ENTITY e ']'>]><a/>", "reject:EMPTY_DOCUMENT"
    yield inside("&#X41;"), "INVALID_REFERENCE_DECLARATION"
    yield valued("&#X41;"), "INVALID_CHARREF_DECLARATION"
    yield "<?xml-stylesheet href='s.css'?><" + n + "/>", "reject:INVALID_VERSION_INFO"  # "<?xml" opens the declaration
    yield "<!----><?xml-stylesheet href='s.css'?><" + n + "/>", "ok"
    yield "<!DOCTYPE a PUBLIC '-//A//B C//EN' 'a.dtd'><a/>", "ok"
    yield "<?xml version='1.0' encoding='ISO-8859-1'?><a>\u00e9</a>", "accept-differs"


# EBCDIC 1047 as our parser reads it: code page 037 with the six characters that 1047 places
# elsewhere, and line feed at byte 15 (next line at 25).
EBCDIC_1047_MOVES = {"^": 0x5F, "\u00ac": 0xB0, "[": 0xAD, "\u00dd": 0xBA, "\u00a8": 0xBB, "]": 0xBD,
                     "\n": 0x15, "\u0085": 0x25}


def ebcdic(doc):
    return bytes(EBCDIC_1047_MOVES[c] if c in EBCDIC_1047_MOVES else c.encode("cp037")[0] for c in doc)


def decode_ebcdic(raw):
    back = {v: k for k, v in EBCDIC_1047_MOVES.items()}
    return "".join(back[b] if b in back else bytes([b]).decode("cp037") for b in raw)


def encode(doc, how):
    if how == "ebcdic-1047":
        return ebcdic(doc)
    if how == "utf-8":
        return doc.encode("utf-8", "surrogatepass")
    if how == "utf-16-le-bom":
        return b"\xff\xfe" + doc.encode("utf-16-le")
    if how == "utf-16-be-bom":
        return b"\xfe\xff" + doc.encode("utf-16-be")
    if how == "utf-16-le":
        return doc.encode("utf-16-le")
    return doc.encode("utf-16-be")


def sweep(seed, count):
    r = random.Random(seed)
    g = Gen(r)
    records = []
    lines = []  # the records whose error line is compared with expat's
    for i in range(count):
        how = "utf-8" if r.random() < 0.8 else r.choice(["utf-16-le-bom", "utf-16-be-bom", "utf-16-le", "utf-16-be",
                                                         "ebcdic-1047"])
        utf16 = how.startswith("utf-16")
        doc = g.document(utf16)
        if how == "ebcdic-1047":
            # Latin-1 only; the reference reads the same text in UTF-8.
            doc = "".join(c if ord(c) < 0x100 else "\u00e9" for c in doc)
            if not doc.startswith("<"):
                doc = "<a/>" if not doc.strip() else doc
        raw = encode(doc, how)
        records.append((how, raw, "ok" if len(raw) >= 8 else "reject:INVALID_DOCUMENT"))
        # The same document with a fault in the content of an element, before one of its end tags.
        ends = [k for k in range(len(doc)) if doc.startswith("</", k)]
        if ends and i % 4 == 0:
            k = r.choice(ends)
            fault, name = r.choice([("&;", "INVALID_REFERENCE_DECLARATION"), ("& ", "INVALID_REFERENCE_DECLARATION"),
                                    ("<>", "INVALID_TAG_NAME"), ("<=", "INVALID_TAG_NAME"),
                                    ("&#x;", "accept"), ("</zz>", "END_TAG_NOT_MATCHED")])
            if name == "accept":
                records.append((how, encode(doc[:k] + fault + doc[k:], how), name))
            else:
                lines.append(len(records))
                records.append((how, encode(doc[:k] + fault + doc[k:], how), name))
    for doc, ours in faults(g):
        raw = doc if isinstance(doc, bytes) else doc.encode("utf-8", "surrogatepass")
        records.append(("utf-8", raw, ours))
    # The edges of the encodings: cut and invalid UTF-8 sequences, encoded surrogates.
    # A cut sequence takes the bytes of the end tag as its continuation.
    for body, ours in [(b"\xc3", "END_OF_DOCUMENT_UNEXPECTED"), (b"\xe4\xb8", "END_OF_DOCUMENT_UNEXPECTED"),
                       (b"\xf0\x9f\x98", "END_OF_DOCUMENT_UNEXPECTED"),
                       (b"\xed\xa0\x80", "accept"), (b"\xc0\xaf", "accept"), (b"\x80", "accept"),
                       (b"\xf8\x88\x80\x80\x80", "accept"), (b"\xf4\x90\x80\x80", "accept"),
                       (b"\xef\xbf\xbf", "accept"), (b"\xf4\x8f\xbf\xbf", "ok"), (b"\xc2\x80", "ok"),
                       (b"\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd\xf0\x90\x80\x80", "ok")]:
        records.append(("utf-8", b"<abc>" + body + b"</abc>", ours))
    records.append(("utf-8", b"<abc>x</abc>\xc3", "END_OF_DOCUMENT_EXPECTED"))
    records.append(("utf-8", b"<abcd/>", "reject:INVALID_DOCUMENT"))
    records.append(("utf-8", b"<abcde/>", "ok"))
    out = []
    # Long and deep documents: a long text with references, many attributes, many siblings, nesting
    # just within our parser's limit, long comments, CDATA sections and values.
    records.append(("utf-8", ("<r>" + "x&lt;y&#233;\u4e2d \r\n" * 10000 + "</r>").encode(), "ok"))
    records.append(("utf-8", ("<r" + "".join(" a%d='v&amp;%d'" % (k, k) for k in range(2000)) + "/>").encode(), "ok"))
    records.append(("utf-8", ("<r>" + "<c k='1'/>t" * 3000 + "</r>").encode(), "ok"))
    records.append(("utf-16-le-bom", encode("<r>" + "<e>" * 9999 + "deep" + "</e>" * 9999 + "</r>", "utf-16-le-bom"), "ok"))
    records.append(("utf-8", ("<r>" + "<e>" * 10000 + "</e>" * 10000 + "</r>").encode(), "reject:NESTING_TOO_DEEP"))
    records.append(("utf-8", ("<r a='" + "\u00e9 " * 20000 + "'><!--" + "-x" * 20000 + "--><![CDATA[" +
                              "]" * 20000 + "]]></r>").encode(), "ok"))
    # Fewer than 8 bytes are no document for our parser.
    for k, (how, raw, ours) in enumerate(records):
        if len(raw) < 8 and not ours.endswith("INVALID_DOCUMENT"):
            records[k] = (how, raw, "reject:INVALID_DOCUMENT" if ours in ("ok", "accept-differs") or
                          ours.startswith("reject") else "INVALID_DOCUMENT")
    checked = set(lines)
    for n, (how, raw, ours) in enumerate(records):
        verdict, tokens = expat_tree(raw if how != "ebcdic-1047" else decode_ebcdic(raw).encode("utf-8"))
        out.append("case %d %s\ndoc %s\nours %s\nexpat %s\ntree %s\n" % (
            n, how, esc(raw), ours, verdict, tokens_text(tokens) if verdict == "ok" else esc(tokens[0])))
        if n in checked and verdict != "ok":
            out.append("line %d\n" % tokens[1])
    sys.stdout.write("".join(out))


def read(path):
    out = []
    with open(path) as f:
        for line in f:
            verdict, tokens = expat_tree(unesc(line.strip()))
            out.append("expat %s\ntree %s\n" % (verdict, tokens_text(tokens) if verdict == "ok" else esc(tokens[0])))
    sys.stdout.write("".join(out))


def names():
    """For every character of the basic plane from U+0021 on (surrogates left out): whether expat
    reads it as the first character of an element name, then after a first letter."""
    def reads(doc):
        p = pyexpat.ParserCreate()
        try:
            p.Parse(doc.encode("utf-8"), True)
            return "1"
        except pyexpat.ExpatError:
            return "0"
    codes = [c for c in range(0x21, 0x10000) if not 0xD800 <= c < 0xE000]
    sys.stdout.write("".join(reads("<" + chr(c) + "/>") for c in codes) + "\n")
    sys.stdout.write("".join(reads("<a" + chr(c) + "/>") for c in codes) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "names":
        names()
    elif sys.argv[1] == "sweep":
        sweep(int(sys.argv[2]), int(sys.argv[3]))
    else:
        read(sys.argv[2])
