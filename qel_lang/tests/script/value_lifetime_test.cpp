// Script values that outlive what they wrap: values kept by the program after their model, its
// interpreter or a model a script made has ended are deleted objects, and using them reports
// "reference to a deleted object" instead of reading the ended objects.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "script_test_support.h"
#include "wuxscript/symbol.h"

namespace {

constexpr const char* LifetimeDeleted = "reference to a deleted object";

// One model with an element of every kind a script reads, solved by the LP/MIP solver.
constexpr const char* LifetimeModel =
    "tuple P { int a; string b; }\n"
    "int a[1..3] = [4, 5, 6];\n{int} S = {3, 1};\n{P} ps = {<1, \"x\">, <2, \"y\">};\nP one = <7, \"z\">;\n"
    "range R = 1..4;\n"
    "dvar float+ x[1..2];\ndvar float+ y;\n"
    "minimize y + x[1] + x[2];\n"
    "subject to { c1: y >= 2; c2: x[1] + x[2] >= 3; }\n";

// A scheduling model solved by the CP solver.
constexpr const char* LifetimeCpModel =
    "using CP;\ndvar interval t size 3;\ndvar int v in 1..5;\n"
    "minimize endOf(t) + v;\nsubject to { v >= 2; }\n";

// What the program keeps: the script value of a model element, of the model itself ("") or of its
// solver ("solver"), a script expression over it (named "kept") that needs the object, and what
// it shows while the object lives.
struct LifetimeKind {
  const char* name;
  const char* use;
  const char* shown;
};

const LifetimeKind LifetimeKinds[] = {
    {"", "kept.a[2]", "5"},  {"a", "kept[3] + kept.size", "9"},
    {"S", "kept.size", "2"}, {"ps", "kept.size", "2"},
    {"one", "kept.b", "z"},  {"R", "kept.UB", "4"},
    {"x", "kept.size", "2"}, {"y", "kept.UB", "Infinity"},
    {"c1", "kept.LB", "2"},  {"solver", "kept.status", "1"},
};

const LifetimeKind LifetimeCpKinds[] = {
    {"", "kept.v.LB", "1"},
    {"t", "kept.size", "3"},
    {"v", "kept.UB", "5"},
    {"solver", "kept.param.TimeLimit > 0", "true"},
};

class ScriptValueLifetimeTest : public KivQelScriptCpTest {
protected:
  void TearDown() override {
    kept_ = WuxHValuePtr();
    for (const std::filesystem::path& file : files_) std::filesystem::remove(file);
    KivQelScriptCpTest::TearDown();
  }

  // The model generated (and solved) with settings of its own.
  KivQelModelI* solvedModel(const char* text, bool cp) {
    settings_ = nullptr;
    KivQelModelI* model = cp ? makeCpModel(text) : makeModel(text);
    model->generate();
    if (!cp) {
      EXPECT_TRUE(sorvo_.solve());
    } else {
      cp_.setParameter("LogVerbosity", "Quiet");
      EXPECT_TRUE(cp_.solve());
    }
    return model;
  }

  // The script value of the kind, made by the model's own script context as a script makes it.
  WuxHValuePtr valueOf(KivQelModelI* model, const LifetimeKind& kind, bool cp) {
    KivQelScriptContext& context = model->getScripting()->getContext();
    WuxHValuePtr value;
    if (std::string(kind.name) == "solver") {
      context.wrap(cp ? KivQelScriptNames::Cp : KivQelScriptNames::Sorvo, model->getAlgorithm(), value);
      return value;
    }
    context.wrap(KivQelScriptNames::Model, model, value);
    if (kind.name[0] == '\0') return value;
    WuxHValuePtr symbol, element;
    context.getVM()->makeSymbol(kind.name, symbol);
    EXPECT_EQ(value->getNamedProperty(symbol.as<WuxHSymbol>(), element), WUX_STAT_OK) << kind.name;
    return element;
  }

  // Binds the value as the interpreter's global "kept" (a null value unbinds it).
  void keep(WuxVM* vm, const WuxHValuePtr& value) {
    WuxHValuePtr symbol;
    vm->makeSymbol("kept", symbol);
    if (!value) {
      vm->getGlobalObject()->deleteNamedProperty(symbol.as<WuxHSymbol>());
      return;
    }
    vm->getGlobalObject()->putNamedProperty(symbol.as<WuxHSymbol>(), value);
  }

