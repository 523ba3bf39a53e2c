// Writing documents as text, and reading back what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>

#include "kivxml/xml_writer.h"
#include "xml_test_support.h"

namespace {

// Compares the exact text that the writer produces with expected strings, then parses such text
// again and checks that nothing changed. Small documents fix the layout, the escapes, the document
// type and kept white space, and a deeply nested one bounds the size of the output. The last test
// runs a table through parse, write, parse and write, with canonical turning both parsed trees
// into comparable text. The tests share the writer's indentation counter, so one that changes it
// must set it back to 0.
TEST(XmlWriterTest, LayoutOfDocumentsAndElements) {
  KivXmlDocument empty;
  EXPECT_EQ(Written(empty), "<?xml version=\"1.0\"?>\n");

  KivXmlDocument document;
  auto* config = new KivXmlElement("config");
  auto* setting = new KivXmlElement("setting");
  setting->appendAttribute(new KivXmlAttribute("name", "a<b"));
  config->addChild(setting);
  document.addChild(config);
  EXPECT_EQ(Written(document),
            "<?xml version=\"1.0\"?>\n"
            "<config>\n"
            "  <setting name=\"a&lt;b\"/>\n"
            "</config>\n");

  // A quotation mark in a value is escaped so that the value reads back.
  std::ostringstream attribute;
  KivXmlWriteAttribute(attribute, "v", "say \"x\" & <y>");
  EXPECT_EQ(attribute.str(), "v=\"say &quot;x&quot; &amp; &lt;y&gt;\"");
  std::ostringstream nullValue;
  KivXmlWriteAttribute(nullValue, "v", nullptr);
  EXPECT_EQ(nullValue.str(), "v=\"\"");

  // A single element uses the counter as it stands.
  KivXmlSetIndentation(4);
  // The 4 comes back as four blanks: the counter is in blanks, not levels, and one level of a
  // document adds two.
  std::ostringstream single;
  KivXmlElement("x").write(single);
  EXPECT_EQ(single.str(), "    <x/>\n");
  // The counter belongs to no single element or document, so it has to be put back by hand; a
  // later test expects it to read 0.
  KivXmlSetIndentation(0);

  std::ostringstream comment;
  KivXmlComment().write(comment);
  EXPECT_EQ(comment.str(), "<!---->\n");
}

TEST(XmlWriterTest, ElementsHoldingTextAreWrittenOnOneStretch) {
  KivXmlDocument document;
  ASSERT_EQ(ParseXml(document,
                     "<?xml version='1.0'?><!DOCTYPE c SYSTEM 'c.dtd'><!--top--><c><v>x &amp; 50&#37;"
                     "<i/>&#233;<![CDATA[<raw>]]></v><w><?p d?><z/></w></c>")
                .error,
            "");
  // One text child is enough to keep all of the v element on one line, since a line end added
  // there would become part of its content. The w element holds only an instruction and an
  // element, so it is laid out: z gets four blanks, the instruction none. The two numeric
  // references stay references instead of turning into characters.
  EXPECT_EQ(Written(document),
            "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE c SYSTEM 'c.dtd'>\n"
            "<!--top-->\n"
            "<c>\n"
            "  <v>x &amp; 50&#37;<i/>&#233;<![CDATA[<raw>]]></v>\n"
            "  <w>\n"
            "<?p d?>\n"
            "    <z/>\n"
            "  </w>\n"
            "</c>\n");
}

TEST(XmlWriterTest, DocumentTypesAndKeptWhiteSpaceComeBackUnchanged) {
  // The declaration of a name alone gains no blank; an identifier keeps its own white space.
  const std::pair<const char*, const char*> docTypes[] = {
      {"<!DOCTYPE r><r/>", "<!DOCTYPE r>\n"},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r/>", "<!DOCTYPE r SYSTEM 'r.dtd'>\n"},
      {"<!DOCTYPE r\n  SYSTEM 'r.dtd' ><r/>", "<!DOCTYPE r\n  SYSTEM 'r.dtd' >\n"},
      {"<!DOCTYPE r!junk><r/>", "<!DOCTYPE r!junk>\n"},
  };
  for (const auto& [text, line] : docTypes) {
    KivXmlDocument document;
    ASSERT_EQ(ParseXml(document, text).error, "") << text;
    const std::string written = Written(document);
    // The third row shows that nothing between the name and the closing bracket is tidied up: the
    // line end, the two blanks after it and the blank after the identifier all come back.
    EXPECT_EQ(written, std::string("<?xml version=\"1.0\"?>\n") + line + "<r/>\n") << text;
    KivXmlDocument again;
    ASSERT_EQ(ParseXml(again, written).error, "");
    EXPECT_STREQ(again.getDocTypeId(), document.getDocTypeId()) << text;
  }

  // An identifier set in code is kept apart from the name.
  KivXmlDocument typed;
  typed.adoptDocType(KivXmlNewString("r"), KivXmlNewString("SYSTEM 'r.dtd'"));
  EXPECT_EQ(Written(typed), "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM 'r.dtd'>\n");

  // Inside an element that keeps its white space nothing is added, at any depth below it; its
  // siblings are laid out as usual.
  KivXmlDocument kept;
  ASSERT_EQ(ParseXml(kept, "<r><a xml:space='preserve'><b/><c><d/></c></a><e><f/></e></r>").error, "");
  // The d element has no attribute of its own and still gets no line ends, so the setting reaches
  // down from a through c. The e element after it returns to two blanks a level.
  EXPECT_EQ(Written(kept),
            "<?xml version=\"1.0\"?>\n"
            "<r>\n"
            "  <a xml:space=\"preserve\"><b/><c><d/></c></a>\n"
            "  <e>\n"
            "    <f/>\n"
            "  </e>\n"
            "</r>\n");
  // An element built in code asks for it by its attribute alone.
  auto* built = new KivXmlElement("a");
  built->appendAttribute(new KivXmlAttribute("xml:space", "preserve"));
  built->addChild(new KivXmlElement("b"));
  KivXmlDocument made;
  made.addChild(built);
  EXPECT_EQ(Written(made), "<?xml version=\"1.0\"?>\n<a xml:space=\"preserve\"><b/></a>\n");
  auto* other = new KivXmlElement("a");
  // The value counts, not the presence of the attribute: "default" gets the usual line ends and
  // indentation.
  other->appendAttribute(new KivXmlAttribute("xml:space", "default"));
  other->addChild(new KivXmlElement("b"));
  KivXmlDocument laidOut;
  laidOut.addChild(other);
  EXPECT_EQ(Written(laidOut), "<?xml version=\"1.0\"?>\n<a xml:space=\"default\">\n  <b/>\n</a>\n");
}

TEST(XmlWriterTest, DeepDocumentsAreWrittenInProportionToTheirSize) {
  constexpr int Depth = 3000;
  std::string text;
  for (int i = 0; i < Depth; ++i) text += "<e>";
  for (int i = 0; i < Depth; ++i) text += "</e>";
  KivXmlDocument document;
  ASSERT_EQ(ParseXml(document, text).error, "");
  // Indentation that grew with every level would make about 18 million characters here: two lines
  // for each of 3000 levels, at two blanks a level. The bound comes to 420100; 64 is 32 levels of
  // two blanks, and 6 leaves room for the closing tag and its line end.
  const std::string written = Written(document);
  // Two lines an element, none wider than the indentation of 32 levels and its tag.
  EXPECT_LE(written.size(), static_cast<std::size_t>(Depth) * 2 * (64 + 6) + 100);
  std::istringstream lines(written);
  std::string line;
  std::getline(lines, line);  // the declaration
  // Forty levels go past the limit: level 31 has 62 blanks, level 32 has 64, and level 39 still
  // has 64.
  for (int level = 0; level < 40; ++level) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, std::string(2 * std::min(level, 32), ' ') + "<e>") << level;
  }
  // It reads back to the same nesting.
  KivXmlDocument again;
  ASSERT_EQ(ParseXml(again, written).error, "");
  int depth = 0;
  for (const KivXmlElementI* e = again.getRootElement(); e != nullptr;) {
    ++depth;
    const KivXmlElementI* next = nullptr;
    // The layout puts white-space texts beside the child element, so the list is searched by kind.
    // Each level holds at most one element, so keeping the last match is enough.
    for (const KivXmlNodeList::Cell* c = static_cast<const KivXmlElement*>(e)->childList().first(); c != nullptr;
         c = c->next)
      if (c->node->getType() == KivXmlElementNode) next = static_cast<const KivXmlElementI*>(c->node);
    e = next;
  }
  EXPECT_EQ(depth, Depth);
  EXPECT_EQ(KivXmlGetIndentation(), 0u);
}

