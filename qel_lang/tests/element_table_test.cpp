// The element table's life cycle: post-processing elements computed again after a solve, the
// references it holds on counted collections, the map-object cache, supply from element handles,
// the profiler's element and section hooks, and its error classes.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/ordered_set.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"

namespace {

// An integer element that counts its evaluations and answers the count.
class CountingInitializer : public KivQelInitializer {
public:
  CountingInitializer(KivEnvI* env, int& runs, bool postProcessing)
      : KivQelInitializer(env, &KivQelTypeInt), runs_(runs) {
    setPostProcessing(postProcessing);
  }
  void initialize(KivQelValue& out) override {
    out.setInt(++runs_);
    KivQelInitializer::initialize(out);
  }

private:
  int& runs_;
};

// An element of the given type holding nothing yet (an external's placeholder).
class EmptyInitializer : public KivQelInitializer {
public:
  EmptyInitializer(KivEnvI* env, const KivQelType* type) : KivQelInitializer(env, type) {}
};

class RecordingProfiler : public KivQelProfilerI {
public:
  void beginSection(int kind, const char*) override { log.push_back("begin " + std::to_string(kind)); }
  void* query(int kind) override {
    log.push_back("query " + std::to_string(kind));
    return nullptr;
  }
  void enterElement(const char*, KivExtractableI*) override {}
  void enterName(const char*) override {}
  void enterScript(const char*, KivInt, KivInt) override {}
  void enterScriptBlock(const char*) override {}
  void setLocation(const KivQelLocationI*) override { log.push_back("@"); }
  void closeSection(int kind) override { log.push_back("close " + std::to_string(kind)); }
  void beginElement(const char* name) override { log.push_back(std::string("+") + name); }
  void endElement(const char* name) override { log.push_back(std::string("-") + name); }
  std::vector<std::string> log;
};

KivQelValue intValue(KivInt value) {
  KivQelValue out;
  out.setInt(value);
  out.setType(&KivQelTypeInt);
  return out;
}

KivQelValue objectValue(void* object, const KivQelType* type) {
  KivQelValue out;
  out.setObject(object);
  out.setType(type);
  return out;
}

// The message key of what the call raises, else "".
template <class Call>
std::string raisedKey(Call call) {
  try {
    call();
  } catch (const KivQelExceptionImpl& e) {
    return e.getMessageImpl().getKey()->key;
  }
  return "";
}

class ElementTableLifeTest : public ::testing::Test {
protected:
  void SetUp() override {
    env = env_.getImpl();
    handler = new (env) KivQelDefaultErrorHandlerI(env, out);
    settings = new (env) KivQelSettingsI(env, handler);
    settings->incUseCount();
    settings->setProfiler(&profiler);
    table = std::make_unique<KivQelElementTable>(env, handler, settings);
  }
  void TearDown() override {
    table.reset();
    settings->setProfiler(nullptr);
    settings->release();
    env_.end();
  }

