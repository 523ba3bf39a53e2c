// The property caches of script values when several interpreters share one environment: the end of
// one interpreter leaves the caches of the others in place, and values that outlive a script
// stopped on an error release their caches when their interpreter ends.
#include <algorithm>
#include <array>
#include <string>

#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "script_test_support.h"

namespace {

// Reads an array, one of its cells, a set and the model's name cache; the array stays in a
// main-block variable.
constexpr const char* ReadingModel =
    "int a[1..3] = [4, 5, 6];\n{int} S = {3, 1};\n"
    "main {\n"
    "  var arr = thisQelModel.a;\n"
    "  writeln(\"read \", arr[2], \" \", thisQelModel.a[3], \" \", thisQelModel.S, \" \", arr.size);\n"
    "}\n";

// The same reads, then the script stops on an error with the array still in its variable.
constexpr const char* StoppingModel =
    "int a[1..3] = [4, 5, 6];\n{int} S = {3, 1};\n"
    "main {\n"
    "  var arr = thisQelModel.a;\n"
    "  writeln(\"read \", arr[2], \" \", thisQelModel.a[3], \" \", thisQelModel.S, \" \", arr.size);\n"
    "  arr.noSuchMethod(1);\n"
    "  writeln(\"not reached\");\n"
    "}\n";

constexpr const char* ReadLine = "read 5 6 {3 1} 3\n";

class ScriptCacheLifetimeTest : public KivQelScriptTest {
protected:
  // A model with settings of its own, so with an interpreter of its own.
  KivQelModelI* makeOwnModel(const std::string& text) {
    settings_ = nullptr;
    return makeModel(text);
  }

  // Ends the model, its definition and its settings with their interpreter.
  void endModel(KivQelModelI* model) {
    const auto at = std::find(models_.begin(), models_.end(), model);
    ASSERT_NE(at, models_.end());
    const auto index = at - models_.begin();
    KivQelSettingsI* settings = model->getSettings();
    delete model;
    models_.erase(at);
    delete definitions_[static_cast<std::size_t>(index)];
    definitions_.erase(definitions_.begin() + index);
    delete settings;
  }
};

// Two interpreters with cached values, the first ended while the second goes on reading and ends
// afterwards; both orders of ending, with and without a script that stopped on an error.
TEST_F(ScriptCacheLifetimeTest, AnInterpreterThatEndsLeavesTheCachesOfTheOthers) {
  struct Case {
    const char* first;
    const char* second;
    bool endFirstBefore;
  };
  const std::array<Case, 4> cases{{{ReadingModel, ReadingModel, true},
                                   {StoppingModel, ReadingModel, true},
                                   {ReadingModel, StoppingModel, false},
                                   {StoppingModel, StoppingModel, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first == StoppingModel ? "stopping" : "reading") + " then " +
                 (c.second == StoppingModel ? "stopping" : "reading") +
                 (c.endFirstBefore ? ", first ends" : ", second ends"));
    KivQelModelI* first = makeOwnModel(c.first);
    KivQelModelI* second = makeOwnModel(c.second);
    ASSERT_NE(first->getSettings(), second->getSettings());
    ASSERT_NE(first->getSettings()->getVm(), second->getSettings()->getVm());
    // Both interpreters hold cached values: the model's names, the array's cells.
    EXPECT_NE(runMain(second).find(ReadLine), std::string::npos) << out_.str();
    EXPECT_NE(runMain(first).find(ReadLine), std::string::npos) << out_.str();
    KivQelModelI* ending = c.endFirstBefore ? first : second;
    KivQelModelI* staying = c.endFirstBefore ? second : first;
    endModel(ending);
    // The staying interpreter reads through its caches again, then ends.
    const std::string again = runMain(staying);
    EXPECT_NE(again.find(ReadLine), std::string::npos) << again;
    endModel(staying);
  }
}

// A model array held in a main-block variable when the script stops on an error is released with
// its cache when the interpreter ends.
TEST_F(ScriptCacheLifetimeTest, AnArrayHeldByAStoppedScriptEndsWithItsInterpreter) {
  KivQelModelI* model = makeOwnModel(StoppingModel);
  const std::string out = runMain(model);
  EXPECT_NE(out.find(ReadLine), std::string::npos) << out;
  EXPECT_NE(out.find("noSuchMethod"), std::string::npos) << out;
  EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
  // The environment keeps a register of caches while values with caches exist.
  EXPECT_TRUE(env_.getImpl()->hasProperty("__Property_Cache_List__"));
  endModel(model);
  // The last interpreter gone, the register is gone too.
  EXPECT_FALSE(env_.getImpl()->hasProperty("__Property_Cache_List__"));
}

// The same when the environment ends the settings: two interpreters, the models ended first, the
// settings and their interpreters with the environment.
TEST_F(ScriptCacheLifetimeTest, ArraysHeldByStoppedScriptsEndWithTheEnvironment) {
  KivQelModelI* first = makeOwnModel(StoppingModel);
  KivQelModelI* second = makeOwnModel(StoppingModel);
  EXPECT_NE(runMain(first).find(ReadLine), std::string::npos) << out_.str();
  EXPECT_NE(runMain(second).find(ReadLine), std::string::npos) << out_.str();
  EXPECT_NE(runMain(first).find("noSuchMethod"), std::string::npos) << out_.str();
  // The teardown deletes the models, then ends the environment, which ends both settings.
}

// A cache that its value ends while the register is being cleared is deleted by the clearing, and
// an interpreter's removal takes out its own caches only.
TEST_F(ScriptCacheLifetimeTest, TheRegisterRemovesOnlyTheCachesOfTheEndingInterpreter) {
  KivEnvI* env = env_.getImpl();
  KivQelModelI* first = makeOwnModel(ReadingModel);
  KivQelModelI* second = makeOwnModel(ReadingModel);
  WuxVM* firstVm = first->getSettings()->getVm();
  WuxVM* secondVm = second->getSettings()->getVm();
  KivQelMapCache* ofSecond = KivQelMakeMapCache(env, secondVm, 2);
  KivQelMapCache* ofFirst = KivQelMakeMapCache(env, firstVm, 2);
  WuxHValuePtr text;
  secondVm->makeString("kept", text);
  ofSecond->insert("k", text);
  KivQelRemovePropertyCacheList(env, firstVm);
  // The second interpreter's cache is still in the register: clearing all caches empties it.
  EXPECT_TRUE(env->hasProperty("__Property_Cache_List__"));
  EXPECT_EQ(ofSecond->getFilled(), 1);
  KivQelClearAllMapCaches(env);
  EXPECT_EQ(ofSecond->getFilled(), 0);
  // The first one's cache left the register but is still its value's to delete.
  ofFirst->insert("k", text);
  KivQelDestroyMapCache(ofFirst);
  KivQelDestroyMapCache(ofSecond);
  KivQelRemovePropertyCacheList(env, secondVm);
  EXPECT_FALSE(env->hasProperty("__Property_Cache_List__"));
  text = WuxHValuePtr();
  endModel(first);
  endModel(second);
}

}  // namespace
