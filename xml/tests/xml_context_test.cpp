// Serialisation of modelling objects: ids and references, descriptors, and objects read back equal.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>

#include "kiv/env.h"
#include "kiv/variables.h"
#include "kivxml/xml_context.h"
#include "kivxml/xml_var_array_info.h"
#include "xml_test_int_var_info.h"
#include "xml_test_support.h"

namespace {

// Checks how a context, a writer and a reader together turn modelling objects into elements and
// back: the writer numbers the objects, and the reader's table leads from a number to its object.
// Refusals come as KivException, whose message the helper here returns as text. A call that throws
// nothing gives an empty string, which equals none of the expected messages, so a missing
// exception fails the test too. Exceptions of other types pass through to the test framework.
template <class Call>
std::string raised(Call call) {
  try {
    call();
  } catch (const KivException& e) {
    return e.getMessage();
  }
  return "";
}

// Each test gets its own environment. TearDown runs after the test body, so the contexts, writers
// and readers local to it are gone before the environment ends.
class XmlContextTest : public ::testing::Test {
protected:
  void TearDown() override { env_.end(); }
  KivEnv env_;
};

TEST_F(XmlContextTest, ObjectsAreWrittenOnceAndThenReferred) {
  KivXmlContextI context(env_.getImpl());
  context.registerXmlInfo(KivNumVarI::GetTypeIndex(), new XmlTestIntVarInfo(&context));
  KivXmlWriterI writerImpl;
  KivXmlWriter writer(&writerImpl);
  KivIntVar x(env_, 0, 5, "x");
  KivXmlElement root("model");
  KivXmlElementI* full = context.writeObject(x.getImpl(), writer, &root);
  // The same writer remembers x from the call above, so this element carries only RefId 1 in place
  // of the name and a second Id.
  KivXmlElementI* reference = context.writeObject(x.getImpl(), writer, &root);
  ASSERT_NE(full, nullptr);
  ASSERT_NE(reference, nullptr);
  EXPECT_STREQ(full->getAttributeValue("name"), "x");
  EXPECT_STREQ(full->getAttributeValue("Id"), "1");
  EXPECT_EQ(reference->getAttributeValue("Id"), nullptr);
  EXPECT_STREQ(reference->getAttributeValue("RefId"), "1");
  // Both calls were given root as parent, so the full element and the reference are both its
  // children.
  EXPECT_EQ(root.childList().size(), 2);

  // A class without descriptor: "Unknown" under the default policy, a failed write otherwise.
  KivNumVar y(env_, 0, 1, "y");
  // The second argument 0 selects the strict policy. Neither this context nor the lenient one
  // below is given a descriptor for y, so only the policy differs.
  KivXmlContextI strict(env_.getImpl(), 0);
  EXPECT_EQ(strict.writeObject(y.getImpl(), writer, &root), nullptr);
  EXPECT_STREQ(strict.getFailedClassName(), y.getImpl()->getClassName());
  KivXmlContextI lenient(env_.getImpl());
  KivXmlElementI* unknown = lenient.writeObject(y.getImpl(), writer, nullptr);
  ASSERT_NE(unknown, nullptr);
  EXPECT_STREQ(unknown->getName(), "Unknown");
  EXPECT_STREQ(unknown->getAttributeValue("name"), y.getImpl()->getClassName());
  // Written with a null parent, the element belongs to no tree and has to be deleted here.
  delete unknown;
}

TEST_F(XmlContextTest, IdsAndTheIdTable) {
  // The two extreme ids are spelt as words and the others as decimal digits; reading the words
  // gives the same numbers back.
  EXPECT_EQ(KivXmlWriter::idToText(9007199254740991), "Infinity");
  EXPECT_EQ(KivXmlWriter::idToText(-9007199254740991), "-Infinity");
  EXPECT_EQ(KivXmlWriter::idToText(-12), "-12");
  EXPECT_EQ(KivXmlWriter::textToId("Infinity"), 9007199254740991);
  EXPECT_EQ(KivXmlWriter::textToId("-Infinity"), -9007199254740991);
  EXPECT_EQ(KivXmlWriter::textToId("42"), 42);

  KivXmlObjectHandler table;
  int object = 0;
  KivXmlObjectHandler::addLink2Obj(&table, 5, &object);
  // Linking id 5 in an empty table makes slots 0 to 5, hence size 6, and the five slots skipped
  // hold null.
  EXPECT_EQ(table.size(), 6);
  for (KivInt id = 0; id < 5; ++id) EXPECT_EQ(KivXmlObjectHandler::getObjectById(&table, id), nullptr);
  EXPECT_EQ(KivXmlObjectHandler::getObjectById(&table, 5), &object);
  // Looking up an id beyond the end, or in a null table, gives null; a negative id raises. Storing
  // is stricter, as a null table raises there.
  EXPECT_EQ(KivXmlObjectHandler::getObjectById(&table, 99), nullptr);
  EXPECT_EQ(KivXmlObjectHandler::getObjectById(nullptr, 1), nullptr);
  EXPECT_EQ(raised([&] { KivXmlObjectHandler::getObjectById(&table, -1); }),
            "KivXmlObjectHandler::getObjectById : index is negative");
  EXPECT_EQ(raised([&] { KivXmlObjectHandler::addLink2Obj(&table, -1, &object); }),
            "KivXmlObjectHandler::addLink2Obj : index is negative");
  EXPECT_EQ(raised([&] { KivXmlObjectHandler::addLink2Obj(nullptr, 1, &object); }), "Using empty handle.");

  // Handles made without an implementation raise on use, and the message names the handle class.
  EXPECT_EQ(raised([] { KivXmlContext().getImpl(); }), "KivXmlContext: using empty handle");
  EXPECT_EQ(raised([] { KivXmlReader().getObjectById(1); }), "KivXmlReader: using empty handle");
  EXPECT_EQ(raised([] { KivXmlWriter().createElement("a"); }), "KivXmlWriter: using empty handle");
}

TEST_F(XmlContextTest, IdsAreReadStrictlyAndBounded) {
  // Only a whole id is an id.
  const std::pair<const char*, KivInt> ids[] = {
      {"0", 0}, {"42", 42}, {"-7", -7}, {"007", 7}, {"Infinity", 9007199254740991}, {"-Infinity", -9007199254740991}};
  for (const auto& [text, expected] : ids) {
    // The start value -99 is none of the expected ids, so a readId that returned true without
    // storing would show.
    KivInt id = -99;
    EXPECT_TRUE(KivXmlWriter::readId(text, id)) << text;
    EXPECT_EQ(id, expected) << text;
  }
  // Signs alone, blanks, fractions, exponents and other spellings of the words are refused. The
  // last two are well formed but too large: a 64-bit integer ends near 9.2e18. A refused text must
  // leave the id as it was.
  for (const char* text : {"", "-", "+1", " 1", "1 ", "12abc", "1e3", "1.0", "0x10", "infinity", "NaN",
                           "99999999999999999999", "-99999999999999999999"}) {
    KivInt id = -99;
    EXPECT_FALSE(KivXmlWriter::readId(text, id)) << text;
    EXPECT_EQ(id, -99) << text;
  }

  // The table refuses ids above the bound and keeps far ones aside: its memory follows the objects.
  KivXmlObjectHandler table;
  int a = 0, b = 0, c = 0;
  KivXmlObjectHandler::addLink2Obj(&table, KivXmlMaxObjectId, &a);
  KivXmlObjectHandler::addLink2Obj(&table, 5000, &b);
  // Two objects are linked, one under the largest id, yet size() stays small because it does not
  // count ids kept aside.
  EXPECT_LT(table.size(), 10);
  EXPECT_EQ(KivXmlObjectHandler::getObjectById(&table, KivXmlMaxObjectId), &a);
  EXPECT_EQ(KivXmlObjectHandler::getObjectById(&table, 5000), &b);
  EXPECT_EQ(KivXmlObjectHandler::getObjectById(&table, 4999), nullptr);
  EXPECT_EQ(raised([&] { KivXmlObjectHandler::addLink2Obj(&table, KivXmlMaxObjectId + 1, &a); }),
            "KivXmlObjectHandler::addLink2Obj : index is too large");
  // Ids stored one after the other grow the dense part over the far ones, which stay found, and a
  // later store under the same id replaces what was kept aside.
  for (KivInt id = 0; id < 6000; ++id)
    if (id != 5000 && id != 5500) KivXmlObjectHandler::addLink2Obj(&table, id, &c);
  // Ids 0 to 4999 were stored without a gap, so the dense part must have reached at least 5000
  // slots. Id 5000 was left out of the loop and must still give b, while 5500 was never stored and
  // gives null although larger ids were.
  EXPECT_GE(table.size(), 5000);
  EXPECT_EQ(KivXmlObjectHandler::getObjectById(&table, 5000), &b);
  EXPECT_EQ(KivXmlObjectHandler::getObjectById(&table, 5500), nullptr);
  KivXmlObjectHandler::addLink2Obj(&table, 5000, &a);
  EXPECT_EQ(KivXmlObjectHandler::getObjectById(&table, 5000), &a);

  // A document naming an id above the bound, or a text that is not an id, is refused before
  // anything of it is read.
  KivXmlContextI context(env_.getImpl());
  context.registerOtherXmlInfo(-1, new KivXmlInfo_IntVarArray(&context));
  const std::pair<const char*, const char*> refused[] = {
      {"<intVarArray Id='Infinity'/>", "KivXmlReader: the Id \"Infinity\" is larger than 2147483647"},
      {"<intVarArray Id='2147483648'/>", "KivXmlReader: the Id \"2147483648\" is larger than 2147483647"},
      {"<intVarArray Id='12x'/>", "KivXmlReader: the Id \"12x\" is not an id"},
      {"<intVarArray Id=''/>", "KivXmlReader: the Id \"\" is not an id"},
      {"<m><x RefId='1e3'/></m>", "KivXmlReader: the RefId \"1e3\" is not an id"},
      {"<intVarArray Id='3'><v RefId='99999999999999999999'/></intVarArray>",
       "KivXmlReader: the RefId \"99999999999999999999\" is not an id"},
  };
  // Each text gets its own document and reader, so an empty table afterwards shows that this text
  // stored nothing. In the last two cases the faulty id sits in a child, so the check has to go
  // below the root before reading starts.
  for (const auto& [text, message] : refused) {
    KivXmlDocument document;
    ASSERT_EQ(ParseXml(document, text).error, "") << text;
    KivXmlReaderI readerImpl(env_.getImpl());
    EXPECT_EQ(raised([&] { context.readElement(KivXmlReader(&readerImpl), document.getRootElement()); }), message)
        << text;
    EXPECT_EQ(readerImpl.getIdTable().size(), 0) << text;
  }
  // The largest id reads, without a table of that size.
  KivXmlDocument largest;
  ASSERT_EQ(ParseXml(largest, "<intVarArray Id='2147483647'/>").error, "");
  KivXmlReaderI readerImpl(env_.getImpl());
  KivXmlReader reader(&readerImpl);
  void* array = context.readElement(reader, largest.getRootElement());
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(reader.getObjectById(KivXmlMaxObjectId), array);
  // The array was found under its id just above, so it is held aside and not in a table of two
  // thousand million slots.
  EXPECT_EQ(readerImpl.getIdTable().size(), 0);
  // readElement returns an untyped pointer to the array's implementation, so the cast must name
  // KivArrayI; the handle is built only to end the array.
  KivIntVarArray(static_cast<KivArrayI*>(array)).end();
}

TEST_F(XmlContextTest, RegistrationRefusesLongAndRepeatedTags) {
  // A descriptor with a tag chosen by the test. It owns the string, so the pointer from getTagName
  // stays valid as long as the descriptor lives.
  class Named : public KivXmlInfo {
  public:
    Named(KivXmlContextI* context, std::string tag) : KivXmlInfo(context, nullptr), tag_(std::move(tag)) {}
    const char* getTagName() const override { return tag_.c_str(); }

  private:
    std::string tag_;
  };
  KivXmlContextI context(env_.getImpl());
  // The longest tag accepted has 255 characters; one more is refused below.
  context.registerXmlInfo(1, new Named(&context, std::string(255, 'a')));
  EXPECT_NE(context.findXmlInfo(std::string(255, 'a').c_str()), nullptr);
  EXPECT_EQ(raised([&] { context.registerXmlInfo(2, new Named(&context, std::string(256, 'b'))); }),
            "XML are limited to 256 characters");
  // The type index 3 is new and only the tag repeats, so a repeated tag is refused whatever the
  // index.
  EXPECT_EQ(raised([&] { context.registerXmlInfo(3, new Named(&context, std::string(255, 'a'))); }),
            "Problem in the register of the xml classes.");
  EXPECT_EQ(context.findXmlInfo("nothing"), nullptr);

  // The base descriptor reads nothing and writes no solutions.
  KivXmlInfo base(&context, "text");
  EXPECT_STREQ(base.getTagName(), "extractable");
  EXPECT_STREQ(base.getText(), "text");
  // The empty reader plays no part: the message is that of the base descriptor, not the one for an
  // empty handle.
  EXPECT_EQ(raised([&] { base.readExtractable(KivXmlReader(), nullptr); }),
            "ERROR: Try to read a KivExtractable from the XML file.");
  EXPECT_EQ(raised([&] { base.writeSolution(KivXmlWriter(), nullptr, nullptr); }), "Bad method called.");
}

TEST_F(XmlContextTest, VariablesAndArraysReadBackEqual) {
  KivXmlContextI context(env_.getImpl());
  context.registerXmlInfo(KivNumVarI::GetTypeIndex(), new XmlTestIntVarInfo(&context));
  auto* arrays = new KivXmlInfo_IntVarArray(&context);
  context.registerOtherXmlInfo(-1, arrays);
  KivXmlWriterI writerImpl;
  KivXmlWriter writer(&writerImpl);
  KivIntVarArray variables(env_, 0);
  variables.addPointer(KivIntVar(env_, 0, 5, "a").getImpl());
  variables.addPointer(KivIntVar(env_, -3, 9, "b").getImpl());
  // The first variable again, so that the array holds two items with one object behind them.
  variables.addPointer(variables[0].getImpl());

  KivXmlDocument document;
  auto* root = new KivXmlElement("model");
  document.addChild(root);
  // The array takes id 1, a gets 2 and b gets 3; the third item needs no id and refers to 2.
  const KivInt arrayId = arrays->writeBody(writer, variables, root);
  EXPECT_EQ(arrayId, 1);
  const std::string text = Written(document);
  EXPECT_NE(text.find("<intVar name=\"a\" Id=\"2\" lb=\"0\" ub=\"5\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<intVar RefId=\"2\"/>"), std::string::npos) << text;

  KivXmlDocument parsed;
  ASSERT_EQ(ParseXml(parsed, text).error, "");
  KivXmlReaderI readerImpl(env_.getImpl());
  KivXmlReader reader(&readerImpl);
  auto* array = static_cast<KivArrayI*>(context.readElement(reader, parsed.getRootElement()));
  ASSERT_NE(array, nullptr);
  KivIntVarArray read(array);
  ASSERT_EQ(read.getSize(), 3);
  for (KivInt i = 0; i < 3; ++i) {
    EXPECT_STREQ(read[i].getImpl()->getName(), variables[i].getImpl()->getName());
    EXPECT_EQ(read[i].getLB(), variables[i].getLB());
    EXPECT_EQ(read[i].getUB(), variables[i].getUB());
  }
  // Equal names and bounds would not prove sharing, so the pointers are compared: the reference
  // has to lead to the object read first.
  EXPECT_EQ(read[0].getImpl(), read[2].getImpl());
  // The array itself is linked under its own Id too, not only its variables.
  EXPECT_EQ(reader.getObjectById(arrayId), array);
  read.end();

  // A child standing for something that is not a numeric variable makes the array unreadable.
  KivXmlDocument wrong;
  ASSERT_EQ(ParseXml(wrong, "<intVarArray Id='7'><x RefId='3'/></intVarArray>").error, "");
  KivXmlReaderI otherImpl(env_.getImpl());
  KivXmlReader otherReader(&otherImpl);
  int notAVariable = 0;
  // Id 3 does lead to an object, so the lookup succeeds and it is the type check in readOther that
  // turns the child down.
  otherReader.addLink(3, &notAVariable);
  EXPECT_EQ(context.readElement(otherReader, wrong.getRootElement()), nullptr);
  // The null result is also recorded in the context, with the tag and Id of the array and not
  // those of the child that caused it.
  ASSERT_EQ(context.getUnreadTags().size(), 1u);
  EXPECT_EQ(context.getUnreadTags()[0], "intVarArray");
  EXPECT_EQ(context.getUnreadIds()[0], 7);
}

}  // namespace
