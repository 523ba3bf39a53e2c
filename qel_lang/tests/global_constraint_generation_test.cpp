// Constraint-programming models with global constraints, loaded by a model object without solver
// (the CP engine is not attached here): the objects their calls generate and how they are built
// over the arrays, the result-type rules that refuse a call, and the LP/MIP solver object's refusal
// of such models.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cp_model_load_support.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/extractable_visitor.h"
#include "kiv/forall.h"
#include "kiv/map.h"
#include "kiv/model.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/sorvo.h"
#include "kiv/tuple_set_expr.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/expander.h"
#include "kivqel/settings.h"

namespace {

class GlobalConstraintGenerationTest : public CpModelLoadTest {
protected:
  // The map element of the model that the collected map wraps, and its item kind.
  void expectWraps(KivNumCollectedMapI* collected, const char* element, KivNumCollectedMap::Type kind) const {
    ASSERT_NE(collected, nullptr);
    auto* wrapper = dynamic_cast<KivMapAsNumCollectedMapI*>(collected);
    ASSERT_NE(wrapper, nullptr) << collected->getClassName();
    EXPECT_EQ(wrapper->getType(), kind) << element;
    EXPECT_EQ(static_cast<void*>(wrapper->getMap()), model_->getElementTable()->get(element).getObject()) << element;
  }
};

constexpr const char* Header =
    "using CP;\n"
    "int w[1..3] = [2, 3, 4];\n"
    "dvar int x[1..3] in 1..3;\n"
    "dvar int y[1..3] in 1..3;\n"
    "dvar int load[1..2] in 0..10;\n"
    "dvar int where[1..3] in 1..2;\n"
    "dvar int used in 0..2;\n"
    "tuple pair { int a; int b; }\n"
    "{pair} P = {<1, 2>, <2, 3>};\n";

std::string model(const char* constraints) { return std::string(Header) + "subject to {\n" + constraints + "\n}\n"; }

TEST_F(GlobalConstraintGenerationTest, AllDifferentWrapsTheArrayOfVariables) {
  ASSERT_TRUE(load(model("allDifferent(x);"))) << out_.str();
  auto* ct = onlyMember<KivAllDiffCollectedMapI>();
  ASSERT_NE(ct, nullptr);
  expectWraps(ct->getCollectedMap(), "x", KivNumCollectedMap::IntVars);
}

TEST_F(GlobalConstraintGenerationTest, MinimumDistanceAndStrongOverArrays) {
  ASSERT_TRUE(load(model("allMinDistance(x, 2);\nstrong(y);"))) << out_.str();
  auto* distance = onlyMember<KivAllMinDistanceCollectedMapI>();
  ASSERT_NE(distance, nullptr);
  expectWraps(distance->getCollectedMap(), "x", KivNumCollectedMap::IntVars);
  ASSERT_NE(distance->getOffset(), nullptr);
  EXPECT_EQ(distance->getOffset()->eval(nullptr), 2);
  auto* strong = onlyMember<KivStrongCollectedMapI>();
  ASSERT_NE(strong, nullptr);
  expectWraps(strong->getCollectedMap(), "y", KivNumCollectedMap::IntVars);
}

TEST_F(GlobalConstraintGenerationTest, StrongOverExpressionsKeepsThemInOrder) {
  ASSERT_TRUE(load(model("strong(x[1], y[2], x[3]);"))) << out_.str();
  auto* strong = onlyMember<KivStrongExprArrayI>();
  ASSERT_NE(strong, nullptr);
  ASSERT_EQ(strong->getExprs().getSize(), 3);
  auto* x = static_cast<KivMapI*>(model_->getElementTable()->get("x").getObject());
  auto* y = static_cast<KivMapI*>(model_->getElementTable()->get("y").getObject());
  EXPECT_EQ(static_cast<void*>(strong->getExprs()[0].getImpl()), x->getAtAbsoluteIndex(0).getPointer());
  EXPECT_EQ(static_cast<void*>(strong->getExprs()[1].getImpl()), y->getAtAbsoluteIndex(1).getPointer());
  EXPECT_EQ(static_cast<void*>(strong->getExprs()[2].getImpl()), x->getAtAbsoluteIndex(2).getPointer());
}

TEST_F(GlobalConstraintGenerationTest, InverseAndLexKeepTheirArraysInArgumentOrder) {
  ASSERT_TRUE(load(model("inverse(x, y);\nlex(y, x);"))) << out_.str();
  auto* inverse = onlyMember<KivInverseCollectedMapI>();
  ASSERT_NE(inverse, nullptr);
  expectWraps(inverse->getCollectedMap1(), "x", KivNumCollectedMap::IntVars);
  expectWraps(inverse->getCollectedMap2(), "y", KivNumCollectedMap::IntVars);
  auto* lex = onlyMember<KivLexCollectedMapI>();
  ASSERT_NE(lex, nullptr);
  expectWraps(lex->getCollectedMap1(), "y", KivNumCollectedMap::IntVars);
  expectWraps(lex->getCollectedMap2(), "x", KivNumCollectedMap::IntVars);
}

TEST_F(GlobalConstraintGenerationTest, PackWithAndWithoutTheNumberOfUsedBins) {
  ASSERT_TRUE(load(model("pack(load, where, w);\npack(load, where, w, used);"))) << out_.str();
  std::vector<KivPackCollectedMapI*> packs = membersOf<KivPackCollectedMapI>();
  ASSERT_EQ(packs.size(), 2u);
  for (KivPackCollectedMapI* pack : packs) {
    expectWraps(pack->getLoad(), "load", KivNumCollectedMap::IntVars);
    expectWraps(pack->getWhere(), "where", KivNumCollectedMap::IntVars);
    // The weights are data: a collected map of integer values.
    expectWraps(pack->getWeight(), "w", KivNumCollectedMap::IntValues);
  }
  EXPECT_EQ(packs[0]->getNumBinUsed(), nullptr);
  EXPECT_EQ(static_cast<void*>(packs[1]->getNumBinUsed()), model_->getElementTable()->get("used").getObject());
}

TEST_F(GlobalConstraintGenerationTest, CountAndStandardDeviationAreExpressionsInsideConstraints) {
  ASSERT_TRUE(load(model("count(x, 2) == 1;\nstandardDeviation(y) <= 1;"))) << out_.str();
  // Neither expression is a member of its own: each is an operand of its comparison.
  EXPECT_TRUE(membersOf<KivCountCollectedMapI>().empty());
  EXPECT_TRUE(membersOf<KivStandardDeviationCollectedMapI>().empty());
  auto* count = static_cast<KivCountCollectedMapI*>(findBelowMembers(KivCountCollectedMapI::GetTypeInfo()));
  ASSERT_NE(count, nullptr);
  expectWraps(count->getCollectedMap(), "x", KivNumCollectedMap::IntVars);
  EXPECT_EQ(count->getValue()->eval(nullptr), 2);
  auto* deviation = static_cast<KivStandardDeviationCollectedMapI*>(
      findBelowMembers(KivStandardDeviationCollectedMapI::GetTypeInfo()));
  ASSERT_NE(deviation, nullptr);
  expectWraps(deviation->getCollectedMap(), "y", KivNumCollectedMap::IntVars);
}

TEST_F(GlobalConstraintGenerationTest, AllowedAndForbiddenAssignmentsOverATupleSet) {
  ASSERT_TRUE(load(model("allowedAssignments(P, x[1], x[2]);\nforbiddenAssignments(P, y[1], y[3]);"))) << out_.str();
  std::vector<KivTableConstraintMapI*> tables = membersOf<KivTableConstraintMapI>();
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0]->getCompatible(), 1);
  EXPECT_EQ(tables[1]->getCompatible(), 0);
  auto* x = static_cast<KivMapI*>(model_->getElementTable()->get("x").getObject());
  auto* y = static_cast<KivMapI*>(model_->getElementTable()->get("y").getObject());
  ASSERT_EQ(tables[0]->getExprs().getSize(), 2);
  EXPECT_EQ(static_cast<void*>(tables[0]->getExprs()[0].getImpl()), x->getAtAbsoluteIndex(0).getPointer());
  EXPECT_EQ(static_cast<void*>(tables[0]->getExprs()[1].getImpl()), x->getAtAbsoluteIndex(1).getPointer());
  ASSERT_EQ(tables[1]->getExprs().getSize(), 2);
  EXPECT_EQ(static_cast<void*>(tables[1]->getExprs()[1].getImpl()), y->getAtAbsoluteIndex(2).getPointer());
  for (KivTableConstraintMapI* table : tables) {
    ASSERT_NE(table->getValues(), nullptr);
    EXPECT_TRUE(table->getValues()->isType(KivTupleSetExprI::GetTypeInfo()));
  }
}