// The document as a canonical text: the kinds and texts of every node, white-space-only text left
// out (the writer's layout adds it between elements).
std::string canonical(KivXmlDocument& document) {
  std::string out = std::string("version ") + document.getVersion() + "\n";
  if (document.getDocTypeName() != nullptr)
    out += std::string("doctype ") + document.getDocTypeName() + "|" + document.getDocTypeId() + "\n";
  struct Item {
    KivXmlNodeI* node;
    int depth;
  };
  // An explicit stack keeps the walk free of recursion. Children are pushed from last to first, so
  // the first is popped next and lines come out in document order: an element a holding the text x
  // and then an element b gives "element a", " text x", " element b".
  std::vector<Item> stack;
  for (int i = document.childList().size() - 1; i >= 0; --i) stack.push_back({NthNode(document.childList(), i), 0});
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    std::string line(item.depth, ' ');
    // Null and empty texts stay distinct: an absent value shows as "(null)", an empty one as
    // nothing.
    const auto text = [](const char* t) { return std::string(t != nullptr ? t : "(null)"); };
    switch (item.node->getType()) {
      case KivXmlElementNode: {
        auto* e = static_cast<KivXmlElementI*>(item.node);
        line += "element " + text(e->getName());
        KivXmlNodeIterator attributes(e->getAttributes());
        while (attributes.hasNext()) {
          auto* a = static_cast<KivXmlAttributeI*>(attributes.next());
          line += " " + text(a->getName()) + "=" + text(a->getValue());
        }
        const auto& children = static_cast<KivXmlElement*>(e)->childList();
        for (int i = children.size() - 1; i >= 0; --i) stack.push_back({NthNode(children, i), item.depth + 1});
        break;
      }
      case KivXmlTextNode: {
        const std::string t = text(static_cast<KivXmlTextI*>(item.node)->getText());
        // The continue leaves the switch and goes on with the while loop, so the line is not
        // appended. An empty text gives npos too and is left out the same way.
        if (t.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        line += "text " + t;
        break;
      }
      case KivXmlCommentNode:
        line += "comment " + text(static_cast<KivXmlCommentI*>(item.node)->getText());
        break;
      case KivXmlCDataNode:
        line += "cdata " + text(static_cast<KivXmlCDataI*>(item.node)->getText());
        break;
      case KivXmlPINode:
        line += "pi " + text(static_cast<KivXmlPII*>(item.node)->getTarget()) + " " +
                text(static_cast<KivXmlPII*>(item.node)->getData());
        break;
      default: {
        // The cast is unchecked, so this branch relies on character references being the one kind
        // left.
        auto* r = static_cast<KivXmlCharRefI*>(item.node);
        line += "charref " + std::to_string(r->getCode()) + " " + text(r->getName());
      }
    }
    out += line + "\n";
  }
  return out;
}

