// Reading XML text into documents: the tree built, references, encodings and the named errors.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "kivxml/xml_document.h"

namespace {

// Parses the text with a cleared error state; the error's name ("" for none, "?" without name).
std::string parse(KivXmlDocument& document, const std::string& text, int* line = nullptr, int* level = nullptr) {
  KivXmlClearParseError();
  std::istringstream in(text);
  document.read(in);
  if (!KivXmlHasParseError()) return "";
  int l = 0, code = 0, at = 0;
  const char* name = KivXmlGetParseError(l, code, at);
  if (line != nullptr) *line = at;
  if (level != nullptr) *level = l;
  return name != nullptr ? name : "?";
}

TEST(XmlParserTest, SettingsDocumentsBecomeTrees) {
  KivXmlDocument document;
  EXPECT_STREQ(document.getVersion(), "1.0");
  const std::string text =
      "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone='yes'?>\n"
      "<!-- settings -->\n"
      "<settings version='2'>\n"
      "  <category name=\"language\">\n"
      "    <setting name=\"displayPrecision\" type=\"int\" value=\"3\"/>\n"
      "    <!-- a note --><setting name=\"tmpDir\" value=\"a&amp;b &#x41;&gt; &#233; &foo;\"/>\n"
      "  </category>\n"
      "  <category name=\"sorvo\"><![CDATA[x < y]]></category>\n"
      "</settings>\n";
  ASSERT_EQ(parse(document, text), "");
  EXPECT_STREQ(document.getVersion(), "1.1");
  const KivXmlElement* root = document.getRootElement();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->getName(), "settings");
  EXPECT_STREQ(root->getAttributeValue("version"), "2");
  EXPECT_EQ(root->getAttributeValue("none"), nullptr);
  ASSERT_EQ(document.getChildren().size(), 2u);
  EXPECT_EQ(document.getChildren()[0]->getType(), KivXmlCommentNode);

  const KivXmlElement* language = KivXmlFindChildElement(root, "category", nullptr);
  ASSERT_NE(language, nullptr);
  EXPECT_STREQ(language->getAttributeValue("name"), "language");
  const KivXmlElement* first = KivXmlFindChildElement(language, "setting", nullptr);
  const KivXmlElement* second = KivXmlFindChildElement(language, "setting", first);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(KivXmlFindChildElement(language, "setting", second), nullptr);
  EXPECT_STREQ(first->getAttributeValue("type"), "int");
  // Known references become their characters; others stay as written.
  EXPECT_STREQ(second->getAttributeValue("value"), "a&b A> &#233; &foo;");
  const KivXmlElement* sorvo = KivXmlFindChildElement(root, "category", language);
  ASSERT_NE(sorvo, nullptr);
  EXPECT_STREQ(sorvo->getCData(), "x < y");
  EXPECT_EQ(KivXmlFindChildElement(root, "category", sorvo), nullptr);
  // A child that is not one of the parent's answers nothing.
  EXPECT_EQ(KivXmlFindChildElement(root, "setting", first), nullptr);
}

TEST(XmlParserTest, ContentKeepsTextAndUnknownReferences) {
  KivXmlDocument document;
  ASSERT_EQ(parse(document, "<a>1&lt;2&#233;<b x='1' x='2'/> </a>"), "");
  const KivXmlElement* root = document.getRootElement();
  ASSERT_NE(root, nullptr);
  const auto& children = root->getChildren();
  ASSERT_EQ(children.size(), 6u);
  EXPECT_STREQ(static_cast<const KivXmlText*>(children[0].get())->getText(), "1");
  EXPECT_STREQ(static_cast<const KivXmlText*>(children[1].get())->getText(), "<");
  EXPECT_STREQ(static_cast<const KivXmlText*>(children[2].get())->getText(), "2");
  ASSERT_EQ(children[3]->getType(), KivXmlCharRefNode);
  EXPECT_EQ(static_cast<const KivXmlCharRef*>(children[3].get())->getCode(), 233);
  // The first of two attributes of one name is found.
  EXPECT_STREQ(static_cast<const KivXmlElement*>(children[4].get())->getAttributeValue("x"), "1");
  EXPECT_EQ(children[5]->getType(), KivXmlTextNode);
}