// A job shop: the operations are interval variables sized by the data of their keys, chained by
// precedences; a sequence variable holds an array of intervals.
TEST_F(GlobalConstraintGenerationTest, JobShopIntervalsAndPrecedences) {
  ASSERT_TRUE(
      load("using CP;\n"
           "range Jobs = 1..2;\nrange Ops = 1..2;\n"
           "int duration[Jobs][Ops] = [[3, 2], [2, 4]];\n"
           "dvar interval op[j in Jobs][o in Ops] size duration[j][o];\n"
           "dvar interval window in 0..20 size 1..5;\n"
           "dvar interval maybe optional;\n"
           "dvar interval setup[j in Jobs] size j;\n"
           "dvar sequence first in setup;\n"
           "minimize endOf(op[1][2]) + endOf(op[2][2]);\n"
           "subject to {\n"
           "  endBeforeStart(op[1][1], op[1][2]);\n"
           "  endBeforeStart(op[2][1], op[2][2]);\n"
           "  startAtStart(op[1][1], window, 2);\n"
           "  presenceOf(maybe) => presenceOf(window);\n"
           "}\n"))
      << out_.str();
  KivQelElementTable* table = model_->getElementTable();
  auto* op = static_cast<KivMapI*>(table->get("op").getObject());
  ASSERT_NE(op, nullptr);
  // The cells are interval variables sized by the data of their keys.
  const KivInt sizes[2][2] = {{3, 2}, {2, 4}};
  std::vector<KivIntervalVarI*> cells;
  for (KivInt j = 0; j < 2; ++j) {
    auto* row = static_cast<KivMapI*>(op->getAtAbsoluteIndex(j).getPointer());
    for (KivInt o = 0; o < 2; ++o) {
      auto* cell =
          dynamic_cast<KivIntervalVarI*>(static_cast<KivExtractableI*>(row->getAtAbsoluteIndex(o).getPointer()));
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->getSizeMin(), sizes[j][o]);
      EXPECT_EQ(cell->getSizeMax(), sizes[j][o]);
      EXPECT_FALSE(cell->isOptional());
      cells.push_back(cell);
    }
  }
  auto* window = dynamic_cast<KivIntervalVarI*>(static_cast<KivExtractableI*>(table->get("window").getObject()));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->getStartMin(), 0);
  EXPECT_EQ(window->getEndMax(), 20);
  EXPECT_EQ(window->getSizeMin(), 1);
  EXPECT_EQ(window->getSizeMax(), 5);
  auto* maybe = dynamic_cast<KivIntervalVarI*>(static_cast<KivExtractableI*>(table->get("maybe").getObject()));
  ASSERT_NE(maybe, nullptr);
  EXPECT_TRUE(maybe->isOptional());
  // The sequence holds the set-ups, sized by their keys, in key order.
  auto* setup = static_cast<KivMapI*>(table->get("setup").getObject());
  auto* first = dynamic_cast<KivIntervalSequenceVarI*>(static_cast<KivExtractableI*>(table->get("first").getObject()));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->getSize(), 2);
  for (KivInt j = 0; j < 2; ++j) {
    EXPECT_EQ(first->getInterval(j), setup->getAtAbsoluteIndex(j).getPointer());
    EXPECT_EQ(static_cast<KivIntervalVarI*>(first->getInterval(j))->getSizeMin(), j + 1);
  }
  // One precedence per job, end before start, in forall order; the delayed start-at-start.
  std::vector<KivPrecedenceI*> chains;
  KivPrecedenceI* delayed = nullptr;
  for (KivPrecedenceI* p : membersOrBelow<KivPrecedenceI>())
    (p->getType() == KivEndBeforeStart ? chains.push_back(p) : void(delayed = p));
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(chains[0]->getFirst(), cells[0]);
  EXPECT_EQ(chains[0]->getSecond(), cells[1]);
  EXPECT_EQ(chains[1]->getFirst(), cells[2]);
  EXPECT_EQ(chains[1]->getSecond(), cells[3]);
  ASSERT_NE(delayed, nullptr);
  EXPECT_EQ(delayed->getType(), KivStartAtStart);
  EXPECT_EQ(delayed->getFirst(), cells[0]);
  EXPECT_EQ(delayed->getSecond(), window);
  EXPECT_EQ(delayed->getDelayExpr()->eval(nullptr), 2);
  // The objective reads the ends of the last operations.
  auto* end = static_cast<KivIntervalVarExprI*>(findBelowMembers(KivIntervalVarExprI::GetTypeInfo()));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->getKind(), KivEndTime);
}

