/*
 * Checks a branching object over an integer variable array in three respects: its printed text and
 * clones, how its XML descriptor reaches contexts through the plug-in registry, and a write and
 * read back through XML text. The fixture owns the environment and builds the branch that two of
 * the tests share. The XML test supplies its own descriptor for the variables, because the branch
 * element nests an array element, which in turn nests the variables.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/variables.h"
#include "kivxml/xml_context_plugin.h"
#include "kivxml/xml_document.h"
#include "kivxml/xml_parse_error.h"
#include "kivxml/xml_var_array_info.h"
#include "zovp/search/to_branch.h"

namespace {

// Integer variables as "intVar" elements with their bounds; read back as new variables.
class IntVarInfo : public KivXmlInfo {
public:
  explicit IntVarInfo(KivXmlContextI* context) : KivXmlInfo(context, nullptr) {}
  const char* getTagName() const override { return "intVar"; }
  // Bounds go out as decimal text and come back through std::stod in readExtractable, so a range
  // such as -3 to 9 survives the trip. The name is not written here, although readExtractable
  // expects it as an attribute of the same element.
  bool writeContent(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element) override {
    const KivIntVar variable(dynamic_cast<KivNumVarI*>(object));
    writer.addAttribute(element, "lb", std::to_string(variable.getLB()).c_str());
    writer.addAttribute(element, "ub", std::to_string(variable.getUB()).c_str());
    return true;
  }
  // The new variable belongs to the reader's environment. The implementation pointer is returned
  // because the handle is local to this call. std::stod throws on text that is not a number.
  KivRtti* readExtractable(KivXmlReader reader, const KivXmlElementI* element) override {
    KivIntVar variable(KivEnv(reader.getEnv()), std::stod(reader.getAttributeValue(element, "lb")),
                       std::stod(reader.getAttributeValue(element, "ub")), reader.getAttributeValue(element, "name"));
    return variable.getImpl();
  }
};

std::string written(KivXmlDocument& document) {
  std::ostringstream out;
  document.write(out);
  return out.str();
}

// The error state is reached through free functions, so it is cleared first, or a failure from an
// earlier parse could be reported for this text. True means the XML was well formed, not that its
// elements describe usable objects.
bool parse(KivXmlDocument& document, const std::string& text) {
  KivXmlClearParseError();
  std::istringstream in(text);
  document.read(in);
  return !KivXmlHasParseError();
}

std::string displayed(const KivExtractableI* e) {
  std::ostringstream os;
  e->display(os);
  return os.str();
}

std::string printedArray(const KivIntVarArray& vars) {
  std::ostringstream os;
  KivPrintArray(os, KivExtractableArray(vars.getImpl()));
  return os.str();
}

class ToBranchTest : public ::testing::Test {
protected:
  // Runs after the test body has returned, so the environment outlives the contexts, readers and
  // documents declared there.
  void TearDown() override { env_.end(); }
  // Each call makes new variables, a in 0..5 and b in -3..9. The ranges differ, so swapped
  // variables or bounds would show up in the comparisons. A null name gives an unnamed branch,
  // displayed by its id.
  KivKSRToBranchI* make(const char* name) {
    KivIntVarArray vars(env_, 0);
    vars.addPointer(KivIntVar(env_, 0, 5, "a").getImpl());
    vars.addPointer(KivIntVar(env_, -3, 9, "b").getImpl());
    return new (env_) KivKSRToBranchI(env_.getImpl(), vars.getImpl(), name);
  }
  KivEnv env_;
};

TEST_F(ToBranchTest, DisplayCloneAndExtraction) {
  KivKSRToBranchI* unnamed = make(nullptr);
  std::string vars = printedArray(unnamed->getVars());
  EXPECT_EQ(displayed(unnamed), "KivKSRToBranchI (" + std::to_string(unnamed->getId()) + ")\n  _x " + vars + "\n");
  KivKSRToBranchI* named = make("br");
  // The text printed for the first branch's variables serves here too, although make built new
  // ones: the printed array may depend on names and bounds but not on object identity.
  EXPECT_EQ(displayed(named), "KivKSRToBranchI (br)\n  _x " + vars + "\n");

  // A copy in another environment holds that environment's copies of the variables.
  KivEnv other;
  {
    auto* clone = static_cast<KivKSRToBranchI*>(named->makeClone(other.getImpl()));
    EXPECT_EQ(clone->getEnv(), other.getImpl());
    ASSERT_EQ(clone->getVars().getSize(), 2);
    for (KivInt i = 0; i < 2; ++i) {
      EXPECT_NE(clone->getVars()[i].getImpl(), named->getVars()[i].getImpl());
      EXPECT_EQ(clone->getVars()[i].getImpl()->getEnv(), other.getImpl());
      EXPECT_STREQ(clone->getVars()[i].getImpl()->getName(), named->getVars()[i].getImpl()->getName());
      EXPECT_EQ(clone->getVars()[i].getLB(), named->getVars()[i].getLB());
      EXPECT_EQ(clone->getVars()[i].getUB(), named->getVars()[i].getUB());
    }
  }
  // The block above confines the clone pointer, so it cannot be used once its environment has
  // ended.
  other.end();

  // No engine registers hooks for the class: extraction and removal are refused.
  EXPECT_THROW(named->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(named->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  EXPECT_THROW(named->removeHook2(nullptr, nullptr), KivAlgorithm::RemoveFailure);
}

TEST_F(ToBranchTest, AddOnRegistersTheDescriptorInXmlContexts) {
  // One context is plugged in before the add-on is installed and the other after it, so both
  // orders must deliver the descriptor.
  KivXmlContextI early(env_.getImpl()), late(env_.getImpl());
  KivPlugInRegistry* registry = env_.getImpl()->getPlugInRegistry();
  registry->addPlugIn(new (env_) KivXmlContextPlugIn(env_.getImpl(), &early), "XMLCONTEXT");
  KivKSRSolverExtraXMLPlugInAddon::install(env_.getImpl());
  // Installing twice must leave a single add-on, which the walk along the linked list counts.
  KivKSRSolverExtraXMLPlugInAddon::install(env_.getImpl());
  int addOns = 0;
  for (KivPlugInAddon* a = registry->getAddOns("XMLCONTEXT"); a; a = a->getNextAddOn()) ++addOns;
  EXPECT_EQ(addOns, 1);
  EXPECT_NE(early.findXmlInfo("toBranch"), nullptr);
  registry->addPlugIn(new (env_) KivXmlContextPlugIn(env_.getImpl(), &late), "XMLCONTEXT");
  EXPECT_NE(late.findXmlInfo("toBranch"), nullptr);

  // A plug-in of another kind under that name is refused.
  struct OtherPlugIn : KivNotifiedPlugIn {
    explicit OtherPlugIn(KivEnvI* env) : KivNotifiedPlugIn(env) {}
    void notify(KivChange*, KivExtractableI*) override {}
  };
  try {
    registry->addPlugIn(new (env_) OtherPlugIn(env_.getImpl()), "XMLCONTEXT");
    ADD_FAILURE() << "no exception";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Wrong plugin for the XML context");
  }
}

TEST_F(ToBranchTest, XmlRoundTrip) {
  KivXmlContextI context(env_.getImpl());
  context.registerXmlInfo(KivNumVarI::GetTypeIndex(), new IntVarInfo(&context));
  context.registerOtherXmlInfo(-1, new KivXmlInfo_IntVarArray(&context));
  KivKSRSolverExtraXMLPlugInAddon::install(env_.getImpl());
  env_.getImpl()->getPlugInRegistry()->addPlugIn(new (env_) KivXmlContextPlugIn(env_.getImpl(), &context),
                                                 "XMLCONTEXT");
  KivKSRToBranchI* branch = make("br");
  KivKSRToBranchI* empty = new (env_) KivKSRToBranchI(env_.getImpl(), KivIntVarArray(env_, 0).getImpl());

  KivXmlWriterI writerImpl;
  KivXmlWriter writer(&writerImpl);
  KivXmlDocument document;
  auto* root = new KivXmlElement("model");
  document.addChild(root);
  ASSERT_NE(context.writeObject(branch, writer, root), nullptr);
  KivXmlElementI* emptyElement = context.writeObject(empty, writer, root);
  ASSERT_NE(emptyElement, nullptr);
  KivXmlReaderI countImpl(env_.getImpl());
  EXPECT_EQ(KivXmlReader(&countImpl).countChildElements(emptyElement), 0);  // no "vars" without variables
  // Going through text and a second document means the reader sees nothing but what was
  // serialised.
  const std::string text = written(document);
  for (const char* part : {"<toBranch name=\"br\" Id=\"1\">", "<vars>", "<intVarArray Id=", "<intVar name=\"b\""})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;

  KivXmlDocument parsed;
  ASSERT_TRUE(parse(parsed, text));
  KivXmlReaderI readerImpl(env_.getImpl());
  KivXmlReader reader(&readerImpl);
  auto* first = reader.firstChildElement(parsed.getRootElement());
  // The step through KivRtti lets dynamic_cast check the real type; a failed read or a wrong type
  // both end as null.
  auto* read = dynamic_cast<KivKSRToBranchI*>(static_cast<KivRtti*>(context.readElement(reader, first)));
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->getName(), "br");
  ASSERT_EQ(read->getVars().getSize(), 2);
  for (KivInt i = 0; i < 2; ++i) {
    EXPECT_STREQ(read->getVars()[i].getImpl()->getName(), branch->getVars()[i].getImpl()->getName());
    EXPECT_EQ(read->getVars()[i].getLB(), branch->getVars()[i].getLB());
    EXPECT_EQ(read->getVars()[i].getUB(), branch->getVars()[i].getUB());
  }

  // Without a readable "vars" child nothing is made.
  for (const char* wrong :
       {"<toBranch Id='5' name='x'/>", "<toBranch Id='5'><vars><intVar Id='6' lb='0' ub='1'/></vars></toBranch>",
        "<toBranch Id='5'><vars><intVarArray Id='6'><y RefId='9'/></intVarArray></vars></toBranch>"}) {
    // All three texts are well-formed XML: one has no "vars", one holds an intVar where the array
    // element belongs, and one has an array entry referring to Id 9, which no element carries.
    SCOPED_TRACE(wrong);
    KivXmlDocument bad;
    ASSERT_TRUE(parse(bad, wrong));
    KivXmlReaderI badImpl(env_.getImpl());
    EXPECT_EQ(context.readElement(KivXmlReader(&badImpl), bad.getRootElement()), nullptr);
  }

  // Variables that cannot be written make the write fail.
  KivXmlContextI bare(env_.getImpl());
  // This context knows the branch but has no descriptor for arrays or variables.
  bare.registerXmlInfo(KivKSRToBranchI::GetTypeIndex(), new KivKSRXmlInfo_ToBranch(&bare));
  KivXmlWriterI otherImpl;
  KivXmlElement parent("model");
  EXPECT_EQ(bare.writeObject(branch, KivXmlWriter(&otherImpl), &parent), nullptr);
  // The empty branch needs neither, so its success ties the failure above to the variables.
  EXPECT_NE(bare.writeObject(empty, KivXmlWriter(&otherImpl), &parent), nullptr);
}

}  // namespace
