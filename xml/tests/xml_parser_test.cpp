// Reading XML text into documents: the tree built, references, encodings and the named errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml_test_support.h"

namespace {

TEST(XmlParserTest, SettingsDocumentsBecomeTrees) {
  KivXmlDocument document;
  // The version is already "1.0" before anything is read; the declaration in the text below then
  // replaces it.
  EXPECT_STREQ(document.getVersion(), "1.0");
  const std::string text =
      "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone='yes'?>\n"
      "<!-- settings -->\n"
      "<settings version='2'>\n"
      "  <category name=\"language\">\n"
      "    <setting name=\"displayPrecision\" type=\"int\" value=\"3\"/>\n"
      "    <!-- a note --><setting name=\"tmpDir\" value=\"a&amp;b &#x41;&gt; &#233; &foo; &quot;\"/>\n"
      "  </category>\n"
      "  <category name=\"sorvo\"><![CDATA[x < y]]></category>\n"
      "</settings>\n";
  ASSERT_EQ(ParseXml(document, text).error, "");
  EXPECT_STREQ(document.getVersion(), "1.1");
  KivXmlElementI* root = document.getRootElement();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->getName(), "settings");
  EXPECT_STREQ(root->getAttributeValue("version"), "2");
  EXPECT_EQ(root->getAttributeValue("none"), nullptr);
  // The two top-level nodes are the comment and the root. Neither the XML declaration nor the line
  // ends between them become nodes.
  ASSERT_EQ(document.childList().size(), 2);
  EXPECT_EQ(NthNode(document.childList(), 0)->getType(), KivXmlCommentNode);