// Precedences over the cells of an array of intervals read at the indexes of a forall: one forall
// whose body is the precedence between two sub-maps of the array.
TEST_F(GlobalConstraintGenerationTest, ForallPrecedencesReadTheIntervalArrayThroughSubMaps) {
  ASSERT_TRUE(
      load("using CP;\n"
           "range Jobs = 1..3;\nrange Ops = 1..2;\n"
           "dvar interval op[Jobs][Ops] size 2;\n"
           "subject to {\n"
           "  forall(j in Jobs) endBeforeStart(op[j][1], op[j][2]);\n"
           "}\n"))
      << out_.str();
  std::vector<KivPrecedenceI*> precedences = membersOrBelow<KivPrecedenceI>();
  ASSERT_EQ(precedences.size(), 1u);
  EXPECT_EQ(precedences[0]->getType(), KivEndBeforeStart);
  auto* first = dynamic_cast<KivIntervalVarSubMapExprI*>(precedences[0]->getFirst());
  auto* second = dynamic_cast<KivIntervalVarSubMapExprI*>(precedences[0]->getSecond());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first->isRoot());
  EXPECT_FALSE(second->isRoot());
}

// element(array, index): the integer item of the data array at a decision index.
TEST_F(GlobalConstraintGenerationTest, ElementReadsTheArrayAtTheIndex) {
  ASSERT_TRUE(load(model("element(w, x[1]) <= 3;"))) << out_.str();
  auto* element =
      static_cast<KivElementCollectedMapIntExprI*>(findBelowMembers(KivElementCollectedMapIntExprI::GetTypeInfo()));
  ASSERT_NE(element, nullptr);
  expectWraps(element->getCollectedMap(), "w", KivNumCollectedMap::IntValues);
  auto* x = static_cast<KivMapI*>(model_->getElementTable()->get("x").getObject());
  EXPECT_EQ(static_cast<void*>(element->getIndex()), x->getAtAbsoluteIndex(0).getPointer());
}

