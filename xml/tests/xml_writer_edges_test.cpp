// Trees built in code whose texts XML markup cannot hold as they are: each node is written so that
// it reads back with every character, or the write fails on the stream; and trees far deeper than
// the parser reads, written and destroyed without recursion.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "xml_test_support.h"

namespace xml_writer_edges_test {

// Builds node trees in memory, writes each to a string stream, and checks either that the stream
// has failed or that the text parses again. The node functions return fresh nodes for addChild,
// and contentOf flattens the children of the root read back into one string to compare with the
// table. Two tests run tables, for single nodes and then whole documents; the last builds a chain
// of 100000 elements to try writing, the parser's depth limit and clearing.
std::string orEmpty(const char* text) { return text != nullptr ? text : ""; }

// The characters of the children of the element, texts and CDATA sections alike, with the kind of
// each other child in brackets.
std::string contentOf(const KivXmlElementI* element) {
  // Texts and CDATA sections are joined without a mark between them, so the result does not depend
  // on how the writer divides a text. A CDATA section cannot hold "]]>" itself; however "a]]>b" is
  // split to get past that, it reads here as "a]]>b".
  std::string out;
  KivXmlNodeIterator children(element->getChildren());
  while (children.hasNext()) {
    KivXmlNodeI* child = children.next();
    switch (child->getType()) {
      case KivXmlTextNode:
      case KivXmlCDataNode:
        out += orEmpty(static_cast<KivXmlTextualI*>(child)->getText());
        break;
      case KivXmlCommentNode:
        out += "[comment " + orEmpty(static_cast<KivXmlCommentI*>(child)->getText()) + "]";
        break;
      case KivXmlPINode:
        out += "[pi " + orEmpty(static_cast<KivXmlPII*>(child)->getTarget()) + " " +
               orEmpty(static_cast<KivXmlPII*>(child)->getData()) + "]";
        break;
      case KivXmlElementNode:
        out += "[element " + orEmpty(static_cast<KivXmlElementI*>(child)->getName()) + "]";
        break;
      default:
        // Character references end up here, so a case that expects "[other]" shows that a node of
        // a further kind came back, without checking its name or code.
        out += "[other]";
    }
  }
  return out;
}

KivXmlNodeI* cdata(const char* text) {
  auto* node = new KivXmlCData();
  node->setText(text);
  return node;
}
KivXmlNodeI* comment(const char* text) {
  auto* node = new KivXmlComment();
  node->setText(text);
  return node;
}
KivXmlNodeI* pi(const char* target, const char* data) {
  auto* node = new KivXmlPI();
  node->setTarget(target);
  node->setData(data);
  return node;
}

// A reference by the name, or (name null) by the code.
KivXmlNodeI* charRef(const char* name, int code) {
  auto* node = new KivXmlCharRef();
  // The null test decides, not the length: charRef("", -1) takes the branch of the name, leaves
  // the -1 unused and so tries an empty name.
  if (name == nullptr) {
    node->setCode(code);
  } else {
    node->adoptName(KivXmlNewString(name));
  }
  return node;
}

TEST(XmlWriterEdgesTest, NodesReadBackWithEveryCharacterOrTheWriteFails) {
  struct Case {
    const char* what;
    // A function rather than a node, so that each node is created when its case runs and goes
    // straight into that case's document.
    std::function<KivXmlNodeI*()> make;
    const char* content;  // what the root holds when read back; null: the write must fail
  };
  // A comment can hold neither "--" nor a dash at its end, and an instruction cannot hold "?>";
  // XML has no escape for these, so their rows expect a failed write. In "a\x01z\x1f" the z ends
  // the hexadecimal escape; a letter from a to f in its place would be read as part of the number.
  const Case cases[] = {
      {"cdata holding the end marker", [] { return cdata("a]]>b"); }, "a]]>b"},
      {"cdata holding the end marker twice", [] { return cdata("]]>]]]>"); }, "]]>]]]>"},
      {"cdata ending in brackets", [] { return cdata("x]]"); }, "x]]"},
      {"cdata holding control characters", [] { return cdata("a\x01z\x1f"); }, "a\x01z\x1f"},
      {"cdata holding markup", [] { return cdata("<a>&amp;</a>"); }, "<a>&amp;</a>"},
      {"comment with a single dash", [] { return comment("a-b"); }, "[comment a-b]"},
      {"comment holding two dashes", [] { return comment("a--b"); }, nullptr},
      {"comment ending in a dash", [] { return comment("a-"); }, nullptr},
      {"processing instruction", [] { return pi("p", "a ? > b"); }, "[pi p a ? > b]"},
      {"processing instruction of the style sheet", [] { return pi("xml-stylesheet", "x"); }, "[pi xml-stylesheet x]"},
      {"processing instruction holding its end", [] { return pi("p", "a?>b"); }, nullptr},
      {"processing instruction named xml", [] { return pi("xml", "x"); }, nullptr},
      {"processing instruction whose target is no name", [] { return pi("1p", "x"); }, nullptr},
      {"element whose name holds a blank", [] { return new KivXmlElement("a b"); }, nullptr},
      {"element without name", [] { return new KivXmlElement(nullptr); }, nullptr},
      {"reference by a name", [] { return charRef("nbsp", 0); }, "[other]"},
      {"reference by a code", [] { return charRef(nullptr, 0x10FFFF); }, "[other]"},
      {"reference whose name holds a blank", [] { return charRef("a b", 0); }, nullptr},
      {"reference whose name is empty", [] { return charRef("", -1); }, nullptr},
      {"element with a non-ASCII name", [] { return new KivXmlElement("\xc3\xa9l\xe4\xb8\xad"); },
       "[element \xc3\xa9l\xe4\xb8\xad]"},
  };
  for (const Case& c : cases) {
    KivXmlDocument document;
    auto* root = new KivXmlElement("r");
    root->addChild(c.make());
    document.addChild(root);
    std::ostringstream out;
    document.write(out);
    if (c.content == nullptr) {
      EXPECT_TRUE(out.fail()) << c.what << ": " << out.str();
      continue;
    }
    EXPECT_FALSE(out.fail()) << c.what;
    KivXmlDocument back;
    const std::string error = ParseXml(back, out.str()).error;
    // contentOf calls the root without a null test, so a text that fails to parse is reported and
    // skipped before it. ADD_FAILURE does not end the test, and the remaining cases still run.
    if (!error.empty()) {
      ADD_FAILURE() << c.what << " reads back as " << error << ": " << out.str();
      continue;
    }
    std::string content = contentOf(back.getRootElement());
    // The layout of an element without text adds line ends and indentation around its child.
    if (c.content[0] == '[') {
      // A child element that comes back as "\n  [element x]\n" is cut to "[element x]". The CDATA
      // rows do not start with an opening bracket and are compared untrimmed. If nothing but
      // blanks came back, the first erase empties the string, npos + 1 wraps to 0 in the second,
      // and the comparison fails.
      content.erase(0, content.find_first_not_of(" \n"));
      content.erase(content.find_last_not_of(" \n") + 1);
    }
    EXPECT_EQ(content, c.content) << c.what << ": " << out.str();
  }

  // An attribute whose name is no name fails the write; one whose value holds any character of
  // the name's neighbours reads back.
  const std::pair<const char*, bool> names[] = {{"1a", false}, {"a b", false}, {"", false}, {"a:b-c.d", true}};
  for (const auto& [name, ok] : names) {
    KivXmlDocument document;
    auto* root = new KivXmlElement("r");
    root->appendAttribute(new KivXmlAttribute(name, "v\"'&<>"));
    document.addChild(root);
    std::ostringstream out;
    document.write(out);
    EXPECT_EQ(out.fail(), !ok) << name;
    if (!ok) continue;
    KivXmlDocument back;
    // ASSERT ends the whole test here, because the next line goes through the root element, which
    // a failed parse need not have supplied.
    ASSERT_EQ(ParseXml(back, out.str()).error, "") << out.str();
    EXPECT_STREQ(back.getRootElement()->getAttributeValue(name), "v\"'&<>");
  }
}

TEST(XmlWriterEdgesTest, DocumentsHoldOneElementAndNoTextOutsideIt) {
  struct Case {
    const char* what;
    std::function<void(KivXmlDocument&)> fill;
    bool writes;
  };
  // Rows that use this function capture it by reference, which holds because the table and the
  // loop that calls them stay within this test.
  auto text = [](const char* value) {
    auto* node = new KivXmlText();
    node->setText(value);
    return node;
  };
  // White space is the one text accepted beside the root: " \n" writes, "x" does not, and a CDATA
  // section or a character reference fails even after a complete root element. A quotation mark or
  // a blank in the version, or a digit at the start of the document type's name, has to fail as
  // well.
  const Case cases[] = {
      {"comments and instructions around the root",
       [](KivXmlDocument& d) {
         d.addChild(comment("c"));
         d.addChild(new KivXmlElement("r"));
         d.addChild(pi("p", "d"));
       },
       true},
      {"white space beside the root",
       [&](KivXmlDocument& d) {
         d.addChild(text(" \n"));
         d.addChild(new KivXmlElement("r"));
       },
       true},
      {"two elements",
       [](KivXmlDocument& d) {
         d.addChild(new KivXmlElement("r"));
         d.addChild(new KivXmlElement("s"));
       },
       false},
      {"text before the root",
       [&](KivXmlDocument& d) {
         d.addChild(text("x"));
         d.addChild(new KivXmlElement("r"));
       },
       false},
      {"a CDATA section after the root",
       [](KivXmlDocument& d) {
         d.addChild(new KivXmlElement("r"));
         d.addChild(cdata("x"));
       },
       false},
      {"a version of version characters",
       [](KivXmlDocument& d) {
         d.adoptVersion(KivXmlNewString("1.1-a_b:c"));
         d.addChild(new KivXmlElement("r"));
       },
       true},
      {"a version holding a quotation mark",
       [](KivXmlDocument& d) {
         d.adoptVersion(KivXmlNewString("1\"0"));
         d.addChild(new KivXmlElement("r"));
       },
       false},
      {"a version holding a blank",
       [](KivXmlDocument& d) {
         d.adoptVersion(KivXmlNewString("1 0"));
         d.addChild(new KivXmlElement("r"));
       },
       false},
      {"a document type named by a name",
       [](KivXmlDocument& d) {
         d.adoptDocType(KivXmlNewString("r"), KivXmlNewString("SYSTEM 'r.dtd'"));
         d.addChild(new KivXmlElement("r"));
       },
       true},
      {"a document type whose name is no name",
       [](KivXmlDocument& d) {
         d.adoptDocType(KivXmlNewString("1r"), nullptr);
         d.addChild(new KivXmlElement("r"));
       },
       false},
      {"a character reference after the root",
       [](KivXmlDocument& d) {
         d.addChild(new KivXmlElement("r"));
         auto* ref = new KivXmlCharRef();
         ref->setCode(233);
         d.addChild(ref);
       },
       false},
  };
  for (const Case& c : cases) {
    KivXmlDocument document;
    c.fill(document);
    std::ostringstream out;
    document.write(out);
    EXPECT_EQ(out.fail(), !c.writes) << c.what << ": " << out.str();
    if (!c.writes) continue;
    KivXmlDocument back;
    EXPECT_EQ(ParseXml(back, out.str()).error, "") << c.what << ": " << out.str();
  }
}

TEST(XmlWriterEdgesTest, TreesOfAHundredThousandLevelsAreWrittenAndDestroyed) {
  constexpr int Depth = 100000;
  KivXmlDocument document;
  auto* root = new KivXmlElement("e");
  document.addChild(root);
  KivXmlElement* leaf = root;
  // Starts at 1 because the root is the first level, which gives 100000 elements in all. Keeping
  // the leaf at hand lets each step append directly, with no walk down from the root.
  for (int i = 1; i < Depth; ++i) {
    auto* child = new KivXmlElement("e");
    leaf->addChild(child);
    leaf = child;
  }
  auto* text = new KivXmlText();
  text->setText("deep");
  leaf->addChild(text);
  std::ostringstream out;
  document.write(out);
  ASSERT_FALSE(out.fail());
  const std::string written = out.str();
  // An element holding text is written without added line breaks, so the innermost tags and "deep"
  // can be found as one string.
  EXPECT_NE(written.find("<e>deep</e>"), std::string::npos);
  // Deeper than the parser reads: a named error, not an overflow.
  KivXmlDocument back;
  EXPECT_EQ(ParseXml(back, written).error, "NESTING_TOO_DEEP");
  // Clearing here destroys all levels while the document itself still exists, so that the missing
  // root can be checked afterwards. One call per level would mean 100000 nested calls.
  document.clear();
  EXPECT_EQ(document.getRootElement(), nullptr);
}

}  // namespace xml_writer_edges_test
