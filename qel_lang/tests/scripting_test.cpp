// Script blocks of models: compilation and runs in the settings' interpreter, the diagnostics as
// language messages, the global names of a block, element access through thisQelModel, decision
// objects after a solve, and the interpreter's globals kept clean between models.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/sorvo.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "wuxscript/vm.h"

namespace {

class ScriptingTest : public ::testing::Test {
protected:
  void SetUp() override { env_.getImpl()->setOutputStream(out_); }
  void TearDown() override {
    for (KivQelModelI* model : models_) delete model;
    for (KivQelModelDefinitionI* definition : definitions_) delete definition;
    env_.end();
  }

  KivQelSettingsI* settings() {
    if (settings_ == nullptr) {
      KivEnvI* env = env_.getImpl();
      handler_ = new (env) KivQelDefaultErrorHandlerI(env, out_);
      settings_ = new (env) KivQelSettingsI(env, handler_);
    }
    return settings_;
  }

  KivQelModelI* makeModel(const std::string& text) {
    KivEnvI* env = env_.getImpl();
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(text));
    definitions_.push_back(new (env) KivQelModelDefinitionI(source, settings()));
    models_.push_back(KivQelModel(KivQelModelDefinition(definitions_.back()), sorvo_).getImpl());
    return models_.back();
  }