// Calls that the result-type rules refuse are reported by the type checker.
TEST_F(GlobalConstraintGenerationTest, ResultTypeRulesRefuseCalls) {
  struct Case {
    const char* what;
    const char* declarations;
    const char* constraint;
    // The report of a refused call: the rules answer "ERROR" (028); a row of a matrix does not
    // even match the array signature (024).
    const char* refusal;
  };
  const Case cases[] = {
      {"allDifferent of a whole array", "", "allDifferent(x);", nullptr},
      {"allDifferent of one row of a matrix", "dvar int m[1..2][1..3] in 0..3;", "allDifferent(m[1]);", "GENERATE_024"},
      {"pack with decision weights", "dvar int v[1..3] in 1..3;", "pack(load, where, v);", "GENERATE_028"},
      {"pack with data weights", "", "pack(load, where, w);", nullptr},
      {"pack with loads over strings", "{string} S = {\"a\", \"b\"}; dvar int ls[S] in 0..9;", "pack(ls, where, w);",
       "GENERATE_028"},
      {"pack with loads over a set of integers", "{int} I = {1, 2}; dvar int li[I] in 0..9;", "pack(li, where, w);",
       nullptr},
      {"lex of arrays over foreign indexers", "{string} S = {\"a\", \"b\", \"c\"}; dvar int s[S] in 0..3;",
       "lex(x, s);", "GENERATE_028"},
      {"lex of arrays over ranges", "", "lex(x, y);", nullptr},
      {"inverse over strings", "{string} S = {\"a\", \"b\", \"c\"}; dvar int s[S] in 0..3;", "inverse(s, x);",
       "GENERATE_028"},
      {"allowedAssignments with too many variables", "", "allowedAssignments(P, x[1], x[2], x[3]);", "GENERATE_028"},
      {"allowedAssignments with one variable per column", "", "allowedAssignments(P, x[1], x[2]);", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out_.str("");
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    KivQelModelDefinitionI* definition =
        define(std::string(Header) + c.declarations + "\nsubject to {\n" + c.constraint + "\n}\n");
    const bool compiled = definition->compile();
    EXPECT_EQ(compiled, c.refusal == nullptr) << out_.str();
    if (c.refusal != nullptr) {
      EXPECT_NE(out_.str().find(c.refusal), std::string::npos) << out_.str();
    }
  }
}

// The LP/MIP solver object never takes a constraint-programming model: the model object refuses
// the engine, the type checker refuses the global constraints in an LP/MIP model, and the solver
// object refuses a global constraint that reaches it by extraction.
TEST_F(GlobalConstraintGenerationTest, LpMipSolverRefusesGlobalConstraints) {
  KivSorvo sorvo(env_);
  {
    model_ = KivQelModel(KivQelModelDefinition(define(model("allDifferent(x);"))), sorvo).getImpl();
    try {
      model_->generate();
      ADD_FAILURE() << "generated";
    } catch (const KivException& e) {
      EXPECT_STREQ(e.getMessage(), "The model declares engine CP, not SORVO.");
    }
    EXPECT_EQ(sorvo.getImpl()->getNrows(), 0);
  }
  {
    out_.str("");
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    model_ = KivQelModel(KivQelModelDefinition(define("dvar int x[1..3] in 1..3;\nsubject to { allDifferent(x); }\n")),
                         sorvo)
                 .getImpl();
    EXPECT_ANY_THROW(model_->generate());
    EXPECT_NE(out_.str().find("GENERATE_022"), std::string::npos) << out_.str();
  }
}

// A generated constraint-programming model handed to the LP/MIP solver object by hand: the
// extraction fails naming the object it cannot take, and the solver object keeps nothing of it.
TEST_F(GlobalConstraintGenerationTest, LpMipExtractionOfConstraintProgrammingModelsFails) {
  const char* const models[] = {
      "using CP;\ndvar int x[1..3] in 1..3;\nsubject to { allDifferent(x); x[1] <= 2; }\n",
      "using CP;\ndvar interval a size 2;\ndvar interval b size 3;\ndvar int x in 0..3;\n"
      "subject to { x <= 2; endBeforeStart(a, b); }\n",
  };
  for (const char* text : models) {
    SCOPED_TRACE(text);
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    ASSERT_TRUE(load(text)) << out_.str();
    KivSorvo sorvo(env_);
    try {
      sorvo.extract(KivModel(model_->getGeneratedModel()));
      ADD_FAILURE() << "extracted";
    } catch (const KivAlgorithm::CannotExtractException& e) {
      EXPECT_STREQ(e.getMessage(), "KivAlgorithm cannot extract extractable");
    }
    EXPECT_EQ(sorvo.getImpl()->getNrows(), 0);
    sorvo.end();
  }
}

// Double lex over the columns of a matrix, the symmetry breaking of matrix models: expanded, each
// instance of the forall compares two column arrays of the forall's instance, each item the
// variable of its row in that column (the index of the forall bound in both arguments); inverse
// alike. Rows, swapped arguments and a column against a fixed one as well.
TEST_F(GlobalConstraintGenerationTest, ForallsOverTwoArrayConstraintsBindTheirIndexInBothArrays) {
  // The cell of m at (row i, column j), both from 1, and the column of each argument at instance j.
  struct Case {
    const char* constraint;
    bool rows;
    KivInt (*first)(KivInt j);
    KivInt (*second)(KivInt j);
  };
  const Case cases[] = {
      {"lex(all(i in R) m[i][j], all(i in R) m[i][j+1])", false, [](KivInt j) { return j; },
       [](KivInt j) { return j + 1; }},
      {"lex(all(i in R) m[i][j+1], all(i in R) m[i][j])", false, [](KivInt j) { return j + 1; },
       [](KivInt j) { return j; }},
      {"lex(all(i in R) m[i][1], all(i in R) m[i][j+1])", false, [](KivInt) { return KivInt{1}; },
       [](KivInt j) { return j + 1; }},
      {"lex(all(i in R) m[i][j], all(i in R) m[i][1])", false, [](KivInt j) { return j; },
       [](KivInt) { return KivInt{1}; }},
      {"inverse(all(i in R) m[i][j], all(i in R) m[i][j+1])", false, [](KivInt j) { return j; },
       [](KivInt j) { return j + 1; }},
      {"lex(all(k in R) m[j][k], all(k in R) m[j+1][k])", true, [](KivInt j) { return j; },
       [](KivInt j) { return j + 1; }},
  };
  // One case: the model loads and its forall expands into two instances over the right lines.
  auto expandCase = [this](const Case& c) {
    ASSERT_TRUE(load(std::string("using CP;\nint n = 3;\nrange R = 1..n;\ndvar int m[R][R] in 0..2;\n"
                                 "subject to {\n  forall(j in 1..n-1) ") +
                     c.constraint + ";\n}\n"))
        << out_.str();
    auto* m = static_cast<KivMapI*>(model_->getElementTable()->get("m").getObject());
    auto at = [m](KivInt i, KivInt j) {
      return static_cast<KivMapI*>(m->getAtAbsoluteIndex(i - 1).getPointer())->getAtAbsoluteIndex(j - 1).getPointer();
    };
    // The items of an argument: line `line` (a column, or a row) of m.
    auto expectLine = [&](KivNumCollectedMapI* collected, KivInt line) {
      auto* items = dynamic_cast<KivMapAsNumCollectedMapI*>(collected);
      ASSERT_NE(items, nullptr);
      ASSERT_EQ(items->getMap()->getSize(), 3);
      for (KivInt k = 1; k <= 3; ++k)
        EXPECT_EQ(items->getMap()->getAtAbsoluteIndex(k - 1).getPointer(), c.rows ? at(line, k) : at(k, line))
            << "item " << k;
    };
    auto* expander = dynamic_cast<KivAdvExpanderI*>(env_.getImpl()->getExpander());
    ASSERT_NE(expander, nullptr);
    KivModel target(env_);
    KivInt instances = 0;
    try {
      instances = expander->expandInto(target.getImpl(), onlyMember<KivForAllI>(), nullptr, nullptr);
    } catch (const KivException& e) {
      ADD_FAILURE() << e.getMessage() << "\n" << out_.str();
    }
    ASSERT_EQ(instances, 2) << out_.str();
    EXPECT_EQ(out_.str(), "");
    KivInt j = 1;
    for (auto* node = target.getImpl()->getMembers().getFirst(); node != nullptr; node = node->next, ++j) {
      SCOPED_TRACE(j);
      if (auto* lex = dynamic_cast<KivLexCollectedMapI*>(node->member)) {
        expectLine(lex->getCollectedMap1(), c.first(j));
        expectLine(lex->getCollectedMap2(), c.second(j));
      } else if (auto* inverse = dynamic_cast<KivInverseCollectedMapI*>(node->member)) {
        expectLine(inverse->getCollectedMap1(), c.first(j));
        expectLine(inverse->getCollectedMap2(), c.second(j));
      } else {
        ADD_FAILURE() << node->member->getClassName();
      }
    }
    EXPECT_EQ(j, 3);
    target.end();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraint);
    expandCase(c);
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    out_.str("");
  }
}

// Scheduling declarations in a model for the LP/MIP engine are refused when it is read: without
// "using CP" the scheduling words are no keywords.
TEST_F(GlobalConstraintGenerationTest, LpMipModelRefusesSchedulingDeclarations) {
  KivSorvo sorvo(env_);
  model_ = KivQelModel(KivQelModelDefinition(define("dvar interval a size 2;\ndvar interval b size 3;\n"
                                                    "subject to { endBeforeStart(a, b); }\n")),
                       sorvo)
               .getImpl();
  EXPECT_ANY_THROW(model_->generate());
  EXPECT_NE(out_.str().find("ERROR[PARSE_001]"), std::string::npos) << out_.str();
  EXPECT_EQ(sorvo.getImpl()->getNrows(), 0);
}

}  // namespace