  KivXmlElementI* language = KivXmlFindChildElement(root, "category", nullptr);
  ASSERT_NE(language, nullptr);
  // Passing each match back walks the settings in order: null gives displayPrecision, first gives
  // tmpDir past the comment between them, and second gives null because no third follows.
  KivXmlElementI* first = KivXmlFindChildElement(language, "setting", nullptr);
  KivXmlElementI* second = KivXmlFindChildElement(language, "setting", first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(KivXmlFindChildElement(language, "setting", second), nullptr);
  EXPECT_STREQ(first->getAttributeValue("type"), "int");
  // Known references become their characters; others stay as written.
  EXPECT_STREQ(second->getAttributeValue("value"), "a&b A> &#233; &foo; \"");
  KivXmlElementI* sorvo = KivXmlFindChildElement(root, "category", language);
  ASSERT_NE(sorvo, nullptr);
  EXPECT_STREQ(sorvo->getCData(), "x < y");
  EXPECT_EQ(KivXmlFindChildElement(root, "category", sorvo), nullptr);
  // first is a child of language, not of root, so it marks no place among root's children and the
  // search finds nothing.
  EXPECT_EQ(KivXmlFindChildElement(root, "setting", first), nullptr);
}

TEST(XmlParserTest, ContentKeepsTextAndUnknownReferences) {
  KivXmlDocument document;
  ASSERT_EQ(ParseXml(document, "<a>1&lt;2&#233;&nbsp;<b x='1' x='2'/> <?pi some data?></a>").error, "");
  KivXmlElementI* root = document.getRootElement();
  std::vector<int> kinds;
  for (int i = 0; KivXmlNodeI* child = NthChild(root, i); ++i) kinds.push_back(child->getType());
  // In order: text "1", text "<" from &lt;, text "2", references &#233; and &nbsp;, element b, the
  // blank text after it, and the processing instruction. A resolved reference makes a text node of
  // its own instead of joining its neighbours.
  EXPECT_EQ(kinds, (std::vector<int>{2, 2, 2, 6, 6, 1, 2, 5}));
  EXPECT_STREQ(static_cast<KivXmlTextI*>(NthChild(root, 0))->getText(), "1");
  EXPECT_STREQ(static_cast<KivXmlTextI*>(NthChild(root, 1))->getText(), "<");
  EXPECT_STREQ(static_cast<KivXmlTextI*>(NthChild(root, 2))->getText(), "2");
  EXPECT_EQ(static_cast<KivXmlCharRefI*>(NthChild(root, 3))->getCode(), 233);
  EXPECT_STREQ(static_cast<KivXmlCharRefI*>(NthChild(root, 4))->getName(), "nbsp");
  EXPECT_EQ(static_cast<KivXmlCharRefI*>(NthChild(root, 4))->getCode(), -1);
  // With x given twice, the lookup by name answers with the first value and the document still
  // reads without an error.
  EXPECT_STREQ(static_cast<KivXmlElementI*>(NthChild(root, 5))->getAttributeValue("x"), "1");
  auto* pi = static_cast<KivXmlPII*>(NthChild(root, 7));
  EXPECT_STREQ(pi->getTarget(), "pi");
  // The blank that separates target and data belongs to neither.
  EXPECT_STREQ(pi->getData(), "some data");
  // The element's text is that of its first text node alone, not "1<2" joined over its children.
  EXPECT_STREQ(root->getText(), "1");

  // xml:space="preserve" marks the element; white space in values stays as written.
  ASSERT_EQ(ParseXml(document, "<a xml:space='preserve' v=' x\ty\n'/>").error, "");
  EXPECT_TRUE(document.getRootElement()->isSpacePreserved());
  EXPECT_STREQ(document.getRootElement()->getAttributeValue("v"), " x\ty\n");
  // Reading into the same document replaces its tree, so the root has to be fetched again; an
  // element pointer kept from the parse before must not be used here.
  ASSERT_EQ(ParseXml(document, "<a xml:space='default'/>").error, "");
  EXPECT_FALSE(document.getRootElement()->isSpacePreserved());
}

// The bytes of the text in UTF-16, with or without a byte-order mark.
std::string utf16(const std::u16string& units, bool bigEndian, bool mark) {
  std::string bytes;
  // The mark is the unit FEFF in the chosen byte order: FE FF for big-endian, FF FE for
  // little-endian.
  if (mark) bytes = bigEndian ? std::string("\xfe\xff", 2) : std::string("\xff\xfe", 2);
  for (char16_t u : units) {
    // Each unit is split into two bytes; 00E9 has hi 00 and lo E9, so it goes out as E9 00 in
    // little-endian order and 00 E9 in big-endian order. A character beyond the basic plane is
    // already two units here and needs no extra step.
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    bytes.push_back(bigEndian ? hi : lo);
    bytes.push_back(bigEndian ? lo : hi);
  }
  return bytes;
}

TEST(XmlParserTest, EncodingsDecodeToTheSameTree) {
  const std::u16string units = u"<?xml version=\"1.0\"?><r a=\"\u00e9\u4e2d\U0001F600\"><\u00e9l\u00e9ment/></r>";
  // The same three characters in UTF-8, taking two, three and four bytes. The UTF-16 literal above
  // holds the last one as a surrogate pair, so the parser has to join two units into one
  // character.
  const std::string expected = "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";
  const std::string texts[] = {
      "<?xml version=\"1.0\"?><r a=\"" + expected + "\"><\xc3\xa9l\xc3\xa9ment/></r>",
      utf16(units, false, true),
      utf16(units, false, false),
      utf16(units, true, true),
      utf16(units, true, false),
  };
  // All five forms must give one tree. The two without a mark can be recognised only by the
  // pattern of their first bytes, since the declaration names no encoding.
  for (const std::string& text : texts) {
    KivXmlDocument document;
    ASSERT_EQ(ParseXml(document, text).error, "");
    ASSERT_NE(document.getRootElement(), nullptr);
    EXPECT_STREQ(document.getRootElement()->getAttributeValue("a"), expected.c_str());
    // A hex escape in a C++ literal runs on as long as hex digits follow. The letters l and m end
    // it here; a name going on with a to f would need the literal split.
    EXPECT_NE(KivXmlFindChildElement(document.getRootElement(), "\xc3\xa9l\xc3\xa9ment", nullptr), nullptr);
  }
  // EBCDIC 1047: <a b="Z"/> followed by a line end (byte 0x15).
  const std::string ebcdic = "\x4c\x81\x40\x82\x7e\x7f\xe9\x7f\x61\x6e\x15";
  KivXmlDocument document;
  ASSERT_EQ(ParseXml(document, ebcdic).error, "");
  EXPECT_STREQ(document.getRootElement()->getName(), "a");
  EXPECT_STREQ(document.getRootElement()->getAttributeValue("b"), "Z");

  // In UTF-16, white space before the declaration makes it a processing instruction named xml.
  EXPECT_EQ(ParseXml(document, utf16(u" <?xml version=\"1.0\"?><r/>", false, true)).error, "RESERVED_PI_TARGET_NAME");
  // An upper-case declaration is a processing instruction before the root.
  ASSERT_EQ(ParseXml(document, "<?XML version=\"1.0\"?><r/>").error, "");
  // The declaration in capitals stays in the tree as a node, so the child list holds it and the
  // root.
  ASSERT_EQ(document.childList().size(), 2);
  EXPECT_STREQ(static_cast<KivXmlPII*>(NthNode(document.childList(), 0))->getTarget(), "XML");
}

TEST(XmlParserTest, DocumentTypeDeclarations) {
  KivXmlDocument document;
  ASSERT_EQ(ParseXml(document, "<!DOCTYPE root SYSTEM \"root.dtd\"><root/>").error, "");
  EXPECT_STREQ(document.getDocTypeName(), "root");
  // The identifier is the raw text between the name and the closing '>', with its leading blank
  // and its quotes as written.
  EXPECT_STREQ(document.getDocTypeId(), " SYSTEM \"root.dtd\"");
  ASSERT_EQ(ParseXml(document, "<!DOCTYPE r PUBLIC '-//A//B' 'r.dtd' [<!ENTITY x 'y'>]><r/>").error, "");
  // The '>' that ends the ENTITY declaration lies inside the brackets, so it does not close the
  // DOCTYPE.
  EXPECT_STREQ(document.getDocTypeId(), " PUBLIC '-//A//B' 'r.dtd' [<!ENTITY x 'y'>]");
  ASSERT_EQ(ParseXml(document, "<!DOCTYPE r><r/>").error, "");
  EXPECT_STREQ(document.getDocTypeName(), "r");
  // A DOCTYPE with nothing after its name gives an empty string, not null.
  EXPECT_STREQ(document.getDocTypeId(), "");
}

TEST(XmlParserTest, ErrorsAreNamedWithTheirLine) {
  // Rows with short texts end in blanks because length matters: "<a/>   ", seven bytes, gives
  // INVALID_DOCUMENT, while "<a></a>   ", ten bytes, reads without an error in a later test.
  // Without the padding a row could report that instead of the error it is about.
  const struct {
    const char* text;
    const char* error;
    int line;
  } cases[] = {
      {"<a></a", "INVALID_DOCUMENT", 1},
      {"<a/>   ", "INVALID_DOCUMENT", 1},
      {"\xef\xbb\xbf<a></a>", "INVALID_DOCUMENT", 1},
      {"  <a></a>", "INVALID_DOCUMENT", 1},
      {"<a>\n<b>\n</c></b></a>", "END_TAG_NOT_MATCHED", 3},
      {"<a>\r\n<b>\r\n</c></b></a>", "END_TAG_NOT_MATCHED", 3},
      {"<a>\r<b>\r</c></b></a>", "END_TAG_NOT_MATCHED", 3},
      {"<a>text and more", "END_OF_DOCUMENT_UNEXPECTED", 1},
      {"<a/><b/>  ", "END_OF_DOCUMENT_EXPECTED", 1},
      {"<!-- only a comment -->", "EMPTY_DOCUMENT", 1},
      {"<a x='1'y='2'/>", "INVALID_TAG_END", 1},
      {"<a x '1'/>    ", "EQUAL_SIGN_EXPECTED", 1},
      {"<a x=1/>      ", "INVALID_ATTRIBUTE_VALUE", 1},
      {"<a x='<'/>    ", "UNEXPECTED_TAG_SYMBOL", 1},
      {"<a x='&'/>    ", "INVALID_CHARREF_DECLARATION", 1},
      {"<a x='&#12'/> ", "INVALID_CHARREF_DECLARATION", 1},
      {"<a x='never ends", "EARLY_END_OF_DOCUMENT", 1},
      {"<a>50%</a>    ", "INVALID_REFERENCE_DECLARATION", 1},
      {"<a>&#12</a>   ", "INVALID_REFERENCE_DECLARATION", 1},
      {"<a>& b</a>    ", "INVALID_REFERENCE_DECLARATION", 1},
      {"<a><!-- x -- y --></a>", "INVALID_COMMENT_CHARS", 1},
      {"<a><!-- never ends", "EARLY_END_OF_DOCUMENT", 1},
      {"<a><![CDATA[never ends", "EARLY_END_OF_DOCUMENT", 1},
      {"<a><![CDATA[\x01]]></a>", "INVALID_CDATA", 1},
      {"<a><?pi never ends", "EARLY_END_OF_DOCUMENT", 1},
      {"<?xml version=1.0?><a/>", "INVALID_VERSION_INFO", 1},
      {"<?xml version='1.0\"?><a/>", "INVALID_VERSION_INFO", 1},
      {"<?xmlversion='1.0'?><a/>", "INVALID_VERSION_INFO", 1},
      {"<?xml version='1.0' encoding=UTF-8?><a/>", "INVALID_ENCODING_DECLARATION", 1},
      {"<?xml version='1.0' encoding='8bit'?><a/>", "INVALID_ENCODING_NAME", 1},
      {"<?xml version='1.0' standalone='maybe'?><a/>", "INVALID_SD_DECLARATION", 1},
      {"<?xml version='1.0' ?x><a/>", "INVALID_DECLARATION_END", 1},
      {"<a><?xml-model x?></a>", "RESERVED_PI_TARGET_NAME", 1},
      {"<a><1/></a>   ", "INVALID_TAG_NAME", 1},
      {"<a></1></a>   ", "INVALID_TAG_NAME", 1},
      {"<a><!x></a>   ", "INVALID_TAG_NAME", 1},
      {"<a></a  x>    ", "END_TAG_EXPECTED", 1},
      {"<!DOCTYPE 1><a/>", "INVALID_DOCTYPE_NAME", 1},
      {"<!DOCTYPE a SYSTEM x><a/>", "?", 1},
      {"<!DOCTYPE a PUBLIC '{' 'x'><a/>", "?", 1},
      {"<!DOCTYPE a PUBLIC 'p''x'><a/>", "?", 1},
      {"<!DOCTYPE a SYSTEM 'x", "EARLY_END_OF_DOCUMENT", 1},
      {"<!DOCTYPE a [ <!ENTITY", "EARLY_END_OF_DOCUMENT", 1},
  };
  for (const auto& c : cases) {
    // A fresh document for every row, so that the null root checked below comes from this parse
    // and not from an earlier one.
    KivXmlDocument document;
    const XmlParseOutcome outcome = ParseXml(document, c.text);
    EXPECT_EQ(outcome.error, c.error) << c.text;
    EXPECT_EQ(outcome.line, c.line) << c.text;
    // Level 1 belongs to the row "<a/><b/>  " alone, where content follows a complete root; every
    // other row expects level 2.
    EXPECT_EQ(outcome.level, outcome.code == KivXmlEndOfDocumentExpected ? 1 : 2) << c.text;
    // This holds even for "<a/><b/>  ", whose first element was already complete when the error
    // came.
    EXPECT_EQ(document.getRootElement(), nullptr) << c.text;
  }
  // Numbers without a named error, inside the range or beyond it, give null, so a caller has to
  // check before using the result as a string.
  EXPECT_EQ(KivXmlParseErrorName(8), nullptr);
  EXPECT_EQ(KivXmlParseErrorName(25), nullptr);
  EXPECT_EQ(KivXmlParseErrorName(99), nullptr);
}

TEST(XmlParserTest, WhatAFailedParseLeavesBehind) {
  KivXmlDocument document;
  // EMPTY_DOCUMENT keeps the prolog's comments and processing instructions.
  ASSERT_EQ(ParseXml(document, "<!--a--><?p d?>   ").error, "EMPTY_DOCUMENT");
  EXPECT_EQ(document.childList().size(), 2);
  // An error in a comment after the root keeps the document as built.
  ASSERT_EQ(ParseXml(document, "<r/><!-- never ends").error, "EARLY_END_OF_DOCUMENT");
  // Unlike the rows of the test above, the finished root survives here, so a non-null root does
  // not prove that the parse succeeded.
  EXPECT_NE(document.getRootElement(), nullptr);
  // The error state stays until cleared; reading does not clear it.
  EXPECT_TRUE(KivXmlHasParseError());
  std::istringstream good("<a></a>   ");
  // read() is called directly because ParseXml() starts from a cleared error state, as the last
  // line of this test shows. The old error is still reported although this text was read and has
  // its root, so code that calls read() itself must clear the state first.
  document.read(good);
  EXPECT_TRUE(KivXmlHasParseError());
  EXPECT_NE(document.getRootElement(), nullptr);
  EXPECT_EQ(ParseXml(document, "<a></a>   ").error, "");
}

TEST(XmlParserTest, MalformedBytesEndCleanly) {
  // Truncated multi-byte sequences, stray continuation bytes, surrogates, a NUL in the middle.
  const std::string texts[] = {
      std::string("<a>\xe4\xb8", 6) + "     ", "<a b='\xf0\x9f\x98'",   "<a>\x80\x80\xbf\xfe\xff</a>",
      std::string("<a>\0</a>    ", 12),        "<a>\xed\xa0\x80</a>  ", utf16(u"<a>\xd800</a>", false, true),
      std::string("\xff\xfe<\0a\0>\0", 8),
  };
  // Texts with a NUL are built with an explicit length, since a string made from a bare pointer
  // would end at the first NUL: "<a>", the NUL, "</a>" and four blanks make 12.
  for (const std::string& text : texts) {
    KivXmlDocument document;
    // The outcome is deliberately left unchecked: the test asks only that reading these bytes, and
    // writing whatever tree they leave, comes to an end without a crash.
    ParseXml(document, text);
    std::ostringstream out;
    document.write(out);
  }
}

TEST(XmlParserTest, DeepNestingEndsInANamedError) {
  // Text in each element keeps the written form on one line (no indentation to grow with depth).
  const auto nested = [](int depth) {
    // For depth 2 this gives "<e>t<e>t</e></e>".
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>t";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
  };
  KivXmlDocument document;
  // The limit is inclusive: exactly KivXmlMaxNesting open elements still read, and one more gives
  // the error below.
  ASSERT_EQ(ParseXml(document, nested(KivXmlMaxNesting)).error, "");
  // Written and destroyed at that depth without recursion.
  EXPECT_EQ(Written(document), "<?xml version=\"1.0\"?>\n" + nested(KivXmlMaxNesting) + "\n");
  EXPECT_EQ(ParseXml(document, nested(KivXmlMaxNesting + 1)).error, "NESTING_TOO_DEEP");
  // The tree of the successful parse before is gone too; the failed read does not fall back to it.
  EXPECT_EQ(document.getRootElement(), nullptr);
  // Elements left open when the input ends are released.
  std::string unclosed;
  // The count has to stay within KivXmlMaxNesting, or the parse would stop with NESTING_TOO_DEEP
  // before it reached the end of the input. The check sees only the error name; elements not
  // released would show up under a leak checker.
  for (int i = 0; i < 5000; ++i) unclosed += "<e>";
  EXPECT_EQ(ParseXml(document, unclosed).error, "END_OF_DOCUMENT_UNEXPECTED");
}

// A document that records its hooks and lets elements named "own" make their own children.
class RecordingDocument : public KivXmlDocument {
public:
  // The hooks append in the order they are called, copying names and texts into strings, so the
  // record does not depend on the nodes living on.
  std::vector<std::string> events;
  void elementStarted(KivXmlElementI* e) override { events.push_back(std::string("start ") + e->getName()); }
  void attributeAdded(KivXmlElementI*, KivXmlAttributeI* a) override {
    events.push_back(std::string("attribute ") + a->getName());
  }
  void elementEnded(KivXmlElementI* e) override { events.push_back(std::string("end ") + e->getName()); }
  void textAdded(KivXmlTextI* t) override { events.push_back(std::string("text ") + t->getText()); }
  void commentAdded(KivXmlCommentI*) override { events.push_back("comment"); }
  void charRefAdded(KivXmlCharRefI*) override { events.push_back("charref"); }
  void cdataAdded(KivXmlCDataI*) override { events.push_back("cdata"); }
};

class OwnChildren : public KivXmlElement {
public:
  using KivXmlElement::KivXmlElement;
  // Overriding this factory passes the class on: a child made by an OwnChildren is an OwnChildren
  // as well, and so are its own children.
  KivXmlElementI* createChildElement(const char* name) override { return new OwnChildren(name); }
};

class OwnChildrenDocument : public KivXmlDocument {
public:
  // The name arrives as a string this method has to release, unlike the const name of
  // createChildElement(). It is freed only after the element is built, and the element must hold
  // its own copy for getName() to work later.
  KivXmlElementI* createElement(char* name) override {
    auto* element = new OwnChildren(name);
    KivXmlFreeString(name);
    return element;
  }
};

TEST(XmlParserTest, NodesComeFromTheFactoriesWithHooks) {
  RecordingDocument document;
  // &#1; stays a reference and calls charRefAdded(), while &gt; becomes a character and calls
  // textAdded(). The start hook comes before the attribute's, and the empty <b/> still gets both a
  // start and an end.
  ASSERT_EQ(ParseXml(document, "<a x='1'>t<!--c--><![CDATA[d]]>&#1;&gt;<b/></a>").error, "");
  EXPECT_EQ(document.events, (std::vector<std::string>{"start a", "attribute x", "text t", "comment", "cdata",
                                                       "charref", "text >", "start b", "end b", "end a"}));
  OwnChildrenDocument own;
  ASSERT_EQ(ParseXml(own, "<a><b><c/></b></a>").error, "");
  KivXmlElementI* c = KivXmlFindChildElement(KivXmlFindChildElement(own.getRootElement(), "b", nullptr), "c", nullptr);
  // The cast gives null both for another class and for a c that was not found, so this one check
  // covers the lookup as well.
  EXPECT_NE(dynamic_cast<OwnChildren*>(c), nullptr);
}

}  // namespace