  KivEnv env_;
  KivEnvI* env = nullptr;
  std::ostringstream out;
  KivQelErrorHandlerI* handler = nullptr;
  KivQelSettingsI* settings = nullptr;
  RecordingProfiler profiler;
  std::unique_ptr<KivQelElementTable> table;
};

TEST_F(ElementTableLifeTest, PostProcessingElementsAreComputedAgainAfterAReset) {
  int preRuns = 0;
  int postRuns = 0;
  table->registerElement("pre", new (env) CountingInitializer(env, preRuns, false), false);
  table->registerElement("post", new (env) CountingInitializer(env, postRuns, true), false);
  EXPECT_TRUE(table->isPostProcessing("post"));
  EXPECT_FALSE(table->isPostProcessing("pre"));

  // Generation resolves everything but the post-processing elements.
  table->loadAll(false);
  EXPECT_TRUE(table->isResolved("pre"));
  EXPECT_TRUE(table->isPending("post"));
  table->reportNeverUsed(true);
  EXPECT_EQ(out.str(), "");
  table->reportNeverUsed(false);
  EXPECT_NE(out.str().find("\"post\""), std::string::npos) << out.str();

  EXPECT_EQ(table->get("post").getInt(), 1);
  // Ended or not, a post-processing element comes back pending; other elements stay as they are.
  EXPECT_EQ(table->endNamedElement("post"), 1);
  EXPECT_TRUE(table->isEnded("post"));
  table->resetPostProcessing();
  EXPECT_FALSE(table->isEnded("post"));
  EXPECT_TRUE(table->isPending("post"));
  EXPECT_TRUE(table->isResolved("pre"));
  EXPECT_EQ(table->get("post").getInt(), 2);
  EXPECT_EQ(table->get("pre").getInt(), 1);
  const char* pre = table->getDeclaredNames()[0];
  const char* post = table->getDeclaredNames()[1];
  EXPECT_EQ(table->getResolvedNames(), (std::vector<const char*>{pre, post}));

  table->resetPostProcessing();
  table->loadAll(true);
  EXPECT_EQ(postRuns, 3);
  EXPECT_EQ(preRuns, 1);
  // Nothing kept for a second reset in a row.
  table->resetPostProcessing();
  table->resetPostProcessing();
  EXPECT_TRUE(table->isPending("post"));
}

TEST_F(ElementTableLifeTest, TheProfilerHearsTheForcedSectionAndEachElement) {
  table->loadAll(true);
  EXPECT_TRUE(profiler.log.empty());

  int runs = 0;
  table->registerExternal("ext", new (env) EmptyInitializer(env, &KivQelTypeInt));
  table->registerElement("a", new (env) CountingInitializer(env, runs, false), false);
  table->loadAll(false);
  EXPECT_EQ(profiler.log, (std::vector<std::string>{"begin 9", "+a", "@", "-a", "close 9"}));

  // An external is announced when it is resolved for its data, and ends with its value.
  profiler.log.clear();
  ASSERT_NE(table->resolveExternal("ext"), nullptr);
  EXPECT_EQ(profiler.log, (std::vector<std::string>{"+ext"}));
  table->defineExternal("ext", intValue(5));
  EXPECT_EQ(profiler.log, (std::vector<std::string>{"+ext", "@", "-ext"}));
  profiler.log.clear();
  EXPECT_EQ(table->get("ext").getInt(), 5);
  EXPECT_EQ(table->get("a").getInt(), 1);
  EXPECT_TRUE(profiler.log.empty());
}

// The table holds one reference on each counted collection it stores and gives back only what it
// took: replacing, storing the same object again, ending by name and ending everything.
TEST_F(ElementTableLifeTest, CountedCollectionsGetTheirReferencesBack) {
  KivQelRefCountManager* manager = KivQelCreateRefCountManager(env);
  KivQelSetType intSet(env, &KivQelTypeInt);
  auto* first = new (env) KivIntSetI(env, false);
  auto* second = new (env) KivIntSetI(env, false);
  auto* uncounted = new (env) KivIntSetI(env, false);
  second->setName("kept");
  // The owners' references.
  KivQelAddRefOrRegister(first);
  KivQelAddRefOrRegister(second);
  auto count = [&](KivRttiEnvObjectI* object) { return manager->find(object)->getCount(); };

  table->registerExternal("S", new (env) EmptyInitializer(env, &intSet));
  table->defineExternal("S", objectValue(first, &intSet));
  EXPECT_EQ(count(first), 2);
  // An unnamed set takes the element's name; a named one keeps its own.
  EXPECT_STREQ(first->getName(), "S");
  table->setValue("S", objectValue(first, &intSet));
  EXPECT_EQ(count(first), 2);
  table->redefineElement("S", objectValue(second, &intSet));
  EXPECT_EQ(count(first), 1);
  EXPECT_EQ(count(second), 2);
  EXPECT_STREQ(second->getName(), "kept");
  EXPECT_EQ(table->endNamedElement("S"), 1);
  EXPECT_EQ(count(second), 1);
  EXPECT_EQ(raisedKey([&] { table->get("S"); }), "GENERATE_216-ELEMENT_ENDED");

  // No counter is made for a collection nobody counts.
  table->setValue("U", objectValue(uncounted, &intSet));
  EXPECT_EQ(manager->find(uncounted), nullptr);
  table->setValue("R", objectValue(first, &intSet));
  EXPECT_EQ(count(first), 2);
  table->endAll();
  EXPECT_EQ(count(first), 1);
  EXPECT_FALSE(table->isResolved("R"));

  KivQelReleaseCollectionRef(first);
  KivQelReleaseCollectionRef(second);
  delete uncounted;
}

TEST_F(ElementTableLifeTest, MapObjectsAreCachedUntilTheElementChanges) {
  KivQelSetType intSet(env, &KivQelTypeInt);
  auto* first = new (env) KivIntSetI(env, false);
  auto* second = new (env) KivIntSetI(env, false);
  KivQelElementTable parent(env, handler, settings);
  table->setParent(&parent);
  parent.setValue("P", objectValue(first, &intSet));
  table->setValue("L", objectValue(first, &intSet));

  EXPECT_EQ(table->getMapObject("P"), first);
  EXPECT_EQ(table->getMapObject("L"), first);
  table->setValue("L", objectValue(second, &intSet));
  EXPECT_EQ(table->getMapObject("L"), second);
  EXPECT_EQ(raisedKey([&] { table->getMapObject("none"); }), "GENERATE_200-ELEMENT_UNDEFINED");
  table->endNamedElement("L");
  EXPECT_EQ(raisedKey([&] { table->getMapObject("L"); }), "GENERATE_216-ELEMENT_ENDED");
  table->setParent(nullptr);
  delete first;
  delete second;
}

TEST_F(ElementTableLifeTest, ElementHandlesSupplyAndRedefine) {
  auto* source = new (env) KivQelDataElementsI(env);
  std::unique_ptr<KivQelDataElementI> five(source->makeIntElement("n", 5));
  std::unique_ptr<KivQelDataElementI> six(source->makeIntElement("n", 6));
  std::unique_ptr<KivQelDataElementI> other(source->makeIntElement("other", 1));
  int runs = 0;
  table->registerExternal("n", new (env) EmptyInitializer(env, &KivQelTypeInt));
  table->registerElement("m", new (env) CountingInitializer(env, runs, false), false);

  table->supplyExternal(*five);
  EXPECT_EQ(table->get("n").getInt(), 5);
  EXPECT_FALSE(table->isUnsupplied("n"));
  // Supplied once only; unknown names are refused.
  EXPECT_EQ(raisedKey([&] { table->supplyExternal(*six); }), "GENERATE_208-ELEMENT_ALREADY_RESOLVED");
  EXPECT_EQ(raisedKey([&] { table->supplyExternal(*other); }), "GENERATE_200-ELEMENT_UNDEFINED");
  table->redefineFromElement(*six);
  EXPECT_EQ(table->get("n").getInt(), 6);
  EXPECT_EQ(raisedKey([&] { table->redefineFromElement(*other); }), "GENERATE_200-ELEMENT_UNDEFINED");

  // A handle without value is a fault of the caller.
  std::unique_ptr<KivQelDataElementI> empty(source->makeElement("m", KivQelValue()));
  EXPECT_THROW(table->redefineFromElement(*empty), KivQelAssertFailed);
  EXPECT_EQ(runs, 0);
  delete source;
}

TEST_F(ElementTableLifeTest, ErrorsAreTheTablesOwnClasses) {
  table->registerExternal("ext", new (env) EmptyInitializer(env, &KivQelTypeInt));
  EXPECT_THROW(table->get("nothing"), KivQelElementTable::ElementUndefined);
  EXPECT_THROW(table->get("ext"), KivQelElementTable::ElementUnresolved);
  table->defineExternal("ext", intValue(1));
  EXPECT_THROW(table->getPending("ext"), KivQelElementTable::ElementAlreadyResolved);
  try {
    throw KivQelElementTable::ElementNotEvaluable("x", "dvar float");
  } catch (const KivQuietException& e) {
    EXPECT_NE(std::string(e.getMessage()).find("x"), std::string::npos);
    EXPECT_EQ(std::string(dynamic_cast<const KivQelExceptionImpl&>(e).getMessageImpl().getKey()->key),
              "GENERATE_201-ELEMENT_NOT_EVALUABLE");
  }
}

TEST_F(ElementTableLifeTest, HandlesIteratorsAndNamesReachTheParentChain) {
  int runs = 0;
  KivQelElementTable parent(env, handler, settings);
  parent.registerElement("up", new (env) CountingInitializer(env, runs, false), false);
  parent.registerElement("upLater", new (env) CountingInitializer(env, runs, false), false);
  table->setParent(&parent);
  table->registerElement("own", new (env) CountingInitializer(env, runs, false), false);
  table->registerExternal("ext", new (env) EmptyInitializer(env, &KivQelTypeInt));
  table->defineExternal(".internal", intValue(7));

  // Names of the whole chain, pending ones unless only resolved ones are asked for; internal never.
  std::set<std::string> all;
  std::set<const char*> names;
  KivQelElementTable::collectNames(table.get(), names, false);
  for (const char* name : names) all.insert(name);
  EXPECT_EQ(all, (std::set<std::string>{"up", "upLater", "own", "ext"}));
  EXPECT_TRUE(table->hasName("upLater"));
  EXPECT_FALSE(table->hasName(".internal"));

  // A handle resolves its element on demand, here or in the parent; an unknown name is refused.
  std::unique_ptr<KivQelElementI> up(table->makeElement("up"));
  std::unique_ptr<KivQelElementI> own(table->makeElement("own"));
  EXPECT_EQ(up->getValue().getInt(), 1);
  EXPECT_EQ(own->getValue().getInt(), 2);
  EXPECT_EQ(std::string(own->getName()), "own");
  EXPECT_THROW(table->makeElement("nothing"), KivQelElementTable::ElementUndefined);
  EXPECT_THROW(table->makePendingElement("nothing"), KivQelElementTable::ElementUndefined);
  // An external still waiting for its data: only the pending handle answers it.
  EXPECT_THROW(table->makeElement("ext"), KivQelElementTable::ElementUnresolved);
  std::unique_ptr<KivQelElementI> ext(table->makePendingElement("ext"));
  EXPECT_EQ(std::string(ext->getName()), "ext");
  EXPECT_TRUE(ext->isExternalData());
  std::unique_ptr<KivQelElementI> parentsOwn(table->makePendingElement("up"));
  EXPECT_EQ(parentsOwn->getValue().getInt(), 1);

  names.clear();
  KivQelElementTable::collectNames(table.get(), names, true);
  all.clear();
  for (const char* name : names) all.insert(name);
  EXPECT_EQ(all, (std::set<std::string>{"up", "own", "ext"}));

  // The iterator visits this table's elements resolved when it was made, internal ones left out.
  std::unique_ptr<KivQelElementIteratorI> it(table->makeIterator(true));
  std::vector<std::string> visited;
  for (; it->ok(); it->next()) visited.push_back(it->get()->getName());
  EXPECT_EQ(visited, (std::vector<std::string>{"own", "ext"}));
  it.reset();
  table->endAll();
  parent.endAll();
}

}  // namespace
