// The document model: lists, lookups, texts and ownership.
#include <gtest/gtest.h>

#include <string>

#include "xml_test_support.h"

namespace {

TEST(XmlDocumentTest, TextsAreCopiedOrAdopted) {
  KivXmlText text;
  text.appendText("ab");
  EXPECT_STREQ(text.getText(), "ab");
  text.appendText("cd");
  EXPECT_STREQ(text.getText(), "abcd");
  // Null leaves the held text alone, while an empty string drops it, so getText() then answers
  // null.
  text.setText(nullptr);
  EXPECT_STREQ(text.getText(), "abcd");
  text.setText("");
  EXPECT_EQ(text.getText(), nullptr);
  // Adopting differs from setting: the "" that setText() turned into null is kept here and reads
  // back as "".
  text.adoptText(KivXmlNewString(""));
  EXPECT_STREQ(text.getText(), "");

  // Name and code displace each other: setName("amp") moves the code from 0 to -1, and setCode(65)
  // makes the name null.
  KivXmlCharRef ref;
  EXPECT_EQ(ref.getCode(), 0);
  ref.setName("amp");
  EXPECT_EQ(ref.getCode(), -1);
  ref.setCode(65);
  EXPECT_EQ(ref.getName(), nullptr);
  EXPECT_EQ(ref.getCode(), 65);

  KivXmlAttribute attribute(nullptr, "");
  EXPECT_EQ(attribute.getName(), nullptr);
  EXPECT_EQ(attribute.getValue(), nullptr);
  attribute.setValue("v");
  attribute.setValue(nullptr);
  EXPECT_STREQ(attribute.getValue(), "v");
}

TEST(XmlDocumentTest, FindChildElementEnumeratesInOrder) {
  KivXmlDocument document;
  ASSERT_EQ(ParseXml(document, "<c><setting n='1'/>x<!--y--><other/><setting n='2'/><setting n='3'/></c>").error, "");
  KivXmlElementI* root = document.getRootElement();
  std::string seen;
  // The last match is handed back as the place to resume, and null starts at the first child; the
  // text, comment and <other/> in between are passed over.
  for (KivXmlElementI* s = KivXmlFindChildElement(root, "setting", nullptr); s != nullptr;
       s = KivXmlFindChildElement(root, "setting", s))
    seen += s->getAttributeValue("n");
  EXPECT_EQ(seen, "123");
  // root is not one of its own children, so there is no place to resume from and the search gives
  // null.
  EXPECT_EQ(KivXmlFindChildElement(root, "setting", root), nullptr);
  EXPECT_EQ(KivXmlFindChildElement(nullptr, "setting", nullptr), nullptr);
}

TEST(XmlDocumentTest, InsertAfterAndListPositions) {
  KivXmlElement parent("p");
  auto* a = new KivXmlElement("a");
  auto* c = new KivXmlElement("c");
  parent.addChild(a);
  parent.addChild(c);
  parent.insertAfter(new KivXmlElement("b"), a);
  parent.insertAfter(new KivXmlElement("d"), c);
  parent.insertAfter(new KivXmlElement("never"), &parent);  // not a child: dropped
  std::string names;
  for (int i = 0; KivXmlNodeI* n = NthChild(&parent, i); ++i) names += static_cast<KivXmlElementI*>(n)->getName();
  EXPECT_EQ(names, "abcd");
  parent.addChild(new KivXmlElement("e"));  // the last pointer moved to "d"
  EXPECT_STREQ(static_cast<KivXmlElementI*>(NthChild(&parent, 4))->getName(), "e");

  KivXmlNodeList list;
  // These nodes are locals, so the list must not delete what it holds. Position 5 in an empty list
  // and position -1 both append: the order goes [two], [one two], [one two four], then [one two
  // three four] once three is put at 2.
  KivXmlText one, two, three, four;
  list.insertAt(&two, 5);
  list.insertAt(&one, 0);
  list.insertAt(&four, -1);
  list.insertAt(&three, 2);
  EXPECT_EQ(list.size(), 4);
  EXPECT_EQ(NthNode(list, 0), &one);
  EXPECT_EQ(NthNode(list, 2), &three);
  EXPECT_TRUE(list.remove(&four));
  EXPECT_FALSE(list.remove(&four));
  EXPECT_EQ(list.size(), 3);
  list.append(&four);
  EXPECT_EQ(NthNode(list, 3), &four);
}

TEST(XmlDocumentTest, IteratorsAndAttributes) {
  KivXmlNodeIterator none(nullptr);
  EXPECT_FALSE(none.hasNext());
  EXPECT_EQ(none.next(), nullptr);

  KivXmlDocument document;
  ASSERT_EQ(ParseXml(document, "<a x='1' y='2' x='3'/>").error, "");
  KivXmlElementI* a = document.getRootElement();
  // A repeated name does not replace the earlier attribute: the lookup stops at the first x, yet
  // the iterator below still meets all three values.
  EXPECT_STREQ(a->getAttribute("x")->getValue(), "1");
  EXPECT_EQ(a->getAttribute(nullptr), nullptr);
  KivXmlNodeIterator attributes(a->getAttributes());
  std::string values;
  while (attributes.hasNext()) values += static_cast<KivXmlAttributeI*>(attributes.next())->getValue();
  EXPECT_EQ(values, "123");
  KivXmlNodeIterator children(a->getChildren());
  EXPECT_FALSE(children.hasNext());
}

// Counts the nodes alive.
int alive = 0;
// The counter rises in the constructor and falls in the destructor, so a leaked node leaves it
// above zero and a second destruction takes it below.
class CountedText : public KivXmlText {
public:
  CountedText() { ++alive; }
  ~CountedText() override { --alive; }
};
class CountedElement : public KivXmlElement {
public:
  explicit CountedElement(const char* name) : KivXmlElement(name) { ++alive; }
  ~CountedElement() override { --alive; }
};

TEST(XmlDocumentTest, DestroyingReleasesEveryNodeOnce) {
  {
    KivXmlDocument document;
    auto* root = new CountedElement("r");
    document.addChild(root);
    KivXmlElementI* parent = root;
    // Each round adds one element and one text, so with the root the count is 1 + 2 * 200000 =
    // 400001. A destructor that recursed once per level could exhaust the stack on a chain this
    // deep.
    for (int depth = 0; depth < 200000; ++depth) {
      auto* child = new CountedElement("e");
      child->addChild(new CountedText);
      parent->addChild(child);
      parent = child;
    }
    EXPECT_EQ(alive, 400001);
    document.clear();
    EXPECT_EQ(alive, 0);
    // A cleared document takes new nodes again; this one is left for the document's destructor,
    // which the count after the block checks.
    document.addChild(new CountedElement("again"));
  }
  EXPECT_EQ(alive, 0);
  // The interface's own lists hold nothing: what it is given is destroyed at once.
  class Bare : public KivXmlElementI {
  public:
    // This one override is enough to make the class concrete, so the other calls below run the
    // interface's own defaults.
    const char* getName() const override { return "bare"; }
  } bare;
  bare.addChild(new CountedText);
  bare.appendAttribute(new KivXmlAttribute("n", "v"));
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(bare.getAttribute("n"), nullptr);
}

}  // namespace