TEST(XmlWriterTest, RoundTripsGiveTheSameDocument) {
  const char* texts[] = {
      "<a/>    ",
      "<?xml version='1.1'?><a/>",
      "<!DOCTYPE a PUBLIC '-//X//Y' 'a.dtd' [<!ELEMENT a ANY>]><a/>",
      "<!--c1--><?pi data here?><a b=\"1\" c='two words'/><!--after-->",
      "<a v='quote \" apostrophe &apos; amp &amp; lt &lt; gt &gt; tab\tcr\rlf\n'/>",
      "<a v='&#233; &unknown; &#x41;'/>",
      "<config>\n  <category name='x'>\n    <setting name='s' value='1'/>\n  </category>\n</config>",
      "<a>text<b>inner<c/>tail</b> and &lt;more&gt; &#233;&copy;</a>",
      "<a><b><c><d/></c></b></a>",
      "<a><![CDATA[ <not> & markup ]]>x</a>",
      "<a>\r\n  line\r\n</a>",
      "<a xml:space='preserve'>  </a>",
      "<r>\xe4\xb8\xad\xf0\x9f\x98\x80<\xc3\xa9/></r>",
  };
  for (const char* text : texts) {
    KivXmlDocument first;
    ASSERT_EQ(ParseXml(first, text).error, "") << text;
    // The comparison below is between two parsed trees, not with the source text, because writing
    // changes the form: single quotes around attribute values become double ones, and line ends
    // are added between elements.
    const std::string written = Written(first);
    KivXmlDocument second;
    ASSERT_EQ(ParseXml(second, written).error, "") << written;
    EXPECT_EQ(canonical(second), canonical(first)) << text;
    // Writing what was read back gives the same text again.
    EXPECT_EQ(Written(second), written) << text;
  }
}

}  // namespace