TEST(XmlParserTest, DocumentTypeAndEncodings) {
  KivXmlDocument document;
  ASSERT_EQ(parse(document, "<!DOCTYPE root SYSTEM \"root.dtd\"><root/>"), "");
  EXPECT_STREQ(document.getDocTypeName(), "root");
  EXPECT_STREQ(document.getDocTypeId(), " SYSTEM \"root.dtd\"");
  ASSERT_NE(document.getRootElement(), nullptr);

  // UTF-16 with a little-endian byte-order mark, and big-endian without one.
  const std::string plain = "<?xml version=\"1.0\"?><r a=\"\xc3\xa9\"/>";
  std::string little("\xff\xfe", 2), big;
  const std::u16string units = u"<?xml version=\"1.0\"?><r a=\"\u00e9\"/>";
  for (char16_t u : units) {
    little.push_back(static_cast<char>(u & 0xFF));
    little.push_back(static_cast<char>(u >> 8));
    big.push_back(static_cast<char>(u >> 8));
    big.push_back(static_cast<char>(u & 0xFF));
  }
  for (const std::string& text : {plain, little, big}) {
    ASSERT_EQ(parse(document, text), "");
    ASSERT_NE(document.getRootElement(), nullptr);
    EXPECT_STREQ(document.getRootElement()->getAttributeValue("a"), "\xc3\xa9");
  }
  // An upper-case declaration is a processing instruction before the root.
  ASSERT_EQ(parse(document, "<?XML version=\"1.0\"?><r/>"), "");
  ASSERT_EQ(document.getChildren().size(), 2u);
  EXPECT_STREQ(static_cast<const KivXmlPI*>(document.getChildren()[0].get())->getTarget(), "XML");
}

TEST(XmlParserTest, ErrorsAreNamedWithTheirLine) {
  // text, error name, line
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
      {"<a>text and more", "END_OF_DOCUMENT_UNEXPECTED", 1},
      {"<a/><b/>  ", "END_OF_DOCUMENT_EXPECTED", 1},
      {"<!-- only a comment -->", "EMPTY_DOCUMENT", 1},
      {"<a x='1'y='2'/>", "INVALID_TAG_END", 1},
      {"<a x '1'/>    ", "EQUAL_SIGN_EXPECTED", 1},
      {"<a x=1/>      ", "INVALID_ATTRIBUTE_VALUE", 1},
      {"<a x='<'/>    ", "UNEXPECTED_TAG_SYMBOL", 1},
      {"<a x='&'/>    ", "INVALID_CHARREF_DECLARATION", 1},
      {"<a>50%</a>    ", "INVALID_REFERENCE_DECLARATION", 1},
      {"<a>&#12</a>   ", "INVALID_REFERENCE_DECLARATION", 1},
      {"<a><!-- x -- y --></a>", "INVALID_COMMENT_CHARS", 1},
      {"<a><![CDATA[never ends", "EARLY_END_OF_DOCUMENT", 1},
      {"<?xml version=1.0?><a/>", "INVALID_VERSION_INFO", 1},
      {"<?xml version='1.0' encoding='8bit'?><a/>", "INVALID_ENCODING_NAME", 1},
      {"<?xml version='1.0' standalone='maybe'?><a/>", "INVALID_SD_DECLARATION", 1},
      {"<?xml version='1.0' ?x><a/>", "INVALID_DECLARATION_END", 1},
      {"<a><?xml-model x?><?xmlfoo?></a>", "RESERVED_PI_TARGET_NAME", 1},
      {"<a><1/></a>   ", "INVALID_TAG_NAME", 1},
      {"<!DOCTYPE 1><a/>", "INVALID_DOCTYPE_NAME", 1},
  };
  for (const auto& c : cases) {
    KivXmlDocument document;
    int line = 0;
    const std::string error = parse(document, c.text, &line);
    EXPECT_EQ(error, c.error) << c.text;
    if (error.empty()) continue;
    EXPECT_EQ(line, c.line) << c.text;
    // A failed parse leaves no elements behind.
    EXPECT_EQ(document.getRootElement(), nullptr) << c.text;
  }
  KivXmlDocument document;
  int level = 0;
  parse(document, "<a/><b/>  ", nullptr, &level);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(parse(document, "<a/>   "), "INVALID_DOCUMENT");
  // The state stays until cleared; a later good parse starts from a cleared state.
  EXPECT_TRUE(KivXmlHasParseError());
  EXPECT_EQ(parse(document, "<a></a>  "), "");
  EXPECT_FALSE(KivXmlHasParseError());
  EXPECT_EQ(KivXmlParseErrorName(8), nullptr);
  EXPECT_EQ(KivXmlParseErrorName(25), nullptr);
}

TEST(XmlParserTest, TextNodesJoinAndCopy) {
  KivXmlText text;
  text.appendText("ab");
  EXPECT_STREQ(text.getText(), "ab");
  text.appendText("cd");
  EXPECT_STREQ(text.getText(), "abcd");
  text.setText("");
  EXPECT_EQ(text.getText(), nullptr);
  KivXmlCharRef ref;
  ref.setName("amp");
  EXPECT_EQ(ref.getCode(), -1);
  ref.setCode(65);
  EXPECT_EQ(ref.getName(), nullptr);
  EXPECT_EQ(ref.getCode(), 65);
}

}  // namespace