  // Generates, solves and post-processes; the text written meanwhile.
  // Each run has settings of its own: errors of one do not stop the next.
  std::string run(const std::string& text, bool solve = true) {
    out_.str("");
    settings_ = nullptr;
    KivQelModelI* model = makeModel(text);
    try {
      model->generate();
      if (solve && sorvo_.solve()) model->postProcess();
    } catch (const KivException& e) {
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    return out_.str();
  }

  bool hasGlobal(const char* name) {
    WuxVM* vm = settings()->getVm();
    WuxHValuePtr symbol;
    vm->makeSymbol(name, symbol);
    WuxHValuePtr value;
    return vm->getGlobalObject()->getNamedProperty(symbol.as<WuxHSymbol>(), value) == WUX_STAT_OK;
  }

  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream out_;
  KivQelErrorHandlerI* handler_ = nullptr;
  KivQelSettingsI* settings_ = nullptr;
  std::vector<KivQelModelDefinitionI*> definitions_;
  std::vector<KivQelModelI*> models_;
};

const char* const SmallModel =
    "int n = 3;\n"
    "float cost[1..n] = [2, 1, 3];\n"
    "{string} names = {\"a\", \"b\"};\n"
    "dvar float+ x[1..n] in 0..10;\n"
    "dvar int+ k in 0..4;\n"
    "dexpr float total = sum(i in 1..n) cost[i] * x[i];\n";

TEST_F(ScriptingTest, BlocksRunInTheirZonesAndSeeTheModel) {
  const std::string text =
      std::string(SmallModel) +
      "execute { writeln(\"pre \", _qelZone, \" \", n, \" \", thisQelModel.n, \" \", "
      "cost[2], \" \", typeof thisQelModel); }\n"
      "minimize total - k;\n"
      "subject to { c1: x[1] + x[2] >= 4; c2: x[3] >= 1; }\n"
      "execute POST {\n"
      "  writeln(\"post \", _qelZone, \" \", total.solutionValue, \" \", k, \" \", x[2] == 4);\n"
      "  writeln(c1.dual, \" \", c2.slack, \" \", x[1].UB, \" \", k.LB, \" \", sorvo.getObjValue());\n"
      "  var s = \"\"; for (var v in names) s = s + v + \";\"; writeln(s, \" \", names.size);\n"
      "}\n";
  const std::string out = run(text);
  EXPECT_NE(out.find("pre preProcessing 3 3 1 KivQelModel\n"), std::string::npos) << out;
  EXPECT_NE(out.find("post postProcessing 7 4 true\n"), std::string::npos) << out;
  // A MIP has no duals.
  EXPECT_NE(out.find("undefined 0 10 0 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("a;b; 2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptingTest, DiagnosticsBecomeLanguageMessages) {
  struct Case {
    const char* block;
    std::vector<const char*> expected;
    std::vector<const char*> absent;
  } cases[] = {
      // a runtime error at top level: no call stack
      {"execute TOP { writeln(\"x\"); nothing(); }", {"SCRIPT_002", "SCRIPT_004", "TOP", "x\n"}, {"SCRIPT_003"}},
      // inside a function: the function is named and the call stack follows
      {"execute F { function f() { return nothing(); } f(); }", {"(in f)", "SCRIPT_003", "function f"}, {}},
      // an unknown element through thisQelModel
      {"execute { thisQelModel.nothing; }", {"nothing"}, {}},
      {"execute { fail(1, 2); }", {"SCRIPT_002", "SCRIPT_004"}, {}},
      // a syntax error: the checker's parse error, the block is not kept
      {"execute { var = ; }",
       {"ERROR at 7:15 m.mod: Script syntax error: missing variable name", "SCRIPT_001] at 7:15"},
       {"SCRIPT_004"}},
  };
  for (const Case& c : cases) {
    const std::string out = run(std::string(SmallModel) + c.block + "\nminimize total;\n", false);
    for (const char* text : c.expected) EXPECT_NE(out.find(text), std::string::npos) << c.block << "\n" << out;
    for (const char* text : c.absent) EXPECT_EQ(out.find(text), std::string::npos) << c.block << "\n" << out;
  }
}

TEST_F(ScriptingTest, UnnamedBlocksAreNumberedAndFunctionsGoWithTheirModel) {
  KivQelModelI* model = makeModel(std::string(SmallModel) +
                                  "execute { function helper() { return 1; } }\n"
                                  "execute NAMED { helper(); }\n"
                                  "execute { helper(); }\n"
                                  "minimize total;\n");
  model->generate();
  const auto& blocks = model->getScripting()->getPreProcessingBlocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_STREQ(blocks[0]->getName(), "anonymous#1");
  EXPECT_STREQ(blocks[1]->getName(), "NAMED");
  EXPECT_STREQ(blocks[2]->getName(), "anonymous#2");
  EXPECT_TRUE(hasGlobal("helper"));
  EXPECT_TRUE(hasGlobal("writeln"));
  delete model;
  models_.clear();
  EXPECT_FALSE(hasGlobal("helper"));
  EXPECT_TRUE(hasGlobal("writeln"));
}

TEST_F(ScriptingTest, ScriptsAssignDataElementsWithTheirTypesChecked) {
  const std::string out =
      run("int n = 3;\nfloat f = 1.5;\n"
          "execute { n = 4; f = 2.25; writeln(n + f); n = 2.5; }\n"
          "dvar float+ x;\nminimize x;\n",
          false);
  EXPECT_NE(out.find("6.25\n"), std::string::npos) << out;
  EXPECT_NE(out.find("cannot convert to an integer"), std::string::npos) << out;
}

TEST_F(ScriptingTest, ThunksEvaluateToIntegersOrFail) {
  KivQelModelI* model = makeModel(std::string(SmallModel) + "minimize total;\n");
  model->generate();
  KivQelScripting* scripting = model->getScripting();
  KivEnvI* env = env_.getImpl();
  KivQelScriptThunkI good(env, "t", "_thunkReturn = n * 2; _thunkReturn;", nullptr);
  EXPECT_EQ(scripting->evalThunkInt(&good), 6);
  KivQelScriptThunkI text(env, "t", "\"abc\";", nullptr);
  EXPECT_THROW(scripting->evalThunkInt(&text), KivQelException);
  KivQelScriptThunkI broken(env, "t", "var = ;", nullptr);
  EXPECT_THROW(scripting->evalThunk(&broken, *std::make_unique<WuxHValuePtr>()), KivQelException);
  KivQelScriptThunkI checker(env, "t", "function twice(v, name) { return name == \"n\" ? 2 * v : 0; }", nullptr);
  scripting->execThunk(&checker);
  EXPECT_EQ(scripting->invoke("n", "twice", nullptr), 6);
}

}  // namespace