  // Another model of the same settings whose script uses the kept value; the text written.
  std::string useKept(const char* use) {
    KivQelModelI* user = makeModel(std::string("int u = 1;\nexecute {\n  writeln(\"use \", ") + use +
                                   ");\n}\ndvar float+ z;\nminimize z;\n");
    out_.str("");
    try {
      user->generate();
    } catch (const KivException& e) {
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    deleteModel(user);
    return out_.str();
  }

  void deleteModel(KivQelModelI* model) {
    const auto at = std::find(models_.begin(), models_.end(), model);
    ASSERT_NE(at, models_.end());
    models_.erase(at);
    delete model;
  }

  // Deletes the settings (and their interpreter) of the model's definition.
  void deleteSettings(KivQelSettingsI* settings) {
    for (std::size_t i = 0; i < definitions_.size();) {
      if (definitions_[i]->getSettings() == settings) {
        delete definitions_[i];
        definitions_.erase(definitions_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    delete settings;
    settings_ = nullptr;
  }

  std::string write(const std::string& name, const std::string& text) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("lifetime_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(file) << text;
    files_.push_back(file);
    return file.string();
  }

  template <std::size_t N>
  void forEachKind(const LifetimeKind (&kinds)[N], bool cp, bool modelFirst) {
    for (const LifetimeKind& kind : kinds) {
      SCOPED_TRACE(std::string(cp ? "cp " : "") + (kind.name[0] != '\0' ? kind.name : "model") +
                   (modelFirst ? ", model ends first" : ", value released first"));
      KivQelModelI* model = solvedModel(cp ? LifetimeCpModel : LifetimeModel, cp);
      WuxVM* vm = settings()->getVm();
      kept_ = valueOf(model, kind, cp);
      ASSERT_TRUE(kept_);
      keep(vm, kept_);
      const std::string alive = useKept(kind.use);
      EXPECT_NE(alive.find(std::string("use ") + kind.shown + "\n"), std::string::npos) << alive;
      if (modelFirst) {
        deleteModel(model);
        const std::string ended = useKept(kind.use);
        EXPECT_NE(ended.find(LifetimeDeleted), std::string::npos) << ended;
        EXPECT_EQ(ended.find("use "), std::string::npos) << ended;
        EXPECT_EQ(kept_->getType(), WUX_TYPE_HOST);
        keep(vm, WuxHValuePtr());
        kept_ = WuxHValuePtr();
      } else {
        keep(vm, WuxHValuePtr());
        kept_ = WuxHValuePtr();
        deleteModel(model);
      }
    }
  }

  WuxHValuePtr kept_;
  std::vector<std::filesystem::path> files_;
};

// Every kind of value, in both orders of ending: the model deleted while the value is kept, and the
// value released before the model.
TEST_F(ScriptValueLifetimeTest, ValuesOfEveryKindEndWithTheirModel) {
  forEachKind(LifetimeKinds, false, true);
  forEachKind(LifetimeKinds, false, false);
}

TEST_F(ScriptValueLifetimeTest, ValuesOfCpModelsEndWithTheirModel) {
  forEachKind(LifetimeCpKinds, true, true);
  forEachKind(LifetimeCpKinds, true, false);
}

// The interpreter ends while the program still keeps values of a model that ended before it (a
// model holds a use of its settings, so its interpreter cannot end first): the values are deleted
// objects that no longer reach their records, and releasing them frees nothing twice (the
// interpreter reports each value released after it ended, as it does for every such value).
TEST_F(ScriptValueLifetimeTest, ValuesKeptPastTheirInterpreterAreLeftAlone) {
  KivQelModelI* model = solvedModel(LifetimeModel, false);
  KivQelSettingsI* settings = model->getSettings();
  std::vector<WuxHValuePtr> values;
  for (const LifetimeKind& kind : LifetimeKinds) values.push_back(valueOf(model, kind, false));
  deleteModel(model);
  for (const WuxHValuePtr& value : values) {
    auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val());
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->isDeleted());
  }
  deleteSettings(settings);
  for (const WuxHValuePtr& value : values) EXPECT_EQ(value->getVM(), nullptr);
}

// A model that a main block makes takes the script values of its elements with it when it ends,
// whether the script ends it or it ends with the program.
TEST_F(ScriptValueLifetimeTest, ValuesOfAModelAScriptMadeEndWithIt) {
  const std::string sub = write("sub.mod", LifetimeModel);
  const std::string prelude =
      "float other = 1;\ndvar float+ w;\nmain {\n"
      "  var def = new KivQelModelDefinition(new KivQelModelSource(\"" +
      sub +
      "\"));\n"
      "  var sorvo = new KivSorvo();\n"
      "  var m = new KivQelModel(def, sorvo);\n"
      "  m.generate();\n"
      "  var held = new Array();\n"
      "  held[0] = m.a; held[1] = m.S; held[2] = m.ps; held[3] = m.one; held[4] = m.R;\n"
      "  held[5] = m.x; held[6] = m.y; held[7] = m.c1; held[8] = Qel.first(m.ps);\n"
      "  writeln(\"read \", held[0][2], \" \", held[3].b, \" \", held[8].b);\n";
  const struct {
    const char* statements;
    const char* expected;
  } cases[] = {
      {"  m.end();\n  writeln(\"after \", held[0][2]);\n", LifetimeDeleted},
      {"  m.end();\n  writeln(\"after \", held[1].size);\n", LifetimeDeleted},
      {"  m.end();\n  writeln(\"after \", held[2].size);\n", LifetimeDeleted},
      {"  m.end();\n  writeln(\"after \", held[3].b);\n", LifetimeDeleted},
      {"  m.end();\n  writeln(\"after \", held[4].UB);\n", LifetimeDeleted},
      {"  m.end();\n  writeln(\"after \", held[5].size);\n", LifetimeDeleted},
      {"  m.end();\n  writeln(\"after \", held[6].UB);\n", LifetimeDeleted},
      {"  m.end();\n  writeln(\"after \", held[7].LB);\n", LifetimeDeleted},
      // A tuple that a function gave out is no element of the model: it is still read afterwards.
      {"  m.end();\n  writeln(\"after \", held[8].b);\n", "after x\n"},
      {"  m.end();\n  writeln(\"after \", m.a);\n", LifetimeDeleted},
      // The tuples of a set's rows go with the set.
      {"  var rows = new Array(); for (var t in m.ps) rows[rows.length] = t;\n"
       "  writeln(\"rows \", rows.length, \" \", rows[1].b);\n  m.end();\n  writeln(\"after \", rows[0].b);\n",
       LifetimeDeleted},
      // Left to the end of the program: nothing is ended under the script.
      {"  writeln(\"after \", held[5].size, \" \", held[2].size);\n", "after 2 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    settings_ = nullptr;
    const std::string out = runMain(makeModel(prelude + c.statements + "}\nminimize w;\n"));
    EXPECT_NE(out.find("read 5 z x\n"), std::string::npos) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
  }
}

}  // namespace

namespace {

// A model whose solver has an environment of its own loses its elements when that environment
// ends: their script values are deleted objects, the model's own value stays usable.
TEST_F(ScriptValueLifetimeTest, ValuesOfElementsEndWithTheSolversEnvironment) {
  const std::string sub = write("own.mod", LifetimeModel);
  const struct {
    const char* statements;
    const char* expected;
  } cases[] = {
      {"  sorvo.end();\n  writeln(\"after \", x.size);\n", LifetimeDeleted},
      {"  sorvo.end();\n  writeln(\"after \", rows[0].b);\n", LifetimeDeleted},
      {"  sorvo.end();\n  m.end();\n  writeln(\"ended\");\n", "ended\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    settings_ = nullptr;
    KivQelSettingTable* table = settings()->getTable();
    table->setBool(table->indexOf("mainNewEngineEnv"), true);
    const std::string out =
        runMain(makeModel("float other = 1;\ndvar float+ w;\nmain {\n"
                          "  var def = new KivQelModelDefinition(new KivQelModelSource(\"" +
                          sub +
                          "\"));\n"
                          "  var sorvo = new KivSorvo();\n  var m = new KivQelModel(def, sorvo);\n  m.generate();\n"
                          "  var x = m.x; var rows = new Array(); for (var t in m.ps) rows[rows.length] = t;\n"
                          "  writeln(\"read \", x.size, \" \", rows[1].b);\n" +
                          std::string(c.statements) + "}\nminimize w;\n"));
    EXPECT_NE(out.find("read 2 y\n"), std::string::npos) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    if (std::string(c.expected) == "ended\n") {
      EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    }
  }
}

}  // namespace