// Long attribute values in both quotes, with references, the other quote and characters beyond
// ASCII: the value read is the text built beside it, unit by unit.
TEST(XmlParserTest, LongAttributeValuesReadWhole) {
  const struct {
    const char* unit;      // as written in the document
    const char* expected;  // as the value holds it
  } pieces[] = {
      {"plain text ", "plain text "},
      {"a&amp;b", "a&b"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"x&#233;y", "x&#233;y"},
      {"&foo;", "&foo;"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"&#65;&#x42;", "AB"},
      {"line\nbreak", "line\nbreak"},
  };
  // Each quote takes a turn as the delimiter, with the other one then appearing inside the value
  // as plain text.
  for (const char quote : {'"', '\''}) {
    std::string written;
    std::string expected;
    // The size is measured on the written form, as the expected one grows more slowly: a&amp;b is
    // seven bytes written and three as read. After the eighth piece the index wraps, so repeat 8
    // uses "plain text " again.
    for (int repeat = 0; written.size() < 300000; ++repeat) {
      const auto& piece = pieces[repeat % (sizeof pieces / sizeof pieces[0])];
      written += piece.unit;
      expected += piece.expected;
      // The quote that does not close the value is text inside it.
      written += quote == '"' ? '\'' : '"';
      expected += quote == '"' ? '\'' : '"';
    }
    KivXmlDocument document;
    // The leading std::string makes each + a concatenation; a literal plus the char quote would be
    // pointer arithmetic.
    const std::string text = std::string("<a v=") + quote + written + quote + " w='2'/>";
    ASSERT_EQ(ParseXml(document, text).error, "") << quote;
    ASSERT_NE(document.getRootElement(), nullptr);
    // Compared as a plain condition, so that a mismatch does not print two strings of several
    // hundred thousand characters.
    EXPECT_TRUE(document.getRootElement()->getAttributeValue("v") == expected) << quote;
    // The attribute after the long value shows that reading went on right behind its closing
    // quote.
    EXPECT_STREQ(document.getRootElement()->getAttributeValue("w"), "2");
  }
}
